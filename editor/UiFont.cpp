#include "editor/UiFont.h"

juce::String uiTypefaceName()
{
    return "DejaVu Sans";
}

juce::Font uiFont (float height, int styleFlags)
{
    const bool bold = (styleFlags & juce::Font::bold) != 0;
    const bool italic = (styleFlags & juce::Font::italic) != 0;

    // The face names DejaVu Sans really has; asking for "Italic" would fall back to plain.
    const char* style = bold ? (italic ? "Bold Oblique" : "Bold") : (italic ? "Oblique" : "Book");

    juce::Font font (uiTypefaceName(), style, height);

    // Underlining has no face of its own.
    font.setUnderline ((styleFlags & juce::Font::underlined) != 0);
    return font;
}
