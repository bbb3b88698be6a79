#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** The standalone program's settings file (where `options` put it: the framework's standalone
    application keeps it at "~/.config/NAM Kragmoor.settings"): the audio setup, the state of
    the last run and the last state file.

    The file is read once, at the start, as untrusted bytes: at most
    StandaloneSettingsCheck::maxBytes() as they arrive, checked, parsed from the bytes that were
    checked (SettingsFile::parse), and every value that the framework reads on its own is
    checked too (StandaloneSettingsCheck). The framework's properties file never reads it. A
    file that fails (its shape, its size, or one value) is set aside beside it as
    "<name>.damaged-<time>" and the program starts with no values, the framework's defaults;
    wasDamaged() tells the window to say so. A file that cannot be read, or set aside, is left
    as it is and the values of the run stay in memory; so are they when something other than a
    regular file (a named pipe, a device) stands under the name: unkeptFile() then names it
    for the window to say so, and the log says so too.

    The values are written in the framework's form, whole or not at all (SettingsFile::write),
    saveDelayMilliseconds after a change and by save(), on the program's background writer
    (BackgroundWriter::instance()): the message thread only takes a copy of the values, which
    shares their strings, so a state of tens of megabytes never holds the window. Of writes
    asked for before one starts, the newest is written. A write that fails, on a full disk say,
    leaves the file as it was, goes to the log and keeps the values unsaved for the next save.
    Closing the program waits for the writer (StandaloneApp).

    Message thread; the values may be changed on any thread.
*/
class StandaloneSettings : private juce::Timer
    , private juce::AsyncUpdater
{
public:
    /** Reads the file that `options` name; the settings are saved to it from then on. */
    explicit StandaloneSettings (const juce::PropertiesFile::Options& options);

    /** Hands what is unsaved to the writer; does not wait for it. */
    ~StandaloneSettings() override;

    /** The values; they live as long as this object. */
    [[nodiscard]] juce::PropertySet& values() noexcept;

    /** Hands a copy of the values to the background writer when one changed since they were
        last written; returns at once. Message thread. */
    void save();

    /** True when the file holds the values as they are now (or they stay in memory). Any
        thread. */
    [[nodiscard]] bool isSaved() const;

    /** The file the values are written to; empty when they stay in memory. */
    [[nodiscard]] const juce::File& file() const noexcept { return target; }

    /** True when the file was damaged at the start: the program then started with the
        framework's defaults. */
    [[nodiscard]] bool wasDamaged() const noexcept { return damaged; }

    /** Where the damaged file was set aside; empty when it was not (it could not be moved,
        and the values then stay in memory). */
    [[nodiscard]] const juce::File& setAsideFile() const noexcept { return setAside; }

    /** What stands under the file's name when it is no file that can be read (a folder, a
        named pipe, a device, a file the user may not read): it is left alone and the values of
        this run stay in memory. Empty when there is none. */
    [[nodiscard]] const juce::File& unkeptFile() const noexcept { return unkept; }

    /** How long after a change the values are written. */
    static constexpr int saveDelayMilliseconds = 3000;

private:
    class Values;

    /** What the writes have reached, shared with the writes, which may outlive this object. */
    struct Written
    {
        std::atomic<juce::uint64> change { 0 }; ///< the count of changes the file holds
    };

    void read();
    void setDamagedFileAside (const juce::String& fault);
    void handleAsyncUpdate() override;
    void timerCallback() override;

    juce::File target;
    juce::File setAside;
    juce::File unkept;
    bool damaged = false;
    std::unique_ptr<Values> properties;
    std::shared_ptr<Written> written = std::make_shared<Written>();
    juce::uint64 lastSubmitted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneSettings)
};
