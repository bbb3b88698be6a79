/*
 * Paints one slot tile: a rounded background and outline, and a title line with an optional
 * gradient badge at its right. Below the title come an optional picture and lines of text beside
 * it, laid out inside margins of 12 px at the sides and 8 px at top and bottom. setContent() and
 * setPicture() repaint only when a value changed.
 */
#include "editor/SlotView.h"

#include "editor/UiFont.h"
#include "editor/VelmiraLookAndFeel.h"

void SlotView::setContent (const juce::String& newTitle, const juce::StringArray& newLines, const juce::String& newBadge, bool isPlaceholder)
{
    // Unchanged content returns early, so callers may set it on every update without causing
    // repaints.
    if (newTitle == title && newLines == lines && newBadge == badge && isPlaceholder == placeholder)
        return;

    title = newTitle;
    lines = newLines;
    badge = newBadge;
    placeholder = isPlaceholder;
    repaint();
}

void SlotView::setPicture (const juce::Image& newPicture)
{
    // Images share their pixel data, so == tells whether it is the same picture.
    if (newPicture == picture)
        return;

    picture = newPicture;
    repaint();
}

void SlotView::paint (juce::Graphics& g)
{
    using Palette = VelmiraLookAndFeel::Colours;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (Palette::background).withAlpha (0.7f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (juce::Colour (Palette::track));
    // The half-pixel offset puts the 1 px stroke on whole pixels; jmax keeps the size from going
    // negative on a tiny component.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 8.0f, 1.0f);

    const auto innerWidth = juce::jmax (0.0f, w - 24.0f);
    const auto innerHeight = juce::jmax (0.0f, h - 16.0f);
    // The title row is at most 28 px high and shrinks with a short tile.
    const auto titleHeight = juce::jmin (innerHeight, 28.0f);
    auto titleWidth = innerWidth;
    auto rest = innerHeight - titleHeight;
    auto y = 8.0f + titleHeight;

    if (badge.isNotEmpty())
    {
        const auto font = uiFont (12.0f, juce::Font::bold);
        // The pill is the text width plus 8 px padding on each side.
        const auto badgeWidth = font.getStringWidthFloat (badge) + 16.0f;
        const auto areaWidth = juce::jmin (innerWidth, badgeWidth);
        // When the pill is wider than the area it may use, it is centred on that area. For
        // innerWidth 176 and a 40 px text, the pill is 56 wide at x 132, and 20 high at y 12 in a
        // 28 px title row.
        const juce::Rectangle<float> pill (12.0f + innerWidth - areaWidth + (areaWidth - badgeWidth) / 2.0f, 8.0f + (titleHeight - 20.0f) / 2.0f, badgeWidth, 20.0f);

        g.setGradientFill (juce::ColourGradient (juce::Colour (Palette::yellow), pill.getX(), 0.0f, juce::Colour (Palette::orange), pill.getRight(), 0.0f, false));
        g.fillRoundedRectangle (pill, 10.0f);
        g.setColour (juce::Colour (Palette::background));
        g.setFont (font);
        g.drawText (badge, pill, juce::Justification::centred, true);

        titleWidth = innerWidth - areaWidth;
        // The title keeps a 6 px gap from the badge, shrinking to nothing when no width is left.
        titleWidth -= juce::jmin (titleWidth, 6.0f);
    }

    g.setColour (juce::Colour (placeholder ? Palette::dim : Palette::white));
    g.setFont (placeholder ? uiFont (15.0f, juce::Font::italic) : uiFont (18.0f, juce::Font::bold));
    // One line, squeezed down to 70% of its width before it is cut short.
    g.drawFittedText (title, 12, 8, juce::roundToInt (titleWidth), juce::roundToInt (titleHeight), juce::Justification::centredLeft, 1, 0.7f);

    const auto gap = juce::jmin (rest, 4.0f);
    y += gap;
    rest -= gap;

    auto textX = 12.0f;
    auto textWidth = innerWidth;

    if (picture.isValid())
    {
        const auto pictureWidth = juce::jmin (innerWidth, 84.0f);
        // The picture is at most 84 px square; the corner radius is at most half a side, so a
        // small picture still gets a valid rounded shape.
        const auto pictureHeight = juce::jmin (rest, 84.0f);
        const juce::Rectangle<float> frame (12.0f, y, pictureWidth, pictureHeight);
        const auto corner = juce::jmin (6.0f, pictureWidth / 2.0f, pictureHeight / 2.0f);

        juce::Path clip;
        clip.addRoundedRectangle (frame, corner);

        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (clip);
            // Centred with fillDestination, the image fills the frame and the clip cuts off what
            // overflows.
            g.drawImage (picture, frame, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        }

        g.setColour (juce::Colour (Palette::outline));
        g.strokePath (clip, juce::PathStrokeType (1.0f));

        const auto pictureGap = juce::jmin (innerWidth - pictureWidth, 10.0f);
        // The text moves right of the picture plus a gap of up to 10 px.
        textX = 12.0f + pictureWidth + pictureGap;
        textWidth = innerWidth - pictureWidth - pictureGap;
    }

    g.setFont (uiFont (12.0f, juce::Font::plain));
    g.setColour (juce::Colour (Palette::text));

    for (const auto& line : lines)
    {
        // No line gets less than 14 px; with 40 px left, two 17 px lines are drawn and the
        // remaining 6 px stay empty.
        if (rest < 14.0f)
            break;

        const auto lineHeight = juce::jmin (rest, 17.0f);
        g.drawFittedText (line, juce::roundToInt (textX), juce::roundToInt (y), juce::roundToInt (textWidth), juce::roundToInt (lineHeight), juce::Justification::centredLeft, 1, 0.8f);
        y += lineHeight;
        rest -= lineHeight;
    }
}
