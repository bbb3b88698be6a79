// Relinking loads the picked file into its block at once and walks the picked file's folder for
// the other blocks' missing files on the relink worker. To see what happens while that walk
// runs, a test holds the worker with a job of its own (RelinkWorkerHold): the search queued
// behind it has not yet started, and whatever the test does meanwhile comes before its result.

#include "ProcessorTestSupport.h"
#include "services/Translation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using kgmtest::TestEnvironment;

/** A state whose three blocks all miss their files: two amps and a cab. */
juce::MemoryBlock stateMissingThreeFiles()
{
    juce::XmlElement root ("Kragmoor");
    auto* chain = root.createNewChildElement ("Chain");
    chain->setAttribute ("eqVersion", 2);

    const auto addBlock = [chain] (int slot, const char* type, const char* file)
    {
        auto* block = chain->createNewChildElement ("Block");
        block->setAttribute ("slot", slot);
        block->setAttribute ("type", type);
        block->setAttribute ("file", file);
    };

    addBlock (0, "amp", "/old/a.nam");
    addBlock (1, "amp", "/old/b.nam");
    addBlock (2, "cab", "/old/c.wav");

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (root, state);
    return state;
}

void restore (KragmoorProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

juce::String relinkedText (int count)
{
    return i18n::trFormat ("Neu verknüpft: {0} und {1} weitere aus demselben Ordner", { "a.nam", juce::String (count) });
}

class RelinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        i18n::setLanguage ("en");
        const auto home = kgmtest::freshMachine();

        // The files moved to a new folder, one of them below it under another letter case.
        const auto moved = home.getChildFile ("New");
        a = kgmtest::copyModel ("lstm.nam", moved, "a.nam");
        b = kgmtest::copyModel ("lstm.nam", moved.getChildFile ("sub"), "B.NAM");
        c = kgmtest::writeImpulseResponse (moved.getChildFile ("c.wav"));
        other = kgmtest::copyModel ("lstm.nam", home.getChildFile ("Other"), "other.nam");

        restore (*processor, stateMissingThreeFiles());
        ASSERT_TRUE (processor->statusIsError);
        ASSERT_EQ (processor->engine.getBlock (1)->missingFile, "/old/b.nam");
    }

    /** Relinks block 0 to a.nam while the walk is held, lets `meanwhile` act, then lets the walk
        go on and waits until its result and every load are in. */
    void relinkWhile (const std::function<void()>& meanwhile)
    {
        kgmtest::RelinkWorkerHold hold (*processor);
        ASSERT_TRUE (hold.waitUntilHolding());

        // Every load's own message comes before the search's result.
        const auto loadsDone = [this]
        {
            return kgmtest::pumpUntil ([this]
                                       {
                                           for (const auto& block : processor->engine.getBlocks())
                                               if (processor->engine.isLoading (block.id))
                                                   return false;
                                           return true; },
                                       20000);
        };

        processor->relink (0, a);
        ASSERT_TRUE (loadsDone());

        // Held, the walk has given nothing to the other blocks yet.
        for (const int id : { 1, 2 })
            ASSERT_EQ (processor->engine.getBlock (id)->file, "") << id;

        meanwhile();
        ASSERT_TRUE (loadsDone());

        hold.release();
        ASSERT_TRUE (kgmtest::waitForLoads (*processor));
    }

    std::unique_ptr<KragmoorProcessor> processor = std::make_unique<KragmoorProcessor>();
    juce::File a, b, c, other;
};
} // namespace

TEST_F (RelinkTest, ReturnsAtOnceAndWalksTheFolderInTheBackground)
{
    kgmtest::RelinkWorkerHold hold (*processor);
    ASSERT_TRUE (hold.waitUntilHolding());

    processor->relink (0, a);

    // Only the picked file is on its way; the folder is not walked yet.
    EXPECT_TRUE (processor->isRelinking());
    EXPECT_EQ (processor->engine.pendingFile (0), a.getFullPathName());
    EXPECT_FALSE (processor->engine.isLoading (1));
    EXPECT_FALSE (processor->engine.isLoading (2));
    EXPECT_EQ (processor->getStatus(), i18n::trFormat ("Lade {0} …", { "a.nam" }));

    hold.release();
    ASSERT_TRUE (kgmtest::waitForLoads (*processor));
    EXPECT_FALSE (processor->isRelinking());
    EXPECT_EQ (processor->engine.getBlock (0)->file, a.getFullPathName());
    EXPECT_EQ (processor->engine.getBlock (1)->file, b.getFullPathName());
    EXPECT_EQ (processor->engine.getBlock (2)->file, c.getFullPathName());
}

TEST_F (RelinkTest, TheResultGoesOnlyIntoBlocksThatStillMissTheFile)
{
    struct Case
    {
        const char* what;
        std::function<void (KragmoorProcessor&, const juce::File& other)> meanwhile;
        juce::String block1File; // the file block 1 ends with; "-" when it is gone
        int count;               // the relinked files the status counts; 0: no such status
    };

    const Case cases[] = {
        { "nothing", [] (KragmoorProcessor&, const juce::File&) {}, "b", 2 },
        { "block 1 removed", [] (KragmoorProcessor& p, const juce::File&)
          { p.removeBlock (1); },
          "-",
          1 },
        { "block 1 removed and its id given to a new amp", [] (KragmoorProcessor& p, const juce::File&)
          {
              p.removeBlock (1);
              ASSERT_EQ (p.addBlock ((int) kgm::BlockType::amp, (int) kgm::Lane::front), 1);
          },
          "",
          1 },
        { "block 1 given another file", [] (KragmoorProcessor& p, const juce::File& o)
          { p.loadIntoBlock (1, o); },
          "other",
          1 },
        { "block 1 relinked to another file", [] (KragmoorProcessor& p, const juce::File& o)
          { p.relink (1, o); },
          "other",
          1 },
        { "block 1 unloaded", [] (KragmoorProcessor& p, const juce::File&)
          { p.loadIntoBlock (1, {}); },
          "",
          1 },
        { "blocks 1 and 2 removed", [] (KragmoorProcessor& p, const juce::File&)
          {
              p.removeBlock (1);
              p.removeBlock (2);
          },
          "-",
          0 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        processor = std::make_unique<KragmoorProcessor>();
        restore (*processor, stateMissingThreeFiles());

        relinkWhile ([&]
                     { row.meanwhile (*processor, other); });

        const auto block1 = processor->engine.getBlock (1);
        const juce::String expected = row.block1File;

        if (expected == "-")
            EXPECT_FALSE (block1.has_value());
        else if (expected == "b")
            EXPECT_EQ (block1->file, b.getFullPathName());
        else if (expected == "other")
            EXPECT_EQ (block1->file, other.getFullPathName());
        else
            EXPECT_EQ (block1->file, "");

        if (const auto block2 = processor->engine.getBlock (2))
        {
            EXPECT_EQ (block2->file, c.getFullPathName());
        }

        // The own load reported first; the search's result says how many more went in.
        if (row.count > 0)
            EXPECT_EQ (processor->getStatus(), relinkedText (row.count));
        else
            EXPECT_EQ (processor->getStatus(), i18n::trFormat ("Geladen: {0}", { "a" }));

        EXPECT_FALSE (processor->statusIsError);
    }
}

TEST_F (RelinkTest, ANewChainMeanwhileGetsNothing)
{
    // The same chain again, so its blocks miss exactly the files searched for: only the chain's
    // own identity tells it apart.
    const auto presetFile = TestEnvironment::home().getChildFile ("Same.krag");
    ASSERT_TRUE (juce::AudioProcessor::getXmlFromBinary (stateMissingThreeFiles().getData(), (int) stateMissingThreeFiles().getSize())->writeTo (presetFile));

    struct Case
    {
        const char* what;
        std::function<void (KragmoorProcessor&)> meanwhile;
    };

    const Case cases[] = {
        { "a new preset", [] (KragmoorProcessor& p)
          { p.newPreset(); } },
        { "a preset", [&presetFile] (KragmoorProcessor& p)
          { ASSERT_TRUE (kgmtest::loadPresetAndWait (p, presetFile)); } },
        { "a host's state", [] (KragmoorProcessor& p)
          { restore (p, stateMissingThreeFiles()); } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        processor = std::make_unique<KragmoorProcessor>();
        restore (*processor, stateMissingThreeFiles());

        relinkWhile ([&]
                     { row.meanwhile (*processor); });

        for (const auto& block : processor->engine.getBlocks())
            EXPECT_EQ (block.file, "") << block.id;

        EXPECT_NE (processor->getStatus(), relinkedText (2));
    }
}

TEST_F (RelinkTest, AResultThatArrivesWhileAStateIsAppliedWaitsWithoutBlocking)
{
    kgmtest::RelinkWorkerHold hold (*processor);
    ASSERT_TRUE (hold.waitUntilHolding());
    processor->relink (0, a);

    // A host's thread applying a state holds this lock; the message thread never waits for it.
    juce::WaitableEvent locked, unlock;
    std::thread host ([&]
                      {
                          const std::lock_guard<std::mutex> applying (KragmoorProcessorTestAccess::stateApplying (*processor));
                          locked.signal();
                          unlock.wait (kgmtest::eventWaitMilliseconds); });
    ASSERT_TRUE (locked.wait (kgmtest::eventWaitMilliseconds));

    hold.release();
    kgmtest::pumpMessages (200);
    EXPECT_TRUE (processor->isRelinking());
    EXPECT_EQ (processor->engine.getBlock (1)->file, "");

    // The state did not change: once the lock is free the result goes in.
    unlock.signal();
    host.join();
    ASSERT_TRUE (kgmtest::waitForLoads (*processor));
    EXPECT_EQ (processor->engine.getBlock (1)->file, b.getFullPathName());
    EXPECT_EQ (processor->engine.getBlock (2)->file, c.getFullPathName());
}

TEST_F (RelinkTest, ARelinkWithoutOtherMissingFilesIsAPlainLoad)
{
    processor->removeBlock (1);
    processor->removeBlock (2);

    processor->relink (0, a);
    EXPECT_FALSE (processor->isRelinking());
    ASSERT_TRUE (kgmtest::waitForLoads (*processor));
    EXPECT_EQ (processor->engine.getBlock (0)->file, a.getFullPathName());
    EXPECT_EQ (processor->getStatus(), i18n::trFormat ("Geladen: {0}", { "a" }));
}

TEST_F (RelinkTest, DestroyingTheProcessorDuringTheWalkNeitherWaitsForItNorGetsItsResult)
{
    kgmtest::RelinkWorkerHold hold (*processor);
    ASSERT_TRUE (hold.waitUntilHolding());
    processor->relink (0, a);

    // The held job stands for a walk under way: it ends only when released (after
    // eventWaitMilliseconds at the latest) or asked to stop. A destructor that waited for it
    // would take that long; one that asks it to stop takes moments, even on a loaded machine.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, kgmtest::eventWaitMilliseconds / 6.0);

    ASSERT_TRUE (hold.waitUntilEnded());
    EXPECT_TRUE (hold.wasAskedToStop());

    // A result would arrive now; it has nowhere to go.
    kgmtest::pumpMessages (100);
}
