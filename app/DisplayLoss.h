#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Keeps a broken connection to the X server from ending the standalone program before it has
    written what the run changed.

    When the connection breaks (the server ended, the session closed, the program's connection
    was killed), Xlib calls the framework's handler, which asks the message loop to stop, and
    then ends the process itself at once, with exit status 1: nothing was written. From this
    object's start to the connection's end, Xlib returns instead (XSetIOErrorExitHandler): its
    later calls on the broken connection do nothing, and the program ends through its usual
    end, which the framework's handler asked for, writing everything as the close button would.
    `onLoss` is told first, while this object lives.

    Watches the framework's connection to the display (none: nothing to watch). Message
    thread.
*/
class DisplayLoss
{
public:
    /** `onLoss` is called on the thread that found the connection broken (the message thread),
        from inside Xlib: it must make no X call (no component shown, hidden or painted). */
    explicit DisplayLoss (std::function<void()> onLoss);

    /** Nobody is told any more, but Xlib still returns: the framework's last calls on the
        connection (closing the window, the connection itself) come after this object is gone,
        and a server that ends then must not end the program with status 1 after all. */
    ~DisplayLoss();

    /** @internal Xlib's call on a broken connection. */
    void connectionBroke();

private:
    std::function<void()> onLoss;
    void* display = nullptr; // Xlib's Display, kept out of this header with its macros

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayLoss)
};
