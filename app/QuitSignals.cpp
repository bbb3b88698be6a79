#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace
{
/** The signals that ask the program to end. */
constexpr int quitSignals[] = { SIGINT, SIGTERM, SIGHUP };

/** The pipe's end the handler writes to; -1 while no object is installed. Lock-free, so the
    handler may read it. */
std::atomic<int> signalWriteEnd { -1 };

static_assert (std::atomic<int>::is_always_lock_free);

/** The actions before ours, put back by the destructor (indexed as quitSignals). */
struct sigaction earlierActions[std::size (quitSignals)];

extern "C" void noteQuitSignal (int)
{
    // write() and errno are all a handler may touch here; a full pipe already holds a request.
    const int savedErrno = errno;

    if (const int fd = signalWriteEnd.load(); fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }

    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> requestToQuit)
    : onQuitRequest (std::move (requestToQuit))
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (signalWriteEnd.load() < 0); // one object at a time: it owns the process's handlers

    int ends[2];

    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readEnd = ends[0];
    writeEnd = ends[1];
    signalWriteEnd = writeEnd;

    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int fd)
                                              { heard (fd); });

    struct sigaction action = {};
    action.sa_handler = noteQuitSignal;
    action.sa_flags = SA_RESTART; // the other threads' system calls go on undisturbed
    sigemptyset (&action.sa_mask);

    for (const int signal : quitSignals)
        sigaddset (&action.sa_mask, signal);

    for (std::size_t i = 0; i < std::size (quitSignals); ++i)
    {
        ::sigaction (quitSignals[i], nullptr, &earlierActions[i]);

        // One that was ignored when the program started stays ignored (SIGHUP under nohup). The
        // framework has already put its own handler on SIGINT, whatever it was, and ours
        // replaces that.
        if (earlierActions[i].sa_handler != SIG_IGN)
            ::sigaction (quitSignals[i], &action, nullptr);
    }
}

QuitSignals::~QuitSignals()
{
    if (! isInstalled())
        return;

    for (std::size_t i = 0; i < std::size (quitSignals); ++i)
        ::sigaction (quitSignals[i], &earlierActions[i], nullptr);

    // Our handler is gone first, so no later signal writes to the ends being closed.
    signalWriteEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    ::close (readEnd);
    ::close (writeEnd);
}

void QuitSignals::heard (int fd)
{
    // Every signal so far makes one request.
    char bytes[64];
    while (::read (fd, bytes, sizeof (bytes)) > 0)
    {
    }

    if (onQuitRequest != nullptr)
        onQuitRequest();
}
