#pragma once

#include "processor/StateApplier.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KragmoorProcessor;

/** What a KragmoorProcessor shares with its preset jobs, which may outlive it, and with the
    hosts' state restores on their threads: the lock under which whole states are put in
    place, the processor while it lives, the numbering by which a newer choice overtakes an
    older one, and the reads of whole states under way, each stopped once it is overtaken or
    the processor goes. Any thread. */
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

    /** Hosts' state restores running on their threads (under `applying`); the destructor
        waits for them to return, which they do at once once their reads are stopped
        (stopAllReads()). */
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
        preset, a host's restore), and by a choice that comes back after a later one failed
        (takeTurnBack()); a load applies its file only while it is still the newest. */
    std::atomic<unsigned int> newestLoad { 0 };

    /** The number newestLoad took for the newest host's state. A host applies its state on its
        own thread, outside the worker's order, so it overtakes every queued choice. */
    std::atomic<unsigned int> newestHostState { 0 };

    /** Numbers a preset load or a new preset as the newest choice, and stops the reads it
        overtakes. Any thread. */
    unsigned int choose()
    {
        const auto choice = ++newestLoad;
        stopOvertakenReads();
        return choice;
    }

    /** Numbers a host's state (or a state file) as the newest choice, and stops the reads it
        overtakes. Any thread. */
    unsigned int chooseHostState()
    {
        const auto choice = ++newestLoad;
        auto newest = newestHostState.load();

        // Two hosts' threads at once: the larger number stays.
        while (newest < choice && ! newestHostState.compare_exchange_weak (newest, choice))
            continue;

        stopOvertakenReads();
        return choice;
    }

    /** Numbers a choice that comes back after the newest choice, numbered `newest`, failed:
        it takes the next number, with a host's rank when `hostsRank` (see chooseHostState()).
        Nothing when a later choice came meanwhile. Any thread. */
    [[nodiscard]] std::optional<unsigned int> takeTurnBack (unsigned int newest, bool hostsRank)
    {
        auto expected = newest;

        if (! newestLoad.compare_exchange_strong (expected, newest + 1))
            return std::nullopt;

        const auto choice = newest + 1;
        auto newestHost = newestHostState.load();

        while (hostsRank && newestHost < choice && ! newestHostState.compare_exchange_weak (newestHost, choice))
            continue;

        stopOvertakenReads();
        return choice;
    }

    /** The stop of a read of the whole state chosen as `choice` (see isOvertaken(); `kept`,
        when given, tells whether a save waits for it): raised as soon as a later choice
        overtakes it or the processor goes, at once when that happened already. It stays
        watched while the returned stop (or a copy) lives. Any thread. */
    [[nodiscard]] std::shared_ptr<StateApplier::ReadStop> startRead (unsigned int choice, std::shared_ptr<const std::atomic<bool>> kept)
    {
        auto stop = std::make_shared<StateApplier::ReadStop>();
        const std::lock_guard<std::mutex> lock (readsLock);

        if (readsStopped || isOvertaken (choice, kept != nullptr && kept->load()))
            stop->raise();
        else
            reads.push_back ({ choice, std::move (kept), stop });

        return stop;
    }

    /** Stops every read, and every one started from now on: the processor goes. Any thread. */
    void stopAllReads()
    {
        const std::lock_guard<std::mutex> lock (readsLock);
        readsStopped = true;

        for (const auto& read : reads)
            if (const auto stop = read.stop.lock())
                stop->raise();

        reads.clear();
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

private:
    /** A read under way, watched while its stop lives. */
    struct Read
    {
        unsigned int choice;
        std::shared_ptr<const std::atomic<bool>> kept;
        std::weak_ptr<StateApplier::ReadStop> stop;
    };

    void stopOvertakenReads()
    {
        const std::lock_guard<std::mutex> lock (readsLock);

        // A read that ended (its stop gone) or was overtaken is watched no longer.
        reads.erase (std::remove_if (reads.begin(), reads.end(), [this] (const Read& read)
                                     {
                                         const auto stop = read.stop.lock();

                                         if (stop == nullptr)
                                             return true;

                                         if (! isOvertaken (read.choice, read.kept != nullptr && read.kept->load()))
                                             return false;

                                         stop->raise();
                                         return true; }),
                     reads.end());
    }

    std::mutex readsLock;     // guards the two below; nothing is called under it
    std::vector<Read> reads;  // the reads under way
    bool readsStopped = false; // the processor goes
};
