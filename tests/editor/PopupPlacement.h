#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace kgmtest
{
class FakePointer;

/** Where pop-ups may lie on the test's display, and where the open ones lie, as the X server
    has it (not as the framework computes it). Message thread. */
namespace PopupPlacement
{
/** The work area the desktop publishes now, on the screen; the whole screen without one. */
[[nodiscard]] juce::Rectangle<int> workArea();

/** Whether the framework's main display has taken the published work area as its user area. */
[[nodiscard]] bool frameworkSeesTheWorkArea();

/** The open pop-up menu windows (a menu and its open sub-menus), in the order they opened. */
[[nodiscard]] std::vector<juce::Component*> openMenuWindows();

/** The open menu windows once there are `count` of them (at most ten seconds); empty if not. */
[[nodiscard]] std::vector<juce::Component*> waitForMenuWindows (size_t count = 1);

/** The area the native window of a component on the desktop covers on the screen; empty when
    it has none. */
[[nodiscard]] juce::Rectangle<int> nativeWindowArea (const juce::Component& window);

/** Whether an open menu window lies inside `area`: its native window, and the part of each of
    its items that shows in it. Each item shows wholly (to a pixel of rounding) unless the menu
    scrolls. */
[[nodiscard]] ::testing::AssertionResult menuLiesInside (const juce::Component& menuWindow, juce::Rectangle<int> area);

/** Whether the menu window's content is longer than the window, so that it scrolls. */
[[nodiscard]] bool scrolls (const juce::Component& menuWindow);

/** Whether a menu that scrolls shows its last item and then its first wholly inside its
    window and `area` while the pointer rests on its lower and then its upper scroll arrow, as
    a player's hand does. A menu that does not scroll passes at once. */
[[nodiscard]] ::testing::AssertionResult scrollArrowsReachEveryItem (juce::Component& menuWindow, juce::Rectangle<int> area, FakePointer& pointer);

/** Whether one menu opens (within ten seconds) and keeps inside `area`, every item in reach
    of its scroll arrows, as menuLiesInside() and scrollArrowsReachEveryItem() tell; the menu
    is closed afterwards. */
[[nodiscard]] ::testing::AssertionResult theMenuThatOpensKeepsInside (juce::Rectangle<int> area, FakePointer& pointer);

/** Closes every open menu; false if one is still open after five seconds. */
bool closeMenus();

/** The tooltip window that shows, on the desktop or inside a window, or null. */
[[nodiscard]] juce::TooltipWindow* shownTooltip();
} // namespace PopupPlacement
} // namespace kgmtest
