#include "FakeKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kgmtest
{
FakeKeyboard::FakeKeyboard()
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

FakeKeyboard::~FakeKeyboard()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

void FakeKeyboard::pressEscape()
{
    press (XK_Escape);
}

void FakeKeyboard::pressReturn()
{
    press (XK_Return);
}

void FakeKeyboard::type (const char* text)
{
    // The key symbols of the printable ASCII characters are their codes.
    for (auto* character = text; *character != 0; ++character)
        press ((unsigned long) (unsigned char) *character);
}

void FakeKeyboard::press (unsigned long keySymbol)
{
    auto* connection = static_cast<Display*> (display);
    const auto code = XKeysymToKeycode (connection, (KeySym) keySymbol);
    XTestFakeKeyEvent (connection, code, True, CurrentTime);
    XTestFakeKeyEvent (connection, code, False, CurrentTime);
    XSync (connection, False);
}
} // namespace kgmtest
