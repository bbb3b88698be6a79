#include "processor/KragmoorProcessor.h"

#include "editor/KragmoorEditor.h"

#include "processor/BlockFileRestore.h"
#include "processor/ChainDocument.h"
#include "processor/FolderStepping.h"
#include "processor/LibraryPath.h"
#include "processor/MissingFileSearch.h"
#include "processor/ParameterTexts.h"
#include "processor/PresetLink.h"
#include "processor/StateDocument.h"
#include "processor/StateRestore.h"
#include "processor/StateValues.h"
#include "services/PartFile.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"
#include "tone3000/CaptureInfo.h"
#include "tone3000/Client.h"
#include "tone3000/Library.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
constexpr int maximumBlocks = 24;

/** The type of the parameter tree and the outermost element of every state and preset
    document. A constant, since the tree's own state is replaced on other threads. */
const juce::Identifier stateType ("Kragmoor");

i18n::Phrase readyPhrase()
{
    return { "Bereit – .nam-Modelle und IRs ins Fenster ziehen oder im Browser wählen", {} };
}

i18n::Phrase noRoomPhrase()
{
    return { "Mehr als {0} Blöcke gehen nicht", { juce::String (maximumBlocks) } };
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

/** A preset's name in status messages: the file name without its extension, but whole when
    its only full stop is the first character (".krag" stays ".krag"). */
juce::String presetName (const juce::File& file)
{
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

/** What the status line says of a preset file that was refused: what was wrong with it, in
    terms a player can act on. */
i18n::Phrase refusedPresetPhrase (UntrustedXml::Refusal refusal, const juce::String& fileName)
{
    switch (refusal)
    {
        case UntrustedXml::Refusal::tooLarge:
            return { "Preset zu groß: {0}", { fileName } };
        case UntrustedXml::Refusal::tooComplex:
            return { "Preset hat zu viele Elemente oder ist zu tief verschachtelt: {0}", { fileName } };
        case UntrustedXml::Refusal::binaryAttribute:
            return { "Preset enthält unzulässige base64-Attribute: {0}", { fileName } };
        case UntrustedXml::Refusal::none:
        case UntrustedXml::Refusal::malformed:
        case UntrustedXml::Refusal::unreadable:
        default:
            return { "Kein Kragmoor-Preset: {0}", { fileName } };
    }
}

/** How long the processor's destructor lets the preset worker finish a job before leaving it
    to end on its own. */
constexpr int presetWorkerGraceMilliseconds = 50;

/** Fetches the pictures of captures that a restore put back into the TONE3000 library. Their
    addresses come from the document, not from the service. */
void fetchRestoredPictures (const juce::StringArray& urls, const juce::StringArray& folders)
{
    auto client = t3k::Client::shared();

    for (int i = 0; i < urls.size(); ++i)
        client->fetchImage (urls[i], juce::File (folders[i]), t3k::Client::PictureSource::document);
}
} // namespace

//==============================================================================
KragmoorProcessor::KragmoorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Eingang", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Ausgang", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, stateType, createLayout())
    , presetLink (std::make_shared<PresetLink> (*this))
    , fileStepper ([this] (int id)
                   { return stepOrigin (id); },
                   [this] (int id, const juce::File& file)
                   { loadIntoBlock (id, file); })
    , wholeState ([this]
                  { return takeSnapshot(); })
    , applier (
          parameters,
          engine,
          [this]
          { return writeView (getView()); },
          [this] (const juce::ValueTree& view)
          { readView (view); },
          [this] (int from, int to)
          { editView ([from, to] (ViewState& v)
                      { v.selected = v.selected == from ? to : v.selected; }); })
{
    auto raw = [this] (const char* id)
    { return ParameterState::rawValue (parameters, id); };
    values = { raw ("input"), raw ("gate"), raw ("output"), raw ("normalize"), raw ("calibrate"), raw ("interface"), raw ("levelA"), raw ("panA"), raw ("levelB"), raw ("panB"), raw ("pan"), raw ("limiter") };

    engine.onChange = [this]
    {
        applier.noteChainChange();
        clearFullChainErrorOnceThereIsRoom();
        sendChangeMessage();
    };

    createDefaultChain();

    {
        const juce::ScopedLock lock (statusLock);
        statusPhrase = readyPhrase();
        statusText = statusPhrase->text();
        statusIsError = false;
    }

    startTimer (100);
}

KragmoorProcessor::~KragmoorProcessor()
{
    // Every read of a preset or a host's state stops at its next piece of a file.
    presetLink->stopAllReads();

    {
        // A state being put in place right now finishes first (a short step in memory); later
        // ones find no owner and drop their result. A host's restore on another thread
        // returns at once, having stopped reading.
        std::unique_lock<std::mutex> lock (presetLink->applying);
        presetLink->owner = nullptr;
        presetLink->hostCallEnded.wait (lock, [this]
                                        { return presetLink->hostCalls == 0; });
    }

    // Queued jobs are dropped; one that has stopped reading ends within the grace, a preset
    // still being written ends on its own.
    presetWorker.reset();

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
    editView ([amp] (ViewState& v)
              { v.selected = amp; });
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
    // The host takes ownership of the window.
    return std::make_unique<KragmoorEditor> (*this).release();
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
    hostBypass.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    // Hosts read the latency right after this returns, before they start processing.
    const juce::ScopedLock lock (latencyLock);
    reportLatency();
}

void KragmoorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, false);
}

void KragmoorProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, true);
}

void KragmoorProcessor::render (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Each value finite and inside its parameter's range, whatever a host or state wrote.
    kgm::Settings settings;
    settings.input = values.input.read();
    settings.gate = values.gate.read();
    settings.output = values.output.read();
    settings.normalize = values.normalize.read() > 0.5f;
    settings.calibrate = values.calibrate.read() > 0.5f;
    settings.interface = values.interface.read();
    settings.levelA = values.levelA.read();
    settings.panA = values.panA.read();
    settings.levelB = values.levelB.read();
    settings.panB = values.panB.read();
    settings.pan = values.pan.read();
    settings.limiter = values.limiter.read();
    settings.bpm = 120.0;

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto tempo = position->getBpm(); tempo.hasValue() && std::isfinite (*tempo) && *tempo > 1.0)
                settings.bpm = *tempo;

    // The buffer holds max(inputs, outputs) channels; the engine reads before it writes. The
    // chain runs bypassed or not, so a return from the host's bypass fades into its sound.
    hostBypass.process (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels(), engine.latency.load(), bypassed,
                        [this, &settings] (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int n) noexcept
                        { engine.process (inputs, numInputs, outputs, numOutputs, n, settings); });
}

void KragmoorProcessor::timerCallback()
{
    if (! engine.latencyChanged.load())
        return;

    // While prepareToPlay reports on the host's thread, the flag stays up for the next tick
    // (prepareToPlay lowers it when it reports the newest latency itself): the message thread
    // never waits for the host.
    const juce::ScopedTryLock lock (latencyLock);
    if (lock.isLocked())
        reportLatency();
}

void KragmoorProcessor::reportLatency()
{
    // Lowered before the latency is read: a change after the read raises it again (the engine
    // stores the latency before it raises the flag), so no change goes unreported.
    engine.latencyChanged = false;
    setLatencySamples (engine.latency.load());
}

//==============================================================================
KragmoorProcessor::StateSnapshot KragmoorProcessor::takeSnapshot()
{
    StateSnapshot snapshot;
    snapshot.parameters = parameters.copyState();

    for (auto tag : { "Chain", "View" })
        if (auto child = snapshot.parameters.getChildWithName (tag); child.isValid())
            snapshot.parameters.removeChild (child, nullptr);

    // One consistent copy: the host may ask for the state on its own thread while the
    // message thread edits the chain.
    snapshot.chain = engine.copyChain();
    snapshot.view = getView();
    return snapshot;
}

std::unique_ptr<juce::XmlElement> KragmoorProcessor::documentOf (const StateSnapshot& snapshot, bool withView)
{
    auto state = snapshot.parameters.createCopy();
    const auto& chain = snapshot.chain;

    // A file chosen and still loading is the block's newest choice: it is named, not the one
    // it replaces (a choice that fails clears its pending path, and the old file is named).
    const auto pathOf = [&chain] (const kgm::Block& block)
    {
        if (block.id < 0 || block.id >= kgm::AmpEngine::maxBlocks || chain.pendingPath[(size_t) block.id].isEmpty())
            return block.file;

        return chain.pendingPath[(size_t) block.id];
    };

    state.appendChild (ChainDocument::writeChain (chain.blocks, chain.lowLatency, pathOf), nullptr);

    if (withView)
        state.appendChild (writeView (snapshot.view), nullptr);

    return state.createXml();
}

void KragmoorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Parameters, chain and view of one whole state, never of one half-applied, with every
    // change made before it; this waits at most for a state being put in place (in memory),
    // never for files. The block files are embedded after the copy, outside the lock. A state
    // too large for the memory left gives nothing rather than an exception, which would end
    // the host.
    try
    {
        destData = copyStateForWriting()();
    }
    catch (...)
    {
        destData.reset();
    }
}

std::function<juce::MemoryBlock()> KragmoorProcessor::copyStateForWriting()
{
    // As getStateInformation(), but the block files are embedded by whoever writes the copy.
    return [copy = wholeState.copy()]
    {
        juce::MemoryBlock state;

        if (auto xml = documentOf (copy.state, true))
            copyXmlToBinary (*xml, state);

        return state;
    };
}

bool KragmoorProcessor::isOwnState (const juce::XmlElement& document)
{
    return document.getTagName().equalsIgnoreCase (stateType.toString());
}

KragmoorProcessor::ViewState KragmoorProcessor::getView() const
{
    const juce::ScopedLock lock (viewLock);
    return viewState;
}

juce::ValueTree KragmoorProcessor::writeView (const ViewState& current)
{
    // The texts within the bounds readView() keeps, so the view reads back as written.
    using StateValues::Text;
    juce::ValueTree element ("View");
    element.setProperty ("selected", current.selected, nullptr);
    element.setProperty ("browser", current.browser, nullptr);
    element.setProperty ("browserRoot", StateValues::boundedText (current.browserRoot, Text::path), nullptr);
    element.setProperty ("tunerTuning", StateValues::boundedText (current.tunerTuning, Text::tuning, ViewState().tunerTuning), nullptr);
    element.setProperty ("tunerA4", (double) current.tunerA4, nullptr);
    element.setProperty ("tunerMute", current.tunerMute, nullptr);
    element.setProperty ("browserTab", current.browserTab, nullptr);
    element.setProperty ("t3kList", current.t3kList, nullptr);
    element.setProperty ("t3kGear", StateValues::boundedText (current.t3kGear, Text::gearKey), nullptr);
    element.setProperty ("preset", StateValues::boundedText (current.preset, Text::path), nullptr);
    return element;
}

void KragmoorProcessor::readView (const juce::ValueTree& element)
{
    // A reference pitch that is not a number (or infinite) reads as its default.
    const auto a4 = (double) element.getProperty ("tunerA4", 440.0);
    const auto tunerA4 = std::isfinite (a4) ? juce::jlimit (430.0f, 450.0f, (float) a4) : 440.0f;

    // Read before the lock: the tree's texts are copied, nothing else is called under it. A
    // text that cannot be what it stands for reads as absent: the view carries it no further.
    using StateValues::Text;
    ViewState read;
    read.selected = (int) element.getProperty ("selected", -1);
    read.browser = (bool) element.getProperty ("browser", false);
    read.browserRoot = StateValues::readText (element, "browserRoot", Text::path);
    read.tunerA4 = tunerA4;
    read.tunerMute = (bool) element.getProperty ("tunerMute", true);
    read.browserTab = juce::jlimit (0, 1, (int) element.getProperty ("browserTab", 0));
    read.t3kList = juce::jlimit (0, 4, (int) element.getProperty ("t3kList", 0));
    read.t3kGear = StateValues::readText (element, "t3kGear", Text::gearKey);
    read.preset = StateValues::readText (element, "preset", Text::path);

    std::optional<juce::String> tuning;

    if (const auto* stored = element.getPropertyPointer ("tunerTuning"); stored != nullptr && StateValues::fitsText (stored->toString(), Text::tuning))
        tuning = stored->toString();

    editView ([&read, &tuning] (ViewState& v)
              {
                  // Without a stored tuning that fits, the current one stays.
                  read.tunerTuning = tuning.value_or (v.tunerTuning);
                  v = read; });
}

juce::Array<juce::File> KragmoorProcessor::relinkSearchFolders() const
{
    return StateRestore::searchFolders (getView().browserRoot);
}

void KragmoorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // No exception may leave a host's call: it would end the host, and a project that carries
    // the state could not be opened. A state that runs out of memory while it is read changes
    // nothing, as a refused one (what it overtook stays overtaken).
    try
    {
        restoreState (data, sizeInBytes);
    }
    catch (...)
    {
    }
}

void KragmoorProcessor::restoreState (const void* data, int sizeInBytes)
{
    // Too large, too deep, not well-formed UTF-8, not strict XML or a value the framework
    // would decode as binary data: nothing changes.
    const std::shared_ptr<const juce::XmlElement> xml = StateDocument::fromBinary (data, sizeInBytes);

    if (xml == nullptr || ! isOwnState (*xml))
        return;

    // The host's state is the newest choice: a preset load or a new preset that has not been
    // applied yet is dropped, even one that a save waits for, and a state still being read
    // stops. So it is also while this call waits for a state being put in place.
    const auto choice = presetLink->chooseHostState();

    // Counted, so that a processor destroyed meanwhile waits for this call to return; it
    // returns at once then, its reads stopped.
    const PresetLink::HostCall call (presetLink);

    if (! call.isOpen())
        return;

    const auto request = requestFor (choice, Rank::hostState);

    // Should a later choice fail, this state comes back on the preset thread, from the
    // document kept until then. The choices before it never come back.
    (void) overtaken.expect (choice, OvertakenChoices::MayFail::no, stateComesBack (xml, nullptr));

    // The files first, outside every lock of the state; then the state in one short step, in
    // place when this returns, unless a state was asked for later (a preset, a new preset, a
    // state file, another host's restore): then the reading stops, and that one plays and
    // its status stays.
    auto ready = StateApplier::read (*xml, StateRestore::Source::state, stateType, getView().browserRoot, engine.getModelRate(), request.asked, *request.stop);

    if (! ready.has_value())
        return;

    OvertakenChoices::Released needless; // let go after the lock
    const std::lock_guard<std::mutex> lock (presetLink->applying);

    if (presetLink->owner != nullptr && ! request.isOvertaken())
        (void) applyState (*ready, nullptr, request, needless);
}

StateRequest KragmoorProcessor::askFor (Rank rank, std::shared_ptr<const std::atomic<bool>> kept, OvertakenChoices::ComeBack comeBack)
{
    const std::lock_guard<std::recursive_mutex> lock (asking);
    return requestFor (rank == Rank::hostState ? presetLink->chooseHostState() : presetLink->choose(), rank, std::move (kept), std::move (comeBack));
}

StateRequest KragmoorProcessor::requestFor (unsigned int choice, Rank rank, std::shared_ptr<const std::atomic<bool>> kept, OvertakenChoices::ComeBack comeBack)
{
    // The moments (which order the states put in place) are taken one at a time, each after
    // its choice's number (which orders the reads): a choice numbered later than another that
    // took its moment first has overtaken that one already, whose read is stopped at once.
    const std::lock_guard<std::recursive_mutex> lock (asking);

    StateRequest request;
    request.link = presetLink;
    request.choice = choice;
    request.asked = applier.noteRequest();
    request.stop = presetLink->startRead (choice, kept);

    OvertakenChoices::Choice listed;
    listed.number = choice;
    listed.asked = request.asked;
    listed.hostsRank = rank == Rank::hostState;
    listed.kept = std::move (kept);
    listed.comeBack = std::move (comeBack);
    overtaken.add (std::move (listed));
    return request;
}

StateRequest KragmoorProcessor::renewedRequest (const OvertakenChoices::Renewal& renewal)
{
    // Its first moment: what the user changed since then stays, as it would have.
    StateRequest request;
    request.link = presetLink;
    request.choice = renewal.choice;
    request.asked = renewal.asked;
    request.quiet = renewal.quiet;
    request.stop = presetLink->startRead (renewal.choice, renewal.kept);
    return request;
}

StateRequest KragmoorProcessor::askForState (StateComeBack comeBack)
{
    JUCE_ASSERT_MESSAGE_THREAD

    OvertakenChoices::ComeBack again;

    if (comeBack != nullptr)
        again = [this, comeBack = std::move (comeBack)] (const OvertakenChoices::Renewal& renewal)
        { return comeBack (renewedRequest (renewal)); };

    // The player's choice of a state is the newest, as a host's restore is: a preset load not
    // yet applied is dropped.
    return askFor (Rank::hostState, nullptr, std::move (again));
}

void KragmoorProcessor::stateFailed (StateRequest request)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Its alert tells of the failure: the state that comes back speaks as ever.
    if (request.link.lock() == presetLink)
        handTurnBack (request.choice, request.quiet);
}

void KragmoorProcessor::handTurnBack (unsigned int failed, bool quiet)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (;;)
    {
        OvertakenChoices::Renewal renewal;
        OvertakenChoices::ComeBack comeBack;
        OvertakenChoices::Released needless; // let go after the lock

        {
            const std::lock_guard<std::recursive_mutex> lock (asking);
            const auto newest = presetLink->newestLoad.load();
            const auto back = overtaken.fail (failed, newest);

            // A later choice is on its way, nothing came before, or the choice before was
            // never overtaken (a save waits for it) and goes on.
            if (! back.has_value() || ! presetLink->isOvertaken (back->number, back->kept != nullptr && back->kept->load()))
                return;

            const auto number = presetLink->takeTurnBack (newest, back->hostsRank);

            // A host chose meanwhile: that choice has the turn.
            if (! number.has_value())
                return;

            renewal.choice = *number;
            renewal.asked = back->asked;
            renewal.quiet = quiet;

            if (! back->hostsRank)
                renewal.kept = std::make_shared<std::atomic<bool>> (false);

            needless = overtaken.renumber (back->number, *number, renewal.kept);
            comeBack = back->comeBack;
        }

        if (comeBack != nullptr && comeBack (renewal))
            return;

        // Nobody reads its file any more: the turn goes further back.
        failed = renewal.choice;
    }
}

void KragmoorProcessor::loadState (std::shared_ptr<const juce::XmlElement> document, std::function<void()> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool own = document != nullptr && isOwnState (*document);
    loadState (own ? askForState() : StateRequest(), std::move (document), std::move (done));
}

void KragmoorProcessor::loadState (StateRequest request, std::shared_ptr<const juce::XmlElement> document, std::function<void()> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Told when the job is over, whichever way it ends: also when it never runs because the
    // processor went first.
    const std::shared_ptr<void> finished (nullptr, [told = std::move (done)] (void*)
                                          {
                                              if (told != nullptr)
                                                  juce::MessageManager::callAsync (told); });

    if (request.link.lock() != presetLink)
        return;

    // Another program's document, or none: the choice failed, as an unreadable file does.
    if (document == nullptr || ! isOwnState (*document))
    {
        stateFailed (std::move (request));
        return;
    }

    // It can no longer fail: should a later choice fail, it comes back from its document, and
    // the choices before it never come back. Until then it is not done with.
    (void) overtaken.expect (request.choice, OvertakenChoices::MayFail::no, stateComesBack (document, finished));

    if (! request.isOvertaken())
        putStateInPlaceLater (request, std::move (document), finished);
}

OvertakenChoices::ComeBack KragmoorProcessor::stateComesBack (std::shared_ptr<const juce::XmlElement> document, std::shared_ptr<void> finished)
{
    return [this, document = std::move (document), finished = std::move (finished)] (const OvertakenChoices::Renewal& renewal)
    {
        putStateInPlaceLater (renewedRequest (renewal), document, finished);
        return true;
    };
}

void KragmoorProcessor::putStateInPlaceLater (const StateRequest& request, std::shared_ptr<const juce::XmlElement> document, std::shared_ptr<void> finished)
{
    JUCE_ASSERT_MESSAGE_THREAD

    presetThread().add ([link = presetLink, document = std::move (document), finished = std::move (finished), browserRoot = getView().browserRoot, rate = engine.getModelRate(), request]
                        {
                            auto ready = StateApplier::read (*document, StateRestore::Source::state, stateType, browserRoot, rate, request.asked, *request.stop);

                            if (! ready.has_value())
                                return; // stopped: overtaken, or the processor is gone

                            OvertakenChoices::Released needless; // let go after the lock
                            const std::lock_guard<std::mutex> lock (link->applying);

                            if (link->owner != nullptr && ! request.isOvertaken())
                                (void) link->owner->applyState (*ready, nullptr, request, needless); });
}

bool KragmoorProcessor::applyState (StateApplier::Ready& ready, const juce::File* presetFile, const StateRequest& request, OvertakenChoices::Released& needless)
{
    // A state that came back after a failure the status line tells leaves that standing.
    const bool speaks = ! request.quiet;

    // The view changes that belong to the new state, and its status.
    const auto thenView = [&]
    {
        bool reported = ready.state.hasChain && reportFiles (ready.state.files, speaks);

        // Blocks the user added meanwhile that found no room are gone: said as an error, after
        // missing files only.
        if (speaks && ready.blocksLeftOut > 0 && (! ready.state.hasChain || ready.state.files.missing.isEmpty()))
        {
            reportFullChain();
            reported = true;
        }

        // A host's state has no name: the status line no longer names the sound it replaced. A
        // choice made since then says what it does itself.
        if (speaks && presetFile == nullptr && ! reported && presetLink->newestLoad.load() == request.choice)
            resetStatus();

        repairSelection();

        // A preset's name and selection belong to its sound: they change with it, not later.
        if (presetFile != nullptr)
        {
            selectFirstAmp();
            editView ([path = presetFile->getFullPathName()] (ViewState& v)
                      { v.preset = path; });
        }
    };

    {
        // Copies wait for this short step, so none holds half of it.
        const WholeState<StateSnapshot>::Replacement replacing (wholeState);

        if (! applier.putInPlace (ready, thenView))
            return false;
    }

    // No choice up to this one can come back any more.
    needless = overtaken.putInPlace (request.choice);
    sendChangeMessage();
    return true;
}

void KragmoorProcessor::selectFirstAmp()
{
    // The first amp is selected, else the first block.
    const auto blocks = engine.getBlocks();
    const auto amp = std::find_if (blocks.begin(), blocks.end(), [] (const kgm::Block& b)
                                   { return b.type == kgm::BlockType::amp; });
    const int selection = amp != blocks.end() ? amp->id : (blocks.empty() ? -1 : blocks.front().id);

    editView ([selection] (ViewState& v)
              { v.selected = selection; });
}

bool KragmoorProcessor::reportFiles (const BlockFileReport& files, bool speaks)
{
    if (! files.pictureUrls.isEmpty())
        juce::MessageManager::callAsync ([urls = files.pictureUrls, pictureFolders = files.pictureFolders]
                                         { fetchRestoredPictures (urls, pictureFolders); });

    if (! speaks)
        return false;

    if (! files.missing.isEmpty())
        setStatus (i18n::Phrase { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { files.missing.joinIntoString (", ") } }, true);
    else if (! files.restored.isEmpty())
        setStatus (i18n::Phrase { "Aus dem Projekt wiederhergestellt: {0}", { files.restored.joinIntoString (", ") } }, false);
    else if (! files.found.isEmpty())
        setStatus (i18n::Phrase { "Wiedergefunden: {0}", { files.found.joinIntoString (", ") } }, false);
    else
        return false;

    return true;
}

void KragmoorProcessor::repairSelection()
{
    const auto blocks = engine.getBlocks();
    const auto exists = [&blocks] (int id)
    { return std::any_of (blocks.begin(), blocks.end(), [id] (const kgm::Block& b)
                          { return b.id == id; }); };

    editView ([&] (ViewState& v)
              {
                  if (blocks.empty())
                      v.selected = -1;
                  else if (! exists (v.selected))
                      v.selected = blocks.front().id; });
}

//==============================================================================
void KragmoorProcessor::newPreset()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A preset still loading is overtaken: the new sound is the last choice.
    const auto kept = std::make_shared<std::atomic<bool>> (false);
    const auto request = askFor (Rank::queued, kept);

    if (! isLoadingPreset() && savesCopyingLater == 0)
    {
        // Whole states are applied one at a time; one being applied right now (a host's, on
        // its own thread) is not waited for here. What it replaces goes with `ready`, and the
        // choices it ends with `needless`, after the lock.
        OvertakenChoices::Released needless;
        auto ready = applier.newPreset (request.asked);
        std::unique_lock<std::mutex> lock (presetLink->applying, std::try_to_lock);

        if (lock.owns_lock())
        {
            applyNewPreset (ready, request, needless);
            return;
        }
    }

    // It cannot fail: should a later choice fail, it comes back, and the choices before it
    // never do.
    (void) overtaken.expect (request.choice, OvertakenChoices::MayFail::no, [this] (const OvertakenChoices::Renewal& renewal)
                             {
                                 queueNewPreset (renewedRequest (renewal), renewal.kept);
                                 return true; });

    queueNewPreset (request, kept);
}

void KragmoorProcessor::queueNewPreset (const StateRequest& request, std::shared_ptr<std::atomic<bool>> kept)
{
    // A load (or a save waiting for one), or a host's state, is on its way: the new preset
    // follows it on the worker, so a save asked for in between holds the sound chosen
    // before it.
    ++presetChoicesUnfinished;
    newestChoiceKept = kept;
    const juce::WeakReference<KragmoorProcessor> self (this);
    const auto ready = std::make_shared<StateApplier::Ready> (applier.newPreset (request.asked));

    presetThread().add ([link = presetLink, self, request, kept, ready]
                        {
                            // Should it end by an exception (the memory ran out), the choice
                            // still ends.
                            try
                            {
                                OvertakenChoices::Released needless; // let go after the lock
                                const std::lock_guard<std::mutex> lock (link->applying);

                                if (link->owner != nullptr && ! link->isOvertaken (request.choice, kept->load()))
                                    link->owner->applyNewPreset (*ready, request, needless);
                            }
                            catch (...)
                            {
                            }

                            juce::MessageManager::callAsync ([self]
                                                             {
                                                                 if (auto* processor = self.get())
                                                                     --processor->presetChoicesUnfinished; }); });
}

void KragmoorProcessor::applyNewPreset (StateApplier::Ready& ready, const StateRequest& request, OvertakenChoices::Released& needless)
{
    // Selects the amp and clears the preset's name.
    const juce::File noPreset;

    // An error of putting it in place (blocks left out) stays, and so does a failure the
    // status line tells before it came back.
    if (applyState (ready, &noPreset, request, needless) && ready.blocksLeftOut == 0 && ! request.quiet)
        setStatus (i18n::Phrase { "Neues Preset", {} }, false);
}

kgm::LoaderThread& KragmoorProcessor::presetThread()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Linux shows thread names of at most 15 characters.
    if (presetWorker == nullptr)
        presetWorker = std::make_unique<kgm::LoaderThread> ("Kragmoor Preset", presetWorkerGraceMilliseconds);

    return *presetWorker;
}

void KragmoorProcessor::loadPreset (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto kept = std::make_shared<std::atomic<bool>> (false);

    // Should a later choice overtake it and then fail, its file is read again.
    const auto request = askFor (Rank::queued, kept, [this, file] (const OvertakenChoices::Renewal& renewal)
                                 {
                                     readPreset (file, renewedRequest (renewal), renewal.kept);
                                     return true; });
    readPreset (file, request, kept);
}

void KragmoorProcessor::readPreset (const juce::File& file, const StateRequest& request, std::shared_ptr<std::atomic<bool>> kept)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto load = request.choice;
    lastPresetLoad = load;
    ++presetChoicesUnfinished;
    newestChoiceKept = kept;

    // Back after a failure that the status line tells, it leaves that standing.
    const auto loadingText = i18n::trFormat ("Lade {0} …", { file.getFileName() });

    if (! request.quiet)
        setStatus (loadingText, false);

    // The job holds the processor only through the link (to apply the preset) and a weak
    // reference (for the final steps), so it may outlive it.
    const juce::WeakReference<KragmoorProcessor> self (this);

    auto job = [link = presetLink, file, load, kept, browserRoot = getView().browserRoot, rate = engine.getModelRate(), request]() -> PresetLoadResult
    {
        const auto isOvertaken = [&]
        { return link->isOvertaken (load, kept->load()); };

        // Checked again before anything is written to disk: a processor gone meanwhile, or a
        // newer choice, makes restoring its files pointless.
        const auto isStale = [&]
        {
            const std::lock_guard<std::mutex> lock (link->applying);
            return link->owner == nullptr || isOvertaken();
        };

        if (isOvertaken())
            return { PresetLoadOutcome::overtaken };

        // Read until a later choice overtakes it or the processor goes (then nobody hears of
        // it).
        const auto& stop = *request.stop;
        const auto reading = StateDocument::readFile (file, &stop.stopped);

        if (stop.stopped.load())
            return { PresetLoadOutcome::overtaken };

        if (reading.document == nullptr || ! StateRestore::isPreset (*reading.document, stateType.toString()))
            return { PresetLoadOutcome::refused, reading.refusal };

        if (isStale())
            return { PresetLoadOutcome::overtaken };

        // Files settled and impulse responses decoded here, outside every lock of the state; a
        // save meanwhile holds the sound that plays, with every change the user made.
        auto ready = StateApplier::read (*reading.document, StateRestore::Source::preset, stateType, browserRoot, rate, request.asked, stop);

        if (! ready.has_value())
            return { PresetLoadOutcome::overtaken };

        OvertakenChoices::Released needless; // let go after the lock

        {
            const std::lock_guard<std::mutex> lock (link->applying);

            // A state asked for later and already in place overtakes it too.
            if (link->owner == nullptr || isOvertaken() || ! link->owner->applyState (*ready, &file, request, needless))
                return { PresetLoadOutcome::overtaken };
        }

        return { ready->state.files.missing.isEmpty() && ready->blocksLeftOut == 0 ? PresetLoadOutcome::applied : PresetLoadOutcome::appliedWithError };
    };

    presetThread().add ([job = std::move (job), self, file, request, loadingText]
                        {
                            // A job that ends by an exception (the memory ran out) is told as
                            // a failure, so that "Lade …" never stays and the load ends.
                            PresetLoadResult result;

                            try
                            {
                                result = job();
                            }
                            catch (...)
                            {
                            }

                            juce::MessageManager::callAsync ([self, file, request, loadingText, result]
                                                             {
                                                                 if (auto* processor = self.get())
                                                                     processor->finishPresetLoad (file, request, loadingText, result); }); });
}

void KragmoorProcessor::finishPresetLoad (const juce::File& file, const StateRequest& request, const juce::String& loadingText, PresetLoadResult result)
{
    JUCE_ASSERT_MESSAGE_THREAD
    --presetChoicesUnfinished;

    const auto load = request.choice;
    const auto outcome = result.outcome;
    const bool failed = outcome == PresetLoadOutcome::refused || outcome == PresetLoadOutcome::failed;

    // A file that is refused or failed to load, while no later choice is on its way, says why
    // and hands the turn back: the choice it overtook comes back without a word, so that this
    // stays. (One found while overtaken says nothing: should the turn come back to it, it is
    // read again.)
    if (failed && overtaken.hasTurn (load, presetLink->newestLoad.load()))
    {
        if (outcome == PresetLoadOutcome::failed)
            setStatus (i18n::Phrase { "Preset lässt sich nicht laden: {0}", { file.getFileName() } }, true);
        else
            setStatus (refusedPresetPhrase (result.refusal, file.getFileName()), true);

        handTurnBack (load, true);
        return;
    }

    if (outcome == PresetLoadOutcome::overtaken || failed || load != presetLink->newestLoad.load())
    {
        // A newer load says what it does; a host's restore that reports nothing must not
        // leave "Lade …" behind.
        if (load == lastPresetLoad && ! statusIsError && getStatus() == loadingText)
            resetStatus();

        return;
    }

    // Missing files and blocks left out stay reported as the errors they are, and so does a
    // failure the status line tells before it came back. The preset path and the selection
    // came with the sound.
    if (outcome == PresetLoadOutcome::applied && ! request.quiet)
        setStatus (i18n::Phrase { "Preset geladen: {0}", { presetName (file) } }, false);

    sendChangeMessage();
}

void KragmoorProcessor::savePreset (const juce::File& file, std::function<void (bool, const juce::String&)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::WeakReference<KragmoorProcessor> self (this);

    // The sound of this moment; but while a load or a new preset is on its way, the sound it
    // brings, copied on the worker once it has applied. Then a newer load or new preset does
    // not overtake it, so that the sound the user chose before saving is there to be saved.
    std::optional<StateCopy> copy;

    const bool copiesLater = isLoadingPreset() && newestChoiceKept != nullptr;

    if (copiesLater)
    {
        newestChoiceKept->store (true);
        ++savesCopyingLater;
    }
    else
    {
        copy = wholeState.copy();
    }

    auto job = [link = presetLink, copy = std::move (copy), copiesLater, self, file, done = std::move (done)]() mutable
    {
        juce::String error;
        bool saved = false;
        std::uint64_t savedState = 0;

        try
        {
            if (! copy.has_value())
            {
                const std::lock_guard<std::mutex> lock (link->applying);

                if (link->owner == nullptr)
                    return;

                copy = link->owner->wholeState.copy();
            }

            savedState = copy->number;

            if (auto document = documentOf (copy->state, false))
            {
                document->setAttribute ("kragmoorPreset", "1");

                // Whole or not at all: on a full disk the preset saved before keeps its bytes. A
                // folder that cannot be made shows as a failed write.
                saved = writeWholeFile (file, *document);

                if (! saved)
                    error = i18n::trFormat ("Preset lässt sich nicht speichern: {0}", { file.getFullPathName() });
            }
            else
            {
                error = i18n::tr ("Preset lässt sich nicht erstellen");
            }
        }
        catch (...)
        {
            // A preset too large for the memory left is a save that failed, and told as one.
            saved = false;
            error = i18n::trFormat ("Preset lässt sich nicht speichern: {0}", { file.getFullPathName() });
        }

        // The caller's callback goes to the message thread, and is destroyed there.
        juce::MessageManager::callAsync ([self, report = SaveReport { file, saved, error, savedState, copiesLater }, done = std::move (done)]
                                         {
                                             if (auto* processor = self.get())
                                                 processor->finishPresetSave (report, done); });
    };

    presetThread().add (std::move (job));
}

void KragmoorProcessor::finishPresetSave (const SaveReport& report, const std::function<void (bool, const juce::String&)>& done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (report.copiedLater)
        --savesCopyingLater;

    // Named as the current preset only while its sound plays: a load, a new preset or a
    // host's state that replaced it meanwhile keeps its own name and status.
    if (report.saved && wholeState.stands (report.savedState))
    {
        editView ([&report] (ViewState& v)
                  { v.preset = report.file.getFullPathName(); });
        setStatus (i18n::Phrase { "Preset gespeichert: {0}", { presetName (report.file) } }, false);
    }

    if (done)
        done (report.saved, report.error);
}

//==============================================================================
void KragmoorProcessor::relink (int blockId, const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! findBlock (blockId).has_value() || file.getFullPathName().isEmpty())
        return;

    loadIntoBlock (blockId, file);

    // Every other missing file is looked for in one walk of the picked file's folder, on the
    // relink worker: a folder of a whole sample library takes long to walk.
    RelinkWanted wanted;
    wanted.pickedName = file.getFileName();
    wanted.state = wholeState.standingNumber();
    std::vector<WantedFile> files;

    for (const auto& block : engine.getBlocks())
    {
        if (block.id != blockId && block.missingFile.isNotEmpty())
        {
            wanted.blockIds.push_back (block.id);
            wanted.paths.add (block.missingFile);
            files.push_back ({ block.missingFile, 0, {} });
        }
    }

    if (files.empty())
        return;

    relinkSearch.search (std::move (files), file.getParentDirectory(), [this, wanted = std::move (wanted)] (const std::vector<juce::File>& found)
                         { return takeRelinked (wanted, found); });
}

bool KragmoorProcessor::takeRelinked (const RelinkWanted& wanted, const std::vector<juce::File>& found)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // No whole state may be put in place while the found files go in. One being applied (or
    // looked at) right now on another thread is not waited for: the result comes again.
    std::unique_lock<std::mutex> applying (presetLink->applying, std::try_to_lock);

    if (! applying.owns_lock())
        return false;

    // A preset, a new preset or a host's state since the search began brought other blocks.
    if (! wholeState.stands (wanted.state))
        return true;

    int count = 0;

    for (size_t i = 0; i < found.size() && i < wanted.blockIds.size(); ++i)
    {
        const auto id = wanted.blockIds[i];
        const auto block = findBlock (id);

        // A block removed, given another file (or none) meanwhile, or with another file on its
        // way, was chosen for after the search began: that choice stands.
        if (found[i] == juce::File() || ! block.has_value() || block->missingFile != wanted.paths[(int) i] || engine.pendingFile (id).isNotEmpty())
            continue;

        engine.loadFile (id, found[i], {});
        ++count;
    }

    applying.unlock();

    if (count > 0)
        setStatus (i18n::Phrase { "Neu verknüpft: {0} und {1} weitere aus demselben Ordner", { wanted.pickedName, juce::String (count) } }, false);

    return true;
}

bool KragmoorProcessor::hasToneModel (int blockId) const
{
    const auto block = findBlock (blockId);
    return block.has_value() && parseDownloadPath (block->missingFile).isValid();
}

void KragmoorProcessor::redownload (int blockId)
{
    const auto block = findBlock (blockId);

    if (! block.has_value())
        return;

    const auto ids = parseDownloadPath (block->missingFile);

    if (! ids.isValid())
        return;

    auto client = t3k::Client::shared();

    if (! client->isSignedIn())
    {
        setStatus (i18n::Phrase { "Zum Herunterladen bei TONE3000 anmelden (Browser > TONE3000)", {} }, true);
        return;
    }

    const auto label = block->missingTitle.isNotEmpty() ? block->missingTitle : juce::String (ids.toneId);
    setStatus (i18n::Phrase { "Lade {0} von TONE3000 …", { label } }, false);

    juce::WeakReference<KragmoorProcessor> self (this);
    const int modelId = ids.modelId;

    client->tone (ids.toneId, [self, blockId, client, modelId] (bool ok, t3k::Tone tone, juce::String message)
                  {
                      if (self == nullptr)
                          return;

                      if (! ok)
                      {
                          self->setStatus (i18n::trFormat ("TONE3000: {0}", { message }), true);
                          return;
                      }

                      client->models (tone, [self, blockId, client, modelId, tone] (bool modelsOk, juce::Array<t3k::Model> models, juce::String modelsMessage)
                                      {
                                          if (self == nullptr)
                                              return;

                                          if (! modelsOk)
                                          {
                                              self->setStatus (i18n::trFormat ("TONE3000: {0}", { modelsMessage }), true);
                                              return;
                                          }

                                          const t3k::Model* wanted = nullptr;
                                          for (const auto& model : models)
                                              if (model.id == modelId)
                                                  wanted = &model;

                                          if (wanted == nullptr)
                                          {
                                              self->setStatus (i18n::Phrase { "{0}: diese Fassung gibt es bei TONE3000 nicht mehr", { tone.title } }, true);
                                              return;
                                          }

                                          client->download (tone, *wanted, [self, blockId] (bool downloaded, juce::File file, juce::String downloadMessage)
                                                            {
                                                                if (self == nullptr)
                                                                    return;

                                                                if (! downloaded)
                                                                {
                                                                    self->setStatus (i18n::trFormat ("TONE3000: {0}", { downloadMessage }), true);
                                                                    return;
                                                                }

                                                                if (self->findBlock (blockId).has_value())
                                                                    self->loadIntoBlock (blockId, file);
                                                            });
                                      }); });
}

//==============================================================================
std::optional<kgm::Block> KragmoorProcessor::findBlock (int blockId) const
{
    return engine.getBlock (blockId);
}

void KragmoorProcessor::loadIntoBlock (int blockId, const juce::File& file)
{
    const auto block = findBlock (blockId);

    if (! block.has_value())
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
                setStatus (i18n::Phrase { "{0}: in einen Verstärker-Block gehören .nam-Dateien", { fileName } }, true);
                return;
            }
            break;

        case kgm::BlockType::cab:
            if (! isImpulseResponseFile (file))
            {
                setStatus (i18n::Phrase { "{0}: in einen Box-Block gehören IRs (.wav, .aif, .flac)", { fileName } }, true);
                return;
            }
            break;

        case kgm::BlockType::eq:
        case kgm::BlockType::delay:
        case kgm::BlockType::reverb:
        default:
            return;
    }

    const auto loadingText = i18n::trFormat ("Lade {0} …", { fileName });
    setStatus (loadingText, false);

    // The engine never calls back after its own destruction, and it is our member.
    engine.loadFile (blockId, file, [this, file, loadingText] (const kgm::LoadResult& result)
                     {
                         switch (result.outcome)
                         {
                             case kgm::LoadResult::Outcome::superseded:
                                 // A newer load, an unload, a removal or a new chain took the
                                 // block's place. Whatever did so says so; a removal or a chain
                                 // that reports nothing must not leave "Lade …" behind.
                                 if (! statusIsError && getStatus() == loadingText)
                                     resetStatus();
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
                         setStatus (i18n::Phrase { "Geladen: {0}", { title } }, false); });
}

int KragmoorProcessor::blockForFile (const juce::File& file)
{
    const auto wanted = isModelFile (file) ? kgm::BlockType::amp : kgm::BlockType::cab;

    if (const auto current = findBlock (getView().selected); current.has_value() && current->type == wanted)
        return current->id;

    for (const auto& block : engine.getBlocks())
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
        reportFullChain();
    else
        editView ([id] (ViewState& v)
                  { v.selected = id; });

    sendChangeMessage();
    return id;
}

void KragmoorProcessor::removeBlock (int blockId)
{
    engine.removeBlock (blockId);

    const auto blocks = engine.getBlocks();
    const int first = blocks.empty() ? -1 : blocks.front().id;

    editView ([blockId, first] (ViewState& v)
              {
                  if (v.selected == blockId)
                      v.selected = first; });

    sendChangeMessage();
}

void KragmoorProcessor::selectBlock (int blockId)
{
    editView ([blockId] (ViewState& v)
              { v.selected = blockId; });
    sendChangeMessage();
}

int KragmoorProcessor::getSelectedBlock() const
{
    const int selection = getView().selected;
    return findBlock (selection).has_value() ? selection : -1;
}

void KragmoorProcessor::stepFile (int blockId, int step)
{
    fileStepper.step (blockId, step);
}

std::optional<FileStepper::Origin> KragmoorProcessor::stepOrigin (int blockId) const
{
    const auto block = findBlock (blockId);

    if (! block.has_value() || (block->type != kgm::BlockType::amp && block->type != kgm::BlockType::cab))
        return std::nullopt;

    // A model still loading is the newest choice: the next step starts there.
    const auto pending = engine.pendingFile (blockId);
    return FileStepper::Origin { juce::File (pending.isNotEmpty() ? pending : block->file), block->type == kgm::BlockType::amp };
}

//==============================================================================
void KragmoorProcessor::setStatus (const juce::String& text, bool isError)
{
    showStatus (std::nullopt, text, isError, false);
}

void KragmoorProcessor::setStatus (const i18n::Phrase& phrase, bool isError)
{
    showStatus (phrase, phrase.text(), isError, false);
}

void KragmoorProcessor::retranslateStatus()
{
    {
        const juce::ScopedLock lock (statusLock);

        if (! statusPhrase.has_value())
            return;

        statusText = statusPhrase->text();
    }

    sendChangeMessage();
}

void KragmoorProcessor::reportFullChain()
{
    const auto phrase = noRoomPhrase();
    showStatus (phrase, phrase.text(), true, true);
}

void KragmoorProcessor::showStatus (std::optional<i18n::Phrase> phrase, const juce::String& text, bool isError, bool saysChainIsFull)
{
    {
        const juce::ScopedLock lock (statusLock);
        statusPhrase = std::move (phrase);
        statusText = text;
        statusIsError = isError;
        statusSaysChainIsFull = saysChainIsFull;
        statusUnsavedKeys.clear();
    }

    sendChangeMessage();
}

void KragmoorProcessor::showSettingsOutcome (const SettingsOutcome& outcome)
{
    {
        const juce::ScopedLock lock (statusLock);

        if (outcome.written)
        {
            // Only the error of this key gives way, and only once no key it names is unsaved.
            if (! statusUnsavedKeys.contains (outcome.key))
                return;

            statusUnsavedKeys.removeString (outcome.key);

            if (! statusUnsavedKeys.isEmpty())
                return;

            statusPhrase = readyPhrase();
        }
        else
        {
            // Empty unless the status says so already: then the error speaks of both.
            statusUnsavedKeys.addIfNotAlreadyThere (outcome.key);
            statusPhrase = unsavedSettingsPhrase();
        }

        statusText = statusPhrase->text();
        statusIsError = ! outcome.written;
        statusSaysChainIsFull = false;
    }

    sendChangeMessage();
}

void KragmoorProcessor::clearFullChainErrorOnceThereIsRoom()
{
    // A full chain's error would speak of a chain that is full no more once a block went or a
    // smaller chain came in its place.
    if (! statusSaysChainIsFull.load() || engine.getBlocks().size() >= (size_t) maximumBlocks)
        return;

    {
        const juce::ScopedLock lock (statusLock);

        if (! statusSaysChainIsFull)
            return;

        statusPhrase = readyPhrase();
        statusText = statusPhrase->text();
        statusIsError = false;
        statusSaysChainIsFull = false;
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
    setStatus (readyPhrase(), false);
}
