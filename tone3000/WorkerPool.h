#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace t3k
{
/** A fixed number of named threads that work through one queue of jobs, oldest first.

    JUCE 7's ThreadPool cannot name its threads; the client's requests and picture fetches run
    on threads a debugger and a profiler should show as "TONE3000" and "TONE3000 Bilder".

    A job is a plain function run once to its end; its closure is destroyed on the pool thread
    right after it ran. Jobs that are dropped unrun (removeAllJobs(), stop(), or added after
    stop()) are destroyed on the thread that dropped them.
*/
class WorkerPool
{
public:
    using Job = std::function<void()>;

    /** Starts `numThreads` threads named `threadName`. */
    WorkerPool (const juce::String& threadName, int numThreads);

    /** stop(). */
    ~WorkerPool();

    //==============================================================================
    /** Queues a job behind the others. After stop() the job is dropped. Any thread. */
    void addJob (Job job);

    /** Drops every queued job and waits up to `timeoutMilliseconds` for the running ones to
        end; true when none runs any more. Not on a thread of this pool. */
    bool removeAllJobs (int timeoutMilliseconds);

    /** Drops every queued job, lets the running ones end and joins the threads, however long
        that takes: a thread is never killed. Later jobs are dropped. Not on a thread of this
        pool. */
    void stop();

    /** True when called on one of this pool's threads. Any thread. */
    [[nodiscard]] bool isPoolThread() const noexcept;

    /** Jobs queued or running. Any thread. */
    [[nodiscard]] int numJobs() const;

private:
    class Worker;

    Job nextJob(); // blocks; empty once the pool stops
    void jobFinished();

    mutable std::mutex mutex;          // guards queue, running and stopping
    std::condition_variable workAdded; // workers wait on it
    std::condition_variable jobEnded;  // removeAllJobs() waits on it
    std::deque<Job> queue;
    int running = 0;
    bool stopping = false;
    std::vector<std::unique_ptr<Worker>> workers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkerPool)
};
} // namespace t3k
