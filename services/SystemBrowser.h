#pragma once

#include <juce_core/juce_core.h>

/** Opens web pages in the user's default browser.

    The address goes to `xdg-open` as a single argument (no shell ever sees it), and only http
    and https addresses are opened. The launcher's exit status is honoured: a launcher that
    cannot start or exits with a failure makes openInSystemBrowser() return false. A launcher
    that keeps running (some start the browser in the foreground) counts as success and is
    reaped in the background, so no zombie process remains.
*/
struct SystemBrowser
{
    /** Opens `address`; false when it is not an http(s) address or the launcher failed.
        Message thread (waits at most a few seconds for the launcher). */
    [[nodiscard]] static bool open (const juce::String& address);

    /** True for an absolute http or https address with a host and no blanks or control
        characters. */
    [[nodiscard]] static bool isWebAddress (const juce::String& address);

    /** The program that opens an address (default "xdg-open"); tests put a script of their
        own here. Message thread. */
    static void setLauncher (const juce::String& program);
};
