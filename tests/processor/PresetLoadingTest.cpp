// Preset files are read, restored and written on the processor's preset worker, never on the
// message thread. To see what happens while a load waits, a test holds the worker: a job of
// its own runs there until the test releases it, and a preset job queued behind it has not
// yet started. A host restoring a state on a thread of its own, stopped in the middle, holds
// the lock under which whole states are applied; a load that has read its file waits for it.

#include "ProcessorTestSupport.h"
#include "processor/EmbeddedFileRestore.h"
#include "services/Translation.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
using kgmtest::HostRestore;
using kgmtest::PresetWorkerHold;

/** A named pipe where a preset is expected. Whoever opens it for reading waits for a writer;
    the destructor opens the writing end once, so that a reader waiting there (a fault) goes on
    with an empty file and the test ends instead of hanging. */
class NamedPipe
{
public:
    explicit NamedPipe (const juce::File& f)
        : file (f)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        made = mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    ~NamedPipe()
    {
        if (const int writer = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
            close (writer);

        file.deleteFile();
    }

    [[nodiscard]] bool isMade() const noexcept { return made; }

private:
    juce::File file;
    bool made = false;
};

/** Records every value the "gate" parameter takes, on whichever thread sets it. */
class GateValues : private juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit GateValues (KragmoorProcessor& p)
        : processor (p)
    {
        processor.parameters.addParameterListener ("gate", this);
    }

    ~GateValues() override { processor.parameters.removeParameterListener ("gate", this); }

    [[nodiscard]] bool contains (float value)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::find (values.begin(), values.end(), value) != values.end();
    }

private:
    void parameterChanged (const juce::String&, float newValue) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        values.push_back (newValue);
    }

    KragmoorProcessor& processor;
    std::mutex mutex;
    std::vector<float> values;
};

using kgmtest::canSeeWhereThreadsWait;
using kgmtest::threadsNamed;
using kgmtest::waitUntilThreadWaitsForLock;

/** Whether a thread of this process carries `name` (as the system shows it). */
bool hasThreadNamed (const juce::String& name)
{
    return ! threadsNamed (name).isEmpty();
}

float gateOf (KragmoorProcessor& processor)
{
    return processor.parameters.getRawParameterValue ("gate")->load();
}

void setGate (KragmoorProcessor& processor, float decibels)
{
    auto* gate = processor.parameters.getParameter ("gate");
    gate->setValueNotifyingHost (gate->convertTo0to1 (decibels));
}

std::vector<kgm::BlockType> typesOf (const KragmoorProcessor& processor)
{
    std::vector<kgm::BlockType> types;
    for (const auto& block : processor.engine.getBlocks())
        types.push_back (block.type);
    return types;
}

/** A host's state of the default chain plus a block of `extra` in the back lane, with the
    gate at `gateDecibels`. */
juce::MemoryBlock hostStateWith (kgm::BlockType extra, float gateDecibels)
{
    KragmoorProcessor source;
    source.addBlock ((int) extra, (int) kgm::Lane::back);
    setGate (source, gateDecibels);

    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

using kgmtest::readyStatus;

class PresetLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        i18n::setLanguage ("en");
        home = kgmtest::freshMachine();
        presets = home.getChildFile ("Presets");
    }

    /** Saves a preset of the default chain plus a block of `extra` in the back lane, with the
        gate at `gateDecibels`, and returns its text. With `embeddedResponse` the cab holds an
        impulse response that is deleted after the save, so loading the preset writes the
        embedded copy back. */
    juce::String makePreset (const juce::File& file, kgm::BlockType extra, float gateDecibels, bool embeddedResponse = false)
    {
        KragmoorProcessor source;
        source.addBlock ((int) extra, (int) kgm::Lane::back);
        setGate (source, gateDecibels);

        const auto response = home.getChildFile ("Responses/room.wav");

        if (embeddedResponse)
        {
            kgmtest::writeImpulseResponse (response);
            source.loadIntoBlock (1, response);
            EXPECT_TRUE (kgmtest::waitForLoads (source));
        }

        EXPECT_EQ (kgmtest::savePresetAndWait (source, file), "");
        response.deleteFile();
        return file.loadFileAsString();
    }

    [[nodiscard]] static int restoredFileCount()
    {
        return restoredFilesFolder().findChildFiles (juce::File::findFiles, true).size();
    }

    juce::File home, presets;
};
} // namespace

TEST_F (PresetLoadingTest, TheWindowRunsOnWhileThePresetWorkerIsBusy)
{
    makePreset (presets.getChildFile ("Room.krag"), kgm::BlockType::reverb, -50.0f, true);
    const auto searched = home.getChildFile ("Searched");

    // A preset naming a capture that is not where it says; the search finds a file of that
    // name in the browser's folder and reads it to compare its content, which differs.
    const juce::String namesAMovedCapture = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<Kragmoor kragmoorPreset=\"1\"><Chain eqVersion=\"2\">"
                                            "<Block slot=\"0\" type=\"amp\" file=\"/nowhere/Lead.nam\" fileSize=\"0\" fileHash=\""
                                            + juce::String::repeatedString ("ab", 32) + "\"/></Chain></Kragmoor>";
    ASSERT_TRUE (presets.getChildFile ("Moved.krag").replaceWithText (namesAMovedCapture));
    ASSERT_TRUE (searched.createDirectory());
    ASSERT_TRUE (searched.getChildFile ("Lead.nam").replaceWithText ("not the capture"));

    using T = kgm::BlockType;

    struct Case
    {
        const char* label;
        juce::File preset;
        std::vector<kgm::BlockType> chain;
        juce::String status;
        bool statusIsError;
    };

    const Case cases[] = {
        { "a preset with an embedded file", presets.getChildFile ("Room.krag"), { T::amp, T::cab, T::reverb }, i18n::trFormat ("Preset geladen: {0}", { "Room" }), false },
        { "a preset whose file is sought", presets.getChildFile ("Moved.krag"), { T::amp }, i18n::trFormat ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { "Lead.nam" }), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        KragmoorProcessor processor;
        processor.editView ([&] (auto& view)
                            { view.browserRoot = searched.getFullPathName(); });

        // The worker is busy in front of the load; reading, searching and restoring all wait
        // behind it, as they would behind a slow disk.
        PresetWorkerHold hold (processor);
        ASSERT_TRUE (hold.waitUntilHolding());

        const auto loading = i18n::trFormat ("Lade {0} …", { c.preset.getFileName() });
        processor.loadPreset (c.preset);
        EXPECT_EQ (processor.getStatus(), loading);
        EXPECT_TRUE (processor.isLoadingPreset());

        // While the worker is busy, posted messages and timers run.
        bool posted = false, timed = false;
        juce::MessageManager::callAsync ([&]
                                         { posted = true; });
        juce::Timer::callAfterDelay (20, [&]
                                     { timed = true; });
        EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                         { return posted && timed; }));

        EXPECT_TRUE (processor.isLoadingPreset());
        EXPECT_EQ (processor.getStatus(), loading);
        EXPECT_EQ (typesOf (processor), (std::vector<kgm::BlockType> { T::amp, T::cab }));

        // Once the worker is free, the preset applies and the final steps follow.
        hold.release();
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! processor.isLoadingPreset(); }));

        EXPECT_EQ (typesOf (processor), c.chain);
        EXPECT_EQ (processor.getView().preset, c.preset.getFullPathName());
        EXPECT_EQ (processor.getView().selected, 0);
        EXPECT_EQ (processor.getStatus(), c.status);
        EXPECT_EQ (processor.statusIsError.load(), c.statusIsError);
    }
}

TEST_F (PresetLoadingTest, ALoadedPresetBringsItsParametersAndRestoresItsEmbeddedFiles)
{
    const auto file = presets.getChildFile ("Room.krag");
    makePreset (file, kgm::BlockType::reverb, -50.0f, true);

    KragmoorProcessor processor;
    ASSERT_TRUE (kgmtest::loadPresetAndWait (processor, file));

    EXPECT_EQ (gateOf (processor), -50.0f);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset geladen: {0}", { "Room" }));

    const auto cab = processor.engine.getBlock (1);
    ASSERT_TRUE (cab.has_value());
    EXPECT_TRUE (cab->file.startsWith (restoredFilesFolder().getFullPathName())) << cab->file;
    EXPECT_TRUE (processor.engine.hasFile (1));
}

TEST_F (PresetLoadingTest, ANewerChoiceOvertakesALoadWaitingForTheWorker)
{
    struct Case
    {
        const char* label;
        std::function<void (KragmoorProcessor&, const juce::File& other, const juce::MemoryBlock& state)> choose;
        std::vector<kgm::BlockType> chain;
        float gate;
        bool presetPathIsOther;
        std::function<juce::String()> status;
    };

    const auto other = presets.getChildFile ("Other.krag");
    makePreset (other, kgm::BlockType::delay, -70.0f);
    const auto overtaken = presets.getChildFile ("Overtaken.krag");
    makePreset (overtaken, kgm::BlockType::reverb, -50.0f);
    const auto hostState = hostStateWith (kgm::BlockType::eq, -60.0f);

    using T = kgm::BlockType;
    const Case cases[] = {
        { "another preset", [] (KragmoorProcessor& p, const juce::File& f, const juce::MemoryBlock&)
          { p.loadPreset (f); },
          { T::amp, T::cab, T::delay },
          -70.0f,
          true,
          []
          { return i18n::trFormat ("Preset geladen: {0}", { "Other" }); } },
        { "a new preset", [] (KragmoorProcessor& p, const juce::File&, const juce::MemoryBlock&)
          { p.newPreset(); },
          { T::amp, T::cab },
          -100.0f,
          false,
          []
          { return i18n::tr ("Neues Preset"); } },
        // The host's state names no file, so it says nothing; "Lade …" does not stay behind.
        { "a host's state", [] (KragmoorProcessor& p, const juce::File&, const juce::MemoryBlock& state)
          { p.setStateInformation (state.getData(), (int) state.getSize()); },
          { T::amp, T::cab, T::eq },
          -60.0f,
          false,
          readyStatus },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        KragmoorProcessor processor;
        GateValues gateValues (processor);

        PresetWorkerHold hold (processor);
        processor.loadPreset (overtaken);
        c.choose (processor, other, hostState);

        hold.release();
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! processor.isLoadingPreset(); }));
        kgmtest::pumpMessages (20);

        // The overtaken preset never applied, not even for a moment.
        EXPECT_FALSE (gateValues.contains (-50.0f));
        EXPECT_EQ (typesOf (processor), c.chain);
        EXPECT_EQ (gateOf (processor), c.gate);
        EXPECT_EQ (processor.getView().preset, c.presetPathIsOther ? other.getFullPathName() : juce::String());
        EXPECT_EQ (processor.getStatus(), c.status());
        EXPECT_FALSE (processor.statusIsError);
    }
}

TEST_F (PresetLoadingTest, ANewerChoiceOvertakesALoadThatHasReadItsFile)
{
    if (! canSeeWhereThreadsWait())
        GTEST_SKIP() << "the system does not show where a thread waits";

    // The overtaken preset embeds an impulse response: a load that went on after reading its
    // file would write it back before it learns, at the end, that it was overtaken.
    const auto overtaken = presets.getChildFile ("Overtaken.krag");
    makePreset (overtaken, kgm::BlockType::reverb, -50.0f, true);
    const auto other = presets.getChildFile ("Other.krag");
    makePreset (other, kgm::BlockType::delay, -70.0f);
    const auto heldState = hostStateWith (kgm::BlockType::eq, -60.0f);
    const auto newerState = hostStateWith (kgm::BlockType::delay, -80.0f);

    enum class Newer
    {
        preset,
        hostState
    };

    struct Case
    {
        const char* label;
        Newer newer;
        std::vector<kgm::BlockType> chain;
        float gate;
        bool presetPathIsOther;
        std::function<juce::String()> status;
    };

    using T = kgm::BlockType;
    const Case cases[] = {
        { "another preset", Newer::preset, { T::amp, T::cab, T::delay }, -70.0f, true, []
          { return i18n::trFormat ("Preset geladen: {0}", { "Other" }); } },
        // The newer host waits for the same lock as the load; whichever gets it first, the
        // load drops its file and the newer state stands.
        { "a host's state", Newer::hostState, { T::amp, T::cab, T::delay }, -80.0f, false, readyStatus },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        restoredFilesFolder().deleteRecursively();

        KragmoorProcessor processor;
        GateValues gateValues (processor);
        const auto* applyingLock = KragmoorProcessorTestAccess::stateApplyingLock (processor);

        // A host applies a state of its own and stops halfway, holding the lock; the load
        // starts after it, reads its file, and then waits for that lock to see whether it is
        // still wanted. Until the host goes on, the message loop must not run.
        HostRestore heldHost (processor, heldState, "Held Host", HostRestore::Hold::whileApplying);
        ASSERT_TRUE (heldHost.waitUntilHeld());

        processor.loadPreset (overtaken);
        ASSERT_TRUE (waitUntilThreadWaitsForLock ("Kragmoor Preset", applyingLock));

        std::optional<HostRestore> newerHost;

        if (c.newer == Newer::preset)
        {
            processor.loadPreset (other);
        }
        else
        {
            newerHost.emplace (processor, newerState, "Newer Host", HostRestore::Hold::no);
            ASSERT_TRUE (waitUntilThreadWaitsForLock ("Newer Host", applyingLock));
        }

        heldHost.finish();

        if (newerHost.has_value())
            newerHost->finish();

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! processor.isLoadingPreset(); }));
        kgmtest::pumpMessages (20);

        // The overtaken preset never applied, and wrote nothing back.
        EXPECT_FALSE (gateValues.contains (-50.0f));
        EXPECT_EQ (restoredFileCount(), 0);
        EXPECT_EQ (typesOf (processor), c.chain);
        EXPECT_EQ (gateOf (processor), c.gate);
        EXPECT_EQ (processor.getView().preset, c.presetPathIsOther ? other.getFullPathName() : juce::String());
        EXPECT_EQ (processor.getStatus(), c.status());
        EXPECT_FALSE (processor.statusIsError);
    }
}

TEST_F (PresetLoadingTest, AProcessorDestroyedDuringALoadNeitherWaitsNorGetsItsResult)
{
    makePreset (presets.getChildFile ("Room.krag"), kgm::BlockType::reverb, -50.0f, true);
    restoredFilesFolder().deleteRecursively();

    auto processor = std::make_unique<KragmoorProcessor>();

    // The worker is busy with the test's job when the processor goes; the load queued behind
    // it is dropped with the rest of the worker's queue. (A load that has already read its
    // file checks for its processor, as it checks for a newer choice, before it writes
    // anything: see the test before.)
    PresetWorkerHold hold (*processor);
    processor->loadPreset (presets.getChildFile ("Room.krag"));
    ASSERT_TRUE (hold.waitUntilHolding());
    EXPECT_TRUE (hasThreadNamed ("Kragmoor Preset"));

    // A generous bound: only a destructor that waited for the worker would take this long.
    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 2.0);

    // Once its job is done, the worker finds its processor gone: nothing restored, nothing
    // delivered; its thread then ends on its own.
    hold.release();
    EXPECT_TRUE (kgmtest::pumpUntil ([]
                                     { return ! hasThreadNamed ("Kragmoor Preset"); }));
    kgmtest::pumpMessages (50);
    EXPECT_EQ (restoredFileCount(), 0);
}

TEST_F (PresetLoadingTest, APresetFileThatIsANamedPipeIsRefusedAndTheWorkerGoesOn)
{
    const auto good = presets.getChildFile ("Good.krag");
    makePreset (good, kgm::BlockType::delay, -70.0f);

    // Opening a pipe would wait for a writer that never comes.
    NamedPipe pipe (presets.getChildFile ("Pipe.krag"));
    ASSERT_TRUE (pipe.isMade());

    KragmoorProcessor processor;
    processor.loadPreset (presets.getChildFile ("Pipe.krag"));

    // A generous bound that only catches a worker stuck at the pipe.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! processor.isLoadingPreset(); }));
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Kein Kragmoor-Preset: {0}", { "Pipe.krag" }));
    EXPECT_TRUE (processor.statusIsError);
    EXPECT_EQ (typesOf (processor), (std::vector<kgm::BlockType> { kgm::BlockType::amp, kgm::BlockType::cab }));
    EXPECT_EQ (processor.getView().preset, "");

    // The worker is free for the next preset.
    ASSERT_TRUE (kgmtest::loadPresetAndWait (processor, good));
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset geladen: {0}", { "Good" }));
    EXPECT_FALSE (processor.statusIsError);
    EXPECT_EQ (typesOf (processor), (std::vector<kgm::BlockType> { kgm::BlockType::amp, kgm::BlockType::cab, kgm::BlockType::delay }));
    EXPECT_EQ (gateOf (processor), -70.0f);
}

TEST_F (PresetLoadingTest, ASaveKeepsTheSoundOfItsMomentAndAnswersOnTheMessageThread)
{
    const auto blocker = home.getChildFile ("blocker");
    blocker.replaceWithText ("a file where a folder should be");

    struct Case
    {
        juce::File target;
        bool saved;
        juce::String error;
    };

    const Case cases[] = {
        { presets.getChildFile ("Live/Lead.krag"), true, {} },
        { blocker.getChildFile ("sub/Lead.krag"), false, i18n::trFormat ("Preset lässt sich nicht speichern: {0}", { blocker.getChildFile ("sub/Lead.krag").getFullPathName() }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        KragmoorProcessor processor;
        processor.setStatus ("-", false);

        std::optional<std::pair<bool, juce::String>> answer;
        bool answeredOnMessageThread = false;
        processor.savePreset (c.target, [&] (bool saved, const juce::String& error)
                              {
                                  answer = std::make_pair (saved, error);
                                  answeredOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); });

        // The answer comes later; what was saved is the sound at the moment of the call.
        EXPECT_FALSE (answer.has_value());
        processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return answer.has_value(); }));
        EXPECT_TRUE (answeredOnMessageThread);
        EXPECT_EQ (answer->first, c.saved);
        EXPECT_EQ (answer->second, c.error);

        if (c.saved)
        {
            const auto xml = juce::XmlDocument::parse (c.target);
            ASSERT_NE (xml, nullptr);
            ASSERT_NE (xml->getChildByName ("Chain"), nullptr);
            EXPECT_EQ (xml->getChildByName ("Chain")->getNumChildElements(), 2);
            EXPECT_EQ (processor.getView().preset, c.target.getFullPathName());
            EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset gespeichert: {0}", { "Lead" }));
        }
        else
        {
            // The caller decides what to show; the processor leaves everything as it was.
            EXPECT_EQ (processor.getView().preset, "");
            EXPECT_EQ (processor.getStatus(), "-");
        }
    }
}

//==============================================================================
namespace
{
/** The sound a state document or a preset file holds: its parameters and its chain, as one
    text that two documents share exactly when their sounds agree. */
juce::String soundOf (const juce::XmlElement& document)
{
    juce::String sound;

    for (const auto* child : document.getChildIterator())
        if (child->hasTagName ("PARAM") || child->hasTagName ("Chain"))
            sound << child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n";

    return sound;
}

juce::String soundOfFile (const juce::File& file)
{
    const auto document = juce::XmlDocument::parse (file);
    return document != nullptr ? soundOf (*document) : juce::String ("no document in ") + file.getFullPathName();
}

/** What the host would save now. */
std::unique_ptr<juce::XmlElement> hostsState (KragmoorProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

juce::String presetNamedIn (const juce::XmlElement& state)
{
    const auto* view = state.getChildByName ("View");
    return view != nullptr ? view->getStringAttribute ("preset") : juce::String();
}

/** The window's preset name (as the host saves it with the state) names no file, or one that
    holds exactly the sound that plays. */
void expectThePresetNameHoldsWhatPlays (KragmoorProcessor& processor, const char* when)
{
    const auto state = hostsState (processor);
    ASSERT_NE (state, nullptr) << when;

    if (const auto preset = presetNamedIn (*state); preset.isNotEmpty())
    {
        EXPECT_EQ (soundOfFile (juce::File (preset)), soundOf (*state)) << when << ": " << preset;
    }
}

/** Stops the preset worker in the middle of applying a preset, when the gate takes `value` on a
    thread other than the message thread, until release(). Meanwhile that thread holds the
    lock for applying whole states and the parameter tree's lock, so the test must not run the
    message loop then. Waits at most eventWaitMilliseconds. */
class PresetApplyHold : private juce::AudioProcessorValueTreeState::Listener
{
public:
    PresetApplyHold (KragmoorProcessor& p, float gateValue)
        : processor (p)
        , value (gateValue)
    {
        processor.parameters.addParameterListener ("gate", this);
    }

    ~PresetApplyHold() override
    {
        release();
        processor.parameters.removeParameterListener ("gate", this);
    }

    [[nodiscard]] bool waitUntilHeld() { return held.wait (kgmtest::eventWaitMilliseconds); }

    void release() { released.signal(); }

private:
    void parameterChanged (const juce::String&, float newValue) override
    {
        if (newValue == value && ! juce::MessageManager::getInstance()->isThisTheMessageThread() && ! held.wait (0))
        {
            held.signal();
            released.wait (kgmtest::eventWaitMilliseconds);
        }
    }

    KragmoorProcessor& processor;
    const float value;
    juce::WaitableEvent held { true }, released { true };
};
} // namespace

TEST_F (PresetLoadingTest, ASaveHoldsTheSoundItNamesWhateverComesBeforeOrAfterIt)
{
    const auto presetA = presets.getChildFile ("A.krag");
    makePreset (presetA, kgm::BlockType::reverb, -50.0f);
    const auto presetB = presets.getChildFile ("B.krag");
    makePreset (presetB, kgm::BlockType::delay, -70.0f);
    const auto hostState = hostStateWith (kgm::BlockType::eq, -60.0f);
    const auto saved = presets.getChildFile ("Saved.krag");

    enum class Sound
    {
        before,
        defaults,
        a,
        b,
        host
    };

    struct Case
    {
        const char* label;
        std::function<void (KragmoorProcessor&)> steps; // run while the worker is busy
        Sound fileHolds;
        Sound plays;
        juce::File presetAfter; // the window's preset at the end
        std::function<juce::String()> statusAfter;
    };

    const auto save = [&] (KragmoorProcessor& p)
    { p.savePreset (saved, [&p] (bool, const juce::String&)
                    { expectThePresetNameHoldsWhatPlays (p, "when the save was reported"); }); };
    const auto restoreHost = [&] (KragmoorProcessor& p)
    { p.setStateInformation (hostState.getData(), (int) hostState.getSize()); };
    const auto savedStatus = []
    { return i18n::trFormat ("Preset gespeichert: {0}", { "Saved" }); };
    const auto loadedStatus = [] (const char* name)
    { return [name]
      { return i18n::trFormat ("Preset geladen: {0}", { name }); }; };
    const auto newStatus = []
    { return i18n::tr ("Neues Preset"); };

    const Case cases[] = {
        { "load, then save", [&] (KragmoorProcessor& p)
          { p.loadPreset (presetA); save (p); },
          Sound::a,
          Sound::a,
          saved,
          savedStatus },
        { "save, then load", [&] (KragmoorProcessor& p)
          { save (p); p.loadPreset (presetA); },
          Sound::before,
          Sound::a,
          presetA,
          loadedStatus ("A") },
        // The save keeps the load it waits for from being overtaken by the next one.
        { "load, save, load another", [&] (KragmoorProcessor& p)
          { p.loadPreset (presetA); save (p); p.loadPreset (presetB); },
          Sound::a,
          Sound::b,
          presetB,
          loadedStatus ("B") },
        { "load, new preset, save", [&] (KragmoorProcessor& p)
          { p.loadPreset (presetA); p.newPreset(); save (p); },
          Sound::defaults,
          Sound::defaults,
          saved,
          savedStatus },
        { "load, save, new preset", [&] (KragmoorProcessor& p)
          { p.loadPreset (presetA); save (p); p.newPreset(); },
          Sound::a,
          Sound::defaults,
          {},
          newStatus },
        { "save, then new preset", [&] (KragmoorProcessor& p)
          { save (p); p.newPreset(); },
          Sound::before,
          Sound::defaults,
          {},
          newStatus },
        // The host's state names no file and reports nothing.
        { "save, then a host's state", [&] (KragmoorProcessor& p)
          { save (p); restoreHost (p); },
          Sound::before,
          Sound::host,
          {},
          readyStatus },
        // A host's state overtakes even a load that a save waits for; the save takes the
        // host's sound.
        { "load, save, then a host's state", [&] (KragmoorProcessor& p)
          { p.loadPreset (presetA); save (p); restoreHost (p); },
          Sound::host,
          Sound::host,
          saved,
          savedStatus },
    };

    // Each sound as the state the host saves holds it.
    std::map<Sound, juce::String> sounds;
    {
        KragmoorProcessor fresh;
        sounds[Sound::defaults] = soundOf (*hostsState (fresh));
        fresh.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::branchA);
        setGate (fresh, -40.0f);
        sounds[Sound::before] = soundOf (*hostsState (fresh));
        sounds[Sound::a] = soundOfFile (presetA);
        sounds[Sound::b] = soundOfFile (presetB);
        sounds[Sound::host] = soundOf (*juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()));
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        saved.deleteFile();

        KragmoorProcessor processor;
        processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::branchA);
        setGate (processor, -40.0f);
        processor.resetStatus();
        ASSERT_EQ (soundOf (*hostsState (processor)), sounds[Sound::before]);

        {
            PresetWorkerHold hold (processor);
            c.steps (processor);
        }

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! processor.isLoadingPreset() && saved.existsAsFile(); }));
        kgmtest::pumpMessages (50);

        EXPECT_EQ (soundOfFile (saved), sounds[c.fileHolds]);
        EXPECT_EQ (soundOf (*hostsState (processor)), sounds[c.plays]);
        EXPECT_EQ (processor.getView().preset, c.presetAfter.getFullPathName());
        EXPECT_EQ (processor.getStatus(), c.statusAfter());
        expectThePresetNameHoldsWhatPlays (processor, "at the end");
    }
}

TEST_F (PresetLoadingTest, ANewPresetWaitsForASaveThatHasYetToCopyTheLoadedSound)
{
    const auto presetA = presets.getChildFile ("A.krag");
    makePreset (presetA, kgm::BlockType::reverb, -50.0f);
    const auto saved = presets.getChildFile ("Saved.krag");

    KragmoorProcessor processor;
    std::optional<PresetWorkerHold> beforeLoad, beforeSave;

    // Load, then save; the load runs and finishes, while the save is still held back.
    beforeLoad.emplace (processor);
    processor.loadPreset (presetA);
    beforeSave.emplace (processor);
    processor.savePreset (saved);
    beforeLoad.reset();

    ASSERT_TRUE (beforeSave->waitUntilHolding());
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return processor.getStatus() == i18n::trFormat ("Preset geladen: {0}", { "A" }); }));

    // The new preset comes after the save the user asked for first.
    processor.newPreset();
    beforeSave.reset();

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! processor.isLoadingPreset() && saved.existsAsFile(); }));
    kgmtest::pumpMessages (50);

    EXPECT_EQ (soundOfFile (saved), soundOfFile (presetA));
    EXPECT_EQ (typesOf (processor), (std::vector<kgm::BlockType> { kgm::BlockType::amp, kgm::BlockType::cab }));
    EXPECT_EQ (processor.getView().preset, "");
    EXPECT_EQ (processor.getStatus(), i18n::tr ("Neues Preset"));
}

TEST_F (PresetLoadingTest, AHostsSaveWhileAPresetIsPutInPlaceWaitsForItAndHoldsAllOfIt)
{
    const auto presetA = presets.getChildFile ("A.krag");
    makePreset (presetA, kgm::BlockType::reverb, -50.0f);

    KragmoorProcessor processor;

    // The worker stops when the preset's gate arrives, with its chain still to come. (Its
    // files were read and decoded before: this step is short, in memory.)
    PresetApplyHold hold (processor, -50.0f);
    processor.loadPreset (presetA);
    ASSERT_TRUE (hold.waitUntilHeld());

    // The host asks on a thread of its own; the answer waits for the step (here held on
    // purpose) and is one whole state: all of the preset, never half of it.
    auto hostSave = std::async (std::launch::async, [&processor]
                                { return hostsState (processor); });
    const bool answeredMeanwhile = hostSave.wait_for (std::chrono::milliseconds (200)) == std::future_status::ready;
    hold.release();
    const auto during = hostSave.get();

    EXPECT_FALSE (answeredMeanwhile) << "the host's save took a state half put in place";
    ASSERT_NE (during, nullptr);
    EXPECT_EQ (soundOf (*during), soundOfFile (presetA));
    EXPECT_EQ (presetNamedIn (*during), presetA.getFullPathName());

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! processor.isLoadingPreset(); }));
    const auto after = hostsState (processor);
    EXPECT_EQ (soundOf (*after), soundOfFile (presetA));
    EXPECT_EQ (presetNamedIn (*after), presetA.getFullPathName());
}

TEST_F (PresetLoadingTest, AHostSavingWhileTheWorkerAppliesPresetsAlwaysGetsOneWholeState)
{
    const auto presetA = presets.getChildFile ("A.krag");
    makePreset (presetA, kgm::BlockType::reverb, -50.0f, true);
    const auto presetB = presets.getChildFile ("B.krag");
    makePreset (presetB, kgm::BlockType::delay, -70.0f, true);

    // Gate, last block and preset name belong together in every whole state.
    const auto wholeStateOf = [&] (const juce::XmlElement& state) -> juce::String
    {
        const auto* gate = [&]() -> const juce::XmlElement*
        {
            for (const auto* child : state.getChildWithTagNameIterator ("PARAM"))
                if (child->getStringAttribute ("id") == "gate")
                    return child;
            return nullptr;
        }();
        const auto* chain = state.getChildByName ("Chain");

        if (gate == nullptr || chain == nullptr || chain->getNumChildElements() == 0)
            return "torn";

        const auto last = chain->getChildElement (chain->getNumChildElements() - 1)->getStringAttribute ("type");
        return juce::String (juce::roundToInt (gate->getDoubleAttribute ("value"))) + " " + last + " " + juce::File (presetNamedIn (state)).getFileName();
    };

    const juce::StringArray whole { "-100 cab ", "-50 reverb A.krag", "-70 delay B.krag" };

    KragmoorProcessor processor;
    processor.setPlayConfigDetails (1, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    juce::StringArray torn;
    std::mutex tornMutex;

    std::thread host ([&]
                      {
                          while (! stop.load())
                          {
                              if (const auto state = hostsState (processor))
                              {
                                  if (const auto seen = wholeStateOf (*state); ! whole.contains (seen))
                                  {
                                      const std::lock_guard<std::mutex> lock (tornMutex);
                                      torn.addIfNotAlreadyThere (seen);
                                  }

                                  ++saves;
                              }
                          } });

    for (int i = 0; i < 40; ++i)
    {
        processor.loadPreset (i % 2 == 0 ? presetA : presetB);
        EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! processor.isLoadingPreset(); }));
    }

    stop = true;
    host.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_TRUE (torn.isEmpty()) << torn.joinIntoString (" | ");
}
