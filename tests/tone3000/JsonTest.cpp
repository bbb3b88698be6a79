/*
 * Table tests for the t3k JSON helpers over juce::var values. jsonInt and clampedInt64 convert
 * numbers, numeric text, booleans and other kinds to int or int64, truncating fractions toward
 * zero and clamping by sign to the type's range. jsonString gives text for scalars and empty text
 * otherwise. jsonStringArray collects the non-blank text of array elements, optionally by an item
 * key. Each table names its rows so gtest reports failures case by case.
 */
#include "tone3000/Json.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Parses UTF-8 JSON, turns a parse failure into a test failure naming the input, and returns the
// result either way.
juce::var parse (const char* json)
{
    juce::var result;
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json), result).wasOk()) << json;
    return result;
}

constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

struct IntCase
{
    const char* name;
    const char* value; // JSON of the "v" property
    int expected;
};

void PrintTo (const IntCase& testCase, std::ostream* out) { *out << testCase.name; }

class JsonIntTest : public ::testing::TestWithParam<IntCase>
{
};

TEST_P (JsonIntTest, ConvertsAndClamps)
{
    // Wraps the row's value as property v of an object; for example, value 7.9 gives {"v": 7.9},
    // which jsonInt reads as 7.
    const auto object = parse ((juce::String ("{\"v\": ") + GetParam().value + "}").toRawUTF8());
    EXPECT_EQ (t3k::jsonInt (object, "v"), GetParam().expected);
}

// Numeric text is read from its leading digits after spaces ("  12ab" gives 12), and text without
// digits gives 0. Fractions truncate toward zero and true is 1, while null, objects and arrays
// give 0. Anything past the int range, text included, clamps to the nearer end.
INSTANTIATE_TEST_SUITE_P (Values,
                          JsonIntTest,
                          ::testing::Values (IntCase { "whole", "42", 42 },
                                             IntCase { "text", "\"42\"", 42 },
                                             IntCase { "textWithTail", "\"  12ab\"", 12 },
                                             IntCase { "textWithoutDigits", "\"abc\"", 0 },
                                             IntCase { "fraction", "7.9", 7 },
                                             IntCase { "negativeFraction", "-7.9", -7 },
                                             IntCase { "trueIsOne", "true", 1 },
                                             IntCase { "falseIsZero", "false", 0 },
                                             IntCase { "null", "null", 0 },
                                             IntCase { "object", "{\"a\": 1}", 0 },
                                             IntCase { "array", "[5]", 0 },
                                             IntCase { "largest", "2147483647", intMax },
                                             IntCase { "smallest", "-2147483648", intMin },
                                             IntCase { "exponentAbove", "1e12", intMax },
                                             IntCase { "exponentBelow", "-1e12", intMin },
                                             IntCase { "exponentInfinite", "1e999", intMax },
                                             IntCase { "int64Above", "1000000000000", intMax },
                                             IntCase { "int64Below", "-1000000000000", intMin },
                                             IntCase { "longTextAbove", "\"99999999999999999999999\"", intMax },
                                             IntCase { "longTextBelow", "\"-99999999999\"", intMin }),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

struct TextCase
{
    const char* name;
    const char* object;
    const char* expected;
};

void PrintTo (const TextCase& testCase, std::ostream* out) { *out << testCase.name; }

class JsonStringTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (JsonStringTest, GivesTextOrEmpty)
{
    EXPECT_EQ (t3k::jsonString (parse (GetParam().object), "v"), juce::String::fromUTF8 (GetParam().expected));
}

// Scalars become their text, with true as 1; null, a missing key, containers and a root that is
// not an object all give empty text.
INSTANTIATE_TEST_SUITE_P (Values,
                          JsonStringTest,
                          ::testing::Values (TextCase { "text", "{\"v\": \"Plexi – Lead\"}", "Plexi – Lead" },
                                             TextCase { "number", "{\"v\": 12}", "12" },
                                             TextCase { "fraction", "{\"v\": 1.5}", "1.5" },
                                             TextCase { "boolean", "{\"v\": true}", "1" },
                                             TextCase { "null", "{\"v\": null}", "" },
                                             TextCase { "absent", "{\"w\": \"x\"}", "" },
                                             TextCase { "objectIsNoText", "{\"v\": {\"a\": 1}}", "" },
                                             TextCase { "arrayIsNoText", "{\"v\": [1, 2]}", "" },
                                             TextCase { "rootNotAnObject", "[\"v\"]", "" }),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

TEST (JsonStringArray, DropsEmptyAndBlankEntries)
{
    const auto object = parse (R"({"images": ["", "   ", "https://img/a.png"]})");
    // With nullptr as item key each element itself is taken; empty and all-blank strings are
    // dropped.
    EXPECT_EQ (t3k::jsonStringArray (object, "images", nullptr), juce::StringArray ({ "https://img/a.png" }));
}

TEST (JsonStringArray, ItemKeyTakesEachElementsName)
{
    const auto object = parse (R"({"makes": [{"name": "Marshall"}, {"id": 3}, {"name": "Vox"}, "loose", null]})");
    // With an item key, only object elements holding that key contribute; the rest, loose strings
    // and null included, are skipped.
    EXPECT_EQ (t3k::jsonStringArray (object, "makes", "name"), juce::StringArray ({ "Marshall", "Vox" }));
}

TEST (JsonStringArray, ElementsOfOtherKindsGiveTheirTextOrNothing)
{
    const auto object = parse (R"({"images": [12, true, {"a": 1}, [2], "x"]})");
    // Without a key, numbers and booleans give their text, while objects and arrays give nothing.
    EXPECT_EQ (t3k::jsonStringArray (object, "images", nullptr), juce::StringArray ({ "12", "1", "x" }));
}

TEST (JsonStringArray, ValueThatIsNoArrayGivesEmptyList)
{
    for (auto* json : { R"({"tags": "rock"})", R"({"tags": {"name": "rock"}})", R"({"tags": null})", "{}" })
        EXPECT_TRUE (t3k::jsonStringArray (parse (json), "tags", "name").isEmpty()) << json;

    // A root that is not an object also gives an empty list.
    EXPECT_TRUE (t3k::jsonStringArray (juce::var ("text"), "tags", nullptr).isEmpty());
}
} // namespace

namespace
{
struct Int64Case
{
    const char* name;
    // The input is a var, not JSON text, so rows hold ints, int64, doubles, text and bool
    // directly.
    juce::var value;
    juce::int64 expected;
};

void PrintTo (const Int64Case& testCase, std::ostream* out) { *out << testCase.name; }

class ClampedInt64Test : public ::testing::TestWithParam<Int64Case>
{
};

TEST_P (ClampedInt64Test, ConvertsAndClamps)
{
    EXPECT_EQ (t3k::clampedInt64 (GetParam().value), GetParam().expected);
}

constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();

// Doubles truncate toward zero, while 2^63 and beyond, or infinity, clamp to int64 max and NaN
// gives 0. Text is read from its leading number; the exact int64 ends are kept and anything past
// them clamps. true is 1 and void is 0.
INSTANTIATE_TEST_SUITE_P (Values,
                          ClampedInt64Test,
                          ::testing::Values (Int64Case { "int", 42, 42 },
                                             Int64Case { "int64", (juce::int64) 4102444800000, 4102444800000 },
                                             Int64Case { "fraction", -7.9, -7 },
                                             Int64Case { "doubleAbove", 1.0e19, int64Max },
                                             Int64Case { "doubleBelow", -1.0e19, int64Min },
                                             Int64Case { "twoToTheSixtyThree", 9223372036854775808.0, int64Max },
                                             Int64Case { "infinite", std::numeric_limits<double>::infinity(), int64Max },
                                             Int64Case { "notANumber", std::numeric_limits<double>::quiet_NaN(), 0 },
                                             Int64Case { "text", "  -12ab", -12 },
                                             Int64Case { "textEdge", "9223372036854775807", int64Max },
                                             Int64Case { "textLowEdge", "-9223372036854775808", int64Min },
                                             Int64Case { "textNearEdge", "-9223372036854775807", int64Min + 1 },
                                             Int64Case { "textAbove", "9223372036854775808", int64Max },
                                             Int64Case { "longText", "99999999999999999999999999999999", int64Max },
                                             Int64Case { "longTextBelow", "-99999999999999999999999999999999", int64Min },
                                             Int64Case { "trueIsOne", true, 1 },
                                             Int64Case { "void", juce::var(), 0 }),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });
} // namespace
