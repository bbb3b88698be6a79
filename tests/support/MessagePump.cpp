/*
 * Drives the JUCE message loop from a test's own message thread: for a fixed time, until a
 * condition holds, or until a marker posted now comes back.
 */
#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace kgmtest
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! done())
    {
        // Past the deadline it asks done once more, so a condition another thread set meanwhile
        // still counts as met.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

bool pumpPostedMessages (int timeoutMilliseconds)
{
    // Shared, so a marker handled after a timeout has somewhere to go.
    auto handled = std::make_shared<std::atomic<bool>> (false);
    // Messages are handled in posting order, so once this marker runs, every message posted before
    // it has run too.
    juce::MessageManager::callAsync ([handled]
                                     { handled->store (true); });
    return pumpUntil ([&handled]
                      { return handled->load(); },
                      timeoutMilliseconds);
}
} // namespace kgmtest
