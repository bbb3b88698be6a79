#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace t3k
{
/** The page that the browser shows after the sign-in's redirect, in the interface language. */
[[nodiscard]] juce::String signedInPage();

/** A minimal HTTP listener on 127.0.0.1 that receives the sign-in's redirect.

    It listens at a port of the system's choice on its own thread ("TONE3000 Anmeldung"),
    answers a GET of "/callback" with signedInPage() and hands the request's query to the
    message thread; every other request gets a 404. Connections are served one at a time, and
    only their head is read. Any local process can connect, so the head is judged from its bytes
    by parseLoopbackRequest(), which makes no text of bytes that are not well-formed UTF-8.

    A request head must arrive within a few seconds (each piece within 2 s of the last), so a
    client that trickles bytes cannot hold the listener; stop() always returns within 3 s.
*/
class LoopbackServer : public juce::Thread
{
public:
    LoopbackServer();
    ~LoopbackServer() override;

    //==============================================================================
    /** Listens on 127.0.0.1 at a free port and starts the thread; true when it runs (a
        running listener counts). Message thread. */
    bool start();

    /** Stops the thread and closes the socket; waits up to 3 s unless called on the listener
        thread itself. Message thread. */
    void stop();

    /** "http://127.0.0.1:<port>/callback", or empty while not listening. Any thread. */
    [[nodiscard]] juce::String redirectUri() const;

    /** The port listened at; 0 while not listening. Any thread. */
    [[nodiscard]] int getPort() const noexcept { return port.load(); }

    /** Sets what receives the query of each accepted "/callback" request, on the message
        thread; an empty function receives nothing. Any thread. */
    void setCallback (std::function<void (juce::String)> callback);

    /** How long one request head may take to arrive in full. */
    static constexpr int headDeadlineMilliseconds = 5000;

    /** @internal */
    void run() override;

private:
    void handle (int connection);
    [[nodiscard]] bool waitReadable (int fd, int timeoutMilliseconds) const;
    void closeSockets() noexcept;

    std::mutex callbackLock;
    std::function<void (juce::String)> onCallback;
    int listener = -1;
    int wakeUp = -1; // an eventfd that stop() signals, so every wait of the thread ends at once
    std::atomic<int> port { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopbackServer)
};
} // namespace t3k
