#include "editor/BlockBarScroll.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
BlockBarScroll scrollOf (int content, int view, int offset = 0)
{
    BlockBarScroll scroll;
    scroll.setWidths (content, view);
    scroll.scrollTo (offset);
    return scroll;
}
} // namespace

TEST (BlockBarScroll, StaysWithinTheContentAndAtZeroWhileItFits)
{
    auto scroll = scrollOf (1208, 1208);
    EXPECT_FALSE (scroll.canScroll());
    EXPECT_FALSE (scroll.scrollTo (50));
    EXPECT_EQ (scroll.getOffset(), 0);

    // Narrower content counts as the view's width.
    scroll.setWidths (300, 1208);
    EXPECT_EQ (scroll.getContentWidth(), 1208);
    EXPECT_FALSE (scroll.canScroll());

    scroll.setWidths (2426, 1208);
    EXPECT_TRUE (scroll.canScroll());
    EXPECT_EQ (scroll.maxOffset(), 1218);
    EXPECT_TRUE (scroll.scrollTo (5000));
    EXPECT_EQ (scroll.getOffset(), 1218);
    EXPECT_TRUE (scroll.scrollBy (-2000));
    EXPECT_EQ (scroll.getOffset(), 0);
    EXPECT_FALSE (scroll.scrollBy (-1));

    // Content that shrinks pulls the offset back.
    scroll.scrollTo (1000);
    scroll.setWidths (1500, 1208);
    EXPECT_EQ (scroll.getOffset(), 292);
    scroll.setWidths (1000, 1208);
    EXPECT_EQ (scroll.getOffset(), 0);
}

TEST (BlockBarScroll, RevealsASpanWithTheLeastScroll)
{
    struct Row
    {
        int offset, start, end, expected;
    };

    // View 1208 wide over content 2426 (offsets 0 .. 1218); 14 pixels to spare at each side.
    const Row rows[] = {
        { 0, 38, 122, 0 },          // shown whole already
        { 0, 1150, 1234, 40 },      // past the right edge: its end comes to 1194
        { 0, 2314, 2398, 1204 },    // the last tile
        { 1218, 2350, 2426, 1218 }, // near the content's end: the offset cannot pass it
        { 1000, 500, 584, 486 },    // left of the view: its start comes to 14
        { 600, 10, 94, 0 },         // near the content's start
        { 600, 700, 2100, 686 },    // wider than the view: its start shows
        { 300, 300, 384, 286 },     // at the very edge: a margin is kept
    };

    for (const auto& row : rows)
    {
        auto scroll = scrollOf (2426, 1208, row.offset);
        scroll.reveal ({ row.start, row.end });
        EXPECT_EQ (scroll.getOffset(), row.expected) << row.offset << ": " << row.start << ".." << row.end;

        // An independent check: the span lies in the view unless it is wider than the view.
        if (row.end - row.start <= 1208 - 28)
        {
            EXPECT_GE (row.start - scroll.getOffset(), 0);
            EXPECT_LE (row.end - scroll.getOffset(), 1208);
        }
    }
}

TEST (BlockBarScroll, ADragRestingNearAnEdgeScrollsTowardIt)
{
    auto scroll = scrollOf (2426, 1208, 600);

    struct Row
    {
        int x, expected;
    };

    const Row rows[] = {
        { 0, -20 },   // at the left edge: the largest step
        { 24, -10 },  // half way into the zone
        { 47, -1 },   // the zone's inner border: the smallest step
        { 48, 0 },    // outside the zone
        { 600, 0 },   // the middle
        { 1159, 0 },  // outside the right zone
        { 1160, 1 },  // inside it
        { 1207, 20 }, // at the right edge
        { -5, 0 },    // outside the view
        { 1208, 0 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (scroll.edgeStep (row.x), row.expected) << row.x;

    // Where the content ends on a side, that side does not scroll.
    EXPECT_EQ (scrollOf (2426, 1208, 0).edgeStep (5), 0);
    EXPECT_EQ (scrollOf (2426, 1208, 1218).edgeStep (1200), 0);
    EXPECT_EQ (scrollOf (1208, 1208, 0).edgeStep (1200), 0);
}

TEST (BlockBarScroll, WheelDistances)
{
    struct Row
    {
        float deltaX, deltaY;
        int expected;
    };

    // One notch of an X11 wheel is 50/256 of a unit; a unit is 224 pixels.
    const Row rows[] = {
        { 0.0f, -50.0f / 256.0f, 44 },  // wheel down: toward the end
        { 0.0f, 50.0f / 256.0f, -44 },  // wheel up: toward the start
        { -0.5f, 0.0f, 112 },           // sideways movement
        { -0.5f, 0.25f, 112 },          // the sideways part wins
        { 0.0f, -0.0001f, 1 },          // the finest movement still moves
        { 0.0f, 0.0f, 0 },
        { 0.0f, std::numeric_limits<float>::quiet_NaN(), 0 },
        { 0.0f, -1.0e30f, 100000 },     // bounded
    };

    for (const auto& row : rows)
        EXPECT_EQ (BlockBarScroll::wheelDistance (row.deltaX, row.deltaY), row.expected) << row.deltaX << ", " << row.deltaY;
}
