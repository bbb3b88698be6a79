/*
 * Gives each test process its own temporary folders. setUp makes a fresh root under TMPDIR (or
 * /tmp), forces a neutral locale and points HOME and the XDG folders at a "machine" home below the
 * root. switchMachine can repoint them at another home later, and tearDown deletes the whole root.
 */
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <string>

namespace kgmtest
{
namespace
{
std::string& rootPath()
{
    // Empty until setUp has made the root; it stays empty in an inheriting helper process, so
    // tearDown then deletes nothing.
    static std::string path;
    return path;
}

void setEnvironment (const char* name, const juce::File& folder)
{
    // The folder is made before the variable names it, so anything reading the variable finds it
    // existing.
    folder.createDirectory();
    ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
}
} // namespace

void TestEnvironment::setUp()
{
    // A helper process that a test starts works in its parent's folders.
    if (std::getenv ("KGM_TEST_INHERIT_HOME") != nullptr)
        return;

    const char* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kgm-test-XXXXXX";

    // mkdtemp replaces the six X's in place, so pattern then holds the created folder's path.
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }

    rootPath() = pattern;

    // The interface language follows these; a neutral locale means English.
    for (auto* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
        ::unsetenv (name);

    ::setenv ("LANG", "C.UTF-8", 1);
    // Must follow the assignment to rootPath, since switchMachine builds the new home below
    // root().
    switchMachine ("machine");
}

void TestEnvironment::tearDown()
{
    if (! rootPath().empty())
        juce::File (juce::String::fromUTF8 (rootPath().c_str())).deleteRecursively();
}

juce::File TestEnvironment::root()
{
    return juce::File (juce::String::fromUTF8 (rootPath().c_str()));
}

juce::File TestEnvironment::home()
{
    const char* home = std::getenv ("HOME");
    // An unset HOME yields a File made from an empty string.
    return juce::File (juce::String::fromUTF8 (home != nullptr ? home : ""));
}

juce::File TestEnvironment::switchMachine (const juce::String& name)
{
    auto newHome = root().getChildFile (name);
    setEnvironment ("HOME", newHome);
    setEnvironment ("XDG_CONFIG_HOME", newHome.getChildFile (".config"));
    setEnvironment ("XDG_DOCUMENTS_DIR", newHome.getChildFile ("Documents"));
    setEnvironment ("XDG_DOWNLOAD_DIR", newHome.getChildFile ("Downloads"));
    setEnvironment ("XDG_DESKTOP_DIR", newHome.getChildFile ("Desktop"));
    return newHome;
}

juce::File TestEnvironment::dataFolder()
{
    return juce::File (KGM_SOURCE_DIR).getChildFile ("tests/data");
}
} // namespace kgmtest
