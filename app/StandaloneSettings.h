#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

/** The standalone program's settings file (where `options` put it: the framework's standalone
    application keeps it at "~/.config/NAM Kragmoor.settings"): the audio setup, the state of
    the last run and the last state file.

    The framework's properties file reads it and holds the values, but never writes it: its
    save trusts a write cut short at the end of its last buffer and would put a cut file in
    place of a good one. The values are written here instead, in the same form and whole or not
    at all (SettingsFile::write): saveDelayMilliseconds after a change, and by save(). A write
    that fails, on a full disk say, leaves the file as it was, keeps the values unsaved for the
    next try and goes to the log. A file under the name that is no regular file (a named pipe,
    a device) is neither read nor written: the values of the run stay in memory.

    Message thread.
*/
class StandaloneSettings : private juce::ChangeListener
    , private juce::Timer
{
public:
    /** Reads the file that `options` name; the settings are saved to it from then on. */
    explicit StandaloneSettings (const juce::PropertiesFile::Options& options);

    /** Saves what is unsaved. */
    ~StandaloneSettings() override;

    /** The values; they live as long as this object. */
    [[nodiscard]] juce::PropertySet& values() noexcept { return *properties; }

    /** Writes the values when one changed since the last write; true when nothing had to be
        written or the write succeeded. A failure is logged. */
    bool save();

    /** The file the values are written to; empty when they stay in memory. */
    [[nodiscard]] const juce::File& file() const noexcept { return target; }

    /** How long after a change the values are written. */
    static constexpr int saveDelayMilliseconds = 3000;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::File target;
    std::unique_ptr<juce::PropertiesFile> properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneSettings)
};
