#pragma once

#include "services/Translation.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/** The settings file shared by every instance of the program, in all processes.

    Keys: "language", "folders", "hiddenPlaces", "favorites", "presetFolder", "t3kTokens",
    "t3kUser".

    Reading: every access (openSettings()) reads the file once, checks it (SettingsFileCheck)
    and parses the bytes that were checked, then lays over them the changes this process asked
    for that are not on the disk yet. So a read always sees this process's own changes, and
    another instance's from the first access after that instance wrote them. A damaged file is
    set aside and the access starts from no values.

    Writing never waits for the disk: a save notes the keys it set or removed as this process's
    changes and returns; the program's BackgroundWriter writes them. Under a lock shared with
    the other processes it reads the file anew, applies every change of this process in the
    order they were made, writes the file whole or not at all (SettingsFile::write) and then
    forgets the changes it wrote. A change made by an edit (editSetting()) is applied to the
    file's newest value, so that a change another process wrote meanwhile stays.

    A write that fails leaves the file as it was. Every change of this process that was not on
    the disk then is dropped, so that a later read shows what is stored. Whoever asked for a
    change hears on the message thread what became of it (its SettingsReport): that it could
    not be written, or that it was, which makes an earlier failure of its key untrue.

    The program's end waits for the writer (BackgroundWriter::instance().waitUntilWritten(), or
    the writer's own end when the plug-in's library is unloaded), so nothing asked for is lost
    then.
*/

/** What became of a change to the shared settings. */
struct SettingsOutcome
{
    juce::String key;     ///< the key the change was made to
    bool written = false; ///< true: it is on the disk; false: it could not be written and was dropped
};

/** What a save calls on the message thread once its change is written or dropped, once. A
    change that a newer value of its key replaced before it was written hears what became of
    that one. Guard what it captures (`juce::WeakReference`, `SafePointer`). */
using SettingsReport = std::function<void (const SettingsOutcome&)>;

/** One access to the shared settings: the stored values with this process's unwritten changes
    laid over them. Its values through juce::PropertySet; saveIfNeeded() (or the end of the
    object) records the keys set or removed through it as changes to write.

    An access holds a lock that the other accesses of this process wait for, from its read to
    its end, so that a read-modify-write through one object never loses a change another thread
    makes. The lock is never held while the file is written, so an access never waits for a
    write. Keep it short-lived and never wait for the writer while holding it; the same thread
    may open a second access while it holds one. Any thread.
*/
class SharedSettings : public juce::PropertySet
{
public:
    /** Records the unsaved changes, as saveIfNeeded() does. */
    ~SharedSettings() override;

    /** False when the file held no settings document (damaged, set aside, or no file that can
        be read); the values then start empty. */
    [[nodiscard]] bool isValidFile() const noexcept { return validFile; }

    /** True when a value was set or removed since the access was opened or last saved. */
    [[nodiscard]] bool needsToBeSaved() const;

    /** Records every key set or removed since the access was opened or last saved as changes
        of this process and asks the background writer to write them; returns at once.
        `report` hears on the message thread what became of them (of several keys, of the last
        one's change). */
    void saveIfNeeded (SettingsReport report = {});

protected:
    /** @internal */
    void propertyChanged() override;

private:
    friend std::unique_ptr<SharedSettings> openSettings();

    SharedSettings (std::unique_lock<std::recursive_mutex> lockToHold, const juce::File& file, const juce::StringPairArray& values, bool validFile);

    std::unique_lock<std::recursive_mutex> heldLock;
    const juce::File file;
    juce::StringPairArray saved { false }; // the values as read or last saved; guarded by getLock()
    bool changedSinceSave = false;         // guarded by getLock()
    const bool validFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedSettings)
};

/** Opens an access to the shared settings; see SharedSettings. Reads the file (a small one)
    and never waits for a write. Any thread. */
[[nodiscard]] std::unique_ptr<SharedSettings> openSettings();

/** The path of the shared settings file: <application data>/Velmira Soft/Kragmoor/Kragmoor.settings. */
[[nodiscard]] juce::File getSharedSettingsFile();

/** What the status line says of a change to the shared settings that could not be written:
    "Konnte nicht speichern: <the file>", as a phrase that a language change translates anew.
    Any thread. */
[[nodiscard]] i18n::Phrase unsavedSettingsPhrase();

/** unsavedSettingsPhrase() in the interface language. Any thread. */
[[nodiscard]] juce::String unsavedSettingsText();

/** A change made from the value it replaces: it gets the stored value (empty when there is
    none) and gives the new one, or nothing to leave the value as it is. It runs on the thread
    that asks and once more on the writer's thread, so it must hold what it needs by value. */
using SettingEdit = std::function<std::optional<juce::String> (const juce::String& stored)>;

/** Changes the value under `key` through `edit`: at once to the value this process reads, and
    once more when the change is written, to the newest value in the file, so that a change
    another process made meanwhile stays. Gives what `edit` gave now; nothing (and nothing is
    written or reported) when it left the value as it was. Any thread. */
std::optional<juce::String> editSetting (const juce::String& key, SettingEdit edit, SettingsReport report = {});

/** Stores `value` under `key`, to be written at once, also when it is the value this process
    reads now, so that `report` hears whether the file holds it: a choice made again after its
    write failed is written, which makes that failure untrue. Any thread. */
void saveSetting (const juce::String& key, const juce::String& value, SettingsReport report = {});

/** Stores a list under `key` as its entries joined by line feeds, to be written at once. */
void saveStringList (const juce::String& key, const juce::StringArray& list, SettingsReport report = {});

/** Reads the list stored under `key`; empty and blank entries are dropped, order and
    duplicates are kept. A key never written gives an empty list. */
[[nodiscard]] juce::StringArray loadStringList (const juce::String& key);

/** Changes the list under `key` through `change`, which gets the list as loadStringList()
    reads it and returns false to leave it; applied as editSetting() applies an edit. False
    when `change` left the list now (nothing is written then). */
bool editStringList (const juce::String& key, std::function<bool (juce::StringArray&)> change, SettingsReport report = {});

/** The folders the user added to the file browser's places (key "folders"). */
void saveFolders (const juce::StringArray& folders, SettingsReport report = {});
[[nodiscard]] juce::StringArray loadFolders();

/** The folder presets live in: the absolute path under "presetFolder", else
    <documents>/Kragmoor/Presets. Neither created nor checked here. */
[[nodiscard]] juce::File getPresetFolder();

/** Writes this process's unwritten changes to the shared settings file on the calling thread,
    as the background writer does; true when there were none or they were written. The writer
    does this on its own; call it only where no writer's thread runs (a test's forked child).
    Never while holding an access. */
bool writeSettingsChangesNow();
