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

    // Each line starts with the launcher's process id: launchers started one after the other
    // may write in either order on a loaded machine, but their ids follow the order of starts.
    script.replaceWithText ("#!/bin/sh\nprintf '%s %s\\n' \"$$\" \"$1\" >> '" + record.getFullPathName() + "'\nexit "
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
            break;

        juce::Thread::sleep (2);
    }

    return inOrderOfLaunch (lines);
}

juce::StringArray BrowserStub::inOrderOfLaunch (const juce::StringArray& lines)
{
    // Process ids count up to pid_max and start again from below: the launches of one stub lie
    // within a short stretch, so ids far below the others came after the wrap.
    const auto pidMax = juce::jmax (2, juce::File ("/proc/sys/kernel/pid_max").loadFileAsString().trim().getIntValue());
    std::vector<std::pair<juce::int64, juce::String>> launches;

    for (const auto& line : lines)
        launches.emplace_back (line.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue(), line.fromFirstOccurrenceOf (" ", false, false));

    const bool wrapped = ! launches.empty()
                         && std::max_element (launches.begin(), launches.end())->first - std::min_element (launches.begin(), launches.end())->first > pidMax / 2;

    for (auto& launch : launches)
        if (wrapped && launch.first < pidMax / 2)
            launch.first += pidMax;

    std::stable_sort (launches.begin(), launches.end(), [] (const auto& a, const auto& b)
                      { return a.first < b.first; });

    juce::StringArray addresses;

    for (const auto& launch : launches)
        addresses.add (launch.second);

    return addresses;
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
