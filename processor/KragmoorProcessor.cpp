#include "processor/KragmoorProcessor.h"

#include "processor/FolderStepping.h"
#include "processor/ParameterTexts.h"
#include "services/Translation.h"
#include "tone3000/CaptureInfo.h"

namespace
{
constexpr int maximumBlocks = 24;

juce::String readyText()
{
    return i18n::tr ("Bereit – .nam-Modelle und IRs ins Fenster ziehen oder im Browser wählen");
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id,
                                                      const juce::String& name,
                                                      float minimum,
                                                      float maximum,
                                                      float step,
                                                      float defaultValue,
                                                      const juce::String& label,
                                                      std::function<juce::String (float, int)> toText)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                        name,
                                                        juce::NormalisableRange<float> (minimum, maximum, step),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (std::move (toText)));
}

/** The file name without its last extension, as a status line shows it. */
juce::String nameWithoutExtension (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}
} // namespace

//==============================================================================
KragmoorProcessor::KragmoorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Eingang", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Ausgang", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "Kragmoor", createLayout())
{
    auto raw = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    values = { raw ("input"), raw ("gate"), raw ("output"), raw ("normalize"), raw ("calibrate"), raw ("interface"),
               raw ("levelA"), raw ("panA"), raw ("levelB"), raw ("panB"), raw ("pan"), raw ("limiter") };

    engine.onChange = [this] { sendChangeMessage(); };

    createDefaultChain();

    {
        const juce::ScopedLock lock (statusLock);
        statusText = readyText();
        statusIsError = false;
    }

    startTimer (100);
}

KragmoorProcessor::~KragmoorProcessor()
{
    stopTimer();
    engine.onChange = nullptr;
    masterReference.clear();
}

juce::AudioProcessorValueTreeState::ParameterLayout KragmoorProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat ("input", i18n::tr ("Eingang"), -24.0f, 24.0f, 0.1f, 0.0f, "dB", decibelsToText));
    layout.add (makeFloat ("gate", "Gate", -100.0f, -20.0f, 0.1f, -100.0f, {}, gateToText));
    layout.add (makeFloat ("output", i18n::tr ("Ausgang"), -36.0f, 12.0f, 0.1f, 0.0f, "dB", decibelsToText));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "normalize", 1 }, i18n::tr ("Lautheit angleichen"), true));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "calibrate", 1 }, i18n::tr ("Eingang kalibrieren"), false));
    layout.add (makeFloat ("interface", i18n::tr ("Interface-Pegel"), -6.0f, 30.0f, 0.1f, 12.0f, "dBu", interfaceLevelToText));
    layout.add (makeFloat ("levelA", i18n::tr ("Zweig A Pegel"), -36.0f, 12.0f, 0.1f, 0.0f, "dB", decibelsToText));
    layout.add (makeFloat ("panA", i18n::tr ("Zweig A Balance"), -1.0f, 1.0f, 0.01f, 0.0f, {}, panToText));
    layout.add (makeFloat ("levelB", i18n::tr ("Zweig B Pegel"), -36.0f, 12.0f, 0.1f, 0.0f, "dB", decibelsToText));
    layout.add (makeFloat ("panB", i18n::tr ("Zweig B Balance"), -1.0f, 1.0f, 0.01f, 0.0f, {}, panToText));
    layout.add (makeFloat ("pan", i18n::tr ("Panorama"), -1.0f, 1.0f, 0.01f, 0.0f, {}, panToText));
    layout.add (makeFloat ("limiter", "Limiter", -24.0f, 0.0f, 0.1f, 0.0f, {}, limiterToText));

    return layout;
}

void KragmoorProcessor::createDefaultChain()
{
    const int amp = engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
    engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);
    selected = amp;
}

//==============================================================================
const juce::String KragmoorProcessor::getName() const { return "NAM Kragmoor"; }
void KragmoorProcessor::releaseResources() {}
double KragmoorProcessor::getTailLengthSeconds() const { return 1.0; }
bool KragmoorProcessor::acceptsMidi() const { return false; }
bool KragmoorProcessor::producesMidi() const { return false; }
bool KragmoorProcessor::hasEditor() const { return true; }
int KragmoorProcessor::getNumPrograms() { return 1; }
int KragmoorProcessor::getCurrentProgram() { return 0; }
void KragmoorProcessor::setCurrentProgram (int) {}
const juce::String KragmoorProcessor::getProgramName (int) { return "Standard"; }
void KragmoorProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* KragmoorProcessor::createEditor()
{
    // The plug-in window arrives with the editor; until then the host shows the parameters.
    return std::make_unique<juce::GenericAudioProcessorEditor> (*this).release();
}

bool KragmoorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    auto supported = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    return supported (layouts.getMainInputChannelSet()) && supported (layouts.getMainOutputChannelSet());
}

//==============================================================================
void KragmoorProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    setLatencySamples (engine.latency.load());
    engine.latencyChanged = false;
}

void KragmoorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    kgm::Settings settings;
    settings.input = values.input->load();
    settings.gate = values.gate->load();
    settings.output = values.output->load();
    settings.normalize = values.normalize->load() > 0.5f;
    settings.calibrate = values.calibrate->load() > 0.5f;
    settings.interface = values.interface->load();
    settings.levelA = values.levelA->load();
    settings.panA = values.panA->load();
    settings.levelB = values.levelB->load();
    settings.panB = values.panB->load();
    settings.pan = values.pan->load();
    settings.limiter = values.limiter->load();
    settings.bpm = 120.0;

    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto tempo = position->getBpm(); tempo.hasValue() && *tempo > 1.0)
                settings.bpm = *tempo;

    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    // The buffer holds max(inputs, outputs) channels; the engine reads before it writes.
    const float* inputs[2] = { numInputs > 0 ? buffer.getReadPointer (0) : nullptr,
                               numInputs > 1 ? buffer.getReadPointer (1) : nullptr };

    engine.process (inputs, juce::jmin (numInputs, 2), buffer.getArrayOfWritePointers(), numOutputs, numSamples, settings);
}

void KragmoorProcessor::timerCallback()
{
    if (engine.latencyChanged.exchange (false))
        setLatencySamples (engine.latency.load());
}

//==============================================================================
void KragmoorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void KragmoorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes); xml != nullptr && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
const kgm::Block* KragmoorProcessor::findBlock (int blockId) const
{
    for (const auto& block : engine.blocks)
        if (block.id == blockId)
            return &block;

    return nullptr;
}

void KragmoorProcessor::loadIntoBlock (int blockId, const juce::File& file)
{
    const auto* block = findBlock (blockId);

    if (block == nullptr)
        return;

    if (file.getFullPathName().isEmpty())
    {
        const auto typeName = kgm::blockTypeName (block->type);
        engine.loadFile (blockId, {}, {});
        setStatus (i18n::trFormat ("{0} entladen", { typeName }), false);
        return;
    }

    const auto fileName = file.getFileName();

    switch (block->type)
    {
        case kgm::BlockType::amp:
            if (! isModelFile (file))
            {
                setStatus (i18n::trFormat ("{0}: in einen Verstärker-Block gehören .nam-Dateien", { fileName }), true);
                return;
            }
            break;

        case kgm::BlockType::cab:
            if (! isImpulseResponseFile (file))
            {
                setStatus (i18n::trFormat ("{0}: in einen Box-Block gehören IRs (.wav, .aif, .flac)", { fileName }), true);
                return;
            }
            break;

        case kgm::BlockType::eq:
        case kgm::BlockType::delay:
        case kgm::BlockType::reverb:
        default:
            return;
    }

    setStatus (i18n::trFormat ("Lade {0} …", { fileName }), false);

    // The engine never calls back after its own destruction, and it is our member.
    engine.loadFile (blockId, file, [this, file] (const kgm::LoadResult& result)
                     {
                         switch (result.outcome)
                         {
                             case kgm::LoadResult::Outcome::superseded:
                                 // A newer load, an unload or a removal took the block's place.
                                 return;

                             case kgm::LoadResult::Outcome::failed:
                                 setStatus (file.getFileName() + ": " + result.error, true);
                                 return;

                             case kgm::LoadResult::Outcome::loaded:
                             default:
                                 break;
                         }

                         const auto capture = t3k::readCaptureInfo (file);
                         const auto title = capture.id > 0 ? capture.title : nameWithoutExtension (file);
                         setStatus (i18n::trFormat ("Geladen: {0}", { title }), false);
                     });
}

int KragmoorProcessor::blockForFile (const juce::File& file)
{
    const auto wanted = isModelFile (file) ? kgm::BlockType::amp : kgm::BlockType::cab;

    if (const auto* current = findBlock (selected); current != nullptr && current->type == wanted)
        return current->id;

    for (const auto& block : engine.blocks)
        if (block.type == wanted)
            return block.id;

    int position = -1;

    if (wanted == kgm::BlockType::amp)
    {
        const auto frontBlocks = engine.blocksInLane (kgm::Lane::front);

        for (int i = 0; i < (int) frontBlocks.size(); ++i)
        {
            if (frontBlocks[(size_t) i].type == kgm::BlockType::cab)
            {
                position = i;
                break;
            }
        }
    }

    return engine.addBlock (wanted, kgm::Lane::front, position);
}

int KragmoorProcessor::addBlock (int type, int lane)
{
    const int id = engine.addBlock ((kgm::BlockType) type, (kgm::Lane) lane, -1);

    if (id < 0)
        setStatus (i18n::trFormat ("Mehr als {0} Blöcke gehen nicht", { juce::String (maximumBlocks) }), true);
    else
        selected = id;

    sendChangeMessage();
    return id;
}

void KragmoorProcessor::removeBlock (int blockId)
{
    engine.removeBlock (blockId);

    if (selected == blockId)
        selected = engine.blocks.empty() ? -1 : engine.blocks.front().id;

    sendChangeMessage();
}

void KragmoorProcessor::selectBlock (int blockId)
{
    selected = blockId;
    sendChangeMessage();
}

int KragmoorProcessor::getSelectedBlock() const
{
    return findBlock (selected) != nullptr ? selected : -1;
}

void KragmoorProcessor::stepFile (int blockId, int step)
{
    const auto* block = findBlock (blockId);

    if (block == nullptr || (block->type != kgm::BlockType::amp && block->type != kgm::BlockType::cab))
        return;

    const auto next = neighbourFile (juce::File (block->file), step, block->type == kgm::BlockType::amp);

    if (next != juce::File())
        loadIntoBlock (blockId, next);
}

//==============================================================================
void KragmoorProcessor::setStatus (const juce::String& text, bool isError)
{
    {
        const juce::ScopedLock lock (statusLock);
        statusText = text;
        statusIsError = isError;
    }

    sendChangeMessage();
}

juce::String KragmoorProcessor::getStatus() const
{
    const juce::ScopedLock lock (statusLock);
    return statusText;
}

void KragmoorProcessor::resetStatus()
{
    setStatus (readyText(), false);
}
