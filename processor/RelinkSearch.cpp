#include "processor/RelinkSearch.h"

#include <utility>

namespace
{
/** How long the destructor lets a walk that was asked to stop end before leaving it to end on
    its own: the walk looks at the flag before every entry. */
constexpr int stopGraceMilliseconds = 50;

/** How soon a result that could not be taken is offered again. */
constexpr int offerAgainMilliseconds = 10;
} // namespace

RelinkSearch::~RelinkSearch()
{
    stopTimer();
    stopping->store (true);

    // Queued searches are dropped; a walk that does not stop at once ends on its own.
    worker.reset();
    masterReference.clear();
}

void RelinkSearch::run (Job job)
{
    // Linux shows thread names of at most 15 characters.
    if (worker == nullptr)
        worker = std::make_unique<kgm::LoaderThread> ("Kragmoor Relink", stopGraceMilliseconds);

    worker->add ([stop = stopping, job = std::move (job)]
                 { job (*stop); });
}

void RelinkSearch::search (std::vector<WantedFile> wanted, const juce::File& folder, Found found)
{
    JUCE_ASSERT_MESSAGE_THREAD

    ++unfinished;
    const juce::WeakReference<RelinkSearch> self (this);

    // The job holds nothing of this object but the weak reference, so it may outlive it.
    run ([self, wanted = std::move (wanted), folder = folder.getFullPathName(), found = std::move (found)] (const std::atomic<bool>& stop)
         {
             std::vector<juce::File> files;

             try
             {
                 int budget = missingFileSearchBudget;
                 files = findMissingFiles (wanted, { folder }, budget, &stop);
             }
             catch (...)
             {
                 // Out of memory while walking: found nothing.
                 files.assign (wanted.size(), juce::File());
             }

             if (stop.load())
                 return;

             juce::MessageManager::callAsync ([self, files = std::move (files), found]() mutable
                                              {
                                                  if (auto* search = self.get())
                                                      search->offer (std::move (files), std::move (found)); }); });
}

void RelinkSearch::offer (std::vector<juce::File> files, Found found)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (found (files))
    {
        --unfinished;
        return;
    }

    // Offered again by this object's own timer, so that a result still waiting goes with the
    // search: a timer that deletes itself when it fires would keep it (and what `found` holds)
    // beyond the search, and for ever when the message loop ends first.
    untaken.push_back ({ std::move (files), std::move (found) });

    if (! isTimerRunning())
        startTimer (offerAgainMilliseconds);
}

void RelinkSearch::timerCallback()
{
    stopTimer();

    // What is not taken now comes back into the list.
    for (auto& result : std::exchange (untaken, {}))
        offer (std::move (result.files), std::move (result.found));
}
