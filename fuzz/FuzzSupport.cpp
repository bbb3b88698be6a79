#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace kgmfuzz
{
namespace
{
std::string& rootPath()
{
    static std::string path;
    return path;
}

void removeRoot()
{
    if (! rootPath().empty())
        juce::File (juce::String::fromUTF8 (rootPath().c_str())).deleteRecursively();
}

/** Removes the homes of earlier runs that ended in a crash (their exit handler never ran):
    "kgm-fuzz-<pid>-XXXXXX" folders whose process is gone. */
void removeHomesOfEndedRuns (const juce::File& temporaryFolder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (temporaryFolder, false, "kgm-fuzz-*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().fromFirstOccurrenceOf ("kgm-fuzz-", false, false).upToFirstOccurrenceOf ("-", false, false);

        if (pid.containsOnly ("0123456789") && pid.isNotEmpty() && ::kill ((pid_t) pid.getIntValue(), 0) != 0 && errno == ESRCH)
            entry.getFile().deleteRecursively();
    }
}

void setFolder (const char* variable, const juce::File& folder)
{
    folder.createDirectory();
    ::setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
}
} // namespace

void initialise()
{
    if (! rootPath().empty())
        return;

    const char* tmp = std::getenv ("TMPDIR");
    const std::string temporaryFolder = tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
    removeHomesOfEndedRuns (juce::File (juce::String::fromUTF8 (temporaryFolder.c_str())));

    std::string pattern = temporaryFolder + "/kgm-fuzz-" + std::to_string (::getpid()) + "-XXXXXX";

    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }

    rootPath() = pattern;
    std::atexit (removeRoot);

    // The interface language follows these; a neutral locale means English.
    for (auto* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
        ::unsetenv (name);
    ::setenv ("LANG", "C.UTF-8", 1);

    // No target may reach the network: a restored capture asks for its picture from an address
    // in the document. Every transfer goes to a proxy address where nothing listens.
    for (auto* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        ::setenv (name, "http://127.0.0.1:9", 1);
    for (auto* name : { "no_proxy", "NO_PROXY" })
        ::unsetenv (name);

    const juce::File home (juce::String::fromUTF8 (pattern.c_str()));
    setFolder ("HOME", home);
    setFolder ("XDG_CONFIG_HOME", home.getChildFile (".config"));
    setFolder ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents"));
    setFolder ("XDG_DOWNLOAD_DIR", home.getChildFile ("Downloads"));
    setFolder ("XDG_DESKTOP_DIR", home.getChildFile ("Desktop"));
    scratchFolder().createDirectory();

    // Kept for the whole process and never shut down: the framework's singletons stay
    // reachable, and libFuzzer may end the process from any point of a run.
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);
}

juce::File scratchFolder()
{
    return juce::File (juce::String::fromUTF8 (rootPath().c_str())).getChildFile ("scratch");
}

juce::File writeScratchFile (const juce::String& name, const std::uint8_t* data, std::size_t size)
{
    auto file = scratchFolder().getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

void fail (const char* what)
{
    std::fprintf (stderr, "\n==fuzz== broken promise: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

bool allFinite (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (samples[i]))
            return false;

    return true;
}

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}
} // namespace kgmfuzz
