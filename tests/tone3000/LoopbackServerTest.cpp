/*
 * Runs the real sign-in listener on a loopback port and talks to it through plain client sockets.
 * The fixture starts a server whose callback collects every query it delivers; tests then send raw
 * request bytes and compare the whole response with the expected 200 page or the fixed 404 text.
 * Queries reach the collection asynchronously, so tests wait with pumpUntil, or pump for a while
 * before checking that none came. Further tests cover heads sent in pieces, reset connections,
 * stopping while a client stalls and the redirect address across stop and restart.
 */
#include "tone3000/LoopbackServer.h"
#include "services/Translation.h"
#include "support/MessagePump.h"
#include "tone3000/CallbackQuery.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
/** A plain client connection to the listener. */
class Connection
{
public:
    explicit Connection (int port)
    {
        fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }

    ~Connection() { ::close (fd); }

    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and the assertion requires the whole
    // text to go out in one call.
    void send (const std::string& text) { ASSERT_EQ (::send (fd, text.data(), text.size(), MSG_NOSIGNAL), (ssize_t) text.size()); }

    /** Everything the listener sends until it closes the connection. */
    std::string receiveAll (int timeoutMilliseconds = 10000)
    {
        std::string answer;
        pollfd p { fd, POLLIN, 0 };

        // Reads until the peer closes (recv returns 0), recv fails or no data arrives within the
        // timeout, so a listener that never closes makes each call last at least one timeout.
        while (::poll (&p, 1, timeoutMilliseconds) > 0)
        {
            char buffer[4096];
            const auto got = ::recv (fd, buffer, sizeof (buffer), 0);
            if (got <= 0)
                break;
            answer.append (buffer, (size_t) got);
        }

        return answer;
    }

    /** Tells the listener that nothing more will come. */
    void finishSending() { ::shutdown (fd, SHUT_WR); }

    // A linger time of zero makes close abort the connection with a reset instead of a normal
    // close; a fresh unconnected socket then takes the descriptor's place so the destructor closes
    // a socket of its own.
    void resetHard()
    {
        linger option { 1, 0 };
        ::setsockopt (fd, SOL_SOCKET, SO_LINGER, &option, sizeof (option));
        ::close (fd);
        fd = ::socket (AF_INET, SOCK_STREAM, 0);
    }

    bool connected = false;

private:
    int fd = -1;
};

// The exact 200 response; Content-Length counts the page's UTF-8 bytes, since toStdString yields
// UTF-8.
std::string expectedOk()
{
    const auto page = t3k::signedInPage().toStdString();
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string (page.size())
           + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page;
}

const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

class LoopbackServerTest : public ::testing::Test
{
protected:
    // The callback stores every query it is given; start must succeed and bind a positive port
    // before any test body runs.
    void SetUp() override
    {
        server.setCallback ([this] (juce::String query)
                            { queries.add (query); });
        ASSERT_TRUE (server.start());
        ASSERT_GT (server.getPort(), 0);
    }

    // Each exchange uses a new connection and reads until the listener closes it, as its
    // Connection: close responses announce.
    std::string exchange (const std::string& request)
    {
        Connection connection (server.getPort());
        EXPECT_TRUE (connection.connected);
        connection.send (request);
        return connection.receiveAll();
    }

    t3k::LoopbackServer server;
    juce::StringArray queries;
};

TEST_F (LoopbackServerTest, CallbackIsAnsweredByteForByteAndPostsItsQuery)
{
    // German interface text is set first, so the page's byte length differs from its character
    // count, as checked below.
    i18n::setLanguage ("de");
    EXPECT_EQ (exchange ("GET /callback?code=x&state=y HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), expectedOk());
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return queries.size() == 1; }));
    EXPECT_EQ (queries[0], "code=x&state=y");

    // Umlauts count two bytes each in the length.
    EXPECT_GT ((size_t) t3k::signedInPage().getNumBytesAsUTF8(), (size_t) t3k::signedInPage().length());

    // A callback without a query still gets the page and delivers an empty string.
    EXPECT_EQ (exchange ("GET /callback HTTP/1.1\r\n\r\n"), expectedOk());
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return queries.size() == 2; }));
    EXPECT_EQ (queries[1], "");
}

// Wrong method, wrong case, the root, a trailing slash, another path and an empty head all get the
// same 404 text.
TEST_F (LoopbackServerTest, OtherRequestsGetTheNotFoundTextAndPostNothing)
{
    for (auto* request : { "POST /callback HTTP/1.1\r\n\r\n", "GET /Callback HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\n\r\n", "GET /callback/ HTTP/1.1\r\n\r\n", "GET /favicon.ico HTTP/1.1\r\n\r\n", "\r\n\r\n" })
        EXPECT_EQ (exchange (request), notFound) << request;

    // Gives any wrongly delivered callback time to arrive before the list is checked.
    kgmtest::pumpMessages (50);
    EXPECT_TRUE (queries.isEmpty());
}

// Any local process may send these while a sign-in waits; the listener once built text of them
// with JUCE's UTF-8 reader, which read past the end of its buffer.
TEST_F (LoopbackServerTest, HostileBytesGetTheNotFoundTextAndPostNothing)
{
    // Explicit lengths keep the embedded zero and count the seven bytes; the third request has no
    // blank line at all.
    for (const std::string& request : { std::string ("\xf8GETT \xff", 7),
                                        std::string ("GET /callback?code=\xf8\xff&state=s HTTP/1.1\r\n\r\n"),
                                        std::string ("GET /callback?code=x\xf8"),
                                        std::string ("GET /callback?code=\0 HTTP/1.1\r\n\r\n", 33) })
    {
        Connection connection (server.getPort());
        ASSERT_TRUE (connection.connected);
        connection.send (request);
        // Half-closing tells the listener the head can never complete, so it must answer instead
        // of waiting for more bytes.
        connection.finishSending();
        EXPECT_EQ (connection.receiveAll(), notFound);
    }

    kgmtest::pumpMessages (50);
    EXPECT_TRUE (queries.isEmpty());

    // Still serving, and escaped bytes reach the query reader, which reads them safely.
    EXPECT_EQ (exchange ("GET /callback?code=%F8%00x&state=%FF HTTP/1.1\r\nX: \xf8\xff\r\n\r\n"), expectedOk());
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return queries.size() == 1; }));
    EXPECT_EQ (queries[0], "code=%F8%00x&state=%FF");

    // Only parseCallbackQuery decodes the escapes; the expected values state what it makes of
    // these bytes.
    const auto query = t3k::parseCallbackQuery (queries[0]);
    EXPECT_EQ (query.code, juce::String::fromUTF8 ("\xef\xbf\xbd\xef\xbf\xbdx"));
    EXPECT_EQ (query.state, juce::String::fromUTF8 ("\xef\xbf\xbd"));
}

TEST_F (LoopbackServerTest, HeadSentInPiecesIsReadWhole)
{
    Connection connection (server.getPort());
    // The 50 ms pauses make the pieces likely to arrive in separate reads, so the listener has to
    // collect them until the blank line.
    for (auto* piece : { "GE", "T /call", "back?code=abc", "&state=s HTTP/1.1\r\n", "Host: x\r\n", "\r\n" })
    {
        connection.send (piece);
        juce::Thread::sleep (50);
    }

    EXPECT_EQ (connection.receiveAll(), expectedOk());
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return queries.size() == 1; }));
    EXPECT_EQ (queries[0], "code=abc&state=s");
}

TEST_F (LoopbackServerTest, AClientThatResetsTheConnectionDoesNotHurt)
{
    // Each client sends a complete callback request and resets at once, leaving the listener to
    // answer a connection that is already gone.
    for (int i = 0; i < 5; ++i)
    {
        Connection connection (server.getPort());
        connection.send ("GET /callback?code=z HTTP/1.1\r\n\r\n");
        connection.resetHard();
    }

    // Still serving afterwards (and the process is alive: no SIGPIPE).
    EXPECT_EQ (exchange ("GET /callback?code=after HTTP/1.1\r\n\r\n"), expectedOk());
}

// The client sends half a head and goes silent; stop must still end the listener thread within
// three seconds and clear the redirect address.
TEST_F (LoopbackServerTest, StopReturnsPromptlyWhileAHeadTrickles)
{
    Connection slow (server.getPort());
    slow.send ("GET /callback?code=");
    juce::Thread::sleep (100);

    const auto before = juce::Time::getMillisecondCounter();
    server.stop();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 3000u);
    EXPECT_EQ (server.redirectUri(), "");
    EXPECT_FALSE (server.isThreadRunning());
}

// While running, the address names the bound port; after stop it is empty, and a second start
// serves again.
TEST_F (LoopbackServerTest, RedirectAddressFollowsThePort)
{
    EXPECT_EQ (server.redirectUri(), "http://127.0.0.1:" + juce::String (server.getPort()) + "/callback");
    server.stop();
    EXPECT_EQ (server.redirectUri(), "");

    ASSERT_TRUE (server.start());
    EXPECT_EQ (exchange ("GET /callback?code=again HTTP/1.1\r\n\r\n"), expectedOk());
}

TEST (LoopbackServer, RedirectAddressIsEmptyBeforeStart)
{
    t3k::LoopbackServer server;
    EXPECT_EQ (server.redirectUri(), "");
}

// With English set, title and heading carry the translation of the same source text, framed by the
// page's fixed start and end.
TEST (LoopbackServer, PageFollowsTheInterfaceLanguage)
{
    i18n::setLanguage ("en");
    const auto page = t3k::signedInPage();
    EXPECT_TRUE (page.contains ("<title>" + i18n::tr ("Angemeldet") + "</title>"));
    EXPECT_TRUE (page.contains ("<h1>" + i18n::tr ("Angemeldet") + "</h1>"));
    EXPECT_TRUE (page.startsWith ("<!doctype html><html><head><meta charset=\"utf-8\"><title>"));
    EXPECT_TRUE (page.endsWith ("</p></main></body></html>"));
}
} // namespace
