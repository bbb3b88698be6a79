/*
 * Sets the stop flag and calls each registered waker under the mutex. Each scope adds and later
 * removes the address of its own wake function under that same mutex.
 */
#include "tone3000/Cancellation.h"

#include <algorithm>

namespace t3k
{
void Cancellation::cancel()
{
    const std::lock_guard<std::mutex> lock (mutex);
    cancelled = true;

    for (auto* wake : wakers)
        (*wake)();
}

Cancellation::Scope::Scope (Cancellation* ownerToUse, std::function<void()> wakeToUse)
    : owner (ownerToUse)
    , wake (std::move (wakeToUse))
{
    if (owner != nullptr)
    {
        const std::lock_guard<std::mutex> lock (owner->mutex);
        owner->wakers.push_back (&wake);
    }
}

Cancellation::Scope::~Scope()
{
    if (owner != nullptr)
    {
        const std::lock_guard<std::mutex> lock (owner->mutex);
        auto& wakers = owner->wakers;
        // Removal is by address, so only this scope's entry goes and other scopes stay registered.
        wakers.erase (std::remove (wakers.begin(), wakers.end(), &wake), wakers.end());
    }
}
} // namespace t3k
