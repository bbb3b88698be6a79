/*
 * Runs a small TCP server for tests. The constructor parses the numeric address, binds a socket to
 * a port the system picks, builds the whole HTTP answer once and then starts a thread running
 * run(). run() waits on the listening socket and the wake pipe together, counts each accepted
 * connection and passes it to serve(), which reads until a request head ends and sends the
 * prepared answer. The destructor writes one byte to the wake pipe, which makes every
 * waitForReading() return false, so both loops end and the thread can be joined before the
 * descriptors close.
 */
#include "support/CountingListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kgmtest
{
namespace
{
// Loops because send may take only part of the bytes. MSG_NOSIGNAL stops a peer that has closed
// from raising SIGPIPE, so it shows up as a failed send instead.
bool sendAll (int connection, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto sent = ::send (connection, bytes, size, MSG_NOSIGNAL);

        if (sent <= 0)
            return false;

        bytes += sent;
        size -= (size_t) sent;
    }

    return true;
}
} // namespace

CountingListener::CountingListener (const juce::String& numericAddress, juce::MemoryBlock answerBody, const juce::String& contentType)
    : address (numericAddress)
{
    sockaddr_storage storage {};
    socklen_t length = 0;
    // A colon marks the address as IPv6. The family then decides which sockaddr layout the storage
    // holds and the length passed to bind.
    const bool isV6 = numericAddress.containsChar (':');

    if (isV6)
    {
        auto& in6 = reinterpret_cast<sockaddr_in6&> (storage);
        in6.sin6_family = AF_INET6;
        length = sizeof (in6);

        // If inet_pton cannot parse the address, this returns before any socket exists, so
        // listening stays -1 and isListening() is false.
        if (::inet_pton (AF_INET6, numericAddress.toRawUTF8(), &in6.sin6_addr) != 1)
            return;
    }
    else
    {
        auto& in = reinterpret_cast<sockaddr_in&> (storage);
        in.sin_family = AF_INET;
        length = sizeof (in);

        if (::inet_pton (AF_INET, numericAddress.toRawUTF8(), &in.sin_addr) != 1)
            return;
    }

    const int descriptor = ::socket (isV6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (descriptor < 0)
        return;

    // The port in storage is still 0, so bind takes a free port, and getsockname writes the chosen
    // one back into the same storage. If any step fails, the wake pipe included, the socket is
    // closed and no thread starts.
    if (::bind (descriptor, reinterpret_cast<sockaddr*> (&storage), length) != 0 || ::listen (descriptor, 16) != 0
        || ::getsockname (descriptor, reinterpret_cast<sockaddr*> (&storage), &length) != 0 || ::pipe2 (wake, O_CLOEXEC) != 0)
    {
        ::close (descriptor);
        return;
    }

    boundPort = ntohs (isV6 ? reinterpret_cast<sockaddr_in6&> (storage).sin6_port : reinterpret_cast<sockaddr_in&> (storage).sin_port);
    listening = descriptor;

    juce::MemoryOutputStream head;
    // An empty body gives a 404 with Content-Length 0; anything else gives a 200. Connection:
    // close matches serve() closing each connection after one answer.
    head << (answerBody.isEmpty() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n")
         << "Content-Type: " << contentType << "\r\n"
         << "Content-Length: " << (int) answerBody.getSize() << "\r\n"
         << "Connection: close\r\n\r\n";
    answer = head.getMemoryBlock();
    answer.append (answerBody.getData(), answerBody.getSize());

    // The thread starts last, after answer, listening and the wake pipe are set, because run()
    // reads all three.
    thread = std::thread ([this]
                          { run(); });
}

CountingListener::~CountingListener()
{
    if (thread.joinable())
    {
        // The byte is never read, so the wake pipe stays readable and every later poll in either
        // loop sees the stop.
        const char stop = 's';
        (void) ! ::write (wake[1], &stop, 1);
        thread.join();
    }

    // These are closed only after the join, once the thread no longer polls them.
    for (const int descriptor : { listening, wake[0], wake[1] })
        if (descriptor >= 0)
            ::close (descriptor);
}

juce::String CountingListener::origin (const juce::String& scheme) const
{
    // An IPv6 address goes in brackets so its colons are not read as the port separator.
    const auto host = address.containsChar (':') ? "[" + address + "]" : address;
    return scheme + "://" + host + ":" + juce::String (boundPort);
}

bool CountingListener::waitForReading (int descriptor) const
{
    pollfd watched[2] = { { descriptor, POLLIN, 0 }, { wake[0], POLLIN, 0 } };

    // A signal that interrupts poll makes it retry; any other failure is treated as stopping.
    while (::poll (watched, 2, -1) < 0)
        if (errno != EINTR)
            return false;

    // A readable wake pipe means stop, even when the descriptor is ready too.
    return (watched[1].revents & POLLIN) == 0;
}

void CountingListener::run()
{
    while (waitForReading (listening))
    {
        const int connection = ::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection < 0)
            continue;

        // The count goes up before serving, so a client that connects and sends nothing is counted
        // as well.
        ++accepted;
        serve (connection);
        ::close (connection);
    }
}

void CountingListener::serve (int connection)
{
    // Bytes pile up across recv calls, so a head that arrives in pieces, or whose blank line is
    // split between reads, is still found.
    juce::MemoryBlock received;

    while (waitForReading (connection))
    {
        char buffer[4096];
        const auto count = ::recv (connection, buffer, sizeof (buffer), 0);

        if (count <= 0)
            return;

        received.append (buffer, (size_t) count);
        // More than 64 KiB without a head's end drops the connection, so received cannot grow
        // without bound.
        const auto text = received.toString();

        // A TLS greeting starts with a handshake record: no HTTP head will follow.
        if (static_cast<const unsigned char*> (received.getData())[0] == 0x16 || received.getSize() > 65536)
            return;

        if (text.contains ("\r\n\r\n"))
        {
            (void) sendAll (connection, answer.getData(), answer.getSize());
            return;
        }
    }
}
} // namespace kgmtest
