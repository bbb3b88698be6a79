// Where the user's folders come from when HOME or the user's folder list names none. The
// framework's core module is compiled from a mended copy (cmake/KragmoorJuceCore.cmake): it
// kept an empty HOME (~/.config became /.config), a relative one (files below the working
// folder) and one starting with ~ (expanded through the home again until the stack ran out),
// and it opened ~/.config/user-dirs.dirs whatever it was.

#include "services/PlatformFolders.h"
#include "support/RawFileName.h"
#include "support/ScopedVariable.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace
{
juce::File accountHome()
{
    const auto* account = ::getpwuid (::getuid());
    return account != nullptr ? juce::File (juce::String::fromUTF8 (account->pw_dir)) : juce::File();
}
} // namespace

// A HOME that names no folder counts as unset: the home is the account's, for the framework
// (its own settings file goes through it) and for the program's folders alike.
TEST (PlatformFolders, AHomeThatNamesNoFolderCountsAsUnset)
{
    const auto home = accountHome();
    ASSERT_TRUE (juce::File::isAbsolutePath (home.getFullPathName()));

    const std::string values[] = { "", "relative/home", ".", "~", "~/home", "~root", kgmtest::nameThatIsNotUtf8 ("") };

    for (const auto& value : values)
    {
        SCOPED_TRACE ("HOME=\"" + value + "\"");
        const kgmtest::ScopedVariable homeVariable ("HOME", value.c_str());
        const kgmtest::ScopedVariable noConfig ("XDG_CONFIG_HOME", nullptr);
        const kgmtest::ScopedVariable noDocuments ("XDG_DOCUMENTS_DIR", nullptr);

        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home);
        EXPECT_EQ (juce::File ("~/NAM Kragmoor.settings"), home.getChildFile ("NAM Kragmoor.settings"));
        EXPECT_EQ (PlatformFolders::profile(), home);
        EXPECT_EQ (PlatformFolders::applicationData(), home.getChildFile (".config"));
        EXPECT_EQ (PlatformFolders::programData(), home.getChildFile (".config/Velmira Soft/Kragmoor"));
    }
}

// The same for TMPDIR: one that names no folder gives /tmp.
TEST (PlatformFolders, ATemporaryFolderThatNamesNoFolderCountsAsUnset)
{
    for (const auto* value : { "", "relative/tmp", "~/tmp" })
    {
        SCOPED_TRACE ("TMPDIR=\"" + std::string (value) + "\"");
        const kgmtest::ScopedVariable temporary ("TMPDIR", value);
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), juce::File ("/tmp"));
    }

    const auto folder = kgmtest::TestEnvironment::root().getFullPathName();
    const kgmtest::ScopedVariable temporary ("TMPDIR", folder.toRawUTF8());
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName(), folder);
}

// The user's folder list is read only when it is a regular file of at most 64 KiB: a named pipe
// under its name blocked the opening (the editor's constructor, on the message thread, asks
// for the documents folder), a device never ended. Anything else falls back to ~/Documents,
// for the program's folders and the framework's alike.
TEST (PlatformFolders, AUserFolderListThatIsNoSmallRegularFileIsPassedBy)
{
    const kgmtest::ScopedVariable noDocuments ("XDG_DOCUMENTS_DIR", nullptr);
    const auto home = kgmtest::TestEnvironment::home();
    const auto list = PlatformFolders::applicationData().getChildFile ("user-dirs.dirs");
    ASSERT_EQ (list, home.getChildFile (".config/user-dirs.dirs")) << "where the framework looks too";

    const auto named = home.getChildFile ("Dokumente");
    ASSERT_TRUE (named.createDirectory());
    const juce::String line = "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";

    const struct
    {
        const char* name;
        std::function<bool()> make;
        juce::File documents;
    } cases[] = {
        { "a list naming the folder", [&]
          { return list.replaceWithText (line); },
          named },
        { "a named pipe", [&]
          { return ::mkfifo (list.getFullPathName().toRawUTF8(), 0600) == 0; },
          home.getChildFile ("Documents") },
        { "a link to a device", [&]
          { return juce::File ("/dev/zero").createSymbolicLink (list, true); },
          home.getChildFile ("Documents") },
        { "a folder", [&]
          { return list.createDirectory().wasOk(); },
          home.getChildFile ("Documents") },
        { "random bytes", [&]
          {
              juce::MemoryBlock bytes (4096);
              juce::Random (7).fillBitsRandomly (bytes.getData(), bytes.getSize());
              return list.replaceWithData (bytes.getData(), bytes.getSize());
          },
          home.getChildFile ("Documents") },
        { "a list larger than 64 KiB", [&]
          { return list.replaceWithText (line + juce::String::repeatedString ("# \n", 30000)); },
          home.getChildFile ("Documents") },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        (void) list.deleteRecursively();
        ASSERT_TRUE (test.make());

        EXPECT_EQ (PlatformFolders::documents(), test.documents);
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), test.documents);
    }
}
