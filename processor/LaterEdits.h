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
    type, file choice, lane and each of its settings; the view; the low-latency mode). Changes
    are found by comparing the live fields with those of the last look: every look (a mark, a
    question, a note) notes the fields that differ as changed at that moment. Fields that a
    whole state writes are taken as it left them (settle()), so a state put in place never
    counts as the user's change. An edit that is undone before the next look counts as no
    change.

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

    /** Notes the live fields (those that differ from the last look change now), so that an
        edit undone or replaced before the next mark or question still counts. */
    void note (const Fields& live);

    /** Notes the live fields, then returns the names of those among them that changed at or
        after `moment`. */
    [[nodiscard]] std::set<juce::String> changedSince (std::uint64_t moment, const Fields& live);

    /** From now until settle() names them, fields whose names start with `prefix` are being
        written by a whole state: a look on another thread passes them by, so a state half
        written never counts as the user's change. */
    void beginWriting (const juce::String& prefix);

    /** True while the fields starting with `prefix` are being written by a whole state: a
        look would pass them by anyway. */
    [[nodiscard]] bool isBeingWritten (const juce::String& prefix) const;

    /** Takes these fields as a whole state left them (no change of the user's), and ends the
        writing of the prefixes they start with. */
    void settle (const Fields& current);

    /** The number of marks so far. */
    [[nodiscard]] std::uint64_t marks() const;

private:
    void look (const Fields& live); // under the mutex

    mutable std::mutex mutex;
    Fields known;                                    // the fields at the last look
    std::map<juce::String, std::uint64_t> changedAt; // field -> the moment of its last noted change
    std::set<juce::String> writing;                  // prefixes being written
    std::uint64_t now = 0;
};
