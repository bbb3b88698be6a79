/*
 * Sends one HTTP exchange through libcurl and follows its redirects itself, one hop at a time.
 * httpRequest resolves the options against serviceConfig(), checks the first address and fixes one
 * deadline for the whole exchange. Each hop then runs a Transfer, whose outcome becomes either a
 * Response or a failure message. Before a redirect is followed, its target is checked again and
 * the Authorization line is dropped when the origin changes. Transfer drives one easy handle
 * inside a multi handle so that a Cancellation can wake its wait; its header and body callbacks
 * gather the headers, enforce the size limit and feed 2xx bodies to the sink. One Setup is shared
 * across all hops, so a method, header or body change made for one hop carries into the next.
 */
#include "tone3000/HttpRequest.h"

#include "services/Translation.h"
#include "services/UntrustedText.h"
#include "tone3000/Address.h"
#include "tone3000/Cancellation.h"
#include "tone3000/PublicAddress.h"
#include "tone3000/ServiceConfig.h"

#include <curl/curl.h>

#include <sys/socket.h>

#include <cstring>
#include <mutex>

// libcurl directly rather than juce::URL streams: JUCE 7's curl stream has no overall deadline
// (only a connection time-out and a low-speed rule), follows redirects to any host and scheme
// curl allows, cannot be cancelled while it connects, and reads a file: address from disk.

namespace t3k
{
namespace
{
// curl_global_init must run before any handle is made and is not meant to run twice; call_once
// makes concurrent first callers wait until it has finished.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once (once, []
                    { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

juce::String unreachableText()
{
    return i18n::tr ("TONE3000 ist nicht erreichbar. Besteht eine Internetverbindung?");
}

// Only these statuses are followed; any other status, 300 and 304 included, comes back as an
// ordinary answer.
bool isRedirectStatus (int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// addTokens treats "\r\n" as a set of break characters, so CR and LF each split a line.
// removeEmptyStrings(true) also drops lines of whitespace only, so "A: 1\r\n\r\nB: 2" gives two
// lines.
juce::StringArray headerLines (const juce::String& headers)
{
    juce::StringArray lines;
    lines.addTokens (headers, "\r\n", {});
    lines.removeEmptyStrings (true);
    return lines;
}

// Matching ignores case and leading spaces, so " AUTHORIZATION: Bearer x" is removed too; every
// other line keeps its order.
juce::StringArray withoutAuthorization (const juce::StringArray& lines)
{
    juce::StringArray kept;

    for (auto& line : lines)
        if (! line.trimStart().startsWithIgnoreCase ("authorization:"))
            kept.add (line);

    return kept;
}

/** Whether a hop is held to public addresses: a document's address off the service's origin. */
bool isConfined (const Address& address, RequestOptions::Reach reach)
{
    return reach == RequestOptions::Reach::publicOnly && ! isServiceAddress (address);
}

// Address::mayBeFetched() is the general test. A confined hop must also be https: plain http to a
// loopback literal passes with Reach::anywhere but fails under publicOnly off the service's
// origin.
bool mayFetch (const Address& address, RequestOptions::Reach reach)
{
    return address.mayBeFetched() && (address.scheme == "https" || ! isConfined (address, reach));
}

struct SlistDeleter
{
    void operator() (curl_slist* list) const noexcept { curl_slist_free_all (list); }
};

/** How one hop of an exchange ended. */
struct HopResult
{
    enum class Outcome
    {
        answered,
        failed,
        tooLarge,
        cancelled
    };

    // Starts as failed, so every return from run() before a clean finish reports a failure.
    Outcome outcome = Outcome::failed;
    int status = 0;
    // -1 while no length was declared.
    juce::int64 contentLength = -1;
    juce::String location; // absolute redirect target, when the answer named one
    juce::StringPairArray headers { true };
};

/** One request to one address, run on libcurl's multi interface so that a cancellation can
    wake its wait at once. */
class Transfer
{
public:
    // Borrowed by reference from httpRequest for each hop; the address, cancellation and sink
    // pointers must outlive run().
    struct Setup
    {
        const Address* address = nullptr;
        juce::String method;
        juce::StringArray headers;
        juce::String body;
        juce::int64 maxBodyBytes = maxResponseBytes;
        // False on a hop whose redirect will be followed, so that redirect's body counts neither
        // against the limit nor goes to the sink.
        bool keepRedirectBodies = true;
        bool publicOnly = false; // connects only to public addresses, over https, without a proxy
        int connectTimeoutMs = 0;
        int timeoutMs = 0;
        Cancellation* cancellation = nullptr;
        const std::function<bool (const void*, size_t)>* bodySink = nullptr;
    };

    Transfer (const Setup& setupToUse, juce::MemoryBlock& bodyToFill)
        : setup (setupToUse)
        , body (bodyToFill)
    {
    }

    HopResult run()
    {
        HopResult result;
        // Declared in this order so the multi handle is cleaned up before the easy one; the easy
        // handle is removed from it before either goes.
        std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> easy (curl_easy_init(), &curl_easy_cleanup);
        std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)> multi (curl_multi_init(), &curl_multi_cleanup);

        if (easy == nullptr || multi == nullptr)
            return result;

        // Kept for the callbacks, which read the current status through it.
        handle = easy.get();
        std::unique_ptr<curl_slist, SlistDeleter> headerList;

        // Ownership passes to appendOrFree and back, so the list is freed on every path.
        for (auto& line : setup.headers)
            headerList.reset (appendOrFree (headerList.release(), line));

        // A header name with no value removes curl's own Expect header.
        if (setup.body.isNotEmpty())
            headerList.reset (appendOrFree (headerList.release(), "Expect:")); // no 100-continue pause

        if (! configure (easy.get(), headerList.get()))
            return result;

        if (curl_multi_add_handle (multi.get(), easy.get()) != CURLM_OK)
            return result;

        CURLcode code = CURLE_OK;
        bool cancelled = false;

        {
            auto* multiHandle = multi.get();
            // curl_multi_wakeup makes a blocked curl_multi_poll return at once, so the loop sees
            // the cancellation without waiting out the 1000 ms poll.
            Cancellation::Scope wakeOnCancel (setup.cancellation, [multiHandle]
                                              { curl_multi_wakeup (multiHandle); });

            // running starts at 1 so that perform runs at least once; the loop ends once curl
            // reports no transfer still running.
            for (int running = 1; running > 0;)
            {
                if (setup.cancellation != nullptr && setup.cancellation->isCancelled())
                {
                    cancelled = true;
                    break;
                }

                if (curl_multi_perform (multiHandle, &running) != CURLM_OK)
                {
                    code = CURLE_FAILED_INIT;
                    break;
                }

                // curl shortens the wait to its own next time-out, so deadlines stay exact.
                if (running > 0 && curl_multi_poll (multiHandle, nullptr, 0, 1000, nullptr) != CURLM_OK)
                {
                    code = CURLE_FAILED_INIT;
                    break;
                }
            }

            int left = 0;

            // Reads the finished transfer's own result code and ignores any other message.
            while (auto* message = curl_multi_info_read (multiHandle, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get())
                    code = message->data.result;
        }

        curl_multi_remove_handle (multi.get(), easy.get());

        long status = 0;
        curl_easy_getinfo (easy.get(), CURLINFO_RESPONSE_CODE, &status);

        // Cancellation wins over tooLarge, and tooLarge wins over curl's code: a size abort ends
        // in curl with a write error but is reported as too large. A clean finish with status 0
        // (no answer at all) stays failed.
        if (cancelled)
            result.outcome = HopResult::Outcome::cancelled;
        else if (tooLarge)
            result.outcome = HopResult::Outcome::tooLarge;
        else if (code == CURLE_OK && status > 0)
            result.outcome = HopResult::Outcome::answered;

        if (result.outcome != HopResult::Outcome::answered)
            return result;

        result.status = (int) status;
        result.headers = headers;

        if (curl_off_t declared = -1; curl_easy_getinfo (easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK)
            result.contentLength = declared;

        // curl reports the absolute target even though following is off, so a relative Location
        // arrives resolved.
        if (char* target = nullptr; curl_easy_getinfo (easy.get(), CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target != nullptr)
            result.location = textFromUntrustedBytes (target, std::strlen (target));

        return result;
    }

private:
    // Frees the list when an append fails and returns null.
    static curl_slist* appendOrFree (curl_slist* list, const juce::String& line)
    {
        if (auto* longer = curl_slist_append (list, line.toRawUTF8()))
            return longer;

        curl_slist_free_all (list);
        return nullptr;
    }

    bool configure (CURL* easy, curl_slist* headerList)
    {
        // Following is off so that httpRequest checks each hop itself. NOSIGNAL is needed when
        // timeouts are used from several threads. Limiting the protocols makes curl refuse file:
        // and other schemes too.
        const bool ok = curl_easy_setopt (easy, CURLOPT_URL, setup.address->text.toRawUTF8()) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) setup.connectTimeoutMs) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) setup.timeoutMs) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent().toRawUTF8()) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headerList) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_HEADERDATA, this) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody) == CURLE_OK
                        && curl_easy_setopt (easy, CURLOPT_WRITEDATA, this) == CURLE_OK;

        if (! ok)
            return false;

        // A loopback address never goes through a proxy from the environment.
        if (setup.address->isLoopback() && curl_easy_setopt (easy, CURLOPT_NOPROXY, "*") != CURLE_OK)
            return false;

        // The addresses a name resolves to are judged where the socket is opened, for each one
        // tried: that is what is connected to, whatever the name or an earlier look-up said. A
        // proxy would connect on the program's behalf to wherever it reaches, so none is used.
        if (setup.publicOnly
            && (curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK
                || curl_easy_setopt (easy, CURLOPT_PROXY, "") != CURLE_OK
                || curl_easy_setopt (easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::openPublicSocket) != CURLE_OK))
            return false;

        // A bodiless GET is the only case that sets no custom verb.
        if (setup.method == "GET" && setup.body.isEmpty())
            return curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;

        if (setup.body.isNotEmpty() || setup.method == "POST")
        {
            if (curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) setup.body.getNumBytesAsUTF8()) != CURLE_OK
                || curl_easy_setopt (easy, CURLOPT_COPYPOSTFIELDS, setup.body.toRawUTF8()) != CURLE_OK)
                return false;
        }

        // For POST, the post fields already set the verb. Any other method, such as "PUT" with a
        // body or "DELETE" without one, is named through CUSTOMREQUEST.
        return setup.method == "POST" || curl_easy_setopt (easy, CURLOPT_CUSTOMREQUEST, setup.method.toRawUTF8()) == CURLE_OK;
    }

    /** libcurl's socket opener for a hop held to public addresses: any other is refused
        before a connection is tried. */
    static curl_socket_t openPublicSocket (void*, curlsocktype purpose, curl_sockaddr* address)
    {
        // Only the connection socket itself is allowed, and curl calls this for each resolved
        // address in turn. A name whose addresses are all non-public therefore ends as a
        // connection failure, which the caller sees as the unreachable text.
        if (purpose != CURLSOCKTYPE_IPCXN || ! isPublicAddress (&address->addr, address->addrlen))
            return CURL_SOCKET_BAD;

        // SOCK_CLOEXEC keeps the socket out of any child process.
        return ::socket (address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static const juce::String& userAgent()
    {
        // Built once, with thread-safe static initialisation, from the version of the libcurl
        // actually loaded.
        static const juce::String agent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
        return agent;
    }

    int currentStatus() const
    {
        long status = 0;
        curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);
        return (int) status;
    }

    // True while the answer is a redirect that will be followed: its body is discarded and its
    // declared length is not checked.
    bool skippingRedirectBody() const
    {
        return ! setup.keepRedirectBodies && isRedirectStatus (currentStatus());
    }

    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Transfer*> (user);
        const auto length = size * count;
        // Header lines are the server's bytes: checked before they become text.
        const auto line = textFromUntrustedBytes (data, length).trimEnd();

        // A status line starts a new answer, so the headers of any interim answer are dropped.
        if (line.startsWithIgnoreCase ("HTTP/"))
        {
            self.headers.clear(); // a new answer (after 100 Continue, say)
        }
        else if (line.containsChar (':'))
        {
            const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
            // Repeated names are joined with a comma: two "Vary" lines with "a" and "b" give
            // "a,b".
            const auto earlier = self.headers[name];
            self.headers.set (name, earlier.isEmpty() ? value : earlier + "," + value);
        }
        else if (line.isEmpty() && ! self.skippingRedirectBody())
        {
            // End of the head: refuse a declared length over the limit before any body arrives.
            curl_off_t declared = -1;

            // Returning fewer bytes than were given makes curl abort the transfer.
            if (curl_easy_getinfo (self.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK
                && declared > (curl_off_t) self.setup.maxBodyBytes)
            {
                self.tooLarge = true;
                return 0;
            }
        }

        return length;
    }

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Transfer*> (user);
        const auto length = size * count;

        if (self.skippingRedirectBody())
            return length;

        // Every kept body byte counts, streamed or gathered. With the 64 MiB limit, a download
        // that reaches 64 MiB plus one byte is aborted even though the sink took the earlier
        // pieces.
        if (self.bodyBytes + (juce::int64) length > self.setup.maxBodyBytes)
        {
            self.tooLarge = true;
            return 0; // aborts the transfer
        }

        self.bodyBytes += (juce::int64) length;

        // Only 2xx bodies go to the sink, so a 4xx error page is still gathered for the caller to
        // read. A sink that returns false aborts the transfer, and the exchange fails as
        // unreachable.
        if (const auto status = self.currentStatus(); self.setup.bodySink != nullptr && *self.setup.bodySink && status >= 200 && status <= 299)
            return (*self.setup.bodySink) (data, length) ? length : 0;

        self.body.append (data, length);
        return length;
    }

    const Setup& setup;
    juce::MemoryBlock& body;
    CURL* handle = nullptr;
    juce::StringPairArray headers { true };
    juce::int64 bodyBytes = 0;
    bool tooLarge = false;
};

// Only the error is set; every other field keeps Response's defaults.
Response failure (const juce::String& message)
{
    Response response;
    response.error = message;
    return response;
}

// The lookup ignores case, because the header array is built case-insensitive.
void reportDeprecations (const juce::StringPairArray& headers)
{
    if (auto note = headers["X-Tone3000-Deprecations"]; note.isNotEmpty())
        juce::Logger::outputDebugString ("[TONE3000] veraltet: " + note);
}
} // namespace

Response httpRequest (const juce::URL& address,
                      const juce::String& method,
                      const juce::String& headers,
                      const juce::String& body,
                      const RequestOptions& options)
{
    initialiseCurlOnce();

    const auto config = serviceConfig();
    // Zero or a negative value falls back to the configured value.
    const auto connectTimeoutMs = options.connectTimeoutMs > 0 ? options.connectTimeoutMs : config.connectTimeoutMs;
    const auto deadlineMs = options.deadlineMs > 0 ? options.deadlineMs : config.deadlineMs;
    // One absolute deadline covers every hop and every redirect.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + deadlineMs;

    // The requests with a body are the token requests: their secrets go to the address they were
    // meant for and nowhere else, so a redirect answer comes back instead of being followed.
    const int maxRedirects = body.isNotEmpty() ? 0 : juce::jmax (0, options.maxRedirects);

    auto target = Address::parse (address.toString (true));

    if (! target || ! mayFetch (*target, options.reach))
        return failure (i18n::tr ("Unsichere Adresse abgelehnt."));

    Transfer::Setup setup;
    setup.method = method;
    setup.headers = headerLines (headers);
    setup.body = body;
    setup.maxBodyBytes = options.maxBodyBytes;
    setup.cancellation = options.cancellation;
    // Points into options; onBody checks whether the function is empty before calling it.
    setup.bodySink = &options.bodySink;

    for (int hop = 0;; ++hop)
    {
        // Example: with a 15000 ms deadline and a first hop that took 4000 ms, the second hop gets
        // 11000 ms, and its connect time-out is the smaller of the configured value and 11000.
        const auto remainingMs = (int) (deadline - juce::Time::getMillisecondCounterHiRes());

        if (remainingMs <= 0 || (options.cancellation != nullptr && options.cancellation->isCancelled()))
            return failure (unreachableText());

        setup.address = &*target;
        setup.publicOnly = isConfined (*target, options.reach);
        // With five redirects allowed, hops 0 to 4 skip redirect bodies. Hop 5 keeps them, because
        // a redirect reached at that hop is returned as it stands.
        setup.keepRedirectBodies = hop >= maxRedirects;
        setup.connectTimeoutMs = juce::jmin (connectTimeoutMs, remainingMs);
        setup.timeoutMs = remainingMs;

        Response response;
        const auto hopResult = Transfer (setup, response.body).run();

        switch (hopResult.outcome)
        {
            case HopResult::Outcome::tooLarge:
                return failure (i18n::tr ("Die Antwort von TONE3000 ist zu groß."));
            case HopResult::Outcome::failed:
            case HopResult::Outcome::cancelled:
                return failure (unreachableText());
            case HopResult::Outcome::answered:
                break;
        }

        response.status = hopResult.status;
        response.contentLength = hopResult.contentLength;

        // The redirect itself is returned when the hop limit is reached or it names no target.
        if (! isRedirectStatus (response.status) || hop >= maxRedirects || hopResult.location.isEmpty())
        {
            reportDeprecations (hopResult.headers);
            return response;
        }

        auto next = Address::parse (hopResult.location);

        // Every target is checked by the same rules as the first address.
        if (! next || ! mayFetch (*next, options.reach))
            return failure (i18n::tr ("Unsichere Adresse abgelehnt."));

        // Credentials stay with the origin they were meant for.
        if (! next->sameOrigin (*target))
            setup.headers = withoutAuthorization (setup.headers);

        // 303 always turns into a bodiless GET, while 301 and 302 do so only after a POST. 307 and
        // 308 keep the method and the body.
        if (response.status == 303 || ((response.status == 301 || response.status == 302) && setup.method == "POST"))
        {
            setup.method = "GET";
            setup.body = {};
        }

        target = std::move (next);
    }
}
} // namespace t3k
