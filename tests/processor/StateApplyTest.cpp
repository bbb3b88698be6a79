// A whole state (a preset, a new preset, a host's state) is read and its impulse responses
// decoded first, and only then put in place in one short step. These tests use a preset and a
// host's state of 24 cabinet blocks, each with a one-second impulse response at 44.1 kHz, whose
// decoding takes long enough (about a second) for a user and a host to act meanwhile: a knob
// turned or a file chosen meanwhile stays (the last action wins), a host's save meanwhile
// holds every change made before it and never waits for the files, and destroying the
// processor meanwhile stops the reading within 100 ms and returns at once (as it does while a
// relink walks a folder, a folder is listed for a file step, responses chosen in the window
// load, or a host's state writes its embedded files back). A state of 24 delays, whose lines
// are made with its read, shows that a save taken while it is put in place holds it whole.

#include "ProcessorTestSupport.h"
#include "engine/FxParams.h"
#include "processor/EmbeddedFileRestore.h"
#include "processor/FileHash.h"
#include "services/Translation.h"
#include "support/EngineAccess.h"
#include "support/ResponseFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int numCabs = 24;
constexpr float presetGate = -50.0f;
constexpr float hostGate = -60.0f;
constexpr float turnedOutput = -12.0f;
constexpr float quickPresetGate = -40.0f;
constexpr float quickHostGate = -30.0f;

using Clock = std::chrono::steady_clock;

// Bounds on how long something may block are stretched in a sanitizer build, whose code runs
// several times slower (the conversion of a response just read, which is not interrupted,
// included).
#if defined(KGM_SANITIZER_BUILD) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double slowdown = 5.0;
#else
constexpr double slowdown = 1.0;
#endif

double millisecondsBetween (Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli> (end - start).count();
}

double millisecondsSince (Clock::time_point start)
{
    return millisecondsBetween (start, Clock::now());
}

/** A one-second impulse response (mono at 44.1 kHz unless asked otherwise), which a read
    converts to 48 kHz. */
juce::File writeLongResponse (const juce::File& file, unsigned int seed, double rate = 44100.0, int channels = 1)
{
    return kgmtest::writeNoiseResponse (file, seed, rate, (int) rate, channels);
}

/** 24 blocks of `type` (ids 0 .. 23), block i holding `fileOf (i)` when given; delays and
    reverbs with their type's values. */
std::vector<kgm::Block> blocksOf (kgm::BlockType type, const std::function<juce::String (int)>& fileOf = {})
{
    std::vector<kgm::Block> blocks;

    for (int i = 0; i < numCabs; ++i)
    {
        kgm::Block block;
        block.id = i;
        block.type = type;
        block.file = fileOf ? fileOf (i) : juce::String();

        if (type == kgm::BlockType::delay || type == kgm::BlockType::reverb)
            block.fx = kgm::defaultFxValues (type == kgm::BlockType::reverb);

        blocks.push_back (block);
    }

    return blocks;
}

/** Every file below `folder`. */
juce::Array<juce::File> filesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
}

float valueOf (KragmoorProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

void setValue (KragmoorProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** What the host would save now. */
std::unique_ptr<juce::XmlElement> hostsSave (KragmoorProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

/** A parameter's value in a saved state, or NaN. */
float savedValue (const juce::XmlElement& state, const char* id)
{
    for (const auto* child : state.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return (float) child->getDoubleAttribute ("value");

    return std::numeric_limits<float>::quiet_NaN();
}

/** The "file" attribute of a block in a saved state. */
juce::String savedFile (const juce::XmlElement& state, int id)
{
    if (const auto* chain = state.getChildByName ("Chain"))
        for (const auto* block : chain->getChildIterator())
            if (block->getIntAttribute ("slot", -1) == id)
                return block->getStringAttribute ("file");

    return "no block " + juce::String (id);
}

int savedBlockCount (const juce::XmlElement& state)
{
    const auto* chain = state.getChildByName ("Chain");
    return chain != nullptr ? chain->getNumChildElements() : -1;
}

using kgmtest::binaryOf;
using kgmtest::xmlOf;

/** Gives the block in `slot` of a document's chain the file `file`, with no copy of it
    embedded, so that a read goes straight to the file. */
void giveFile (juce::XmlElement& document, int slot, const juce::File& file)
{
    if (auto* chain = document.getChildByName ("Chain"))
    {
        for (auto* block : chain->getChildIterator())
        {
            if (block->getIntAttribute ("slot", -1) != slot)
                continue;

            for (const auto* name : { "fileName", "fileSize", "fileHash", "fileData" })
                block->removeAttribute (name);

            block->setAttribute ("file", file.getFullPathName());
        }
    }
}

/** The processor time (user and system) the threads named `name` have taken so far. */
double processorMillisecondsOf (const juce::String& name)
{
    double ticks = 0.0;

    for (const auto& task : kgmtest::threadsNamed (name))
    {
        // After the name in parentheses: state, then ten fields, then user and system time.
        const auto fields = juce::StringArray::fromTokens (task.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false), true);

        if (fields.size() > 12)
            ticks += fields[11].getDoubleValue() + fields[12].getDoubleValue();
    }

    return 1000.0 * ticks / (double) ::sysconf (_SC_CLK_TCK);
}

/** The name of the threads on which the tests restore hosts' states. */
constexpr const char* hostThreadName = "Test Host";

/** Runs the message loop until the threads named `name` have spent `milliseconds` more of
    processor time than when this was called: a read on them is well under way. */
bool waitUntilBusy (const juce::String& name, double milliseconds = 100.0)
{
    const auto before = processorMillisecondsOf (name);
    return kgmtest::pumpUntil ([&]
                               { return processorMillisecondsOf (name) - before >= milliseconds; });
}

class StateApplyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        i18n::setLanguage ("en");
        home = kgmtest::freshMachine();
        const auto folder = home.getChildFile ("Cabs");

        for (int i = 0; i < numCabs; ++i)
            cabs.add (writeLongResponse (folder.getChildFile ("cab" + juce::String (i) + ".wav"), (unsigned int) i + 1));

        chosenCab = kgmtest::writeImpulseResponse (home.getChildFile ("Chosen/chosen.wav"));

        // One source of 24 cabinet blocks gives the preset and the host's state.
        KragmoorProcessor source;
        source.engine.setChain (blocksOf (kgm::BlockType::cab, [this] (int i)
                                          { return cabs[i].getFullPathName(); }));
        setValue (source, "gate", presetGate);
        preset = home.getChildFile ("Presets/Cabs.krag");
        ASSERT_EQ (kgmtest::savePresetAndWait (source, preset), "");

        setValue (source, "gate", hostGate);
        source.getStateInformation (hostState);

        // One cab: a preset and a host's state that are read at once.
        KragmoorProcessor quickSource;
        quickSource.engine.setChain ({ blocksOf (kgm::BlockType::cab, [this] (int i)
                                                 { return cabs[i].getFullPathName(); })
                                           .front() });
        setValue (quickSource, "gate", quickHostGate);
        quickSource.getStateInformation (quickHostState);
        setValue (quickSource, "gate", quickPresetGate);
        quickPreset = home.getChildFile ("Presets/Quick.krag");
        ASSERT_EQ (kgmtest::savePresetAndWait (quickSource, quickPreset), "");
    }

    /** Starts the host's restore of a state (by default the 24-cab one) on a thread of its own
        and waits until it has taken its moment (it then reads its files for about a second).
        The thread notes when the call returned in `hostReturned`, to be read after joining it,
        and raises `hostDone` then. */
    std::thread restoreOnHostThread (KragmoorProcessor& processor, const juce::MemoryBlock* state = nullptr)
    {
        const auto before = KragmoorProcessorTestAccess::statesAskedFor (processor);
        hostDone = false;
        std::thread host ([this, &processor, state = state != nullptr ? *state : hostState]
                          {
                              juce::Thread::setCurrentThreadName (hostThreadName);
                              processor.setStateInformation (state.getData(), (int) state.getSize());
                              hostReturned = Clock::now();
                              hostDone = true; });

        EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                         { return KragmoorProcessorTestAccess::statesAskedFor (processor) > before; },
                                         20000));
        return host;
    }

    /** Whether the processor plays the 24 cabs (each block holding its own file). */
    [[nodiscard]] bool playsTheCabs (KragmoorProcessor& processor, int exceptBlock = -1) const
    {
        const auto blocks = processor.engine.getBlocks();

        if ((int) blocks.size() != numCabs)
            return false;

        for (const auto& block : blocks)
            if (block.id != exceptBlock && block.file != cabs[block.id].getFullPathName())
                return false;

        return true;
    }

    /** A host's state of 24 cabinet blocks, each with a response of 1 MB embedded, whose files
        are gone: restoring it writes the 24 copies back. (The copies are embedded here with a
        light compression, which the program's own level would take seconds for.) */
    juce::MemoryBlock stateWithEmbeddedFiles()
    {
        const auto folder = home.getChildFile ("Gone");
        juce::MemoryBlock small;
        {
            KragmoorProcessor source;
            source.engine.setChain (blocksOf (kgm::BlockType::cab, [&folder] (int i)
                                              { return kgmtest::writeImpulseResponse (folder.getChildFile ("large" + juce::String (i) + ".wav")).getFullPathName(); }));
            source.getStateInformation (small);
        }

        auto state = juce::AudioProcessor::getXmlFromBinary (small.getData(), (int) small.getSize());
        auto* chain = state != nullptr ? state->getChildByName ("Chain") : nullptr;
        EXPECT_NE (chain, nullptr);

        if (chain == nullptr)
            return {};

        for (auto* element : chain->getChildIterator())
        {
            const juce::File file (element->getStringAttribute ("file"));
            juce::MemoryBlock bytes;
            EXPECT_TRUE (kgmtest::writeNoiseResponse (file, (unsigned int) element->getIntAttribute ("slot") + 100, 48000.0, ((1 << 20) - 44) / 3).loadFileAsData (bytes));

            juce::MemoryOutputStream compressed;
            {
                juce::GZIPCompressorOutputStream zlib (compressed, 1, 0);
                zlib.write (bytes.getData(), bytes.getSize());
            }

            element->setAttribute ("fileSize", (int) bytes.getSize());
            element->setAttribute ("fileHash", sha256Hex (bytes));
            embeddedHashes.set (file.getFileName(), sha256Hex (bytes));
            element->setAttribute ("fileData", compressed.getMemoryBlock().toBase64Encoding());
        }

        EXPECT_TRUE (folder.deleteRecursively());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*state, result);
        return result;
    }

    juce::File home, preset, quickPreset, chosenCab;
    juce::Array<juce::File> cabs;
    juce::MemoryBlock hostState, quickHostState;
    juce::StringPairArray embeddedHashes; // file name -> hash of the copies in stateWithEmbeddedFiles()
    Clock::time_point hostReturned;
    std::atomic<bool> hostDone { false };
};

/** How a whole state is asked for in a case, and how the test waits until it stands. */
enum class Ask
{
    preset,
    newPresetBehindAPreset,
    hostThread
};

const char* labelOf (Ask ask)
{
    switch (ask)
    {
        case Ask::preset:
            return "a preset";
        case Ask::newPresetBehindAPreset:
            return "a new preset waiting behind a preset";
        case Ask::hostThread:
            return "a host's state on its own thread";
    }

    return "";
}
} // namespace

TEST_F (StateApplyTest, AHostsSaveWhileAStateIsReadHoldsTheKnobTurnedMeanwhileAndDoesNotWait)
{
    for (const auto ask : { Ask::preset, Ask::newPresetBehindAPreset, Ask::hostThread })
    {
        SCOPED_TRACE (labelOf (ask));

        KragmoorProcessor processor;
        std::thread host;

        if (ask == Ask::hostThread)
        {
            host = restoreOnHostThread (processor);
        }
        else
        {
            processor.loadPreset (preset);

            // A save asked for in between keeps the preset from being overtaken: the new
            // preset waits behind its reading.
            if (ask == Ask::newPresetBehindAPreset)
            {
                processor.savePreset (home.getChildFile ("Presets/Saved.krag"));
                processor.newPreset();
            }
        }

        // While the 24 responses are decoded, the output is turned down and the host saves on a
        // thread of its own.
        ASSERT_TRUE (waitUntilBusy (ask == Ask::hostThread ? hostThreadName : "Kragmoor Preset"));
        setValue (processor, "output", turnedOutput);

        const auto asked = Clock::now();
        auto save = std::async (std::launch::async, [&processor]
                                { return hostsSave (processor); });
        const auto during = save.get();
        const auto waited = millisecondsSince (asked);

        // A generous bound: a save that waited for the files would take about a second.
        EXPECT_LT (waited, 400.0 * slowdown) << "the save waited for the state's files";
        ASSERT_NE (during, nullptr);
        EXPECT_EQ (savedValue (*during, "output"), turnedOutput) << "the save lost the knob turned before it";

        if (host.joinable())
            host.join();

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! processor.isLoadingPreset(); },
                                         60000));

        // The state stands, with the knob as the user left it.
        const auto after = hostsSave (processor);
        ASSERT_NE (after, nullptr);
        EXPECT_EQ (valueOf (processor, "output"), turnedOutput);
        EXPECT_EQ (savedValue (*after, "output"), turnedOutput);

        if (ask == Ask::newPresetBehindAPreset)
        {
            EXPECT_EQ (valueOf (processor, "gate"), -100.0f);
            EXPECT_EQ (savedBlockCount (*after), 2);
            EXPECT_EQ (processor.getStatus(), i18n::tr ("Neues Preset"));
        }
        else
        {
            EXPECT_EQ (valueOf (processor, "gate"), ask == Ask::preset ? presetGate : hostGate);
            EXPECT_EQ (savedBlockCount (*after), numCabs);
            EXPECT_TRUE (playsTheCabs (processor));
        }
    }
}

TEST_F (StateApplyTest, EverySaveWhileAStateIsPutInPlaceHoldsTheKnobTurnedJustBeforeIt)
{
    // A host's state of 24 delays: their lines are made while it is read, then it is put in
    // place in one short step. The user turns the knob and the host saves, again and again,
    // through the whole of it.
    juce::MemoryBlock delays;
    {
        KragmoorProcessor source;
        source.engine.setChain (blocksOf (kgm::BlockType::delay));
        setValue (source, "gate", hostGate);
        source.getStateInformation (delays);
    }

    KragmoorProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto host = restoreOnHostThread (processor, &delays);
    int checked = 0;

    for (int k = 0; k < 100000; ++k)
    {
        const bool stood = hostDone.load();
        const auto turned = (float) (-20 + k % 10);
        setValue (processor, "output", turned);

        auto save = std::async (std::launch::async, [&processor]
                                { return hostsSave (processor); });
        const auto saved = save.get();
        ASSERT_NE (saved, nullptr);

        // Never half a state: the state's parameters come with its chain.
        EXPECT_EQ (savedValue (*saved, "gate") == hostGate, savedBlockCount (*saved) == numCabs) << "a save held half a state";

        // The knob as turned, unless the state took its place at that very moment (a turn
        // that races the state's own parameters is not the save's doing).
        if (valueOf (processor, "output") == turned)
        {
            EXPECT_EQ (savedValue (*saved, "output"), turned) << "the save lost the knob turned before it";
            ++checked;
        }

        // Once more after the state stood, and until two saves were checked.
        if (stood && checked > 1)
            break;
    }

    host.join();
    EXPECT_GT (checked, 1);

    // The state stands, with the knob as the user left it.
    const auto after = hostsSave (processor);
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (savedValue (*after, "gate"), hostGate);
    EXPECT_EQ (savedBlockCount (*after), numCabs);
    EXPECT_EQ (savedValue (*after, "output"), valueOf (processor, "output"));
    EXPECT_NE (valueOf (processor, "output"), 0.0f);
}

TEST_F (StateApplyTest, WhatTheUserChangesAfterAskingForAStateStaysAndWhatCameBeforeGoes)
{
    struct Case
    {
        Ask ask;
        bool changeAfterAsking; // else just before
    };

    const Case cases[] = {
        { Ask::preset, true },
        { Ask::preset, false },
        { Ask::hostThread, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (labelOf (c.ask)) + (c.changeAfterAsking ? ", changes after asking" : ", changes before asking"));

        KragmoorProcessor processor;
        const auto change = [&]
        {
            setValue (processor, "output", turnedOutput);
            processor.loadIntoBlock (1, chosenCab);
        };

        if (! c.changeAfterAsking)
        {
            change();
            ASSERT_TRUE (kgmtest::waitForLoads (processor));
        }

        std::thread host;

        if (c.ask == Ask::hostThread)
            host = restoreOnHostThread (processor);
        else
        {
            processor.loadPreset (preset);
        }

        if (c.changeAfterAsking)
            change();

        if (host.joinable())
            host.join();

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! processor.isLoadingPreset(); },
                                         60000));
        ASSERT_TRUE (kgmtest::waitForLoads (processor, 60000));

        const auto after = hostsSave (processor);
        ASSERT_NE (after, nullptr);
        EXPECT_EQ (valueOf (processor, "gate"), c.ask == Ask::preset ? presetGate : hostGate);

        if (c.changeAfterAsking)
        {
            // The later action wins: the knob and the chosen cab stay, the rest is the state's.
            EXPECT_EQ (valueOf (processor, "output"), turnedOutput);
            EXPECT_EQ (processor.engine.getBlock (1)->file, chosenCab.getFullPathName());
            EXPECT_EQ (savedFile (*after, 1), chosenCab.getFullPathName());
            EXPECT_TRUE (playsTheCabs (processor, 1));
        }
        else
        {
            // The state asked for later replaces what came before.
            EXPECT_EQ (valueOf (processor, "output"), 0.0f);
            EXPECT_EQ (savedFile (*after, 1), cabs[1].getFullPathName());
            EXPECT_TRUE (playsTheCabs (processor));
        }

        EXPECT_TRUE (processor.engine.hasFile (1));
    }
}

TEST_F (StateApplyTest, ASaveNamesTheFileABlockWillHoldOnceItsChoiceArrives)
{
    const auto oldCab = kgmtest::writeImpulseResponse (home.getChildFile ("Old/old.wav"));
    const auto brokenCab = home.getChildFile ("Broken/broken.wav");
    ASSERT_TRUE (brokenCab.getParentDirectory().createDirectory());
    ASSERT_TRUE (brokenCab.replaceWithText ("not a response"));

    struct Case
    {
        const char* label;
        juce::File chosen;
        juce::File heldAfter; // what the block holds once the choice has arrived or failed
    };

    const Case cases[] = {
        { "a response that loads", cabs[0], cabs[0] },
        { "a response that fails", brokenCab, oldCab },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        KragmoorProcessor processor;
        processor.loadIntoBlock (1, oldCab);
        ASSERT_TRUE (kgmtest::waitForLoads (processor));

        // Chosen in the window, loading in the background; the host saves right then.
        processor.loadIntoBlock (1, c.chosen);
        const auto right = hostsSave (processor);
        ASSERT_NE (right, nullptr);
        EXPECT_EQ (savedFile (*right, 1), c.chosen.getFullPathName());

        ASSERT_TRUE (kgmtest::waitForLoads (processor));
        const auto later = hostsSave (processor);
        ASSERT_NE (later, nullptr);
        EXPECT_EQ (savedFile (*later, 1), c.heldAfter.getFullPathName());
        EXPECT_EQ (processor.engine.getBlock (1)->file, c.heldAfter.getFullPathName());
    }
}

TEST_F (StateApplyTest, DestroyingTheProcessorReturnsAtOnceWhateverItReads)
{
    // A folder of many responses to step through, listed on the stepper's worker.
    const auto crowded = home.getChildFile ("Crowded");
    ASSERT_TRUE (crowded.createDirectory());

    for (int i = 0; i < 10000; ++i)
        crowded.getChildFile ("r" + juce::String (i) + ".wav").create();

    ASSERT_TRUE (cabs[0].copyFileTo (crowded.getChildFile ("r0.wav")));

    // A host's state of three cabinets that each hold a one-second stereo response at
    // 768 kHz: its reading spends about half a second converting each for the 48 kHz chain.
    const auto fastCab = writeLongResponse (home.getChildFile ("Fast/fast.wav"), 99, 768000.0, 2);
    juce::MemoryBlock fastState;
    {
        KragmoorProcessor source;
        std::vector<kgm::Block> blocks;

        for (int i = 0; i < 3; ++i)
        {
            kgm::Block block;
            block.id = i;
            block.type = kgm::BlockType::cab;
            block.file = fastCab.getFullPathName();
            blocks.push_back (block);
        }

        source.engine.setChain (blocks);
        ASSERT_TRUE (source.engine.hasFile (2));
        source.getStateInformation (fastState);

        // Without the file's bytes carried along, so the reading goes straight to the file and
        // its conversion.
        auto xml = juce::AudioProcessor::getXmlFromBinary (fastState.getData(), (int) fastState.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* chain = xml->getChildByName ("Chain");
        ASSERT_NE (chain, nullptr);

        for (auto* block : chain->getChildIterator())
            for (const auto* name : { "fileName", "fileSize", "fileHash", "fileData" })
                block->removeAttribute (name);

        fastState.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, fastState);
    }

    // A relink walk under way stands in the test's own job on the relink worker, which ends
    // when asked to stop.
    std::unique_ptr<kgmtest::RelinkWorkerHold> walk;

    const auto embeddedState = stateWithEmbeddedFiles();
    const auto restoredFolder = restoredFilesFolder();

    struct Case
    {
        const char* label;
        std::function<void (KragmoorProcessor&, std::thread& host)> start;
        const char* readerThread;         // the processor's thread that reads, empty when the host's
        std::function<void()> afterwards; // checks what the stopped reading left, when given
    };

    const Case cases[] = {
        { "a preset being read", [&] (KragmoorProcessor& p, std::thread&)
          {
              p.loadPreset (preset);
              EXPECT_TRUE (waitUntilBusy ("Kragmoor Preset", 50.0));
          },
          "Kragmoor Preset",
          {} },
        { "a host's state being read on the host's thread", [&] (KragmoorProcessor& p, std::thread& host)
          {
              host = restoreOnHostThread (p);
              EXPECT_TRUE (waitUntilBusy (hostThreadName, 50.0));
          },
          "",
          {} },
        { "converting a one-second 768 kHz stereo response", [&] (KragmoorProcessor& p, std::thread& host)
          {
              host = restoreOnHostThread (p, &fastState);
              EXPECT_TRUE (waitUntilBusy (hostThreadName, 100.0));
          },
          "",
          {} },
        { "24 responses chosen in the window", [&] (KragmoorProcessor& p, std::thread&)
          {
              std::vector<kgm::Block> blocks;
              for (int i = 0; i < numCabs; ++i)
              {
                  kgm::Block block;
                  block.id = i;
                  block.type = kgm::BlockType::cab;
                  blocks.push_back (block);
              }
              p.engine.setChain (blocks);
              for (int i = 0; i < numCabs; ++i)
                  p.loadIntoBlock (i, cabs[i]);
              EXPECT_TRUE (waitUntilBusy ("Kragmoor Laden", 50.0));
          },
          "Kragmoor Laden",
          {} },
        { "a relink walk", [&] (KragmoorProcessor& p, std::thread&)
          {
              walk = std::make_unique<kgmtest::RelinkWorkerHold> (p);
              EXPECT_TRUE (walk->waitUntilHolding());
          },
          "Kragmoor Relink",
          {} },
        { "a folder listed to step to the next response", [&] (KragmoorProcessor& p, std::thread&)
          {
              p.loadIntoBlock (1, crowded.getChildFile ("r0.wav"));
              EXPECT_TRUE (kgmtest::waitForLoads (p));
              p.stepFile (1, 1);
          },
          "Kragmoor Step",
          {} },
        { "a host's state writing embedded files back (24 x 1 MB)", [&] (KragmoorProcessor& p, std::thread& host)
          {
              host = restoreOnHostThread (p, &embeddedState);

              // Until the first copy is whole: the next one is being decoded.
              EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                               {
                                                   const auto files = filesBelow (restoredFolder);
                                                   return std::any_of (files.begin(), files.end(), [] (const juce::File& f)
                                                                       { return ! f.getFileName().endsWith (".part"); }); },
                                               20000)); },
          "",
          [&]
          {
              // No copy cut short: no part file is left, and what took a name is whole.
              int whole = 0;

              for (const auto& file : filesBelow (restoredFolder))
              {
                  EXPECT_FALSE (file.getFileName().endsWith (".part")) << file.getFullPathName();
                  EXPECT_TRUE (embeddedHashes.containsKey (file.getFileName())) << file.getFullPathName();
                  EXPECT_TRUE (fileMatches (file, 0, embeddedHashes[file.getFileName()])) << file.getFullPathName();
                  ++whole;
              }

              EXPECT_LT (whole, numCabs) << "the restore wrote every copy back: it did not stop";
          } },
    };

    // A time bound missed only because the machine was busy holds on a second or third try; a
    // reading that ignores the stop misses it every time. Every other check holds every try.
    constexpr int tries = 3;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        for (int attempt = 1; attempt <= tries; ++attempt)
        {
            if (attempt > 1)
                for (const auto& file : filesBelow (restoredFolder))
                    file.deleteFile();

            std::vector<std::string> lateness;
            const auto within = [&lateness] (double taken, double bound, const char* what)
            {
                if (taken >= bound)
                    lateness.push_back (std::string (what) + ": " + std::to_string (taken) + " ms, bound " + std::to_string (bound) + " ms");
            };

            const auto readersBefore = c.readerThread[0] != 0 ? kgmtest::threadsNamed (c.readerThread).size() : 0;
            auto processor = std::make_unique<KragmoorProcessor>();
            std::thread host;
            c.start (*processor, host);

            const auto started = Clock::now();
            processor.reset();
            within (millisecondsSince (started), 300.0 * slowdown, "the destructor waited for files");

            // The reading stopped within 100 ms: the host's call has returned, and the
            // processor's reading thread is gone.
            if (host.joinable())
            {
                host.join();
                within (millisecondsBetween (started, hostReturned), 100.0 * slowdown, "the host's restore read on");
            }

            if (c.readerThread[0] != 0)
            {
                EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                                 { return kgmtest::threadsNamed (c.readerThread).size() <= readersBefore; },
                                                 (int) (1000 * slowdown)))
                    << "the reading went on after the processor was gone";
                within (millisecondsSince (started), 100.0 * slowdown, "the reading took long to stop");
            }

            if (c.afterwards)
                c.afterwards();

            if (walk != nullptr)
            {
                EXPECT_TRUE (walk->waitUntilEnded());
                EXPECT_TRUE (walk->wasAskedToStop());
                walk.reset();
            }

            EXPECT_TRUE (kgmtest::pumpPostedMessages());

            if (lateness.empty())
                break;

            for (const auto& late : lateness)
            {
                if (attempt == tries)
                    ADD_FAILURE() << late << " (on every one of " << tries << " tries)";
                else
                    std::cout << "[ late     ] " << c.label << ", try " << attempt << ": " << late << '\n';
            }
        }
    }
}

namespace
{
/** A whole state chosen in a case of its own: slow ones take a while to read (24 one-second
    responses, unless the case brings others), quick ones one response. A state file is the
    host's state loaded by the standalone program. */
enum class Choice
{
    slowHostState,
    quickHostState,
    slowStateFile,
    quickStateFile,
    slowPreset,
    quickPreset,
    newPreset,
    newPresetBehindSlowPreset
};

const char* labelOf (Choice choice)
{
    switch (choice)
    {
        case Choice::slowHostState:
            return "the host's slow state";
        case Choice::quickHostState:
            return "the host's quick state";
        case Choice::slowStateFile:
            return "the slow state file";
        case Choice::quickStateFile:
            return "the quick state file";
        case Choice::slowPreset:
            return "the slow preset";
        case Choice::quickPreset:
            return "the quick preset";
        case Choice::newPreset:
            return "a new preset";
        case Choice::newPresetBehindSlowPreset:
            return "a new preset behind the slow preset";
    }

    return "";
}

using kgmtest::readyStatus;

/** The whole states one case chooses among (slow and quick ones), and those under way. */
class ChoiceRun
{
public:
    /** `restore` restores a host's state on a thread of its own, returning once the host
        has asked for it. */
    ChoiceRun (KragmoorProcessor& p,
               const juce::File& slow,
               const juce::File& quick,
               const juce::MemoryBlock& slowHostState,
               const juce::MemoryBlock& quickHostState,
               std::function<std::thread (const juce::MemoryBlock&)> restore)
        : processor (p)
        , slowPreset (slow)
        , quickPreset (quick)
        , slowState (slowHostState)
        , quickState (quickHostState)
        , restoreOnHostThread (std::move (restore))
    {
    }

    /** Asks for `choice` as the player or a host does. */
    void choose (Choice choice)
    {
        switch (choice)
        {
            case Choice::slowStateFile:
                loadStateFile (slowState);
                break;
            case Choice::quickStateFile:
                loadStateFile (quickState);
                break;
            case Choice::slowHostState:
                hosts.push_back (restoreOnHostThread (slowState));
                break;
            case Choice::quickHostState:
                hosts.push_back (restoreOnHostThread (quickState));
                break;
            case Choice::slowPreset:
                processor.loadPreset (slowPreset);
                break;
            case Choice::quickPreset:
                processor.loadPreset (quickPreset);
                break;
            case Choice::newPreset:
                processor.newPreset();
                break;
            case Choice::newPresetBehindSlowPreset:
                processor.loadPreset (slowPreset);
                processor.newPreset();
                break;
        }
    }

    /** Waits until every choice has ended: the hosts' restores returned, the presets and the
        state files done with. */
    [[nodiscard]] bool waitUntilOver()
    {
        for (auto& host : hosts)
            host.join();

        hosts.clear();
        return kgmtest::pumpUntil ([this]
                                   { return ! processor.isLoadingPreset() && stateFilesUnfinished == 0; },
                                   60000);
    }

private:
    void loadStateFile (const juce::MemoryBlock& state)
    {
        ++stateFilesUnfinished;
        processor.loadState (xmlOf (state), [this]
                             { --stateFilesUnfinished; });
    }

    KragmoorProcessor& processor;
    const juce::File &slowPreset, &quickPreset;
    const juce::MemoryBlock &slowState, &quickState;
    std::function<std::thread (const juce::MemoryBlock&)> restoreOnHostThread;
    std::vector<std::thread> hosts;
    int stateFilesUnfinished = 0;
};
} // namespace

TEST_F (StateApplyTest, TheNewestChoiceWinsWhicheverThreadAskedForIt)
{
    struct Case
    {
        Choice first, second;
        float gate;
        int blocks;
        juce::String status;
        std::optional<juce::String> presetPath;
    };

    const auto quickLoaded = i18n::trFormat ("Preset geladen: {0}", { "Quick" });
    const auto newSound = i18n::tr ("Neues Preset");

    const Case cases[] = {
        // The older choice is slow, the newer quick: the newer is in place first and stays.
        { Choice::slowHostState, Choice::quickPreset, quickPresetGate, 1, quickLoaded, quickPreset.getFullPathName() },
        { Choice::slowHostState, Choice::newPreset, -100.0f, 2, newSound, juce::String() },
        { Choice::slowHostState, Choice::quickHostState, quickHostGate, 1, readyStatus(), std::nullopt },
        { Choice::slowPreset, Choice::quickHostState, quickHostGate, 1, readyStatus(), std::nullopt },
        { Choice::newPresetBehindSlowPreset, Choice::quickHostState, quickHostGate, 1, readyStatus(), std::nullopt },
        // The older choice is in place first; the newer follows it, and the status names it.
        { Choice::quickHostState, Choice::slowHostState, hostGate, numCabs, readyStatus(), std::nullopt },
        { Choice::quickPreset, Choice::slowHostState, hostGate, numCabs, readyStatus(), std::nullopt },
        { Choice::newPreset, Choice::slowHostState, hostGate, numCabs, readyStatus(), std::nullopt },
        // A state file is put in place in the background, by the same rule.
        { Choice::slowStateFile, Choice::quickPreset, quickPresetGate, 1, quickLoaded, quickPreset.getFullPathName() },
        { Choice::slowStateFile, Choice::quickHostState, quickHostGate, 1, readyStatus(), std::nullopt },
        { Choice::slowPreset, Choice::quickStateFile, quickHostGate, 1, readyStatus(), std::nullopt },
        { Choice::quickPreset, Choice::slowStateFile, hostGate, numCabs, readyStatus(), std::nullopt },
        { Choice::quickHostState, Choice::slowStateFile, hostGate, numCabs, readyStatus(), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (labelOf (c.first)) + ", then " + labelOf (c.second));

        KragmoorProcessor processor;
        ChoiceRun run (processor, preset, quickPreset, hostState, quickHostState, [&] (const juce::MemoryBlock& state)
                       { return restoreOnHostThread (processor, &state); });

        // A slow first choice is well under way when the second comes (a new preset behind the
        // slow preset stops its read at once).
        run.choose (c.first);

        if (c.first == Choice::slowHostState)
        {
            ASSERT_TRUE (waitUntilBusy (hostThreadName));
        }
        else if (c.first == Choice::slowStateFile || c.first == Choice::slowPreset)
        {
            ASSERT_TRUE (waitUntilBusy ("Kragmoor Preset"));
        }

        run.choose (c.second);
        ASSERT_TRUE (run.waitUntilOver());
        ASSERT_TRUE (kgmtest::waitForLoads (processor, 60000));
        ASSERT_TRUE (kgmtest::pumpPostedMessages());

        EXPECT_EQ (valueOf (processor, "gate"), c.gate);
        EXPECT_EQ ((int) processor.engine.getBlocks().size(), c.blocks);
        EXPECT_EQ (processor.getStatus(), c.status);
        EXPECT_FALSE (processor.statusIsError.load());

        if (c.presetPath.has_value())
        {
            EXPECT_EQ (processor.getView().preset, *c.presetPath);
        }

        // What the host saves now is what plays.
        const auto saved = hostsSave (processor);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (savedValue (*saved, "gate"), c.gate);
        EXPECT_EQ (savedBlockCount (*saved), c.blocks);
    }
}

TEST_F (StateApplyTest, AnEditAfterAskingGoesOntoTheStatesBlockOfTheSameTypeOnly)
{
    using T = kgm::BlockType;
    const auto model = kgmtest::copyModel ("lstm.nam", home.getChildFile ("Models"), "lead.nam");
    const auto presetCab = kgmtest::writeImpulseResponse (home.getChildFile ("Preset/cab.wav"));
    const auto liveCab = kgmtest::writeImpulseResponse (home.getChildFile ("Live/cab.wav"));

    constexpr float presetAmpLevel = -3.0f, presetAmpInput = 3.0f, presetCabLevel = -4.0f, turnedLevel = -9.0f;

    /** A preset of 24 blocks: its first two as given, then equalisers in the back lane. */
    const auto makePreset = [&] (const juce::String& name, T first, T second)
    {
        std::vector<kgm::Block> blocks;

        for (int id = 0; id < numCabs; ++id)
        {
            kgm::Block block;
            block.id = id;
            block.type = id == 0 ? first : id == 1 ? second
                                                   : T::eq;
            block.lane = id < 2 ? kgm::Lane::front : kgm::Lane::back;
            block.eq = kgm::defaultEqFor (block.type);

            if (block.type == T::amp)
            {
                block.file = model.getFullPathName();
                block.level = presetAmpLevel;
                block.input = presetAmpInput;
            }
            else if (block.type == T::cab)
            {
                block.file = presetCab.getFullPathName();
                block.level = presetCabLevel;
            }

            blocks.push_back (block);
        }

        KragmoorProcessor source;
        source.engine.setChain (blocks);
        setValue (source, "gate", presetGate);
        EXPECT_TRUE (kgmtest::waitForLoads (source));

        const auto file = home.getChildFile ("Presets/" + name + ".krag");
        EXPECT_EQ (kgmtest::savePresetAndWait (source, file), "");
        return file;
    };

    // The live chain's amp (slot 0) and cab (slot 1) meet blocks of their own type, or of
    // another.
    const auto same = makePreset ("Same", T::amp, T::cab);
    const auto other = makePreset ("Other", T::cab, T::delay);

    struct Block
    {
        T type;
        juce::String file;
        float level;
        kgm::Lane lane = kgm::Lane::front;
    };

    const Block presetAmp { T::amp, model.getFullPathName(), presetAmpLevel };
    const Block presetCabBlock { T::cab, presetCab.getFullPathName(), presetCabLevel };
    const Block presetDelay { T::delay, {}, 0.0f };

    const auto brokenCab = home.getChildFile ("Broken/broken.wav");
    ASSERT_TRUE (brokenCab.getParentDirectory().createDirectory());
    ASSERT_TRUE (brokenCab.replaceWithText ("not a response"));

    // What the status line says at the end: the preset's own status, or that of a file choice
    // that ended after the preset was in place (the later event speaks).
    const auto presetLoaded = [] (const juce::File& file)
    { return i18n::trFormat ("Preset geladen: {0}", { file.getFileNameWithoutExtension() }); };
    const auto noRoom = i18n::trFormat ("Mehr als {0} Blöcke gehen nicht", { "24" });
    const auto chosenLoaded = i18n::trFormat ("Geladen: {0}", { "chosen" });
    const auto brokenFailed = brokenCab.getFileName() + ": "; // and the reason
    const auto brokenModel = home.getChildFile ("Broken/broken.nam");
    ASSERT_TRUE (brokenModel.replaceWithText ("{ not a model"));

    struct Case
    {
        const char* edit;
        std::function<void (KragmoorProcessor&)> make;
        const juce::File* preset;
        Block slot0, slot1;
        float output;
        juce::String status; // what the status line starts with
        bool statusIsError;
        bool loadsHeldUntilInPlace; // a file chosen is still on its way when the preset is in place
    };

    auto turnedAmp = presetAmp;
    turnedAmp.level = turnedLevel;
    auto chosenOnPresetCab = presetCabBlock;
    chosenOnPresetCab.file = chosenCab.getFullPathName();
    auto movedAmp = presetAmp;
    movedAmp.lane = kgm::Lane::back;

    const auto parameter = [] (KragmoorProcessor& p)
    { setValue (p, "output", turnedOutput); };
    const auto level = [] (KragmoorProcessor& p)
    { p.engine.setLevel (0, turnedLevel); };
    const auto fileChoice = [this] (KragmoorProcessor& p)
    { p.loadIntoBlock (1, chosenCab); };
    const auto fileLoaded = [this] (KragmoorProcessor& p)
    {
        p.loadIntoBlock (1, chosenCab);
        EXPECT_TRUE (kgmtest::pumpUntil ([&p]
                                         { return ! p.engine.isLoading (1); }));
    };
    const auto brokenChoice = [&brokenCab] (KragmoorProcessor& p)
    { p.loadIntoBlock (1, brokenCab); };
    const auto brokenModelChoice = [&brokenModel] (KragmoorProcessor& p)
    { p.loadIntoBlock (0, brokenModel); };
    const auto brokenFailedBefore = [&brokenCab] (KragmoorProcessor& p)
    {
        p.loadIntoBlock (1, brokenCab);
        EXPECT_TRUE (kgmtest::pumpUntil ([&p]
                                         { return ! p.engine.isLoading (1); }));
        EXPECT_TRUE (p.statusIsError.load()) << "the failure shows until the preset's status replaces it";
    };
    const auto added = [] (KragmoorProcessor& p)
    { EXPECT_EQ (p.addBlock ((int) T::reverb, (int) kgm::Lane::back), 2); };
    const auto removed = [] (KragmoorProcessor& p)
    { p.removeBlock (1); };
    const auto moved = [] (KragmoorProcessor& p)
    { p.engine.moveBlock (0, kgm::Lane::back, -1); };

    const Case cases[] = {
        { "a parameter", parameter, &same, presetAmp, presetCabBlock, turnedOutput, presetLoaded (same), false, false },
        { "a parameter", parameter, &other, presetCabBlock, presetDelay, turnedOutput, presetLoaded (other), false, false },
        { "the amp's level", level, &same, turnedAmp, presetCabBlock, 0.0f, presetLoaded (same), false, false },
        { "the amp's level", level, &other, presetCabBlock, presetDelay, 0.0f, presetLoaded (other), false, false },
        { "the cab's file (in before the preset)", fileLoaded, &same, presetAmp, chosenOnPresetCab, 0.0f, presetLoaded (same), false, false },
        { "the cab's file (in before the preset)", fileLoaded, &other, presetCabBlock, presetDelay, 0.0f, presetLoaded (other), false, false },
        { "the cab's file (in after the preset)", fileChoice, &same, presetAmp, chosenOnPresetCab, 0.0f, chosenLoaded, false, true },
        { "the cab's file (in after the preset)", fileChoice, &other, presetCabBlock, presetDelay, 0.0f, presetLoaded (other), false, true },
        // A choice that fails carries nothing: the preset's file stands.
        { "the cab's file (failed before the preset)", brokenFailedBefore, &same, presetAmp, presetCabBlock, 0.0f, presetLoaded (same), false, false },
        { "the cab's file (failed before the preset)", brokenFailedBefore, &other, presetCabBlock, presetDelay, 0.0f, presetLoaded (other), false, false },
        { "the cab's file (failed after the preset)", brokenChoice, &same, presetAmp, presetCabBlock, 0.0f, brokenFailed, true, true },
        { "the cab's file (failed after the preset)", brokenChoice, &other, presetCabBlock, presetDelay, 0.0f, presetLoaded (other), false, true },
        { "the amp's file (failed after the preset)", brokenModelChoice, &same, presetAmp, presetCabBlock, 0.0f, brokenModel.getFileName() + ": ", true, true },
        { "the amp's file (failed after the preset)", brokenModelChoice, &other, presetCabBlock, presetDelay, 0.0f, presetLoaded (other), false, true },
        { "a block added", added, &same, presetAmp, presetCabBlock, 0.0f, noRoom, true, false },
        { "a block added", added, &other, presetCabBlock, presetDelay, 0.0f, noRoom, true, false },
        { "the cab removed", removed, &same, presetAmp, presetCabBlock, 0.0f, presetLoaded (same), false, false },
        { "the cab removed", removed, &other, presetCabBlock, presetDelay, 0.0f, presetLoaded (other), false, false },
        { "the amp moved to the back lane", moved, &same, movedAmp, presetCabBlock, 0.0f, presetLoaded (same), false, false },
        { "the amp moved to the back lane", moved, &other, presetCabBlock, presetDelay, 0.0f, presetLoaded (other), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.edit) + " changed while " + c.preset->getFileName() + " loads");

        KragmoorProcessor processor;
        processor.loadIntoBlock (1, liveCab);
        ASSERT_TRUE (kgmtest::waitForLoads (processor));

        // The preset is asked for, and waits behind the test's job while the edit is made; a
        // file chosen may have to wait too, until the preset is in place.
        std::optional<kgmtest::FileLoadHold> loadsHeld;

        if (c.loadsHeldUntilInPlace)
        {
            loadsHeld.emplace (processor);
            ASSERT_TRUE (loadsHeld->waitUntilHolding());
        }

        {
            kgmtest::PresetWorkerHold hold (processor);
            ASSERT_TRUE (hold.waitUntilHolding());
            processor.loadPreset (*c.preset);
            c.make (processor);
        }

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! processor.isLoadingPreset(); },
                                         60000));
        loadsHeld.reset();
        ASSERT_TRUE (kgmtest::waitForLoads (processor, 60000));
        ASSERT_TRUE (kgmtest::pumpPostedMessages());

        // The preset's 24 blocks, each in its slot.
        const auto blocks = processor.engine.getBlocks();
        ASSERT_EQ ((int) blocks.size(), numCabs);

        for (const auto& block : blocks)
        {
            if (block.id >= 2)
            {
                EXPECT_EQ (block.type, T::eq) << "slot " << block.id;
            }
        }

        for (const auto& [id, expected] : { std::pair<int, Block> { 0, c.slot0 }, { 1, c.slot1 } })
        {
            SCOPED_TRACE ("slot " + juce::String (id));
            const auto block = processor.engine.getBlock (id);
            ASSERT_TRUE (block.has_value());
            EXPECT_EQ (block->type, expected.type);
            EXPECT_EQ (block->file, expected.file);
            EXPECT_EQ (block->level, expected.level);
            EXPECT_EQ (block->lane, expected.lane);
            EXPECT_EQ (processor.engine.hasFile (id), expected.file.isNotEmpty());

            if (expected.type == T::amp)
            {
                EXPECT_EQ (block->input, presetAmpInput) << "a setting not edited is the preset's";
            }
        }

        EXPECT_EQ (valueOf (processor, "gate"), presetGate);
        EXPECT_EQ (valueOf (processor, "output"), c.output);
        EXPECT_TRUE (processor.getStatus().startsWith (c.status)) << processor.getStatus();
        EXPECT_EQ (processor.statusIsError.load(), c.statusIsError);
    }
}

TEST_F (StateApplyTest, ABlockAddedAfterAskingJoinsTheStatesChainWhereThereIsRoom)
{
    using T = kgm::BlockType;
    const auto presetCab = kgmtest::writeImpulseResponse (home.getChildFile ("Preset/cab.wav"));

    // A preset that holds slots 0 .. 2, and a host's state of 12 one-second responses (slots
    // 0 .. 11) that reads long enough for blocks to be added meanwhile.
    std::vector<kgm::Block> small;

    for (const auto type : { T::amp, T::cab, T::delay })
    {
        kgm::Block block;
        block.id = (int) small.size();
        block.type = type;
        block.eq = kgm::defaultEqFor (type);
        block.file = type == T::cab ? presetCab.getFullPathName() : juce::String();
        small.push_back (block);
    }

    const auto smallPreset = home.getChildFile ("Presets/Small.krag");
    juce::MemoryBlock twelveCabs;
    {
        KragmoorProcessor source;
        source.engine.setChain (small);
        ASSERT_EQ (kgmtest::savePresetAndWait (source, smallPreset), "");

        std::vector<kgm::Block> cabBlocks;

        for (int id = 0; id < 12; ++id)
        {
            kgm::Block block;
            block.id = id;
            block.type = T::cab;
            block.file = cabs[id].getFullPathName();
            cabBlocks.push_back (block);
        }

        source.engine.setChain (cabBlocks);
        setValue (source, "gate", hostGate);
        source.getStateInformation (twelveCabs);
    }

    // Added while the state is on its way: a cab with a file chosen (slot 2) and a reverb
    // (slot 3, selected last), whose running effect goes along wherever the reverb lands.
    std::shared_ptr<kgm::FxResource> reverbPlaying;
    const auto addBlocks = [this] (KragmoorProcessor& processor)
    {
        EXPECT_EQ (processor.addBlock ((int) T::cab, (int) kgm::Lane::front), 2);
        processor.loadIntoBlock (2, chosenCab);
        EXPECT_EQ (processor.addBlock ((int) T::reverb, (int) kgm::Lane::back), 3);
        return kgm::AmpEngineTestAccess::effect (processor.engine, 3);
    };

    {
        SCOPED_TRACE ("a preset");
        KragmoorProcessor processor;

        {
            kgmtest::PresetWorkerHold hold (processor);
            ASSERT_TRUE (hold.waitUntilHolding());
            processor.loadPreset (smallPreset);
            reverbPlaying = addBlocks (processor);
        }

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! processor.isLoadingPreset(); },
                                         60000));
        ASSERT_TRUE (kgmtest::waitForLoads (processor, 60000));

        // The reverb keeps its free slot; the cab goes to the lowest free one, after the
        // preset's blocks of its lane, with its file.
        const auto blocks = processor.engine.getBlocks();
        ASSERT_EQ (blocks.size(), 5u);
        EXPECT_EQ (blocks[0].id, 0);
        EXPECT_EQ (blocks[1].id, 1);
        EXPECT_EQ (blocks[1].file, presetCab.getFullPathName());
        EXPECT_EQ (blocks[2].id, 2);
        EXPECT_EQ (blocks[2].type, T::delay);
        EXPECT_EQ (blocks[3].id, 4);
        EXPECT_EQ (blocks[3].type, T::cab);
        EXPECT_EQ (blocks[3].file, chosenCab.getFullPathName());
        EXPECT_TRUE (processor.engine.hasFile (4));
        EXPECT_EQ (blocks[4].id, 3);
        EXPECT_EQ (blocks[4].type, T::reverb);
        EXPECT_EQ (blocks[4].lane, kgm::Lane::back);
        EXPECT_EQ (kgm::AmpEngineTestAccess::effect (processor.engine, 3), reverbPlaying) << "the reverb's tail was cut";
        EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset geladen: {0}", { "Small" }));
    }

    {
        SCOPED_TRACE ("a host's state");
        KragmoorProcessor processor;

        // The host stops once its state's parameters are in place, before its chain: the
        // blocks are added meanwhile (the message loop does not run until it goes on).
        {
            kgmtest::HostRestore host (processor, twelveCabs, hostThreadName, kgmtest::HostRestore::Hold::whileApplying);
            ASSERT_TRUE (host.waitUntilHeld());
            reverbPlaying = addBlocks (processor);

            // The cab added is selected: the view changed after asking stays, and its selection
            // follows the cab to its new slot.
            processor.selectBlock (2);
        }

        ASSERT_TRUE (kgmtest::waitForLoads (processor, 60000));
        EXPECT_EQ (valueOf (processor, "gate"), hostGate);

        const auto blocks = processor.engine.getBlocks();
        ASSERT_EQ (blocks.size(), 14u);
        EXPECT_TRUE (std::all_of (blocks.begin(), blocks.begin() + 12, [&] (const kgm::Block& b)
                                  { return b.type == T::cab && b.file == cabs[b.id].getFullPathName(); }));
        const auto cab = processor.engine.getBlock (12);
        const auto reverb = processor.engine.getBlock (13);
        ASSERT_TRUE (cab.has_value() && reverb.has_value());
        EXPECT_EQ (cab->type, T::cab);
        EXPECT_EQ (cab->file, chosenCab.getFullPathName());
        EXPECT_EQ (reverb->type, T::reverb);
        EXPECT_EQ (kgm::AmpEngineTestAccess::effect (processor.engine, 13), reverbPlaying) << "the reverb's tail was cut";
        EXPECT_EQ (processor.getSelectedBlock(), 12);
    }
}

TEST_F (StateApplyTest, AStateFileIsPutInPlaceOnTheProcessorsThreadAndItsEndIsAlwaysTold)
{
    const auto documentOf = [] (const juce::MemoryBlock& state)
    { return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()); };

    // The call hands the state over: its 24 one-second responses are read after it returns.
    {
        KragmoorProcessor processor;
        bool told = false;
        processor.loadState (documentOf (hostState), [&told]
                             { told = true; });
        EXPECT_FALSE (told);
        EXPECT_NE (valueOf (processor, "gate"), hostGate) << "put in place on the message thread";

        ASSERT_TRUE (kgmtest::pumpUntil ([&told]
                                         { return told; },
                                         60000));
        EXPECT_EQ (valueOf (processor, "gate"), hostGate);
        EXPECT_EQ ((int) processor.engine.getBlocks().size(), numCabs);
    }

    // A processor that goes while the state is read still tells.
    {
        bool told = false;
        auto processor = std::make_unique<KragmoorProcessor>();
        processor->loadState (documentOf (hostState), [&told]
                              { told = true; });
        processor.reset();
        EXPECT_TRUE (kgmtest::pumpUntil ([&told]
                                         { return told; },
                                         20000));
    }

    // Another program's document, or none, changes nothing, and is told too.
    for (const auto* text : { "<OtherPluginState gain=\"0.5\"/>", "" })
    {
        KragmoorProcessor processor;
        setValue (processor, "gate", presetGate);
        bool told = false;
        processor.loadState (juce::parseXML (juce::String (text)), [&told]
                             { told = true; });
        ASSERT_TRUE (kgmtest::pumpUntil ([&told]
                                         { return told; },
                                         20000));
        EXPECT_EQ (valueOf (processor, "gate"), presetGate) << text;
    }
}

namespace
{
/** Asks for a state file's state as the standalone program does when the player picks it,
    hands the document over, and runs the message loop until that was done with. */
bool loadStateAndWait (KragmoorProcessor& processor, StateRequest request, const juce::MemoryBlock& state)
{
    auto told = std::make_shared<bool> (false);
    processor.loadState (std::move (request), xmlOf (state), [told]
                         { *told = true; });
    return kgmtest::pumpUntil ([&told]
                               { return *told; },
                               60000);
}
} // namespace

// The moment the player asks for a state whose document comes later (the standalone program's
// state file, chosen, then read) is its moment among the whole states: a knob turned or a
// choice made while the file is read stays, and a request never handed over changes nothing.
TEST_F (StateApplyTest, AStateAskedForBeforeItsFileIsReadKeepsWhatCameAfterTheAsking)
{
    const auto quickLoaded = i18n::trFormat ("Preset geladen: {0}", { "Quick" });

    struct Case
    {
        const char* label;
        std::function<void (KragmoorProcessor&)> meanwhile;
        bool handedOver; // else the file could not be read
        float gate, output;
        int blocks;
        juce::String status;
    };

    const Case cases[] = {
        { "a knob turned", [] (KragmoorProcessor& p)
          { setValue (p, "output", turnedOutput); },
          true,
          quickHostGate,
          turnedOutput,
          1,
          readyStatus() },
        { "a preset chosen", [this] (KragmoorProcessor& p)
          { EXPECT_TRUE (kgmtest::loadPresetAndWait (p, quickPreset)); },
          true,
          quickPresetGate,
          0.0f,
          1,
          quickLoaded },
        { "a new preset", [] (KragmoorProcessor& p)
          { p.newPreset(); },
          true,
          -100.0f,
          0.0f,
          2,
          i18n::tr ("Neues Preset") },
        { "a knob turned, the file unreadable", [] (KragmoorProcessor& p)
          { setValue (p, "output", turnedOutput); },
          false,
          -100.0f,
          turnedOutput,
          2,
          readyStatus() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KragmoorProcessor processor;

        auto request = processor.askForState();
        c.meanwhile (processor);

        if (c.handedOver)
        {
            ASSERT_TRUE (loadStateAndWait (processor, std::move (request), quickHostState));
        }
        else
        {
            request = {};
        }

        ASSERT_TRUE (kgmtest::waitForLoads (processor));
        EXPECT_EQ (valueOf (processor, "gate"), c.gate);
        EXPECT_EQ (valueOf (processor, "output"), c.output);
        EXPECT_EQ ((int) processor.engine.getBlocks().size(), c.blocks);
        EXPECT_EQ (processor.getStatus(), c.status);

        // Later states come as ever.
        ASSERT_TRUE (kgmtest::loadPresetAndWait (processor, quickPreset));
        EXPECT_EQ (valueOf (processor, "gate"), quickPresetGate);
        ASSERT_TRUE (loadStateAndWait (processor, processor.askForState(), quickHostState));
        EXPECT_EQ (valueOf (processor, "gate"), quickHostGate);
    }
}

// A file chosen for a block after a state was asked for carries over onto the state's block of
// its type only when it arrives: one that fails carries nothing, and the state's own file
// stands, whether the choice failed before the state was in place (its failure shows until
// the state's status replaces it) or after (its failure stays). So for a host's state and a
// state file as for a preset.
TEST_F (StateApplyTest, AFileChoiceThatFailsCarriesNothingOntoAHostsStateOrAStateFile)
{
    const auto liveCab = kgmtest::writeImpulseResponse (home.getChildFile ("Live/live.wav"));
    const auto brokenCab = home.getChildFile ("Broken/broken.wav");
    ASSERT_TRUE (brokenCab.getParentDirectory().createDirectory());
    ASSERT_TRUE (brokenCab.replaceWithText ("not a response"));

    // The state: an amp and cabs[1] in slots 0 and 1. A host's state also has a cab in slot 2
    // whose file holds its read until the test lets go, so that the choice comes while it
    // is read.
    juce::MemoryBlock state;
    {
        KragmoorProcessor source;
        source.engine.setChain ({});
        source.engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
        source.engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);
        source.engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);
        setValue (source, "gate", hostGate);
        source.getStateInformation (state);
    }

    const auto slowFile = home.getChildFile ("Held/held.wav");
    ASSERT_TRUE (slowFile.getParentDirectory().createDirectory());
    auto document = xmlOf (state);
    ASSERT_NE (document, nullptr);
    giveFile (*document, 1, cabs[1]);
    const auto stateFile = binaryOf (*document);
    giveFile (*document, 2, slowFile);
    const auto heldHostState = binaryOf (*document);

    enum class Source
    {
        file,
        host
    };

    struct Case
    {
        Source source;
        bool failsBeforeTheState; // else the choice is still on its way when the state is in place
    };

    const Case cases[] = { { Source::file, true }, { Source::file, false }, { Source::host, true }, { Source::host, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source == Source::file ? "a state file" : "a host's state")
                      + (c.failsBeforeTheState ? ", the choice failing before it is in place" : ", the choice failing after it is in place"));

        KragmoorProcessor processor;
        processor.loadIntoBlock (1, liveCab);
        ASSERT_TRUE (kgmtest::waitForLoads (processor));

        std::optional<kgmtest::FileLoadHold> loadsHeld;
        const auto choose = [&]
        {
            if (! c.failsBeforeTheState)
            {
                loadsHeld.emplace (processor);
                ASSERT_TRUE (loadsHeld->waitUntilHolding());
            }

            processor.loadIntoBlock (1, brokenCab);

            if (c.failsBeforeTheState)
            {
                ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                                 { return ! processor.engine.isLoading (1); }));
                EXPECT_TRUE (processor.statusIsError.load());
            }
        };

        if (c.source == Source::file)
        {
            auto request = processor.askForState();
            choose();
            ASSERT_TRUE (loadStateAndWait (processor, std::move (request), stateFile));
        }
        else
        {
#if JUCE_LINUX
            kgmtest::BlockingFile held { slowFile };

            if (! held.isMade())
            {
                std::cout << "[ skipped  ] " << "the file system grants no lease, so no file can hold a host's read" << '\n';
                continue;
            }

            auto host = restoreOnHostThread (processor, &heldHostState);
            const bool reading = held.waitForReader ([this]
                                                     { return hostDone.load(); });
            EXPECT_TRUE (reading) << "the host's read never reached the held file";

            if (reading)
                choose();

            held.release();
            host.join();
#else
            continue;
#endif
        }

        loadsHeld.reset();
        ASSERT_TRUE (kgmtest::waitForLoads (processor));
        ASSERT_TRUE (kgmtest::pumpPostedMessages());

        // The state's file, not the live one the failed choice left behind.
        EXPECT_EQ (valueOf (processor, "gate"), hostGate);
        const auto cab = processor.engine.getBlock (1);
        ASSERT_TRUE (cab.has_value());
        EXPECT_EQ (cab->file, cabs[1].getFullPathName());
        EXPECT_TRUE (processor.engine.hasFile (1));

        const auto saved = hostsSave (processor);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (savedFile (*saved, 1), cabs[1].getFullPathName());

        if (c.failsBeforeTheState)
        {
            EXPECT_EQ (processor.getStatus(), readyStatus());
            EXPECT_FALSE (processor.statusIsError.load());
        }
        else
        {
            EXPECT_TRUE (processor.getStatus().startsWith (brokenCab.getFileName() + ": ")) << processor.getStatus();
            EXPECT_TRUE (processor.statusIsError.load());
        }
    }
}

// A block added after asking for a state of 24 blocks finds no room and is dropped; the
// selection that was on it goes where the state puts it, not to the state's block that now
// stands in its slot.
TEST_F (StateApplyTest, ASelectionOnABlockLeftOutGoesWhereTheStatePutsIt)
{
    constexpr int statesSelection = 5;
    juce::MemoryBlock withView;
    {
        KragmoorProcessor source;
        source.engine.setChain (blocksOf (kgm::BlockType::eq));
        source.selectBlock (statesSelection);
        source.getStateInformation (withView);
    }

    auto document = xmlOf (withView);
    ASSERT_NE (document, nullptr);
    document->deleteAllChildElementsWithTagName ("View");
    const auto withoutView = binaryOf (*document);

    struct Case
    {
        const char* label;
        const juce::MemoryBlock* state;
        int selected;
    };

    const Case cases[] = {
        { "a state with a view: its selection", &withView, statesSelection },
        { "a state without a view: its first block", &withoutView, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KragmoorProcessor processor;
        auto told = std::make_shared<bool> (false);

        // The state is asked for and waits behind the test's job while a reverb is added (and
        // selected) in slot 2, which the state holds too.
        {
            kgmtest::PresetWorkerHold hold (processor);
            ASSERT_TRUE (hold.waitUntilHolding());
            processor.loadState (xmlOf (*c.state), [told]
                                 { *told = true; });
            ASSERT_EQ (processor.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::back), 2);
            ASSERT_EQ (processor.getSelectedBlock(), 2);
        }

        ASSERT_TRUE (kgmtest::pumpUntil ([&told]
                                         { return *told; },
                                         60000));

        const auto blocks = processor.engine.getBlocks();
        ASSERT_EQ ((int) blocks.size(), numCabs);
        EXPECT_TRUE (std::all_of (blocks.begin(), blocks.end(), [] (const kgm::Block& b)
                                  { return b.type == kgm::BlockType::eq; }))
            << "the reverb found no room";
        EXPECT_EQ (processor.getSelectedBlock(), c.selected);
        EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Mehr als {0} Blöcke gehen nicht", { "24" }));
    }
}

// Whether an edit made after asking for a state counts is decided by the value: one undone to
// the value it had when the state was asked for counts as no change, however often the fields
// were looked at in between (an add or a remove looks at the chain). A file chosen anew counts
// as a choice even when it is the file the block had.
TEST_F (StateApplyTest, AnEditUndoneBeforeTheStateArrivesCountsAsNoChangeWhateverCameBetween)
{
    constexpr float presetAmpLevel = -3.0f, presetCabLevel = -4.0f;
    const auto presetCab = kgmtest::writeImpulseResponse (home.getChildFile ("Preset/cab.wav"));
    const auto liveCab = kgmtest::writeImpulseResponse (home.getChildFile ("Live/cab.wav"));

    // A preset of an amp and a cab, at levels of its own.
    const auto levels = home.getChildFile ("Presets/Levels.krag");
    {
        KragmoorProcessor source;
        source.engine.setLevel (0, presetAmpLevel);
        source.engine.setLevel (1, presetCabLevel);
        source.loadIntoBlock (1, presetCab);
        ASSERT_TRUE (kgmtest::waitForLoads (source));
        setValue (source, "gate", presetGate);
        ASSERT_EQ (kgmtest::savePresetAndWait (source, levels), "");
    }

    struct Between
    {
        const char* label;
        std::function<void (KragmoorProcessor&)> make;
    };

    // The live chain holds an equaliser in slot 2 too, which the preset does not have.
    const Between betweens[] = {
        { "nothing", [] (KragmoorProcessor&) {} },
        { "a block added", [] (KragmoorProcessor& p)
          { EXPECT_EQ (p.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::back), 3); } },
        { "a block removed", [] (KragmoorProcessor& p)
          { p.removeBlock (2); } },
    };

    const auto chooseAndWait = [] (KragmoorProcessor& p, const juce::File& file)
    {
        p.loadIntoBlock (1, file);
        EXPECT_TRUE (kgmtest::pumpUntil ([&p]
                                         { return ! p.engine.isLoading (1); }));
    };

    struct Gesture
    {
        const char* label;
        std::function<void (KragmoorProcessor&)> start, end;
        float ampLevel, gate;
        juce::File cab;
    };

    const Gesture gestures[] = {
        { "the amp's level turned and back", [] (KragmoorProcessor& p)
          { p.engine.setLevel (0, -9.0f); },
          [] (KragmoorProcessor& p)
          { p.engine.setLevel (0, 0.0f); },
          presetAmpLevel,
          presetGate,
          presetCab },
        { "the amp's level turned", [] (KragmoorProcessor& p)
          { p.engine.setLevel (0, -9.0f); },
          [] (KragmoorProcessor&) {},
          -9.0f,
          presetGate,
          presetCab },
        { "the gate turned and back", [] (KragmoorProcessor& p)
          { setValue (p, "gate", -70.0f); },
          [] (KragmoorProcessor& p)
          { setValue (p, "gate", -100.0f); },
          presetAmpLevel,
          presetGate,
          presetCab },
        { "another file chosen, then the live one again", [&] (KragmoorProcessor& p)
          { chooseAndWait (p, chosenCab); },
          [&] (KragmoorProcessor& p)
          { chooseAndWait (p, liveCab); },
          presetAmpLevel,
          presetGate,
          liveCab },
    };

    for (const auto& gesture : gestures)
    {
        for (const auto& between : betweens)
        {
            SCOPED_TRACE (juce::String (gesture.label) + ", with " + between.label + " in between");

            KragmoorProcessor processor;
            processor.loadIntoBlock (1, liveCab);
            ASSERT_EQ (processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::back), 2);
            ASSERT_TRUE (kgmtest::waitForLoads (processor));

            {
                kgmtest::PresetWorkerHold hold (processor);
                ASSERT_TRUE (hold.waitUntilHolding());
                processor.loadPreset (levels);
                gesture.start (processor);
                between.make (processor);
                gesture.end (processor);
            }

            ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                             { return ! processor.isLoadingPreset(); },
                                             60000));
            ASSERT_TRUE (kgmtest::waitForLoads (processor));

            const auto amp = processor.engine.getBlock (0);
            const auto cab = processor.engine.getBlock (1);
            ASSERT_TRUE (amp.has_value() && cab.has_value());
            EXPECT_EQ (amp->level, gesture.ampLevel);
            EXPECT_EQ (cab->level, presetCabLevel);
            EXPECT_EQ (cab->file, gesture.cab.getFullPathName());
            EXPECT_EQ (valueOf (processor, "gate"), gesture.gate);
        }
    }
}

// The read of a whole state that a later choice overtakes (a preset, a new preset, a host's
// state or a state file asked for later) stops within the response it converts, and changes
// nothing: the later choice plays about as soon as it would alone, also when it waits on the
// preset thread behind the overtaken read. The slow states hold 16 cabinets that each convert
// a one-second stereo response at 768 kHz (about 6 s in all).
TEST_F (StateApplyTest, AReadOvertakenByALaterChoiceStopsAndChangesNothing)
{
    constexpr int slowBlocks = 16;
    const auto fastCab = writeLongResponse (home.getChildFile ("Fast/fast.wav"), 99, 768000.0, 2);

    juce::MemoryBlock slowState;
    const auto slowPreset = home.getChildFile ("Presets/Slow.krag");
    {
        KragmoorProcessor source;
        auto blocks = blocksOf (kgm::BlockType::cab);
        blocks.resize (slowBlocks);
        source.engine.setChain (blocks);
        setValue (source, "gate", presetGate);
        ASSERT_EQ (kgmtest::savePresetAndWait (source, slowPreset), "");
        setValue (source, "gate", hostGate);
        source.getStateInformation (slowState);
    }

    for (auto* state : { &slowState, static_cast<juce::MemoryBlock*> (nullptr) })
    {
        auto document = state != nullptr ? xmlOf (*state) : juce::parseXML (slowPreset);
        ASSERT_NE (document, nullptr);

        for (int slot = 0; slot < slowBlocks; ++slot)
            giveFile (*document, slot, fastCab);

        if (state != nullptr)
            *state = binaryOf (*document);
        else
            ASSERT_TRUE (document->writeTo (slowPreset));
    }

    struct Case
    {
        Choice older, newer;
        float gate;
        int blocks;
        juce::String status;
    };

    const auto quickLoaded = i18n::trFormat ("Preset geladen: {0}", { "Quick" });
    const auto newSound = i18n::tr ("Neues Preset");

    const Case cases[] = {
        { Choice::slowPreset, Choice::quickPreset, quickPresetGate, 1, quickLoaded },
        { Choice::slowPreset, Choice::newPreset, -100.0f, 2, newSound },
        { Choice::slowPreset, Choice::quickHostState, quickHostGate, 1, readyStatus() },
        { Choice::slowPreset, Choice::quickStateFile, quickHostGate, 1, readyStatus() },
        { Choice::slowStateFile, Choice::quickPreset, quickPresetGate, 1, quickLoaded },
        { Choice::slowStateFile, Choice::newPreset, -100.0f, 2, newSound },
        { Choice::slowHostState, Choice::quickPreset, quickPresetGate, 1, quickLoaded },
        { Choice::slowHostState, Choice::quickStateFile, quickHostGate, 1, readyStatus() },
    };

    // A time bound missed only because the machine was busy holds on a second or third try; a
    // read that goes on to its end misses it every time. Every other check holds every try.
    constexpr int tries = 3;
    const auto bound = 2000.0 * slowdown;

    for (const auto& c : cases)
    {
        const auto label = juce::String (labelOf (c.older)) + ", then " + labelOf (c.newer);
        SCOPED_TRACE (label);

        for (int attempt = 1; attempt <= tries; ++attempt)
        {
            KragmoorProcessor processor;
            ChoiceRun run (processor, slowPreset, quickPreset, slowState, quickHostState, [&] (const juce::MemoryBlock& state)
                           { return restoreOnHostThread (processor, &state); });

            // The newer choice comes once the slow read is well under way.
            run.choose (c.older);
            ASSERT_TRUE (waitUntilBusy (c.older == Choice::slowHostState ? hostThreadName : "Kragmoor Preset", 200.0));

            const auto asked = Clock::now();
            run.choose (c.newer);

            // Over: the newer choice plays, and the slow read has ended.
            ASSERT_TRUE (run.waitUntilOver());
            const auto taken = millisecondsSince (asked);

            ASSERT_TRUE (kgmtest::waitForLoads (processor));
            ASSERT_TRUE (kgmtest::pumpPostedMessages());

            EXPECT_EQ (valueOf (processor, "gate"), c.gate);
            EXPECT_EQ ((int) processor.engine.getBlocks().size(), c.blocks);
            EXPECT_EQ (processor.getStatus(), c.status);

            if (taken < bound)
                break;

            if (attempt == tries)
                ADD_FAILURE() << "the slow read went on for " << taken << " ms after it was overtaken (on every one of " << tries << " tries), bound " << bound << " ms";
            else
                std::cout << "[ late     ] " << label << ", try " << attempt << ": " << taken << " ms\n";
        }
    }
}

namespace
{
/** A step of a case in which a later choice fails. The reads of the preset worker wait until
    the case lets them go, so that each choice comes while those before it are on their way. */
enum class Step
{
    preset,     ///< the quick preset
    newPreset,  ///< a new preset (behind the preset)
    hostState,  ///< the host's quick state, its read held on a file until the next choice
    stateFile,  ///< the quick state file, read and handed over
    badFile,    ///< a state file whose read fails at fileFails, and again whenever it is read
    fileFails,  ///< the bad file's read fails
    badPreset,  ///< a file that is no preset
    workerRuns, ///< the worker runs what waits, but what it tells is not heard yet
    readsEnd,   ///< every read on its way ends, and what it tells is heard
    turnOutput, ///< a knob turned
    turnInput,  ///< another knob turned
    nothingYet  ///< the sound is still the one from before the first choice
};

constexpr float turnedInput = 6.0f;

/** The choices of one case, made as the player, a host and the standalone program's state
    files make them. */
class FailureRun
{
public:
    struct Files
    {
        const juce::File& quickPreset;
        const juce::File& badPreset;
        const juce::MemoryBlock& stateFile;
        const juce::MemoryBlock& heldHostState; // its read waits for `heldFile`
        const juce::File& heldFile;
    };

    /** `restore` restores a host's state on a thread of its own, returning once the host
        has asked for it; `hostDone` is raised when the host's call returned. */
    FailureRun (KragmoorProcessor& p, Files f, std::function<std::thread (const juce::MemoryBlock&)> restore, const std::atomic<bool>& done)
        : processor (p)
        , files (f)
        , restoreOnHostThread (std::move (restore))
        , hostDone (done)
    {
    }

    ~FailureRun()
    {
        letHostGo();
        shared->gone = true;
    }

    /** Takes a step; false when the case cannot go on. */
    [[nodiscard]] bool take (Step step)
    {
        switch (step)
        {
            case Step::preset:
                return holdWorker() && chose ([this]
                                              { processor.loadPreset (files.quickPreset); });
            case Step::newPreset:
                return holdWorker() && chose ([this]
                                              { processor.newPreset(); });
            case Step::badPreset:
                return holdWorker() && chose ([this]
                                              { processor.loadPreset (files.badPreset); });
            case Step::stateFile:
                return holdWorker() && chose ([this]
                                              { processor.loadState (processor.askForState(), xmlOf (files.stateFile)); });
            case Step::badFile:
                // Read again when the turn comes back to it, it fails again, later.
                return chose ([this]
                              {
                                  ++shared->fileReads;
                                  badFile = processor.askForState ([s = shared, &p = processor] (StateRequest renewed)
                                                                   {
                                                                       ++s->fileReads;
                                                                       ++s->failuresToCome;
                                                                       juce::MessageManager::callAsync ([s, &p, renewed]
                                                                                                        {
                                                                                                            --s->failuresToCome;
                                                                                                            if (! s->gone)
                                                                                                                p.stateFailed (renewed); });
                                                                       return true; }); });
            case Step::fileFails:
                processor.stateFailed (badFile);
                return true;
            case Step::hostState:
                return holdHost();
            case Step::workerRuns:
                worker.reset();
                return holdWorker();
            case Step::readsEnd:
                return settle();
            case Step::turnOutput:
                setValue (processor, "output", turnedOutput);
                return true;
            case Step::turnInput:
                setValue (processor, "input", turnedInput);
                return true;
            case Step::nothingYet:
                EXPECT_EQ (valueOf (processor, "gate"), -100.0f) << "a choice overtaken came in";
                return true;
        }

        return false;
    }

    /** Lets every read go on and waits until no choice is on its way or comes back any more;
        false when that took too long. */
    [[nodiscard]] bool settle()
    {
        letHostGo();
        worker.reset();

        for (int round = 0; round < 20; ++round)
        {
            const auto before = KragmoorProcessorTestAccess::newestChoice (processor);
            kgmtest::PresetWorkerHold drained (processor);

            if (! drained.waitUntilHolding())
                return false;

            drained.release();

            if (! kgmtest::pumpPostedMessages())
                return false;

            if (shared->failuresToCome == 0 && ! processor.isLoadingPreset() && KragmoorProcessorTestAccess::newestChoice (processor) == before)
                return true;
        }

        return false;
    }

    /** How often the bad file was read. */
    [[nodiscard]] int fileReads() const noexcept { return shared->fileReads; }

    /** Whether the file system holds a host's read on a file (a lease); without it the cases
        of a host's state cannot run. */
    [[nodiscard]] bool canHoldAHost() const { return held.isMade(); }

private:
    /** What the bad file's reads share with the messages they post, which may come late. */
    struct Shared
    {
        int fileReads = 0;
        int failuresToCome = 0;
        bool gone = false;
    };

    template <typename Choose>
    bool chose (Choose&& choose)
    {
        choose();

        // A held host goes on once the choice after it is made: its read stops.
        letHostGo();
        return true;
    }

    bool holdWorker()
    {
        if (! worker.has_value())
            worker.emplace (processor);

        return worker->waitUntilHolding();
    }

    bool holdHost()
    {
        host = restoreOnHostThread (files.heldHostState);
        const bool reading = held.waitForReader ([this]
                                                 { return hostDone.load(); });
        EXPECT_TRUE (reading) << "the host's read never reached the held file";
        return reading;
    }

    void letHostGo()
    {
        held.release();

        if (host.joinable())
            host.join();
    }

    KragmoorProcessor& processor;
    Files files;
    std::function<std::thread (const juce::MemoryBlock&)> restoreOnHostThread;
    const std::atomic<bool>& hostDone;
    kgmtest::BlockingFile held { files.heldFile };
    std::thread host;
    std::optional<kgmtest::PresetWorkerHold> worker;
    StateRequest badFile;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};
} // namespace

// A choice that fails before it is put in place (a state file that cannot be read, a file
// that is no preset) hands the turn back to the newest choice it overtook that has not failed,
// whose read stopped: that one comes back, read again, as if the failed choice had never been
// made, with what the user changed after asking for it. A failure the status line tells (no
// preset) stays there, and the choice that comes back says nothing; a file's failure is told
// by its alert (in the program), and the choice that comes back speaks as ever. A failure of a
// choice overtaken in turn brings nothing back; such a choice is asked again when the turn
// comes back to it. A choice made after the failure overtakes the one that came back.
TEST_F (StateApplyTest, AChoiceThatFailsHandsTheTurnBackToTheChoiceItOvertook)
{
    const auto badPreset = home.getChildFile ("Presets/Bad.krag");
    ASSERT_TRUE (badPreset.replaceWithText ("not a preset"));

    // The host's quick state, whose read waits on a held file in place of its cab's.
    const auto heldFile = home.getChildFile ("Held/held.wav");
    ASSERT_TRUE (heldFile.getParentDirectory().createDirectory());
    auto document = xmlOf (quickHostState);
    ASSERT_NE (document, nullptr);
    giveFile (*document, 0, heldFile);
    const auto heldHostState = binaryOf (*document);

    struct Expected
    {
        float gate;
        int blocks;
        juce::String preset, status;
        bool error;
        float output = 0.0f, input = 0.0f;
    };

    const auto quickPath = quickPreset.getFullPathName();
    const auto quickLoaded = i18n::trFormat ("Preset geladen: {0}", { "Quick" });
    const auto refused = i18n::trFormat ("Kein Kragmoor-Preset: {0}", { badPreset.getFileName() });

    const Expected presetBack { quickPresetGate, 1, quickPath, quickLoaded, false };
    const Expected presetBackQuietly { quickPresetGate, 1, quickPath, refused, true };
    const Expected stateBack { quickHostGate, 1, {}, readyStatus(), false };
    const Expected stateBackQuietly { quickHostGate, 1, {}, refused, true };
    const Expected newPresetBack { -100.0f, 2, {}, i18n::tr ("Neues Preset"), false };
    const Expected turnedKnobsKept { quickPresetGate, 1, quickPath, quickLoaded, false, turnedOutput, turnedInput };

    struct Case
    {
        const char* label;
        std::vector<Step> steps;
        Expected expected;
        int fileReads;
    };

    using S = Step;
    const Case cases[] = {
        { "a preset, then a state file that fails", { S::preset, S::badFile, S::fileFails }, presetBack, 1 },
        { "a preset, then a state file that fails once the preset's read has stopped", { S::preset, S::badFile, S::readsEnd, S::nothingYet, S::fileFails }, presetBack, 1 },
        { "a preset, a knob, a state file that fails, another knob", { S::preset, S::turnOutput, S::badFile, S::turnInput, S::fileFails }, turnedKnobsKept, 1 },
        { "a new preset behind a preset, then a state file that fails", { S::preset, S::newPreset, S::badFile, S::fileFails }, newPresetBack, 1 },
        { "a host's state, then a state file that fails", { S::hostState, S::badFile, S::fileFails }, stateBack, 1 },
        { "a state file, then a state file that fails", { S::stateFile, S::badFile, S::fileFails }, stateBack, 1 },
        { "a state file, then a file that is no preset", { S::stateFile, S::badPreset }, stateBackQuietly, 0 },
        { "a host's state, then a file that is no preset", { S::hostState, S::badPreset }, stateBackQuietly, 0 },
        // Three: the bad file, overtaken before its failure counts, is read again and fails.
        { "a preset, a state file that fails, then a file that is no preset", { S::preset, S::badFile, S::badPreset, S::fileFails }, presetBackQuietly, 2 },
        { "a preset, a state file that fails at once, then a file that is no preset", { S::preset, S::badFile, S::fileFails, S::badPreset }, presetBackQuietly, 1 },
        // A later choice that succeeds wins as ever.
        { "a file that is no preset, then a state file", { S::badPreset, S::stateFile }, stateBack, 0 },
        { "a file that is no preset, found before a state file is chosen", { S::badPreset, S::workerRuns, S::stateFile }, stateBack, 0 },
        { "a preset, a state file that fails, then a state file", { S::preset, S::badFile, S::fileFails, S::stateFile }, stateBack, 1 },
        { "a preset, a state file, then a state file before the first fails", { S::preset, S::badFile, S::stateFile, S::fileFails }, stateBack, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        KragmoorProcessor processor;
        FailureRun run (
            processor,
            { quickPreset, badPreset, quickHostState, heldHostState, heldFile },
            [&] (const juce::MemoryBlock& state)
            { return restoreOnHostThread (processor, &state); },
            hostDone);

        if (std::find (c.steps.begin(), c.steps.end(), Step::hostState) != c.steps.end() && ! run.canHoldAHost())
        {
            std::cout << "[ skipped  ] " << c.label << ": the file system grants no lease, so no file can hold a host's read" << '\n';
            continue;
        }

        for (const auto step : c.steps)
            ASSERT_TRUE (run.take (step));

        ASSERT_TRUE (run.settle());
        ASSERT_TRUE (kgmtest::waitForLoads (processor));
        ASSERT_TRUE (kgmtest::pumpPostedMessages());

        const auto& e = c.expected;
        EXPECT_EQ (valueOf (processor, "gate"), e.gate);
        EXPECT_EQ (valueOf (processor, "output"), e.output);
        EXPECT_EQ (valueOf (processor, "input"), e.input);
        EXPECT_EQ ((int) processor.engine.getBlocks().size(), e.blocks);
        EXPECT_EQ (processor.getView().preset, e.preset);
        EXPECT_EQ (processor.getStatus(), e.status);
        EXPECT_EQ (processor.statusIsError.load(), e.error);
        EXPECT_EQ (run.fileReads(), c.fileReads);

        // What the host saves now is what plays.
        const auto saved = hostsSave (processor);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (savedValue (*saved, "gate"), e.gate);
        EXPECT_EQ (savedBlockCount (*saved), e.blocks);
    }
}
