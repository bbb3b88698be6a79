#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace t3k
{
/** A web address taken apart by libcurl's own parser, the one the transfer itself uses, so that
    what is checked here is exactly what is fetched. A plain value; any thread. */
struct Address
{
    juce::String text;   // the normalised address, as it is fetched
    juce::String scheme; // lower case
    juce::String host;   // lower case; an IPv6 literal keeps its brackets
    int port = 0;        // the explicit port, else the scheme's default
    bool hasUserInfo = false;

    /** Parses an absolute address; nullopt when it has no scheme or does not parse. */
    [[nodiscard]] static std::optional<Address> parse (const juce::String& text);

    /** True for a literal loopback host (127.0.0.0/8 or [::1]); host names do not count. */
    [[nodiscard]] bool isLoopback() const;

    /** True when the client may fetch it: https anywhere, plain http only on loopback. A file:
        address and every other scheme are refused. */
    [[nodiscard]] bool mayBeFetched() const;

    /** Same scheme, host and port. */
    [[nodiscard]] bool sameOrigin (const Address& other) const;
};
} // namespace t3k
