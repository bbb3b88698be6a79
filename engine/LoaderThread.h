#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <thread>

namespace kgm
{
/** One named background thread that runs queued jobs one after another, in the order they
    were added.

    Destruction never waits long: queued jobs are dropped, and a job still running after a
    short grace period (a model load cannot be interrupted) is left to finish on its own; the
    thread then ends by itself and is joined later (at the latest when the program or the
    plug-in module unloads). A job must therefore hold shared ownership of everything it
    touches and check a shared flag before it hands a result over.

    add() and the destructor run on the owner's thread; jobs run on the loader thread.
*/
class LoaderThread
{
public:
    using Job = std::function<void()>;

    /** Starts the thread under `threadName` (at most 15 characters show in system tools). */
    explicit LoaderThread (const juce::String& threadName, int graceMilliseconds = 100);

    /** Drops the queued jobs, waits up to the grace period for a running one and otherwise
        lets it finish on its own. */
    ~LoaderThread();

    /** Queues a job. Exceptions leaving it are swallowed. */
    void add (Job job);

    /** Jobs queued or running. Any thread. */
    [[nodiscard]] int getNumPending() const;

private:
    struct Queue;

    std::shared_ptr<Queue> queue;
    std::thread thread;
    int graceMilliseconds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoaderThread)
};
} // namespace kgm
