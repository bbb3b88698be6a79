/*
 * Puts dock windows along the edges of an X11 screen, the way a desktop's task bar does, and
 * reserves their strips through EWMH strut properties so window placement can be tested against
 * them. All panels share one display connection and a process-wide list of live panels. With a
 * window manager running, the constructor waits until the manager's published work area leaves the
 * strip out. On a bare server, the panels write the root's work area themselves: they save the
 * earlier value on first use and restore it when the last panel goes.
 */
#include "DesktopPanel.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace kgmtest
{
namespace
{
/** The panels' connection to the display: open from the first panel until the process ends. */
Display* connection()
{
    // The connection is opened once, on the first call, and never closed. It is null when DISPLAY
    // is unset or empty, which makes every panel do nothing.
    static Display* const display = []() -> Display*
    {
        const char* const name = std::getenv ("DISPLAY");
        return name != nullptr && *name != 0 ? XOpenDisplay (nullptr) : nullptr;
    }();
    return display;
}

Window rootOf (Display* display)
{
    return RootWindow (display, DefaultScreen (display));
}

Atom atom (Display* display, const char* name)
{
    return XInternAtom (display, name, False);
}

/** A property of 32-bit items of a window, as longs (Xlib's form); empty when it has none. */
std::vector<long> readCardinals (Display* display, Window window, const char* name, Atom type, long offset, long count)
{
    // Values are returned only when the property exists with the requested type in 32-bit format.
    // Offset and count are in 32-bit units, and Xlib hands back such items as longs. The buffer is
    // freed even when its type does not match.
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, bytesLeft = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;

    if (XGetWindowProperty (display, window, atom (display, name), offset, count, False, type, &actualType, &actualFormat, &items, &bytesLeft, &data) == Success
        && data != nullptr && actualType == type && actualFormat == 32)
    {
        const auto* longs = reinterpret_cast<const long*> (data);
        values.assign (longs, longs + items);
    }

    if (data != nullptr)
        XFree (data);

    return values;
}

void writeCardinals (Display* display, Window window, const char* name, const std::vector<long>& values)
{
    // Replaces the property with the values in 32-bit format, which Xlib takes from an array of
    // longs.
    XChangeProperty (display, window, atom (display, name), XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (values.data()), (int) values.size());
}

/** The panels of this process, for the work area they publish on a bare server. */
std::vector<const DesktopPanel*>& livePanels()
{
    // A panel is added after its window is mapped and removed in its destructor, so the list holds
    // only panels with a window.
    static std::vector<const DesktopPanel*> panels;
    return panels;
}

/** What the root's work area was before the panels of this process published theirs. */
std::optional<std::vector<long>>& workAreaBefore()
{
    // An empty optional means nothing is saved yet. A saved empty vector means the root had no
    // work area before.
    static std::optional<std::vector<long>> before;
    return before;
}
} // namespace

// Bottom breaks out to the final return, which also answers any value outside the four cases.
const char* DesktopPanel::nameOf (Edge edge) noexcept
{
    switch (edge)
    {
        case Edge::left:
            return "Left";
        case Edge::right:
            return "Right";
        case Edge::top:
            return "Top";
        case Edge::bottom:
            break;
    }
    return "Bottom";
}

//==============================================================================
DesktopPanel::DesktopPanel (Edge edgeToUse, int thickness)
    : edge (edgeToUse)
{
    auto* display = connection();
    const auto screen = screenArea();
    // Without a display or with a zero-sized screen, no window is made, so nothing is reserved or
    // published.
    if (display == nullptr || screen.isEmpty())
        return;

    switch (edge)
    {
        case Edge::left:
            // For example, a thickness of 40 on a 1920 by 1080 screen gives a right strip starting
            // at x 1880, 40 wide and full height.
            strip = screen.withWidth (thickness);
            break;
        case Edge::right:
            strip = screen.withLeft (screen.getRight() - thickness);
            break;
        case Edge::top:
            strip = screen.withHeight (thickness);
            break;
        case Edge::bottom:
            strip = screen.withTop (screen.getBottom() - thickness);
            break;
    }

    XSetWindowAttributes attributes {};
    attributes.background_pixel = 0x202428;
    window = XCreateWindow (display, rootOf (display), strip.getX(), strip.getY(), (unsigned) strip.getWidth(), (unsigned) strip.getHeight(), 0, CopyFromParent, InputOutput, nullptr, CWBackPixel, &attributes);

    // What a desktop's task bar sets: a dock that reserves its strip along the edge.
    const long type = (long) atom (display, "_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty (display, window, atom (display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&type), 1);

    const long width = thickness;
    const long lastX = screen.getWidth() - 1, lastY = screen.getHeight() - 1;
    // The twelve values are the left, right, top and bottom widths, followed by start and end
    // pairs for each edge. Only the end is set to the last row or column, so the start stays 0 and
    // the strip spans the whole edge.
    std::vector<long> partial (12, 0);
    switch (edge)
    {
        case Edge::left:
            partial[0] = width;
            partial[5] = lastY;
            break;
        case Edge::right:
            partial[1] = width;
            partial[7] = lastY;
            break;
        case Edge::top:
            partial[2] = width;
            partial[9] = lastX;
            break;
        case Edge::bottom:
            partial[3] = width;
            partial[11] = lastX;
            break;
    }
    writeCardinals (display, window, "_NET_WM_STRUT_PARTIAL", partial);
    // The older property takes just the four widths, for managers that read only it.
    writeCardinals (display, window, "_NET_WM_STRUT", std::vector<long> (partial.begin(), partial.begin() + 4));

    // A window manager would otherwise place the panel where it likes.
    XSizeHints hints {};
    // The position and size are marked as chosen by the user, which managers are expected to keep.
    hints.flags = USPosition | USSize;
    hints.x = strip.getX();
    hints.y = strip.getY();
    hints.width = strip.getWidth();
    hints.height = strip.getHeight();
    XSetWMNormalHints (display, window, &hints);
    XMapWindow (display, window);
    // The sync makes sure the window and its properties exist on the server before any work area
    // is read or written.
    XSync (display, False);

    livePanels().push_back (this);

    // With no manager, nobody recomputes the work area, so the panel publishes it and counts as
    // shown at once.
    if (! hasWindowManager())
    {
        publishWorkArea();
        shown = true;
        return;
    }

    // The manager publishes the new work area once it has taken the panel in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! shown && std::chrono::steady_clock::now() < deadline)
    {
        const auto area = publishedWorkArea();
        shown = area.has_value() && ! area->intersects (strip);
        if (! shown)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

DesktopPanel::~DesktopPanel()
{
    auto* display = connection();
    if (display == nullptr || window == 0)
        return;

    auto& panels = livePanels();
    // The panel leaves the list before the area is rewritten, so its strip is no longer taken out.
    // When it was the last panel, the earlier value is put back.
    panels.erase (std::remove (panels.begin(), panels.end(), this), panels.end());

    XDestroyWindow (display, window);

    if (! hasWindowManager())
        publishWorkArea();

    XSync (display, False);
}

void DesktopPanel::publishWorkArea()
{
    auto* display = connection();
    const auto root = rootOf (display);
    auto& before = workAreaBefore();

    // When the last panel is gone, the saved value is restored, or the property is deleted if the
    // root had none. It is then forgotten, so the next first panel saves afresh.
    if (livePanels().empty())
    {
        if (before.has_value() && ! before->empty())
            writeCardinals (display, root, "_NET_WORKAREA", *before);
        else
            XDeleteProperty (display, root, atom (display, "_NET_WORKAREA"));

        before.reset();
        XSync (display, False);
        return;
    }

    // The original is read only at the first publish, so later calls don't save this process's own
    // values in its place.
    if (! before.has_value())
        before = readCardinals (display, root, "_NET_WORKAREA", XA_CARDINAL, 0, 4);

    // The whole screen is narrowed by each panel in turn, so panels on the same edge stack.
    // Example: 1920 by 1080 with a left panel of 40 and a top panel of 30 gives 40, 30, 1880,
    // 1050.
    auto area = screenArea();
    for (const auto* panel : livePanels())
    {
        const auto thickness = panel->edge == Edge::left || panel->edge == Edge::right ? panel->strip.getWidth() : panel->strip.getHeight();
        switch (panel->edge)
        {
            case Edge::left:
                area.removeFromLeft (thickness);
                break;
            case Edge::right:
                area.removeFromRight (thickness);
                break;
            case Edge::top:
                area.removeFromTop (thickness);
                break;
            case Edge::bottom:
                area.removeFromBottom (thickness);
                break;
        }
    }

    writeCardinals (display, root, "_NET_WORKAREA", { area.getX(), area.getY(), area.getWidth(), area.getHeight() });
    XSync (display, False);
}

//==============================================================================
std::optional<juce::Rectangle<int>> DesktopPanel::publishedWorkArea()
{
    auto* display = connection();
    if (display == nullptr)
        return {};

    const auto root = rootOf (display);
    // The work area holds four values per desktop, so the current desktop's set starts at index
    // times 4; desktop 2 reads from offset 8. Without a current desktop, the first set is used.
    const auto current = readCardinals (display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 0, 1);
    const auto values = readCardinals (display, root, "_NET_WORKAREA", XA_CARDINAL, current.empty() ? 0 : current[0] * 4, 4);

    if (values.size() != 4)
        return {};

    return juce::Rectangle<int> ((int) values[0], (int) values[1], (int) values[2], (int) values[3]);
}

juce::Rectangle<int> DesktopPanel::screenArea()
{
    auto* display = connection();
    if (display == nullptr)
        return {};

    return { DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
}

bool DesktopPanel::hasWindowManager()
{
    auto* display = connection();
    if (display == nullptr)
        return false;

    // The root's supporting-check property holds the manager's window; a non-zero id is taken to
    // mean a manager is running.
    const auto check = readCardinals (display, rootOf (display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 0, 1);
    return ! check.empty() && check[0] != 0;
}
} // namespace kgmtest
