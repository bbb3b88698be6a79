/*
 * Tests parseUntrustedJson: numbers are kept as int, int64 or double and clamped when they do not
 * fit, malformed text and bad UTF-8 are refused, well-formed input reads as juce::JSON reads it,
 * and the limits in UntrustedJsonLimits bound size, depth, members per object and names. Inputs go
 * through parseExact, which copies the bytes to a fresh heap buffer and passes only their count,
 * and valueOf wraps a single value as {"v": …} and returns it. Failed parses are also checked to
 * leave the result void.
 */
#include "services/UntrustedJson.h"
#include "services/UntrustedText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace
{
// Values that an integer beyond the int64 range is clamped to.
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();

/** Parses a copy of the bytes in a buffer of exactly their size, so a read past the end is a
    read outside the allocation (which the address-sanitizer build reports). */
juce::Result parseExact (const std::string& bytes, juce::var& result, const UntrustedJsonLimits& limits = {})
{
    auto copy = std::make_unique<char[]> (bytes.size() + 1);
    std::memcpy (copy.get(), bytes.data(), bytes.size());
    // Only the byte count is passed, so the parser must stop at the count and not look for a
    // terminator.
    return parseUntrustedJson (copy.get(), bytes.size(), result, limits);
}

juce::var valueOf (const std::string& json)
{
    juce::var result;
    const auto parsed = parseExact ("{\"v\": " + json + "}", result);
    EXPECT_TRUE (parsed.wasOk()) << json << ": " << parsed.getErrorMessage();
    // On a failed parse the result is void and this returns a void var.
    return result.getProperty ("v", {});
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    // Reserving once keeps the million-piece inputs below from regrowing the text.
    text.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

//==============================================================================
struct NumberCase
{
    const char* name;
    std::string json;
    // A var built from int, juce::int64 or double carries that kind, which the test compares.
    juce::var expected;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo (const NumberCase& c, std::ostream* out) { *out << c.name; }

class UntrustedJsonNumbers : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P (UntrustedJsonNumbers, KeepTheirKindAndClampWhatDoesNotFit)
{
    const auto value = valueOf (GetParam().json);
    const auto& expected = GetParam().expected;

    // The parsed value must be of exactly the expected kind, e.g. 2147483648 must be int64, not
    // int or double.
    EXPECT_EQ (value.isInt(), expected.isInt());
    EXPECT_EQ (value.isInt64(), expected.isInt64());
    EXPECT_EQ (value.isDouble(), expected.isDouble());

    // Doubles are compared within a few units in the last place; integers exactly as int64.
    if (expected.isDouble())
        EXPECT_DOUBLE_EQ ((double) value, (double) expected);
    else
        EXPECT_EQ ((juce::int64) value, (juce::int64) expected);
}

// Integers beyond int64 clamp to int64Max or int64Min however many digits they have, a fraction or
// exponent makes a double, doubles beyond range clamp to ±DBL_MAX instead of infinity, and
// underflow gives 0. "leadingFractionZeros" shows the exponent is combined with the mantissa's
// scale: 0.000001e310 is 1e-6 × 1e310 = 1e304, in range although 1e310 alone is not.
INSTANTIATE_TEST_SUITE_P (
    Values,
    UntrustedJsonNumbers,
    ::testing::Values (
        NumberCase { "small", "42", 42 },
        NumberCase { "negative", "-7", -7 },
        NumberCase { "int32Edge", "2147483647", 2147483647 },
        NumberCase { "aboveInt32", "2147483648", (juce::int64) 2147483648LL },
        NumberCase { "int64Edge", "9223372036854775807", int64Max },
        NumberCase { "int64LowEdge", "-9223372036854775808", int64Min },
        NumberCase { "justAboveInt64", "9223372036854775808", int64Max },
        NumberCase { "nineteenDigitsBelow", "-9999999999999999999", int64Min },
        NumberCase { "uint64Edge", "18446744073709551615", int64Max },
        NumberCase { "fortyDigits", "1234567890123456789012345678901234567890", int64Max },
        NumberCase { "fortyDigitsBelow", "-1234567890123456789012345678901234567890", int64Min },
        NumberCase { "fourHundredDigits", repeated ("9", 400), int64Max },
        NumberCase { "fourHundredDigitsBelow", "-" + repeated ("9", 400), int64Min },
        NumberCase { "fraction", "7.25", 7.25 },
        NumberCase { "exponent", "1e12", 1.0e12 },
        NumberCase { "largestDouble", "1.7976931348623157e308", DBL_MAX },
        NumberCase { "onePowerOfThreeHundredEight", "1e308", 1.0e308 },
        NumberCase { "justBelowOverflow", "1.797693134862315807e308", DBL_MAX },
        NumberCase { "halfwayRoundsToInfinity", "1.79769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792e308", DBL_MAX },
        NumberCase { "exponentBeyondDouble", "1e999", DBL_MAX },
        NumberCase { "exponentBeyondDoubleBelow", "-1e400", -DBL_MAX },
        NumberCase { "longMantissaBeyondDouble", repeated ("9", 400) + ".5", DBL_MAX },
        NumberCase { "leadingFractionZeros", "0.000001e310", 1.0e304 },
        NumberCase { "underflowIsZero", "1e-999", 0.0 }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

TEST (UntrustedJson, NumbersInsideStringsAreLeftAlone)
{
    // Digits and an exponent inside a string stay text and are neither parsed nor clamped.
    const auto value = valueOf ("\"" + repeated ("9", 400) + " 1e999\"");
    EXPECT_EQ (value.toString(), juce::String (repeated ("9", 400) + " 1e999"));
}

TEST (UntrustedJson, MalformedNumbersAreRefusedNotRepaired)
{
    // A leading zero before more digits, a lone minus, a dot or "e" with no digits after it, and
    // digits run into a letter.
    for (const std::string& json : { "{\"v\": 0" + repeated ("1", 30) + "}", std::string ("{\"v\": -}"), std::string ("{\"v\": 1.}"), std::string ("{\"v\": 1e}"), "{\"v\": " + repeated ("1", 30) + "x}" })
    {
        // Starts non-void so the check below proves a failure resets the result.
        juce::var result { 1 };
        EXPECT_TRUE (parseExact (json, result).failed()) << json;
        EXPECT_TRUE (result.isVoid()) << json;
    }
}

//==============================================================================
// The same document read by the framework's own reader (safe on this well-formed input) gives
// the same values: an independent check of the conversion to juce::var.
TEST (UntrustedJson, AgreesWithTheFrameworkReaderOnWellFormedInput)
{
    const std::string json = R"({"id": 815, "title": "Pl\u00e4xi \"Lead\" \\ \/ \n", "user": {"is_verified": true, "display_name": null},
                                 "images": ["a", "", 3.5, -2, false, [], {}], "nested": [[[{"deep": [1, 2, {"x": "ü€𝄞"}]}]]],
                                 "big": 4000000000, "neg": -4000000000, "zero": 0, "e": 2.5e-3})";
    juce::var ours, theirs;
    ASSERT_TRUE (parseExact (json, ours).wasOk());
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json.data(), (int) json.size()), theirs).wasOk());
    EXPECT_EQ (juce::JSON::toString (ours, true), juce::JSON::toString (theirs, true));
    EXPECT_EQ (ours["title"].toString(), juce::String::fromUTF8 ("Pl\xc3\xa4xi \"Lead\" \\ / \n"));
    EXPECT_TRUE (ours["big"].isInt64());
}

TEST (UntrustedJson, AnyValueMayBeTheRootAndNothingMayFollowIt)
{
    juce::var result;
    // Blanks around the root are allowed.
    ASSERT_TRUE (parseExact (" \"text\" ", result).wasOk());
    EXPECT_EQ (result.toString(), "text");
    ASSERT_TRUE (parseExact ("[1,2]", result).wasOk());
    EXPECT_EQ (result.size(), 2);

    // Empty input, trailing text, a second root, trailing commas, single quotes and comments are
    // all refused.
    for (const std::string json : { "", " ", "[1,2] x", "{} {}", "{\"a\": 1,}", "[1,]", "{'a': 1}", "// note\n{}" })
        EXPECT_TRUE (parseExact (json, result).failed()) << json;
}

TEST (UntrustedJson, EmptyNamesAreSkippedAndTheLastOfRepeatedNamesCounts)
{
    juce::var result;
    // The top-level "" and the first "a" are dropped, leaving "a" = 2 and "b"; b's only member has
    // an empty name, so b is an empty object.
    ASSERT_TRUE (parseExact (R"({"": 1, "a": 1, "a": 2, "b": {"": [1]}})", result).wasOk());
    auto* object = result.getDynamicObject();
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getProperties().size(), 2);
    EXPECT_EQ ((int) result["a"], 2);
    EXPECT_EQ (result["b"].getDynamicObject()->getProperties().size(), 0);
}

//==============================================================================
struct TextCase
{
    const char* name;
    std::string json;
    bool readable;
    // Ignored when readable is false.
    const char* expected; // UTF-8 of the "v" text when readable
};

void PrintTo (const TextCase& c, std::ostream* out) { *out << c.name; }

class UntrustedJsonTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (UntrustedJsonTexts, AreWellFormedOrRefused)
{
    juce::var result;
    const auto parsed = parseExact (GetParam().json, result);
    // On failure the result must be void as well.
    ASSERT_EQ (parsed.wasOk(), GetParam().readable) << parsed.getErrorMessage();

    if (GetParam().readable)
        EXPECT_EQ (result["v"].toString(), juce::String::fromUTF8 (GetParam().expected));
    else
        EXPECT_TRUE (result.isVoid());
}

// A surrogate pair escape must give the same bytes as the raw four-byte form, and an escaped zero
// is replaced as the case name says; bad lead bytes, cut or overlong sequences, encoded or lone
// surrogates, raw control characters and bad bytes in names are refused, while a leading byte
// order mark is skipped.
INSTANTIATE_TEST_SUITE_P (
    Bytes,
    UntrustedJsonTexts,
    ::testing::Values (
        TextCase { "plain", "{\"v\": \"a\\u00e4\"}", true, "a\xc3\xa4" },
        TextCase { "fourByteCharacter", "{\"v\": \"\xf0\x9d\x84\x9e\"}", true, "\xf0\x9d\x84\x9e" },
        TextCase { "surrogatePair", "{\"v\": \"\\ud834\\udd1e\"}", true, "\xf0\x9d\x84\x9e" },
        TextCase { "escapedZeroBecomesReplacement", "{\"v\": \"a\\u0000b\"}", true, "a\xef\xbf\xbd"
                                                                                    "b" },
        TextCase { "leadByteF8InAString", "{\"v\": \"\xf8GET\"}", false, "" },
        TextCase { "leadByteF8AtTheEnd", "{\"v\": \"ab\xf8", false, "" },
        TextCase { "leadByteOutsideAString", "\xf8{\"v\": 1}", false, "" },
        TextCase { "cutSequence", "{\"v\": \"\xe2\x82\"}", false, "" },
        TextCase { "overlongSlash", "{\"v\": \"\xc0\xaf\"}", false, "" },
        TextCase { "encodedSurrogate", "{\"v\": \"\xed\xa0\x80\"}", false, "" },
        TextCase { "loneSurrogateEscape", "{\"v\": \"\\ud800\"}", false, "" },
        TextCase { "rawControlCharacter", "{\"v\": \"a\nb\"}", false, "" },
        TextCase { "invalidByteInAName", "{\"\xff\": 1}", false, "" },
        TextCase { "byteOrderMarkIsAllowed", "\xef\xbb\xbf{\"v\": \"x\"}", true, "x" }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

TEST (UntrustedJson, AMessageNeverCarriesRawBytesOfTheInput)
{
    juce::var result;
    // The value starts with two bytes that are invalid UTF-8.
    const auto parsed = parseExact ("{\"v\": \xf8\xff}", result);
    ASSERT_TRUE (parsed.failed());
    const auto message = parsed.getErrorMessage().toStdString();
    // The message stays valid UTF-8, so it cannot be echoing those bytes.
    EXPECT_TRUE (isValidUtf8 (message.data(), message.size())) << message;
}

// A reason of its own reads as written (not as UTF-8 bytes taken for 8-bit text).
TEST (UntrustedJson, ItsReasonsReadAsWritten)
{
    UntrustedJsonLimits limits;
    // With a limit of two members the third one fails the parse.
    limits.maxMembersPerObject = 2;
    juce::var result;
    const auto parsed = parseExact (R"({"a": 1, "b": 2, "c": 3})", result, limits);
    ASSERT_TRUE (parsed.failed());
    // The expected message is built from UTF-8, so a message taken as 8-bit text would differ at
    // the umlaut.
    EXPECT_EQ (parsed.getErrorMessage(), juce::String::fromUTF8 ("zu viele Eintr\xc3\xa4ge in einem JSON-Objekt"));
}

//==============================================================================
TEST (UntrustedJson, NestingIsCheckedBeforeEachLevelOpens)
{
    juce::var result;
    // The default depth admits 256 levels and refuses 257, for arrays and objects alike.
    EXPECT_TRUE (parseExact (repeated ("[", 256) + repeated ("]", 256), result).wasOk());
    EXPECT_TRUE (parseExact (repeated ("[", 257) + repeated ("]", 257), result).failed());
    EXPECT_TRUE (parseExact (repeated ("{\"a\":", 257) + "1" + repeated ("}", 257), result).failed());

    // A million levels are refused at the limit; neither parse nor teardown recurses that deep.
    EXPECT_TRUE (parseExact (repeated ("[", 1000000) + repeated ("]", 1000000), result).failed());
    // Unclosed input a million levels deep is refused as well and leaves nothing behind.
    EXPECT_TRUE (parseExact (repeated ("{\"a\":[", 1000000), result).failed());
    EXPECT_TRUE (result.isVoid());

    UntrustedJsonLimits shallow;
    shallow.maxDepth = 2;
    // With maxDepth 2, "[[1]]" has two levels and passes; a third fails.
    EXPECT_TRUE (parseExact ("[[1]]", result, shallow).wasOk());
    EXPECT_TRUE (parseExact ("[[[1]]]", result, shallow).failed());
}

TEST (UntrustedJson, SizeMembersAndNamesAreBounded)
{
    UntrustedJsonLimits limits;
    limits.maxBytes = 8;
    juce::var result;
    // Trailing blanks count: "[1,2,3] " is 8 bytes and passes, one more blank makes 9 and fails.
    EXPECT_TRUE (parseExact ("[1,2,3] ", result, limits).wasOk());
    EXPECT_TRUE (parseExact ("[1,2,3]  ", result, limits).failed());

    // Builds {"k0": 1,"k1": 1,…}, or with sameName every member named "k".
    auto objectWith = [] (int members, bool sameName)
    {
        std::string json = "{";
        for (int i = 0; i < members; ++i)
            json += (i > 0 ? ",\"k" : "\"k") + (sameName ? std::string() : std::to_string (i)) + "\": 1";
        return json + "}";
    };

    // The default admits 512 members per object; 513 fail even when all share one name, so members
    // read are counted, not distinct names.
    EXPECT_TRUE (parseExact (objectWith (512, false), result).wasOk());
    EXPECT_TRUE (parseExact (objectWith (513, false), result).failed());
    EXPECT_TRUE (parseExact (objectWith (513, true), result).failed());

    // Many small objects may share names, but not bring ever new ones.
    std::string shared = "[", fresh = "[";
    for (int i = 0; i < 5000; ++i)
    {
        shared += (i > 0 ? ",{\"name\": " : "{\"name\": ") + std::to_string (i) + "}";
        fresh += (i > 0 ? ",{\"n" : "{\"n") + std::to_string (i) + "\": 1}";
    }
    // 5000 objects reusing one name pass, while 5000 distinct names fail, so distinct names are
    // limited across the whole document.
    EXPECT_TRUE (parseExact (shared + "]", result).wasOk());
    EXPECT_EQ (result.size(), 5000);
    EXPECT_TRUE (parseExact (fresh + "]", result).failed());

    // Arrays are not bounded beyond the size: a long list reads in full.
    std::string list = "[";
    for (int i = 0; i < 200000; ++i)
        list += (i > 0 ? ",\"/music/capture " : "\"/music/capture ") + std::to_string (i) + ".nam\"";
    ASSERT_TRUE (parseExact (list + "]", result).wasOk());
    // All 200000 entries are read, so the default byte limit admits a list of this length.
    EXPECT_EQ (result.size(), 200000);
}

TEST (UntrustedJson, MemoryBlockAndTextFormsReadTheSameBytes)
{
    const juce::String text = juce::String::fromUTF8 (R"({"a": "ä", "b": [1e400]})");
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::var fromText, fromBytes;
    ASSERT_TRUE (parseUntrustedJson (text, fromText).wasOk());
    ASSERT_TRUE (parseUntrustedJson (bytes, fromBytes).wasOk());
    // The String and MemoryBlock overloads give equal results for the same UTF-8 bytes.
    EXPECT_EQ (juce::JSON::toString (fromText, true), juce::JSON::toString (fromBytes, true));
    // 1e400 clamps to DBL_MAX here too.
    EXPECT_DOUBLE_EQ ((double) fromText["b"][0], DBL_MAX);
}
} // namespace
