/*
 * Runs two loopback HTTP listeners, each with an accept thread that starts one thread per
 * connection. A connection thread reads one whole request (readRequest), records it and picks its
 * handler under the mutex (replyFor), may wait (waitUnlessReleased), then writes the answer with
 * "Connection: close" and closes. The scripts, the record of requests, the connection threads, the
 * stopping flag and the release generation all sit under the one mutex, and the condition variable
 * `changed` wakes both waitForRequests and the waiting answers. stop sets stopping before joining
 * anything, so waits end and no new connection thread is started while the list is taken.
 */
#include "FakeService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace t3ktest
{
namespace
{
// Each poll waits at most this long, which bounds how late a loop notices running turned false or
// stopping set.
constexpr int pollSliceMs = 50;
// A request must arrive whole within ten seconds of its thread starting to read, else the
// connection closes unanswered.
constexpr int readLimitMs = 10000;
// Data without a blank line past this many bytes is refused as a head.
constexpr size_t maxHeadBytes = 65536;

// Any status not listed gets the phrase "Status"; only the number carries meaning.
juce::String reasonPhrase (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Loops over partial sends until every byte is out; MSG_NOSIGNAL turns a peer that already closed
// into an error instead of SIGPIPE, EINTR retries, and any other failure or zero returns false.
bool sendAll (int connection, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto sent = ::send (connection, bytes, size, MSG_NOSIGNAL);

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent <= 0)
            return false;

        bytes += sent;
        size -= (size_t) sent;
    }

    return true;
}

juce::String decode (const juce::String& text)
{
    // Percent-escapes in query names and values are decoded before comparing or returning.
    return juce::URL::removeEscapeChars (text);
}
} // namespace

//==============================================================================
juce::String ReceivedRequest::bodyText() const
{
    // The body is not null-terminated, so its size is passed explicitly.
    return juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize());
}

juce::StringArray ReceivedRequest::queryNames() const
{
    juce::StringArray names;

    // Empty pieces from "a=1&&b" or a trailing "&" are skipped; a piece without "=" is a name
    // alone.
    for (auto& pair : juce::StringArray::fromTokens (query, "&", {}))
        if (pair.isNotEmpty())
            names.add (decode (pair.upToFirstOccurrenceOf ("=", false, false)));

    return names;
}

juce::String ReceivedRequest::queryValue (const juce::String& name) const
{
    // The first match wins: "a=1&a=2" gives "1"; a name never sent and one sent empty both give
    // the empty string.
    for (auto& pair : juce::StringArray::fromTokens (query, "&", {}))
        if (decode (pair.upToFirstOccurrenceOf ("=", false, false)) == name)
            return decode (pair.fromFirstOccurrenceOf ("=", false, false));

    return {};
}

//==============================================================================
Reply Reply::json (int status, const juce::String& text)
{
    return Reply::text (status, text, "application/json");
}

Reply Reply::text (int status, const juce::String& text, const juce::String& contentType)
{
    // The body is the UTF-8 bytes without a terminating null.
    return Reply::bytes (status, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), contentType);
}

Reply Reply::bytes (int status, juce::MemoryBlock data, const juce::String& contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move (data);
    // Content-Type is always the first header of json, text and bytes; redirect and stalled
    // replies carry none.
    reply.headers.emplace_back ("Content-Type", contentType);
    return reply;
}

Reply Reply::redirect (int status, const juce::String& location)
{
    Reply reply;
    reply.status = status;
    // A redirect has no body, so it is sent with "Content-Length: 0" unless declaredLength is set.
    reply.headers.emplace_back ("Location", location);
    return reply;
}

Reply Reply::stalled()
{
    Reply reply;
    reply.stall = true;
    return reply;
}

Reply& Reply::withHeader (const juce::String& name, const juce::String& value)
{
    // Appended, not replaced, so the same name can be sent twice, in the order added.
    headers.emplace_back (name, value);
    return *this;
}

Reply& Reply::afterMs (int milliseconds)
{
    delayMs = milliseconds;
    return *this;
}

//==============================================================================
struct FakeService::Listener
{
    Host host;
    juce::String address;
    int socket = -1;
    int port = 0;
    // Read by acceptLoop on every pass; stop clears it and then joins `thread`.
    std::atomic<bool> running { true };
    std::thread thread;

    Listener (Host hostToUse, const char* ip)
        : host (hostToUse)
        , address (ip)
    {
        socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        jassert (socket >= 0);

        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = 0; // the system picks a free port
        ::inet_pton (AF_INET, ip, &where.sin_addr);

        // Without a listener no test can run, so failure ends the process with the system error
        // printed.
        if (::bind (socket, reinterpret_cast<sockaddr*> (&where), sizeof (where)) != 0 || ::listen (socket, 64) != 0)
        {
            std::perror ("fake service: bind/listen");
            std::abort();
        }

        socklen_t length = sizeof (where);
        ::getsockname (socket, reinterpret_cast<sockaddr*> (&where), &length);
        port = ntohs (where.sin_port);
    }

    ~Listener()
    {
        // Closed only after stop has joined the accept thread, since ~FakeService runs stop before
        // its members are destroyed.
        if (socket >= 0)
            ::close (socket);
    }
};

FakeService::FakeService()
    : service (std::make_unique<Listener> (Host::service, "127.0.0.1"))
    , foreign (std::make_unique<Listener> (Host::foreign, "127.0.0.2"))
{
    // Both listeners exist before either thread starts, so baseUrl answers at once and the
    // addresses never change.
    for (auto* listener : { service.get(), foreign.get() })
        listener->thread = std::thread ([this, listener]
                                        { acceptLoop (*listener); });
}

FakeService::~FakeService()
{
    stop();
}

void FakeService::stop()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Set first, under the lock, so the notify below ends every stalled and delayed wait,
        // readRequest gives up at its next idle poll, and acceptLoop closes anything accepted from
        // now on.
        stopping = true;
    }

    changed.notify_all();

    for (auto* listener : { service.get(), foreign.get() })
    {
        listener->running = false;

        // The accept threads are joined before the list is taken, so none can add a connection
        // thread after the swap; a second stop finds nothing to join.
        if (listener->thread.joinable())
            listener->thread.join();
    }

    // No new connection threads can start now; finish the running ones.
    std::vector<std::thread> threads;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        threads.swap (connectionThreads);
    }

    for (auto& thread : threads)
        thread.join();
}

juce::String FakeService::baseUrl (Host host) const
{
    const auto& listener = host == Host::service ? *service : *foreign;
    return "http://" + listener.address + ":" + juce::String (listener.port);
}

juce::URL FakeService::url (const juce::String& pathAndQuery, Host host) const
{
    return juce::URL (baseUrl (host) + pathAndQuery);
}

t3k::ServiceConfig FakeService::config (int deadlineMs) const
{
    auto result = t3k::ServiceConfig::built();
    // baseUrl() with no argument is the service host, never the foreign one.
    result.baseUrl = baseUrl();
    result.connectTimeoutMs = 5000;
    result.deadlineMs = deadlineMs;
    return result;
}

void FakeService::on (const juce::String& method, const juce::String& path, Handler handler, Host host)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Keyed by host, method and path exactly, so GET "/a" on the service and on the foreign host
    // are separate scripts.
    scripts[{ (int) host, method, path }] = std::move (handler);
}

void FakeService::on (const juce::String& method, const juce::String& path, Reply reply, Host host)
{
    on (
        method,
        path,
        [reply] (const ReceivedRequest&)
        { return reply; },
        host);
}

std::vector<ReceivedRequest> FakeService::requests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    // A copy, so callers can read it without holding the lock while new requests arrive.
    return received;
}

std::vector<ReceivedRequest> FakeService::requestsTo (const juce::String& path, Host host) const
{
    // Compares against the names serve stores in ReceivedRequest::host.
    const auto hostName = host == Host::service ? "service" : "foreign";
    std::vector<ReceivedRequest> matching;

    for (auto& request : requests())
        if (request.path == path && request.host == hostName)
            matching.push_back (request);

    return matching;
}

bool FakeService::waitForRequests (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    // Returns true at once when enough requests are already recorded, and false only when the
    // timeout passes first.
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&]
                             { return received.size() >= count; });
}

void FakeService::releaseStalled()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++releaseGeneration;
    }

    changed.notify_all();
}

bool FakeService::waitUnlessReleased (int milliseconds)
{
    std::unique_lock<std::mutex> lock (mutex);
    // Only a release after this point ends the wait. A negative time waits until release or stop
    // and always answers false; otherwise the result is true only when the time ran out
    // undisturbed, so releaseStalled also drops delayed answers that are still waiting.
    const auto generation = releaseGeneration;
    auto ended = [&]
    { return stopping || releaseGeneration != generation; };

    if (milliseconds < 0)
    {
        changed.wait (lock, ended);
        return false;
    }

    return ! changed.wait_for (lock, std::chrono::milliseconds (milliseconds), ended);
}

void FakeService::acceptLoop (Listener& listener)
{
    while (listener.running)
    {
        // Polling in slices rather than blocking in accept lets the loop see running turn false
        // within about 50 ms.
        pollfd waiting { listener.socket, POLLIN, 0 };

        if (::poll (&waiting, 1, pollSliceMs) <= 0)
            continue;

        const int connection = ::accept4 (listener.socket, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection < 0)
            continue;

        // The lock covers both the stopping check and the emplace, so stop's swap either receives
        // this thread or this connection is closed here.
        const std::lock_guard<std::mutex> lock (mutex);

        if (stopping)
        {
            ::close (connection);
            continue;
        }

        connectionThreads.emplace_back ([this, connection, host = listener.host]
                                        { serve (connection, host); });
    }
}

bool FakeService::readRequest (int connection, ReceivedRequest& request)
{
    std::string data;
    size_t headEnd = std::string::npos;
    size_t contentLength = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) readLimitMs;

    for (;;)
    {
        if (headEnd == std::string::npos)
        {
            // Searched again after every recv until found; afterwards the head is parsed only
            // once.
            headEnd = data.find ("\r\n\r\n");

            if (headEnd != std::string::npos)
            {
                const auto head = juce::String::fromUTF8 (data.data(), (int) headEnd);
                auto lines = juce::StringArray::fromTokens (head, "\r\n", {});
                lines.removeEmptyStrings();

                if (lines.isEmpty())
                    return false;

                // A request line missing parts leaves method or path empty, which matches no
                // script and gets 404.
                auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
                const auto target = requestLine[1];
                request.method = requestLine[0];
                request.path = target.upToFirstOccurrenceOf ("?", false, false);
                request.query = target.fromFirstOccurrenceOf ("?", false, false);

                // A header repeated in the request keeps its last value.
                for (int i = 1; i < lines.size(); ++i)
                    request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                         lines[i].fromFirstOccurrenceOf (":", false, false).trim());

                // Without Content-Length the body length is zero.
                contentLength = (size_t) request.header ("Content-Length").getLargeIntValue();
                // Skips the blank line, so headEnd now points at the first body byte.
                headEnd += 4;
            }
            else if (data.size() > maxHeadBytes)
            {
                return false;
            }
        }

        if (headEnd != std::string::npos && data.size() >= headEnd + contentLength)
        {
            // Exactly contentLength bytes are kept; anything sent beyond them is ignored.
            request.body.replaceAll (data.data() + headEnd, contentLength);
            return true;
        }

        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        pollfd waiting { connection, POLLIN, 0 };

        // An idle slice is where a stopping service makes the read give up; otherwise it keeps
        // waiting until the deadline.
        if (::poll (&waiting, 1, pollSliceMs) <= 0)
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (stopping)
                return false;

            continue;
        }

        char buffer[16384];
        const auto got = ::recv (connection, buffer, sizeof (buffer), 0);

        // Zero means the peer closed before the request was complete.
        if (got <= 0)
            return false;

        data.append (buffer, (size_t) got);
    }
}

Reply FakeService::replyFor (const ReceivedRequest& request, Host host)
{
    Handler handler;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Recorded before the lookup, so unscripted requests appear in requests() too.
        received.push_back (request);

        if (auto found = scripts.find ({ (int) host, request.method, request.path }); found != scripts.end())
            handler = found->second;
    }

    // Wakes waitForRequests now the new request is counted.
    changed.notify_all();

    if (handler == nullptr)
        return Reply::text (404, {}, "text/plain");

    return handler (request);
}

void FakeService::serve (int connection, Host host)
{
    ReceivedRequest request;
    request.host = host == Host::service ? "service" : "foreign";

    if (readRequest (connection, request))
    {
        const auto reply = replyFor (request, host);
        bool answer = true;

        // A stall waits for release or stop; a delay waits unless one comes first; either way
        // `answer` false closes the connection unanswered.
        if (reply.stall)
            answer = waitUnlessReleased (-1);
        else if (reply.delayMs > 0)
            answer = waitUnlessReleased (reply.delayMs);

        if (answer)
        {
            // declaredLength lets a reply announce a length its body does not have, as
            // FakeCatalogue's shortBody does.
            const auto length = reply.declaredLength >= 0 ? reply.declaredLength : (juce::int64) reply.body.getSize();
            juce::String head;
            head << "HTTP/1.1 " << reply.status << " " << reasonPhrase (reply.status) << "\r\n";

            for (auto& [name, value] : reply.headers)
                head << name << ": " << value << "\r\n";

            juce::String tail;
            // Content-Length and "Connection: close" always come last among the head lines, after
            // any rawHeaderLines.
            tail << "Content-Length: " << length << "\r\n"
                 << "Connection: close\r\n\r\n";

            // Each part is sent only if the one before went out whole; the body follows only a
            // complete head.
            if (sendAll (connection, head.toRawUTF8(), head.getNumBytesAsUTF8())
                && sendAll (connection, reply.rawHeaderLines.getData(), reply.rawHeaderLines.getSize())
                && sendAll (connection, tail.toRawUTF8(), tail.getNumBytesAsUTF8()))
                sendAll (connection, reply.body.getData(), reply.body.getSize());
        }
    }

    ::shutdown (connection, SHUT_RDWR);
    ::close (connection);
}
} // namespace t3ktest
