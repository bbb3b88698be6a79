/*
 * Tests the queue that runs file writes on its own thread. The fixture blocks that thread inside
 * one write, so later submits pile up in the queue and the merging and ordering rules can be seen
 * before anything runs. Each test then releases the thread, waits for the queue to drain and
 * compares the names the writes recorded under the mutex.
 */
#include "services/BackgroundWriter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <future>
#include <vector>

namespace
{
/** A writer whose first write holds the thread until the test lets it go, so that what is
    asked for meanwhile waits in the queue. */
class HeldWriter : public ::testing::Test
{
protected:
    void holdTheWriter()
    {
        // The write takes release's future on the writer thread. A promise hands out its future
        // only once, so holdTheWriter and letGo each run once per test.
        writer.submit ("held", [this]
                       {
                           started.set_value();
                           release.get_future().wait();
                           return true; });
        // Once started is set, the writer thread is inside the held write, so every later submit
        // waits in the queue.
        started.get_future().wait();
    }

    void letGo() { release.set_value(); }

    /** A write that notes its name in the order it ran. */
    BackgroundWriter::Write noting (const std::string& name, bool result = true)
    {
        // The name and result are captured by value, because the write runs later on another
        // thread.
        return [this, name, result]
        {
            const std::lock_guard<std::mutex> held (mutex);
            ran.push_back (name);
            return result;
        };
    }

    std::vector<std::string> written()
    {
        const std::lock_guard<std::mutex> held (mutex);
        return ran;
    }

    std::promise<void> started, release;
    std::mutex mutex;
    std::vector<std::string> ran;
    // The writer is declared last so it is destroyed first: its destructor runs what is queued
    // while mutex and ran still exist.
    BackgroundWriter writer;
};
} // namespace

TEST_F (HeldWriter, TheNewestValueOfEachFileWinsInTheOrderItsFileWasFirstAskedFor)
{
    holdTheWriter();

    writer.submit ("a", noting ("a1"));
    writer.submit ("b", noting ("b1"));
    writer.submit ("a", noting ("a2"));
    writer.submit ("c", noting ("c1"));
    writer.submit ("b", noting ("b2"));

    EXPECT_TRUE (writer.isPending ("a"));
    // A file counts as pending while its write runs, not only while it is queued.
    EXPECT_TRUE (writer.isPending ("held"));
    EXPECT_FALSE (writer.isPending ("d"));

    letGo();
    ASSERT_TRUE (writer.waitUntilWritten (kgmtest::eventWaitMilliseconds));

    // The held write records nothing. a2 replaced a1 but kept a's place ahead of b.
    EXPECT_EQ (written(), (std::vector<std::string> { "a2", "b2", "c1" }));
    EXPECT_FALSE (writer.isPending ("a"));
    EXPECT_FALSE (writer.isPending ("held"));
}

TEST_F (HeldWriter, AWriteAskedForWhileItsFileIsBeingWrittenRunsAfterIt)
{
    holdTheWriter();
    writer.submit ("held", noting ("held again"));

    letGo();
    ASSERT_TRUE (writer.waitUntilWritten (kgmtest::eventWaitMilliseconds));
    EXPECT_EQ (written(), (std::vector<std::string> { "held again" }));
}

TEST_F (HeldWriter, WaitingEndsAtItsLimitWhileAWriteIsStillHeld)
{
    holdTheWriter();
    EXPECT_FALSE (writer.waitUntilWritten (0));
    letGo();
    EXPECT_TRUE (writer.waitUntilWritten (kgmtest::eventWaitMilliseconds));
}

TEST (BackgroundWriter, OnlyAFailedWriteThatRanReportsOnTheMessageThread)
{
    BackgroundWriter writer;
    std::atomic<int> failures { 0 };
    std::atomic<bool> onMessageThread { true };

    const auto countFailure = [&]
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++failures;
    };

    writer.submit ("ok", [] { return true; }, countFailure);
    writer.submit ("fails", [] { return false; }, countFailure);
    // A throw counts as a failure just as false does, so two reports come in and "ok" gives none.
    writer.submit ("throws", []() -> bool { throw std::bad_alloc(); }, countFailure);
    ASSERT_TRUE (writer.waitUntilWritten (kgmtest::eventWaitMilliseconds));

    EXPECT_TRUE (kgmtest::pumpUntil ([&] { return failures == 2; }));
    // Pumping again after the count reaches 2 lets any stray third report arrive before the final
    // check.
    EXPECT_TRUE (kgmtest::pumpPostedMessages());
    EXPECT_EQ (failures, 2);
    EXPECT_TRUE (onMessageThread);
}

TEST (BackgroundWriter, EverythingAskedForIsWrittenBeforeItGoes)
{
    std::atomic<int> writes { 0 };

    {
        BackgroundWriter writer;

        for (int i = 0; i < 100; ++i)
            writer.submit (juce::String (i), [&writes]
                           {
                               ++writes;
                               return true; });
    }

    // No wait was called here: leaving the scope alone ran all 100 writes.
    EXPECT_EQ (writes, 100);
}
