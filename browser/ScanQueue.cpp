#include "browser/ScanQueue.h"

namespace
{
// How often the idle queue looks for work on its own. A new scan wakes the thread at once;
// this only bounds the wait when a scan arrives in the instant a slice ends.
constexpr int idleMilliseconds = 50;
} // namespace

ScanQueue::ScanQueue (juce::TimeSliceThread& scanThread, std::function<void()> onEntriesReady, int sliceSize)
    : thread (scanThread)
    , entriesReady (std::move (onEntriesReady))
    , entriesPerSlice (juce::jmax (1, sliceSize))
{
    thread.addTimeSliceClient (this, idleMilliseconds);
}

ScanQueue::~ScanQueue()
{
    thread.removeTimeSliceClient (this);
}

void ScanQueue::add (std::shared_ptr<FolderScan> scan)
{
    if (scan == nullptr)
        return;

    {
        const juce::ScopedLock scope (lock);
        queue.push_front (std::move (scan));
    }

    thread.moveToFrontOfQueue (this);
}

size_t ScanQueue::getNumQueued() const
{
    const juce::ScopedLock scope (lock);
    return queue.size();
}

int ScanQueue::useTimeSlice()
{
    std::shared_ptr<FolderScan> scan;

    {
        const juce::ScopedLock scope (lock);

        while (! queue.empty() && queue.front()->isCancelled())
            queue.pop_front();

        if (queue.empty())
            return idleMilliseconds;

        scan = std::move (queue.front());
        queue.pop_front();
    }

    // The slice runs outside the lock, so add() never waits for the disk.
    const bool hasMore = scan->scanSlice (entriesPerSlice);
    bool moreQueued = false;

    {
        const juce::ScopedLock scope (lock);

        if (hasMore && ! scan->isCancelled())
            queue.push_back (std::move (scan));

        moreQueued = ! queue.empty();
    }

    entriesReady();
    return moreQueued ? 0 : idleMilliseconds;
}
