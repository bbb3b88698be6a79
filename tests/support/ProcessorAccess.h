#pragma once

#include "processor/KragmoorProcessor.h"

#include <functional>
#include <utility>

/** Lets a test reach the processor's preset worker: to keep it busy with a job of the test's
    own, so that a preset job queued behind that one has not yet started, and to recognise
    a preset job that waits for the lock under which whole states are applied. */
struct KragmoorProcessorTestAccess
{
    /** Queues `job` on the preset worker (started if need be), behind every preset load and
        save queued so far. Message thread. */
    static void queueOnPresetWorker (KragmoorProcessor& processor, std::function<void()> job)
    {
        processor.presetThread().add (std::move (job));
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
