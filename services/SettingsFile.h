#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <limits>
#include <optional>

/** The values of one settings file in the framework's XML form of a properties file: a
    "PROPERTIES" element with one "VALUE" element per key.

    The values come from bytes that the caller read once and had SettingsFileCheck accept; they
    are parsed from that memory, and the file itself is never read here. So a file replaced on
    disk after its bytes were read and checked cannot reach the parser. A value the framework
    stored as a child element (it does so for values that look like XML) reads as that
    element's one-line text, as the framework reads it (see parse()).

    Saving writes every value as a "val" attribute, whole or not at all (PartFile): a save that
    fails, on a full disk say, leaves the file as it was and the values unsaved, so that the
    next save tries again; the destructor saves what is unsaved.

    Values through juce::PropertySet, whose lock makes each call safe on any thread; saving
    runs on the calling thread and writes to disk.
*/
class SettingsFile : public juce::PropertySet
{
public:
    /** Values parsed from `checkedBytes` (none when there are none: the file does not exist
        yet), saved to `file`; an empty `file` is never saved. The bytes must have passed
        SettingsFileCheck::check(). */
    SettingsFile (const juce::File& file, const std::optional<juce::MemoryBlock>& checkedBytes);

    /** Saves unsaved changes. */
    ~SettingsFile() override;

    /** False when the bytes were no settings document (another outermost element, broken
        XML); the values are then empty. */
    [[nodiscard]] bool isValidFile() const noexcept { return loadedOk; }

    /** The file the values are saved to; empty when they are never saved. */
    [[nodiscard]] const juce::File& getFile() const noexcept { return file; }

    /** True when a value changed since the last save. */
    [[nodiscard]] bool needsToBeSaved() const;

    /** Saves when a value changed since the last save; true when nothing had to be written or
        the write succeeded. */
    bool saveIfNeeded();

    /** Writes every value to the file now; false when that fails or the file is empty. */
    bool save();

    /** Writes `values` in the framework's properties form as the whole of `file`, as save()
        does: whole or not at all. False when `file` is empty or a folder, or the write failed;
        the file is then as it was. Any thread; touches the disk. */
    [[nodiscard]] static bool write (const juce::File& file, const juce::StringPairArray& values);

    /** The values of settings-document bytes in the framework's properties form, parsed from
        memory; nullopt when they are no such document. The bytes must have passed
        SettingsFileCheck::check(). Any thread.

        A value stored as an element reads as the framework's one-line text of it
        (OneLineXml). Such texts are counted before they are made: a document whose texts
        would add up to more bytes than it holds itself (which no file that the framework wrote
        does, as it wrote them escaped), or with a value's element whose text is longer than
        `maxElementValueBytes`, is refused, at a cost in time and memory that its bytes bound
        as those of any other document. */
    [[nodiscard]] static std::optional<juce::StringPairArray> parse (const juce::MemoryBlock& checkedBytes,
                                                                     std::size_t maxElementValueBytes = std::numeric_limits<std::size_t>::max());

    /** Moves a damaged settings file to "<name>.damaged-<time>" beside it (another free name
        when that is taken), so that the user's values stay on disk for a look by hand while the
        program goes on with the defaults, and logs it with `fault`, the reason. Returns where
        the file went; an empty File, with nothing logged, when it cannot be moved. Any thread;
        touches the disk. */
    [[nodiscard]] static juce::File setAside (const juce::File& file, const juce::String& fault);

protected:
    /** @internal */
    void propertyChanged() override;

private:
    const juce::File file;
    bool loadedOk = true;
    bool needsWriting = false; // guarded by getLock()

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
