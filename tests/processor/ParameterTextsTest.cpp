/*
 * Checks, with the language set to English, that each parameter's text converter turns a value
 * into the expected display text, where some expected texts are translation keys passed through
 * i18n::tr before comparing. A table of rows feeds one parameterized test, and a separate test
 * covers pan values off centre.
 */
#include "processor/ParameterTexts.h"
#include "services/Translation.h"

#include <gtest/gtest.h>

namespace
{
// One row of the table; when translated is true, expected is a key and is compared only after
// translation.
struct TextCase
{
    juce::String (*convert) (float, int);
    float value;
    const char* expected; // a German key is translated before the comparison
    bool translated;
};

class ParameterTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ParameterTextTest, Converts)
{
    // Set for every case, so translated keys resolve the same way whatever language an earlier
    // test left behind.
    i18n::setLanguage ("en");
    const auto& c = GetParam();
    const auto expected = c.translated ? i18n::tr (c.expected) : juce::String (c.expected);
    EXPECT_EQ (c.convert (c.value, 0), expected) << c.value;
}

// plain rows compare the converter's text verbatim; translated rows compare against the
// translation of the key.
TextCase plain (juce::String (*f) (float, int), float v, const char* text) { return { f, v, text, false }; }
TextCase translated (juce::String (*f) (float, int), float v, const char* key) { return { f, v, key, true }; }

// The rows pin boundaries, e.g. the gate shows the translated "Aus" at -99.5 but "-99.4 dB" at
// -99.4, and pan 0.004 still reads as centre; names are "case" plus the row index.
INSTANTIATE_TEST_SUITE_P (Table,
                          ParameterTextTest,
                          ::testing::Values (translated (gateToText, -100.0f, "Aus"),
                                             translated (gateToText, -99.5f, "Aus"),
                                             plain (gateToText, -99.4f, "-99.4 dB"),
                                             plain (gateToText, -60.0f, "-60 dB"),
                                             plain (gateToText, -20.0f, "-20 dB"),
                                             translated (limiterToText, 0.0f, "Aus"),
                                             plain (limiterToText, -0.1f, "-0.1 dB"),
                                             plain (limiterToText, -24.0f, "-24.0 dB"),
                                             plain (decibelsToText, 0.0f, "0.0 dB"),
                                             plain (decibelsToText, 24.0f, "24.0 dB"),
                                             plain (decibelsToText, -24.0f, "-24.0 dB"),
                                             plain (decibelsToText, -3.5f, "-3.5 dB"),
                                             plain (interfaceLevelToText, 12.0f, "12.0 dBu"),
                                             translated (panToText, 0.0f, "Mitte"),
                                             translated (panToText, 0.004f, "Mitte")),
                          [] (const auto& testInfo)
                          { return "case" + std::to_string (testInfo.index); });

TEST (ParameterTexts, PanSidesCarryThePercent)
{
    i18n::setLanguage ("en");
    // A side value gives the translated side label plus its magnitude in percent: -0.35 gives "L"
    // and 35.
    EXPECT_EQ (panToText (-0.35f), i18n::tr ("L") + " 35");
    EXPECT_EQ (panToText (1.0f), i18n::tr ("R") + " 100");
    EXPECT_EQ (panToText (-1.0f), i18n::tr ("L") + " 100");
}
} // namespace
