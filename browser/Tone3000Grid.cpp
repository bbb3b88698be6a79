/*
 * Lays the tones out as cards in three columns, paints only the cards that meet the clip region,
 * and maps pointer positions to card indices. cardSide(), cardBounds() and indexAt() share one
 * geometry: each card is side pixels wide and side + 60 tall, with columns 10 pixels apart and
 * rows side + 70 apart. Moving the pointer updates hovered and repaints. A click hands onPick a
 * copy of the tone under it. chipLines() picks the chip's text before paintCard() sizes the chip
 * around its widest line.
 */
#include "browser/Tone3000Grid.h"

#include "browser/Tone3000Colours.h"
#include "browser/ToneLabels.h"
#include "editor/UiFont.h"
#include "services/Translation.h"

namespace
{
/** The text of a card's chip, on one line where it fits `room` pixels (its padding of 14
    included), else on two: an unloadable tone's format above "nicht ladbar", a gear's name
    broken at its last blank that leaves the first line room. */
juce::StringArray chipLines (const t3k::Tone& tone, const juce::Font& font, float room)
{
    // A text fits when its rounded-up width plus 14 pixels of padding is within room.
    const auto fits = [&font, room] (const juce::String& text)
    { return std::ceil (font.getStringWidthFloat (text)) + 14.0f <= room; };

    if (! isLoadableTone (tone))
    {
        const auto format = formatLabel (tone);
        const auto notLoadable = i18n::tr ("nicht ladbar");
        const auto whole = format + juce::String::fromUTF8 (" – ") + notLoadable;
        // Two-line form: the format with a trailing dash above, and "nicht ladbar" on its own
        // line.
        return fits (whole) ? juce::StringArray { whole } : juce::StringArray { format + juce::String::fromUTF8 (" –"), notLoadable };
    }

    const auto label = t3k::gearLabel (tone.gear);
    // Tries the blanks from the last one leftwards. For "A B C" it first tries "A B" with "C"
    // below, then "A" with "B C". A leading blank at index 0 is never used. If no prefix fits, the
    // whole label stays on one line and is clipped.
    if (! fits (label))
        for (int blank = label.lastIndexOfChar (' '); blank > 0; blank = label.substring (0, blank).lastIndexOfChar (' '))
            if (fits (label.substring (0, blank)))
                return { label.substring (0, blank), label.substring (blank + 1) };

    return { label };
}
} // namespace

Tone3000Panel::Grid::Grid (t3k::Client* pictureSource)
    : client (pictureSource)
{
}

Tone3000Panel::Grid::~Grid() = default;

int Tone3000Panel::Grid::cardSide() const
{
    // Width less the two 10 pixel gaps, split in three. A 320 pixel grid gives 100 pixel cards;
    // widths under 23 give 0 or less.
    return (getWidth() - 20) / 3;
}

juce::Rectangle<int> Tone3000Panel::Grid::cardBounds (int index) const
{
    const auto side = cardSide();
    // Example with side 100: index 4 is column 1, row 1, so x 110, y 170, size 100 by 160.
    return { (side + 10) * (index % 3), (index / 3) * (side + 70), side, side + 60 };
}

int Tone3000Panel::Grid::indexAt (juce::Point<int> point) const
{
    // A grid too narrow for cards hits nothing.
    if (cardSide() <= 0)
        return -1;

    // Linear search in tone order. The 10 pixel gaps belong to no card.
    for (int i = 0; i < tones.size(); ++i)
        if (cardBounds (i).contains (point))
            return i;

    return -1;
}

void Tone3000Panel::Grid::paint (juce::Graphics& g)
{
    // With no tones, the message is shown instead of cards.
    if (tones.isEmpty())
    {
        g.setColour (juce::Colour (tone3000Colours::muted));
        g.setFont (uiFont (13.5f, juce::Font::italic));
        // Up to four lines at full width: a long hint wraps rather than being squeezed.
        g.drawFittedText (message,
                          { 16, 20, juce::jmax (getWidth() - 32, 0), juce::jmin (juce::jmax (getHeight() - 40, 0), 80) },
                          juce::Justification::centredTop,
                          4,
                          1.0f);
        return;
    }

    if (cardSide() <= 0)
        return;

    // Only the cards in the region being painted, so pictures are fetched as they scroll in.
    const auto region = g.getClipBounds();

    for (int i = 0; i < tones.size(); ++i)
        if (const auto bounds = cardBounds (i); bounds.intersects (region))
            paintCard (g, i, bounds);
}

void Tone3000Panel::Grid::paintCard (juce::Graphics& g, int index, juce::Rectangle<int> bounds)
{
    const auto& tone = tones.getReference (index);
    const bool isHovered = index == hovered;
    const auto side = bounds.getWidth();
    const auto x = (float) bounds.getX();
    const auto y = (float) bounds.getY();
    const auto c = (float) side;

    g.setColour (juce::Colour (isHovered ? tone3000Colours::cardHover : tone3000Colours::card));
    g.fillRoundedRectangle (bounds.toFloat(), 8.0f);
    g.setColour (juce::Colour (isHovered ? tone3000Colours::accent : tone3000Colours::cardOutline));
    // Inset by half a pixel so the 1 pixel outline lands on whole pixels. It is 1 pixel smaller
    // than the card in both directions, so side + 60 becomes c + 59.
    g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, juce::jmax (c - 1.0f, 0.0f), juce::jmax (c + 59.0f, 0.0f) }, 8.0f, 1.0f);

    // The cache answers at once when it has the picture; otherwise it repaints us later.
    juce::Image picture;

    if (client != nullptr)
        picture = client->images().get (tone.images.isEmpty() ? juce::String() : tone.images[0],
                                        [safeThis = juce::Component::SafePointer<Grid> (this)] (juce::Image)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->repaint();
                                        });

    // The picture is a square inset by 5 pixels on each side of the card.
    const auto pictureSide = juce::jmax (c - 10.0f, 0.0f);
    drawTonePicture (g, picture, { x + 5.0f, y + 5.0f, pictureSide, pictureSide }, tone.gear, 6.0f);

    // Gear chip; a format the program cannot load says so in orange. A narrowed column's
    // cards break a long one into two lines.
    const bool loadable = isLoadableTone (tone);
    const auto chipFont = uiFont (10.5f, juce::Font::bold);
    // The chip starts 6 pixels inside the picture and may reach 6 pixels from its other edge. On a
    // 100 pixel card that allows 78 pixels.
    const auto widestChip = juce::jmax (c - 10.0f, 0.0f) - 12.0f;
    const auto lines = chipLines (tone, chipFont, widestChip);

    float widestLine = 0.0f;
    for (const auto& line : lines)
        widestLine = juce::jmax (widestLine, std::ceil (chipFont.getStringWidthFloat (line)));

    // The widest line plus its padding, but never wider than the room allowed or below 0.
    const auto chipWidth = juce::jmax (juce::jmin (widestLine + 14.0f, widestChip), 0.0f);
    const auto lineHeight = 14.0f;
    // 18 pixels for one line, 32 for two.
    const auto chipHeight = 4.0f + lineHeight * (float) lines.size();

    g.setColour (juce::Colour (tone3000Colours::chip));
    g.fillRoundedRectangle ({ x + 11.0f, y + 11.0f, chipWidth, chipHeight }, 9.0f);
    g.setColour (juce::Colour (loadable ? tone3000Colours::gold : tone3000Colours::error));
    g.setFont (chipFont);
    for (int i = 0; i < lines.size(); ++i)
        g.drawText (lines[i],
                    juce::Rectangle<float> (x + 18.0f, y + 13.0f + lineHeight * (float) i, juce::jmax (chipWidth - 14.0f, 0.0f), lineHeight),
                    juce::Justification::centredLeft,
                    true);

    // Title.
    g.setColour (juce::Colours::white);
    g.setFont (uiFont (12.5f, juce::Font::bold));
    // The title sits right under the picture, up to two lines in 32 pixels, squeezed to no less
    // than 0.85.
    g.drawFittedText (tone.title, { bounds.getX() + 8, bounds.getY() + side + 2, juce::jmax (side - 16, 0), 32 }, juce::Justification::topLeft, 2, 0.85f);

    // Bottom line: the file count at the right, the creator in the rest.
    auto line = juce::Rectangle<float> (x + 8.0f, y + c + 34.0f, juce::jmax (c - 16.0f, 0.0f), 16.0f);
    const auto lineFont = uiFont (11.0f);
    const auto count = countLabel (tone);
    g.setFont (lineFont);
    g.setColour (juce::Colour (tone3000Colours::muted));
    // The count's width is measured and capped at the line, then cut from the right so the creator
    // text cannot overlap it.
    g.drawText (count, line.removeFromRight (juce::jmin (std::ceil (lineFont.getStringWidthFloat (count)) + 2.0f, line.getWidth())), juce::Justification::centredRight, true);

    const auto creator = tone.verified ? tone.creator + juce::String::fromUTF8 (" ✓") : tone.creator;
    g.setColour (juce::Colour (tone3000Colours::link));
    g.drawText (creator, line, juce::Justification::centredLeft, true);
}

void Tone3000Panel::Grid::mouseMove (const juce::MouseEvent& event)
{
    const auto index = indexAt (event.getPosition());

    if (index != hovered)
    {
        hovered = index;
        repaint();
    }

    // The cursor is set on every move, and the repaint happens only when the hovered card changes.
    setMouseCursor (index >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void Tone3000Panel::Grid::mouseExit (const juce::MouseEvent&)
{
    // Leaving the grid clears the hovered card.
    hovered = -1;
    repaint();
}

void Tone3000Panel::Grid::mouseUp (const juce::MouseEvent& event)
{
    const auto index = indexAt (event.getPosition());

    // A copy of the tone is passed, so the callback does not depend on the tones array staying
    // unchanged.
    if (index >= 0 && onPick)
        onPick (t3k::Tone (tones[index]));
}
