#pragma once

#include "engine/LoaderThread.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Makes a folder on a thread of its own, so that the message thread never waits for the disk,
    and then calls back on the message thread, whether the folder could be made or not.

    Only the newest request is answered: an earlier one was overtaken by a later choice of the
    player. Nothing is answered once this object is gone; destroying it waits at most a short
    grace period for a folder being made. Message thread.
*/
class FolderMaker
{
public:
    FolderMaker() = default;
    ~FolderMaker();

    /** Makes `folder` (with its parents) in the background, then calls `then`. */
    void make (const juce::File& folder, std::function<void()> then);

    /** True while a request has not been answered. */
    [[nodiscard]] bool isWorking() const noexcept { return unanswered > 0; }

private:
    void made (juce::uint64 request, const std::function<void()>& then);

    std::unique_ptr<kgm::LoaderThread> worker; // started on first use
    juce::uint64 newestRequest = 0;
    int unanswered = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FolderMaker)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderMaker)
};
