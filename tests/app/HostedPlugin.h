#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace kgmtest
{
/** The built VST3 bundle, loaded through JUCE's own VST3 hosting as a host would.
    Message thread only.
*/
class HostedPlugin
{
public:
    /** Scans the bundle; isValid() tells whether it offered exactly one plug-in. */
    HostedPlugin();

    [[nodiscard]] bool isValid() const noexcept { return types.size() == 1; }
    [[nodiscard]] const juce::PluginDescription& description() const { return *types[0]; }

    /** A new instance, or nullptr with `error` filled. */
    [[nodiscard]] std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::String& error,
                                                                             double sampleRate = 48000.0,
                                                                             int blockSize = 512);

private:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};

//==============================================================================
/** The bytes the hosted plug-in's VST3 component gives as its state: what a host stores in a
    project and hands back to the component's setState. Empty when there are none. */
[[nodiscard]] juce::MemoryBlock componentStateOf (juce::AudioPluginInstance&);

/** Hands `bytes` to the hosted component's setState (and the controller's setComponentState),
    as JUCE's host does when it restores a project. */
void restoreComponentState (juce::AudioPluginInstance&, const juce::MemoryBlock& bytes);

/** The answer of the component's own setState to `bytes`, called directly on its IComponent. */
enum class StateAnswer
{
    accepted,   ///< kResultTrue
    refused,    ///< any other result
    unreachable ///< the instance offers no VST3 component
};

[[nodiscard]] StateAnswer setComponentStateDirectly (juce::AudioPluginInstance&, const juce::MemoryBlock& bytes);

/** The same, reading `bytes` where they lie: this side allocates nothing for the call. */
[[nodiscard]] StateAnswer setComponentStateInPlace (juce::AudioPluginInstance&, const juce::MemoryBlock& bytes);

/** The component's own getState, called directly on its IComponent: accepted (kResultOk) with
    the bytes it wrote in `bytes`, or refused. */
[[nodiscard]] StateAnswer getComponentStateDirectly (juce::AudioPluginInstance&, juce::MemoryBlock& bytes);

/** The latency (in samples) the hosted component's audio processor reports right now, asked
    directly; nothing when the instance offers no VST3 component. The host's own value
    (getLatencySamples()) follows it only after the wrapper's message thread and then the
    host's message loop have passed the change on. */
[[nodiscard]] std::optional<int> componentLatencyOf (juce::AudioPluginInstance&);

//==============================================================================
/** The identifier at the very end of a component state, after the wrapper's private data. */
inline constexpr const char* privateDataIdentifier = "JUCEPrivateData";

/** A component state taken apart: the processor's own part, then eight zero bytes, the
    wrapper's private data, its size in 64 bits (little-endian) and privateDataIdentifier. */
struct ComponentStateParts
{
    juce::MemoryBlock pluginPart;
    juce::MemoryBlock privateData;
};

/** Splits a state whose trailer is consistent; nothing when it has none or it does not fit. */
[[nodiscard]] std::optional<ComponentStateParts> splitComponentState (const juce::MemoryBlock& state);

/** Joins the parts again. `sizeField` replaces the true private-data size in the trailer. */
[[nodiscard]] juce::MemoryBlock joinComponentState (const juce::MemoryBlock& pluginPart,
                                                    const juce::MemoryBlock& privateData,
                                                    std::optional<std::uint64_t> sizeField = std::nullopt);

/** The processor's document in its binary form ("VC2!", length, XML text, zero byte). */
[[nodiscard]] juce::MemoryBlock pluginPartFor (const juce::XmlElement& document);

//==============================================================================
/** The outcome of processing a few blocks. */
struct AudioRun
{
    bool finite = true;
    float outputPeak = 0.0f;
};

/** Processes `numBlocks` blocks of a sine of `amplitude` (in the first input channel; the
    others silent) in place and measures the output. The sine continues from `firstSample`. */
AudioRun processSine (juce::AudioPluginInstance&,
                      juce::AudioBuffer<float>& buffer,
                      int numBlocks,
                      float amplitude,
                      std::int64_t firstSample = 0);

//==============================================================================
/** A mono impulse response (a decaying click, 256 samples at 48 kHz) written as a WAV file.
    The sum of its magnitudes once the engine has scaled it to unit energy, the most it can
    amplify any signal, is impulseResponseGainBound(). */
juce::File writeImpulseResponse (const juce::File& file);

[[nodiscard]] float impulseResponseGainBound();

/** A document with a block of every kind: an amplifier running `model` and a cabinet with
    `impulseResponse` in front, a delay in branch A, a reverb in branch B and an equaliser with
    three bands on behind them; parameters left at their defaults. */
[[nodiscard]] std::unique_ptr<juce::XmlElement> makeChainDocument (const juce::File& model, const juce::File& impulseResponse);
} // namespace kgmtest
