#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

/** Which parts of a processor's state the user changed after a given moment, so that a whole
    state asked for earlier and put in place later (a preset read in the background, a host's
    state whose files are decoded first) leaves those changes standing: the last action wins.

    The parts are named fields, each with its value as text (a parameter's value; a block's
    type, file choice, lane and each of its settings; the view; the low-latency mode). A field
    counts as changed after a moment when its value differs from the one it had at that
    moment: an edit undone to that value counts as no change, however often the fields were
    looked at in between. The fields are looked at now and then (a mark, a question, a note),
    and each look notes the values they had before it, moment by moment, so that the value of
    every moment still asked about is known. Fields that a whole state writes are taken as it
    left them (settle()): a state put in place never counts as the user's change.

    Any thread but the audio thread; one mutex guards everything, and nothing is called under
    it.
*/
class LaterEdits
{
public:
    /** Field name -> the field's value as text. A missing field reads as empty text. */
    using Fields = std::map<juce::String, juce::String>;

    /** Notes the live fields, then starts a new moment: what changes from now on counts as
        after it. Returns the moment. */
    [[nodiscard]] std::uint64_t mark (const Fields& live);

    /** Notes the live fields, so that a value that an edit replaces before the next mark or
        question is known as the one of its moment. */
    void note (const Fields& live);

    /** Notes the live fields, then returns those among them whose value differs from the
        one they had at `moment`, each with that value. */
    [[nodiscard]] Fields changedSince (std::uint64_t moment, const Fields& live);

    /** From now until settle() names them, fields whose names start with `prefix` are being
        written by a whole state: a look on another thread passes them by, so a state half
        written never counts as the user's change. */
    void beginWriting (const juce::String& prefix);

    /** True while the fields starting with `prefix` are being written by a whole state: a
        look would pass them by anyway. */
    [[nodiscard]] bool isBeingWritten (const juce::String& prefix) const;

    /** Takes these fields as a whole state left them, and ends the writing of the prefixes
        they start with. A field the state gave another value has that value at every moment
        still asked about: an edit it dropped is gone, and one it carried over (the same value
        as before) stays an edit. */
    void settle (const Fields& current);

    /** Forgets what only moments before `moment` need: no state asked for before it will be
        put in place any more. */
    void forgetBefore (std::uint64_t moment);

    /** The number of marks so far. */
    [[nodiscard]] std::uint64_t marks() const;

private:
    void look (const Fields& live);                                             // under the mutex
    [[nodiscard]] const juce::String& lookAt (const Fields::value_type& field); // the same for one field; returns its value now

    mutable std::mutex mutex;
    Fields known; // the fields at the last look

    // Field -> for each moment in which it changed, the value it had before its first change
    // in that moment: its value at the start of that moment (and of every moment since the
    // one before that had a change).
    std::map<juce::String, std::map<std::uint64_t, juce::String>> before;

    std::set<juce::String> writing; // prefixes being written
    std::uint64_t now = 0;
};
