// fuzz_listener: the fuzzer's bytes are what a browser (or anything else on this machine)
// sends to the sign-in's loopback listener. They go over a real connection; the answer must
// be a complete HTTP answer, and a query handed on is read as the client reads it.

#include "FuzzSupport.h"

#include "tone3000/CallbackQuery.h"
#include "tone3000/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace
{
constexpr int answerTimeoutMilliseconds = 10000;

struct Listener
{
    t3k::LoopbackServer server;
    std::optional<juce::String> query; // what the last accepted request handed on

    Listener()
    {
        kgmfuzz::require (server.start(), "the listener starts");
        server.setCallback ([this] (juce::String received)
                            { query = std::move (received); });
    }
};

Listener& listener()
{
    // Runs until the process ends; never stopped (libFuzzer may end the process at any point).
    static auto* running = new Listener();
    return *running;
}

/** Sends the bytes on a new connection, closes the sending side and returns everything the
    listener answers until it closes. */
std::string exchange (int port, const std::uint8_t* data, std::size_t size)
{
    const int connection = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    kgmfuzz::require (connection >= 0, "a socket can be made");

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((std::uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    kgmfuzz::require (::connect (connection, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0,
                      "the listener accepts a connection");

    // The listener stops reading after its head limit: what it leaves unread may fail to send.
    for (std::size_t sent = 0; sent < size;)
    {
        const auto n = ::send (connection, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += (std::size_t) n;
    }
    ::shutdown (connection, SHUT_WR);

    std::string answer;
    for (;;)
    {
        pollfd readable { connection, POLLIN, 0 };
        kgmfuzz::require (::poll (&readable, 1, answerTimeoutMilliseconds) == 1, "the listener answers in time");

        char chunk[4096];
        const auto got = ::recv (connection, chunk, sizeof (chunk), 0);
        if (got <= 0)
            break;
        answer.append (chunk, (std::size_t) got);
    }

    ::close (connection);
    return answer;
}

//==============================================================================
// The entry point under test: the listener's reading of one request, over a connection.
void sendRequest (const std::uint8_t* data, std::size_t size)
{
    auto& running = listener();
    running.query.reset();

    const auto answer = exchange (running.server.getPort(), data, size);
    const bool accepted = answer.rfind ("HTTP/1.1 200 OK\r\n", 0) == 0;
    kgmfuzz::require (accepted || answer.rfind ("HTTP/1.1 404 Not Found\r\n", 0) == 0, "every request gets an answer");

    if (! accepted)
        return;

    // An accepted request hands its query to the message thread (this one) before it answers.
    kgmfuzz::require (kgmfuzz::pumpMessagesUntil ([&running]
                                                  { return running.query.has_value(); },
                                                  answerTimeoutMilliseconds),
                      "an accepted request hands on its query");
    juce::ignoreUnused (t3k::parseCallbackQuery (*running.query));
}
//==============================================================================
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    kgmfuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    sendRequest (data, size);
    return 0;
}
