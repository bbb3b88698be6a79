#include "tone3000/Tokens.h"

#include "services/CredentialProtection.h"
#include "services/UntrustedJson.h"
#include "tone3000/Json.h"

#include <cmath>

namespace t3k
{
namespace
{
const char* const tokensKey = "t3kTokens";
const char* const userKey = "t3kUser";

juce::int64 expiresInMilliseconds (const juce::var& root)
{
    const auto value = root.getProperty ("expires_in", juce::var());
    const auto seconds = value.isVoid() ? 3600.0 : (double) value;
    const auto milliseconds = seconds * 1000.0;

    // A nonsensical answer must not overflow the expiry: clamp to about 290 million years.
    constexpr double limit = 9.0e15;

    if (! std::isfinite (milliseconds))
        return milliseconds > 0 ? (juce::int64) limit : 0;

    return (juce::int64) juce::jlimit (-limit, limit, milliseconds);
}

juce::MemoryBlock utf8Bytes (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** The record of a parsed token record; anything but an object gives an empty record. */
Tokens fromRoot (const juce::var& root)
{
    Tokens tokens;
    tokens.accessToken = jsonString (root, "access_token");
    tokens.refreshToken = jsonString (root, "refresh_token");

    if (auto* object = root.getDynamicObject(); object != nullptr && object->hasProperty ("expires_at"))
        tokens.expiresAt = clampedInt64 (object->getProperty ("expires_at"));

    return tokens;
}

/** The record of JSON bytes; an empty record when they are not a readable record. */
Tokens fromJsonBytes (const void* data, std::size_t numBytes)
{
    juce::var root;

    if (numBytes == 0 || parseUntrustedJson (data, numBytes, root).failed())
        return {};

    return fromRoot (root);
}
} // namespace

Tokens Tokens::fromAnswer (const juce::var& root, const juce::String& previousRefreshToken, juce::int64 nowMilliseconds)
{
    Tokens tokens;
    tokens.accessToken = jsonString (root, "access_token");
    tokens.refreshToken = jsonString (root, "refresh_token");

    if (tokens.refreshToken.isEmpty())
        tokens.refreshToken = previousRefreshToken;

    tokens.expiresAt = nowMilliseconds + expiresInMilliseconds (root);
    return tokens;
}

juce::String Tokens::toJson() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("access_token", accessToken);
    object->setProperty ("refresh_token", refreshToken);
    object->setProperty ("expires_at", expiresAt);
    return juce::JSON::toString (juce::var (object.release()), true);
}

Tokens Tokens::fromJson (const juce::String& text)
{
    return fromJsonBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

Tokens Tokens::load (const juce::PropertySet& settings, bool* storedInClear)
{
    const auto value = settings.getValue (tokensKey, {});
    const bool clear = value.startsWith ("{");

    if (storedInClear != nullptr)
        *storedInClear = clear;

    if (clear)
        return fromJson (value);

    juce::MemoryOutputStream sealed;

    if (value.isEmpty() || ! juce::Base64::convertFromBase64 (sealed, value))
        return {};

    const auto opened = CredentialProtection::unprotect (sealed.getMemoryBlock());

    if (! opened)
        return {};

    // The opened bytes go to the JSON reader as they are: ill-formed text reads as no record.
    return fromJsonBytes (opened->getData(), opened->getSize());
}

bool Tokens::store (SharedSettings& settings, const Tokens& tokens)
{
    bool stored = true;

    if (tokens.isSignedIn())
    {
        const auto json = tokens.toJson();
        const auto sealed = CredentialProtection::protect (utf8Bytes (json));

        // A record that would read back as another one is not written; neither is the record
        // it replaces kept, since that one is no longer the user's.
        stored = sealed.has_value() && fromJson (json) == tokens;

        if (stored)
            settings.setValue (tokensKey, juce::Base64::toBase64 (sealed->getData(), sealed->getSize()));
        else
            settings.removeValue (tokensKey);
    }
    else
    {
        settings.removeValue (tokensKey);
        settings.removeValue (userKey);
    }

    settings.saveIfNeeded();
    return stored;
}
} // namespace t3k
