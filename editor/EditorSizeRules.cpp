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
            const int smallestHeight = (int) std::ceil (designHeight * smallestScale - 1.0e-9);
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
