/*
 * Runs file writes one at a time on a worker thread that the object owns. submit() queues a job,
 * or replaces a queued job with the same key, and wakes the worker. run() takes jobs from the
 * front, runs each with the mutex released and counts it as finished. The submitted and finished
 * counters let waitUntilWritten() wait for exactly the writes asked for before it.
 */
#include "services/BackgroundWriter.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>

// The thread is the last member, so it starts only after the mutex, queue and counters that run()
// uses are built.
BackgroundWriter::BackgroundWriter()
    : thread ([this]
              { run(); })
{
}

BackgroundWriter::~BackgroundWriter()
{
    {
        const std::lock_guard<std::mutex> held (mutex);
        stopping = true;
    }

    changed.notify_all();
    // Returns only once run() has emptied the queue, because run() ends only when stopping is set
    // and nothing is queued.
    thread.join();
}

BackgroundWriter& BackgroundWriter::instance()
{
    static BackgroundWriter writer;
    return writer;
}

void BackgroundWriter::submit (const juce::String& key, Write write, Failure onFailure)
{
    {
        const std::lock_guard<std::mutex> held (mutex);
        ++submitted;

        const auto queued = std::find_if (queue.begin(), queue.end(), [&key] (const Job& job)
                                          { return job.key == key; });

        if (queued != queue.end())
        {
            // The newer value replaces the one still waiting, in its place.
            queued->write = std::move (write);
            queued->onFailure = std::move (onFailure);
            // A replaced job counts as finished now. Two submits under one key before the job
            // starts make submitted 2, and its single run brings finished to 2.
            ++finished;
        }
        else
        {
            queue.push_back ({ key, std::move (write), std::move (onFailure) });
        }
    }

    changed.notify_all();
}

bool BackgroundWriter::waitUntilWritten (int timeoutMilliseconds)
{
    jassert (std::this_thread::get_id() != thread.get_id()); // a write cannot wait for itself

    std::unique_lock<std::mutex> held (mutex);
    // Writes submitted after this call do not move the target.
    const auto target = submitted;
    const auto done = [this, target]
    { return finished >= target; };

    if (timeoutMilliseconds < 0)
    {
        changed.wait (held, done);
        return true;
    }

    return changed.wait_for (held, std::chrono::milliseconds (timeoutMilliseconds), done);
}

bool BackgroundWriter::isPending (const juce::String& key) const
{
    const std::lock_guard<std::mutex> held (mutex);
    return runningKey == key
        || std::any_of (queue.begin(), queue.end(), [&key] (const Job& job)
                        { return job.key == key; });
}

void BackgroundWriter::run()
{
    std::unique_lock<std::mutex> held (mutex);

    for (;;)
    {
        changed.wait (held, [this]
                      { return stopping || ! queue.empty(); });

        if (queue.empty())
            return; // stopping, with everything written

        auto job = std::move (queue.front());
        queue.pop_front();
        runningKey = job.key;
        held.unlock();

        bool succeeded = false;

        try
        {
            succeeded = job.write == nullptr || job.write();
        }
        catch (...)
        {
            succeeded = false; // a write that throws (out of memory) failed
        }

        if (! succeeded && job.onFailure != nullptr)
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                juce::MessageManager::callAsync (std::move (job.onFailure));

        // What the write captured goes here, outside the lock.
        job = {};

        held.lock();
        runningKey = {};
        ++finished;
        changed.notify_all();
    }
}
