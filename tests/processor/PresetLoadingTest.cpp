// Preset files are read, restored and written on the processor's preset worker, never on the
// message thread. A named pipe stands in for a preset on a slow disk: whoever reads it waits
// until the test writes the preset's text into it.

#include "ProcessorTestSupport.h"
#include "processor/EmbeddedFileRestore.h"
#include "services/Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A preset file that is a named pipe: its reader waits until the test opens the writing end
    and then until the test writes the text and closes it. Should the test never get there (a
    reader that blocks the test's own thread), a watchdog lets the reader go on after 10 s,
    with an empty file, so a fault fails the test instead of hanging it; so does the
    destructor. */
class PipePreset
{
public:
    explicit PipePreset (const juce::File& f)
        : file (f)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        made = mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;

        watchdog = std::thread ([this]
                                {
                                    std::unique_lock<std::mutex> lock (mutex);
                                    if (! stopWatching.wait_for (lock, std::chrono::seconds (10), [this] { return watched; }))
                                        letReaderGo(); });
    }

    ~PipePreset()
    {
        stopWatchdog();

        if (writer < 0)
            letReaderGo();

        release();
        file.deleteFile();
    }

    [[nodiscard]] bool isMade() const noexcept { return made; }

    /** Waits until a reader has opened the pipe (it then waits for the text); false after
        10 s. */
    bool waitForReader()
    {
        stopWatchdog();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (writer < 0 && std::chrono::steady_clock::now() < until)
        {
            writer = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

            if (writer < 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        // Writes wait for a slow reader from here on.
        if (writer >= 0)
            fcntl (writer, F_SETFL, fcntl (writer, F_GETFL) & ~O_NONBLOCK);

        return writer >= 0;
    }

    /** Writes `text` for the waiting reader and closes the pipe. */
    void finish (const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        auto remaining = (size_t) text.getNumBytesAsUTF8();

        while (writer >= 0 && remaining > 0)
        {
            const auto written = write (writer, bytes, remaining);

            if (written <= 0)
                break;

            bytes += written;
            remaining -= (size_t) written;
        }

        release();
    }

private:
    void stopWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            watched = true;
        }

        stopWatching.notify_all();

        if (watchdog.joinable())
            watchdog.join();
    }

    /** A reader waiting to open the pipe goes on and reads an empty file. */
    void letReaderGo() const
    {
        if (const int fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
            close (fd);
    }

    void release()
    {
        if (writer >= 0)
            close (writer);

        writer = -1;
    }

    juce::File file;
    bool made = false;
    int writer = -1;

    std::mutex mutex;
    std::condition_variable stopWatching;
    bool watched = false;
    std::thread watchdog;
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

/** Whether a thread of this process carries `name` (as the system shows it). */
bool hasThreadNamed (const juce::String& name)
{
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (task.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            return true;

    return false;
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

    juce::File home, presets;
};
} // namespace

TEST_F (PresetLoadingTest, TheWindowRunsOnWhileAPresetIsReadAndItsFilesAreSought)
{
    const auto templateText = makePreset (presets.getChildFile ("Template.krag"), kgm::BlockType::reverb, -50.0f, true);
    const auto searched = home.getChildFile ("Searched");

    // A preset naming a capture that is not where it says; the search finds a file of that
    // name in the browser's folder and must read it to compare its content.
    const juce::String namesAMovedCapture = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<Kragmoor kragmoorPreset=\"1\"><Chain eqVersion=\"2\">"
                                            "<Block slot=\"0\" type=\"amp\" file=\"/nowhere/Lead.nam\" fileSize=\"0\" fileHash=\""
                                            + juce::String::repeatedString ("ab", 32) + "\"/></Chain></Kragmoor>";
    ASSERT_TRUE (presets.getChildFile ("Moved.krag").replaceWithText (namesAMovedCapture));

    using T = kgm::BlockType;

    struct Case
    {
        const char* label;
        juce::File preset;
        juce::File pipe;    // where the worker waits
        juce::String piped; // what the pipe gives it then
        std::vector<kgm::BlockType> chain;
        juce::String status;
        bool statusIsError;
    };

    const Case cases[] = {
        { "the preset file is read", presets.getChildFile ("Pipe.krag"), presets.getChildFile ("Pipe.krag"), templateText, { T::amp, T::cab, T::reverb }, i18n::trFormat ("Preset geladen: {0}", { "Pipe" }), false },
        { "a moved file is sought", presets.getChildFile ("Moved.krag"), searched.getChildFile ("Lead.nam"), {}, { T::amp }, i18n::trFormat ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { "Lead.nam" }), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PipePreset pipe (c.pipe);
        ASSERT_TRUE (pipe.isMade());

        KragmoorProcessor processor;
        processor.editView ([&] (auto& view)
                            { view.browserRoot = searched.getFullPathName(); });

        const auto loading = i18n::trFormat ("Lade {0} …", { c.preset.getFileName() });
        processor.loadPreset (c.preset);
        EXPECT_EQ (processor.getStatus(), loading);
        EXPECT_TRUE (processor.isLoadingPreset());

        // While the worker waits at the pipe, posted messages and timers run.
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

        // The worker really waits there; once it gets what it reads, the preset applies and
        // the final steps follow.
        ASSERT_TRUE (pipe.waitForReader());
        pipe.finish (c.piped);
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

TEST_F (PresetLoadingTest, ANewerChoiceOvertakesALoadStillReadingItsFile)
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
    const auto pipeText = makePreset (presets.getChildFile ("Template.krag"), kgm::BlockType::reverb, -50.0f);

    juce::MemoryBlock hostState;
    {
        KragmoorProcessor source;
        source.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::back);
        setGate (source, -60.0f);
        source.getStateInformation (hostState);
    }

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
          []
          { return i18n::tr ("Bereit – .nam-Modelle und IRs ins Fenster ziehen oder im Browser wählen"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PipePreset pipe (presets.getChildFile ("Pipe.krag"));
        ASSERT_TRUE (pipe.isMade());

        KragmoorProcessor processor;
        GateValues gateValues (processor);

        processor.loadPreset (presets.getChildFile ("Pipe.krag"));
        ASSERT_TRUE (pipe.waitForReader());

        c.choose (processor, other, hostState);
        pipe.finish (pipeText);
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

TEST_F (PresetLoadingTest, AProcessorDestroyedDuringALoadNeitherWaitsNorGetsItsResult)
{
    const auto text = makePreset (presets.getChildFile ("Template.krag"), kgm::BlockType::reverb, -50.0f, true);
    restoredFilesFolder().deleteRecursively();

    PipePreset pipe (presets.getChildFile ("Pipe.krag"));
    ASSERT_TRUE (pipe.isMade());

    auto processor = std::make_unique<KragmoorProcessor>();
    processor->loadPreset (presets.getChildFile ("Pipe.krag"));
    ASSERT_TRUE (pipe.waitForReader());
    EXPECT_TRUE (hasThreadNamed ("Kragmoor Preset"));

    // A generous bound: only a destructor that waited for the file would take this long.
    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 2.0);

    // The worker reads on, finds its processor gone and drops the preset: nothing restored,
    // nothing delivered; its thread then ends on its own.
    pipe.finish (text);
    EXPECT_TRUE (kgmtest::pumpUntil ([]
                                     { return ! hasThreadNamed ("Kragmoor Preset"); },
                                     10000));
    kgmtest::pumpMessages (50);
    EXPECT_EQ (restoredFilesFolder().findChildFiles (juce::File::findFiles, true).size(), 0);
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
