#pragma once

#include "services/SharedSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One row of the file browser's places list. At most one flag is set; none means a system
    place (downloads, documents, desktop, the user's home). */
struct Place
{
    juce::File path;           ///< the folder; empty for the favourites row
    juce::String label;        ///< the shown name (translated for the fixed rows)
    bool isUserFolder = false; ///< a folder the user added (settings key "folders")
    bool isFavorites = false;  ///< the favourites row, always row 0
    bool isPresets = false;    ///< the preset folder, always row 1
};

/** The places, read anew from the shared settings: favourites, the preset folder (listed even
    while missing), the user's own existing folders in stored order, then the system places
    that exist and are not hidden. No folder is listed twice (compared ignoring case); the
    hidden list applies to system places only, by exact path. Message thread. */
[[nodiscard]] std::vector<Place> collectPlaces();

/** The preset folder when none is set: "Presets" inside "Kragmoor" in the user's documents. */
[[nodiscard]] juce::File defaultPresetFolder();

/** Stores the preset folder under "presetFolder": its full path, or the empty text for an
    empty file, which brings back the default. Every later read of this process sees it; it is
    written in the background, and `report` hears on the message thread whether that worked
    (after a failure the stored folder is as it was). Any thread. */
void setPresetFolder (const juce::File& folder, SettingsReport report = {});

/** The list of hidden system places (key "hiddenPlaces"), entries as stored. */
[[nodiscard]] juce::StringArray loadHiddenPlaces();

/** Stores the list of hidden system places, to be written as setPresetFolder() is. */
void saveHiddenPlaces (const juce::StringArray& paths, SettingsReport report = {});

//==============================================================================
/** @name Place edits: each changes its list at once for every later read of this process and
    is written in the background, applied once more to the newest stored list (editStringList),
    so entries another instance wrote meanwhile survive. Entries are compared exactly, letter
    case included. When the write fails, the list is as it was; `report` hears on the message
    thread whether it worked. */

/** Appends the folder's full path to "folders" unless exactly that text is there. */
void addUserFolder (const juce::File& folder, SettingsReport report = {});

/** Removes every entry of "folders" that is exactly `path`. */
void removeUserFolder (const juce::String& path, SettingsReport report = {});

/** Appends `path` to "hiddenPlaces" unless exactly that text is there. */
void hideSystemPlace (const juce::String& path, SettingsReport report = {});

/** Empties "hiddenPlaces". */
void showHiddenPlaces (SettingsReport report = {});
