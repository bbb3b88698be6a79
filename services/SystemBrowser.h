#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens web pages in the user's default browser.

    The address goes to `xdg-open` as a single argument (no shell ever sees it), and only http
    and https addresses are opened. open() starts the launcher and returns at once; a thread of
    its own waits for the launcher and reaps it, so no zombie process remains. The launcher's
    exit status is honoured: one that exits with a failure within a few seconds is reported
    through the caller's failure function on the message thread. A launcher that keeps running
    (some hold the browser in the foreground) counts as success.
*/
struct SystemBrowser
{
    /** Starts the launcher for `address` and returns without waiting for it.

        False at once when `address` is not an http(s) address or the launcher cannot be
        started; `onFailure` is not called then. Otherwise true, and `onFailure` (when given)
        runs later on the message thread if the launcher ends with a failure status within
        launcherGraceMilliseconds. Message thread; the launch itself takes about a
        millisecond. */
    static bool open (const juce::String& address, std::function<void()> onFailure = {});

    /** True for an absolute http or https address with a host and no blanks or control
        characters. */
    [[nodiscard]] static bool isWebAddress (const juce::String& address);

    /** The program that opens an address (default "xdg-open"); tests put a script of their
        own here. Message thread. */
    static void setLauncher (const juce::String& program);

    /** How many launchers open() has started in this process. A stand-in launcher of a test
        records each address it gets; this tells the test how many to wait for. Any thread. */
    [[nodiscard]] static int launchCount() noexcept;

    /** How long a launcher's failure still counts as a failure to open the page. */
    static constexpr int launcherGraceMilliseconds = 3000;
};
