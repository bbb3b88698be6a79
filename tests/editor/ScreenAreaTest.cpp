/*
 * Tests the ScreenArea helpers. pick chooses, among given display areas, the one that holds most
 * of an area, or the nearest when none does. ScopedOverride replaces what userAreas and
 * userAreaFor report, and nested overrides end in reverse, each restoring the one before. Without
 * an override the system's displays are reported, the primary one first. windowAreaOf gives the
 * area of a component's top-level window on the screen.
 */
#include "editor/ScreenArea.h"
#include "DisplayAtoms.h"

#include <gtest/gtest.h>

namespace
{
using Areas = std::vector<juce::Rectangle<int>>;

// Two side-by-side displays of different heights, meeting at x 1600.
const juce::Rectangle<int> leftDisplay (0, 0, 1600, 1000);
const juce::Rectangle<int> rightDisplay (1600, 0, 1920, 1080);

TEST (ScreenArea, PicksTheDisplayThatHoldsMostOfAnArea)
{
    const Areas both { leftDisplay, rightDisplay };

    EXPECT_EQ (ScreenArea::pick (both, { 100, 100, 800, 600 }), leftDisplay);
    EXPECT_EQ (ScreenArea::pick (both, { 1700, 100, 800, 600 }), rightDisplay);

    // Across the edge: 500 pixels wide on the left, 700 on the right.
    EXPECT_EQ (ScreenArea::pick (both, { 1100, 100, 1200, 600 }), rightDisplay);
    // From 900 to 2100: 700 pixels on the left (900 to 1600), 500 on the right.
    EXPECT_EQ (ScreenArea::pick (both, { 900, 100, 1200, 600 }), leftDisplay);

    // Off every display, or without a size: the nearest one.
    EXPECT_EQ (ScreenArea::pick (both, { 4000, 200, 300, 300 }), rightDisplay);
    EXPECT_EQ (ScreenArea::pick (both, { -900, -900, 300, 300 }), leftDisplay);
    // An empty area at x 1500 lies in the left display's span; one at 1700 lies in the right's.
    EXPECT_EQ (ScreenArea::pick (both, { 1500, 500, 0, 0 }), leftDisplay);
    EXPECT_EQ (ScreenArea::pick (both, { 1700, 500, 0, 0 }), rightDisplay);

    // With no displays the result is an empty rectangle.
    EXPECT_TRUE (ScreenArea::pick ({}, { 0, 0, 100, 100 }).isEmpty());
}

TEST (ScreenArea, OverridesNestAndEndInReverseOrder)
{
    kgmtest::prepareDisplayForWindows();
    // The areas before any override, to compare against once both overrides have ended.
    const auto system = ScreenArea::userAreas();

    {
        const ScreenArea::ScopedOverride outer ({ leftDisplay, rightDisplay });
        EXPECT_EQ (ScreenArea::userAreas(), (Areas { leftDisplay, rightDisplay }));
        EXPECT_EQ (ScreenArea::userAreaFor ({ 2000, 10, 50, 50 }), rightDisplay);

        {
            // The inner override's single area is reported even for an area that lies outside it.
            const ScreenArea::ScopedOverride inner ({ { 0, 0, 800, 600 } });
            EXPECT_EQ (ScreenArea::userAreaFor ({ 2000, 10, 50, 50 }), juce::Rectangle<int> (0, 0, 800, 600));
        }

        // Ending the inner override restores the outer one's areas, not the system's.
        EXPECT_EQ (ScreenArea::userAreas(), (Areas { leftDisplay, rightDisplay }));
    }

    EXPECT_EQ (ScreenArea::userAreas(), system);
}

TEST (ScreenArea, WithoutAnOverrideTheSystemsDisplays)
{
    if (! kgmtest::prepareDisplayForWindows())
        GTEST_SKIP() << "no display";

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    ASSERT_NE (displays.getPrimaryDisplay(), nullptr);

    const auto areas = ScreenArea::userAreas();
    // One user area for each display.
    ASSERT_EQ (areas.size(), (size_t) displays.displays.size());
    EXPECT_EQ (areas.front(), displays.getPrimaryDisplay()->userArea);
}

TEST (ScreenArea, TheAreaOfAWindowIsItsTopLevelComponentsOnTheScreen)
{
    if (! kgmtest::prepareDisplayForWindows())
        GTEST_SKIP() << "no display";

    juce::Component inner;
    inner.setSize (200, 100);
    // A component that is not on the desktop gives its own bounds at the origin.
    EXPECT_EQ (ScreenArea::windowAreaOf (inner), juce::Rectangle<int> (0, 0, 200, 100));

    juce::DocumentWindow window ("window", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setContentNonOwned (&inner, true);
    window.setTopLeftPosition (120, 80);

    // The window with its title bar (and the frame a window manager may add around it).
    const auto area = ScreenArea::windowAreaOf (inner);
    EXPECT_TRUE (area.contains (window.getScreenBounds())) << area.toString();
    EXPECT_GE (area.getHeight(), inner.getHeight() + window.getTitleBarHeight()) << area.toString();
    // The window and its content report the same area.
    EXPECT_EQ (area, ScreenArea::windowAreaOf (window));

    // The content is held non-owned; clearing it detaches it before the window is destroyed.
    window.clearContentComponent();
}
} // namespace
