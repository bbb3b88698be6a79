#include "services/SharedSettings.h"

#include "services/PlatformFolders.h"
#include "services/RegularFile.h"
#include "services/SettingsFileCheck.h"
#include "services/Translation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <optional>

namespace
{
/** The lock around one access to the settings file.

    A recursive mutex keeps the threads of this process apart (and lets a thread that holds
    the lock open the file again, as the first translation does); an flock on a file beside
    the settings keeps other processes apart. Waiting for another process is bounded: after a
    few seconds the access goes ahead, as it would without a lock.
*/
class SettingsFileLock
{
public:
    void lock()
    {
        mutex.lock();

        if (depth++ == 0)
            lockFile();
    }

    void unlock()
    {
        if (--depth == 0 && fileDescriptor >= 0)
        {
            ::flock (fileDescriptor, LOCK_UN);
            ::close (fileDescriptor);
            fileDescriptor = -1;
        }

        mutex.unlock();
    }

    static SettingsFileLock& instance()
    {
        static SettingsFileLock lock;
        return lock;
    }

private:
    void lockFile()
    {
        auto lockPath = getSharedSettingsFile().getSiblingFile ("Kragmoor.settings.lock");
        lockPath.getParentDirectory().createDirectory();

        fileDescriptor = ::open (lockPath.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

        if (fileDescriptor < 0)
            return;

        for (int attempt = 0; attempt < 500; ++attempt)
        {
            if (::flock (fileDescriptor, LOCK_EX | LOCK_NB) == 0)
                return;

            juce::Thread::sleep (10);
        }

        ::close (fileDescriptor);
        fileDescriptor = -1;
    }

    std::recursive_mutex mutex;
    int depth = 0;
    int fileDescriptor = -1;
};

/** Moves a damaged settings file aside, next to where it was, so that the user's values stay
    on disk for a look by hand while the program goes on with defaults. False when it cannot be
    moved. */
bool setAside (const juce::File& file, const juce::String& fault)
{
    auto target = file.getSiblingFile (file.getFileName() + ".damaged-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S"));

    if (target.exists())
        target = target.getNonexistentSibling (true);

    if (! file.moveFileTo (target))
        return false;

    juce::Logger::writeToLog ("Kragmoor: Einstellungsdatei unlesbar (" + fault + "), aufbewahrt als "
                              + target.getFullPathName() + "; es gelten die Standardeinstellungen.");
    return true;
}

/** What one access reads: the file its values are saved to (empty: never saved) and the
    checked bytes they come from (none: the file does not exist yet). */
struct CheckedSettings
{
    juce::File file;
    std::optional<juce::MemoryBlock> bytes;
};

/** The shared settings file and the bytes its values come from, read once and checked; the
    values are parsed from exactly these bytes, so a file replaced after the check cannot slip
    through. A damaged file is set aside first. A file that cannot be read (or is no regular
    file), or not be set aside, gives no file at all, so that this access neither reads it nor
    saves over it. Called under the settings lock that every instance of the program takes
    before it writes. */
CheckedSettings readCheckedSettings()
{
    using Outcome = RegularFileBytes::Outcome;
    const auto file = getSharedSettingsFile();
    auto read = readRegularFile (file, SettingsFileCheck::maxBytes);

    if (read.outcome == Outcome::absent)
        return { file, std::nullopt };

    if (read.outcome == Outcome::tooLarge)
        return { setAside (file, juce::String::fromUTF8 ("zu groß")) ? file : juce::File(), std::nullopt };

    if (! read.wasRead())
        return { juce::File(), std::nullopt };

    const auto verdict = SettingsFileCheck::check (read.bytes.getData(), read.bytes.getSize());

    if (verdict.wasOk())
        return { file, std::move (read.bytes) };

    return { setAside (file, verdict.getErrorMessage()) ? file : juce::File(), std::nullopt };
}

/** A settings file that holds the shared lock from before it reads until after its last save. */
class LockedSettingsFile : public SettingsFile
{
public:
    explicit LockedSettingsFile (std::unique_ptr<std::lock_guard<SettingsFileLock>> lockToHold)
        : LockedSettingsFile (std::move (lockToHold), readCheckedSettings())
    {
    }

    ~LockedSettingsFile() override
    {
        // The base class would save after our lock is gone; save while it is still held.
        saveIfNeeded();
    }

private:
    LockedSettingsFile (std::unique_ptr<std::lock_guard<SettingsFileLock>> lockToHold, const CheckedSettings& read)
        : SettingsFile (read.file, read.bytes)
        , heldLock (std::move (lockToHold))
    {
        // Bytes that pass the check but are still no settings document (another outer element,
        // broken XML) read as no values; the next save would overwrite them, so they go aside too.
        if (! isValidFile() && getFile().existsAsFile())
            setAside (getFile(), "kein Einstellungsdokument");
    }

    std::unique_ptr<std::lock_guard<SettingsFileLock>> heldLock;
};
} // namespace

juce::File getSharedSettingsFile()
{
    return PlatformFolders::programData().getChildFile ("Kragmoor.settings");
}

juce::String unsavedSettingsText()
{
    return i18n::trFormat ("Konnte nicht speichern: {0}", { getSharedSettingsFile().getFullPathName() });
}

std::unique_ptr<SettingsFile> openSettings()
{
    // Taken before the base class reads the file, released after the last save.
    auto lock = std::make_unique<std::lock_guard<SettingsFileLock>> (SettingsFileLock::instance());
    return std::make_unique<LockedSettingsFile> (std::move (lock));
}

bool saveStringList (const juce::String& key, const juce::StringArray& list)
{
    auto settings = openSettings();
    settings->setValue (key, list.joinIntoString ("\n"));
    return settings->saveIfNeeded();
}

juce::StringArray loadStringList (const juce::String& key)
{
    auto text = openSettings()->getValue (key, {});

    juce::StringArray list;
    list.addTokens (text, "\n", {});

    for (int i = list.size(); --i >= 0;)
        if (list[i].trim().isEmpty())
            list.remove (i);

    return list;
}

bool saveFolders (const juce::StringArray& folders)
{
    return saveStringList ("folders", folders);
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
