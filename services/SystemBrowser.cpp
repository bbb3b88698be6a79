#include "services/SystemBrowser.h"

#include <juce_events/juce_events.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <vector>

extern char** environ;

namespace
{
juce::String& launcherProgram()
{
    static juce::String program ("xdg-open");
    return program;
}

std::atomic<int> launches { 0 };

/** Reaps the launchers open() started and reports those that failed in time.

    It polls with waitpid (WNOHANG) on the message thread's timer instead of waiting on a
    thread: nothing ever blocks, and no thread of ours is left running code when a host
    unloads the plug-in while a launcher that holds the browser in the foreground still runs.
*/
class LauncherWatch : private juce::Timer
    , public juce::DeletedAtShutdown
{
public:
    LauncherWatch() = default;

    ~LauncherWatch() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    /** Watches `child`, started just now. Message thread. */
    void watch (pid_t child, std::function<void()> onFailure)
    {
        running.push_back ({ child, juce::Time::getMillisecondCounter(), std::move (onFailure) });
        startTimer (pollWhileYoungMs);
    }

    JUCE_DECLARE_SINGLETON (LauncherWatch, false)

private:
    struct Launch
    {
        pid_t child = 0;
        juce::uint32 startedMs = 0;
        std::function<void()> onFailure;
    };

    static constexpr int pollWhileYoungMs = 20;
    static constexpr int pollAfterGraceMs = 500;

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();
        std::vector<std::function<void()>> failures;
        bool anyYoung = false;

        for (auto it = running.begin(); it != running.end();)
        {
            const bool young = now - it->startedMs < (juce::uint32) SystemBrowser::launcherGraceMilliseconds;
            int status = 0;
            const auto result = ::waitpid (it->child, &status, WNOHANG);

            if (result == 0)
            {
                anyYoung = anyYoung || young;
                ++it;
                continue;
            }

            // Ended (or no longer ours to wait for): a failure counts while the launcher was young.
            const bool failed = result < 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0;

            if (failed && young && it->onFailure)
                failures.push_back (std::move (it->onFailure));

            it = running.erase (it);
        }

        if (running.empty())
            stopTimer();
        else
            startTimer (anyYoung ? pollWhileYoungMs : pollAfterGraceMs);

        // Last: a failure function may open another page.
        for (auto& failure : failures)
            failure();
    }

    std::vector<Launch> running;

    JUCE_DECLARE_NON_COPYABLE (LauncherWatch)
};

JUCE_IMPLEMENT_SINGLETON (LauncherWatch)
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

int SystemBrowser::launchCount() noexcept
{
    return launches.load();
}

bool SystemBrowser::open (const juce::String& address, std::function<void()> onFailure)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isWebAddress (address))
        return false;

    const auto program = launcherProgram().toStdString();
    const auto argument = address.toStdString();
    char* const arguments[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    // posix_spawnp reports a launcher that cannot be found or run at once.
    pid_t child = 0;
    if (::posix_spawnp (&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return false;

    ++launches;
    LauncherWatch::getInstance()->watch (child, std::move (onFailure));
    return true;
}
