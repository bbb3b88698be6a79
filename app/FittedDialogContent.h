#pragma once

#include "editor/ScreenArea.h"
#include "editor/WindowKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The content of a dialog window that keeps the dialog inside the work area of its display.

    It holds the dialog's own content in a viewport and takes that content's size, and the
    dialog (which resizes to its content) with it, as far as the user area of the dialog's
    display less the dialog's title bar and frame allows; a content higher than that scrolls.
    After each change of the dialog's size it moves the dialog back inside that area
    (WindowKeeper), so a dialog placed before its content had its size, one whose content grows
    later (the audio settings' lists of another device) and one whose display's area shrinks (a
    panel of the desktop came) all stay inside.

    The window manager's frame (its title bar and borders) is known only once the manager has
    framed the dialog, after the framework placed it: the dialog is fitted and moved inside
    again as soon as its frame is known or changes, whatever else changed, and at each of its
    moves for a second after that, while the manager places it. Message thread.
*/
class FittedDialogContent : public juce::Component
    , private juce::ComponentListener
    , private juce::Timer
{
public:
    /** Moves the content of `dialog`, which the dialog owns (as a DialogWindow::LaunchOptions
        with an owned content makes it), into a FittedDialogContent that the dialog owns in its
        place, and fits the dialog to its display. A dialog without content, or one fitted
        before, is left as it is. */
    static void fit (juce::DialogWindow& dialog);

    /** Holds `content` (not null) at the size it has; fit() puts it into a dialog. */
    explicit FittedDialogContent (std::unique_ptr<juce::Component> content);

    ~FittedDialogContent() override;

    /** The height a content of `contentHeight` pixels is shown at in a dialog that adds
        `addedHeight` around it on a display whose user area is `roomHeight` high (0 or less:
        unknown, no limit): the content's whole height where it fits, else what the room
        leaves, but at least minimumHeight. Pure. */
    [[nodiscard]] static int shownHeight (int contentHeight, int addedHeight, int roomHeight) noexcept;

    /** The least height the content is shown at, however small the display. */
    static constexpr int minimumHeight = 120;

    //==============================================================================
    /** @internal */
    void resized() override;

private:
    /** Takes the content's size, as high as the display allows. */
    void fitToDisplay();

    /** Fits the dialog and moves it inside its display's area again when the window manager's
        frame around it is new since the last look, and keeps it inside while it settles. */
    void followFrame();

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;

    juce::Viewport viewport;
    WindowKeeper keeper;
    ScreenArea::Watch screenWatch;
    juce::ComponentPeer::OptionalBorderSize frame; // the frame at the last look, once known
    int settlingLooks = 0;
    int looksWithFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FittedDialogContent)
};
