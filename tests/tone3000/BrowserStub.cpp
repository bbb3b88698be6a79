#include "BrowserStub.h"

#include "services/SystemBrowser.h"
#include "support/TestEnvironment.h"
#include "tone3000/HttpRequest.h"

namespace t3ktest
{
BrowserStub::BrowserStub (Launch launch)
{
    const auto folder = kgmtest::TestEnvironment::root().getChildFile ("browser-stub");
    folder.createDirectory();
    script = folder.getNonexistentChildFile ("launcher", ".sh");
    record = script.withFileExtension (".txt");

    script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.getFullPathName() + "'\nexit "
                                + (launch == Launch::succeeds ? "0" : "3") + "\n",
                            false,
                            false,
                            "\n");
    script.setExecutePermission (true);
    SystemBrowser::setLauncher (script.getFullPathName());
    launchesBefore = SystemBrowser::launchCount();
}

BrowserStub::~BrowserStub()
{
    for (auto& thread : visits)
        thread.join();

    SystemBrowser::setLauncher ("xdg-open");
}

juce::StringArray BrowserStub::openedAddresses() const
{
    // The launcher runs on its own after open() returned: wait until each one started since
    // this stub was made has written its line. A loaded machine can take seconds to start a
    // shell; returning early would hand out an older flow's address.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    juce::StringArray lines;

    for (;;)
    {
        lines.clear();
        lines.addLines (record.loadFileAsString());
        lines.removeEmptyStrings();

        if (lines.size() >= SystemBrowser::launchCount() - launchesBefore || juce::Time::getMillisecondCounter() > deadline)
            return lines;

        juce::Thread::sleep (2);
    }
}

void BrowserStub::visit (const juce::String& address)
{
    const std::lock_guard<std::mutex> lock (mutex);
    visits.emplace_back ([address]
                         { [[maybe_unused]] auto response = t3k::httpRequest (juce::URL (address), "GET", "Accept: text/html", {}); });
}

bool BrowserStub::visitLast()
{
    const auto opened = openedAddresses();

    if (opened.isEmpty())
        return false;

    visit (opened[opened.size() - 1]);
    return true;
}
} // namespace t3ktest
