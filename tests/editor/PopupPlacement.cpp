/*
 * Helpers that check, on X11, where a JUCE popup menu actually lands on screen. Visible menu
 * windows are found among the desktop components by type name, and each window's native position
 * and size are read from the X server through a connection of the tests' own. Each window and its
 * visible items are then compared against a work area taken from the panel's screen and published
 * work area. For menus that overflow, a fake pointer rests on the scroll arrows until the last and
 * then the first item shows wholly inside. theMenuThatOpensKeepsInside chains these steps: wait
 * for exactly one menu, check it, scroll both ways, check again, then close it.
 */
#include "PopupPlacement.h"

#include "DesktopPanel.h"
#include "support/FakePointer.h"
#include "support/MessagePump.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <X11/Xlib.h>

namespace kgmtest::PopupPlacement
{
namespace
{
/** A connection of the tests' own to the display: open from the first look until the process
    ends. */
Display* connection()
{
    // The static local is initialised once on first call and never closed, so every later call
    // reuses it.
    static Display* const display = []() -> Display*
    {
        const char* const name = std::getenv ("DISPLAY");
        // Opens only when DISPLAY is set and non-empty; otherwise the null result makes
        // nativeWindowArea return an empty rectangle.
        return name != nullptr && *name != 0 ? XOpenDisplay (nullptr) : nullptr;
    }();
    return display;
}

/** The menu's items (section headers and separators too), from the top down. */
std::vector<juce::Component*> itemsOf (const juce::Component& menuWindow)
{
    std::vector<juce::Component*> items;
    for (auto* child : menuWindow.getChildren())
        if (juce::String (typeid (*child).name()).contains ("ItemComponent"))
            items.push_back (child);

    // Sorted by vertical position, so front() is the top item and back() the bottom one; scrolls
    // and the scroll checks rely on this.
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b)
               { return a->getY() < b->getY(); });
    return items;
}

/** Whether a component lies wholly inside its native window and `area` on the screen. */
bool showsWhollyInside (const juce::Component& item, juce::Rectangle<int> window, juce::Rectangle<int> area)
{
    const auto bounds = item.getScreenBounds();
    return window.contains (bounds) && area.contains (bounds);
}

juce::String describe (const juce::Component& item)
{
    return item.getScreenBounds().toString();
}
} // namespace

juce::Rectangle<int> workArea()
{
    const auto screen = DesktopPanel::screenArea();
    // Without a published work area the whole screen is used; the intersection clips any published
    // area that extends past the screen.
    return DesktopPanel::publishedWorkArea().value_or (screen).getIntersection (screen);
}

bool frameworkSeesTheWorkArea()
{
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // False when there is no primary display.
    return main != nullptr && main->userArea == workArea();
}

std::vector<juce::Component*> openMenuWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->isVisible() && juce::String (typeid (*c).name()).contains ("MenuWindow"))
            windows.push_back (c);
    return windows;
}

std::vector<juce::Component*> waitForMenuWindows (size_t count)
{
    // Gives up with an empty list if fewer than count menus appear within the 10000 limit.
    if (! pumpUntil ([count]
                     { return openMenuWindows().size() >= count; },
                     10000))
        return {};

    // The window stands where the framework put it once the X server has had the request.
    pumpMessages (50);
    // Queried again, because the set of windows may have changed during the extra pumping.
    return openMenuWindows();
}

juce::Rectangle<int> nativeWindowArea (const juce::Component& window)
{
    auto* display = connection();
    const auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
        return {};

    // The peer's native handle is the X window id.
    const auto handle = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's origin (0, 0) into root coordinates gives its top-left corner on
    // the screen; a failure of either call yields an empty rectangle.
    if (XGetWindowAttributes (display, handle, &attributes) == 0
        || ! XTranslateCoordinates (display, handle, attributes.root, 0, 0, &x, &y, &child))
        return {};

    return { x, y, attributes.width, attributes.height };
}

::testing::AssertionResult menuLiesInside (const juce::Component& menuWindow, juce::Rectangle<int> area)
{
    // Uses the X server's view of the window rather than the framework's bounds.
    const auto window = nativeWindowArea (menuWindow);
    if (window.isEmpty())
        return ::testing::AssertionFailure() << "the menu has no window on the screen";

    if (! area.contains (window))
        return ::testing::AssertionFailure() << "the menu's window covers " << window.toString() << ", outside " << area.toString();

    const auto items = itemsOf (menuWindow);
    if (items.empty())
        return ::testing::AssertionFailure() << "the menu shows no items";

    const bool cut = scrolls (menuWindow);
    int shown = 0;

    for (const auto* item : items)
    {
        const auto bounds = item->getScreenBounds();
        // Only the part of an item that falls inside the window must lie in the area.
        const auto visible = bounds.getIntersection (window);

        // A fully clipped item is acceptable only when the menu scrolls.
        if (visible.isEmpty())
        {
            if (! cut)
                return ::testing::AssertionFailure() << "an item of a menu that does not scroll lies outside its window: " << describe (*item);
            continue;
        }

        // A scaled item and its window are rounded to the screen's pixels apart.
        if (! cut && ! window.expanded (1).contains (bounds))
            return ::testing::AssertionFailure() << "an item covers " << describe (*item) << ", its window " << window.toString();

        if (! area.contains (visible))
            return ::testing::AssertionFailure() << "an item shows at " << visible.toString() << ", outside " << area.toString();

        // Counted only for the success message.
        ++shown;
    }

    return ::testing::AssertionSuccess() << shown << " of " << items.size() << " items show in " << window.toString() << (cut ? ", scrolling" : "");
}

bool scrolls (const juce::Component& menuWindow)
{
    const auto items = itemsOf (menuWindow);
    // Item positions are local to the menu window, so an item above 0 or ending below its height
    // means part of the list is scrolled out of view.
    return ! items.empty() && (items.front()->getY() < 0 || items.back()->getBottom() > menuWindow.getHeight());
}

::testing::AssertionResult scrollArrowsReachEveryItem (juce::Component& menuWindow, juce::Rectangle<int> area, FakePointer& pointer)
{
    if (! scrolls (menuWindow))
        return ::testing::AssertionSuccess() << "the menu does not scroll";

    // The SafePointer becomes null if the menu window is deleted, which the polling and the
    // failure messages check for.
    juce::Component::SafePointer<juce::Component> safe (&menuWindow);

    // The pointer rests inside the arrow's strip at the window's lower or upper edge; the
    // window may change its height while it scrolls, so the pointer follows it.
    const auto restOnArrowUntilShown = [&] (bool lower, bool last)
    {
        return pumpUntil ([&]
                          {
                              if (safe == nullptr)
                                  return true;

                              const auto items = itemsOf (*safe);
                              // 6 pixels inside the lower or upper edge.
                              const auto y = lower ? safe->getHeight() - 6 : 6;
                              pointer.moveTo (safe->localPointToGlobal (juce::Point<int> (safe->getWidth() / 2, y)));
                              // Done once the target item lies wholly inside both the native
                              // window and the area.
                              return ! items.empty() && showsWhollyInside (last ? *items.back() : *items.front(), nativeWindowArea (*safe), area);
                          },
                          20000);
    };

    // First the lower arrow must reveal the last item, then the upper arrow must bring back the
    // first.
    if (! restOnArrowUntilShown (true, true) || safe == nullptr)
        return ::testing::AssertionFailure() << (safe == nullptr ? "the menu closed" : "the lower scroll arrow does not bring the last item into the window: " + describe (*itemsOf (menuWindow).back()) + " in " + nativeWindowArea (menuWindow).toString());

    if (! restOnArrowUntilShown (false, false) || safe == nullptr)
        return ::testing::AssertionFailure() << (safe == nullptr ? "the menu closed" : "the upper scroll arrow does not bring the first item back: " + describe (*itemsOf (menuWindow).front()) + " in " + nativeWindowArea (menuWindow).toString());

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult theMenuThatOpensKeepsInside (juce::Rectangle<int> area, FakePointer& pointer)
{
    const auto menus = waitForMenuWindows();
    // Exactly one open menu is required.
    auto result = menus.size() == 1 ? menuLiesInside (*menus.front(), area)
                                    : ::testing::AssertionFailure() << menus.size() << " menus opened, not one";

    // Each later check runs only if the previous one passed.
    if (result)
        result = scrollArrowsReachEveryItem (*menus.front(), area, pointer);

    // Scrolled back to its start, it still lies inside.
    if (result)
        result = menuLiesInside (*menus.front(), area);

    // Closing is attempted whatever the result, and a failure to close replaces that result.
    if (! closeMenus())
        return ::testing::AssertionFailure() << "the menu does not close";

    return result;
}

bool closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    // Waits until no visible menu window remains, up to the 5000 limit.
    return pumpUntil ([]
                      { return openMenuWindows().empty(); },
                      5000);
}

juce::TooltipWindow* shownTooltip()
{
    // A std::function that captures itself, so the lambda can recurse depth-first into children.
    std::function<juce::TooltipWindow*(juce::Component&)> find = [&find] (juce::Component& c) -> juce::TooltipWindow*
    {
        if (auto* tip = dynamic_cast<juce::TooltipWindow*> (&c); tip != nullptr && tip->isShowing())
            return tip;
        for (auto* child : c.getChildren())
            if (auto* tip = find (*child))
                return tip;
        return nullptr;
    };

    auto& desktop = juce::Desktop::getInstance();
    // Returns the first showing tooltip found, searching desktop components in index order, or
    // nullptr if there is none.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* tip = find (*desktop.getComponent (i)))
            return tip;
    return nullptr;
}
} // namespace kgmtest::PopupPlacement
