#include "engine/LoaderThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace kgm
{
struct LoaderThread::Queue
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool running = false;  // a job is executing
    bool stopping = false; // the owner is gone: take no further job
    bool finished = false; // the thread has left its loop
};

LoaderThread::LoaderThread (const juce::String& threadName, int grace)
    : queue (std::make_shared<Queue>())
    , graceMilliseconds (grace)
{
    // The thread owns the queue with us, so it can outlive this object.
    thread = std::thread ([q = queue, threadName]
                          {
        juce::Thread::setCurrentThreadName (threadName);
        std::unique_lock<std::mutex> lock (q->mutex);

        for (;;)
        {
            q->changed.wait (lock, [&q] { return q->stopping || ! q->jobs.empty(); });

            if (q->stopping)
                break;

            auto job = std::move (q->jobs.front());
            q->jobs.pop_front();
            q->running = true;
            lock.unlock();

            try
            {
                job();
            }
            catch (...)
            {
            }

            job = nullptr; // its captures go on this thread, outside the lock
            lock.lock();
            q->running = false;
        }

        q->finished = true;
        q->changed.notify_all(); });
}

LoaderThread::~LoaderThread()
{
    std::deque<Job> dropped;

    {
        std::unique_lock<std::mutex> lock (queue->mutex);
        queue->stopping = true;
        dropped.swap (queue->jobs);
        queue->changed.notify_all();

        queue->changed.wait_for (lock, std::chrono::milliseconds (graceMilliseconds), [this]
                                 { return queue->finished; });

        if (! queue->finished)
        {
            // A job that cannot be interrupted is still running: it ends on its own, finds
            // its owner gone and drops its result; the thread then ends by itself.
            lock.unlock();
            thread.detach();
            return;
        }
    }

    thread.join();
}

void LoaderThread::add (Job job)
{
    {
        const std::lock_guard<std::mutex> lock (queue->mutex);
        queue->jobs.push_back (std::move (job));
    }

    queue->changed.notify_all();
}

int LoaderThread::getNumPending() const
{
    const std::lock_guard<std::mutex> lock (queue->mutex);
    return (int) queue->jobs.size() + (queue->running ? 1 : 0);
}
} // namespace kgm
