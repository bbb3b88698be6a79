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
}

BrowserStub::~BrowserStub()
{
    for (auto& thread : visits)
        thread.join();

    SystemBrowser::setLauncher ("xdg-open");
}

juce::StringArray BrowserStub::openedAddresses() const
{
    juce::StringArray lines;
    lines.addLines (record.loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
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
