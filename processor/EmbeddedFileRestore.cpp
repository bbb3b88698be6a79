#include "processor/EmbeddedFileRestore.h"

#include "processor/EmbeddedFile.h"
#include "processor/FileHash.h"
#include "processor/LibraryPath.h"
#include "services/PlatformFolders.h"
#include "tone3000/Library.h"
#include "services/PartFile.h"
#include "tone3000/Tone.h"

#include <algorithm>

namespace
{
enum class NumberSign
{
    drop,
    keep
};

/** A name from a document as one legal name inside its folder: no separators, never "." or "..".
    JUCE's rule also drops "#", which a model file of the library needs to keep: its number
    follows " #", and without it the file would fall out of the library layout. */
juce::String legalName (const juce::String& text, NumberSign numberSign = NumberSign::drop)
{
    constexpr juce::juce_wchar standIn = 0xe000; // a private-use character, safe in a name

    auto name = numberSign == NumberSign::keep
                    ? juce::File::createLegalFileName (text.replaceCharacter ('#', standIn)).replaceCharacter (standIn, '#')
                    : juce::File::createLegalFileName (text);

    return name.isEmpty() || name == "." || name == ".." ? juce::String ("Datei") : name;
}

juce::String restoredName (const juce::ValueTree& block, const juce::String& wantedPath, NumberSign numberSign)
{
    return legalName (block.hasProperty ("fileName") ? block.getProperty ("fileName").toString()
                                                     : fileNameOfPath (wantedPath),
                      numberSign);
}

/** "capture.json" from the block's TONE3000 attributes, for a tone folder that has none. */
void writeCaptureInfoIfMissing (const juce::ValueTree& block, const juce::File& toneFolder, int toneId)
{
    const auto title = block.getProperty ("t3kTitle").toString();

    if (title.isEmpty() || toneFolder.getChildFile ("capture.json").existsAsFile())
        return;

    t3k::Tone tone;
    tone.id = toneId;
    tone.title = title;
    tone.creator = block.getProperty ("t3kCreator").toString();
    tone.url = block.getProperty ("t3kUrl").toString();
    tone.license = block.getProperty ("t3kLicense").toString();

    if (const auto image = block.getProperty ("t3kImage").toString(); image.isNotEmpty())
        tone.images.add (image);

    // Whole or not at all; without it the capture still loads (its source unnamed), and the
    // next restore of the project tries again.
    (void) tone.writeCaptureInfo (toneFolder);
}

/** Whether `stop` (when given) is raised. */
bool isStopped (const std::atomic<bool>* stop) noexcept
{
    return stop != nullptr && stop->load();
}

/** Writes `data` to the part file in chunks of 256 KiB; false when a write failed or `stop`
    was raised in between. */
bool writeInChunks (PartFile& part, const juce::MemoryBlock& data, const std::atomic<bool>* stop)
{
    constexpr size_t chunkBytes = 1 << 18;
    const auto* bytes = static_cast<const char*> (data.getData());

    for (size_t offset = 0; offset < data.getSize(); offset += chunkBytes)
        if (isStopped (stop) || ! part.write (bytes + offset, std::min (chunkBytes, data.getSize() - offset)))
            return false;

    return true;
}

/** `data` as `name` in `folder`: the file already there when its content is the same, else
    written to a part file of its own and moved into place without replacing anything; an empty
    file when a different file holds the name, writing fails or `stop` is raised first (the
    part file is then deleted, nothing takes the name). Two restores of the same file at once
    (two instances opening one project) each write their own part file; the one that finishes
    second finds the other's file and takes it. */
juce::File writeInto (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& data, const juce::String& hash, const std::atomic<bool>* stop)
{
    const auto target = folder.getChildFile (name);
    const auto size = (juce::int64) data.getSize();

    if (target.getParentDirectory() != folder)
        return {};

    if (fileMatches (target, size, hash, stop))
        return target;

    // Whatever else has this name (the user's own file, a folder) stays untouched.
    if (! isStopped (stop) && ! target.exists() && createFolder (folder))
    {
        PartFile part (target);

        // Only a whole copy takes the name: every chunk written and none cut off by a stop.
        if (writeInChunks (part, data, stop) && part.size() == size && ! isStopped (stop) && part.commit (PartFile::Replace::no))
            return target;
    }

    // Another restore may have put the same file there meanwhile.
    return ! isStopped (stop) && fileMatches (target, size, hash, stop) ? target : juce::File();
}
} // namespace

juce::File restoredFilesFolder()
{
    return PlatformFolders::programData().getChildFile ("Aus Projekten");
}

juce::File restoreEmbeddedFile (const juce::ValueTree& block, const juce::String& wantedPath, const std::atomic<bool>* stop)
{
    const auto data = decodeEmbeddedFile (block, stop);

    if (data.isEmpty())
        return {};

    // The bytes were just checked against the stated hash, so that is their hash.
    const auto hash = block.getProperty ("fileHash").toString();

    if (const auto ids = parseDownloadPath (wantedPath); ids.isValid())
    {
        const auto components = splitPath (wantedPath);
        const auto toneFolder = t3k::downloadFolder().getChildFile (legalName (components[components.size() - 2]));

        writeCaptureInfoIfMissing (block, toneFolder, ids.toneId);

        if (auto restored = writeInto (toneFolder, restoredName (block, wantedPath, NumberSign::keep), data, hash, stop); restored != juce::File())
            return restored;

        // The library's place is taken by a different file (or cannot be written): the
        // project's own copy goes beside the other restored files rather than being lost.
    }

    if (isStopped (stop))
        return {};

    return writeInto (restoredFilesFolder().getChildFile (hash.substring (0, 12)), restoredName (block, wantedPath, NumberSign::drop), data, hash, stop);
}
