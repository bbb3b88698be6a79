#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one font of the interface: the interface typeface at `height` (the framework's font
    height, not a point size) with the framework's style flags (0 plain, 1 bold, 2 italic,
    combinable). Every panel draws its own text with it.

    The program was designed for "Segoe UI"; on Linux it uses DejaVu Sans, which the setup
    installs and which has the symbols the interface draws. DejaVu names its slanted faces
    "Oblique", so the style is asked for by its real name. Message thread.
*/
[[nodiscard]] juce::Font uiFont (float height, int styleFlags = juce::Font::plain);

/** The typeface name uiFont() uses. */
[[nodiscard]] juce::String uiTypefaceName();
