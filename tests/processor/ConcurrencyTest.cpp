// A host may save and restore the plug-in state on a thread of its own while the editor reads
// and edits the chain and the view on the message thread and the audio thread plays. These
// tests run all three at once; built with -DKGM_SANITIZE=thread they also show that no data
// race is left between them.

#include "ProcessorTestSupport.h"
#include "support/EngineAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <set>
#include <thread>

namespace
{
using ViewState = KragmoorProcessor::ViewState;

/** Writes view fields that all carry the number `n`, so a reader can tell a view written whole
    from one mixed out of two writes. */
void tieView (ViewState& view, int n)
{
    const juce::String number (n);
    view.browserRoot = "/views/" + number;
    view.tunerTuning = "tuning " + number;
    view.tunerA4 = 430.0f + (float) (n % 21);
    view.t3kList = n % 5;
    view.t3kGear = "gear " + number;
    view.preset = "/presets/" + number + ".krag";
}

/** The number the view's fields were written with, or -1 when they disagree. */
int tieOf (const ViewState& view)
{
    ViewState expected;
    const int n = view.browserRoot.fromLastOccurrenceOf ("/", false, false).getIntValue();
    tieView (expected, n);

    const bool whole = view.browserRoot == expected.browserRoot && view.tunerTuning == expected.tunerTuning
                       && view.tunerA4 == expected.tunerA4 && view.t3kList == expected.t3kList
                       && view.t3kGear == expected.t3kGear && view.preset == expected.preset;
    return whole ? n : -1;
}

/** The view a state document holds, read attribute by attribute. */
ViewState viewOfDocument (const juce::XmlElement& root)
{
    ViewState view;

    if (const auto* element = root.getChildByName ("View"))
    {
        view.browserRoot = element->getStringAttribute ("browserRoot");
        view.tunerTuning = element->getStringAttribute ("tunerTuning");
        view.tunerA4 = (float) element->getDoubleAttribute ("tunerA4");
        view.t3kList = element->getIntAttribute ("t3kList");
        view.t3kGear = element->getStringAttribute ("t3kGear");
        view.preset = element->getStringAttribute ("preset");
    }

    return view;
}

/** What a chain must look like whoever changed it last: at most 24 blocks, each id once and
    within 0 .. 23, ordered by lane. */
bool isWellFormed (const std::vector<kgm::Block>& blocks)
{
    std::set<int> ids;
    int lane = 0;

    for (const auto& block : blocks)
    {
        if (block.id < 0 || block.id >= kgm::AmpEngine::maxBlocks || ! ids.insert (block.id).second || (int) block.lane < lane)
            return false;

        lane = (int) block.lane;
    }

    return blocks.size() <= (size_t) kgm::AmpEngine::maxBlocks;
}

/** The same test on the ids a state document's chain holds. */
bool isWellFormed (const juce::XmlElement& root)
{
    const auto* chain = root.getChildByName ("Chain");

    if (chain == nullptr)
        return false;

    std::set<int> ids;

    for (const auto* block : chain->getChildIterator())
        if (const int id = block->getIntAttribute ("slot", -1); id < 0 || id >= kgm::AmpEngine::maxBlocks || ! ids.insert (id).second)
            return false;

    return ids.size() <= (size_t) kgm::AmpEngine::maxBlocks;
}

class ConcurrencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = kgmtest::TestEnvironment::root().getChildFile ("concurrency");
        folder.deleteRecursively();
        model = kgmtest::copyModel ("lstm.nam", folder, "lead.nam");
        roomResponse = kgmtest::writeImpulseResponse (folder.getChildFile ("room.wav"));
        hallResponse = kgmtest::writeImpulseResponse (folder.getChildFile ("hall.wav"), 44100.0, 2048);
    }

    /** A state document of its own for each `n`: different chains with models and responses
        to load, and a view tied to 1000 + n. */
    juce::MemoryBlock makeState (int n)
    {
        KragmoorProcessor source;
        source.engine.setChain ({});

        const int amp = source.engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
        const int cab = source.engine.addBlock (kgm::BlockType::cab, n % 2 == 0 ? kgm::Lane::front : kgm::Lane::back, -1);
        source.engine.addBlock (kgm::BlockType::eq, kgm::Lane::branchA, -1);

        for (int i = 0; i < n; ++i)
            source.engine.addBlock (i % 2 == 0 ? kgm::BlockType::delay : kgm::BlockType::reverb, (kgm::Lane) (i % 4), -1);

        if (n % 3 != 2)
            source.loadIntoBlock (amp, model);
        source.loadIntoBlock (cab, n % 2 == 0 ? roomResponse : hallResponse);
        EXPECT_TRUE (kgmtest::waitForLoads (source));

        source.editView ([n] (ViewState& view)
                         { tieView (view, 1000 + n); });

        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }

    /** A state of parameters only, each at the same place `proportion` (0 .. 1) of its range. */
    static juce::MemoryBlock parametersOnlyState (float proportion)
    {
        KragmoorProcessor source;
        juce::XmlElement root ("Kragmoor");

        for (auto* parameter : source.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                auto* element = root.createNewChildElement ("PARAM");
                element->setAttribute ("id", ranged->getParameterID());
                element->setAttribute ("value", (double) ranged->convertFrom0to1 (proportion));
            }
        }

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (root, state);
        return state;
    }

    juce::File folder, model, roomResponse, hallResponse;
};

/** The audio thread: plays blocks of a sine until told to stop, with a pause after each as a
    device's callbacks have, and notes any output that is not a finite number. With
    `bypassEveryOther` every other block goes through the host's bypass. */
struct Player
{
    explicit Player (KragmoorProcessor& p)
        : processor (p)
    {
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (! stop.load())
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.0575)
                buffer.setSample (0, i, 0.25f * (float) std::sin (phase));
            buffer.clear (1, 0, buffer.getNumSamples());

            if (bypassEveryOther.load() && blocks.load() % 2 == 1)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;

            ++blocks;

            // A device calls back about every 5 ms; a loop without pauses would hold the
            // runtime lock nearly all the time, which no real audio thread does.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    KragmoorProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<bool> bypassEveryOther { false };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
};
} // namespace

TEST_F (ConcurrencyTest, EditorHostAndAudioThreadsShareTheChainAndTheView)
{
    constexpr int numStates = 4;
    constexpr int restores = 40;

    std::vector<juce::MemoryBlock> states;
    for (int n = 0; n < numStates; ++n)
        states.push_back (makeState (n));

    KragmoorProcessor processor;
    processor.setPlayConfigDetails (1, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    processor.editView ([] (ViewState& view)
                        { tieView (view, 0); });

    Player player (processor);
    std::thread audio ([&player]
                       { player.run(); });

    // The host: restores and saves states on its own thread; every saved document must hold
    // a whole view and a well-formed chain.
    std::atomic<bool> hostDone { false };
    std::atomic<int> tornViews { 0 }, brokenChains { 0 }, saves { 0 };

    std::thread host ([&]
                      {
                          for (int i = 0; i < restores; ++i)
                          {
                              const auto& state = states[(size_t) (i % numStates)];
                              processor.setStateInformation (state.getData(), (int) state.getSize());

                              juce::MemoryBlock saved;
                              processor.getStateInformation (saved);

                              if (auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
                              {
                                  tornViews += tieOf (viewOfDocument (*xml)) < 0 ? 1 : 0;
                                  brokenChains += isWellFormed (*xml) ? 0 : 1;
                                  ++saves;
                              }
                          }

                          hostDone = true; });

    // The editor, on the message thread: what its panels and the block bar do, as fast as it
    // can, taking in the host's changes and the finished model loads between steps.
    std::mt19937 random (7);
    int edits = 0, tornReads = 0, brokenReads = 0;

    while (! hostDone.load() || edits < 200)
    {
        const auto blocks = processor.engine.getBlocks();
        brokenReads += isWellFormed (blocks) ? 0 : 1;
        tornReads += tieOf (processor.getView()) < 0 ? 1 : 0;

        const int id = blocks.empty() ? 0 : blocks[random() % blocks.size()].id;

        switch (random() % 12)
        {
            case 0:
                processor.addBlock ((int) (random() % 5), (int) (random() % 4));
                break;
            case 1:
                processor.removeBlock (id);
                break;
            case 2:
                processor.engine.moveBlock (id, (kgm::Lane) (random() % 4), (int) (random() % 4) - 1);
                break;
            case 3:
                processor.engine.setLevel (id, -(float) (random() % 24));
                processor.engine.setOn (id, random() % 2 == 0);
                break;
            case 4:
                processor.engine.setBand (id, (int) (random() % 8), kgm::EqBand {});
                processor.engine.setFxValue (id, (int) (random() % 10), 0.5f);
                break;
            case 5:
                processor.selectBlock (id);
                (void) processor.getSelectedBlock();
                break;
            case 6:
            {
                const int n = (int) (random() % 1000);
                processor.editView ([n] (ViewState& view)
                                    { tieView (view, n); });
                break;
            }
            case 7:
                (void) processor.engine.namInfo (id);
                (void) processor.engine.irInfo (id);
                (void) processor.engine.hasFile (id);
                (void) processor.engine.pendingFile (id);
                (void) processor.engine.copyChain();
                break;
            case 8:
                processor.engine.duplicateBlock (id);
                break;
            case 9:
                if (const auto block = processor.engine.getBlock (id); block.has_value() && block->type == kgm::BlockType::cab)
                    processor.loadIntoBlock (id, random() % 2 == 0 ? roomResponse : hallResponse);
                break;
            case 10:
                if (const auto block = processor.engine.getBlock (id); block.has_value() && block->type == kgm::BlockType::amp)
                    processor.loadIntoBlock (id, model);
                break;
            default:
                (void) processor.engine.blocksInLane ((kgm::Lane) (random() % 4));
                break;
        }

        ++edits;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();
    EXPECT_TRUE (kgmtest::waitForLoads (processor, 60000));
    EXPECT_TRUE (kgmtest::pumpPostedMessages());

    player.stop = true;
    audio.join();

    EXPECT_EQ (saves.load(), restores);
    EXPECT_EQ (tornViews.load(), 0) << "a saved view mixed two writes";
    EXPECT_EQ (brokenChains.load(), 0) << "a saved chain was torn";
    EXPECT_EQ (tornReads, 0) << "the editor read a view mixed out of two writes";
    EXPECT_EQ (brokenReads, 0) << "the editor read a torn chain";
    EXPECT_TRUE (isWellFormed (processor.engine.getBlocks()));
    EXPECT_TRUE (player.finite.load());
    EXPECT_GT (player.blocks.load(), 0);
}

TEST_F (ConcurrencyTest, WholeStatesFromEveryThreadAtOnceThenTheProcessorGoes)
{
    // Every kind of whole state at once: the window's edits, presets, new presets and saves on
    // the message thread (whose timer also writes the parameters into their tree), a host
    // saving and a host restoring on threads of their own, the audio thread bypassed and not;
    // then the processor goes with work still under way. Built with -DKGM_SANITIZE=thread this
    // shows that no thread reads the parameter tree while another replaces or writes it.
    constexpr int restores = 40;
    constexpr int parameterRestores = 25; // after each whole restore: short, so many meet the tree's timer
    constexpr int saves = 80;
    constexpr int editorRounds = 160;

    const std::vector<juce::MemoryBlock> states { makeState (0), makeState (1) };
    const std::vector<juce::MemoryBlock> parameterStates { parametersOnlyState (0.0f), parametersOnlyState (1.0f) };
    const juce::File presets[] = { folder.getChildFile ("Presets/A.krag"), folder.getChildFile ("Presets/B.krag") };

    for (size_t i = 0; i < states.size(); ++i)
    {
        KragmoorProcessor source;
        source.setStateInformation (states[i].getData(), (int) states[i].getSize());
        ASSERT_EQ (kgmtest::savePresetAndWait (source, presets[i]), "");
    }

    auto processor = std::make_unique<KragmoorProcessor>();
    processor->setPlayConfigDetails (1, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    Player player (*processor);
    player.bypassEveryOther = true;
    std::thread audio ([&player]
                       { player.run(); });

    std::atomic<int> hostsDone { 0 }, brokenSaves { 0 };

    std::thread saver ([&]
                       {
                           for (int i = 0; i < saves; ++i)
                           {
                               juce::MemoryBlock saved;
                               processor->getStateInformation (saved);
                               const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
                               brokenSaves += xml != nullptr && isWellFormed (*xml) ? 0 : 1;
                           }

                           ++hostsDone; });

    std::thread restorer ([&]
                          {
                              for (int i = 0; i < restores; ++i)
                              {
                                  const auto& state = states[(size_t) i % states.size()];
                                  processor->setStateInformation (state.getData(), (int) state.getSize());

                                  for (int j = 0; j < parameterRestores; ++j)
                                  {
                                      const auto& values = parameterStates[(size_t) j % parameterStates.size()];
                                      processor->setStateInformation (values.getData(), (int) values.getSize());
                                  }
                              }

                              ++hostsDone; });

    // The window, on the message thread: each step of it, with the message loop (and so the
    // parameter tree's timer) running in between.
    std::mt19937 random (11);
    const auto parameters = processor->getParameters();

    for (int round = 0; round < editorRounds || hostsDone.load() < 2; ++round)
    {
        const auto blocks = processor->engine.getBlocks();
        const int id = blocks.empty() ? 0 : blocks[random() % blocks.size()].id;

        switch (round % 8)
        {
            case 0:
            case 4:
                parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) (random() % 101) / 100.0f);
                break;
            case 1:
                processor->loadPreset (presets[random() % 2]);
                break;
            case 2:
                processor->newPreset();
                break;
            case 3:
                processor->savePreset (folder.getChildFile ("Presets/Saved" + juce::String (round % 3) + ".krag"));
                break;
            case 5:
                processor->engine.setLevel (id, -(float) (random() % 24));
                break;
            case 6:
                processor->addBlock ((int) (random() % 5), (int) (random() % 4));
                break;
            default:
                processor->removeBlock (id);
                break;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    saver.join();
    restorer.join();
    EXPECT_TRUE (isWellFormed (processor->engine.getBlocks()));

    // The processor goes with presets still loading or saving; the audio thread has stopped,
    // as a host stops it first.
    player.stop = true;
    audio.join();
    processor.reset();
    EXPECT_TRUE (kgmtest::pumpPostedMessages());

    EXPECT_EQ (brokenSaves.load(), 0) << "a host's save was torn";
    EXPECT_TRUE (player.finite.load());
    EXPECT_GT (player.blocks.load(), 0);
}

TEST_F (ConcurrencyTest, AReferencePitchThatIsNoNumberReadsAsItsDefault)
{
    struct Case
    {
        const char* stored;
        float expected;
    };

    const Case cases[] = {
        { "nan", 440.0f },
        { "NaN", 440.0f },
        { "inf", 440.0f },
        { "-inf", 440.0f },
        { "1e999", 440.0f }, // too large for a double: read as infinite
        { "500", 450.0f },
        { "100", 430.0f },
        { "441.5", 441.5f },
    };

    for (const auto& c : cases)
    {
        KragmoorProcessor processor;
        processor.editView ([] (ViewState& view)
                            { view.tunerA4 = 432.0f; });

        juce::XmlElement root ("Kragmoor");
        root.createNewChildElement ("View")->setAttribute ("tunerA4", c.stored);

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (root, state);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        const auto a4 = processor.getView().tunerA4;
        EXPECT_TRUE (std::isfinite (a4)) << c.stored;
        EXPECT_EQ (a4, c.expected) << c.stored;
    }
}

#if JUCE_LINUX
TEST_F (ConcurrencyTest, ImpulseResponsesAreReadWithoutHoldingTheChain)
{
    const auto slowPath = folder.getChildFile ("slow.wav").getFullPathName();

    struct Case
    {
        const char* label;
        std::function<void (kgm::AmpEngine&, int cab)> read;
        std::vector<int> idsAfter;
        int loadingBlock; // the block whose response is read on the loader thread, or -1 when the call reads it
    };

    const Case cases[] = {
        { "a cab load", [&] (kgm::AmpEngine& engine, int cab)
          { engine.loadFile (cab, juce::File (slowPath)); },
          { 0, 1 },
          1 },
        { "a new chain", [&] (kgm::AmpEngine& engine, int)
          {
              kgm::Block block;
              block.id = 5;
              block.type = kgm::BlockType::cab;
              block.file = slowPath;
              engine.setChain ({ block });
          },
          { 5 },
          -1 },
        { "a duplicate", [&] (kgm::AmpEngine& engine, int cab)
          {
              kgm::AmpEngineTestAccess::blocks (engine)[1].file = slowPath;
              engine.duplicateBlock (cab);
          },
          { 0, 1, 2 },
          2 },
    };

    for (const auto& c : cases)
    {
        // A lease holds one reader only: each case gets a fresh one.
        kgmtest::BlockingFile slow { juce::File (slowPath) };

        if (! slow.isMade())
            GTEST_SKIP() << "the file system grants no lease, so no file can hold its reader";

        kgm::AmpEngine engine;
        engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
        const int cab = engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);

        std::atomic<bool> finished { false };
        std::thread reader ([&]
                            {
                                c.read (engine, cab);
                                finished = true; });

        // A load into one block returns at once and reads on the loader thread; its result is
        // installed only when the message loop runs, which it does not here.
        const auto readerDone = [&]
        { return finished.load() && (c.loadingBlock < 0 || ! engine.isLoading (c.loadingBlock)); };

        if (! slow.waitForReader (readerDone))
        {
            reader.join();
            GTEST_SKIP() << "the response reader never opened the file (it may check the file's size first); "
                            "nothing to observe with this file";
        }

        // The reader now waits for the file's bytes. Edits and queries of the chain must not
        // wait for it; if they did, this would time out.
        auto meanwhile = std::async (std::launch::async, [&engine]
                                     {
                                         engine.setLevel (0, -3.0f);
                                         (void) engine.hasFile (1);
                                         return engine.getBlocks(); });

        const bool answered = meanwhile.wait_for (std::chrono::milliseconds (kgmtest::eventWaitMilliseconds)) == std::future_status::ready;
        EXPECT_TRUE (answered) << c.label << ": the chain waited for the file";

        if (answered)
        {
            // Until the file is read the old chain stands, whole (a duplicate's copy stands
            // beside it, its file still loading).
            const auto during = meanwhile.get();
            ASSERT_EQ (during.size(), c.loadingBlock == 2 ? 3u : 2u) << c.label;
            EXPECT_EQ (during[0].level, -3.0f) << c.label;
        }

        slow.release();
        reader.join();

        if (c.loadingBlock >= 0)
        {
            EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                             { return ! engine.isLoading (c.loadingBlock); },
                                             10000))
                << c.label;
        }

        std::vector<int> ids;
        for (const auto& block : engine.getBlocks())
            ids.push_back (block.id);

        EXPECT_EQ (ids, c.idsAfter) << c.label;
        EXPECT_FALSE (engine.hasFile (c.idsAfter.back())) << c.label << ": an empty file loads nothing";
    }
}

// A response read on the loader thread may wait for its file (a slow network share); the
// engine's end neither waits for it nor leaves its thread behind once the file answers.
TEST_F (ConcurrencyTest, DestroyingAnEngineWhoseResponseWaitsForItsFileNeitherWaitsNorLeavesAThread)
{
    const juce::File slowFile (folder.getChildFile ("slow.wav"));
    kgmtest::BlockingFile slow { slowFile };

    if (! slow.isMade())
        GTEST_SKIP() << "the file system grants no lease, so no file can hold its reader";

    const auto loadersBefore = kgmtest::threadsNamed ("Kragmoor Laden").size();
    auto engine = std::make_unique<kgm::AmpEngine>();
    const int cab = engine->addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return kgmtest::threadsNamed ("Kragmoor Laden").size() == loadersBefore + 1; },
                                     10000));

    auto reported = std::make_shared<std::atomic<bool>> (false);
    engine->loadFile (cab, slowFile, [reported] (const kgm::LoadResult&)
                      { reported->store (true); });

    if (! slow.waitForReader ([]
                              { return false; }))
        GTEST_SKIP() << "the response reader never opened the file; nothing to observe with this file";

    const auto started = std::chrono::steady_clock::now();
    engine.reset();
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count(), 3000);

    // The file answers: the read finds its engine gone, stops, and its thread ends.
    slow.release();
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return kgmtest::threadsNamed ("Kragmoor Laden").size() == loadersBefore; },
                                     10000));
    EXPECT_TRUE (kgmtest::pumpPostedMessages());
    EXPECT_FALSE (reported->load());
}
#endif
