#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace t3k
{
/** The form of every request's callback: (success, value, message). The message is empty on
    success and the user's error text on failure, when the value is the type's default. */
template <typename Value>
using ResultCallback = std::function<void (bool, Value, juce::String)>;

/** Hands a result to the message thread: the callback runs there later, once, with the
    outcome, and never before this call has returned; an empty callback is never called.

    The callback is taken by rvalue so the caller gives up its own copy: the delivery is then
    its only holder, and whatever it captures (a shared pointer to the client, say) is released
    on the message thread after the call, never on the worker thread that finished the request.
    The delivery holds nothing of the client. Once the message loop has ended (process exit)
    the callback is dropped uncalled, on the calling thread. Any thread; never blocks.
*/
template <typename Value>
void deliver (ResultCallback<Value>&& callback, bool success, Value value, juce::String message)
{
    juce::MessageManager::callAsync (
        [callback = std::move (callback), success, value = std::move (value), message = std::move (message)]() mutable
        {
            // Moved out first, so the callback and its captures go when this call ends, even if
            // the framework keeps the closure a moment longer.
            auto call = std::move (callback);

            if (call)
                call (success, std::move (value), std::move (message));
        });
}
} // namespace t3k
