#include "FakePointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kgmtest
{
FakePointer::FakePointer()
{
    auto* connection = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (connection != nullptr && ! XTestQueryExtension (connection, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (connection);
        connection = nullptr;
    }
    display = connection;
}

FakePointer::~FakePointer()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

void FakePointer::moveTo (juce::Point<int> screenPosition)
{
    auto* connection = static_cast<Display*> (display);
    XTestFakeMotionEvent (connection, -1, screenPosition.x, screenPosition.y, CurrentTime);
    XSync (connection, False);
}

void FakePointer::click (unsigned int button)
{
    auto* connection = static_cast<Display*> (display);
    XTestFakeButtonEvent (connection, button, True, CurrentTime);
    XTestFakeButtonEvent (connection, button, False, CurrentTime);
    XSync (connection, False);
}
} // namespace kgmtest
