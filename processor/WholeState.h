#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

/** Copies of a state made of parts that are replaced one after another (a processor's
    parameters, its chain and its view): a copy never holds part of a replacement and part of
    what it replaced.

    Whoever replaces the whole state holds a Replacement for the whole time, which keeps copies
    waiting until it is done: so a replacement must be short (work in memory, never files).
    A copy holds every change made before it. Each copy carries the number of the state it
    shows, so that whoever acts on a copy later (a save reported on the message thread) can
    ask whether that state still stands.

    Threads: any thread but the audio thread. One replacement at a time; a thread that holds a
    Replacement must not copy.
*/
template <typename State>
class WholeState
{
public:
    /** `takeLive` copies the parts as they are at this moment. It is called under this
        object's lock and must neither call back into this object nor wait for a replacement. */
    explicit WholeState (std::function<State()> takeLive)
        : take (std::move (takeLive))
    {
    }

    /** A state and the number it carries. */
    struct Copy
    {
        State state;
        std::uint64_t number = 0;
    };

    /** The whole state as it stands; waits for a replacement under way. Allocates. */
    [[nodiscard]] Copy copy() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return { take(), current };
    }

    /** The number that a copy taken now would carry, without copying anything. */
    [[nodiscard]] std::uint64_t standingNumber() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return current;
    }

    /** True when the state that the copy numbered `number` shows still stands: no
        replacement has come since that copy was taken. */
    [[nodiscard]] bool stands (std::uint64_t number) const
    {
        return standingNumber() == number;
    }

    /** Replaces the whole state for its lifetime: copies wait until it ends. */
    class Replacement
    {
    public:
        explicit Replacement (WholeState& stateToReplace)
            : lock (stateToReplace.mutex)
        {
            ++stateToReplace.current;
        }

    private:
        std::lock_guard<std::mutex> lock;

        JUCE_DECLARE_NON_COPYABLE (Replacement)
    };

private:
    const std::function<State()> take;
    mutable std::mutex mutex;
    std::uint64_t current = 0; // the number of the newest state

    JUCE_DECLARE_NON_COPYABLE (WholeState)
};
