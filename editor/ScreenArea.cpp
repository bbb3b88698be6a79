/*
 * Gives the displays' user areas, taken from the innermost test override when one lives, else from
 * the framework's list with the main display first. pick() chooses the display for a rectangle by
 * largest overlap, else by nearest distance. Watch compares userAreas() with its last copy every
 * 500 ms and calls onChange on any difference. ScopedOverride swaps a function-local optional and
 * puts the previous value back when it ends, which makes overrides nest.
 */
#include "editor/ScreenArea.h"

#include <limits>
#include <utility>

namespace
{
/** The displays that stand in for the system's, while an override lives. */
std::optional<std::vector<juce::Rectangle<int>>>& overridingAreas()
{
    // An empty optional means no override is in place.
    static std::optional<std::vector<juce::Rectangle<int>>> areas;
    return areas;
}

juce::int64 surfaceOf (juce::Rectangle<int> area) noexcept
{
    // 64-bit, since the product of two int sides can pass the int range: 50000 by 50000 is 2.5
    // billion.
    return (juce::int64) area.getWidth() * (juce::int64) area.getHeight();
}
} // namespace

//==============================================================================
std::vector<juce::Rectangle<int>> ScreenArea::userAreas()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto& areas = overridingAreas(); areas.has_value())
        return *areas;

    std::vector<juce::Rectangle<int>> areas;
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (const auto* main = displays.getPrimaryDisplay())
        areas.push_back (main->userArea);

    // The primary display was added first, so it is skipped here and not listed twice.
    for (const auto& display : displays.displays)
        if (! display.isMain)
            areas.push_back (display.userArea);

    return areas;
}

juce::Rectangle<int> ScreenArea::userAreaFor (juce::Rectangle<int> area)
{
    return pick (userAreas(), area);
}

juce::Rectangle<int> ScreenArea::windowAreaOf (const juce::Component& component)
{
    const auto* window = component.getTopLevelComponent();
    auto area = window->getScreenBounds();

    // Only a window on the desktop has a peer whose native frame can be added; otherwise the
    // component's own screen bounds are used.
    if (window->isOnDesktop())
        if (const auto* peer = window->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                area = frame->addedTo (area);

    return area;
}

juce::Rectangle<int> ScreenArea::pick (const std::vector<juce::Rectangle<int>>& areas, juce::Rectangle<int> area) noexcept
{
    const juce::Rectangle<int>* best = nullptr;
    juce::int64 bestOverlap = 0;

    // The strict > keeps the earlier of two equal overlaps, so an area split evenly between the
    // main display and another gets the main one.
    for (const auto& candidate : areas)
        if (const auto overlap = surfaceOf (candidate.getIntersection (area)); overlap > bestOverlap)
        {
            best = &candidate;
            bestOverlap = overlap;
        }

    if (best != nullptr)
        return *best;

    // Nothing of the area lies on a display (or it has no size): the nearest display.
    const auto centre = area.getCentre().toFloat();
    auto bestDistance = std::numeric_limits<float>::max();

    // The distance is from the centre to the nearest point of each display: 0 when the centre lies
    // inside it, which happens for an area with no size.
    for (const auto& candidate : areas)
        if (const auto distance = candidate.toFloat().getConstrainedPoint (centre).getDistanceFrom (centre); distance < bestDistance)
        {
            best = &candidate;
            bestDistance = distance;
        }

    return best != nullptr ? *best : juce::Rectangle<int>();
}

//==============================================================================
ScreenArea::Watch::Watch()
    : last (userAreas())
{
    // 500 ms gives the two checks a second.
    startTimer (500);
}

ScreenArea::Watch::~Watch()
{
    stopTimer();
}

void ScreenArea::Watch::timerCallback()
{
    auto now = userAreas();
    // Vector equality compares every rectangle in order, so displays that merely swap places count
    // as a change.
    if (now == last)
        return;

    last = std::move (now);
    if (onChange != nullptr)
        onChange();
}

//==============================================================================
ScreenArea::ScopedOverride::ScopedOverride (std::vector<juce::Rectangle<int>> userAreas)
{
    JUCE_ASSERT_MESSAGE_THREAD
    previous = std::exchange (overridingAreas(), std::move (userAreas));
}

ScreenArea::ScopedOverride::~ScopedOverride()
{
    overridingAreas() = std::move (previous);
}
