/*
 * Paints one block tile in layers, each drawn over the last: a vertical gradient card, a 4-pixel
 * stripe in the type's colour at the left edge, the outline, the on/off dot, an optional capture
 * picture at the right, and last the two text lines from BlockTileText. The picture is looked for
 * only on tiles at least 110 pixels wide, and when there is one it takes 42 pixels from the text's
 * width. Text is skipped once no width is left for it. A missing file that is neither loaded nor
 * loading turns the title red.
 */
#include "editor/BlockTilePainter.h"

#include "editor/BlockTileText.h"
#include "editor/UiFont.h"
#include "tone3000/CaptureInfo.h"

namespace
{
const juce::Colour cardTop { 0xff12386e };
const juce::Colour cardBottom { 0xff061430 };
const juce::Colour frameBlue { 0xff2f5f9e };
const juce::Colour missingRed { 0xffff8a7a };
const juce::Colour dimText { 0xffa9bbd6 };
const juce::Colour lightBlue { 0xff8fd0ff };

constexpr float cornerSize = 7.0f;
constexpr int minPictureTileWidth = 110;

/** The capture picture of a catalogue download in an amp or cab block; null otherwise. */
juce::Image capturePicture (const BlockBarLayout::Tile& tile, const kgm::Block& block, const kgm::AmpEngine& engine)
{
    // `tile.type` is a plain int. The capture info is read from `block.file` on every paint, and
    // only for an amp or cab whose file the engine reports as loaded. Anything else yields a null
    // image, which the caller rejects with `isValid()`.
    const auto type = (kgm::BlockType) tile.type;
    if ((type != kgm::BlockType::amp && type != kgm::BlockType::cab) || ! engine.hasFile (tile.id))
        return {};

    return t3k::readCaptureInfo (juce::File (block.file)).picture();
}

void paintPicture (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area, bool on)
{
    if (area.isEmpty())
        return;

    // The saved state restores the clip and the opacity on return, so the rounded clip and the 0.4
    // opacity of a switched-off block do not reach the text drawn afterwards.
    const juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (area, 4.0f);
    g.reduceClipRegion (clip);
    g.setOpacity (on ? 1.0f : 0.4f);
    // `fillDestination` with `centred` scales the picture to cover the whole area and crops what
    // overflows; the rounded clip then trims the corners.
    g.drawImage (picture, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
}
} // namespace

juce::Colour BlockTilePainter::typeColour (int type) noexcept
{
    // `default` catches `eq` and any int outside the enum, so every value gets a colour.
    switch ((kgm::BlockType) type)
    {
        case kgm::BlockType::amp:
            return juce::Colour (0xffff7a2a);
        case kgm::BlockType::cab:
            return juce::Colour (0xff2aa7ff);
        case kgm::BlockType::delay:
            return juce::Colour (0xffb07cff);
        case kgm::BlockType::reverb:
            return juce::Colour (0xff3fd0d4);
        case kgm::BlockType::eq:
        default:
            return juce::Colour (0xff4fd18b);
    }
}

void BlockTilePainter::paint (juce::Graphics& g, const BlockBarLayout::Tile& tile, const kgm::Block& block, const kgm::AmpEngine& engine, bool selected)
{
    const auto bounds = tile.bounds;
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto colour = typeColour (tile.type);
    const bool on = block.on;

    g.setGradientFill (juce::ColourGradient::vertical (cardTop, (float) y, cardBottom, (float) (y + h)));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    g.setColour (colour.withAlpha (on ? 0.9f : 0.35f));
    g.fillRoundedRectangle (juce::Rectangle<int> (x, y, 4, h).toFloat(), 2.0f);

    // The half-pixel inset puts the 1-pixel stroke on pixel centres. `jmax` keeps the size
    // non-negative for a tile with no width or height.
    const juce::Rectangle<float> outline ((float) x + 0.5f, (float) y + 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1));
    g.setColour (selected ? juce::Colours::white : frameBlue);
    g.drawRoundedRectangle (outline, cornerSize, selected ? 2.0f : 1.0f);

    const auto dot = BlockBarLayout::dotBounds (tile);
    g.setColour (on ? colour : cardBottom);
    g.fillEllipse (dot);
    g.setColour (on ? colour.brighter (0.4f) : frameBlue);
    g.drawEllipse (dot, 1.2f);

    // The text starts 30 pixels in, past the stripe and the dot, and 36 is those 30 plus a 6-pixel
    // right margin. For example, w = 160 gives a text width of 124; with a picture, side = 46, the
    // picture spans x + 119 to x + 155, and the text keeps 124 − 42 = 82.
    const int textX = x + 30, textY = y + 5;
    int textWidth = juce::jmax (0, w - 36);
    const int textHeight = juce::jmax (0, h - 10);

    if (w >= minPictureTileWidth)
    {
        if (const auto picture = capturePicture (tile, block, engine); picture.isValid())
        {
            const int side = juce::jmin (w, 46);
            const juce::Rectangle<int> area (x + w - side + 5, y + 5, juce::jmax (0, side - 10), juce::jmax (0, h - 10));
            paintPicture (g, picture, area.toFloat(), on);
            // `jmin` stops the width from going below zero on a narrow text area.
            textWidth -= juce::jmin (textWidth, 42);
        }
    }

    if (textWidth <= 0)
        return;

    // A file that is loading is not counted as missing; its title is then the loading hint in the
    // normal colour.
    const bool missing = block.missingFile.isNotEmpty() && ! engine.hasFile (tile.id) && ! engine.isLoading (tile.id);
    const int titleHeight = juce::jmin (textHeight, 19);

    g.setColour (missing ? missingRed : (on ? juce::Colours::white : dimText));
    g.setFont (uiFont (13.0f, juce::Font::bold));
    // One line, squeezed down to 75% width before it is cut short.
    g.drawFittedText (BlockTileText::title (engine, tile.id), textX, textY, textWidth, titleHeight, juce::Justification::centredLeft, 1, 0.75f);

    g.setColour (on ? lightBlue : dimText.withAlpha (0.7f));
    g.setFont (uiFont (11.0f, juce::Font::plain));
    g.drawFittedText (BlockTileText::subtitle (engine, tile.id, (kgm::BlockType) tile.type), textX, textY + titleHeight, textWidth, textHeight - titleHeight, juce::Justification::centredLeft, 1, 0.8f);
}
