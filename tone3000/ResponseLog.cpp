#include "tone3000/ResponseLog.h"

#include "services/PartFile.h"
#include "services/RegularFile.h"
#include "tone3000/Library.h"

#include <mutex>

namespace t3k
{
namespace
{
constexpr juce::int64 maxLogBytes = 204800;
constexpr int maxBodyCharacters = 6000;
const std::u32string mask = U"***";
const char* const secretKeys[] = { "access_token", "refresh_token", "id_token" };

std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Redaction works on UTF-32 text: indexing a juce::String is linear, which would make
// masking a large body quadratic.
std::u32string toUtf32 (const juce::String& text)
{
    std::u32string result;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());

    return result;
}

juce::String fromUtf32 (const std::u32string& text)
{
    static_assert (sizeof (juce::CharPointer_UTF32::CharType) == sizeof (char32_t));
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (text.c_str())));
}

bool isWhite (char32_t c) noexcept { return juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c); }

/** Replaces the characters from `start` up to (not including) the first for which `ends`
    is true by the mask. */
template <typename EndTest>
void maskFrom (std::u32string& text, size_t start, EndTest ends)
{
    auto end = start;

    while (end < text.size() && ! ends (text, end))
        ++end;

    text.replace (start, end - start, mask);
}

/** "key": "value" in JSON: the value, up to its closing unescaped quotation mark. */
void maskJsonValues (std::u32string& text, const std::u32string& key)
{
    const auto quotedKey = U"\"" + key + U"\"";

    for (auto found = text.find (quotedKey); found != std::u32string::npos; found = text.find (quotedKey, found + 1))
    {
        auto i = found + quotedKey.size();

        while (i < text.size() && isWhite (text[i]))
            ++i;

        if (i >= text.size() || text[i] != U':')
            continue;

        for (++i; i < text.size() && isWhite (text[i]);)
            ++i;

        if (i < text.size() && text[i] == U'"')
            maskFrom (text, i + 1, [] (const std::u32string& t, size_t at)
                      { return t[at] == U'"' && t[at - 1] != U'\\'; });
    }
}

/** key=value in a query or form text: the value, up to "&", "#", a quotation mark or white space. */
void maskParameterValues (std::u32string& text, const std::u32string& key)
{
    const auto pattern = key + U"=";

    for (auto found = text.find (pattern); found != std::u32string::npos; found = text.find (pattern, found + 1))
        maskFrom (text, found + pattern.size(), [] (const std::u32string& t, size_t at)
                  {
                          const auto c = t[at];
                          return c == U'&' || c == U'#' || c == U'"' || isWhite (c); });
}

/** "Bearer <token>" in any letter case: the token, up to white space, a quotation mark or a comma. */
void maskBearer (std::u32string& text)
{
    const std::u32string word = U"bearer ";

    for (size_t i = 0; i + word.size() <= text.size(); ++i)
    {
        bool matches = true;

        for (size_t k = 0; k < word.size() && matches; ++k)
            matches = (char32_t) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) text[i + k]) == word[k];

        if (matches)
            maskFrom (text, i + word.size(), [] (const std::u32string& t, size_t at)
                      {
                              const auto c = t[at];
                              return c == U'"' || c == U',' || isWhite (c); });
    }
}

juce::String redacted (const juce::String& original, const juce::StringArray& secrets)
{
    auto text = toUtf32 (original);

    for (auto& secret : secrets)
    {
        const auto needle = toUtf32 (secret);

        if (! needle.empty())
            for (auto found = text.find (needle); found != std::u32string::npos; found = text.find (needle, found + mask.size()))
                text.replace (found, needle.size(), mask);
    }

    for (auto* key : secretKeys)
    {
        const auto wideKey = toUtf32 (key);
        maskJsonValues (text, wideKey);
        maskParameterValues (text, wideKey);
    }

    maskBearer (text);
    return fromUtf32 (text);
}

juce::String composeEntry (const juce::String& label, const juce::URL& address, const Response& response, const juce::StringArray& secrets)
{
    juce::String entry;
    entry << juce::Time::getCurrentTime().toISO8601 (true) << "  " << label << "  "
          << redacted (address.toString (true), secrets)
          << "\nHTTP " << response.status;

    if (response.error.isNotEmpty())
        entry << "  " << response.error;

    // Masked before the cut, so no secret survives in part at the end of the kept text.
    entry << "\n"
          << redacted (response.bodyText(), secrets).substring (0, maxBodyCharacters)
          << "\n\n";
    return entry;
}
} // namespace

juce::File responseLogFile()
{
    return downloadFolder().getChildFile ("protokoll.txt");
}

void logExchange (const juce::String& label, const juce::URL& address, const Response& response, const juce::StringArray& secrets)
{
    const std::lock_guard<std::mutex> lock (logMutex());
    const auto file = responseLogFile();

    // The log so far, unless it has grown too large (or cannot be read): then it starts afresh.
    const auto earlier = readRegularFile (file, (std::size_t) maxLogBytes);
    juce::MemoryOutputStream log;

    if (earlier.wasRead())
        log << earlier.bytes;

    if (! log.writeText (composeEntry (label, address, response, secrets), false, false, "\r\n"))
        return;

    // Written anew whole or not at all: on a full disk the log stays as it was, never with an
    // entry cut short.
    (void) writeWholeFile (file, log.getData(), log.getDataSize());
}
} // namespace t3k
