/*
 * Turns a catalogue tone's raw fields into display text and draws its picture. Format and licence
 * keys map to fixed labels, and any unknown key is shown in capitals. The file count goes through
 * the translation service. drawTonePicture clips to a rounded rectangle and either covers it with
 * the image or draws a gradient placeholder with the gear's label, shrunk to fit.
 */
#include "browser/ToneLabels.h"

#include "browser/Tone3000Colours.h"
#include "editor/UiFont.h"
#include "services/Translation.h"

bool isLoadableTone (const t3k::Tone& tone)
{
    // The comparison is exact and case-sensitive, so "NAM" or "aida-x" is not loadable.
    return tone.format == "nam" || tone.format == "ir";
}

juce::String licenseLabel (const juce::String& licenseKey)
{
    if (licenseKey == "t3k")
        return "TONE3000";

    if (licenseKey == "cco" || licenseKey == "cc0")
        return "CC0";

    return licenseKey.toUpperCase();
}

juce::String formatLabel (const t3k::Tone& tone)
{
    static constexpr const char* names[][2] = {
        { "nam", "NAM" },
        { "ir", "IR" },
        { "aida-x", "AIDA-X" },
        { "proteus", "Proteus" },
        { "aa-snapshot", "Snapshot" },
    };

    // The first matching key wins; an unlisted format such as "foo" falls through and shows as
    // "FOO".
    for (const auto& [key, name] : names)
        if (tone.format == key)
            return name;

    return tone.format.toUpperCase();
}

juce::String countLabel (const t3k::Tone& tone)
{
    if (tone.format == "ir")
        return tone.irsCount == 1 ? i18n::tr ("1 IR") : i18n::trFormat ("{0} IRs", { juce::String (tone.irsCount) });

    return tone.modelsCount == 1 ? i18n::tr ("1 Modell") : i18n::trFormat ("{0} Modelle", { juce::String (tone.modelsCount) });
}

juce::String toDisplayCapitals (const juce::String& text)
{
    // towupper() follows the C locale, which may leave these letters alone.
    static constexpr const char* letters[][2] = {
        { "ä", "Ä" },
        { "ö", "Ö" },
        { "ü", "Ü" },
        { "é", "É" },
        { "è", "È" },
        { "á", "Á" },
    };

    auto capitals = text.toUpperCase();

    // This runs after toUpperCase, so letters it already capitalised are left alone and only the
    // ones it missed are replaced.
    for (const auto& [lower, upper] : letters)
        capitals = capitals.replace (juce::String::fromUTF8 (lower), juce::String::fromUTF8 (upper));

    return capitals;
}

void drawTonePicture (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area, const juce::String& gearKey, float cornerRadius)
{
    // This restores the caller's clip, fill and font when the function returns.
    const juce::Graphics::ScopedSaveState saved (g);

    juce::Path clip;
    clip.addRoundedRectangle (area, cornerRadius);
    g.reduceClipRegion (clip);

    if (picture.isValid())
    {
        // fillDestination covers the whole area and crops the overflow instead of leaving bars.
        g.drawImage (picture, area, juce::RectanglePlacement::fillDestination);
        return;
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (tone3000Colours::cardHover), area.getTopLeft(), juce::Colour (tone3000Colours::background), area.getBottomRight(), false));
    g.fillRect (area);

    // The gear name is the placeholder's picture: a long one ("AMPLIFICADOR") is set smaller
    // until it fits the width, rather than cut.
    const auto text = toDisplayCapitals (t3k::gearLabel (gearKey));
    const auto inner = area.reduced (8.0f);
    auto font = uiFont (juce::jmin (area.getHeight() * 0.16f, 26.0f), juce::Font::bold);

    // Example: text 200 wide in a 150-wide inner area scales the height by 0.75. The
    // positive-width check keeps the height from dropping to zero or below.
    if (const auto width = font.getStringWidthFloat (text); width > inner.getWidth() && inner.getWidth() > 0.0f)
        font.setHeight (font.getHeight() * inner.getWidth() / width);

    g.setColour (juce::Colour (tone3000Colours::outline));
    g.setFont (font);
    g.drawText (text, inner, juce::Justification::centred, true);
}
