#include "services/SystemBrowser.h"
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
    void TearDown() override { SystemBrowser::setLauncher ("xdg-open"); }

    /** A launcher script that records its arguments, then runs `tail`. */
    void useLauncher (const juce::String& tail)
    {
        auto script = folder.getChildFile ("launch.sh");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + "'\n" + tail + "\n", false, false, "\n");
        script.setExecutePermission (true);
        SystemBrowser::setLauncher (script.getFullPathName());
    }
};

TEST_F (SystemBrowserTest, PassesTheAddressAsOneArgumentWithoutAShell)
{
    useLauncher ("exit 0");
    const juce::String address ("https://example.com/a?x=$(touch%20pwned)&y=`id`;z");

    EXPECT_TRUE (SystemBrowser::open (address));
    EXPECT_EQ (record.loadFileAsString(), "1\n" + address + "\n");
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (SystemBrowserTest, RefusesAnythingButWebAddresses)
{
    useLauncher ("exit 0");

    for (auto* address : { "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "https://", "http:/x", "https://exa mple.com/", "-https://example.com", "", "https:example.com" })
    {
        EXPECT_FALSE (SystemBrowser::open (address)) << address;
    }

    EXPECT_FALSE (record.exists());
    EXPECT_TRUE (SystemBrowser::isWebAddress ("HTTP://127.0.0.1:8080/callback"));
}

TEST_F (SystemBrowserTest, ReportsALauncherThatFails)
{
    useLauncher ("exit 3");
    EXPECT_FALSE (SystemBrowser::open ("https://example.com/"));

    SystemBrowser::setLauncher (folder.getChildFile ("missing-launcher").getFullPathName());
    EXPECT_FALSE (SystemBrowser::open ("https://example.com/"));
}

TEST_F (SystemBrowserTest, ALauncherThatKeepsRunningCountsAsOpened)
{
    useLauncher ("sleep 10");
    EXPECT_TRUE (SystemBrowser::open ("https://example.com/"));
}
} // namespace
