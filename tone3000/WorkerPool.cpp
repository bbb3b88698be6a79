/*
 * Runs jobs on a fixed set of named threads that share one mutex-guarded queue. Each Worker loops
 * on nextJob, which blocks until a job arrives or the pool stops and counts the job in running.
 * jobFinished uncounts it and wakes removeAllJobs. stop sets stopping, so nextJob returns an empty
 * job, run() ends and the thread can be joined. Dropped jobs are swapped out under the lock and
 * destroyed after it is released.
 */
#include "tone3000/WorkerPool.h"

namespace t3k
{
class WorkerPool::Worker : public juce::Thread
{
public:
    Worker (WorkerPool& ownerToUse, const juce::String& name)
        : juce::Thread (name)
        , owner (ownerToUse)
    {
    }

    // Waits without limit; the pool's destructor has already called stop(), so run() has ended or
    // is ending.
    ~Worker() override { stopThread (-1); }

    void run() override
    {
        while (auto job = owner.nextJob())
        {
            job();
            // Once removeAllJobs sees running at 0, the jobs' captures are gone too.
            job = nullptr; // the closure goes before the job counts as finished
            owner.jobFinished();
        }
    }

private:
    WorkerPool& owner;
};

WorkerPool::WorkerPool (const juce::String& threadName, int numThreads)
{
    for (int i = 0; i < numThreads; ++i)
    {
        workers.push_back (std::make_unique<Worker> (*this, threadName));
        workers.back()->startThread();
    }
}

WorkerPool::~WorkerPool()
{
    stop();
}

void WorkerPool::addJob (Job job)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (! stopping)
        {
            queue.push_back (std::move (job));
            workAdded.notify_one();
            return;
        }
    }

    // Reached only after stop().
    job = nullptr; // dropped outside the lock: its captures may do anything when they go
}

bool WorkerPool::removeAllJobs (int timeoutMilliseconds)
{
    jassert (! isPoolThread()); // a job cannot wait for itself to end

    std::deque<Job> dropped;
    std::unique_lock<std::mutex> lock (mutex);
    dropped.swap (queue);
    // Only the running jobs are waited for; a negative timeout checks once without waiting.
    // `dropped` outlives the lock, so the jobs die unlocked.
    const bool idle = jobEnded.wait_for (lock, std::chrono::milliseconds (juce::jmax (0, timeoutMilliseconds)), [this]
                                         { return running == 0; });
    lock.unlock();
    return idle;
}

void WorkerPool::stop()
{
    jassert (! isPoolThread()); // a job cannot wait for itself to end

    std::deque<Job> dropped;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        dropped.swap (queue);
    }

    // Every waiting worker wakes, sees stopping and leaves its loop.
    workAdded.notify_all();
    dropped.clear();

    for (auto& worker : workers)
        worker->stopThread (-1);
}

bool WorkerPool::isPoolThread() const noexcept
{
    auto* current = juce::Thread::getCurrentThread();

    for (auto& worker : workers)
        if (worker.get() == current)
            return true;

    return false;
}

int WorkerPool::numJobs() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) queue.size() + running;
}

WorkerPool::Job WorkerPool::nextJob()
{
    std::unique_lock<std::mutex> lock (mutex);
    workAdded.wait (lock, [this]
                    { return stopping || ! queue.empty(); });

    // Checked first, so no queued job starts once stopping is set.
    if (stopping)
        return {};

    auto job = std::move (queue.front());
    queue.pop_front();
    // Counted under the same lock as the pop, so numJobs never misses a job in flight.
    ++running;
    return job;
}

void WorkerPool::jobFinished()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        --running;
    }

    jobEnded.notify_all();
}
} // namespace t3k
