#include "app/StandaloneSettings.h"

#include "services/RegularFile.h"
#include "services/SettingsFile.h"

namespace
{
/** `options` for a properties file that reads but never writes, nor starts a timer to. */
juce::PropertiesFile::Options readOnly (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

StandaloneSettings::StandaloneSettings (const juce::PropertiesFile::Options& options)
    : target (options.getDefaultFile())
{
    // A named pipe or a device under the name would keep the program from starting (the open
    // waits for a writer, a device never ends): such a file is left alone.
    if (target.exists() && ! isRegularFile (target))
        target = juce::File();

    properties = std::make_unique<juce::PropertiesFile> (target, readOnly (options));
    properties->addChangeListener (this);
}

StandaloneSettings::~StandaloneSettings()
{
    properties->removeChangeListener (this);
    save();
}

bool StandaloneSettings::save()
{
    stopTimer();

    if (! properties->needsToBeSaved() || target == juce::File())
        return true;

    const auto values = [this]
    {
        const juce::ScopedLock held (properties->getLock());
        return properties->getAllProperties();
    }();

    if (! SettingsFile::write (target, values))
    {
        juce::Logger::writeToLog ("Kragmoor: Einstellungen nicht gespeichert: " + target.getFullPathName());
        return false;
    }

    properties->setNeedsToBeSaved (false);
    return true;
}

void StandaloneSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    startTimer (saveDelayMilliseconds);
}

void StandaloneSettings::timerCallback()
{
    save();
}
