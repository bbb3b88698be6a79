#include "editor/MenuButton.h"

#include "editor/VelmiraLookAndFeel.h"

MenuButton::MenuButton()
    : juce::Button ("menu")
{
}

void MenuButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    using Palette = VelmiraLookAndFeel::Colours;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // A half-pixel inset keeps the 1-pixel outline stroke centred on pixel rows inside the bounds.
    const juce::Rectangle<float> area (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (Palette::gradientTop), 0.0f, juce::Colour (Palette::gradientBottom), juce::jmax (0.0f, h - 1.0f)));
    g.fillRoundedRectangle (area, 6.0f);

    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colour (0x33000000));
        g.fillRoundedRectangle (area, 6.0f);
    }

    g.setColour (juce::Colour (shouldDrawButtonAsHighlighted ? Palette::accent : Palette::outline));
    g.drawRoundedRectangle (area, 6.0f, 1.0f);

    // The bars are half the inner width, capped at 18 px: a width of 25 gives 12, and a width of
    // 60 gives 18. The left edge centres them on the inset area.
    const auto barWidth = juce::jmin ((w - 1.0f) / 2.0f, 18.0f);
    const auto left = (w - 1.0f) / 2.0f + 0.5f - barWidth / 2.0f;
    const auto middle = (h - 1.0f) / 2.0f + 0.5f;

    g.setColour (juce::Colour (shouldDrawButtonAsHighlighted ? Palette::white : Palette::text));

    // Draws three bars 6 px apart around the middle, each 2.2 px high; the -1 shift roughly
    // centres each bar on its row.
    for (int i = -1; i <= 1; ++i)
        g.fillRoundedRectangle (left, middle + 6.0f * (float) i - 1.0f, barWidth, 2.2f, 1.1f);
}
