#include "services/SharedSettings.h"

#include "services/PlatformFolders.h"
#include "services/SettingsFileCheck.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>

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

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Kragmoor";
    options.filenameSuffix = "settings";
    options.folderName = "Velmira Soft/Kragmoor";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.processLock = nullptr;
    return options;
}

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

/** The settings file, once the framework may read it: absent, or its bytes pass the check. A
    damaged file is set aside first. A file that cannot be read, or not be set aside, gives no
    file at all, so that this access neither reads it nor saves over it.

    The check reads the file itself, under the settings lock that every instance of the program
    takes before it writes; a program that ignores the lock could still change the file between
    the check and the framework's read. */
juce::File settingsFileFitToRead()
{
    const auto file = getSharedSettingsFile();

    if (! file.exists())
        return file;

    if (! file.existsAsFile())
        return {}; // a folder in its place

    juce::FileInputStream input (file);

    if (! input.openedOk())
        return {};

    // One byte over the limit is enough to tell an oversized file.
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes, (ssize_t) SettingsFileCheck::maxBytes + 1);

    if (input.getStatus().failed())
        return {};

    const auto verdict = SettingsFileCheck::check (bytes.getData(), bytes.getSize());

    if (verdict.wasOk())
        return file;

    return setAside (file, verdict.getErrorMessage()) ? file : juce::File();
}

/** A properties file that holds the shared lock from before it reads until after its last save. */
class LockedSettingsFile : public juce::PropertiesFile
{
public:
    explicit LockedSettingsFile (std::unique_ptr<std::lock_guard<SettingsFileLock>> lockToHold)
        : juce::PropertiesFile (settingsFileFitToRead(), settingsOptions())
        , heldLock (std::move (lockToHold))
    {
        // Bytes that pass the check but are still no settings document (another outer element,
        // broken XML) read as no values; the next save would overwrite them, so they go aside too.
        if (! isValidFile() && getFile().existsAsFile())
            setAside (getFile(), "kein Einstellungsdokument");
    }

    ~LockedSettingsFile() override
    {
        // The base class would save after our lock is gone; save while it is still held.
        saveIfNeeded();
    }

private:
    std::unique_ptr<std::lock_guard<SettingsFileLock>> heldLock;
};
} // namespace

juce::File getSharedSettingsFile()
{
    return PlatformFolders::programData().getChildFile ("Kragmoor.settings");
}

std::unique_ptr<juce::PropertiesFile> openSettings()
{
    // Taken before the base class reads the file, released after the last save.
    auto lock = std::make_unique<std::lock_guard<SettingsFileLock>> (SettingsFileLock::instance());
    return std::make_unique<LockedSettingsFile> (std::move (lock));
}

void saveStringList (const juce::String& key, const juce::StringArray& list)
{
    auto settings = openSettings();
    settings->setValue (key, list.joinIntoString ("\n"));
    settings->saveIfNeeded();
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

void saveFolders (const juce::StringArray& folders)
{
    saveStringList ("folders", folders);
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
