#pragma once

#include "services/SharedSettings.h"

#include <juce_data_structures/juce_data_structures.h>

namespace t3k
{
/** The signed-in user's tokens at the service, and how they are kept in the shared settings.

    The settings key "t3kTokens" holds the one-line JSON {"access_token", "refresh_token",
    "expires_at"} sealed by CredentialProtection and written as Base64; the clear text never
    reaches the file. A value that begins with "{" was stored in clear by an earlier version and
    is still read. A plain value; any thread.
*/
struct Tokens
{
    juce::String accessToken;  // the bearer token; empty means signed out
    juce::String refreshToken; // buys a new access token
    juce::int64 expiresAt = 0; // when the access token runs out, ms since the epoch; 0 when unknown

    /** True while signed in: the access token is not empty. */
    [[nodiscard]] bool isSignedIn() const noexcept { return accessToken.isNotEmpty(); }

    /** The access token counts as fit for use until 60 s before it runs out. */
    [[nodiscard]] bool isFreshAt (juce::int64 nowMilliseconds) const noexcept { return nowMilliseconds <= expiresAt - 60000; }

    [[nodiscard]] bool operator== (const Tokens& other) const noexcept
    {
        return accessToken == other.accessToken && refreshToken == other.refreshToken && expiresAt == other.expiresAt;
    }

    [[nodiscard]] bool operator!= (const Tokens& other) const noexcept { return ! operator== (other); }

    //==============================================================================
    /** The tokens of a token answer's JSON: "access_token"; "refresh_token", or
        `previousRefreshToken` when the answer has none; the expiry `nowMilliseconds` plus
        "expires_in" seconds (a number or a numeric text, 3600 when absent), truncated. */
    [[nodiscard]] static Tokens fromAnswer (const juce::var& root, const juce::String& previousRefreshToken, juce::int64 nowMilliseconds);

    /** The record as the one-line JSON that is sealed into the settings. */
    [[nodiscard]] juce::String toJson() const;

    /** The record of a JSON text (parseUntrustedJson); an unreadable text gives an empty
        record. An "expires_at" beyond the 64-bit range is clamped to it. */
    [[nodiscard]] static Tokens fromJson (const juce::String& text);

    //==============================================================================
    /** Reads "t3kTokens" from `settings`; an absent, undecodable or tampered value, or one whose
        opened bytes are not well-formed UTF-8 JSON, gives an empty record. `storedInClear`
        (optional) tells whether the value was clear JSON. */
    [[nodiscard]] static Tokens load (const juce::PropertySet& settings, bool* storedInClear = nullptr);

    /** Sets the record sealed under "t3kTokens" or, for a signed-out record, removes
        "t3kTokens" and "t3kUser", and saves when anything changed (written in the background;
        a write that fails says nothing, and the file then holds what it held before).

        A record is set only when it reads back as itself: one that cannot be sealed (tokens
        are never stored in clear), or whose texts would not survive the JSON form (a text that
        holds no valid Unicode, say), is refused; "t3kTokens" is then removed, so no older record
        stands in for it, and the result is false. */
    static bool store (SharedSettings& settings, const Tokens& tokens);
};
} // namespace t3k
