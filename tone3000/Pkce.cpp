/*
 * Produces the secrets of one sign-in from secure random bytes. makePkce draws two tokens through
 * randomToken and derives the challenge from the verifier with codeChallenge. Every text goes
 * through base64Url. If either draw fails, it returns nullopt, so no partly filled record is ever
 * returned.
 */
#include "tone3000/Pkce.h"

#include "services/SecureRandom.h"

#include <juce_cryptography/juce_cryptography.h>

#include <vector>

namespace t3k
{
std::optional<Pkce> makePkce()
{
    auto verifier = randomToken (32);
    auto state = randomToken (16);

    if (! verifier || ! state)
        return std::nullopt;

    Pkce pkce;
    pkce.verifier = *verifier;
    pkce.challenge = codeChallenge (pkce.verifier);
    pkce.state = *state;
    return pkce;
}

juce::String codeChallenge (const juce::String& verifier)
{
    const auto digest = juce::SHA256 (verifier.toUTF8()).getRawData();
    return base64Url (digest.getData(), digest.getSize());
}

std::optional<juce::String> randomToken (size_t numBytes)
{
    std::vector<juce::uint8> bytes (numBytes);

    if (! fillSecureRandom (bytes.data(), bytes.size()))
        return std::nullopt;

    auto token = base64Url (bytes.data(), bytes.size());
    // The raw random bytes are overwritten with zeros once encoded, so the freed buffer does not
    // keep them.
    std::fill (bytes.begin(), bytes.end(), juce::uint8 {});
    return token;
}

juce::String base64Url (const void* data, size_t numBytes)
{
    // Example: 32 bytes give 44 Base64 characters ending in one "=", which leaves 43. 16 bytes
    // give 24 characters ending in "==", which leaves 22.
    return juce::Base64::toBase64 (data, numBytes)
        .replaceCharacter ('+', '-')
        .replaceCharacter ('/', '_')
        .trimCharactersAtEnd ("=");
}
} // namespace t3k
