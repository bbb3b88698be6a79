#include "support/FileSizeLimit.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kgmtest
{
namespace
{
bool limitFileSize (juce::int64 bytes, struct rlimit* earlier)
{
    struct rlimit limit
    {
    };

    if (::getrlimit (RLIMIT_FSIZE, &limit) != 0)
        return false;

    if (earlier != nullptr)
        *earlier = limit;

    // Only the soft limit is lowered, so that it can be raised again without privilege.
    limit.rlim_cur = (rlim_t) bytes;
    return ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
}
} // namespace

std::optional<bool> writeUnderFileSizeLimit (juce::int64 bytes, const std::function<bool()>& write)
{
    const auto child = ::fork();

    if (child < 0)
        return std::nullopt;

    if (child == 0)
    {
        // The child ends with _exit: no destructor or handler of the parent's runs twice.
        ::signal (SIGXFSZ, SIG_IGN);

        if (! limitFileSize (bytes, nullptr))
            ::_exit (2);

        ::_exit (write() ? 0 : 1);
    }

    for (int waited = 0; waited < 6000; ++waited)
    {
        int status = 0;
        const auto ended = ::waitpid (child, &status, WNOHANG);

        if (ended == child)
        {
            if (! WIFEXITED (status) || WEXITSTATUS (status) > 1)
                return std::nullopt;

            return WEXITSTATUS (status) == 0;
        }

        if (ended < 0)
            return std::nullopt;

        juce::Thread::sleep (10);
    }

    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    return std::nullopt;
}

ScopedFileSizeLimit::ScopedFileSizeLimit (juce::int64 bytes)
{
    earlierHandler = ::signal (SIGXFSZ, SIG_IGN);
    set = limitFileSize (bytes, &earlier);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (set)
        ::setrlimit (RLIMIT_FSIZE, &earlier);

    ::signal (SIGXFSZ, earlierHandler);
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

juce::MemoryBlock bytesIn (const juce::File& file)
{
    juce::MemoryBlock bytes;
    (void) file.loadFileAsData (bytes);
    return bytes;
}
} // namespace kgmtest
