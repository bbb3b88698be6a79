#include "services/SharedSettings.h"

#include "services/BackgroundWriter.h"
#include "services/PartFile.h"
#include "services/PlatformFolders.h"
#include "services/RegularFile.h"
#include "services/SettingsFile.h"
#include "services/SettingsFileCheck.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
/** The lock on a file beside the settings that keeps the writers of all processes apart, so
    that a read-change-write of the whole file never loses another process's change. Released
    when the object goes.

    A writer waits for it a few seconds at most and then goes ahead, as it would without a
    lock; a reader that wants to set a damaged file aside only tries it, and leaves the file to
    the writer that holds it.
*/
class WritersLock
{
public:
    enum class Wait
    {
        no,
        aFewSeconds
    };

    WritersLock (const juce::File& settingsFile, Wait wait)
    {
        const auto lockPath = settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
        // Another thread (a download, the first write of the settings) may create the same
        // folders at the same moment.
        (void) createFolder (lockPath.getParentDirectory());

        descriptor = ::open (lockPath.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

        if (descriptor < 0)
            return;

        for (int attempt = 0; attempt < (wait == Wait::no ? 1 : 500); ++attempt)
        {
            if (attempt > 0)
                juce::Thread::sleep (10);

            if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            {
                held = true;
                return;
            }
        }
    }

    ~WritersLock()
    {
        if (descriptor >= 0)
            ::close (descriptor); // lets the lock go
    }

    [[nodiscard]] bool isHeld() const noexcept { return held; }

private:
    int descriptor = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (WritersLock)
};

/** What one read of the settings file found. */
struct StoredValues
{
    juce::File file;                        // where the values are written; empty: the file is neither read nor replaced
    juce::StringPairArray values { false }; // parsed from exactly the bytes that were checked; keys match exactly
    juce::String fault;                     // why the file must go aside; empty when it need not
};

StoredValues noValues (const juce::File& file, const juce::String& fault = {})
{
    StoredValues stored;
    stored.file = file;
    stored.fault = fault;
    return stored;
}

/** Reads the file once and parses the checked bytes, so a file replaced after the check cannot
    slip through. A file that cannot be read or is no regular file gives no file at all, so
    that it is neither read nor saved over. */
StoredValues readStored (const juce::File& file)
{
    using Outcome = RegularFileBytes::Outcome;
    auto read = readRegularFile (file, SettingsFileCheck::maxBytes);

    if (read.outcome == Outcome::absent)
        return noValues (file);

    if (read.outcome == Outcome::tooLarge)
        return noValues (file, juce::String::fromUTF8 ("zu groß"));

    if (! read.wasRead())
        return noValues (juce::File());

    if (const auto verdict = SettingsFileCheck::check (read.bytes.getData(), read.bytes.getSize()); verdict.failed())
        return noValues (file, verdict.getErrorMessage());

    // Bytes that pass the check but are still no settings document (another outer element,
    // broken XML) read as no values; the next write would replace them, so they go aside too.
    auto stored = noValues (file, "kein Einstellungsdokument");

    if (const auto values = SettingsFile::parse (read.bytes))
    {
        stored.values = *values;
        stored.fault = {};
    }

    return stored;
}

/** readStored(), with a damaged file set aside; a file that cannot be moved is neither read
    nor replaced. Only under the writers' lock. */
StoredValues readStoredSettingAside (const juce::File& file)
{
    auto stored = readStored (file);

    if (stored.fault.isNotEmpty() && SettingsFile::setAside (stored.file, stored.fault) == juce::File())
        stored.file = juce::File();

    stored.fault = {};
    return stored;
}

/** One change of this process that is not on the disk yet. */
struct Change
{
    std::uint64_t number = 0; // in the order the changes were made
    juce::File file;
    juce::String key;
    std::optional<juce::String> value; // what a read shows: the value, or none (removed)
    SettingEdit edit;                  // when set: applied anew to the file's value when written
    std::vector<SettingsReport> reports;

    /** Applies the change to values read from its file; `fresh` when they are the file's newest
        values, to which an edit applies anew. */
    void applyTo (juce::StringPairArray& values, bool fresh) const
    {
        if (fresh && edit != nullptr)
        {
            if (auto edited = edit (values.getValue (key, {})))
                values.set (key, *edited);
        }
        else if (value.has_value())
        {
            values.set (key, *value);
        }
        else
        {
            values.remove (juce::StringRef (key));
        }
    }
};

/** This process's changes to settings files that are not on the disk yet, and the lock every
    access holds. Shared with the writer's jobs, so that a job that runs at the end of the
    process (when the plug-in's library is unloaded, say) still finds them. */
class Changes
{
public:
    static std::shared_ptr<Changes> instance()
    {
        static const auto changes = std::make_shared<Changes>();
        return changes;
    }

    /** Held by every access for its life, and by a write only while it takes the changes and
        forgets them; never while the file is written. */
    std::recursive_mutex accessLock;

    /** Lays this process's changes to `file` over values read from it. Under accessLock. */
    void layOver (const juce::File& file, juce::StringPairArray& values) const
    {
        for (const auto& change : pending)
            if (change.file == file)
                change.applyTo (values, false);
    }

    /** Notes a change and has it written. */
    void record (const juce::File& file, const juce::String& key, std::optional<juce::String> value, SettingEdit edit, SettingsReport report)
    {
        {
            const std::lock_guard<std::recursive_mutex> held (accessLock);
            std::vector<SettingsReport> toTell;

            // A new value replaces every earlier change of its key: only the newest is written,
            // and whoever asked for an earlier one hears what became of it.
            if (edit == nullptr)
            {
                const auto replaced = std::stable_partition (pending.begin(), pending.end(), [&] (const Change& change)
                                                             { return change.file != file || change.key != key; });

                for (auto change = replaced; change != pending.end(); ++change)
                    for (auto& earlier : change->reports)
                        toTell.push_back (std::move (earlier));

                pending.erase (replaced, pending.end());
            }

            if (report != nullptr)
                toTell.push_back (std::move (report));

            pending.push_back ({ ++lastNumber, file, key, std::move (value), std::move (edit), std::move (toTell) });
        }

        BackgroundWriter::instance().submit (file.getFullPathName(), [changes = instance(), file]
                                             {
                                                 std::vector<Told> told;
                                                 const bool written = changes->write (file, told);
                                                 tellOnMessageThread (std::move (told));
                                                 return written; });
    }

    /** A report with what became of its change. */
    using Told = std::pair<SettingsReport, SettingsOutcome>;

    /** Calls the reports on the message thread, in their order, after every report posted
        before (a failure is heard before the later write that makes it untrue). Nothing
        without a message thread. Any thread. */
    static void tellOnMessageThread (std::vector<Told> told)
    {
        if (told.empty() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        juce::MessageManager::callAsync ([told = std::move (told)]
                                         {
                                             for (const auto& [report, outcome] : told)
                                                 report (outcome); });
    }

    /** Writes the changes to `file`: reads it anew under the writers' lock, applies every
        change in order and writes it whole. Then forgets the changes written; after a failure
        every change to the file (the file is as it was). What became of each change forgotten
        goes to `told`, for whoever asked for it. On the writer's thread, without accessLock. */
    bool write (const juce::File& file, std::vector<Told>& told)
    {
        std::vector<Change> toWrite;
        std::uint64_t upTo = 0;

        {
            const std::lock_guard<std::recursive_mutex> held (accessLock);

            // Whom to tell of a failure stays here: it is told from here.
            for (const auto& change : pending)
                if (change.file == file)
                    toWrite.push_back ({ change.number, change.file, change.key, change.value, change.edit, {} });

            upTo = lastNumber;
        }

        if (toWrite.empty())
            return true;

        bool written = false;

        {
            const WritersLock writers (file, WritersLock::Wait::aFewSeconds);
            auto stored = readStoredSettingAside (file);

            for (const auto& change : toWrite)
                change.applyTo (stored.values, true);

            written = SettingsFile::write (stored.file, stored.values);
        }

        const std::lock_guard<std::recursive_mutex> held (accessLock);

        const auto forgotten = std::stable_partition (pending.begin(), pending.end(), [&] (const Change& change)
                                                      { return change.file != file || (written && change.number > upTo); });

        for (auto change = forgotten; change != pending.end(); ++change)
            for (auto& report : change->reports)
                told.emplace_back (std::move (report), SettingsOutcome { change->key, written });

        pending.erase (forgotten, pending.end());
        return written;
    }

private:
    std::vector<Change> pending; // in the order made; guarded by accessLock
    std::uint64_t lastNumber = 0; // guarded by accessLock
};

/** The values an access reads: the file's, with this process's unwritten changes over them,
    and whether the file was sound (a settings document, or none yet). Under the access lock. */
std::pair<juce::StringPairArray, bool> readForAccess (const Changes& changes, const juce::File& file)
{
    auto stored = readStored (file);
    const bool sound = stored.file == file && stored.fault.isEmpty();

    // A damaged file goes aside only while no writer of any process is at work on it: one may
    // be about to replace it. Otherwise that writer sets it aside.
    if (stored.fault.isNotEmpty())
        if (const WritersLock writers (file, WritersLock::Wait::no); writers.isHeld())
            stored = readStoredSettingAside (file);

    changes.layOver (file, stored.values);
    return { std::move (stored.values), sound };
}
} // namespace

//==============================================================================
SharedSettings::SharedSettings (std::unique_lock<std::recursive_mutex> lockToHold, const juce::File& fileToWrite, const juce::StringPairArray& values, bool isValid)
    : juce::PropertySet (false)
    , heldLock (std::move (lockToHold))
    , file (fileToWrite)
    , saved (values)
    , validFile (isValid)
{
    // Straight into the set: reading is no change to save.
    const juce::ScopedLock held (getLock());
    getAllProperties() = values;
}

SharedSettings::~SharedSettings()
{
    saveIfNeeded();
}

void SharedSettings::propertyChanged()
{
    const juce::ScopedLock held (getLock());
    changedSinceSave = true;
}

bool SharedSettings::needsToBeSaved() const
{
    const juce::ScopedLock held (getLock());
    return changedSinceSave;
}

void SharedSettings::saveIfNeeded (SettingsReport report)
{
    const juce::ScopedLock held (getLock());
    const auto& values = getAllProperties();
    std::vector<std::pair<juce::String, std::optional<juce::String>>> changed;

    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];

        if (! saved.containsKey (key) || saved[key] != value)
            changed.emplace_back (key, value);
    }

    for (const auto& key : saved.getAllKeys())
        if (! values.containsKey (key))
            changed.emplace_back (key, std::nullopt);

    changedSinceSave = false;

    if (changed.empty())
        return;

    auto changes = Changes::instance();

    // One report is told once, of the last key's change.
    for (size_t i = 0; i < changed.size(); ++i)
        changes->record (file, changed[i].first, changed[i].second, {}, i + 1 == changed.size() ? std::move (report) : SettingsReport());

    saved = values;
}

//==============================================================================
juce::File getSharedSettingsFile()
{
    return PlatformFolders::programData().getChildFile ("Kragmoor.settings");
}

i18n::Phrase unsavedSettingsPhrase()
{
    return { "Konnte nicht speichern: {0}", { getSharedSettingsFile().getFullPathName() } };
}

juce::String unsavedSettingsText()
{
    return unsavedSettingsPhrase().text();
}

std::unique_ptr<SharedSettings> openSettings()
{
    const auto changes = Changes::instance();
    std::unique_lock<std::recursive_mutex> held (changes->accessLock);

    const auto file = getSharedSettingsFile();
    const auto [values, sound] = readForAccess (*changes, file);

    return std::unique_ptr<SharedSettings> (new SharedSettings (std::move (held), file, values, sound));
}

std::optional<juce::String> editSetting (const juce::String& key, SettingEdit edit, SettingsReport report)
{
    // The access keeps the other threads of this process out from the read to the change.
    const auto settings = openSettings();
    auto edited = edit (settings->getValue (key, {}));

    if (edited.has_value())
        Changes::instance()->record (getSharedSettingsFile(), key, edited, std::move (edit), std::move (report));

    return edited;
}

void saveSetting (const juce::String& key, const juce::String& value, SettingsReport report)
{
    Changes::instance()->record (getSharedSettingsFile(), key, value, {}, std::move (report));
}

void saveStringList (const juce::String& key, const juce::StringArray& list, SettingsReport report)
{
    auto settings = openSettings();
    settings->setValue (key, list.joinIntoString ("\n"));
    settings->saveIfNeeded (std::move (report));
}

namespace
{
juce::StringArray listOf (const juce::String& text)
{
    juce::StringArray list;
    list.addTokens (text, "\n", {});

    for (int i = list.size(); --i >= 0;)
        if (list[i].trim().isEmpty())
            list.remove (i);

    return list;
}
} // namespace

juce::StringArray loadStringList (const juce::String& key)
{
    return listOf (openSettings()->getValue (key, {}));
}

bool editStringList (const juce::String& key, std::function<bool (juce::StringArray&)> change, SettingsReport report)
{
    const auto edited = editSetting (
        key,
        [change = std::move (change)] (const juce::String& stored) -> std::optional<juce::String>
        {
            auto list = listOf (stored);

            if (! change (list))
                return std::nullopt;

            return list.joinIntoString ("\n");
        },
        std::move (report));

    return edited.has_value();
}

void saveFolders (const juce::StringArray& folders, SettingsReport report)
{
    saveStringList ("folders", folders, std::move (report));
}

juce::StringArray loadFolders()
{
    return loadStringList ("folders");
}

juce::File getPresetFolder()
{
    auto value = openSettings()->getValue ("presetFolder", {});

    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    return PlatformFolders::documents().getChildFile ("Kragmoor").getChildFile ("Presets");
}

bool writeSettingsChangesNow()
{
    std::vector<Changes::Told> told;
    const bool written = Changes::instance()->write (getSharedSettingsFile(), told);
    Changes::tellOnMessageThread (std::move (told));
    return written;
}
