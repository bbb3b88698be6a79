#pragma once

#include "browser/FolderScan.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <memory>

/** Runs folder scans on a time-slice thread, a slice at a time.

    The newest scan goes first, since it is the folder the user just asked for; then the scans
    take turns, one slice each, so a huge folder does not hold up a small one opened meanwhile.
    After every slice `entriesReady` is called on the scan thread, so the owner can collect
    what was read. A cancelled scan is dropped at its next turn.

    Threading: add() from any thread; the rest runs on the scan thread. The destructor waits
    for a running slice to end.
*/
class ScanQueue : private juce::TimeSliceClient
{
public:
    /** `thread` must outlive the queue. `entriesReady` is called on the scan thread and must
        not wait for anything; it must stay callable until the queue is destroyed. */
    ScanQueue (juce::TimeSliceThread& thread, std::function<void()> entriesReady, int entriesPerSlice);
    ~ScanQueue() override;

    /** Queues a scan in front of the others. Any thread. */
    void add (std::shared_ptr<FolderScan> scan);

    /** The scans queued now, cancelled ones included until their turn. Any thread. */
    [[nodiscard]] size_t getNumQueued() const;

private:
    int useTimeSlice() override;

    juce::TimeSliceThread& thread;
    const std::function<void()> entriesReady;
    const int entriesPerSlice;

    juce::CriticalSection lock;
    std::deque<std::shared_ptr<FolderScan>> queue; // guarded by lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanQueue)
};
