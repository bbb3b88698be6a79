#include "tone3000/CallbackQuery.h"

#include "services/UntrustedText.h"
#include "tone3000/ServiceConfig.h"

#include <limits>
#include <string>

namespace t3k
{
namespace
{
/** The leading decimal integer of a text: blanks and one sign allowed before the digits;
    reading stops at the first other character; clamped to the 32-bit range. */
int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;

    while (juce::CharacterFunctions::isDigit (*p) && value <= std::numeric_limits<int>::max())
        value = value * 10 + (p.getAndAdvance() - '0');

    value = negative ? -value : value;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

/** A name or value of the query decoded as juce::URL::removeEscapeChars does it ("+" is a
    blank, "%" and two hexadecimal digits that byte), but the decoded bytes are read as text
    from outside: a "%F8" or "%00" becomes U+FFFD instead of reaching JUCE's UTF-8 reader. */
juce::String decodeQueryPart (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();
    std::string bytes;
    bytes.reserve (length);

    for (size_t i = 0; i < length; ++i)
    {
        const char c = raw[i];

        if (c == '+')
        {
            bytes += ' ';
            continue;
        }

        if (c == '%' && i + 2 < length)
        {
            const auto high = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) raw[i + 1]);
            const auto low = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) raw[i + 2]);

            if (high >= 0 && low >= 0)
            {
                bytes += (char) ((high << 4) | low);
                i += 2;
                continue;
            }
        }

        bytes += c;
    }

    return textFromUntrustedBytes (bytes.data(), bytes.size());
}
} // namespace

CallbackQuery parseCallbackQuery (const juce::String& text)
{
    auto rest = text.contains ("?") ? text.fromFirstOccurrenceOf ("?", false, false) : text;

    if (rest.contains ("#"))
        rest = rest.upToFirstOccurrenceOf ("#", false, false);

    CallbackQuery query;

    for (auto& piece : juce::StringArray::fromTokens (rest, "&", {}))
    {
        if (piece.isEmpty())
            continue;

        const auto name = decodeQueryPart (piece.upToFirstOccurrenceOf ("=", false, false));
        const auto value = piece.contains ("=") ? decodeQueryPart (piece.fromFirstOccurrenceOf ("=", false, false)) : juce::String();

        if (name == "code")
            query.code = value;
        else if (name == "state")
            query.state = value;
        else if (name == "error")
            query.error = value;
        else if (name == "tone_id")
            query.toneId = leadingInteger (value);
        else if (name == "canceled")
            query.canceled = value == "true";
    }

    return query;
}

juce::URL authorizeUrl (const juce::String& redirectUri,
                        const Pkce& pkce,
                        const std::vector<std::pair<juce::String, juce::String>>& extra)
{
    auto url = apiUrl ("/api/v1/oauth/authorize")
                   .withParameter ("client_id", serviceConfig().clientId)
                   .withParameter ("redirect_uri", redirectUri)
                   .withParameter ("response_type", "code")
                   .withParameter ("code_challenge", pkce.challenge)
                   .withParameter ("code_challenge_method", "S256")
                   .withParameter ("state", pkce.state);

    for (auto& [name, value] : extra)
        url = url.withParameter (name, value);

    return url;
}
} // namespace t3k
