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
} // namespace kgmtest
