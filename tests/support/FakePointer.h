#pragma once

#include "XTestConnection.h"

#include <juce_graphics/juce_graphics.h>

namespace kgmtest
{
/** A connection to the test's display that moves the pointer and presses its buttons as a
    device would (the XTEST extension). Programs that use it link X11 and Xtst. */
class FakePointer
{
public:
    /** Whether the display answers and has the extension. */
    [[nodiscard]] bool isOpen() const noexcept { return connection.isOpen(); }

    /** Moves the pointer to a point of the screen. */
    void moveTo (juce::Point<int> screenPosition);

    /** Presses and lets go of a button: 1 the left one, 3 the right one; 4 and 5 turn a wheel
        up and down, 6 and 7 push it (or swipe a touchpad) left and right. */
    void click (unsigned int button);

private:
    XTestConnection connection;
};
} // namespace kgmtest
