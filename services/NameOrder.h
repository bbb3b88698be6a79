#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The order in which the program lists file names: in the file browser, when stepping through
    a folder and in favourites. */

/** The key that puts names in the listing's order: natural order ignoring case (runs of digits
    compare by value, so "Amp 9" comes before "Amp 10"), spaces and punctuation before digits,
    digits before letters, files and folders mixed. Keys compare bytewise, so sorting by them is
    a strict order whatever the names hold; names with equal keys ("amp.nam", "AMP.nam") are
    ordered by listsBefore. Any thread; allocates. */
[[nodiscard]] std::string listingSortKey (const juce::String& name);

/** The listing order: by sort key, then by the exact name. */
[[nodiscard]] bool listsBefore (const std::string& keyA, const juce::String& nameA, const std::string& keyB, const juce::String& nameB) noexcept;
