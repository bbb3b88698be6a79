/*
 * Checks that FolderMaker works asynchronously: make() returns before anything happens, and the
 * callback runs later on the message thread. isWorking() reports the request while it is pending.
 * The tests drive the message loop with pumpUntil so the answers can arrive. A second request
 * replaces the first's answer, although both folders are still made. Destroying the maker drops
 * any answer still pending.
 */
#include "editor/FolderMaker.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using kgmtest::pumpUntil;
using kgmtest::TestEnvironment;

TEST (FolderMaker, MakesTheFolderAwayFromTheMessageThreadAndAnswersOnIt)
{
    const auto folder = TestEnvironment::root().getChildFile ("Documents/Kragmoor/Presets");
    ASSERT_FALSE (folder.exists());

    FolderMaker maker;
    bool answered = false;
    bool existedWhenAnswered = false;
    bool onMessageThread = false;

    // The callback records whether the folder exists and which thread it runs on at the moment it
    // runs, so the checks below test what the answer saw rather than the state after pumping.
    maker.make (folder, [&]
                {
                    answered = true;
                    existedWhenAnswered = folder.isDirectory();
                    onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                });

    // Nothing of it happens within the call.
    EXPECT_FALSE (answered);
    EXPECT_TRUE (maker.isWorking());

    // pumpUntil processes messages until the flag is set; the ASSERT stops the test if it gives
    // up, instead of reading flags that never changed.
    ASSERT_TRUE (pumpUntil ([&]
                            { return answered; }));
    EXPECT_TRUE (existedWhenAnswered);
    EXPECT_TRUE (onMessageThread);
    EXPECT_FALSE (maker.isWorking());
}

TEST (FolderMaker, AFolderThatCannotBeMadeIsAnsweredToo)
{
    const auto file = TestEnvironment::root().getChildFile ("a file");
    // A plain file takes the parent path, so making a folder beneath it must fail; the test only
    // requires that the callback still fires.
    ASSERT_TRUE (file.replaceWithText ("not a folder"));

    FolderMaker maker;
    bool answered = false;
    maker.make (file.getChildFile ("inside"), [&]
                { answered = true; });

    ASSERT_TRUE (pumpUntil ([&]
                            { return answered; }));
    EXPECT_FALSE (file.getChildFile ("inside").exists());
}

TEST (FolderMaker, OnlyTheNewestRequestIsAnsweredAndNoneOnceTheMakerIsGone)
{
    const auto root = TestEnvironment::root();
    std::vector<int> answers;

    {
        FolderMaker maker;
        maker.make (root.getChildFile ("first"), [&]
                    { answers.push_back (1); });
        // Issued before the first answer is delivered, so the first request's callback is
        // superseded.
        maker.make (root.getChildFile ("second"), [&]
                    { answers.push_back (2); });

        ASSERT_TRUE (pumpUntil ([&]
                                { return ! maker.isWorking(); }));
        EXPECT_EQ (answers, std::vector<int> { 2 });

        // Both folders were made: only the answer of the first was left out.
        EXPECT_TRUE (root.getChildFile ("first").isDirectory());
        EXPECT_TRUE (root.getChildFile ("second").isDirectory());

        // Still pending when the maker is destroyed at the closing brace; the pump after the block
        // checks that its callback never runs.
        maker.make (root.getChildFile ("third"), [&]
                    { answers.push_back (3); });
    }

    // Pumps a fixed amount because there is no condition to wait for.
    kgmtest::pumpMessages (200);
    EXPECT_EQ (answers, std::vector<int> { 2 });
}
} // namespace
