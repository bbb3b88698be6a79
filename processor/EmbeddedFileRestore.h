#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/** The folder of files restored from projects: <application data>/Velmira Soft/Kragmoor/
    Aus Projekten. Not created here. Any thread. */
[[nodiscard]] juce::File restoredFilesFolder();

/** Writes a block's embedded file (decodeEmbeddedFile()) back to disk and returns it; an empty
    file when the block has no usable copy or it cannot be written.

    A capture whose `wantedPath` lies in the TONE3000 library layout goes back into its tone
    folder of the library, which gets a "capture.json" from the block's TONE3000 attributes when
    it has none and the block has a "t3kTitle"; should that place hold a different file or not
    be writable, the copy goes where every other file goes: restoredFilesFolder(), then the
    first 12 digits of the file's hash. The name is the block's "fileName" (else the wanted
    path's last component) made a legal name, so it always stays inside its folder. A file of
    the same content already there is reused; a different file is never replaced. The bytes go
    to a part file of their own first ("<name>.<random>.part", as downloads write them) and are
    then moved to the name without replacing a file that appeared there meanwhile, so
    instances that restore the same project at once never write into each other's files.

    `stop` (when given) may be raised on another thread: decoding, hashing and writing then end
    at their next chunk (256 KiB at most; the last one, the flush to the disk and the move,
    are not cut) and the result is empty; a part file begun is deleted, so no file cut short
    is left, under its name or another.

    The thread on which the state is restored; writes files.
*/
[[nodiscard]] juce::File restoreEmbeddedFile (const juce::ValueTree& block, const juce::String& wantedPath, const std::atomic<bool>* stop = nullptr);
