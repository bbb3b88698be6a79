#pragma once

#include "services/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The settings file shared by every instance of the program, in all processes.

    Keys: "language", "folders", "hiddenPlaces", "favorites", "presetFolder", "t3kTokens",
    "t3kUser". Every access opens the file, reads or writes one key and closes it again, so a
    change is on disk when the access returns and other instances see it at their next access.
    A save writes the file whole or not at all (SettingsFile): one that fails leaves the file as
    it was, and the change is not stored.
    The file is read once per access, checked (SettingsFileCheck) and parsed from the bytes
    that were checked; a damaged file is set aside and the access starts from no values.

    The object that openSettings() returns holds the file's lock for its whole life (a lock
    shared by the threads of this process and by other processes), so a read-modify-write
    through one object never loses another instance's change. Keep it short-lived; the same
    thread may open a second object while it holds one. Any thread.
*/
[[nodiscard]] std::unique_ptr<SettingsFile> openSettings();

/** The path of the shared settings file: <application data>/Velmira Soft/Kragmoor/Kragmoor.settings. */
[[nodiscard]] juce::File getSharedSettingsFile();

/** What the status line says of a change to the shared settings that could not be written:
    "Konnte nicht speichern: <the file>", in the interface language. Any thread. */
[[nodiscard]] juce::String unsavedSettingsText();

/** Stores a list under `key` as its entries joined by line feeds, and saves at once; false
    when the file could not be written (it is then as it was). */
bool saveStringList (const juce::String& key, const juce::StringArray& list);

/** Reads the list stored under `key`; empty and blank entries are dropped, order and
    duplicates are kept. A key never written gives an empty list. */
[[nodiscard]] juce::StringArray loadStringList (const juce::String& key);

/** The folders the user added to the file browser's places (key "folders"); saving gives
    false when the file could not be written. */
bool saveFolders (const juce::StringArray& folders);
[[nodiscard]] juce::StringArray loadFolders();

/** The folder presets live in: the absolute path under "presetFolder", else
    <documents>/Kragmoor/Presets. Neither created nor checked here. */
[[nodiscard]] juce::File getPresetFolder();
