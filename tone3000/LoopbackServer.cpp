/*
 * Serves the sign-in redirect on 127.0.0.1. start() binds a listening socket and an eventfd, then
 * starts the thread. run() waits in poll() on both of them and serves one connection at a time
 * through handle(). handle() reads a head under a deadline, parses it and answers with the page or
 * a 404, and passes the query to the message thread. stop() writes to the eventfd, so every wait
 * of the thread ends. The sockets are closed only once the thread has ended, or by the next
 * start().
 */
#include "tone3000/LoopbackServer.h"

#include "services/Translation.h"
#include "tone3000/LoopbackRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace t3k
{
namespace
{
constexpr int maximumHeadBytes = 16384;
constexpr int readChunkBytes = 1024;
constexpr int pieceWaitMilliseconds = 2000;
constexpr int stopWaitMilliseconds = 3000;

const char* const notFoundAnswer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

juce::String okAnswer (const juce::String& page)
{
    // Content-Length counts UTF-8 bytes, not characters, because a translated page may hold
    // non-ASCII letters.
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "Content-Length: "
           + juce::String ((juce::int64) page.getNumBytesAsUTF8())
           + "\r\n"
             "Cache-Control: no-store\r\n"
             "Connection: close\r\n"
             "\r\n"
           + page;
}
} // namespace

juce::String signedInPage()
{
    const auto title = i18n::tr ("Angemeldet");

    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title
           + "</title><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><style>"
             "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#061430;color:#cfe3ff;font:16px/1.5 -apple-system,Segoe UI,Helvetica,Arial,sans-serif}"
             "main{text-align:center;padding:32px}h1{font-size:22px;margin:0 0 8px;color:#ffcf3f}p{margin:0}"
             "</style></head><body><main><h1>"
           + title + "</h1><p>" + i18n::tr ("Du kannst dieses Fenster schließen und zum Kragmoor zurückkehren.")
           + "</p></main></body></html>";
}

LoopbackServer::LoopbackServer()
    : juce::Thread ("TONE3000 Anmeldung")
{
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

bool LoopbackServer::start()
{
    if (isThreadRunning())
        return true;

    // Closes descriptors left over from before, such as those of a stop() that ran on the listener
    // thread and so did not close them.
    closeSockets();

    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeUp = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose a port. getsockname() below reads the chosen port back into
    // `address`.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    // The chain stops at the first failure, and any failure closes both descriptors.
    const bool listening = listener >= 0 && wakeUp >= 0
                           && ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
                           && ::listen (listener, 8) == 0
                           && ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) == 0
                           && ntohs (address.sin_port) > 0;

    if (! listening)
    {
        closeSockets();
        return false;
    }

    port = ntohs (address.sin_port);
    startThread();
    return true;
}

void LoopbackServer::stop()
{
    signalThreadShouldExit();

    if (wakeUp >= 0)
    {
        const std::uint64_t one = 1;
        // The eventfd counter is never read back, so wakeUp stays readable and every later
        // waitReadable() returns false at once.
        [[maybe_unused]] auto written = ::write (wakeUp, &one, sizeof (one));
    }

    // On its own thread, stopThread() would wait for itself. If the wait times out, the sockets
    // stay open, so the still-running thread never polls a closed descriptor.
    if (juce::Thread::getCurrentThread() != this)
    {
        // Every wait of the thread also watches wakeUp, so it ends well within this time.
        if (stopThread (stopWaitMilliseconds))
            closeSockets();
    }

    port = 0;
}

juce::String LoopbackServer::redirectUri() const
{
    const int current = port.load();
    return current > 0 ? "http://127.0.0.1:" + juce::String (current) + "/callback" : juce::String();
}

void LoopbackServer::setCallback (std::function<void (juce::String)> callback)
{
    const std::lock_guard<std::mutex> lock (callbackLock);
    onCallback = std::move (callback);
}

void LoopbackServer::closeSockets() noexcept
{
    if (listener >= 0)
        ::close (listener);

    if (wakeUp >= 0)
        ::close (wakeUp);

    listener = -1;
    wakeUp = -1;
}

bool LoopbackServer::waitReadable (int fd, int timeoutMilliseconds) const
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { wakeUp, POLLIN, 0 } };

    for (;;)
    {
        const int result = ::poll (fds, 2, timeoutMilliseconds);

        if (result < 0 && errno == EINTR)
            continue;

        // True only when `fd` is ready and wakeUp is not, so a wake-up wins even when both are
        // ready. POLLHUP and POLLERR also count, so the following accept4() or recv() reports the
        // end.
        return result > 0 && fds[1].revents == 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

void LoopbackServer::run()
{
    while (! threadShouldExit())
    {
        // A false result (a wake-up or a poll error) leads back to the threadShouldExit() check.
        if (! waitReadable (listener, -1))
            continue;

        const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection < 0)
        {
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
                wait (10); // a failing listener must not spin the processor
            continue;
        }

        // The connection is closed whether or not it was served.
        if (! threadShouldExit())
            handle (connection);

        ::close (connection);
    }
}

void LoopbackServer::handle (int connection)
{
    juce::MemoryBlock head;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) headDeadlineMilliseconds;

    // Reading ends on a complete head, at 16384 bytes, on exit, at the deadline, after 2 s of
    // quiet, or when recv() fails or the peer closes. The size is checked before each read, so a
    // head can grow to 16384 + 1023 bytes.
    while (! holdsCompleteHead (head.getData(), head.getSize())
           && head.getSize() < (size_t) maximumHeadBytes
           && ! threadShouldExit())
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            break;

        // Each wait is limited by the time left: 4500 ms after the start, it waits at most 500 ms,
        // not 2000.
        if (! waitReadable (connection, juce::jmin (pieceWaitMilliseconds, (int) (deadline - now))))
            break;

        char chunk[readChunkBytes];
        // poll() reported data, so a non-blocking recv() is enough, and any result of 0 or less
        // ends the loop.
        const auto got = ::recv (connection, chunk, sizeof (chunk), MSG_DONTWAIT);

        if (got <= 0)
            break;

        head.append (chunk, (size_t) got);
    }

    if (threadShouldExit())
        return;

    // The bytes are parsed as they came; no text is made of them before they are checked.
    const auto request = parseLoopbackRequest (head.getData(), head.getSize());
    // A head that stopped early is still parsed: only its bytes up to the first CR LF decide the
    // answer.
    juce::String answer (notFoundAnswer);

    if (request.isCallback)
    {
        answer = okAnswer (signedInPage());

        std::function<void (juce::String)> callback;
        {
            const std::lock_guard<std::mutex> lock (callbackLock);
            // The copy is taken under the lock and called outside it, so setCallback() is never
            // blocked by the call.
            callback = onCallback;
        }

        if (callback)
            juce::MessageManager::callAsync ([callback = std::move (callback), query = request.query]
                                             { callback (query); });
    }

    // MSG_NOSIGNAL: a browser that already hung up must not raise SIGPIPE in the host.
    const auto bytes = answer.toStdString();
    [[maybe_unused]] auto sent = ::send (connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}
} // namespace t3k
