#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace t3k
{
/** The secrets of one sign-in (OAuth 2 with PKCE, method S256). A plain value; any thread. */
struct Pkce
{
    juce::String verifier;  // base64url of 32 random bytes: 43 characters
    juce::String challenge; // base64url of the SHA-256 of the verifier: 43 characters
    juce::String state;     // base64url of 16 random bytes: 22 characters

    /** True when no sign-in runs: all three are empty. */
    [[nodiscard]] bool isEmpty() const noexcept { return verifier.isEmpty() && challenge.isEmpty() && state.isEmpty(); }
};

/** New values from the system's secure random source; nullopt when that source fails (the
    sign-in must then fail: there is no weaker fallback). Any thread. */
[[nodiscard]] std::optional<Pkce> makePkce();

/** The S256 challenge of a verifier: base64url of the SHA-256 of its UTF-8 bytes. */
[[nodiscard]] juce::String codeChallenge (const juce::String& verifier);

/** base64url of `numBytes` secure random bytes; nullopt when the random source fails. */
[[nodiscard]] std::optional<juce::String> randomToken (size_t numBytes);

/** Base64 with "-" for "+", "_" for "/" and no trailing "=". */
[[nodiscard]] juce::String base64Url (const void* data, size_t numBytes);
} // namespace t3k
