#include "services/SharedSettings.h"

#include "services/PlatformFolders.h"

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

/** A properties file that holds the shared lock from before it reads until after its last save. */
class LockedSettingsFile : public juce::PropertiesFile
{
public:
    explicit LockedSettingsFile (std::unique_ptr<std::lock_guard<SettingsFileLock>> lock)
        : juce::PropertiesFile (getSharedSettingsFile(), settingsOptions())
        , heldLock (std::move (lock))
    {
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
