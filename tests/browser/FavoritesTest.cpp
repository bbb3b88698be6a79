#include "browser/Favorites.h"
#include "services/BackgroundWriter.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"
#include "support/FileSizeLimit.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
juce::String storedText()
{
    return openSettings()->getValue ("favorites", {});
}

void storeText (const juce::String& text)
{
    auto settings = openSettings();
    settings->setValue ("favorites", text);
    settings->saveIfNeeded();
}

juce::StringArray labels (const FavFolder& root)
{
    juce::StringArray result;
    for (const auto& target : listFavoriteFolders (root))
        result.add (target.label);
    return result;
}

/** A chain of `levels` folders below the root, each named after its level. */
FavFolder chain (int levels)
{
    FavFolder root;
    auto* folder = &root;
    for (int level = 1; level <= levels; ++level)
    {
        folder->folders.push_back ({ "L" + juce::String (level), {}, { "/x/file" + juce::String (level) + ".nam" } });
        folder = &folder->folders.back();
    }
    return root;
}

/** Each test starts without stored favourites, also when several run in one process. */
class Favorites : public ::testing::Test
{
protected:
    void SetUp() override { storeText ({}); }
};

int depthOf (const FavFolder& root)
{
    int depth = 0;
    for (auto* folder = &root; ! folder->folders.empty(); folder = &folder->folders.front())
        ++depth;
    return depth;
}

TEST_F (Favorites, FirstFolderIsStoredAsOneLineOfJsonInKeyOrder)
{
    EXPECT_TRUE (storedText().isEmpty());
    EXPECT_TRUE (loadFavorites().folders.empty());

    ASSERT_EQ (addFavoriteFolder ({}, "Clean"), FavEdit::saved);

    EXPECT_EQ (storedText(), R"({"name": "", "folders": [{"name": "Clean", "folders": [], "files": []}], "files": []})");
    EXPECT_FALSE (storedText().containsChar ('\n'));
}

TEST_F (Favorites, RoundTripKeepsOrderAndDropsDuplicateFiles)
{
    FavFolder root { "Wurzel", { { "B", {}, { "/b/2.wav", "/b/1.nam" } }, { "A", { { "A1", {}, {} } }, {} } }, { "/r.krag" } };
    saveFavorites (root);

    const auto read = loadFavorites();
    EXPECT_EQ (read.name, "Wurzel");
    ASSERT_EQ (read.folders.size(), 2u);
    EXPECT_EQ (read.folders[0].name, "B"); // stored order, not sorted
    EXPECT_EQ (read.folders[0].files, (juce::StringArray { "/b/2.wav", "/b/1.nam" }));
    EXPECT_EQ (read.folders[1].folders[0].name, "A1");
    EXPECT_EQ (read.files, juce::StringArray { "/r.krag" });

    // A path listed twice is read once; a different letter case is another path.
    storeText (R"({"name":"","folders":[],"files":["/a/x.nam","/a/x.nam","/a/X.nam"]})");
    EXPECT_EQ (loadFavorites().files, (juce::StringArray { "/a/x.nam", "/a/X.nam" }));
}

TEST_F (Favorites, FoldersAreReadSixteenLevelsDeep)
{
    saveFavorites (chain (20));
    const auto read = loadFavorites();
    EXPECT_EQ (depthOf (read), maximumFavoriteDepth);

    // The deepest folder read keeps its name and files.
    const auto* deepest = findFavoriteFolder (read, FavPath ((size_t) maximumFavoriteDepth, 0));
    ASSERT_NE (deepest, nullptr);
    EXPECT_EQ (deepest->name, "L16");
    EXPECT_EQ (deepest->files, juce::StringArray { "/x/file16.nam" });

    // A folder added below the deepest level is saved but not read back.
    ASSERT_EQ (addFavoriteFolder (FavPath ((size_t) maximumFavoriteDepth, 0), "Too deep"), FavEdit::saved);
    EXPECT_TRUE (storedText().contains ("Too deep"));
    EXPECT_EQ (depthOf (loadFavorites()), maximumFavoriteDepth);
}

TEST_F (Favorites, NewFoldersSortNaturallyAndRenamesStayInPlace)
{
    for (auto* name : { "Folder 10", "folder 9", "Folder 2" })
        ASSERT_EQ (addFavoriteFolder ({}, name), FavEdit::saved);

    auto read = loadFavorites();
    ASSERT_EQ (read.folders.size(), 3u);
    EXPECT_EQ (read.folders[0].name, "Folder 2");
    EXPECT_EQ (read.folders[1].name, "folder 9");
    EXPECT_EQ (read.folders[2].name, "Folder 10");

    EXPECT_EQ (renameFavoriteFolder ({ 0 }, "Zeta"), FavEdit::saved);
    EXPECT_EQ (loadFavorites().folders[0].name, "Zeta");

    ASSERT_EQ (addFavoriteFolder ({}, "Alpha"), FavEdit::saved);
    read = loadFavorites();
    EXPECT_EQ (read.folders[0].name, "Alpha");
    EXPECT_EQ (read.folders[3].name, "Zeta");
}

TEST_F (Favorites, TargetsAreListedDepthFirstWithTheirLabels)
{
    const FavFolder root { "", { { "A", { { "A1", {}, {} } }, {} }, { "B", {}, {} } }, {} };
    const auto favorites = i18n::tr ("Favoriten");

    EXPECT_EQ (labels (root), (juce::StringArray { favorites, favorites + " / A", favorites + " / A / A1", favorites + " / B" }));

    const auto targets = listFavoriteFolders (root);
    EXPECT_EQ (targets[2].path, (FavPath { 0, 0 }));
    EXPECT_EQ (targets[3].path, (FavPath { 1 }));
}

TEST_F (Favorites, PathsThatDoNotResolveChangeNothing)
{
    saveFavorites ({ "", { { "A", {}, { "/a.nam" } } }, {} });
    const auto before = storedText();

    for (const auto& path : { FavPath { 1 }, FavPath { -1 }, FavPath { 0, 0 } })
    {
        EXPECT_EQ (addFavoriteFolder (path, "x"), FavEdit::notFound);
        EXPECT_EQ (addFavoriteFile (path, "/b.nam"), FavEdit::notFound);
        EXPECT_EQ (removeFavoriteFile (path, "/a.nam"), FavEdit::notFound);
        EXPECT_EQ (removeFavoriteFolder (path), FavEdit::notFound);
        EXPECT_EQ (moveFavoriteFile ({ 0 }, path, "/a.nam"), FavEdit::notFound);
        EXPECT_EQ (moveFavoriteFile (path, {}, "/a.nam"), FavEdit::notFound);
    }

    EXPECT_EQ (removeFavoriteFolder ({}), FavEdit::notFound); // the root stays
    EXPECT_EQ (storedText(), before);
}

TEST_F (Favorites, ReferenceActions)
{
    saveFavorites ({ "", { { "A", {}, {} }, { "B", { { "B1", {}, {} } }, { "/amp.nam" } } }, {} });

    // Added twice, stored once.
    EXPECT_EQ (addFavoriteFile ({ 0 }, "/amp.nam"), FavEdit::saved);
    EXPECT_EQ (addFavoriteFile ({ 0 }, "/amp.nam"), FavEdit::saved);
    EXPECT_EQ (loadFavorites().folders[0].files, juce::StringArray { "/amp.nam" });

    // Moving into a folder that holds the path already leaves one entry there.
    EXPECT_EQ (moveFavoriteFile ({ 1 }, { 0 }, "/amp.nam"), FavEdit::saved);
    auto read = loadFavorites();
    EXPECT_EQ (read.folders[0].files, juce::StringArray { "/amp.nam" });
    EXPECT_TRUE (read.folders[1].files.isEmpty());

    EXPECT_EQ (removeFavoriteFile ({ 0 }, "/amp.nam"), FavEdit::saved);
    EXPECT_TRUE (loadFavorites().folders[0].files.isEmpty());

    // Removing a folder takes its whole branch.
    EXPECT_EQ (removeFavoriteFolder ({ 1 }), FavEdit::saved);
    read = loadFavorites();
    ASSERT_EQ (read.folders.size(), 1u);
    EXPECT_EQ (read.folders[0].name, "A");
}

// Every action whose settings cannot be written (a full disk; here a file-size limit while the
// background writer writes) tells its caller so on the message thread, and the stored tree is
// as it was, in the file and for every later read of this process.
TEST_F (Favorites, AnActionThatCannotBeWrittenSaysSoAndStoresNothing)
{
    saveFavorites ({ "", { { "A", {}, { "/amp.nam" } }, { "B", {}, {} } }, {} });
    ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds));
    const auto before = storedText();
    const auto earlier = kgmtest::bytesIn (getSharedSettingsFile());

    const struct
    {
        const char* name;
        std::function<FavEdit (SettingsReport)> edit;
    } actions[] = {
        { "add a folder", [] (SettingsReport told)
          { return addFavoriteFolder ({}, "C", told); } },
        { "rename a folder", [] (SettingsReport told)
          { return renameFavoriteFolder ({ 0 }, "Z", told); } },
        { "remove a folder", [] (SettingsReport told)
          { return removeFavoriteFolder ({ 1 }, told); } },
        { "add a file", [] (SettingsReport told)
          { return addFavoriteFile ({ 1 }, "/cab.wav", told); } },
        { "remove a file", [] (SettingsReport told)
          { return removeFavoriteFile ({ 0 }, "/amp.nam", told); } },
        { "move a file", [] (SettingsReport told)
          { return moveFavoriteFile ({ 0 }, { 1 }, "/amp.nam", told); } },
    };

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.name);
        auto failures = std::make_shared<int> (0);

        {
            const kgmtest::ScopedFileSizeLimit full (0);
            ASSERT_TRUE (full.isSet());
            EXPECT_EQ (action.edit ([failures] (const SettingsOutcome& outcome)
                                    { *failures += outcome.written ? 100 : 1; }),
                       FavEdit::saved);
            ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds));
        }

        EXPECT_TRUE (kgmtest::pumpUntil ([failures]
                                         { return *failures > 0; }));
        EXPECT_TRUE (kgmtest::pumpPostedMessages());
        EXPECT_EQ (*failures, 1);
        EXPECT_EQ (storedText(), before);
        EXPECT_TRUE (kgmtest::bytesIn (getSharedSettingsFile()) == earlier) << "the settings file changed";
    }
}

// juce::String grows by copying; large texts are built in a stream.
juce::String repeated (const char* piece, int count)
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < count; ++i)
        text << piece;
    return text.toUTF8();
}

TEST_F (Favorites, HostileSettingsAreReadSafely)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int folders;
        int files;
    };

    const Case cases[] = {
        { "not JSON", "{\"name\": \"x\", ", 0, 0 },
        { "an array", "[{\"name\": \"x\"}]", 0, 0 },
        { "a plain value", "42", 0, 0 },
        { "brackets nested a million deep", repeated ("[", 1000000) + repeated ("]", 1000000), 0, 0 },
        { "objects nested a million deep", repeated ("{\"a\":", 1000000) + "1" + repeated ("}", 1000000), 0, 0 },
        { "folders nested 100000 deep", repeated ("{\"folders\":[", 100000) + repeated ("]}", 100000), 0, 0 },
        { "folders nested 100 deep", repeated ("{\"folders\":[", 100) + repeated ("]}", 100), 1, 0 },
        { "brackets inside strings", R"({"name": "[[[{{{", "folders": [], "files": ["/a]}.nam"]})", 0, 1 },
        { "wrong types", R"({"name": [1], "folders": {"x": 1}, "files": "/a.nam"})", 0, 0 },
        { "wrong element types", R"({"folders": [1, "x", null, {"name": {"n": 1}}], "files": [1, true, null, [], {}, "", "/a.nam"]})", 4, 2 }, // 1 and true both read "1"
    };

    for (const auto& c : cases)
    {
        const auto read = parseFavorites (c.text);
        EXPECT_EQ ((int) read.folders.size(), c.folders) << c.what;
        EXPECT_EQ (read.files.size(), c.files) << c.what;
    }

    // The stored setting goes through the same checks.
    storeText (repeated ("[", 1000000) + repeated ("]", 1000000));
    EXPECT_TRUE (loadFavorites().folders.empty());

    // Names and paths of the wrong type read as empty; numbers and booleans as written.
    const auto read = parseFavorites (R"({"name": {"x": 1}, "folders": [[], {"name": 7}], "files": [3, false, {"p": "/q"}]})");
    EXPECT_EQ (read.name, "");
    EXPECT_EQ (read.folders[0].name, "");
    EXPECT_EQ (read.folders[1].name, "7");
    EXPECT_EQ (read.files, (juce::StringArray { "3", "0" }));

    // The next save replaces a damaged setting with valid JSON.
    storeText ("{{{");
    ASSERT_EQ (addFavoriteFolder ({}, "Neu"), FavEdit::saved);
    EXPECT_EQ (loadFavorites().folders.size(), 1u);
}

TEST_F (Favorites, LongNumbersAndTextsThatAreNoUnicodeReadSafely)
{
    // Integer literals of any length become the nearest 64-bit limit, never undefined behaviour.
    const auto read = parseFavorites (R"({"name": 1234567890123456789012345678901234567890, "folders": [], "files": [-99999999999999999999999, 1e999]})");
    EXPECT_EQ (read.name, "9223372036854775807");
    EXPECT_EQ (read.files, (juce::StringArray { "-9223372036854775808", juce::var (1.7976931348623157e308).toString() }));

    // The settings file keeps any code point (a name made of an ill-formed file name, say); a
    // favourites text holding one that no well-formed text holds reads as an empty tree and is
    // replaced by the next save.
    const juce::juce_wchar odd[] = { '/', 'a', 0xd800, '.', 'n', 'a', 'm', 0 };
    storeText (R"({"name": "", "folders": [], "files": [")" + juce::String (juce::CharPointer_UTF32 (odd)) + "\"]}");
    EXPECT_TRUE (loadFavorites().files.isEmpty());

    ASSERT_EQ (addFavoriteFolder ({}, "Neu"), FavEdit::saved);
    EXPECT_EQ (loadFavorites().folders.size(), 1u);
}

TEST_F (Favorites, HugeSettingIsReadInFull)
{
    // Through the settings file: a name of four million characters.
    storeText ("{\"name\": \"" + repeated ("n", 4000000) + "\", \"folders\": [], \"files\": [\"/a.nam\"]}");
    auto read = loadFavorites();
    EXPECT_EQ (read.name.length(), 4000000);
    EXPECT_EQ (read.files, juce::StringArray { "/a.nam" });

    // The JSON form itself: 200000 references, each listed twice, and 5000 folders.
    juce::MemoryOutputStream text;
    text << "{\"name\": \"\", \"folders\": [";
    for (int i = 0; i < 5000; ++i)
        text << (i > 0 ? "," : "") << "{\"name\": \"F" << i << "\", \"folders\": [], \"files\": []}";
    text << "], \"files\": [";
    for (int i = 0; i < 400000; ++i)
        text << (i > 0 ? "," : "") << "\"/music/captures/capture " << (i % 200000) << ".nam\"";
    text << "]}";

    read = favoritesFromVar (juce::JSON::parse (text.toUTF8()), 0);
    EXPECT_EQ (read.folders.size(), 5000u);
    ASSERT_EQ (read.files.size(), 200000);
    EXPECT_EQ (read.files[199999], "/music/captures/capture 199999.nam");
}
} // namespace
