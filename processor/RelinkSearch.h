#pragma once

#include "engine/LoaderThread.h"
#include "processor/MissingFileSearch.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** Looks for missing files in the folder of a file the user picked, without walking that
    folder on the message thread: the walk (findMissingFiles(), with its budget) runs on a
    worker of its own ("Kragmoor Relink"), searches one after another in the order asked, and
    what it found is handed back on the message thread.

    Destroying the search asks a walk under way to stop, drops the searches still queued and
    the results waiting to be offered again, and does not wait for the walk beyond a short
    grace; no result is handed over after that.

    Message thread only; the walks run on the worker. */
class RelinkSearch : private juce::Timer
{
public:
    /** Takes what one search found: one file per wanted file, in order, empty where nothing
        fits. Returns false when it cannot take the result right now (it is offered again a
        moment later), true once it took or dropped it. Message thread. */
    using Found = std::function<bool (const std::vector<juce::File>& found)>;

    RelinkSearch() = default;

    /** Asks a walk under way to stop and drops queued searches and results not yet taken;
        their results never arrive. */
    ~RelinkSearch() override;

    /** Looks for `wanted` under the current profile, in the TONE3000 library and below
        `folder` (one budget of missingFileSearchBudget), then calls `found` on the message
        thread. Returns at once. */
    void search (std::vector<WantedFile> wanted, const juce::File& folder, Found found);

    /** True from search() until every result was taken (or dropped) by its `found`. */
    [[nodiscard]] bool isBusy() const noexcept { return unfinished > 0; }

private:
    /** A job on the worker; it gets the flag that the destructor raises. */
    using Job = std::function<void (const std::atomic<bool>& stop)>;

    /** A result that its `found` could not take yet. */
    struct Untaken
    {
        std::vector<juce::File> files;
        Found found;
    };

    void run (Job job);
    void offer (std::vector<juce::File> files, Found found);

    /** @internal Offers the results not yet taken again. */
    void timerCallback() override;

    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>> (false);
    std::unique_ptr<kgm::LoaderThread> worker; // made on the first search
    int unfinished = 0;                        // searches whose result was not yet taken
    std::vector<Untaken> untaken;              // offered again by this object's own timer

    // Tests hold the worker with a job of their own, to see what happens while a walk runs.
    friend struct KragmoorProcessorTestAccess;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RelinkSearch)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RelinkSearch)
};
