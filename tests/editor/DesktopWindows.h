#pragma once

namespace kgmtest
{
/** Lets the test process put windows on the (virtual) desktop: X errors are ignored, as the
    framework does itself in a standalone program but not in a plug-in. A bare X server without
    a window manager lacks atoms that the framework's windows refer to. Call once per process
    before a window opens. */
void allowDesktopWindows();
} // namespace kgmtest
