#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Keeps the standalone program's window around the editor and on its display.

    It follows the desktop window that holds one component (the editor) and, after each change
    of that window's size, in this order:
    - when the window is a juce::ResizableWindow and its content no longer matches the held
      component (a resize that the component's limits refused: the window would crop it or
      leave an empty margin), sizes the window around the component again;
    - calls onWindowChanged;
    - moves the window back from any edge of its display's user area that it crossed, so that
      its title bar and the editor's resize corner stay in reach. With no window manager, as
      under a bare X server, nothing else would move it. A window larger than the area keeps
      its top-left corner on it.
    "Its display" is the one the window stood on before the change, so a window that grows
    over the edge of one display stays on it. After a move, onWindowChanged is called too and
    the window is left where it was put.

    The host of a plug-in owns the window around the editor; nothing follows it there.
    Message thread only.
*/
class WindowKeeper : private juce::ComponentListener
{
public:
    WindowKeeper() = default;

    /** Stops following. */
    ~WindowKeeper() override;

    /** Follows the desktop window that holds `held` now (its top-level component, when that is
        on the desktop and not `held` itself); follows nothing when there is none. Call it again
        whenever `held` moves into another window. Both are held by safe pointers: a window
        that goes is followed no more, and one whose held component went is only kept on its
        display.
    */
    void follow (juce::Component& held);

    /** Follows nothing. */
    void stop();

    /** Moves the followed window back from any edge of its display's user area that it
        crosses, as after a change of its size: for a change of the user areas (a panel of the
        desktop came or grew). Calls onWindowChanged after a move. */
    void keepOnDisplay();

    /** Called after each change of the followed window's size or position (the editor fits
        itself to the display there). */
    std::function<void()> onWindowChanged;

    /** Where a window that covers `area` goes to lie within `userArea`: moved, never resized;
        a window larger than the user area keeps its top-left corner on it. Pure.
    */
    [[nodiscard]] static juce::Rectangle<int> keptWithin (juce::Rectangle<int> area, juce::Rectangle<int> userArea) noexcept;

private:
    /** @internal */
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    /** @internal */
    void componentBeingDeleted (juce::Component&) override;

    void wrapAroundHeld();

    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Component> held;
    juce::Rectangle<int> lastArea; // where the window stood after its last change

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowKeeper)
};
