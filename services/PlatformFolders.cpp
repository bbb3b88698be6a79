#include "services/PlatformFolders.h"

#include "services/RegularFile.h"
#include "services/UntrustedText.h"

#include <cstdlib>
#include <cstring>

namespace
{
juce::String environmentValue (const char* name)
{
    // A value that is no well-formed text names no folder: it counts as unset.
    const char* value = std::getenv (name);
    return value != nullptr && isValidUtf8 (value, std::strlen (value)) ? juce::String::fromUTF8 (value) : juce::String();
}

/** A folder named by the environment or the user's folder list: an absolute path. The
    framework would also take a name starting with ~ for one and a relative name below the
    working folder. */
bool isAbsolute (const juce::String& path)
{
    return path.startsWithChar ('/');
}

/** The lines of the user's folder list, read as text from outside: a regular file of at most
    64 KiB (a named pipe under that name would block the opening, a device never end), else
    none. */
juce::StringArray userDirsLines()
{
    const auto read = readRegularFile (PlatformFolders::applicationData().getChildFile ("user-dirs.dirs"), 65536);

    juce::StringArray lines;

    if (read.wasRead())
        lines.addLines (textFromUntrustedBytes (read.bytes));

    return lines;
}

juce::File homeFolder()
{
    if (auto home = environmentValue ("HOME"); isAbsolute (home))
        return juce::File (home);

    // HOME unset, empty, relative or not well-formed UTF-8: the framework's mended core module
    // counts such a HOME as unset too and answers the account's home from the password
    // database.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::String expandHome (juce::String text)
{
    text = text.trim().unquoted();

    if (text.startsWith ("$HOME"))
        return homeFolder().getFullPathName() + text.substring (5);

    if (text.startsWith ("${HOME}"))
        return homeFolder().getFullPathName() + text.substring (7);

    if (text.startsWith ("~/"))
        return homeFolder().getFullPathName() + text.substring (1);

    return text;
}

/** A user folder: the environment variable, then its line in user-dirs.dirs, then the fallback. */
juce::File userFolder (const char* variable, const char* fallbackBelowHome)
{
    if (auto value = expandHome (environmentValue (variable)); isAbsolute (value))
        return juce::File (value);

    for (auto& line : userDirsLines())
    {
        auto trimmed = line.trim();

        if (trimmed.startsWith (juce::String (variable) + "="))
            if (auto value = expandHome (trimmed.fromFirstOccurrenceOf ("=", false, false)); isAbsolute (value))
                return juce::File (value);
    }

    return homeFolder().getChildFile (fallbackBelowHome);
}
} // namespace

juce::File PlatformFolders::applicationData()
{
    if (auto value = environmentValue ("XDG_CONFIG_HOME"); isAbsolute (value))
        return juce::File (value);

    return homeFolder().getChildFile (".config");
}

juce::File PlatformFolders::programData()
{
    return applicationData().getChildFile ("Velmira Soft").getChildFile ("Kragmoor");
}

juce::File PlatformFolders::documents() { return userFolder ("XDG_DOCUMENTS_DIR", "Documents"); }
juce::File PlatformFolders::desktop() { return userFolder ("XDG_DESKTOP_DIR", "Desktop"); }
juce::File PlatformFolders::downloads() { return userFolder ("XDG_DOWNLOAD_DIR", "Downloads"); }
juce::File PlatformFolders::profile() { return homeFolder(); }
