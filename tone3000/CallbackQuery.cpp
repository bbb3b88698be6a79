#include "tone3000/CallbackQuery.h"

#include "tone3000/ServiceConfig.h"

#include <limits>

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

        const auto name = juce::URL::removeEscapeChars (piece.upToFirstOccurrenceOf ("=", false, false));
        const auto value = piece.contains ("=") ? juce::URL::removeEscapeChars (piece.fromFirstOccurrenceOf ("=", false, false)) : juce::String();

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
