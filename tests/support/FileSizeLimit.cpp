/*
 * Lets tests run writes under a file-size limit. writeUnderFileSizeLimit forks: the child sends
 * its output to a report pipe, ignores SIGXFSZ, lowers RLIMIT_FSIZE, runs the write and sends one
 * yes-or-no byte on an answer pipe before calling _exit. The parent closes its writing ends,
 * drains both pipes while reaping the child without blocking, and accepts only a clean exit with
 * exactly one answer byte. ScopedFileSizeLimit sets the same limit and SIGXFSZ handling in this
 * process and restores both when it is destroyed. The remaining helpers compare folder listings
 * and file bytes before and after a write.
 */
#include "support/FileSizeLimit.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kgmtest
{
namespace
{
// Reads the current limits first so the hard limit stays as it is; earlier, when given, gets them
// for restoring later.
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

/** A pipe from the child to this process; each end closes with the object or by hand. */
class Pipe
{
public:
    // If pipe2 fails, made is false and both ends stay -1, so closing them later does nothing.
    Pipe() { made = ::pipe2 (ends, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        closeReadingEnd();
        closeWritingEnd();
    }

    Pipe (const Pipe&) = delete;
    Pipe& operator= (const Pipe&) = delete;

    [[nodiscard]] bool isOpen() const noexcept { return made; }
    [[nodiscard]] int readingEnd() const noexcept { return ends[0]; }
    [[nodiscard]] int writingEnd() const noexcept { return ends[1]; }

    void closeReadingEnd() noexcept { closeEnd (0); }
    void closeWritingEnd() noexcept { closeEnd (1); }

    /** Reads whatever waits in the pipe, without waiting for more. */
    void readAvailable (juce::MemoryOutputStream& into) const
    {
        char buffer[4096];

        // Ends when read returns 0 (every writing end is closed) or fails with anything but EINTR.
        // On the non-blocking ends the parent sets, an empty pipe fails with EAGAIN and ends the
        // loop.
        for (;;)
        {
            const auto got = ::read (ends[0], buffer, sizeof (buffer));

            if (got > 0)
                into.write (buffer, (size_t) got);
            else if (got == 0 || errno != EINTR)
                return;
        }
    }

private:
    void closeEnd (int which) noexcept
    {
        if (ends[which] >= 0)
            ::close (ends[which]);
        // Set to -1 after closing, so a close by hand followed by the destructor does not close
        // twice.
        ends[which] = -1;
    }

    int ends[2] { -1, -1 };
    bool made = false;
};

/** Writes all of `bytes` to `fd`, in the child, with plain system calls. */
void writeAll (int fd, const char* bytes, size_t size) noexcept
{
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        // An interrupted write retries. Any other failure, or zero bytes written, gives up,
        // because the child has nowhere else to report it.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;

        bytes += written;
        size -= (size_t) written;
    }
}

constexpr char saidYes = 'y', saidNo = 'n';

/** The child's side: the limit, the write, its answer; never returns. */
[[noreturn]] void runChild (juce::int64 bytes, const std::function<bool()>& write, const Pipe& answer, const Pipe& report) noexcept
{
    // What the child or a sanitizer in it writes goes to the report pipe, beyond the limit's reach.
    ::dup2 (report.writingEnd(), STDOUT_FILENO);
    ::dup2 (report.writingEnd(), STDERR_FILENO);
    ::signal (SIGXFSZ, SIG_IGN);

    // Exit status 2 with a message on the report pipe lets the parent tell a setup failure apart
    // from an answer.
    if (! limitFileSize (bytes, nullptr))
    {
        const char text[] = "the file-size limit could not be set\n";
        writeAll (STDERR_FILENO, text, sizeof (text) - 1);
        ::_exit (2);
    }

    bool said = false;

    try
    {
        said = write();
    }
    catch (...)
    {
        const char text[] = "the write threw\n";
        writeAll (STDERR_FILENO, text, sizeof (text) - 1);
        ::_exit (2);
    }

    // Exactly one byte goes out; the parent treats any other count as no answer.
    const char byte = said ? saidYes : saidNo;
    writeAll (answer.writingEnd(), &byte, 1);

    // _exit: no destructor or handler of the parent's runs twice.
    ::_exit (0);
}

/** How the child ended, in words. */
juce::String howItEnded (int status)
{
    if (WIFSIGNALED (status))
        return "the signal " + juce::String (WTERMSIG (status)) + " (" + juce::String (::strsignal (WTERMSIG (status))) + ") ended it";

    if (WIFEXITED (status))
        return "it exited with status " + juce::String (WEXITSTATUS (status));

    return "it ended with the wait status " + juce::String (status);
}
} // namespace

std::optional<bool> writeUnderFileSizeLimit (juce::int64 bytes, const std::function<bool()>& write)
{
    Pipe answer, report;

    if (! answer.isOpen() || ! report.isOpen())
    {
        ADD_FAILURE() << "the writer's pipes could not be made: " << std::strerror (errno);
        return std::nullopt;
    }

    const auto child = ::fork();

    if (child < 0)
    {
        ADD_FAILURE() << "the writer's process could not be started: " << std::strerror (errno);
        return std::nullopt;
    }

    // runChild never returns, so only the parent gets past this line.
    if (child == 0)
        runChild (bytes, write, answer, report);

    // Only the child writes: its ends closing tell that it has gone.
    answer.closeWritingEnd();
    report.closeWritingEnd();

    for (const auto* pipe : { &answer, &report })
        ::fcntl (pipe->readingEnd(), F_SETFL, ::fcntl (pipe->readingEnd(), F_GETFL) | O_NONBLOCK);

    // The pipes are read while the child runs, so a long report never fills one and holds it.
    juce::MemoryOutputStream answered, written;
    // One deadline covers the whole wait. Once it passes, the child is killed.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + eventWaitMilliseconds;
    juce::String ending;
    int status = 0;

    for (;;)
    {
        // Poll's result is ignored: it only paces the loop at up to 10 ms per round, and both
        // pipes are drained every time.
        struct pollfd ready[] = { { answer.readingEnd(), POLLIN, 0 }, { report.readingEnd(), POLLIN, 0 } };
        (void) ::poll (ready, 2, 10);
        answer.readAvailable (answered);
        report.readAvailable (written);

        // With WNOHANG this returns 0 while the child still runs.
        const auto ended = ::waitpid (child, &status, WNOHANG);

        if (ended == child)
            break;

        if (ended < 0 && errno != EINTR)
        {
            ending = "it could not be waited for: " + juce::String (std::strerror (errno));
            break;
        }

        // The killed child is reaped so no zombie is left; status is not read on this path because
        // ending already holds the reason.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
            ending = "it did not end within " + juce::String (eventWaitMilliseconds / 1000) + " s";
            break;
        }
    }

    // The pipes are drained once more for bytes written between the last read and the child's
    // exit.
    answer.readAvailable (answered);
    report.readAvailable (written);

    const auto* answerBytes = static_cast<const char*> (answered.getData());
    // For example, a child that wrote 'y' and exited with 0 gives true; a child killed at the
    // deadline gives nullopt with a failure saying it did not end in time.
    const auto saidOnce = answered.getDataSize() == 1 && (answerBytes[0] == saidYes || answerBytes[0] == saidNo);

    if (ending.isEmpty() && WIFEXITED (status) && WEXITSTATUS (status) == 0 && saidOnce)
    {
        // The report is shown even on success, so warnings printed in the child are not lost.
        if (written.getDataSize() > 0)
            std::cerr << "The writer's process wrote:\n" << written.toString() << std::endl;

        return answerBytes[0] == saidYes;
    }

    // ending is empty only when waitpid reaped the child, so status holds its real wait status
    // here.
    if (ending.isEmpty())
        ending = howItEnded (status);

    ADD_FAILURE() << "The writer's process gave " << (saidOnce ? "an answer" : "no answer") << ": " << ending
                  << ". It wrote:\n"
                  << (written.getDataSize() > 0 ? written.toString() : juce::String ("(nothing)"));
    return std::nullopt;
}

ScopedFileSizeLimit::ScopedFileSizeLimit (juce::int64 bytes)
{
    // SIGXFSZ is ignored before the limit is set, so a write past the limit fails with EFBIG
    // instead of ending the process.
    earlierHandler = ::signal (SIGXFSZ, SIG_IGN);
    set = limitFileSize (bytes, &earlier);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    // The limit is restored only when setting it worked, so a failed constructor leaves the
    // process limit untouched.
    if (set)
        ::setrlimit (RLIMIT_FSIZE, &earlier);

    ::signal (SIGXFSZ, earlierHandler);
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Only the top level is read. Without the ignoreHiddenFiles flag, hidden entries are listed
    // too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // The sort is case-sensitive, so two listings compare equal whatever order the file system
    // returns entries in.
    names.sort (false);
    return names;
}

juce::MemoryBlock bytesIn (const juce::File& file)
{
    juce::MemoryBlock bytes;
    (void) file.loadFileAsData (bytes);
    return bytes;
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) noexcept
{
    // memcmp runs only on non-empty blocks of equal size, so two empty blocks compare equal
    // without their data being touched.
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
} // namespace kgmtest
