/*
 * Tests SystemBrowser by swapping its launcher for a shell script written into a test folder,
 * which records what it was given. Each test installs a script through useLauncher, calls
 * SystemBrowser::open, then pumps messages and checks the record file and a Failures counter. The
 * launcher setting outlives a test, so TearDown puts back "xdg-open".
 */
#include "services/SystemBrowser.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class SystemBrowserTest : public ::testing::Test
{
protected:
    juce::File folder = kgmtest::TestEnvironment::root().getChildFile ("launcher");
    juce::File record = folder.getChildFile ("opened.txt");

    void SetUp() override { folder.createDirectory(); }
    // Without this reset, the next test would inherit a script path from this test's folder.
    void TearDown() override { SystemBrowser::setLauncher ("xdg-open"); }

    /** A launcher script that records its process id and its arguments, then runs `tail`. */
    void useLauncher (const juce::String& tail)
    {
        auto script = folder.getChildFile ("launch.sh");
        // printf writes "$$" (the pid), "$#" (the argument count) and each argument on its own
        // line, so an address full of shell characters still takes one line. Writing to ".part"
        // and then renaming means record exists only once it is complete.
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$$\" \"$#\" \"$@\" > '" + record.getFullPathName() + ".part'\nmv '"
                                    + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n" + tail + "\n",
                                false,
                                false,
                                "\n");
        script.setExecutePermission (true);
        SystemBrowser::setLauncher (script.getFullPathName());
    }

    /** The lines the launcher recorded: its process id, the argument count, the arguments. */
    juce::StringArray recorded()
    {
        EXPECT_TRUE (kgmtest::pumpUntil ([this]
                                         { return record.existsAsFile(); }));
        // trimEnd drops the final newline so no empty last line appears; one address gives three
        // lines: pid, "1", address.
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    /** Counts the calls of a failure function. */
    struct Failures
    {
        int count = 0;
        std::function<void()> function()
        {
            // The lambda holds `this`, so the Failures object must outlive the message pumping
            // that may call it.
            return [this]
            { ++count; };
        }
    };
};

TEST_F (SystemBrowserTest, PassesTheAddressAsOneArgumentWithoutAShell)
{
    useLauncher ("exit 0");
    const juce::String address ("https://example.com/a?x=$(touch%20pwned)&y=`id`;z");

    Failures failures;
    EXPECT_TRUE (SystemBrowser::open (address, failures.function()));

    const auto lines = recorded();
    ASSERT_EQ (lines.size(), 3);
    // A count of "1" with the address intact shows it arrived as one argument, not split or
    // expanded by a shell.
    EXPECT_EQ (lines[1], "1");
    EXPECT_EQ (lines[2], address);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());

    kgmtest::pumpMessages (200);
    EXPECT_EQ (failures.count, 0);
}

TEST_F (SystemBrowserTest, RefusesAnythingButWebAddresses)
{
    useLauncher ("exit 0");
    Failures failures;

    for (auto* address : { "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "https://", "http:/x", "https://exa mple.com/", "-https://example.com", "", "https:example.com" })
    {
        // The launcher is installed, so a missing record below shows that refusals never started
        // it.
        EXPECT_FALSE (SystemBrowser::open (address, failures.function())) << address;
    }

    kgmtest::pumpMessages (100);
    EXPECT_FALSE (record.exists());
    EXPECT_EQ (failures.count, 0) << "a refusal is told by the result only";
    EXPECT_TRUE (SystemBrowser::isWebAddress ("HTTP://127.0.0.1:8080/callback"));
}

TEST_F (SystemBrowserTest, ALauncherThatFailsIsReportedLaterOnTheMessageThread)
{
    useLauncher ("exit 3");
    Failures failures;

    EXPECT_TRUE (SystemBrowser::open ("https://example.com/", failures.function()));
    // The script exits with 3, but open already returned true; the failure only arrives through
    // pumped messages.
    EXPECT_EQ (failures.count, 0) << "open() does not wait for the launcher";

    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return failures.count > 0; }));
    kgmtest::pumpMessages (100);
    // Extra pumping after the first report checks it is reported exactly once.
    EXPECT_EQ (failures.count, 1);
}

TEST_F (SystemBrowserTest, ALauncherThatCannotStartIsReportedByTheResult)
{
    Failures failures;
    SystemBrowser::setLauncher (folder.getChildFile ("missing-launcher").getFullPathName());

    // A launcher that cannot be started makes open return false, with no callback.
    EXPECT_FALSE (SystemBrowser::open ("https://example.com/", failures.function()));
    kgmtest::pumpMessages (100);
    EXPECT_EQ (failures.count, 0);
}

TEST_F (SystemBrowserTest, OpenReturnsWithoutWaitingForALauncherThatKeepsRunning)
{
    // Let go of the test's output first, so the runner does not wait for the sleeper.
    useLauncher ("exec >/dev/null 2>&1 </dev/null\nsleep 10");
    Failures failures;

    // The bound only catches a wait: a launcher used to be given up to three seconds.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (SystemBrowser::open ("https://example.com/", failures.function()));
    // The script sleeps ten seconds, so returning within one second shows open did not wait for
    // it.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);

    EXPECT_EQ (recorded().size(), 3);
    EXPECT_EQ (failures.count, 0);
}

TEST_F (SystemBrowserTest, AnEndedLauncherIsReaped)
{
    useLauncher ("exit 0");
    const int launchesBefore = SystemBrowser::launchCount();
    ASSERT_TRUE (SystemBrowser::open ("https://example.com/"));
    EXPECT_EQ (SystemBrowser::launchCount(), launchesBefore + 1);

    // A process that ended but was not waited for stays in /proc as a zombie.
    const auto process = juce::File ("/proc").getChildFile (recorded()[0]);
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! process.exists(); }));
}
} // namespace
