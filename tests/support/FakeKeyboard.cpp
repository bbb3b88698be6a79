/*
 * Presses keys on the X display through XTEST. Each public method names a key symbol, and press()
 * turns it into the display's key code and sends a down and an up event, wrapped in the left
 * Control key when asked. It then flushes with XSync so the server has the events when the call
 * returns.
 */
#include "FakeKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kgmtest
{
void FakeKeyboard::pressEscape()
{
    press (XK_Escape);
}

void FakeKeyboard::pressReturn()
{
    press (XK_Return);
}

void FakeKeyboard::pressDown()
{
    press (XK_Down);
}

void FakeKeyboard::selectAll()
{
    press (XK_a, true);
}

void FakeKeyboard::type (const char* text)
{
    // The key symbols of the printable ASCII characters are their codes.
    for (auto* character = text; *character != 0; ++character)
        press ((unsigned long) (unsigned char) *character);
}

void FakeKeyboard::press (unsigned long keySymbol, bool withControl)
{
    auto* xDisplay = static_cast<Display*> (connection.get());
    const auto code = XKeysymToKeycode (xDisplay, (KeySym) keySymbol);
    const auto control = XKeysymToKeycode (xDisplay, XK_Control_L);

    // Control goes down before the key and up after it, so it is held for the key's whole press.
    if (withControl)
        XTestFakeKeyEvent (xDisplay, control, True, CurrentTime);

    XTestFakeKeyEvent (xDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent (xDisplay, code, False, CurrentTime);

    if (withControl)
        XTestFakeKeyEvent (xDisplay, control, False, CurrentTime);

    XSync (xDisplay, False);
}
} // namespace kgmtest
