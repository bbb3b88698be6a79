#include "editor/BlockBarScroll.h"

namespace
{
/** Pixels per wheel unit: the framework's wheel units and its viewports' single step. */
constexpr float wheelPixelsPerUnit = 14.0f * 16.0f;
} // namespace

void BlockBarScroll::setWidths (int contentWidth, int viewWidth) noexcept
{
    view = juce::jmax (0, viewWidth);
    content = juce::jmax (view, contentWidth);
    scrollTo (offset);
}

int BlockBarScroll::maxOffset() const noexcept
{
    return juce::jmax (0, content - view);
}

bool BlockBarScroll::scrollTo (int newOffset) noexcept
{
    const int clamped = juce::jlimit (0, maxOffset(), newOffset);
    const bool moved = clamped != offset;
    offset = clamped;
    return moved;
}

bool BlockBarScroll::reveal (juce::Range<int> span) noexcept
{
    // The least offset that shows the span's end, then the greatest that shows its start:
    // the start wins when both cannot hold.
    int wanted = juce::jmax (offset, span.getEnd() + revealMargin - view);
    wanted = juce::jmin (wanted, span.getStart() - revealMargin);
    return scrollTo (wanted);
}

int BlockBarScroll::edgeStep (int viewX) const noexcept
{
    if (viewX < 0 || viewX >= view)
        return 0;

    // Depth into the zone, 1 at its inner border up to edgeZone at the edge itself.
    auto stepFor = [] (int distanceFromEdge)
    {
        const int depth = edgeZone - distanceFromEdge;
        return juce::jmax (1, depth * maxEdgeStep / edgeZone);
    };

    if (viewX < edgeZone && offset > 0)
        return -stepFor (viewX);

    const int fromRight = view - 1 - viewX;
    if (fromRight < edgeZone && offset < maxOffset())
        return stepFor (fromRight);

    return 0;
}

int BlockBarScroll::wheelDistance (float deltaX, float deltaY) noexcept
{
    const float delta = deltaX != 0.0f ? deltaX : deltaY;
    if (delta == 0.0f || ! std::isfinite (delta))
        return 0;

    // At least a pixel, so that the finest wheels still move the rows.
    const float pixels = juce::jlimit (-100000.0f, 100000.0f, -delta * wheelPixelsPerUnit);
    return juce::roundToInt (pixels < 0.0f ? juce::jmin (pixels, -1.0f) : juce::jmax (pixels, 1.0f));
}
