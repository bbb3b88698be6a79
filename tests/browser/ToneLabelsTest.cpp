/*
 * Tests the helpers that label and draw catalogue tones: format and licence names, which formats
 * can be loaded, count texts, display capitals and the tone picture. Each test first switches the
 * language to English, so the count texts are compared with the English translations of their
 * German source keys.
 */
#include "browser/ToneLabels.h"
#include "services/Translation.h"

#include <gtest/gtest.h>

namespace
{
// Only format and the two counts are set; every other field of the tone keeps its default.
t3k::Tone toneOf (const juce::String& format, int models = 0, int irs = 0)
{
    t3k::Tone tone;
    tone.format = format;
    tone.modelsCount = models;
    tone.irsCount = irs;
    return tone;
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

class ToneLabelsTest : public ::testing::Test
{
protected:
    void SetUp() override { i18n::setLanguage ("en"); }
};

TEST_F (ToneLabelsTest, FormatsAndLicencesAreNamedExactlyAndCaseSensitively)
{
    // Pairs of raw format and expected label. Matching is case-sensitive, and an empty format
    // gives an empty label.
    const std::pair<const char*, const char*> formats[] = {
        { "nam", "NAM" },
        { "ir", "IR" },
        { "aida-x", "AIDA-X" },
        { "proteus", "Proteus" },
        { "aa-snapshot", "Snapshot" },
        { "NAM", "NAM" },
        { "kemper", "KEMPER" },
        { "", "" },
    };

    for (const auto& [format, shown] : formats)
        EXPECT_EQ (formatLabel (toneOf (format)), shown) << format;

    // Both "cco" and "cc0" give CC0. Upper-case "T3K" does not match the "t3k" key and comes back
    // unchanged.
    const std::pair<const char*, const char*> licences[] = {
        { "t3k", "TONE3000" },
        { "cco", "CC0" },
        { "cc0", "CC0" },
        { "cc-by", "CC-BY" },
        { "T3K", "T3K" },
        { "", "" },
    };

    for (const auto& [key, shown] : licences)
        EXPECT_EQ (licenseLabel (key), shown) << key;
}

TEST_F (ToneLabelsTest, OnlyLowerCaseNamAndIrAreLoadable)
{
    EXPECT_TRUE (isLoadableTone (toneOf ("nam")));
    EXPECT_TRUE (isLoadableTone (toneOf ("ir")));

    for (const char* format : { "NAM", "Ir", "aida-x", "proteus", "aa-snapshot", "" })
        EXPECT_FALSE (isLoadableTone (toneOf (format))) << format;
}

TEST_F (ToneLabelsTest, CountsNameImpulseResponsesForIrTonesAndModelsForTheRest)
{
    // For "ir" the IR count chooses the text, and for every other format the model count does.
    // Only a count of exactly 1 takes the singular, so 0 models takes the plural.
    EXPECT_EQ (countLabel (toneOf ("ir", 7, 1)), i18n::tr ("1 IR"));
    EXPECT_EQ (countLabel (toneOf ("ir", 1, 12)), i18n::trFormat ("{0} IRs", { "12" }));
    EXPECT_EQ (countLabel (toneOf ("nam", 1, 5)), i18n::tr ("1 Modell"));
    EXPECT_EQ (countLabel (toneOf ("nam", 0, 1)), i18n::trFormat ("{0} Modelle", { "0" }));
    EXPECT_EQ (countLabel (toneOf ("proteus", 3)), i18n::trFormat ("{0} Modelle", { "3" }));

    // The texts really are translated.
    EXPECT_EQ (countLabel (toneOf ("nam", 1)), "1 model");
}

TEST_F (ToneLabelsTest, CapitalsTurnUmlautsAndAccentsToo)
{
    EXPECT_EQ (toDisplayCapitals (utf8 ("Verstärker + Box")), utf8 ("VERSTÄRKER + BOX"));
    EXPECT_EQ (toDisplayCapitals (utf8 ("öü éèá")), utf8 ("ÖÜ ÉÈÁ"));
    EXPECT_EQ (toDisplayCapitals ({}), "");
}

TEST_F (ToneLabelsTest, APictureCoversItsRoundedAreaAndAMissingOneShowsTheGradient)
{
    juce::Image red (juce::Image::ARGB, 40, 20, true);
    red.clear (red.getBounds(), juce::Colours::red);

    juce::Image canvas (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (canvas);
        // The 40 × 20 picture fills the 80 × 80 area at its full height, so its width overflows
        // and is cut at both sides. Pixel (10, 10) lies outside the rounded corner of radius 8,
        // and (5, 50) lies outside the area.
        drawTonePicture (g, red, { 10.0f, 10.0f, 80.0f, 80.0f }, "amp", 8.0f);
    }

    // Covered to the edges (the wide picture is cut at the sides), corners left out.
    EXPECT_EQ (canvas.getPixelAt (50, 50), juce::Colours::red);
    EXPECT_EQ (canvas.getPixelAt (11, 50), juce::Colours::red);
    EXPECT_EQ (canvas.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_EQ (canvas.getPixelAt (5, 50).getAlpha(), 0);

    juce::Image placeholder (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (placeholder);
        // A null image draws the gradient placeholder instead, here over the whole canvas with
        // square corners.
        drawTonePicture (g, {}, { 0.0f, 0.0f, 100.0f, 100.0f }, "cab", 0.0f);
    }

    // The gradient runs from the lighter blue at the top left to the dark one at the bottom right.
    const auto topLeft = placeholder.getPixelAt (1, 1);
    const auto bottomRight = placeholder.getPixelAt (98, 98);
    EXPECT_GT (topLeft.getBrightness(), bottomRight.getBrightness());
    // A tolerance of 4 allows for the gradient's value a pixel in from each corner.
    EXPECT_NEAR (topLeft.getBlue(), 0x6e, 4);
    EXPECT_NEAR (bottomRight.getBlue(), 0x30, 4);
}
} // namespace
