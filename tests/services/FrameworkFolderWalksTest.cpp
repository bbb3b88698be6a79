// The framework's own folder walks (File::findChildFiles, RangedDirectoryIterator and the file
// dialogs' DirectoryContentsList over them, File::deleteRecursively) and its reading of links,
// on names that are not well-formed UTF-8. The program compiles a mended copy of the
// framework's core module (cmake/KragmoorJuceCore.cmake); the unmended one wrote past a
// buffer on such names. Run these in the AddressSanitizer build as well.

#include "services/UntrustedText.h"
#include "support/RawFileName.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
using kgmtest::EntryNamedByBytes;

juce::File freshFolder (const char* name)
{
    auto folder = kgmtest::TestEnvironment::root().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** The names in `folder` as the system gives them, whatever their bytes ("." and ".." aside). */
std::set<std::string> namesOnDisk (const juce::File& folder)
{
    std::set<std::string> names;

    if (auto* stream = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (auto* entry = ::readdir (stream))
            if (std::string name (entry->d_name); name != "." && name != "..")
                names.insert (name);

        ::closedir (stream);
    }

    return names;
}

/** The paths of `files` below `folder`, sorted and joined. */
juce::String relativePaths (const juce::Array<juce::File>& files, const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& file : files)
        paths.add (file.getRelativePathFrom (folder));

    paths.sort (false);
    return paths.joinIntoString ("|");
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST (FrameworkFolderWalks, PassByNamesThatAreNotUtf8AndListTheRest)
{
    const auto folder = freshFolder ("walks");
    const auto gruesse = utf8 ("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x80\x93 Amp.nam");
    folder.getChildFile ("Lead.nam").create();
    folder.getChildFile (gruesse).create();
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/Cab.wav").create();

    const EntryNamedByBytes oddCapture (folder, kgmtest::nameThatIsNotUtf8 (".nam"));
    const EntryNamedByBytes oddFolder (folder, kgmtest::nameThatIsNotUtf8 (""), EntryNamedByBytes::Kind::folder);
    const EntryNamedByBytes oddBelow (folder.getChildFile ("sub"), "\xc1\xb7 Crunch.wav");
    ASSERT_TRUE (oddCapture.exists() && oddFolder.exists() && oddBelow.exists());

    const struct
    {
        const char* walk;
        std::function<juce::Array<juce::File>()> list;
        juce::String expected;
    } cases[] = {
        { "findChildFiles, files", [&]
          { return folder.findChildFiles (juce::File::findFiles, false); },
          gruesse + "|Lead.nam" },
        { "findChildFiles, folders", [&]
          { return folder.findChildFiles (juce::File::findDirectories, false); },
          "sub" },
        { "findChildFiles, recursive with a wildcard", [&]
          { return folder.findChildFiles (juce::File::findFiles, true, "*.wav;*.nam"); },
          gruesse + "|Lead.nam|sub/Cab.wav" },
        { "RangedDirectoryIterator, recursive", [&]
          {
              juce::Array<juce::File> files;
              for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
                  files.add (entry.getFile());
              return files;
          },
          gruesse + "|Lead.nam|sub|sub/Cab.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (relativePaths (c.list(), folder), c.expected) << c.walk;
}

TEST (FrameworkFolderWalks, ListExactlyTheNamesThatAreWellFormedUtf8)
{
    const auto folder = freshFolder ("forms");

    // Each form between two letters, so that it is the only thing in the name to judge.
    const struct
    {
        const char* bytes;
        bool listed;
    } forms[] = {
        { "\xc2\x80", true },          // U+0080, the smallest two-byte form
        { "\xdf\xbf", true },          // U+07FF
        { "\xe0\xa0\x80", true },      // U+0800
        { "\xed\x9f\xbf", true },      // U+D7FF, below the surrogates
        { "\xee\x80\x80", true },      // U+E000, above them
        { "\xef\xbf\xbf", true },      // U+FFFF
        { "\xf0\x90\x80\x80", true },  // U+10000
        { "\xf4\x8f\xbf\xbf", true },  // U+10FFFF, the largest
        { "\xc0\x80", false },         // NUL, overlong
        { "\xc1\xb7", false },         // 'w', overlong (a name in another encoding)
        { "\xe0\x80\x80", false },     // NUL, overlong in three bytes
        { "\xe0\x9f\xbf", false },     // U+07FF in three bytes
        { "\xf0\x80\x80\x80", false }, // NUL in four bytes
        { "\xf0\x8f\xbf\xbf", false }, // U+FFFF in four bytes
        { "\xed\xa0\x80", false },     // U+D800, a surrogate
        { "\xed\xbf\xbf", false },     // U+DFFF
        { "\xf4\x90\x80\x80", false }, // U+110000
        { "\xf5\x80\x80\x80", false }, // a lead byte that is never used
        { "\xff", false },             // a byte never used
        { "\x80", false },             // a continuation byte alone
        { "\xe2\x82", false },         // cut short: three bytes
        { "\xf0\x90\x80", false },     // four bytes
        { "\xc2", false },             // two bytes
    };

    std::vector<EntryNamedByBytes> entries;
    std::set<std::string> expected;

    for (const auto& form : forms)
    {
        const auto name = "a" + std::string (form.bytes) + "z";
        entries.emplace_back (folder, name);
        ASSERT_TRUE (entries.back().exists());
        EXPECT_EQ (isValidUtf8 (name.data(), name.size()), form.listed) << name;

        if (form.listed)
            expected.insert (name);
    }

    // A form cut short by the end of the name.
    entries.emplace_back (folder, "end\xe2\x82");
    ASSERT_TRUE (entries.back().exists());

    std::set<std::string> listed;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        listed.insert (file.getFileName().toStdString());

    EXPECT_EQ (listed, expected);
}

TEST (FrameworkFolderWalks, AgreeWithTheProgramsOwnCheckOnAnyName)
{
    const auto folder = freshFolder ("random names");

    // Names of a few pieces each: letters, well-formed sequences and the ways UTF-8 goes
    // wrong (stray bytes, overlong forms, surrogates, sequences cut short, bytes never used).
    const std::vector<std::string> rightPieces { "a", "B", ".", " ", "\xc2\x80", "\xdf\xbf", "\xe2\x80\x93", "\xed\x9f\xbf", "\xee\x80\x80", "\xf0\x9f\x8e\xb8", "\xf4\x8f\xbf\xbf" };
    const std::vector<std::string> wrongPieces { "\x80", "\xbf", "\xc0", "\xc1", "\xc2", "\xe0", "\xe2\x80", "\xed", "\xf0", "\xf4", "\xf5", "\xff", "\xc0\x80", "\xc1\xb7", "\xe0\x80\x80", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80" };
    std::mt19937 random (19);
    std::bernoulli_distribution wrong (0.25);
    std::uniform_int_distribution<size_t> pickRight (0, rightPieces.size() - 1), pickWrong (0, wrongPieces.size() - 1), count (1, 4);

    std::set<std::string> names;
    while (names.size() < 1500)
    {
        std::string name;
        for (auto n = count (random); n > 0; --n)
            name += wrong (random) ? wrongPieces[pickWrong (random)] : rightPieces[pickRight (random)];

        if (name != "." && name != "..")
            names.insert (name);
    }

    std::vector<EntryNamedByBytes> entries;
    std::set<std::string> wellFormed;
    for (const auto& name : names)
    {
        entries.emplace_back (folder, name);
        ASSERT_TRUE (entries.back().exists());

        if (isValidUtf8 (name.data(), name.size()))
            wellFormed.insert (name);
    }

    ASSERT_GT (wellFormed.size(), 100u);
    ASSERT_LT (wellFormed.size(), names.size() - 100);

    // Every listed name is a file's name byte for byte, and the file is there.
    std::set<std::string> listed;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        EXPECT_TRUE (entry.getFile().existsAsFile());
        listed.insert (entry.getFile().getFileName().toStdString());
    }

    std::set<std::string> shown;
    for (const auto& name : wellFormed)
        if (name[0] != '.')
            shown.insert (name);

    EXPECT_EQ (listed, shown);
}

TEST (FrameworkFolderWalks, DeletingAFolderThatHoldsSuchANameLeavesItAndTheNameAlone)
{
    const auto folder = freshFolder ("doomed");
    folder.getChildFile ("a.nam").create();
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/b.wav").create();
    folder.getChildFile ("empty").createDirectory();

    {
        const EntryNamedByBytes odd (folder, kgmtest::nameThatIsNotUtf8 (".nam"));
        const EntryNamedByBytes oddBelow (folder.getChildFile ("sub"), kgmtest::nameThatIsNotUtf8 (".wav"));
        ASSERT_TRUE (odd.exists() && oddBelow.exists());

        // The walk cannot name the entry, so it cannot delete it, nor the folders holding it:
        // everything else goes, and the answer says that not everything went.
        EXPECT_FALSE (folder.deleteRecursively());
        EXPECT_EQ (namesOnDisk (folder), (std::set<std::string> { kgmtest::nameThatIsNotUtf8 (".nam"), "sub" }));
        EXPECT_EQ (namesOnDisk (folder.getChildFile ("sub")), (std::set<std::string> { kgmtest::nameThatIsNotUtf8 (".wav") }));
    }

    EXPECT_TRUE (folder.deleteRecursively());
    EXPECT_FALSE (folder.exists());
}

TEST (FrameworkFolderWalks, ALinkToANameThatIsNotUtf8IsStillALinkAndNamesNoOtherFile)
{
    const auto folder = freshFolder ("links");
    const auto absolute = folder.getFullPathName().toStdString() + "/";
    const auto replacement = utf8 ("\xef\xbf\xbd"); // U+FFFD

    const struct
    {
        std::string target;
        juce::String text;   // the target as the framework gives it
        juce::String points; // where the link points, relative to the folder
    } cases[] = {
        { "Lead.nam", "Lead.nam", "Lead.nam" },
        { absolute + "Lead.nam", folder.getFullPathName() + "/Lead.nam", "Lead.nam" },
        { kgmtest::nameThatIsNotUtf8 (".nam"), replacement + replacement + juce::String::repeatedString ("a", 200) + ".nam", replacement + replacement + juce::String::repeatedString ("a", 200) + ".nam" },
        { absolute + kgmtest::nameThatIsNotUtf8 (".nam"), folder.getFullPathName() + "/" + replacement + replacement + juce::String::repeatedString ("a", 200) + ".nam", replacement + replacement + juce::String::repeatedString ("a", 200) + ".nam" },
        { "Gr\xc3\xbc\xc3\x9f\x65\xc1\xb7.wav", utf8 ("Gr\xc3\xbc\xc3\x9f\x65") + replacement + replacement + ".wav", utf8 ("Gr\xc3\xbc\xc3\x9f\x65") + replacement + replacement + ".wav" },
    };

    folder.getChildFile ("Lead.nam").create();
    const EntryNamedByBytes oddTarget (folder, kgmtest::nameThatIsNotUtf8 (".nam"));
    ASSERT_TRUE (oddTarget.exists());

    int index = 0;
    for (const auto& c : cases)
    {
        const auto link = folder.getChildFile ("link " + juce::String (index++));
        ASSERT_EQ (::symlink (c.target.c_str(), link.getFullPathName().toRawUTF8()), 0);
        SCOPED_TRACE (link.getFileName());

        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (link.getNativeLinkedTarget(), c.text);
        EXPECT_EQ (link.getLinkedTarget(), folder.getChildFile (c.points));
        EXPECT_EQ (link.getLinkedTarget().existsAsFile(), c.points == "Lead.nam");

        // Deleting the link removes the link alone.
        EXPECT_TRUE (link.deleteFile());
        EXPECT_FALSE (link.isSymbolicLink());
    }

    EXPECT_TRUE (folder.getChildFile ("Lead.nam").existsAsFile());
    EXPECT_EQ (namesOnDisk (folder).count (kgmtest::nameThatIsNotUtf8 (".nam")), 1u);
}
