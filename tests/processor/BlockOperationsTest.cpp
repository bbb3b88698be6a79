/*
 * Drives a KragmoorProcessor the way a user would: loading files into blocks, stepping through a
 * folder, and adding, selecting and removing blocks. It checks the block's file, the status line
 * and its error flag. Loads and folder listings run on a background thread and reach the processor
 * only through the message loop, so tests wait for loads and pump messages before they look at
 * results. Each test works in an empty folder of its own, and the language is set in SetUp so the
 * expected texts go through the same translation as the processor's.
 */
#include "ProcessorTestSupport.h"
#include "services/Translation.h"
#include "tone3000/Library.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using kgmtest::TestEnvironment;

class BlockOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        i18n::setLanguage ("en");
        // A folder of the test's own: stepping walks every file in it, and other tests of the
        // same process may have left theirs in a shared one.
        folder = TestEnvironment::root().getChildFile ("files").getChildFile (::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder.deleteRecursively();
        folder.createDirectory();
    }

    // Waits until the processor has no load pending; tests ASSERT on it so that a load that never
    // ends stops the test.
    bool settled() { return kgmtest::waitForLoads (processor); }

    // Searches the engine's blocks by id. "<no block>" marks a missing block, which an empty file
    // name could not tell apart from a block with nothing loaded.
    juce::String blockFile (int id)
    {
        for (const auto& block : processor.engine.getBlocks())
            if (block.id == id)
                return block.file;
        return "<no block>";
    }

    KragmoorProcessor processor;
    juce::File folder;
};

// The extension in capitals still counts as a model. The status names the full file while loading
// and the name without extension once loaded.
TEST_F (BlockOperationsTest, ModelWithCapitalExtensionLoadsIntoAnAmp)
{
    auto model = kgmtest::copyModel ("lstm.nam", folder, "LOUD.NAM");
    processor.loadIntoBlock (0, model);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Lade {0} …", { "LOUD.NAM" }));
    ASSERT_TRUE (settled());
    kgmtest::pumpMessages (20);

    EXPECT_EQ (blockFile (0), model.getFullPathName());
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Geladen: {0}", { "LOUD" }));
    EXPECT_FALSE (processor.statusIsError);
}

// Block 0 is an amp and block 1 a cab in a new processor. A file of the wrong kind is refused at
// once, with no load, and leaves the block empty.
TEST_F (BlockOperationsTest, WrongKindOfFileIsRefusedWithAnError)
{
    auto model = kgmtest::copyModel ("lstm.nam", folder, "lead.nam");
    processor.loadIntoBlock (1, model);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("{0}: in einen Box-Block gehören IRs (.wav, .aif, .flac)", { "lead.nam" }));
    EXPECT_TRUE (processor.statusIsError);
    EXPECT_TRUE (blockFile (1).isEmpty());

    auto ir = kgmtest::writeImpulseResponse (folder.getChildFile ("room.wav"));
    processor.loadIntoBlock (0, ir);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("{0}: in einen Verstärker-Block gehören .nam-Dateien", { "room.wav" }));
    EXPECT_TRUE (processor.statusIsError);
}

TEST_F (BlockOperationsTest, ImpulseResponseLoadsInTheBackgroundAndEffectsTakeNoFile)
{
    auto ir = kgmtest::writeImpulseResponse (folder.getChildFile ("Room.WAV"));
    processor.loadIntoBlock (1, ir);

    // Read on the loader thread: the block shows it is loading until the response is in.
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Lade {0} …", { "Room.WAV" }));
    EXPECT_TRUE (processor.engine.isLoading (1));
    EXPECT_EQ (processor.engine.pendingFile (1), ir.getFullPathName());
    ASSERT_TRUE (settled());
    kgmtest::pumpMessages (20);

    EXPECT_EQ (blockFile (1), ir.getFullPathName());
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Geladen: {0}", { "Room" }));

    // An effect block takes no file. Loading one into it leaves the status as it was, and loading
    // an empty File unloads the block and reports that.
    const int delay = processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);
    const auto before = processor.getStatus();
    processor.loadIntoBlock (delay, ir);
    EXPECT_EQ (processor.getStatus(), before);

    processor.loadIntoBlock (delay, juce::File());
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("{0} entladen", { i18n::tr ("Delay") }));
    EXPECT_FALSE (processor.statusIsError);
}

TEST_F (BlockOperationsTest, FailedLoadShowsTheEngineMessageBehindTheFileName)
{
    auto broken = folder.getChildFile ("broken.nam");
    // Valid JSON that is no model: the status is the file name, a colon, and the engine's own
    // message.
    broken.replaceWithText ("[1, 2, 3]");
    processor.loadIntoBlock (0, broken);
    ASSERT_TRUE (settled());
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return processor.statusIsError.load(); }));
    EXPECT_TRUE (processor.getStatus().startsWith ("broken.nam: "));

    // An impulse response that is no audio says so once its read has ended.
    auto noise = folder.getChildFile ("noise.wav");
    noise.replaceWithText ("no audio");
    processor.loadIntoBlock (1, noise);
    // Right after the call no error is shown yet, because the file is read on the loader thread;
    // the error comes once that read has ended.
    EXPECT_FALSE (processor.statusIsError);
    ASSERT_TRUE (settled());
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return processor.statusIsError.load(); }));
    EXPECT_EQ (processor.getStatus(), "noise.wav: " + i18n::tr ("Keine lesbare Audiodatei"));
}

TEST_F (BlockOperationsTest, OvertakenLoadNeverReportsSuccessForTheOlderFile)
{
    auto first = kgmtest::copyModel ("wavenet_a1_standard.nam", folder, "first.nam");
    auto second = kgmtest::copyModel ("lstm.nam", folder, "second.nam");

    // Collects each distinct status the processor announces while both loads run, so even a brief
    // "loaded first" would be caught.
    juce::StringArray statuses;
    struct Recorder : juce::ChangeListener
    {
        KragmoorProcessor& processor;
        juce::StringArray& statuses;
        Recorder (KragmoorProcessor& p, juce::StringArray& s)
            : processor (p)
            , statuses (s)
        {
        }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { statuses.addIfNotAlreadyThere (processor.getStatus()); }
    } recorder (processor, statuses);
    processor.addChangeListener (&recorder);

    processor.loadIntoBlock (0, first);
    processor.loadIntoBlock (0, second);
    ASSERT_TRUE (settled());
    kgmtest::pumpMessages (50);
    // The listener is removed before the recorder, which lives on this test's stack, goes out of
    // scope.
    processor.removeChangeListener (&recorder);

    EXPECT_EQ (blockFile (0), second.getFullPathName());
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Geladen: {0}", { "second" }));
    // The second load overtakes the first. Only the second file may ever be announced as loaded.
    EXPECT_FALSE (statuses.contains (i18n::trFormat ("Geladen: {0}", { "first" })));
}

TEST_F (BlockOperationsTest, RemovingTheBlockDuringItsLoadLeavesNoLoadingMessage)
{
    auto model = kgmtest::copyModel ("wavenet_a1_standard.nam", folder, "amp.nam");

    // The load's result reaches the block only through the message loop, so the removal
    // always comes first.
    processor.loadIntoBlock (0, model);
    // Removes the block while its load is still pending. The test then waits up to 10000 for the
    // loading message to give way, and the result must not be an error.
    processor.removeBlock (0);

    // The overtaken load reports when the loader thread has finished with it.
    EXPECT_TRUE (kgmtest::pumpUntil ([this]
                                     { return processor.getStatus() != i18n::trFormat ("Lade {0} …", { "amp.nam" }); },
                                     10000));
    EXPECT_FALSE (processor.statusIsError);
}

TEST_F (BlockOperationsTest, LoadedCaptureFromTheLibraryShowsItsTitle)
{
    // A folder under the download folder with a capture.json next to the model makes the status
    // show the capture's title. The same file elsewhere, even beside an identical json, is named
    // by its file name.
    auto toneFolder = t3k::downloadFolder().getChildFile ("42 Warm Plexi");
    auto model = kgmtest::copyModel ("lstm.nam", toneFolder, "plexi #7.nam");
    toneFolder.getChildFile ("capture.json").replaceWithText ("{\"id\": 42, \"title\": \"Warm Plexi\", \"creator\": \"anna\"}");

    processor.loadIntoBlock (0, model);
    ASSERT_TRUE (settled());
    kgmtest::pumpMessages (20);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Geladen: {0}", { "Warm Plexi" }));

    // The same model outside the library is announced by its file name.
    auto outside = kgmtest::copyModel ("lstm.nam", folder, "plexi #7.nam");
    folder.getChildFile ("capture.json").replaceWithText ("{\"id\": 42, \"title\": \"Warm Plexi\"}");
    processor.loadIntoBlock (0, outside);
    ASSERT_TRUE (settled());
    kgmtest::pumpMessages (20);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Geladen: {0}", { "plexi #7" }));
}

// With the second amp selected, a model goes to it. With the cab at 1 selected, a model goes to
// the first amp, 0, while an audio file, and any other file, goes to the selected cab. The
// selection itself does not change.
TEST_F (BlockOperationsTest, BlockForFilePrefersTheSelectedBlockThenTheFirstThenANewOne)
{
    const int secondAmp = processor.addBlock ((int) kgm::BlockType::amp, (int) kgm::Lane::back);
    processor.selectBlock (secondAmp);
    EXPECT_EQ (processor.blockForFile (juce::File ("/x/a.nam")), secondAmp);

    processor.selectBlock (1);
    EXPECT_EQ (processor.blockForFile (juce::File ("/x/a.nam")), 0);
    EXPECT_EQ (processor.blockForFile (juce::File ("/x/a.flac")), 1);
    EXPECT_EQ (processor.blockForFile (juce::File ("/x/a.txt")), 1); // anything but a model goes to a cab
    EXPECT_EQ (processor.getView().selected, 1);
}

// After the default blocks are gone, a new amp is placed before the first cab in the front lane:
// amp, cab, eq. Without a cab it goes to the end of the lane: eq, amp.
TEST_F (BlockOperationsTest, NewAmpGoesBeforeTheFirstFrontCab)
{
    processor.removeBlock (0);
    processor.removeBlock (1);
    const int cab = processor.addBlock ((int) kgm::BlockType::cab, (int) kgm::Lane::front);
    const int eq = processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::front);

    const int amp = processor.blockForFile (juce::File ("/x/a.nam"));
    const auto front = processor.engine.blocksInLane (kgm::Lane::front);
    ASSERT_EQ (front.size(), 3u);
    EXPECT_EQ (front[0].id, amp);
    EXPECT_EQ (front[1].id, cab);
    EXPECT_EQ (front[2].id, eq);

    processor.removeBlock (amp);
    processor.removeBlock (cab);
    const int amp2 = processor.blockForFile (juce::File ("/x/a.nam"));
    const auto front2 = processor.engine.blocksInLane (kgm::Lane::front);
    ASSERT_EQ (front2.size(), 2u);
    EXPECT_EQ (front2[0].id, eq);
    EXPECT_EQ (front2[1].id, amp2);
}

// Removing the selected block moves the selection to a remaining block, and to -1 when none is
// left.
TEST_F (BlockOperationsTest, SelectionFollowsRemovalAndAFullChainIsReported)
{
    processor.selectBlock (1);
    processor.removeBlock (1);
    EXPECT_EQ (processor.getView().selected, 0);
    processor.removeBlock (0);
    EXPECT_EQ (processor.getView().selected, -1);

    // The view keeps an id with no block behind it, while getSelectedBlock reports -1 for it.
    processor.selectBlock (7);
    EXPECT_EQ (processor.getView().selected, 7);
    EXPECT_EQ (processor.getSelectedBlock(), -1);

    // Ids start again from 0 once the chain is empty. The 25th block is refused with -1 and an
    // error, the selection stays on the last block added, and blockForFile finds no room either.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::front), i);

    EXPECT_EQ (processor.getView().selected, 23);
    EXPECT_EQ (processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::front), -1);
    EXPECT_EQ (processor.getView().selected, 23);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Mehr als {0} Blöcke gehen nicht", { "24" }));
    EXPECT_TRUE (processor.statusIsError);
    EXPECT_EQ (processor.blockForFile (juce::File ("/x/a.nam")), -1);

    // The error stays while the chain is full, and goes once a block leaves room.
    processor.engine.setLevel (3, -6.0f);
    EXPECT_TRUE (processor.statusIsError);
    processor.removeBlock (5);
    EXPECT_FALSE (processor.statusIsError);
    EXPECT_NE (processor.getStatus(), i18n::trFormat ("Mehr als {0} Blöcke gehen nicht", { "24" }));
    EXPECT_EQ (processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::front), 5);

    // Any other error stays when room comes.
    EXPECT_EQ (processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::front), -1);
    // An error set by other code is not cleared when a removal makes room; only the "full" error
    // goes.
    processor.setStatus ("other", true);
    processor.removeBlock (5);
    EXPECT_EQ (processor.getStatus(), "other");
    EXPECT_TRUE (processor.statusIsError);
}

TEST_F (BlockOperationsTest, StepFileWalksTheFolderOfTheLoadedFile)
{
    auto one = kgmtest::copyModel ("lstm.nam", folder, "Amp 1.nam");
    auto two = kgmtest::copyModel ("lstm.nam", folder, "Amp 2.nam");
    auto ten = kgmtest::copyModel ("lstm.nam", folder, "Amp 10.nam");

    processor.loadIntoBlock (0, two);
    ASSERT_TRUE (settled());
    // Steps follow the numbers in the names: from "Amp 2", one step forward gives "Amp 10", and
    // the next wraps to "Amp 1".
    processor.stepFile (0, 1);
    ASSERT_TRUE (settled());
    EXPECT_EQ (blockFile (0), ten.getFullPathName());
    processor.stepFile (0, 1);
    ASSERT_TRUE (settled());
    EXPECT_EQ (blockFile (0), one.getFullPathName());

    // A deleted file, an empty block and an effect block do not step.
    one.deleteFile();
    // Stepping from a deleted file does nothing: the block still names it. Block 1 has no file, so
    // it does not step either.
    processor.stepFile (0, 1);
    ASSERT_TRUE (settled());
    EXPECT_EQ (blockFile (0), one.getFullPathName());
    processor.stepFile (1, 1);
    EXPECT_TRUE (blockFile (1).isEmpty());
}

TEST_F (BlockOperationsTest, StepsWaitForTheFolderListingAddUpAndYieldToNewerChoices)
{
    std::vector<juce::File> models;
    for (int i = 1; i <= 5; ++i)
        models.push_back (kgmtest::copyModel ("lstm.nam", folder, "Amp " + juce::String (i) + ".nam"));

    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto other = kgmtest::copyModel ("lstm.nam", elsewhere, "Other.nam");

    struct Case
    {
        const char* label;
        std::vector<int> steps;
        std::function<void (KragmoorProcessor&)> meanwhile; // before the message loop runs
        juce::String expected;
    };

    // Every case starts at models[0], "Amp 1". Three quick steps add up to "Amp 4" (index 3), and
    // +1, -1, -1 nets -1 and wraps to "Amp 5" (index 4). A file loaded, an unload or a removal
    // before the listing arrives wins over the steps.
    const Case cases[] = {
        { "one step", { 1 }, nullptr, models[1].getFullPathName() },
        { "quick steps add up", { 1, 1, 1 }, nullptr, models[3].getFullPathName() },
        { "back and forth", { 1, -1, -1 }, nullptr, models[4].getFullPathName() },
        { "a file chosen meanwhile wins", { 1, 1 }, [&] (KragmoorProcessor& p)
          { p.loadIntoBlock (0, other); },
          other.getFullPathName() },
        { "an unloaded block stays empty", { 1 }, [] (KragmoorProcessor& p)
          { p.loadIntoBlock (0, {}); },
          {} },
        { "a removed block gets nothing", { 1 }, [] (KragmoorProcessor& p)
          { p.removeBlock (0); },
          "<no block>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KragmoorProcessor stepping;
        stepping.loadIntoBlock (0, models[0]);
        ASSERT_TRUE (kgmtest::waitForLoads (stepping));

        for (const int step : c.steps)
            stepping.stepFile (0, step);

        // The folder is listed in the background: nothing changed before the message loop ran.
        const auto before = stepping.engine.getBlock (0);
        ASSERT_TRUE (before.has_value());
        EXPECT_EQ (before->file, models[0].getFullPathName());
        // Until the listing arrives, the block keeps its file and the processor reports that it is
        // stepping.
        EXPECT_TRUE (stepping.isSteppingFile());

        if (c.meanwhile)
            c.meanwhile (stepping);

        ASSERT_TRUE (kgmtest::waitForLoads (stepping));
        const auto after = stepping.engine.getBlock (0);
        EXPECT_EQ (after.has_value() ? after->file : juce::String ("<no block>"), c.expected);
    }

    // A processor that goes while a folder is listed neither waits nor gets the result.
    auto going = std::make_unique<KragmoorProcessor>();
    going->loadIntoBlock (0, models[0]);
    ASSERT_TRUE (kgmtest::waitForLoads (*going));
    going->stepFile (0, 1);
    // The processor is destroyed with a listing still pending; pumping afterwards lets that result
    // arrive with no processor to receive it.
    going.reset();
    kgmtest::pumpMessages (50);
}
} // namespace
