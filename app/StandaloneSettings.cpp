#include "app/StandaloneSettings.h"

#include "app/StandaloneSettingsCheck.h"
#include "services/BackgroundWriter.h"
#include "services/RegularFile.h"
#include "services/SettingsFile.h"

/** The values, counting their changes, and telling the owner of each (from any thread). */
class StandaloneSettings::Values : public juce::PropertySet
{
public:
    explicit Values (juce::AsyncUpdater& ownerToTell)
        : juce::PropertySet (false)
        , owner (ownerToTell)
    {
    }

    /** How many changes the values have taken; guarded by getLock(). */
    juce::uint64 changes = 0;

protected:
    /** @internal */
    void propertyChanged() override
    {
        ++changes;
        owner.triggerAsyncUpdate();
    }

private:
    juce::AsyncUpdater& owner;
};

StandaloneSettings::StandaloneSettings (const juce::PropertiesFile::Options& options)
    : target (options.getDefaultFile())
    , properties (std::make_unique<Values> (static_cast<juce::AsyncUpdater&> (*this)))
{
    read();
}

StandaloneSettings::~StandaloneSettings()
{
    cancelPendingUpdate();
    save();
}

juce::PropertySet& StandaloneSettings::values() noexcept
{
    return *properties;
}

void StandaloneSettings::read()
{
    using Outcome = RegularFileBytes::Outcome;

    // Counted as the bytes arrive; a named pipe or a device (an open would wait for a writer,
    // a device never ends) is not opened.
    auto found = readRegularFile (target, StandaloneSettingsCheck::maxBytes());

    switch (found.outcome)
    {
        case Outcome::absent:
            return;

        case Outcome::notRegular:
        case Outcome::failed:
            // Left alone, neither read nor written over: the values stay in memory.
            unkept = target;
            target = juce::File();
            juce::Logger::writeToLog (juce::String::fromUTF8 ("Kragmoor: Einstellungsdatei ist keine Datei, die sich lesen und ersetzen lässt: ")
                                      + unkept.getFullPathName() + juce::String::fromUTF8 ("; es gelten die Grundeinstellungen, Änderungen in diesem Lauf werden nicht gespeichert."));
            return;

        case Outcome::tooLarge:
            setDamagedFileAside (juce::String::fromUTF8 ("zu groß"));
            return;

        case Outcome::read:
            break;
    }

    if (const auto verdict = StandaloneSettingsCheck::checkFile (found.bytes.getData(), found.bytes.getSize()); verdict.failed())
    {
        setDamagedFileAside (verdict.getErrorMessage());
        return;
    }

    // Parsed from the bytes that were checked, never from the file again.
    auto parsed = SettingsFile::parse (found.bytes, StandaloneSettingsCheck::maxXmlValueBytes);
    found.bytes.reset();

    if (! parsed.has_value())
    {
        setDamagedFileAside ("kein Einstellungsdokument");
        return;
    }

    // The framework reads the audio setup as XML and the state as base 64 on its own.
    if (const auto verdict = StandaloneSettingsCheck::checkValues (*parsed); verdict.failed())
    {
        setDamagedFileAside (verdict.getErrorMessage());
        return;
    }

    // Straight into the set: reading is no change to save.
    const juce::ScopedLock held (properties->getLock());
    properties->getAllProperties() = std::move (*parsed);
}

void StandaloneSettings::setDamagedFileAside (const juce::String& fault)
{
    damaged = true;

    // Kept beside it for a look by hand, as the shared settings file is.
    setAside = SettingsFile::setAside (target, fault);

    if (setAside != juce::File())
        return;

    // Not written over either: the values of this run stay in memory.
    juce::Logger::writeToLog ("Kragmoor: Einstellungsdatei unlesbar (" + fault + ") und nicht beiseitezulegen: "
                              + target.getFullPathName() + "; es gelten die Grundeinstellungen.");
    target = juce::File();
}

void StandaloneSettings::save()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();

    if (target == juce::File())
        return;

    const auto key = target.getFullPathName();
    auto& writer = BackgroundWriter::instance();
    juce::StringPairArray snapshot;
    juce::uint64 change = 0;

    {
        const juce::ScopedLock held (properties->getLock());
        change = properties->changes;

        // Written already, or on its way.
        if (change == written->change.load() || (change == lastSubmitted && writer.isPending (key)))
            return;

        // A copy that shares the strings: the state's tens of megabytes are not copied here.
        snapshot = properties->getAllProperties();
    }

    lastSubmitted = change;

    writer.submit (key, [file = target, snapshot, change, done = written]
                   {
                       if (! SettingsFile::write (file, snapshot))
                       {
                           juce::Logger::writeToLog ("Kragmoor: Einstellungen nicht gespeichert: " + file.getFullPathName());
                           return false;
                       }

                       // Writes of one file run in the order asked for.
                       done->change = change;
                       return true;
                   });
}

bool StandaloneSettings::isSaved() const
{
    const juce::ScopedLock held (properties->getLock());
    return target == juce::File() || properties->changes == written->change.load();
}

void StandaloneSettings::handleAsyncUpdate()
{
    startTimer (saveDelayMilliseconds);
}

void StandaloneSettings::timerCallback()
{
    save();
}
