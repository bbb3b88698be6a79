#include "services/PartFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int maxNameAttempts = 8;

/** The random part of a part file's name: this many lowercase hexadecimal digits. */
constexpr size_t randomDigits = 12;
constexpr const char* partEnding = ".part";

/** How long a part file that no writer holds a lock on stays untouched before another write of
    its target removes it. A writer that takes no lock (an earlier version of the program, a
    file system whose locks another machine does not see) changes its part file while it
    writes; one that was cut short never does again. */
constexpr time_t leftoverSeconds = 10 * 60;

/** Whether `name` is `targetName`, a dot, the random digits and ".part", as open() names the
    part files of that target. */
bool isPartNameOf (const char* name, const std::string& targetName) noexcept
{
    const size_t endingLength = std::strlen (partEnding);
    const size_t length = std::strlen (name);

    if (length != targetName.size() + 1 + randomDigits + endingLength
        || std::strncmp (name, targetName.data(), targetName.size()) != 0
        || name[targetName.size()] != '.'
        || std::strcmp (name + length - endingLength, partEnding) != 0)
        return false;

    for (size_t i = targetName.size() + 1; i < length - endingLength; ++i)
        if (! ((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;

    return true;
}

/** Removes the part files of `target` that writes cut short left beside it (a crash, a power
    loss): those no live writer holds a lock on, untouched for leftoverSeconds. Links, folders
    and the part files of other targets stay. */
void removeLeftovers (const juce::File& target)
{
    DIR* folder = ::opendir (target.getParentDirectory().getFullPathName().toRawUTF8());

    if (folder == nullptr)
        return;

    const int folderDescriptor = ::dirfd (folder);
    const std::string targetName (target.getFileName().toRawUTF8());
    const auto now = ::time (nullptr);

    while (const auto* entry = ::readdir (folder))
    {
        if (! isPartNameOf (entry->d_name, targetName))
            continue;

        const int descriptor = ::openat (folderDescriptor, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (descriptor < 0)
            continue;

        // Removed under its lock, and only while the name still names the file locked.
        struct stat opened {};
        struct stat named {};

        if (::fstat (descriptor, &opened) == 0 && S_ISREG (opened.st_mode)
            && now - opened.st_mtime >= leftoverSeconds
            && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0
            && ::fstatat (folderDescriptor, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            (void) ::unlinkat (folderDescriptor, entry->d_name, 0);

        ::close (descriptor);
    }

    ::closedir (folder);
}

/** Takes the lock that tells other writers of the target that the new part file `descriptor`
    is being written; false when the file is already gone (a writer removing leftovers held it
    first). A file system without locks leaves the file unlocked: the age of a leftover
    protects it then. */
bool holdAsWritten (int descriptor) noexcept
{
    if (::flock (descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;

    struct stat written {};
    return ::fstat (descriptor, &written) == 0 && written.st_nlink > 0;
}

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

    removeLeftovers (target);

    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        const auto candidate = target.getSiblingFile (target.getFileName() + "." + juce::Uuid().toString().substring (0, (int) randomDigits) + partEnding);
        descriptor = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                             access == Access::ownerOnly ? 0600 : 0644);

        if (descriptor < 0 && errno != EEXIST)
            return false;

        if (descriptor < 0)
            continue;

        // The lock goes with the descriptor: when it is closed, or the process ends however.
        if (holdAsWritten (descriptor))
        {
            partFile = candidate;
            return true;
        }

        ::close (descriptor);
        descriptor = -1;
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

bool PartFile::isPartFileName (const juce::String& fileName)
{
    // The target's name is what stands before the random part; it holds a character at least.
    const auto name = fileName.toStdString();
    const size_t suffixLength = 1 + randomDigits + std::strlen (partEnding);
    return name.size() > suffixLength && isPartNameOf (name.c_str(), name.substr (0, name.size() - suffixLength));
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
