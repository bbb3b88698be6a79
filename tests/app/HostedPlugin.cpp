/*
 * Loads the built VST3 bundle through JUCE's VST3 hosting and gives tests ways to reach the hosted
 * component: its state, either through the XML wrapper JUCE's host keeps or straight through
 * IComponent, and its reported latency. splitComponentState and joinComponentState take a
 * component state apart into the processor's part and the trailing private data, and build it
 * again; the two must agree on the trailer's layout. processSine drives an instance with a
 * continuous sine and measures what comes out. The remaining helpers build a chain document and an
 * impulse response file, and impulseResponseGainBound must use the same samples that
 * writeImpulseResponse writes.
 */
#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

// The VST3 interfaces, for talking to the component directly. JUCE's hosting (in kgm_juce_host)
// compiles the SDK's sources; this file needs only their declarations.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <cmath>
#include <cstring>

namespace kgmtest
{
namespace
{
constexpr std::size_t identifierSize = 15; // std::strlen (privateDataIdentifier)
// The fixed bytes around the private data: the eight zero bytes before it, the 64-bit size after
// it and the identifier, 31 in all.
constexpr std::size_t trailerSize = identifierSize + 2 * sizeof (std::uint64_t);

// The IComponent behind a JUCE instance; the visitor fills it in only for a VST3 client, so any
// other instance yields nullptr.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    instance.getExtensions (visitor);
    return visitor.component;
}
} // namespace

//==============================================================================
HostedPlugin::HostedPlugin()
{
    // Fills types with every plug-in the bundle offers; isValid later insists on exactly one.
    format.findAllTypesForFile (types, KGM_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance (juce::String& error, double sampleRate, int blockSize)
{
    if (! isValid())
    {
        // After an empty scan this reads "... offers 0 plug-ins", so the failure says why.
        error = "the bundle " + juce::String (KGM_VST3_BUNDLE) + " offers " + juce::String (types.size()) + " plug-ins";
        return nullptr;
    }

    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

//==============================================================================
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    juce::MemoryBlock bytes;
    // JUCE's host keeps the component's bytes base-64 encoded in an IComponent child; when the XML
    // or that child is missing, the result stays empty.
    if (auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = head->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());

    return bytes;
}

void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    // A VST3 host keeps the component's state as it came; JUCE's host wraps it like this.
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

StateAnswer setComponentStateDirectly (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    auto* component = componentOf (instance);

    if (component == nullptr)
        return StateAnswer::unreachable;

    // The stream is handed a non-const pointer, so it gets this call's own copy rather than the
    // caller's block.
    auto copy = bytes;
    Steinberg::MemoryStream stream (copy.getData(), (Steinberg::TSize) copy.getSize());
    // Only kResultTrue counts as accepted; kResultFalse and every error result count as refused.
    return component->setState (&stream) == Steinberg::kResultTrue ? StateAnswer::accepted : StateAnswer::refused;
}

StateAnswer setComponentStateInPlace (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    auto* component = componentOf (instance);

    if (component == nullptr)
        return StateAnswer::unreachable;

    // A stream over memory it does not own only reads it here.
    Steinberg::MemoryStream stream (const_cast<void*> (bytes.getData()), (Steinberg::TSize) bytes.getSize());
    return component->setState (&stream) == Steinberg::kResultTrue ? StateAnswer::accepted : StateAnswer::refused;
}

StateAnswer getComponentStateDirectly (juce::AudioPluginInstance& instance, juce::MemoryBlock& bytes)
{
    auto* component = componentOf (instance);

    if (component == nullptr)
        return StateAnswer::unreachable;

    // An empty stream that grows as getState writes into it.
    Steinberg::MemoryStream stream;

    // Any result but kResultOk is refused, and bytes is left untouched.
    if (component->getState (&stream) != Steinberg::kResultOk)
        return StateAnswer::refused;

    // Replaces whatever bytes held with exactly what getState wrote.
    bytes.replaceAll (stream.getData(), (size_t) stream.getSize());
    return StateAnswer::accepted;
}

std::optional<int> componentLatencyOf (juce::AudioPluginInstance& instance)
{
    auto* component = componentOf (instance);

    if (component == nullptr)
        return std::nullopt;

    // Asks the component for IAudioProcessor; a component without it gives nothing rather than a
    // latency.
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (component);

    if (processor == nullptr)
        return std::nullopt;

    return (int) processor->getLatencySamples();
}

//==============================================================================
std::optional<ComponentStateParts> splitComponentState (const juce::MemoryBlock& state)
{
    const auto size = state.getSize();
    const auto* bytes = static_cast<const char*> (state.getData());

    // Blocks too short for a trailer are rejected before the identifier at the very end is
    // compared, so a 20-byte block never reaches memcmp.
    if (size < trailerSize || std::memcmp (bytes + size - identifierSize, privateDataIdentifier, identifierSize) != 0)
        return std::nullopt;

    std::uint64_t privateSize = 0;
    // Assembles the little-endian size from the eight bytes just before the identifier: bytes 09
    // 00 00 00 00 00 00 00 give 9.
    for (std::size_t i = 0; i < 8; ++i)
        privateSize |= (std::uint64_t) (juce::uint8) bytes[size - identifierSize - 8 + i] << (8 * i);

    // A size larger than the room the trailer leaves is refused, which also keeps the subtraction
    // below from wrapping.
    if (privateSize > size - trailerSize)
        return std::nullopt;

    // For a 100-byte state with privateSize 9, pluginSize is 100 - 31 - 9 = 60. The zero bytes
    // then fill 60..67, the private data 68..76, the size 77..84 and the identifier 85..99.
    const auto pluginSize = size - trailerSize - (std::size_t) privateSize;
    return ComponentStateParts { juce::MemoryBlock (bytes, pluginSize),
                                 juce::MemoryBlock (bytes + pluginSize + 8, (std::size_t) privateSize) };
}

juce::MemoryBlock joinComponentState (const juce::MemoryBlock& pluginPart,
                                      const juce::MemoryBlock& privateData,
                                      std::optional<std::uint64_t> sizeField)
{
    juce::MemoryOutputStream out;
    out.write (pluginPart.getData(), pluginPart.getSize());
    // The eight zero bytes that splitComponentState skips between the two parts.
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    // Written little-endian, as splitComponentState reads it; a sizeField other than the real size
    // yields a state whose trailer lies.
    out.writeInt64 ((juce::int64) sizeField.value_or ((std::uint64_t) privateData.getSize()));
    out.write (privateDataIdentifier, identifierSize);
    return out.getMemoryBlock();
}

juce::MemoryBlock pluginPartFor (const juce::XmlElement& document)
{
    juce::MemoryBlock bytes;
    // copyXmlToBinary gives JUCE's binary XML form, which getXmlFromBinary reads back.
    juce::AudioProcessor::copyXmlToBinary (document, bytes);
    return bytes;
}

//==============================================================================
AudioRun processSine (juce::AudioPluginInstance& instance,
                      juce::AudioBuffer<float>& buffer,
                      int numBlocks,
                      float amplitude,
                      std::int64_t firstSample)
{
    AudioRun run;
    juce::MidiBuffer midi;
    const auto numSamples = buffer.getNumSamples();
    // Only the channels that both the buffer and the instance have are measured.
    const auto numOutputs = juce::jmin (buffer.getNumChannels(), instance.getTotalNumOutputChannels());

    for (int block = 0; block < numBlocks; ++block)
    {
        // Clearing silences every input channel but the first and drops the previous block's
        // output.
        buffer.clear();
        auto* input = buffer.getWritePointer (0);
        // The phase depends only on the absolute sample index, so consecutive blocks, and calls
        // with a matching firstSample, continue the sine without a jump.
        const auto start = firstSample + (std::int64_t) block * numSamples;

        for (int i = 0; i < numSamples; ++i)
            input[i] = amplitude * (float) std::sin ((double) (start + i) * 0.0577);

        instance.processBlock (buffer, midi);

        for (int c = 0; c < numOutputs; ++c)
        {
            const auto* output = buffer.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
            {
                // A non-finite sample clears finite for the whole run and is kept out of the peak,
                // so outputPeak covers only finite samples, across all blocks.
                if (! std::isfinite (output[i]))
                    run.finite = false;
                else
                    run.outputPeak = juce::jmax (run.outputPeak, std::abs (output[i]));
            }
        }
    }

    return run;
}

//==============================================================================
namespace
{
float impulseResponseSample (int i)
{
    // i = 0 gives 0.7, i = 1 gives 0.95 * -0.2 = -0.19, and i = 3 gives 0.95^3 * 0.7 ≈ 0.60.
    return (float) std::pow (0.95, i) * (i % 3 == 0 ? 0.7f : -0.2f);
}
} // namespace

juce::File writeImpulseResponse (const juce::File& file)
{
    // createOutputStream needs the folder to exist.
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> buffer (1, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, impulseResponseSample (i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        // A writer made from the stream takes ownership of it, so the unique_ptr must let go; when
        // no writer is made, it still deletes the stream.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, 256);
    }
    // The file is returned whether or not the WAV could be written, so callers have to check that
    // it exists.
    return file;
}

float impulseResponseGainBound()
{
    // The engine scales an impulse response to unit energy.
    double sum = 0.0, energy = 0.0;
    for (int i = 0; i < 256; ++i)
    {
        sum += std::abs (impulseResponseSample (i));
        energy += juce::square ((double) impulseResponseSample (i));
    }
    // The L1 norm over the L2 norm, which is the summed magnitude once the response is scaled to
    // unit energy; samples 0.6 and 0.8 would give 1.4 / 1 = 1.4.
    return (float) (sum / std::sqrt (energy));
}

std::unique_ptr<juce::XmlElement> makeChainDocument (const juce::File& model, const juce::File& impulseResponse)
{
    auto root = std::make_unique<juce::XmlElement> ("Kragmoor");
    auto* chain = root->createNewChildElement ("Chain");
    chain->setAttribute ("eqVersion", 2);
    chain->setAttribute ("lowLatency", 0);

    // Each block starts switched on, with level and input at 0.0; callers add type-specific
    // attributes to the element it returns.
    const auto addBlock = [chain] (int slot, const char* type, int lane)
    {
        auto* block = chain->createNewChildElement ("Block");
        block->setAttribute ("slot", slot);
        block->setAttribute ("type", type);
        block->setAttribute ("lane", lane);
        block->setAttribute ("on", 1);
        block->setAttribute ("level", 0.0);
        block->setAttribute ("input", 0.0);
        return block;
    };

    addBlock (0, "amp", 0)->setAttribute ("file", model.getFullPathName());
    addBlock (1, "cab", 0)->setAttribute ("file", impulseResponse.getFullPathName());

    auto* eq = addBlock (2, "eq", 3);
    eq->setAttribute ("eqLevel", -3.0);
    const double frequencies[] = { 120.0, 800.0, 4000.0 };
    const double gains[] = { 3.0, -4.0, 2.5 };
    // Eight bands: the first three are on at the listed frequencies and gains, and the rest are
    // off at 1000 Hz with a gain of 0.
    for (int band = 0; band < 8; ++band)
    {
        auto* element = eq->createNewChildElement ("Band");
        element->setAttribute ("on", band < 3 ? 1 : 0);
        element->setAttribute ("type", 0);
        element->setAttribute ("freq", band < 3 ? frequencies[band] : 1000.0);
        element->setAttribute ("gain", band < 3 ? gains[band] : 0.0);
        element->setAttribute ("q", 0.9);
        element->setAttribute ("slope", 1);
    }

    auto* delay = addBlock (3, "delay", 1);
    delay->setAttribute ("fx_time", 120.0);
    delay->setAttribute ("fx_feedback", 0.4);
    delay->setAttribute ("fx_mix", 0.3);

    auto* reverb = addBlock (4, "reverb", 2);
    reverb->setAttribute ("fx_decay", 1.5);
    reverb->setAttribute ("fx_mix", 0.25);

    return root;
}
} // namespace kgmtest
