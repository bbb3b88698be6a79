/*
 * Sends pointer motion and button events to the X display through XTEST. Each call flushes with
 * XSync so the server has the event when it returns.
 */
#include "FakePointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kgmtest
{
void FakePointer::moveTo (juce::Point<int> screenPosition)
{
    auto* xDisplay = static_cast<Display*> (connection.get());
    XTestFakeMotionEvent (xDisplay, -1, screenPosition.x, screenPosition.y, CurrentTime);
    XSync (xDisplay, False);
}

void FakePointer::click (unsigned int button)
{
    auto* xDisplay = static_cast<Display*> (connection.get());
    XTestFakeButtonEvent (xDisplay, button, True, CurrentTime);
    XTestFakeButtonEvent (xDisplay, button, False, CurrentTime);
    XSync (xDisplay, False);
}
} // namespace kgmtest
