#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/** The choices of whole states (a preset, a new preset, a host's state, a state file) not yet
    put in place, by their numbers, so that one that fails before it is put in place (a state
    file that cannot be read, a file that is no preset) can hand its turn back: the newest
    choice before it that has not failed comes back, as if the failed one had never been made.
    A choice that succeeds still stops the reads it overtook at once; only the failure of every
    choice after one brings that one back.

    Each choice is listed when it takes its number. A state put in place makes every choice up
    to it needless, and so does a choice that can no longer fail (a host's state, a new preset,
    a state file once read) for every choice before it: those can never come back. Needless
    choices are handed to the caller, to be let go after its locks (one may hold a host's whole
    document).

    Any thread; one mutex guards the list, and nothing is called under it (a choice comes back
    through its ComeBack, which the caller calls).
*/
class OvertakenChoices
{
public:
    /** What a choice that comes back gets. */
    struct Renewal
    {
        unsigned int choice = 0;                 ///< its new number: the newest choice
        std::uint64_t asked = 0;                 ///< the moment it was asked for at first: what the user changed since stays
        bool quiet = false;                      ///< the failure before it was told on the status line, which stays: it says nothing
        std::shared_ptr<std::atomic<bool>> kept; ///< for a preset load or a new preset: raised when a save waits for it
    };

    /** Brings a choice back (its file read again, or its document); false when it cannot, as
        whoever would read its file is gone. Message thread. */
    using ComeBack = std::function<bool (const Renewal&)>;

    enum class MayFail
    {
        no,
        yes
    };

    /** One choice. */
    struct Choice
    {
        unsigned int number = 0;
        std::uint64_t asked = 0;
        bool hostsRank = false;                        ///< a host's state or a state file: it overtakes choices a save waits for
        std::shared_ptr<const std::atomic<bool>> kept; ///< raised while a save waits for it (a queued choice); may be null
        ComeBack comeBack;                             ///< null: it cannot come back
        bool failed = false;
    };

    using Released = std::vector<Choice>;

    OvertakenChoices() = default;

    /** Lists a choice, which may fail until expect() says otherwise. */
    void add (Choice choice);

    /** From now on the choice numbered `number` comes back through `comeBack`; when it can no
        longer fail, the choices before it are needless and returned. Nothing when it is no
        longer listed. */
    [[nodiscard]] Released expect (unsigned int number, MayFail mayFail, ComeBack comeBack);

    /** The state numbered `number` is in place: it and every choice before it are needless
        and returned. */
    [[nodiscard]] Released putInPlace (unsigned int number);

    /** Whether the choice numbered `failed` has the turn: it is listed, every choice after it
        failed, and the newest of them is numbered `newest` (the newest number given to any
        choice), so no later choice is on its way. */
    [[nodiscard]] bool hasTurn (unsigned int failed, unsigned int newest) const;

    /** Notes that the choice numbered `failed` failed, when it has the turn (hasTurn()), and
        returns the choice to come back in its place (still listed): the newest one before it
        that has not failed. A choice without the turn is left as it is: overtaken, it is
        asked again should the turn come back to it. */
    [[nodiscard]] std::optional<Choice> fail (unsigned int failed, unsigned int newest);

    /** The choice numbered `from` comes back as `to` (the newest), waiting for a save as
        `kept` says. The failed choices are needless now and returned. */
    [[nodiscard]] Released renumber (unsigned int from, unsigned int to, std::shared_ptr<const std::atomic<bool>> kept);

private:
    // Under the mutex.
    [[nodiscard]] bool turnIsWith (unsigned int number, unsigned int newest) const;
    void insert (Choice choice);
    [[nodiscard]] Released dropBefore (unsigned int number, bool withIt);

    mutable std::mutex mutex;
    std::vector<Choice> choices; // by number, oldest first

    JUCE_DECLARE_NON_COPYABLE (OvertakenChoices)
};
