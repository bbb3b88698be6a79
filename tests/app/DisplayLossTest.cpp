// The framework's connection to the display is reached through its X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/DisplayLoss.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
/** Breaks the framework's connection in this process alone (a death test's child: the parent's
    copy of the socket stays open) and makes an X call that meets the broken connection. Xlib
    ends the process with status 1 unless a handler lets the call return. */
void breakTheConnectionAndCallX()
{
    // The framework's handler of a broken connection in a standalone program returns (it asks
    // the message loop to stop); a test program has none, and Xlib's own would end the process.
    XSetIOErrorHandler ([] (::Display*) { return 0; });

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ::close (ConnectionNumber (display));
    XSync (display, False);
}

/** The child ends with std::_Exit, which skips the exit status a sanitizer sets for a report at
    a normal exit: a report it printed fails the test instead. */
auto noSanitizerReport()
{
    return ::testing::Not (::testing::HasSubstr ("Sanitizer"));
}
} // namespace

// While the program watches its connection, a broken one is told and Xlib returns to the program,
// which goes on to its usual end and writes what the run changed.
TEST (DisplayLossDeathTest, ABrokenConnectionIsToldAndTheProgramGoesOn)
{
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    EXPECT_EXIT (
        {
            bool told = false;
            const DisplayLoss loss ([&] { told = true; });
            breakTheConnectionAndCallX();
            std::_Exit (told ? 0 : 2);
        },
        ::testing::ExitedWithCode (0),
        noSanitizerReport());
}

// The framework makes its last X calls (its windows, the connection itself) after the program's
// watcher is gone: a server that ends then must not end the program with status 1 either.
TEST (DisplayLossDeathTest, AConnectionThatBreaksAfterTheWatcherWentLetsTheProgramEnd)
{
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    EXPECT_EXIT (
        {
            {
                const DisplayLoss loss ([] { std::_Exit (3); });
            }
            breakTheConnectionAndCallX();
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0),
        noSanitizerReport());
}
