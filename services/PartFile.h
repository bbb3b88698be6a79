#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Creates a folder with its parents; true when it is there afterwards. Another writer (a
    second instance, a download) may create the same folders at the same moment, which makes
    JUCE's creation of one level fail although the level is there: each try gets at least one
    level further. Any thread. */
[[nodiscard]] bool createFolder (const juce::File& folder);

/** A file being written, whole or not at all: the bytes go to a file of its own beside the
    target, named after the target with a random part and ".part" ("Gain #1.nam.3f9c….part"),
    which takes the target's name only when every byte was written and is on the disk.

    Every file the program writes goes through here, so a disk that fills up, a file-size
    limit or a crash never leaves a file cut short under the target's name: the target keeps
    its earlier bytes and the writer learns of the failure. Two writers of the same target never
    share a part file. The file and its folder are created on the first write; whatever was not
    committed is deleted when this object goes, so no part file outlives a failure.

    A writer holds a lock on its part file (flock) until it is committed or deleted, which the
    system lets go of when the process ends however it ends. The first write of a target
    removes the part files of that target that writes cut short left behind (killed, a power
    loss): those that no writer holds a lock on and that nothing changed for ten minutes.
    Another writer's part file, a live one, stays. One thread at a time; touches the disk.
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

    /** Who may read the file: everyone (0644) or only its owner (0600, for a key). */
    enum class Access
    {
        everyone,
        ownerOnly
    };

    explicit PartFile (juce::File target, Access access = Access::everyone);

    /** Deletes the part file unless it was committed. */
    ~PartFile();

    /** Appends bytes, creating the target's folder and the part file on first use; false when
        that or the write failed (every later write fails too). */
    [[nodiscard]] bool write (const void* data, size_t numBytes);

    /** The bytes written so far. */
    [[nodiscard]] juce::int64 size() const noexcept { return written; }

    /** Flushes the data to the disk and moves the part file to the target: with Replace::no
        an existing target is kept and commit() fails. False (and the part file deleted later)
        when nothing was written, a write, the flush or the move failed. After the move the
        folder is flushed as well, so that the new name survives a power loss. */
    [[nodiscard]] bool commit (Replace replace);

    /** The part file's path; empty before the first write. */
    [[nodiscard]] juce::File file() const { return partFile; }

    /** Whether a file name is one that a PartFile gives its part files (a name, a dot, 12
        lowercase hexadecimal digits and ".part"): no chooser lists such a file. */
    [[nodiscard]] static bool isPartFileName (const juce::String& fileName);

private:
    bool open();
    void discard() noexcept;

    juce::File target;
    Access access;
    juce::File partFile;
    int descriptor = -1;
    juce::int64 written = 0;
    bool failed = false;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartFile)
};

/** Writes `numBytes` bytes as the whole of `target` through a PartFile, replacing an earlier
    file (or, with Replace::no, never). True when the target holds exactly these bytes; false
    when nothing was given or anything failed, and then the target is as it was. Any thread;
    touches the disk. */
[[nodiscard]] bool writeWholeFile (const juce::File& target, const void* data, size_t numBytes,
                                   PartFile::Replace replace = PartFile::Replace::yes,
                                   PartFile::Access access = PartFile::Access::everyone);

/** The same for a block of bytes. */
[[nodiscard]] bool writeWholeFile (const juce::File& target, const juce::MemoryBlock& data,
                                   PartFile::Replace replace = PartFile::Replace::yes,
                                   PartFile::Access access = PartFile::Access::everyone);

/** An XML document as the whole of `target`, in `format` (by default UTF-8 with its header, as
    XmlElement::writeTo (File) writes it). That function trusts a write cut short at the end of
    its last buffer and puts the cut file in place; this one never does. Any thread. */
[[nodiscard]] bool writeWholeFile (const juce::File& target, const juce::XmlElement& document,
                                   const juce::XmlElement::TextFormat& format = {});
