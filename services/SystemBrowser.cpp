#include "services/SystemBrowser.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace
{
juce::String& launcherProgram()
{
    static juce::String program ("xdg-open");
    return program;
}

/** How long open() waits for the launcher before it counts a running launcher as success. */
constexpr int launcherWaitMilliseconds = 3000;
} // namespace

bool SystemBrowser::isWebAddress (const juce::String& address)
{
    for (auto character : address)
        if (character <= 0x20 || character == 0x7f)
            return false;

    const auto scheme = address.upToFirstOccurrenceOf (":", false, false).toLowerCase();

    if ((scheme != "http" && scheme != "https") || ! address.substring (scheme.length()).startsWith ("://"))
        return false;

    const auto authority = address.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    return authority.fromLastOccurrenceOf ("@", false, false).isNotEmpty();
}

void SystemBrowser::setLauncher (const juce::String& program)
{
    launcherProgram() = program;
}

bool SystemBrowser::open (const juce::String& address)
{
    if (! isWebAddress (address))
        return false;

    const auto program = launcherProgram().toStdString();
    const auto argument = address.toStdString();
    char* const arguments[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    pid_t child = 0;
    if (::posix_spawnp (&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) launcherWaitMilliseconds;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        int status = 0;
        const auto result = ::waitpid (child, &status, WNOHANG);

        if (result == child)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;

        if (result < 0)
            return false;

        juce::Thread::sleep (10);
    }

    // Still running: the launcher holds the browser in the foreground. Reap it when it ends.
    std::thread ([child]
                 {
                     int status = 0;
                     ::waitpid (child, &status, 0); })
        .detach();

    return true;
}
