#pragma once

#include <juce_core/juce_core.h>

namespace t3k
{
struct Address;

/** Where the client finds the service and how long an exchange may take.

    The base address and the client identifier are settings of the build (KGM_T3K_BASE_URL,
    KGM_T3K_CLIENT_ID); tests replace the whole record with ScopedServiceConfig to talk to a fake
    service on the loopback interface with short deadlines.
*/
struct ServiceConfig
{
    juce::String baseUrl;  // scheme and host (and port), no path, no trailing "/"
    juce::String clientId; // the program's public client identifier at the service
    int connectTimeoutMs = 20000;
    int deadlineMs = 60000; // the whole exchange, answer body included

    /** The values this program was built with. */
    [[nodiscard]] static ServiceConfig built();
};

/** The configuration in force: the built one unless a ScopedServiceConfig replaced it.
    Any thread; takes a short lock. */
[[nodiscard]] ServiceConfig serviceConfig();

/** Replaces the configuration while it lives and puts the previous one back when it goes.
    Meant for tests; create and destroy it on one thread while no request runs. */
class ScopedServiceConfig
{
public:
    explicit ScopedServiceConfig (ServiceConfig replacement);
    ~ScopedServiceConfig();

private:
    ServiceConfig previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedServiceConfig)
};

/** The address of a service path: the base address followed directly by `path` (which starts
    with "/"; a query in it is taken apart by juce::URL as usual). Any thread. */
[[nodiscard]] juce::URL apiUrl (const juce::String& path);

/** The body of a form request: each key and value escaped as a URL parameter (letters, digits
    and "_-.~()" stay, every other UTF-8 byte becomes %XX, so a blank is %20 and "+" is %2B),
    joined by "=" and "&" in the order given. Any thread. */
[[nodiscard]] juce::String formEncode (const std::vector<std::pair<juce::String, juce::String>>& pairs);

/** True when `address` has the service's own scheme, host and port and no user-info part, so
    that it may carry the user's bearer token. The address is parsed as the transfer parses it;
    text comparison alone would let "https://<service host>:x@elsewhere/" through. Any thread. */
[[nodiscard]] bool isServiceAddress (const juce::URL& address);

/** The same for an address already taken apart. Any thread. */
[[nodiscard]] bool isServiceAddress (const Address& address);
} // namespace t3k
