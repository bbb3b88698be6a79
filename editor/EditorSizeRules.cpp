#include "editor/EditorSizeRules.h"

#include <cmath>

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

        maximumWidth = (int) juce::jmin ((juce::int64) maximumWidth, (juce::int64) roomWidth, widthForRoomHeight);
        maximumHeight = (int) juce::jmin ((juce::int64) maximumHeight, (juce::int64) roomHeight, heightForRoomWidth);
    }

    maximumWidth = juce::jmax (maximumWidth, minimumWidth);
    maximumHeight = juce::jmax (maximumHeight, minimumHeight);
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
