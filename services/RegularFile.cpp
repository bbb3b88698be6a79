#include "services/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

    // Non-blocking: opening a named pipe would otherwise wait for a writer. A regular file
    // reads as it always does.
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (descriptor < 0)
    {
        result.outcome = errno == ENOENT || errno == ENOTDIR ? Outcome::absent : Outcome::failed;
        return result;
    }

    struct stat info
    {
    };

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        result.outcome = Outcome::notRegular;
        ::close (descriptor);
        return result;
    }

    // Room for the size the file has now and one byte more, so that growth shows; never more
    // than one byte past the limit. The reported size is only a first guess.
    const std::size_t limit = maxBytes < std::numeric_limits<std::size_t>::max() ? maxBytes + 1 : maxBytes;
    const auto reported = (std::size_t) juce::jmax<off_t> (0, info.st_size);
    juce::MemoryBlock buffer (juce::jmin (limit, juce::jmax<std::size_t> (4096, reported + 1)));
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

            buffer.setSize (juce::jmin (limit, juce::jmax<std::size_t> (size * 2, 4096)));
        }

        // In pieces, so that a slow file system shows progress and a stop is heard between them.
        constexpr std::size_t piece = (std::size_t) 1 << 20;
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
