#include "services/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    struct stat info
    {
    };

    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

namespace
{
/** What a path that cannot be read as a regular file is: absent, not regular, or failed. */
RegularFileBytes::Outcome classifyUnreadable (const juce::String& path, int openError)
{
    using Outcome = RegularFileBytes::Outcome;

    if (openError == ENOENT || openError == ENOTDIR)
        return Outcome::absent;

    // A socket cannot be opened at all, nor can a device without its driver or a fifo on some
    // file systems: they are still no regular file.
    struct stat info
    {
    };

    if (::stat (path.toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
        return Outcome::notRegular;

    return Outcome::failed;
}
} // namespace

RegularFileBytes readRegularFile (const juce::File& file, std::size_t maxBytes, const std::function<bool()>& goOn)
{
    using Outcome = RegularFileBytes::Outcome;
    RegularFileBytes result;
    const auto path = file.getFullPathName();

    if (path.isEmpty())
    {
        result.outcome = Outcome::absent;
        return result;
    }

    // Anything but a regular file is answered before it is opened: opening a device may act on
    // it, and a socket cannot be opened.
    struct stat info
    {
    };

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        result.outcome = classifyUnreadable (path, errno);
        return result;
    }

    if (! S_ISREG (info.st_mode))
    {
        result.outcome = Outcome::notRegular;
        return result;
    }

    // Non-blocking: a named pipe put in place since the look above would otherwise wait for a
    // writer. A regular file reads as it always does.
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (descriptor < 0)
    {
        result.outcome = classifyUnreadable (path, errno);
        return result;
    }

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        result.outcome = Outcome::notRegular;
        ::close (descriptor);
        return result;
    }

    // A file that already reports more than the limit is refused unread (a sparse file of
    // gigabytes would otherwise be read up to the limit). A smaller report proves nothing: a
    // file in /proc reports 0 bytes, and a file may grow while it is read.
    if (info.st_size > 0 && (std::uint64_t) info.st_size > (std::uint64_t) maxBytes)
    {
        result.outcome = Outcome::tooLarge;
        ::close (descriptor);
        return result;
    }

    // The buffer grows with the bytes that arrive, doubling from a first piece, never past one
    // byte beyond the limit: memory follows what was read, not what the file reports.
    constexpr std::size_t firstPiece = 4096;
    constexpr std::size_t piece = (std::size_t) 1 << 20;
    const std::size_t limit = maxBytes < std::numeric_limits<std::size_t>::max() ? maxBytes + 1 : maxBytes;
    juce::MemoryBlock buffer;
    std::size_t size = 0;
    result.outcome = Outcome::read;

    for (;;)
    {
        if (size == buffer.getSize())
        {
            if (size == limit)
            {
                result.outcome = Outcome::tooLarge;
                break;
            }

            buffer.setSize (juce::jmin (limit, juce::jmax (size * 2, firstPiece)));
        }

        // In pieces, so that a slow file system shows progress and a stop is heard between them.
        const auto n = ::read (descriptor, static_cast<char*> (buffer.getData()) + size, juce::jmin (piece, buffer.getSize() - size));

        if (n > 0)
        {
            size += (std::size_t) n;

            if (goOn != nullptr && ! goOn())
            {
                result.outcome = Outcome::failed;
                break;
            }
        }
        else if (n == 0)
        {
            break;
        }
        else if (errno != EINTR)
        {
            result.outcome = Outcome::failed;
            break;
        }
    }

    ::close (descriptor);

    if (result.outcome == Outcome::read)
    {
        buffer.setSize (size);
        result.bytes = std::move (buffer);
    }

    return result;
}
