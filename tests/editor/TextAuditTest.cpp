#include "support/TextAudit.h"
#include "editor/UiFont.h"

#include <gtest/gtest.h>

namespace
{
/** Draws two texts on one line, the second `gapInBlanks` blanks after the first ends, or one
    text with blanks in it. `letterSpacing` is the font's extra kerning factor (the equaliser's
    headings have 0.2). */
class TwoTexts : public juce::Component
{
public:
    TwoTexts (juce::String firstText, juce::String secondText, float gapInBlanks, float letterSpacing)
        : first (std::move (firstText))
        , second (std::move (secondText))
        , gap (gapInBlanks)
        , font (uiFont (10.5f, juce::Font::bold).withExtraKerningFactor (letterSpacing))
    {
        setSize (400, 30);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);

        const auto firstWidth = font.getStringWidthFloat (first);
        g.drawText (first, juce::Rectangle<float> (10.0f, 8.0f, firstWidth + 1.0f, 14.0f), juce::Justification::centredLeft, false);

        if (second.isNotEmpty())
        {
            const auto x = 10.0f + firstWidth + gap * font.getStringWidthFloat (" ");
            g.drawText (second, juce::Rectangle<float> (x, 8.0f, 200.0f, 14.0f), juce::Justification::centredLeft, false);
        }
    }

private:
    juce::String first, second;
    float gap;
    juce::Font font;
};
} // namespace

TEST (TextAudit, TwoTextsReadAsOneUnlessABlankAsTheFontSetsItLiesBetweenThem)
{
    struct Case
    {
        const char* first;
        const char* second;
        float gapInBlanks;
        float letterSpacing;
        bool fault;
    };

    const Case cases[] = {
        // Letter-spaced headings: a blank takes its advance and the spacing on both sides.
        { "GANANCIA", "Q", 1.1f, 0.2f, true }, // the Spanish equaliser headings as they were
        { "BANDE", "TYPE", 1.2f, 0.2f, true }, // and the French ones
        { "BANDE", "TYPE", 0.6f, 0.2f, true },
        { "GANANCIA", "Q", 1.6f, 0.2f, false },
        { "GANANCIA", "Q", 3.0f, 0.2f, false },
        { "GANANCIA Q", "", 0.0f, 0.2f, false }, // one text with a blank in it
        { "BANDE  TYPE", "", 0.0f, 0.2f, false },
        // Without letter spacing a blank is its advance.
        { "GAIN", "Q", 0.6f, 0.0f, true },
        { "GAIN", "Q", 1.1f, 0.0f, false },
        { "GAIN Q", "", 0.0f, 0.0f, false },
        // A sign before a name only must not touch it.
        { "\xe2\x98\x85", "Live", 0.6f, 0.0f, false },
        { "\xe2\x98\x85", "Live", 0.2f, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        TwoTexts texts (juce::String::fromUTF8 (c.first), c.second, c.gapInBlanks, c.letterSpacing);
        const auto faults = kgmtest::findTextFaults (texts);
        EXPECT_EQ (! faults.isEmpty(), c.fault) << c.first << " / " << c.second << ", " << c.gapInBlanks << " blanks apart, spacing " << c.letterSpacing << ": "
                                                << faults.joinIntoString ("; ");
    }
}
