#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace t3k
{
/** A stop signal shared by the requests that are given it.

    The owner (the client, which cancels all its requests when it goes) calls cancel() on any
    thread; every request that runs with this object wakes from its wait at once and ends as a
    failure, and a request started afterwards ends before it sends anything. Cancelling cannot
    be undone. The object must outlive every request that runs with it.
*/
class Cancellation
{
public:
    Cancellation() = default;

    /** Stops every request running with this object and every later one. Any thread. */
    void cancel();

    /** True once cancel() was called. Any thread, wait-free. */
    [[nodiscard]] bool isCancelled() const noexcept { return cancelled.load(); }

    /** While it lives, cancel() calls `wake` (on the cancelling thread) so that a request blocked
        in a wait notices at once. `wake` must be safe to call from any thread until the scope
        ends. `owner` may be nullptr: then the scope does nothing. */
    class Scope
    {
    public:
        Scope (Cancellation* owner, std::function<void()> wake);
        ~Scope();

    private:
        Cancellation* owner;
        std::function<void()> wake;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

private:
    std::atomic<bool> cancelled { false };
    std::mutex mutex; // guards wakers; held while they are called, so a scope never ends mid-call
    std::vector<const std::function<void()>*> wakers;

    JUCE_DECLARE_NON_COPYABLE (Cancellation)
};
} // namespace t3k
