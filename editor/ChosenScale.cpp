#include "editor/ChosenScale.h"

double ChosenScale::scaleToKeep (juce::Rectangle<int> size, int designWidth) const noexcept
{
    if (lowered.has_value() && size.withZeroOrigin() == heldSize)
        return *lowered;

    return size.getWidth() > 0 && designWidth > 0 ? (double) size.getWidth() / (double) designWidth : 1.0;
}

void ChosenScale::noteChange (double scale, juce::Rectangle<int> size, int designWidth) noexcept
{
    // The width the scale asks for, rounded as the size rules round it.
    if (size.getWidth() < juce::roundToInt (designWidth * scale))
    {
        lowered = scale;
        heldSize = size.withZeroOrigin();
    }
    else
    {
        lowered.reset();
        heldSize = {};
    }
}
