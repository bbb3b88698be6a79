#pragma once

#include "tone3000/Response.h"

#include <functional>

namespace t3k
{
class Cancellation;

/** The most an answer body may hold: 64 MiB. */
constexpr juce::int64 maxResponseBytes = 67108864;

/** How one exchange may run. Zero values mean the configured ones (ServiceConfig). */
struct RequestOptions
{
    int maxRedirects = 5;                        // redirects followed; a request with a body follows none
    juce::int64 maxBodyBytes = maxResponseBytes; // a longer body fails the exchange
    int connectTimeoutMs = 0;                    // 0: serviceConfig().connectTimeoutMs
    int deadlineMs = 0;                          // the whole exchange; 0: serviceConfig().deadlineMs
    Cancellation* cancellation = nullptr;        // borrowed; must outlive the call

    /** Where the exchange may connect. */
    enum class Reach
    {
        anywhere,  // as described at httpRequest()
        publicOnly // for an address that a document names, not the service (see httpRequest())
    };

    Reach reach = Reach::anywhere;

    /** When set, the body of a 2xx answer is handed to it piece by piece, on the calling
        thread, instead of being gathered in Response::body (the limit still holds); other
        answers' bodies are gathered as usual. Returning false ends the exchange as a failure. */
    std::function<bool (const void* data, size_t numBytes)> bodySink;
};

/** Sends one request and gathers the whole answer. Blocks; call it on a worker thread only.

    `headers` are extra header lines joined by CR LF; a non-empty `body` is sent as the request
    body (UTF-8). The status and body come back as received, with these guarantees:
    - Only https addresses, and plain http to a literal loopback address, are fetched; anything
      else (a file: address, another scheme, http to another host) fails before any connection,
      and so does a redirect that leads to such an address.
    - With Reach::publicOnly every hop must be https and connects only to public addresses
      (isPublicAddress()), judged on each address actually connected to, so a name that resolves
      to the player's own machine or network counts as that; such a hop goes through no proxy
      (one would connect for it, to wherever the proxy reaches). A hop on the configured
      service's own origin (isServiceAddress()) goes as the service's own addresses do. A hop
      that is not https fails as an unsafe address, one whose addresses are all refused as
      unreachable; neither connects anywhere.
    - A request with a body (the token requests, which carry secrets) follows no redirect: the
      redirect answer itself comes back. A followed redirect to another scheme, host or port
      drops the Authorization header.
    - A body longer than the limit, a body cut short, the deadline and cancellation all fail the
      exchange: status 0, an empty body and a message in `error`; never a cut body as a success.
    - A non-empty "X-Tone3000-Deprecations" answer header goes to the debug output.
    - Answer header lines and a redirect's address become text through textFromUntrustedBytes
      (ill-formed UTF-8 as U+FFFD); the body stays bytes (see Response::bodyText and json).
*/
[[nodiscard]] Response httpRequest (const juce::URL& address,
                                    const juce::String& method,
                                    const juce::String& headers,
                                    const juce::String& body,
                                    const RequestOptions& options = {});
} // namespace t3k
