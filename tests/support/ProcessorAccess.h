#pragma once

#include "processor/KragmoorProcessor.h"
#include "processor/PresetLink.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

/** Lets a test reach the processor's preset and relink workers: to keep one busy with a job of
    the test's own, so that a job queued behind that one has not yet started, and to recognise
    a preset job that waits for the lock under which whole states are applied. */
struct KragmoorProcessorTestAccess
{
    /** Queues `job` on the preset worker (started if need be), behind every preset load and
        save queued so far. Message thread. */
    static void queueOnPresetWorker (KragmoorProcessor& processor, std::function<void()> job)
    {
        processor.presetThread().add (std::move (job));
    }

    /** Queues `job` on the relink worker (started if need be), behind every relink search
        queued so far. The job gets the flag that asks a walk to stop. Message thread. */
    static void queueOnRelinkWorker (KragmoorProcessor& processor, std::function<void (const std::atomic<bool>& stop)> job)
    {
        processor.relinkSearch.run (std::move (job));
    }

    /** How many whole states were asked for so far; a host's restore on another thread has
        taken its moment once this grows, and what the user changes from then on stays. */
    [[nodiscard]] static std::uint64_t statesAskedFor (const KragmoorProcessor& processor)
    {
        return processor.applier.requestsNoted();
    }

    /** The number of the newest choice of a whole state; it grows with every choice, also
        with one that comes back after a later one failed. Any thread. */
    [[nodiscard]] static unsigned int newestChoice (const KragmoorProcessor& processor)
    {
        return processor.presetLink->newestLoad.load();
    }

    /** The lock held while a whole state is applied, for a test that holds it on a thread of
        its own as a host's restore does. It is the first member of what the processor shares
        with its preset jobs (a plain struct), so it sits at that object's own address. Any
        thread. */
    [[nodiscard]] static std::mutex& stateApplying (KragmoorProcessor& processor) noexcept
    {
        return *static_cast<std::mutex*> (static_cast<void*> (processor.presetLink.get()));
    }

    /** Copies the whole state as a host's save does first: the part of a save that waits
        for a state being put in place (the rest, embedding the files and writing the text,
        waits for nothing). Any thread but the audio thread. */
    static void copyWholeState (const KragmoorProcessor& processor)
    {
        (void) processor.wholeState.copy();
    }

    /** The address of the lock held while a whole state is applied (by a preset job or a
        host's restore): the first member of what the processor shares with its preset jobs,
        so it sits at that object's own address. Only for comparing with the address a thread
        waits on. Any thread. */
    [[nodiscard]] static const void* stateApplyingLock (const KragmoorProcessor& processor) noexcept
    {
        return processor.presetLink.get();
    }
};
