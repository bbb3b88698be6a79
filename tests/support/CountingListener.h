#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace kgmtest
{
/** A TCP listener on one numeric address of this machine ("127.0.0.2", "::1") that counts the
    connections it accepts, for tests that must show whether a program connects there at all.

    Each connection is counted as soon as it is accepted. One that sends an HTTP request head
    gets the answer (200 with `answerBody`, or 404 without a body when that is empty) and is
    closed; one that sends anything else (a TLS greeting) or nothing is closed unanswered.
    Connections are served one after another on a thread of the listener's own; the destructor
    ends it, also while it waits for a connection's bytes.
*/
class CountingListener
{
public:
    /** Listens at a port the system picks; isListening() is false when the address is not
        this machine's (a private number outside a network of the test's own, say). */
    explicit CountingListener (const juce::String& numericAddress, juce::MemoryBlock answerBody = {}, const juce::String& contentType = "image/png");
    ~CountingListener();

    [[nodiscard]] bool isListening() const noexcept { return listening >= 0; }

    /** "scheme://address:port", with brackets around an IPv6 address. */
    [[nodiscard]] juce::String origin (const juce::String& scheme) const;

    [[nodiscard]] int port() const noexcept { return boundPort; }

    /** Connections accepted so far. Any thread. */
    [[nodiscard]] int connections() const noexcept { return accepted.load(); }

private:
    void run();
    void serve (int connection);
    [[nodiscard]] bool waitForReading (int descriptor) const; // false once stopping

    juce::String address;
    juce::MemoryBlock answer;
    int listening = -1;
    int boundPort = 0;
    int wake[2] = { -1, -1 }; // a pipe whose write end stops the thread
    std::atomic<int> accepted { 0 };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (CountingListener)
};
} // namespace kgmtest
