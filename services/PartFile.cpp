#include "services/PartFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int maxNameAttempts = 8;

/** Moves `from` to `to` unless `to` exists; true when moved. */
bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName();
    const auto toPath = to.getFullPathName();
    const char* source = fromPath.toRawUTF8();
    const char* destination = toPath.toRawUTF8();

    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without an atomic no-replace rename: a hard link fails as well when the
    // target exists.
    if (::link (source, destination) == 0)
    {
        ::unlink (source);
        return true;
    }

    return false;
}

/** Flushes a folder's entries to the disk, so that a name just moved in survives a power
    loss. A file system that cannot flush a folder has its own order; nothing to do then. */
void flushFolder (const juce::File& folder) noexcept
{
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (descriptor < 0)
        return;

    (void) ::fsync (descriptor);
    ::close (descriptor);
}
} // namespace

PartFile::PartFile (juce::File targetToUse, Access accessToUse)
    : target (std::move (targetToUse))
    , access (accessToUse)
{
}

PartFile::~PartFile()
{
    discard();
}

bool createFolder (const juce::File& folder)
{
    for (int attempt = 0; attempt < 16 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();

    return folder.isDirectory();
}

bool PartFile::open()
{
    if (! createFolder (target.getParentDirectory()))
        return false;

    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        const auto candidate = target.getSiblingFile (target.getFileName() + "." + juce::Uuid().toString().substring (0, 12) + ".part");
        descriptor = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                             access == Access::ownerOnly ? 0600 : 0644);

        if (descriptor >= 0)
        {
            partFile = candidate;
            return true;
        }

        if (errno != EEXIST)
            return false;
    }

    return false;
}

bool PartFile::write (const void* data, size_t numBytes)
{
    if (failed || committed || (descriptor < 0 && ! open()))
    {
        failed = true;
        return false;
    }

    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto done = ::write (descriptor, bytes, numBytes);

        if (done < 0 && errno == EINTR)
            continue;

        if (done <= 0)
        {
            failed = true;
            return false;
        }

        bytes += done;
        numBytes -= (size_t) done;
        written += done;
    }

    return true;
}

bool PartFile::commit (Replace replace)
{
    if (failed || committed || descriptor < 0 || written == 0)
        return false;

    // On the disk before it takes the target's name, so a crash never leaves a cut file there.
    const bool flushed = ::fsync (descriptor) == 0;
    const bool closed = ::close (descriptor) == 0;
    descriptor = -1;

    if (! flushed || ! closed)
    {
        failed = true;
        return false;
    }

    const bool moved = replace == Replace::yes
                           ? ::rename (partFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0
                           : moveWithoutReplacing (partFile, target);

    if (! moved)
    {
        failed = true;
        return false;
    }

    committed = true;
    flushFolder (target.getParentDirectory());
    return true;
}

void PartFile::discard() noexcept
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;

    if (! committed && partFile != juce::File())
        ::unlink (partFile.getFullPathName().toRawUTF8());
}

bool writeWholeFile (const juce::File& target, const void* data, size_t numBytes, PartFile::Replace replace, PartFile::Access access)
{
    if (numBytes == 0)
        return false;

    PartFile part (target, access);
    return part.write (data, numBytes) && part.commit (replace);
}

bool writeWholeFile (const juce::File& target, const juce::MemoryBlock& data, PartFile::Replace replace, PartFile::Access access)
{
    return writeWholeFile (target, data.getData(), data.getSize(), replace, access);
}

bool writeWholeFile (const juce::File& target, const juce::XmlElement& document, const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream bytes;
    document.writeTo (bytes, format);
    return writeWholeFile (target, bytes.getData(), bytes.getDataSize());
}
