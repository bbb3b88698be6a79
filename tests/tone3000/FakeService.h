#pragma once

#include "tone3000/ServiceConfig.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace t3ktest
{
/** One request as the fake service received it. */
struct ReceivedRequest
{
    juce::String host; // "service" or "foreign"
    juce::String method;
    juce::String path;                      // as sent, without the query
    juce::String query;                     // as sent, without "?"; empty when there was none
    juce::StringPairArray headers { true }; // names compare without letter case
    juce::MemoryBlock body;

    [[nodiscard]] bool hasHeader (const juce::String& name) const { return headers.containsKey (name); }
    [[nodiscard]] juce::String header (const juce::String& name) const { return headers[name]; }
    [[nodiscard]] juce::String bodyText() const;

    /** The query's parameter names in the order sent, and one parameter's decoded value. */
    [[nodiscard]] juce::StringArray queryNames() const;
    [[nodiscard]] juce::String queryValue (const juce::String& name) const;
};

/** A scripted answer. */
struct Reply
{
    int status = 200;
    std::vector<std::pair<juce::String, juce::String>> headers;
    juce::MemoryBlock rawHeaderLines; // sent as they are after `headers`: lines that are no text
    juce::MemoryBlock body;
    int delayMs = 0;                 // wait before answering (cut short when the service stops)
    bool stall = false;              // answer nothing; hold the connection until released or stopped
    juce::int64 declaredLength = -1; // a Content-Length to announce instead of the body's size

    [[nodiscard]] static Reply json (int status, const juce::String& text);
    [[nodiscard]] static Reply text (int status, const juce::String& text, const juce::String& contentType = "text/plain; charset=utf-8");
    [[nodiscard]] static Reply bytes (int status, juce::MemoryBlock data, const juce::String& contentType);
    [[nodiscard]] static Reply redirect (int status, const juce::String& location);
    [[nodiscard]] static Reply stalled();

    Reply& withHeader (const juce::String& name, const juce::String& value);
    Reply& afterMs (int milliseconds);
};

/** A scripted stand-in for the TONE3000 service, for tests.

    Two plain-HTTP listeners at ports the system picks: the service on 127.0.0.1 and a "foreign
    host" on 127.0.0.2, for addresses that must not receive what belongs to the service. Each
    connection is served on a thread of its own (one request, then "Connection: close"), so a
    slow or stalled answer never holds the others up. Every request is recorded, scripted or
    not; an unscripted one gets 404 with an empty body.

    Handlers run on the connection threads: what they touch must be thread-safe. The
    destructor releases stalled answers, closes the listeners and joins every thread.
*/
class FakeService
{
public:
    enum class Host
    {
        service,
        foreign
    };

    using Handler = std::function<Reply (const ReceivedRequest&)>;

    FakeService();
    ~FakeService();

    /** Ends the stalled answers, stops listening and waits for every connection thread, so no
        handler runs any more (a fixture's handlers may use members destroyed before the
        service). Idempotent; the destructor calls it. */
    void stop();

    /** "http://127.0.0.1:<port>" for the service, "http://127.0.0.2:<port>" for the foreign host. */
    [[nodiscard]] juce::String baseUrl (Host host = Host::service) const;

    /** The base address of `host` followed by `pathAndQuery`. */
    [[nodiscard]] juce::URL url (const juce::String& pathAndQuery, Host host = Host::service) const;

    /** A client configuration aimed at this service, with deadlines short enough for tests. */
    [[nodiscard]] t3k::ServiceConfig config (int deadlineMs = 15000) const;

    /** Answers `method` `path` (exact, query ignored) on `host`; a later script for the same
        request replaces the earlier one. */
    void on (const juce::String& method, const juce::String& path, Handler handler, Host host = Host::service);
    void on (const juce::String& method, const juce::String& path, Reply reply, Host host = Host::service);

    /** Every request received so far, in order of arrival (of their heads and bodies). */
    [[nodiscard]] std::vector<ReceivedRequest> requests() const;

    /** The requests for `path` on `host`. */
    [[nodiscard]] std::vector<ReceivedRequest> requestsTo (const juce::String& path, Host host = Host::service) const;

    /** Blocks until at least `count` requests have arrived or `timeoutMs` passed. */
    bool waitForRequests (size_t count, int timeoutMs = 10000) const;

    /** Ends every stalled answer now: those connections close without an answer. */
    void releaseStalled();

private:
    struct Listener;

    void acceptLoop (Listener& listener);
    void serve (int connection, Host host);
    bool readRequest (int connection, ReceivedRequest& request);
    Reply replyFor (const ReceivedRequest& request, Host host);
    bool waitUnlessReleased (int milliseconds); // false when released or stopping

    std::unique_ptr<Listener> service, foreign;

    mutable std::mutex mutex; // guards everything below
    mutable std::condition_variable changed;
    std::map<std::tuple<int, juce::String, juce::String>, Handler> scripts;
    std::vector<ReceivedRequest> received;
    std::vector<std::thread> connectionThreads;
    bool stopping = false;
    int releaseGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE (FakeService)
};
} // namespace t3ktest
