#pragma once

#include "processor/StateApplier.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class KragmoorProcessor;

/** What a KragmoorProcessor shares with its preset jobs, which may outlive it, and with the
    hosts' state restores on their threads: the lock under which whole states are put in
    place, the processor while it lives, the flag that stops every read when it goes, and the
    numbering by which a newer choice overtakes an older one. Any thread. */
struct PresetLink
{
    explicit PresetLink (KragmoorProcessor& processor) noexcept
        : owner (&processor)
    {
    }

    /** Held while a whole state is put in place (a short step in memory, by a preset job or
        a host's restore), and by the destructor while it clears `owner`: so states are put in
        place one at a time, and never into a processor being destroyed. */
    std::mutex applying;

    /** The processor, until its destructor begins; read and cleared under `applying`. */
    KragmoorProcessor* owner;

    /** Raised by the destructor: every read of a preset or a host's state stops. */
    StateApplier::ReadStop stop;

    /** Hosts' state restores running on their threads (under `applying`); the destructor
        waits for them to return, which they do at once once `stop` is raised. */
    int hostCalls = 0;
    std::condition_variable hostCallEnded;

    /** One host's state restore, counted while it runs; closed (nothing to restore into)
        once the processor is being destroyed. */
    class HostCall
    {
    public:
        explicit HostCall (std::shared_ptr<PresetLink> l)
            : link (std::move (l))
        {
            const std::lock_guard<std::mutex> lock (link->applying);
            open = link->owner != nullptr;
            link->hostCalls += open ? 1 : 0;
        }

        ~HostCall()
        {
            if (! open)
                return;

            // Told under the lock: the destructor goes on only once it is released.
            const std::lock_guard<std::mutex> lock (link->applying);
            --link->hostCalls;
            link->hostCallEnded.notify_all();
        }

        [[nodiscard]] bool isOpen() const noexcept { return open; }

    private:
        std::shared_ptr<PresetLink> link;
        bool open = false;

        JUCE_DECLARE_NON_COPYABLE (HostCall)
    };

    /** Raised by every preset load and every other replacement of the whole state (a new
        preset, a host's restore); a load applies its file only while it is still the newest. */
    std::atomic<unsigned int> newestLoad { 0 };

    /** The number newestLoad took for the newest host's state. A host applies its state on its
        own thread, outside the worker's order, so it overtakes every queued choice. */
    std::atomic<unsigned int> newestHostState { 0 };

    /** Numbers a host's state as the newest choice. Any thread. */
    unsigned int chooseHostState() noexcept
    {
        const auto choice = ++newestLoad;
        auto newest = newestHostState.load();

        // Two hosts' threads at once: the larger number stays.
        while (newest < choice && ! newestHostState.compare_exchange_weak (newest, choice))
            continue;

        return choice;
    }

    /** Whether a queued choice (a preset load or a new preset numbered `choice`) is overtaken:
        a newer choice was made, unless a save waits for this one (`kept`), which only a
        host's newer state overtakes. */
    [[nodiscard]] bool isOvertaken (unsigned int choice, bool kept) const noexcept
    {
        if (newestLoad.load() == choice)
            return false;

        return ! kept || newestHostState.load() > choice;
    }
};
