#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

/** Copies of a state made of parts that are replaced one after another (a processor's
    parameters, its chain and its view): a copy never holds part of a replacement and part of
    what it replaced.

    Whoever replaces the whole state holds a Replacement for the whole time; copies taken
    meanwhile are of the state as it stood before the replacement began. Each copy carries the
    number of the state it shows, so that whoever acts on a copy later (a save reported on the
    message thread) can ask whether that state still stands.

    Threads: any thread but the audio thread. The lock is held only while a copy is made in
    memory, never while a replacement does its own work, so nobody waits for a replacement's
    files. Replacements may overlap; copies then show the state from before the first of them.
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

    /** The whole state as it stands; during a replacement the one from before it. Allocates. */
    [[nodiscard]] Copy copy() const
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (before.has_value())
            return *before;

        return { take(), current };
    }

    /** The number that a copy taken now would carry, without copying anything: during a
        replacement, that of the state from before it. */
    [[nodiscard]] std::uint64_t standingNumber() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return before.has_value() ? before->number : current;
    }

    /** True when the state that the copy numbered `number` shows still stands: no
        replacement has begun since that copy was taken. */
    [[nodiscard]] bool stands (std::uint64_t number) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return replacing == 0 && number == current;
    }

    /** Marks a replacement of the whole state for its lifetime. Takes a copy of the state
        before it (allocates). */
    class Replacement
    {
    public:
        explicit Replacement (WholeState& stateToReplace)
            : owner (stateToReplace)
        {
            owner.begin();
        }

        ~Replacement() { owner.end(); }

    private:
        WholeState& owner;

        JUCE_DECLARE_NON_COPYABLE (Replacement)
    };

private:
    void begin()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (replacing++ == 0)
            before = Copy { take(), current };

        ++current;
    }

    void end()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (--replacing == 0)
            before.reset();
    }

    const std::function<State()> take;
    mutable std::mutex mutex;
    int replacing = 0;          // replacements under way
    std::uint64_t current = 0;  // the number of the newest state (standing, or being put in place)
    std::optional<Copy> before; // while replacing: the state from before the first replacement

    JUCE_DECLARE_NON_COPYABLE (WholeState)
};
