/*
 * Tests WorkerPool: every job runs on one of its named threads, removeAllJobs drops queued jobs
 * and waits, within a timeout, for the one that is running, and jobs added after stop are dropped
 * without running. waitFor polls a condition every millisecond until it holds or the deadline
 * passes.
 */
#include "tone3000/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace
{
// The deadline only bounds a failing test; it allows for a machine busy with other work.
bool waitFor (const std::function<bool()>& done, int timeoutMilliseconds = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    // Checks again at the end, so a condition that became true right at the deadline still counts.
    return done();
}

TEST (WorkerPool, RunsEveryJobOnANamedThreadOfItsOwn)
{
    // The pool has three threads, all given the same name.
    t3k::WorkerPool pool ("TONE3000", 3);
    std::mutex mutex;
    std::set<juce::String> names;
    std::atomic<int> done { 0 };
    std::atomic<bool> onPool { true };

    for (int i = 0; i < 20; ++i)
        pool.addJob ([&]
                     {
                         if (! pool.isPoolThread())
                             onPool = false;

                         // The set is shared by all the pool threads, so each insert takes the
                         // lock.
                         const std::lock_guard<std::mutex> lock (mutex);
                         names.insert (juce::Thread::getCurrentThread()->getThreadName());
                         ++done; });

    ASSERT_TRUE (waitFor ([&]
                          { return done == 20; }));
    pool.stop();

    // The test's own thread is not a pool thread.
    EXPECT_FALSE (pool.isPoolThread());
    EXPECT_TRUE (onPool);
    // Every thread carries the pool's name, so the set ends up holding exactly that one name.
    EXPECT_EQ (names, std::set<juce::String> { "TONE3000" });
}

TEST (WorkerPool, RemovingAllJobsDropsTheQueuedAndWaitsForTheRunning)
{
    t3k::WorkerPool pool ("Test", 1);
    std::atomic<bool> started { false }, release { false };
    std::atomic<int> ran { 0 };
    // The second job captures queued, so a use count of 1 proves that job was destroyed.
    auto queued = std::make_shared<int> (0);

    pool.addJob ([&]
                 {
                     started = true;
                     while (! release)
                         juce::Thread::sleep (1);
                     ++ran; });
    ASSERT_TRUE (waitFor ([&]
                          { return started.load(); }));

    pool.addJob ([&ran, queued]
                 { ++ran; });
    EXPECT_EQ (pool.numJobs(), 2);

    // 50 ms cannot be enough, because the first job spins until release is set.
    EXPECT_FALSE (pool.removeAllJobs (50)); // the running job still runs
    EXPECT_EQ (queued.use_count(), 1);      // the queued one is gone unrun

    release = true;
    EXPECT_TRUE (pool.removeAllJobs (5000));
    // Only the first job ran; the dropped job never increased ran.
    EXPECT_EQ (ran, 1);
    EXPECT_EQ (pool.numJobs(), 0);
}

TEST (WorkerPool, AfterStopJobsAreDroppedUnrun)
{
    t3k::WorkerPool pool ("Test", 2);
    pool.stop();

    auto token = std::make_shared<int> (0);
    std::atomic<bool> ran { false };
    pool.addJob ([&ran, token]
                 { ran = true; });

    // A use count of 1 right after addJob shows the job was destroyed at once instead of kept.
    EXPECT_EQ (token.use_count(), 1);
    EXPECT_FALSE (ran);
}
} // namespace
