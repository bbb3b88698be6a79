#pragma once

#include "XTestConnection.h"

namespace kgmtest
{
/** A connection to the test's display that presses keys as a keyboard does (the XTEST
    extension): each key goes to the window with the keyboard focus, and within it to the
    component that has the focus, with the key's state (down, up) as the framework tracks it.
    Programs that use it link X11 and Xtst. */
class FakeKeyboard
{
public:
    /** Whether the display answers and has the extension. */
    [[nodiscard]] bool isOpen() const noexcept { return connection.isOpen(); }

    /** Presses and lets go of Escape. */
    void pressEscape();

    /** Presses and lets go of Return. */
    void pressReturn();

    /** Presses and lets go of the Down arrow. */
    void pressDown();

    /** Presses Ctrl+A, with which a text box that has the focus selects all it holds. */
    void selectAll();

    /** Types `text` key by key, each pressed and let go, with no modifier key held: lower-case
        letters, digits and the signs of the unshifted keys ("/", ".", "-") only. */
    void type (const char* text);

private:
    void press (unsigned long keySymbol, bool withControl = false);

    XTestConnection connection;
};
} // namespace kgmtest
