#pragma once

namespace kgmtest
{
/** Makes a bare virtual display (no window manager) able to take the framework's windows.

    The framework sets window-manager properties such as "WM_PROTOCOLS" by the atoms it finds
    on the display; a display without a window manager has none of them, and setting a
    property by a missing atom fails the whole window. This interns those atoms on a
    connection kept open for the process (a display left without clients resets and forgets
    them). Call it before the first window or display query. Returns false when there is no
    display. Message thread.
*/
bool prepareDisplayForWindows();

/** Whether the framework's windows, menus and dialogs can be opened here: a display is named
    (DISPLAY) and answers. Readies it as prepareDisplayForWindows() does. A test that opens a
    window, menu or dialog skips without one, with needsDisplay as its message: the framework
    ends the process when it shows one without a display. ./test.sh gives the tests a virtual
    display. Message thread. */
bool displayAvailable();

/** The message of a test that skips for want of a display. */
inline constexpr const char* needsDisplay = "needs a display: DISPLAY is not set or does not answer (run under xvfb-run, as ./test.sh does)";
} // namespace kgmtest
