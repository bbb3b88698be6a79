#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** Where on the screen windows may lie: the user areas of the displays (each display less its
    panels and docks), in the framework's logical pixels.

    On X11 a display's user area is the part of it inside the work area that the desktop
    publishes (the framework's windowing layer is patched to read it, and to read it again when
    the desktop publishes a new one); where the desktop publishes none, the whole display.
    The editor sizes its window by the display it stands on, and the standalone program keeps
    its window on that display. Tests put displays of a size of their own in place of the
    system's with ScreenArea::ScopedOverride. Message thread only.
*/
class ScreenArea
{
public:
    /** The user areas of all displays, the main display first: those of the innermost
        override while one lives, else the system's (none when it reports no display). */
    [[nodiscard]] static std::vector<juce::Rectangle<int>> userAreas();

    /** The user area of the display that holds the largest part of `area` (screen pixels), or
        of the nearest display when none holds any of it; empty when there is no display. */
    [[nodiscard]] static juce::Rectangle<int> userAreaFor (juce::Rectangle<int> area);

    /** The area that the window around `component` covers on the screen: the screen bounds
        of its top-level component, with the native frame around them when the window has
        one. */
    [[nodiscard]] static juce::Rectangle<int> windowAreaOf (const juce::Component& component);

    /** Of `areas`, the one that holds the largest part of `area`, else the one nearest to its
        centre; empty when `areas` is empty. Pure. */
    [[nodiscard]] static juce::Rectangle<int> pick (const std::vector<juce::Rectangle<int>>& areas,
                                                    juce::Rectangle<int> area) noexcept;

    //==============================================================================
    /** Calls onChange soon after the user areas change: a panel of the desktop came, went or
        moved, or a display came or went (an override's coming or going counts as well). It
        compares them with the last ones twice a second, from the framework's list of
        displays, which costs no call to the display server. Message thread.
    */
    class Watch : private juce::Timer
    {
    public:
        Watch();
        ~Watch() override;

        /** Called on the message thread after a change. */
        std::function<void()> onChange;

    private:
        void timerCallback() override;

        std::vector<juce::Rectangle<int>> last;

        JUCE_DECLARE_NON_COPYABLE (Watch)
    };

    //==============================================================================
    /** Puts displays with the given user areas (the first is the main display) in place of
        the system's for as long as it lives. Overrides nest and end in reverse order.
        Message thread.
    */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (std::vector<juce::Rectangle<int>> userAreas);
        ~ScopedOverride();

    private:
        std::optional<std::vector<juce::Rectangle<int>>> previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };
};
