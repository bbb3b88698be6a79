#include "editor/EditorSizeRules.h"

#include <cmath>

namespace
{
/** The width of the design's aspect ratio for `height`, rounded as the framework's constrainer
    rounds it. A design wider than high gives a pair whose height the constrainer derives back
    from the width unchanged, so that a window held at it stays there. */
int widthForHeight (int height, int designWidth, int designHeight) noexcept
{
    return juce::roundToInt (height * ((double) designWidth / (double) designHeight));
}

/** The height a design of `designHeight` takes at the smallest scale, whole pixels. */
int smallestHeightOf (int designHeight) noexcept
{
    return (int) std::ceil (designHeight * EditorSizeRules::smallestScale - 1.0e-9);
}
} // namespace

EditorSizeRules::EditorSizeRules (int designWidthToUse, int designHeightToUse, int roomWidth, int roomHeight) noexcept
    : designWidth (juce::jmax (1, designWidthToUse))
    , designHeight (juce::jmax (1, designHeightToUse))
    , minimumWidth (designWidth * 3 / 4)
    , minimumHeight (designHeight * 3 / 4)
    , maximumWidth (designWidth * 2)
    , maximumHeight (designHeight * 2)
{
    if (roomWidth > 0 && roomHeight > 0)
    {
        // The largest size of the design's aspect ratio that fits the room, each side cut to
        // whole pixels, so that the other side derived from it fits as well.
        const auto widthForRoomHeight = (juce::int64) roomHeight * designWidth / designHeight;
        const auto heightForRoomWidth = (juce::int64) roomWidth * designHeight / designWidth;
        const auto fittingWidth = (int) juce::jmin ((juce::int64) roomWidth, widthForRoomHeight);
        const auto fittingHeight = (int) juce::jmin ((juce::int64) roomHeight, heightForRoomWidth);

        if (fittingWidth >= minimumWidth && fittingHeight >= minimumHeight)
        {
            maximumWidth = juce::jmin (maximumWidth, fittingWidth);
            maximumHeight = juce::jmin (maximumHeight, fittingHeight);
        }
        else
        {
            // A room below the lower limits: the window takes the one size that fits it (as
            // far as the texts stay readable), from its height, which the width follows.
            const int smallestHeight = smallestHeightOf (designHeight);
            minimumHeight = maximumHeight = juce::jmax (fittingHeight, smallestHeight);
            minimumWidth = maximumWidth = widthForHeight (minimumHeight, designWidth, designHeight);
        }
    }
}

juce::Rectangle<int> EditorSizeRules::sizeForScale (double scale) const noexcept
{
    if (! std::isfinite (scale) || scale <= 0.0)
        scale = 1.0;

    const auto largestScale = juce::jmin ((double) maximumWidth / designWidth, (double) maximumHeight / designHeight);
    const auto fittedScale = juce::jmin (scale, largestScale);

    return { juce::jlimit (minimumWidth, maximumWidth, juce::roundToInt (designWidth * fittedScale)),
             juce::jlimit (minimumHeight, maximumHeight, juce::roundToInt (designHeight * fittedScale)) };
}

bool EditorSizeRules::allows (int width, int height) const noexcept
{
    return width >= minimumWidth && width <= maximumWidth && height >= minimumHeight && height <= maximumHeight;
}

int EditorSizeRules::columnWidthFor (int baseWidth, int designHeight, int wantedWidth, int narrowestWidth, int roomWidth) noexcept
{
    narrowestWidth = juce::jlimit (0, juce::jmax (0, wantedWidth), narrowestWidth);
    if (roomWidth <= 0 || baseWidth <= 0 || designHeight <= 0)
        return wantedWidth;

    // At the smallest scale the window is smallestHeight high and as wide as the ratio makes
    // it (widthForHeight): the widest design whose width there fits the room, rounded up or
    // exact, so that the scale the width gives the design is not below the smallest either.
    const int height = smallestHeightOf (designHeight);
    const auto fits = [&] (juce::int64 width)
    {
        const auto windowWidth = widthForHeight (height, (int) width, designHeight);
        return windowWidth <= roomWidth && (juce::int64) windowWidth * designHeight >= (juce::int64) height * width;
    };

    auto widest = juce::jmin ((juce::int64) baseWidth + wantedWidth, ((juce::int64) roomWidth + 1) * designHeight / height);
    while (widest > baseWidth && ! fits (widest))
        --widest;

    return (int) juce::jlimit ((juce::int64) narrowestWidth, (juce::int64) wantedWidth, widest - baseWidth);
}
