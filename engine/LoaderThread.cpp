#include "engine/LoaderThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace kgm
{
namespace
{
/** Loader threads whose running job outlived their owner. Each ends by itself once its job is
    done; a finished one is joined when the next thread comes in, and the rest at the latest
    when this program or plug-in module unloads, so none still runs our code after that.
    Built on first use, so it goes before the statics that a job uses. */
class LingeringThreads
{
public:
    static LingeringThreads& instance()
    {
        static LingeringThreads threads;
        return threads;
    }

    void adopt (std::thread thread, std::function<bool()> isFinished)
    {
        std::vector<std::thread> done;

        {
            const std::lock_guard<std::mutex> lock (mutex);

            for (auto it = entries.begin(); it != entries.end();)
            {
                if (it->isFinished())
                {
                    done.push_back (std::move (it->thread));
                    it = entries.erase (it);
                }
                else
                {
                    ++it;
                }
            }

            entries.push_back ({ std::move (thread), std::move (isFinished) });
        }

        for (auto& t : done)
            t.join();
    }

    ~LingeringThreads()
    {
        for (auto& entry : entries)
            if (entry.thread.joinable())
                entry.thread.join();
    }

private:
    struct Entry
    {
        std::thread thread;
        std::function<bool()> isFinished;
    };

    std::mutex mutex;
    std::vector<Entry> entries;
};
} // namespace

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
            LingeringThreads::instance().adopt (std::move (thread), [q = queue]
                                                {
                const std::lock_guard<std::mutex> finishedLock (q->mutex);
                return q->finished; });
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
