#include "services/UntrustedJson.h"

#include "services/UntrustedText.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();

const char* const largestInteger = "9223372036854775807";
const char* const smallestInteger = "-9223372036854775808";
const char* const largestDouble = "1.7976931348623157e308";
const char* const smallestDouble = "-1.7976931348623157e308";

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** The significant digits of 2^1024 - 2^970, halfway between the largest double and the next
    power of two: a decimal with its leading digit at 10^308 rounds to infinity exactly when its
    digits reach these. */
const char* const overflowDigits = "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";

/** True when the significant digits of the token's integer and fraction parts stay below
    overflowDigits. */
bool isBelowOverflow (const char* token, std::size_t integerStart, std::size_t integerEnd, std::size_t fractionStart, std::size_t fractionEnd) noexcept
{
    const auto* limit = overflowDigits;
    bool leading = true;

    for (auto p = integerStart; p < fractionEnd; ++p)
    {
        if (p >= integerEnd && p < fractionStart)
            continue; // the decimal point

        if (leading && token[p] == '0')
            continue;

        leading = false;

        if (*limit == 0)
            return false; // equal so far, and more digits follow

        if (token[p] != *limit)
            return token[p] < *limit;

        ++limit;
    }

    return *limit != 0; // the limit's last digit is not zero, so a shorter equal prefix is below
}

/** The replacement for a number token whose value the parser could not hold, or nullptr when
    the token can stay. Malformed tokens stay as they are: the parser refuses them. */
const char* clampedNumber (const char* token, std::size_t length) noexcept
{
    std::size_t i = 0;
    const bool negative = token[0] == '-';

    if (negative)
        ++i;

    const auto integerStart = i;

    while (i < length && isDigit (token[i]))
        ++i;

    const auto integerEnd = i;

    if (integerEnd == integerStart || (token[integerStart] == '0' && integerEnd - integerStart > 1))
        return nullptr;

    auto fractionStart = i, fractionEnd = i;
    const bool hasFraction = i < length && token[i] == '.';

    if (hasFraction)
    {
        fractionStart = ++i;

        while (i < length && isDigit (token[i]))
            ++i;

        fractionEnd = i;

        if (fractionEnd == fractionStart)
            return nullptr;
    }

    juce::int64 exponent = 0;
    const bool hasExponent = i < length && (token[i] == 'e' || token[i] == 'E');

    if (hasExponent)
    {
        ++i;
        bool negativeExponent = false;

        if (i < length && (token[i] == '+' || token[i] == '-'))
            negativeExponent = token[i++] == '-';

        const auto exponentStart = i;

        for (; i < length && isDigit (token[i]); ++i)
            exponent = juce::jmin<juce::int64> (exponent * 10 + (token[i] - '0'), 1000000000);

        if (i == exponentStart)
            return nullptr;

        if (negativeExponent)
            exponent = -exponent;
    }

    if (i != length)
        return nullptr;

    if (! hasFraction && ! hasExponent)
    {
        // An integer of 19 digits may still overflow; the parser's events clamp that one.
        if (integerEnd - integerStart > 19)
            return negative ? smallestInteger : largestInteger;

        return nullptr;
    }

    // The decimal exponent of the leading significant digit decides whether the value exceeds
    // the range of double (about 1.8e308).
    juce::int64 magnitude = 0;
    bool nonZero = false;

    for (auto p = integerStart; p < integerEnd && ! nonZero; ++p)
        if (token[p] != '0')
            magnitude = (juce::int64) (integerEnd - p - 1), nonZero = true;

    for (auto p = fractionStart; p < fractionEnd && ! nonZero; ++p)
        if (token[p] != '0')
            magnitude = -(juce::int64) (p - fractionStart + 1), nonZero = true;

    if (! nonZero)
        return nullptr;

    const auto decimalExponent = magnitude + exponent;

    if (decimalExponent > 308 || (decimalExponent == 308 && ! isBelowOverflow (token, integerStart, integerEnd, fractionStart, fractionEnd)))
        return negative ? smallestDouble : largestDouble;

    return nullptr;
}

/** The text with every number the parser could not hold replaced by its clamped form, or
    nothing when every number can stay (the common case: no copy). */
std::optional<std::string> withNumbersClamped (const char* text, std::size_t length)
{
    std::optional<std::string> rewritten;
    std::size_t copiedUpTo = 0;
    bool inString = false;

    for (std::size_t i = 0; i < length;)
    {
        const char c = text[i];

        if (inString)
        {
            if (c == '\\')
            {
                i += 2; // the escaped character cannot end the string
                continue;
            }

            inString = c != '"';
            ++i;
            continue;
        }

        if (c == '"')
        {
            inString = true;
            ++i;
            continue;
        }

        if (c != '-' && ! isDigit (c))
        {
            ++i;
            continue;
        }

        const auto start = i++;

        while (i < length && (isDigit (text[i]) || text[i] == '.' || text[i] == 'e' || text[i] == 'E' || text[i] == '+' || text[i] == '-'))
            ++i;

        if (const auto* replacement = clampedNumber (text + start, i - start))
        {
            if (! rewritten)
                rewritten.emplace().reserve (length);

            rewritten->append (text + copiedUpTo, start - copiedUpTo);
            rewritten->append (replacement);
            copiedUpTo = i;
        }
    }

    if (rewritten)
        rewritten->append (text + copiedUpTo, length - copiedUpTo);

    return rewritten;
}

/** Builds juce::var values from the parser's events; refuses input over the limits. */
class VarBuilder
{
public:
    using Json = nlohmann::json;

    explicit VarBuilder (const UntrustedJsonLimits& limitsToUse)
        : limits (limitsToUse)
    {
    }

    bool null() { return add (juce::var()); }
    bool boolean (bool value) { return add (value); }

    bool number_integer (Json::number_integer_t value)
    {
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return add ((int) value);

        return add ((juce::int64) value);
    }

    bool number_unsigned (Json::number_unsigned_t value)
    {
        if (value <= (Json::number_unsigned_t) std::numeric_limits<int>::max())
            return add ((int) value);

        return add (value <= (Json::number_unsigned_t) int64Max ? (juce::int64) value : int64Max);
    }

    bool number_float (Json::number_float_t value, const Json::string_t& token)
    {
        // An integer literal arrives here when it overflowed 64 bits: it is clamped, not rounded.
        if (token.find_first_not_of ("-0123456789") == std::string::npos)
            return add (token.front() == '-' ? int64Min : int64Max);

        return add (value);
    }

    bool string (Json::string_t& value) { return add (textFromUntrustedBytes (value.data(), value.size())); }
    bool binary (Json::binary_t&) { return fail (juce::String::fromUTF8 ("Binärdaten in JSON")); }

    bool start_object (std::size_t)
    {
        if (! enter())
            return false;

        frames.push_back ({ juce::var (std::make_unique<juce::DynamicObject>().release()), {}, 0 });
        return true;
    }

    bool key (Json::string_t& name)
    {
        auto& frame = frames.back();

        if (++frame.members > limits.maxMembersPerObject)
            return fail (juce::String::fromUTF8 ("zu viele Einträge in einem JSON-Objekt"));

        if (name.empty())
        {
            frame.key = {}; // the value of an empty name is skipped
            return true;
        }

        auto found = keys.find (name);

        if (found == keys.end())
        {
            if ((int) keys.size() >= limits.maxDistinctKeys)
                return fail ("zu viele verschiedene Namen in JSON");

            found = keys.emplace (name, juce::Identifier (textFromUntrustedBytes (name.data(), name.size()))).first;
        }

        frame.key = found->second;
        return true;
    }

    bool end_object() { return leave(); }

    bool start_array (std::size_t)
    {
        if (! enter())
            return false;

        frames.push_back ({ juce::var (juce::Array<juce::var>()), {}, 0 });
        return true;
    }

    bool end_array() { return leave(); }

    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception& exception)
    {
        // The parser's message may quote raw bytes of the input.
        return fail (textFromUntrustedBytes (exception.what(), std::strlen (exception.what())));
    }

    //==============================================================================
    juce::var root;
    juce::String error;

private:
    struct Frame
    {
        juce::var container;
        juce::Identifier key; // the name of the next member of an object; null to skip it
        int members;
    };

    bool fail (const juce::String& message)
    {
        if (error.isEmpty())
            error = message;

        return false;
    }

    bool enter()
    {
        // Checked before the level is opened: the depth never exceeds the limit.
        if ((int) frames.size() >= limits.maxDepth)
            return fail ("JSON zu tief verschachtelt");

        return true;
    }

    bool leave()
    {
        auto finished = std::move (frames.back().container);
        frames.pop_back();
        return add (std::move (finished));
    }

    bool add (juce::var value)
    {
        if (frames.empty())
        {
            root = std::move (value);
            return true;
        }

        auto& frame = frames.back();

        if (auto* array = frame.container.getArray())
            array->add (std::move (value));
        else if (frame.key.isValid())
            frame.container.getDynamicObject()->setProperty (frame.key, std::move (value));

        return true;
    }

    const UntrustedJsonLimits& limits;
    std::vector<Frame> frames;
    std::unordered_map<std::string, juce::Identifier> keys;
};
} // namespace

juce::Result parseUntrustedJson (const void* data, std::size_t numBytes, juce::var& result, const UntrustedJsonLimits& limits)
{
    result = juce::var();

    if (numBytes > limits.maxBytes)
        return juce::Result::fail ("JSON zu lang");

    const auto* text = numBytes > 0 ? static_cast<const char*> (data) : "";
    const auto clamped = withNumbersClamped (text, numBytes);

    if (clamped)
        text = clamped->data(), numBytes = clamped->size();

    VarBuilder builder (limits);
    bool parsed = false;

    try
    {
        parsed = nlohmann::json::sax_parse (text, text + numBytes, &builder);
    }
    catch (const std::exception& e)
    {
        builder.error = textFromUntrustedBytes (e.what(), std::strlen (e.what()));
    }

    if (! parsed)
        return juce::Result::fail (builder.error.isNotEmpty() ? builder.error : juce::String ("JSON unlesbar"));

    result = std::move (builder.root);
    return juce::Result::ok();
}

juce::Result parseUntrustedJson (const juce::MemoryBlock& bytes, juce::var& result, const UntrustedJsonLimits& limits)
{
    return parseUntrustedJson (bytes.getData(), bytes.getSize(), result, limits);
}

juce::Result parseUntrustedJson (const juce::String& text, juce::var& result, const UntrustedJsonLimits& limits)
{
    return parseUntrustedJson (text.toRawUTF8(), text.getNumBytesAsUTF8(), result, limits);
}
