/*
 * Tests that find a file whose recorded path no longer exists. One way maps another user's profile
 * path onto the current profile; another finds a library download by the tone and model numbers in
 * its folder and file names; a third walks the given search folders for the same name, ignoring
 * case. A file size and a SHA-256 of the content can confirm each match. Every test starts from a
 * fresh machine home, the profile and library folders, and an emptied sibling folder. Walks share
 * a budget of files looked at, passed by reference, and the tests read it back to count the
 * entries visited.
 */
#include "processor/MissingFileSearch.h"
#include "ProcessorTestSupport.h"
#include "processor/FileHash.h"
#include "services/PlatformFolders.h"
#include "support/RawFileName.h"
#include "support/TestEnvironment.h"
#include "tone3000/Library.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
class MissingFileSearchTest : public ::testing::Test
{
protected:
    // Members initialise in declaration order, so freshMachine runs before the profile and library
    // folders are read.
    juce::File home = kgmtest::freshMachine();
    juce::File profile = PlatformFolders::profile();
    juce::File library = t3k::downloadFolder();
    // Deleted but not created; make creates parent folders as tests need them, and leftovers from
    // earlier runs are gone.
    juce::File elsewhere = emptied (home.getSiblingFile (home.getFileName() + " elsewhere"));

    static juce::File emptied (const juce::File& folder)
    {
        folder.deleteRecursively();
        return folder;
    }

    // The content sets the size the searches check: "lead" and "room" are 4 bytes, "model" is 5.
    static juce::File make (const juce::File& file, const juce::String& content = "capture")
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    static juce::String hashOf (const juce::String& content)
    {
        // Hashes the UTF-8 bytes of the text, which for these ASCII contents are the bytes written
        // to the file.
        return sha256Hex (content.toRawUTF8(), content.getNumBytesAsUTF8());
    }
};
} // namespace

TEST_F (MissingFileSearchTest, RemapsAnotherUsersProfile)
{
    struct Case
    {
        const char* path;
        const char* belowProfile; // nullptr: not remapped
    };

    const Case cases[] = {
        { "C:\\Users\\bob\\Music\\Amp.nam", "Music/Amp.nam" },
        { "/Users/bob/Music/Amp.nam", "Music/Amp.nam" },
        { "/USERS/bob/Amp.nam", "Amp.nam" }, // only the file after the user name
        { "/home/bob/Music/Amp.nam", "Music/Amp.nam" },
        { "D:\\home\\bob\\Amp.nam", "Amp.nam" },
        { "/data/users/bob/x/Amp.nam", "x/Amp.nam" },
        { "/Home/bob/Amp.nam", nullptr }, // "home" counts only in lower case
        { "C:\\Users\\bob", nullptr },    // "Users" at component 1 needs four components
        { "/Users/bob", nullptr },
        { "/a/b/Users/bob/Amp.nam", nullptr },
        { "Amp.nam", nullptr },
    };

    for (const auto& c : cases)
    {
        // An empty string is expected where no remapping applies.
        const auto expected = c.belowProfile != nullptr ? profile.getChildFile (c.belowProfile).getFullPathName() : juce::String();
        EXPECT_EQ (remapUserFolder (c.path), expected) << c.path;
    }
}

TEST_F (MissingFileSearchTest, FindsTheFileUnderTheCurrentProfileWithoutSearching)
{
    const auto moved = make (profile.getChildFile ("Music/Amps/Lead.nam"), "lead");
    const auto decoy = make (elsewhere.getChildFile ("Lead.nam"), "lead");

    // Size 4 and the hash of "lead" match the profile file, which is taken before the decoy in the
    // search folder.
    EXPECT_EQ (findMissingFile ("C:\\Users\\bob\\Music\\Amps\\Lead.nam", 4, hashOf ("lead"), { elsewhere.getFullPathName() }), moved);

    // The wrong content under the profile is passed over; the search then finds the right one.
    make (moved, "LEAD");
    EXPECT_EQ (findMissingFile ("C:\\Users\\bob\\Music\\Amps\\Lead.nam", 4, hashOf ("lead"), { elsewhere.getFullPathName() }), decoy);
    EXPECT_EQ (findMissingFile ("C:\\Users\\bob\\Music\\Amps\\Lead.nam", 4, hashOf ("lead"), {}), juce::File());
}

TEST_F (MissingFileSearchTest, FindsALibraryCaptureByItsNumbers)
{
    const auto wanted = "C:\\Users\\bob\\AppData\\Roaming\\Velmira Soft\\Kragmoor\\TONE3000\\815 Plexi Lead\\Gain 5 #4711.nam";

    // Only a download in progress and a model whose number ends in the wanted digits: nothing.
    make (library.getChildFile ("815 Plexi Renamed/Gain 5 #4711.nam.part"));
    make (library.getChildFile ("815 Plexi Renamed/Gain 5 #14711.nam"));
    make (library.getChildFile ("8150 Other/Gain 5 #4711.nam"));
    EXPECT_EQ (findMissingFile (wanted, 0, {}, {}), juce::File());

    // Title and model name have changed since: still found.
    const auto renamed = make (library.getChildFile ("815 Plexi Renamed/Crunch #4711.nam"), "model");
    // Tone 815 and model 4711 match despite new names, and size 5 fits "model".
    EXPECT_EQ (findMissingFile (wanted, 5, hashOf ("model"), {}), renamed);
    // A size of 6 rejects the only candidate.
    EXPECT_EQ (findMissingFile (wanted, 6, {}, {}), juce::File());
}

TEST_F (MissingFileSearchTest, SearchesFoldersByNameIgnoringCase)
{
    const auto first = elsewhere.getChildFile ("first");
    const auto second = elsewhere.getChildFile ("second");
    first.createDirectory();
    const auto found = make (second.getChildFile ("deep/er/LEAD.NAM"), "lead");
    // A copy inside a hidden folder is not found, so the visible LEAD.NAM is the match.
    make (second.getChildFile (".hidden/lead.nam"), "lead");

    // A folder that does not exist and an empty one are passed over before the second folder is
    // walked.
    const juce::StringArray folders { "/no/such/folder", first.getFullPathName(), second.getFullPathName() };

    EXPECT_EQ (findMissingFile ("D:\\Old\\Amps\\lead.nam", 0, {}, folders), found);
    EXPECT_EQ (findMissingFile ("D:\\Old\\Amps\\lead.nam", 4, hashOf ("lead"), folders), found);
    EXPECT_EQ (findMissingFile ("lead.nam", 0, {}, folders), found); // a relative path is searched too
    // The size 5 does not match the 4-byte file.
    EXPECT_EQ (findMissingFile ("D:\\Old\\Amps\\lead.nam", 5, {}, folders), juce::File());
    EXPECT_EQ (findMissingFile ("D:\\Old\\Amps\\lead.nam", 0, hashOf ("other"), folders), juce::File());
    // A trailing separator makes "Amps" the name sought, and no entry is called that.
    EXPECT_EQ (findMissingFile ("D:\\Old\\Amps\\", 0, {}, folders), juce::File());
    EXPECT_EQ (findMissingFile ("", 0, {}, folders), juce::File());
}

TEST_F (MissingFileSearchTest, ATrailingSeparatorLooksForTheLastFolderName)
{
    // make creates a file named cabs, so the last folder name of the path is matched against files
    // too, ignoring case.
    const auto cabs = make (elsewhere.getChildFile ("cabs"));
    EXPECT_EQ (findMissingFile ("/old/place/Cabs/", 0, {}, { elsewhere.getFullPathName() }), cabs);
}

TEST_F (MissingFileSearchTest, HiddenFilesAndFoldersAreNotWalkedAndDoNotCount)
{
    const auto a = elsewhere.getChildFile ("a");
    const auto b = elsewhere.getChildFile ("b");

    for (int i = 0; i < 4; ++i)
        make (a.getChildFile ("decoy" + juce::String (i) + ".wav"));

    make (a.getChildFile (".hidden.wav"));
    make (a.getChildFile (".cache/x.wav"));
    const auto target = make (b.getChildFile ("room.wav"));

    // Four visible files in a: a budget of 5 ends at b's first file, one of 6 looks at it.
    int budget = 5;
    EXPECT_EQ (searchFolderForFile (a, "room.wav", 0, {}, budget), juce::File());
    // Four visible decoys spend 4 of 5; the hidden file and the files in .cache spend nothing.
    EXPECT_EQ (budget, 1);
    EXPECT_EQ (searchFolderForFile (b, "room.wav", 0, {}, budget), juce::File());

    budget = 6;
    EXPECT_EQ (searchFolderForFile (a, "room.wav", 0, {}, budget), juce::File());
    EXPECT_EQ (searchFolderForFile (b, "room.wav", 0, {}, budget), target);

    budget = 100;
    // A file given as the root, or an empty name, returns nothing and leaves the budget at 100.
    EXPECT_EQ (searchFolderForFile (target, "room.wav", 0, {}, budget), juce::File()); // not a folder
    EXPECT_EQ (searchFolderForFile (b, "", 0, {}, budget), juce::File());
    EXPECT_EQ (budget, 100);
}

TEST_F (MissingFileSearchTest, OneCallLooksAtNoMoreThan49999Files)
{
    const auto big = elsewhere.getChildFile ("big");
    const auto after = elsewhere.getChildFile ("after");
    big.createDirectory();
    const auto target = make (after.getChildFile ("room.wav"));

    // Temporary ofstreams create empty files, filling big to one file less than the budget.
    for (int i = 0; i < missingFileSearchBudget - 1; ++i)
        std::ofstream (big.getChildFile ("f" + juce::String (i)).getFullPathName().toStdString());

    const juce::StringArray folders { big.getFullPathName(), after.getFullPathName() };
    EXPECT_EQ (findMissingFile ("/old/room.wav", 0, {}, folders), juce::File());

    ASSERT_TRUE (big.getChildFile ("f0").deleteFile());
    // With one file fewer in big, enough budget is left to reach the file in after.
    EXPECT_EQ (findMissingFile ("/old/room.wav", 0, {}, folders), target);
}

TEST_F (MissingFileSearchTest, ManyWantedFilesShareOneWalkAndOneBudget)
{
    const auto tree = elsewhere.getChildFile ("tree");

    // Ten files spread over sub0 (4), sub1 (3) and sub2 (3); with Lead.nam and room.wav the tree
    // holds 12.
    for (int i = 0; i < 10; ++i)
        make (tree.getChildFile ("sub" + juce::String (i % 3)).getChildFile ("other" + juce::String (i) + ".wav"));

    const auto lead = make (tree.getChildFile ("sub1/Lead.nam"), "lead");
    const auto room = make (tree.getChildFile ("sub2/deep/room.wav"), "room");
    const juce::StringArray folders { tree.getFullPathName() };

    // Three files that are nowhere: one walk of the 12 files, not one per wanted file.
    const std::vector<WantedFile> missing { { "/old/a.nam", 0, {} }, { "/old/b.nam", 0, {} }, { "/old/c.wav", 0, {} } };
    int budget = 100;
    const auto none = findMissingFiles (missing, folders, budget);
    // Three wanted names cost one walk of 12 files, not 36.
    EXPECT_EQ (budget, 100 - 12);
    EXPECT_EQ (none, std::vector<juce::File> (3));

    // Two found in the same walk, in the order asked, each with its own size and hash.
    const std::vector<WantedFile> wanted { { "C:\\old\\room.wav", 4, hashOf ("room") },
                                           { "/old/gone.nam", 0, {} },
                                           { "/old/LEAD.NAM", 4, hashOf ("lead") },
                                           { "/old/Lead.nam", 4, hashOf ("other") } };
    budget = 100;
    const auto found = findMissingFiles (wanted, folders, budget);
    // LEAD.NAM finds Lead.nam ignoring case, while the fourth entry names the same file but
    // carries the wrong hash, so it stays empty.
    EXPECT_EQ (found, (std::vector<juce::File> { room, {}, lead, {} }));

    // The budget ends the walk for all of them together.
    budget = 1;
    // A budget of 1 ends the walk before any file can match.
    EXPECT_EQ (findMissingFiles (wanted, folders, budget), std::vector<juce::File> (4));
}

TEST_F (MissingFileSearchTest, ARaisedStopEndsTheSearchBeforeItLooksAtAnything)
{
    const auto tree = elsewhere.getChildFile ("tree");
    const auto lead = make (tree.getChildFile ("sub/Lead.nam"));
    const auto plexi = make (library.getChildFile ("77 Plexi").getChildFile ("Plexi #901.nam"));
    make (profile.getChildFile ("Music/room.wav"));

    const std::vector<WantedFile> wanted { { "/old/Lead.nam", 0, {} },
                                           { library.getChildFile ("77 Old").getChildFile ("Old #901.nam").getFullPathName(), 0, {} },
                                           { "/home/bob/Music/room.wav", 0, {} } };
    const juce::StringArray folders { tree.getFullPathName() };

    std::atomic<bool> stop { false };
    int budget = 100;
    // Found in three ways: the walk finds Lead.nam, the library finds Plexi #901 by tone 77 and
    // model 901 despite both names differing, and the profile remap finds room.wav.
    EXPECT_EQ (findMissingFiles (wanted, folders, budget, &stop), (std::vector<juce::File> { lead, plexi, profile.getChildFile ("Music/room.wav") }));

    stop = true;
    budget = 100;
    // A stop raised before the call also blocks the library lookup and the profile remap.
    EXPECT_EQ (findMissingFiles (wanted, folders, budget, &stop), std::vector<juce::File> (3));
    EXPECT_EQ (budget, 100); // not one file walked
}

TEST_F (MissingFileSearchTest, NamesThatAreNotUtf8ArePassedByInTheLibraryAndTheSearch)
{
    const auto odd = kgmtest::nameThatIsNotUtf8 (".nam");
    const auto wanted = "C:\\Users\\bob\\AppData\\Roaming\\Velmira Soft\\Kragmoor\\TONE3000\\815 Plexi\\Gain 5 #4711.nam";

    // Beside the library's tone folders and in a tone folder, with names that fit the tone's
    // and the model's numbers.
    const auto model = make (library.getChildFile ("815 Plexi/Gain 5 #4711.nam"), "model");
    const kgmtest::EntryNamedByBytes oddTone (library, "815 " + odd, kgmtest::EntryNamedByBytes::Kind::folder);
    const kgmtest::EntryNamedByBytes oddModel (library.getChildFile ("815 Plexi"), kgmtest::nameThatIsNotUtf8 (" #4711.nam"));
    ASSERT_TRUE (oddTone.exists() && oddModel.exists());
    // Entries that are not UTF-8 are passed by, so the wrong hash leaves no match.
    EXPECT_EQ (findMissingFile (wanted, 5, hashOf ("other"), {}), juce::File()); // every entry read
    EXPECT_EQ (findMissingFile (wanted, 5, hashOf ("model"), {}), model);

    // In a search folder and in a folder below it; the visible files around them are walked.
    const auto sub = elsewhere.getChildFile ("sub");
    make (elsewhere.getChildFile ("before.wav"));
    const auto lead = make (sub.getChildFile ("Lead.nam"), "lead");
    const kgmtest::EntryNamedByBytes oddFile (elsewhere, odd);
    const kgmtest::EntryNamedByBytes oddFolder (elsewhere, "\xc0\x80 sub", kgmtest::EntryNamedByBytes::Kind::folder);
    const kgmtest::EntryNamedByBytes oddBelow (sub, odd);
    ASSERT_TRUE (oddFile.exists() && oddFolder.exists() && oddBelow.exists());

    EXPECT_EQ (findMissingFile ("/old/Lead.nam", 4, hashOf ("lead"), { elsewhere.getFullPathName() }), lead);

    int budget = 100;
    EXPECT_EQ (searchFolderForFile (elsewhere, "Lead.nam", 0, {}, budget), lead);
    budget = 100;
    EXPECT_EQ (searchFolderForFile (elsewhere, "gone.nam", 0, {}, budget), juce::File());
    // Only before.wav and Lead.nam count; the three entries that are not UTF-8 spend nothing.
    EXPECT_EQ (budget, 100 - 2) << "only the two readable files count";
}

TEST_F (MissingFileSearchTest, ALinkThatLoopsIsWalkedOnce)
{
    const auto tree = elsewhere.getChildFile ("tree");
    make (tree.getChildFile ("a.wav"));
    make (tree.getChildFile ("deep/b.wav"));
    ASSERT_TRUE (tree.createSymbolicLink (tree.getChildFile ("deep/up"), true));
    ASSERT_TRUE (tree.createSymbolicLink (tree.getChildFile ("again"), true));

    // Two links back up: every path through them reaches the same two files.
    int budget = 100;
    EXPECT_EQ (searchFolderForFile (tree, "gone.wav", 0, {}, budget), juce::File());
    // Both links lead back to tree, yet only a.wav and b.wav are counted, once each.
    EXPECT_EQ (budget, 100 - 2);

    // A link to a folder elsewhere is followed.
    const auto outside = make (elsewhere.getChildFile ("outside/room.wav"), "room");
    ASSERT_TRUE (outside.getParentDirectory().createSymbolicLink (tree.getChildFile ("more"), true));
    budget = 100;
    // The result keeps the path through the link rather than the link's target.
    EXPECT_EQ (searchFolderForFile (tree, "room.wav", 0, {}, budget), tree.getChildFile ("more/room.wav"));
}
