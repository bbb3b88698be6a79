#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Turns the signals that ask a program to end into a call on the message thread, so that the
    standalone program ends the way its close button ends it and writes what the run changed:
    SIGINT (Ctrl+C in the terminal that started it), SIGTERM (a logout, `kill`) and SIGHUP (that
    terminal closed).

    The handler only writes a byte into a pipe, as much as a signal handler may do; the message
    loop watches the pipe's other end (juce::LinuxEventLoop) and calls `onQuitRequest` once for
    the signals that came since it last looked. Signals that come before the message loop runs
    (while the settings are read, say) wait in the pipe and are heard once it runs; those that
    come after it ended (while the program writes and closes) are never heard, so a second
    Ctrl+C does not cut the writes short. Made once the framework's message loop exists, this
    replaces the framework's own SIGINT handler, which ends the message loop without asking
    the program (the state went unsaved). A signal that was ignored when the program started
    (SIGHUP under `nohup`, SIGTERM left ignored by whoever started it) stays ignored; SIGINT is
    taken whatever it was, as the framework takes it.

    The handlers that were there before come back when the object goes. One object at a time
    in a process. Message thread.
*/
class QuitSignals
{
public:
    /** Installs the handlers; `onQuitRequest` is called on the message thread. */
    explicit QuitSignals (std::function<void()> onQuitRequest);

    /** Puts the earlier handlers back; signals not yet heard are dropped. */
    ~QuitSignals();

    /** True when the handlers are in place (the pipe could be made). */
    [[nodiscard]] bool isInstalled() const noexcept { return readEnd >= 0; }

private:
    void heard (int fd);

    std::function<void()> onQuitRequest;
    int readEnd = -1;
    int writeEnd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};
