#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace kgmtest
{
/** A panel on the desktop of the display the tests run on, as a desktop's task bar is: a
    window along one edge of the screen that reserves a strip of it for itself
    (_NET_WM_STRUT and _NET_WM_STRUT_PARTIAL).

    Under a window manager the manager takes the strip out of the work area it publishes
    (_NET_WORKAREA on the root window), and the panel waits until it has. On a bare X server
    the panel plays the manager's part: it publishes the screen less the strips of all panels
    of this process as the work area, and puts back what was there when the last one goes.

    Plain Xlib on a connection of its own, so it serves test programs of any JUCE build.
    Message thread.
*/
class DesktopPanel
{
public:
    enum class Edge
    {
        left,
        right,
        top,
        bottom
    };

    /** The edge's name, "Left", "Right", "Top" or "Bottom", as tests name their cases. */
    [[nodiscard]] static const char* nameOf (Edge) noexcept;

    /** Shows a panel `thickness` pixels thick along `edge` of the screen. */
    DesktopPanel (Edge edge, int thickness);

    /** Takes the panel away (and its strip out of a work area it published itself). */
    ~DesktopPanel();

    /** Whether the panel stands and the work area leaves its strip out: false without a
        display, or when a window manager did not publish a work area without it in time. */
    [[nodiscard]] bool isShown() const noexcept { return shown; }

    /** The strip the panel covers, in the screen's pixels. */
    [[nodiscard]] juce::Rectangle<int> getStrip() const noexcept { return strip; }

    //==============================================================================
    /** The work area the desktop publishes for its current virtual desktop (read from the
        root window, not through the framework), if any. */
    [[nodiscard]] static std::optional<juce::Rectangle<int>> publishedWorkArea();

    /** The whole screen's size at the origin; empty without a display. */
    [[nodiscard]] static juce::Rectangle<int> screenArea();

    /** Whether a window manager runs on the display (_NET_SUPPORTING_WM_CHECK names a window
        of it). */
    [[nodiscard]] static bool hasWindowManager();

private:
    void publishWorkArea();

    Edge edge;
    juce::Rectangle<int> strip;
    unsigned long window = 0;
    bool shown = false;

    JUCE_DECLARE_NON_COPYABLE (DesktopPanel)
};
} // namespace kgmtest
