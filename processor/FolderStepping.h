#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The file `step` places away from `current` among the files of its folder that an amplifier
    block (".nam") or a cabinet block (".wav", ".aif", ".aiff", ".flac") takes, in natural name
    order ignoring case, wrapping around at both ends in either direction (a step of minus the
    file count or less counts around as often as needed). Extensions match whatever their letter
    case; hidden files count, sub-folders do not, and names that are not well-formed UTF-8 are
    passed by (FolderListing).

    Returns an empty juce::File when `current` is not an existing file or when the folder holds
    fewer than two files of the kind. A `current` that is not itself among the files counts as
    position -1. `stop` (when given) may be raised on another thread: the listing then ends at
    its next entry and the answer is an empty juce::File. Any thread; lists the folder at each
    call, so it belongs off the message thread.
*/
[[nodiscard]] juce::File neighbourFile (const juce::File& current, int step, bool amplifier, const std::atomic<bool>* stop = nullptr);

/** True when the file's extension is one that a cabinet block takes (any letter case). */
[[nodiscard]] bool isImpulseResponseFile (const juce::File& file);

/** True when the file's extension is ".nam" (any letter case). */
[[nodiscard]] bool isModelFile (const juce::File& file);
