#pragma once

#include <juce_core/juce_core.h>

namespace t3k
{
/** Creates a folder with its parents; true when it is there afterwards. Another writer (a
    second instance, a download) may create the same folders at the same moment, which makes
    JUCE's creation of one level fail although the level is there: each try gets at least one
    level further. Any thread. */
[[nodiscard]] bool createFolder (const juce::File& folder);

/** A download in progress: a file of its own beside the target, named after the target with a
    random part and ".part" ("Gain #1.nam.3f9c….part"), moved into place only when complete.

    Two downloads of the same target never share a part file. The file and its folder are
    created on the first write; whatever was not committed is deleted when this object goes, so
    no part file outlives a failure. One thread at a time.
*/
class PartFile
{
public:
    /** Whether commit() may replace an existing target. */
    enum class Replace
    {
        no,
        yes
    };

    explicit PartFile (juce::File target);

    /** Deletes the part file unless it was committed. */
    ~PartFile();

    /** Appends bytes, creating the target's folder and the part file on first use; false when
        that or the write failed (every later write fails too). */
    [[nodiscard]] bool write (const void* data, size_t numBytes);

    /** The bytes written so far. */
    [[nodiscard]] juce::int64 size() const noexcept { return written; }

    /** Flushes the data to the disk and moves the part file to the target: with Replace::no
        an existing target is kept and commit() fails. False (and the part file deleted later)
        when nothing was written, a write failed or the move failed. */
    [[nodiscard]] bool commit (Replace replace);

    /** The part file's path; empty before the first write. */
    [[nodiscard]] juce::File file() const { return partFile; }

private:
    bool open();
    void discard() noexcept;

    juce::File target;
    juce::File partFile;
    int descriptor = -1;
    juce::int64 written = 0;
    bool failed = false;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartFile)
};
} // namespace t3k
