/*
 * Checks the listing order, then FolderScan, which reads one folder a slice at a time through a
 * file test, and then FolderTree, which builds rows from scans of the root and of opened folders.
 * The free helpers drain a scan into its batches or into one flat list. The tree tests drive a
 * SteppedFolderTree: each step advances the reading, and scanToEnd runs it until nothing is left.
 * Between steps, the tests check what the rows show while the reading is still under way.
 */
#include "FileBrowserTestSupport.h"
#include "FolderTreeTestSupport.h"
#include "browser/FolderScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unistd.h>

namespace
{
using namespace kgmtest;

// The file test the scans use keeps names ending in .nam or .wav in any case, so "a.NAM" passes
// and "notes.txt" or "c.flac" do not. Folders are listed whatever their name, as "packs/" and
// "sub.nam/" show below.
bool listsCapturesAndImpulseResponses (const juce::String& name)
{
    return name.endsWithIgnoreCase (".nam") || name.endsWithIgnoreCase (".wav");
}

// A trailing slash marks folders, so the expected lists tell a folder from a file of the same
// name.
juce::StringArray namesOf (const std::vector<FolderEntry>& entries)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (entry.name + (entry.isFolder ? "/" : ""));
    return names;
}

/** Every entry of a scan, read `perSlice` at a time, and the batches it came in. */
std::vector<std::vector<FolderEntry>> scanInBatches (FolderScan& scan, int perSlice)
{
    std::vector<std::vector<FolderEntry>> batches;
    bool more = true;

    // Capping the loop at 10000 slices keeps a scan that never ends from hanging the test. The
    // batch of the final slice, for which scanSlice returned false, is still pushed, and some
    // batches may be empty.
    for (int i = 0; more && i < 10000; ++i)
    {
        more = scan.scanSlice (perSlice);
        batches.push_back (scan.take().entries);
    }

    return batches;
}

// Reads 1000 entries per slice and joins every batch into one list in arrival order, which is not
// necessarily the listing order across batches.
std::vector<FolderEntry> scanAll (const juce::File& folder, FolderScan::FileTest test = listsCapturesAndImpulseResponses)
{
    FolderScan scan (folder, std::move (test));
    std::vector<FolderEntry> all;
    for (auto& batch : scanInBatches (scan, 1000))
        all.insert (all.end(), batch.begin(), batch.end());
    return all;
}

// Empty or one-entry lists count as sorted; listsBefore takes each entry's sort key followed by
// its name.
bool isInListingOrder (const std::vector<FolderEntry>& entries)
{
    return std::is_sorted (entries.begin(), entries.end(), [] (const FolderEntry& a, const FolderEntry& b)
                           { return listsBefore (a.sortKey, a.name, b.sortKey, b.name); });
}

//==============================================================================
TEST (ListingOrder, FollowsTheNaturalOrderIgnoringCase)
{
    // Checked against the framework's natural comparison, on names it orders consistently.
    juce::StringArray names { "Amp 10.nam", "amp 9.nam", "Amp 9b.nam", "amp 100.nam", "AMP 2.nam", "Bassman.wav", "bassman clean.wav", "_scratch.nam", "-draft.nam", "Cab 001.wav", "Cab 010.wav", "Cab 002.wav", "Zeta", "alpha", juce::String::fromUTF8 ("Ärger.nam"), "2 Rock.nam", "10 Rock.nam", "Rock 2 Lead 3.nam", "Rock 2 Lead 12.nam", "rock 2 lead 4.nam" };

    // stable_sort keeps the input order for names compareNatural treats as equal, so expected
    // stays fixed for the names chosen here.
    auto expected = names;
    std::stable_sort (expected.begin(), expected.end(), [] (const juce::String& a, const juce::String& b)
                      { return a.compareNatural (b, false) < 0; });

    std::vector<FolderEntry> entries;
    for (const auto& name : names)
        entries.push_back ({ name, listingSortKey (name), {}, false });

    // A fixed seed makes the shuffle repeatable and keeps the sort from leaning on the order the
    // names were written in.
    std::mt19937 shuffle (7);
    std::shuffle (entries.begin(), entries.end(), shuffle);
    std::sort (entries.begin(), entries.end(), [] (const FolderEntry& a, const FolderEntry& b)
               { return listsBefore (a.sortKey, a.name, b.sortKey, b.name); });

    EXPECT_EQ (namesOf (entries), expected);
}

TEST (ListingOrder, NamesEqualButForCaseOrLeadingZerosFallBackToTheExactName)
{
    struct Case
    {
        const char* first;
        const char* second;
    };

    // Each pair gets equal keys, so only the exact names decide: "AMP.nam" lists before "amp.nam",
    // and "Amp 007.nam" before "Amp 7.nam", never the other way round.
    for (const auto& c : { Case { "AMP.nam", "amp.nam" }, Case { "Amp 007.nam", "Amp 7.nam" }, Case { "a  b.nam", "a b.nam" } })
    {
        const juce::String a (c.first), b (c.second);
        EXPECT_EQ (listingSortKey (a), listingSortKey (b)) << c.first;
        EXPECT_TRUE (listsBefore (listingSortKey (a), a, listingSortKey (b), b)) << c.first;
        EXPECT_FALSE (listsBefore (listingSortKey (b), b, listingSortKey (a), a)) << c.first;
        // No entry lists before itself, so the order is irreflexive as well as asymmetric.
        EXPECT_FALSE (listsBefore (listingSortKey (a), a, listingSortKey (a), a)) << c.first;
    }
}

TEST (ListingOrder, AnyBytesMakeAStrictOrder)
{
    // Keys compare bytewise, so odd names too sort under a strict order: after sorting, no
    // name comes before one sorted ahead of it.
    const juce::juce_wchar alphabet[] = { '0', 'a', ' ', 'A', '_', '.', '9', 'Z', 'z', '\t', '1', 0xdf, 0x2028 };
    std::mt19937 random (11);
    std::vector<FolderEntry> entries;

    for (int i = 0; i < 300; ++i)
    {
        juce::String name;
        // Each name is one to six characters long, drawn from the alphabet.
        for (int length = 1 + (int) (random() % 6); --length >= 0;)
            name << juce::String::charToString (alphabet[random() % std::size (alphabet)]);
        entries.push_back ({ name, listingSortKey (name), {}, false });
    }

    std::sort (entries.begin(), entries.end(), [] (const FolderEntry& a, const FolderEntry& b)
               { return listsBefore (a.sortKey, a.name, b.sortKey, b.name); });

    // Every pair with i <= j is checked, i == j included, so for 300 names that is 45150 calls,
    // and any later entry listing before an earlier one counts as a fault.
    int outOfOrder = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i; j < entries.size(); ++j)
            outOfOrder += listsBefore (entries[j].sortKey, entries[j].name, entries[i].sortKey, entries[i].name) ? 1 : 0;
    EXPECT_EQ (outOfOrder, 0);
}

//==============================================================================
TEST (FolderScan, ListsCapturesImpulseResponsesAndFoldersButNothingHidden)
{
    const auto folder = freshFolder ("scan");
    // Names starting with a dot are hidden and left out, folder or not. The expected list mixes
    // files and folders by name alone.
    makeEntries (folder, { "b.wav", "a.NAM", "notes.txt", ".hidden.nam", ".hidden folder/", "packs/", "sub.nam/", "c.flac" });

    EXPECT_EQ (namesOf (scanAll (folder)), (juce::StringArray { "a.NAM", "b.wav", "packs/", "sub.nam/" }));

    // A name that is not well-formed UTF-8 could not be named again: it is left out.
    const auto badName = folder.getFullPathName().toStdString() + "/bad \xff\xfe.nam";
    ASSERT_TRUE (folder.getChildFile ("ok.nam").create());
    FILE* written = std::fopen (badName.c_str(), "w");
    ASSERT_NE (written, nullptr);
    std::fclose (written);

    EXPECT_EQ (namesOf (scanAll (folder)), (juce::StringArray { "a.NAM", "b.wav", "ok.nam", "packs/", "sub.nam/" }));
}

TEST (FolderScan, EachSliceArrivesSortedAndTheBatchesMakeTheWhole)
{
    const auto folder = freshFolder ("slices");
    juce::StringArray written;

    // Because 7 and 23 share no factor, (i * 7) % 23 yields each of 0 to 22 exactly once, in
    // scrambled order: i = 1, 2, 3, 4 give 7, 14, 21, 5.
    for (int i = 0; i < 23; ++i)
    {
        written.add ("Capture " + juce::String ((i * 7) % 23) + ".nam");
        folder.getChildFile (written[i]).create();
    }

    FolderScan scan (folder, listsCapturesAndImpulseResponses);
    const auto batches = scanInBatches (scan, 4);
    std::vector<FolderEntry> all;

    for (const auto& batch : batches)
    {
        EXPECT_LE (batch.size(), 4u);
        EXPECT_TRUE (isInListingOrder (batch));
        all.insert (all.end(), batch.begin(), batch.end());
    }

    // With 23 entries and at most 4 per slice, the entries need at least ceil(23 / 4) = 6 batches.
    EXPECT_GE (batches.size(), 6u);
    EXPECT_TRUE (scan.isFinished());
    // Both sides are sorted the same plain way here, so this compares only which names arrived,
    // not their listing order.
    std::sort (all.begin(), all.end(), [] (const FolderEntry& a, const FolderEntry& b)
               { return a.name < b.name; });
    written.sort (false);
    EXPECT_EQ (namesOf (all), written);

    // Slices not taken yet are merged into one sorted batch. A slice reads five entries of
    // the folder ("." and ".." are no entries) and lists them.
    FolderScan untaken (folder, listsCapturesAndImpulseResponses);
    // Three slices of five read fifteen entries; the range of 13 to 15 allows for "." and "..",
    // when returned among them, not being listed.
    untaken.scanSlice (5);
    untaken.scanSlice (5);
    untaken.scanSlice (5);
    const auto merged = untaken.take();
    EXPECT_GE (merged.entries.size(), 13u);
    EXPECT_LE (merged.entries.size(), 15u);
    EXPECT_TRUE (isInListingOrder (merged.entries));
    EXPECT_FALSE (merged.isLast);
    // A take empties what was pending, so a second take straight away finds nothing.
    EXPECT_TRUE (untaken.take().entries.empty());

    // Taken a few at a time, the first in order come first; the last batch says so.
    while (untaken.scanSlice (5))
        ;
    std::vector<FolderEntry> rest;

    // take (3) hands out at most three entries at a time, and the loop stops on the batch marked
    // isLast, which also reports no more ready.
    for (auto part = untaken.take (3);; part = untaken.take (3))
    {
        EXPECT_LE (part.entries.size(), 3u);
        rest.insert (rest.end(), part.entries.begin(), part.entries.end());
        EXPECT_EQ (part.isLast, ! part.moreReady);

        if (part.isLast)
            break;
    }

    EXPECT_TRUE (isInListingOrder (rest));
    // Together the two parts must come to 23, so no entry is lost or given twice between the
    // merged take and the limited takes.
    EXPECT_EQ (merged.entries.size() + rest.size(), 23u);
}

TEST (FolderScan, LinksCountAsWhatTheyPointToAndLoopsEndAtOneEntry)
{
    const auto folder = freshFolder ("links");
    makeEntries (folder, { "real.nam", "inside/" });
    const auto path = [&] (const char* name)
    { return folder.getChildFile (name).getFullPathName(); };

    // Four links: one back to the folder itself, one to a real file, one to a missing target, and
    // one to itself. Each is listed under its own name, loop as a folder and the other three as
    // files.
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(), path ("loop").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (path ("real.nam").toRawUTF8(), path ("link.nam").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (path ("gone").toRawUTF8(), path ("dangling.nam").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (path ("self.nam").toRawUTF8(), path ("self.nam").toRawUTF8()), 0);

    EXPECT_EQ (namesOf (scanAll (folder)), (juce::StringArray { "dangling.nam", "inside/", "link.nam", "loop/", "real.nam", "self.nam" }));

    // Reading through the loop gives the same folder again, one level at a time.
    EXPECT_EQ (namesOf (scanAll (folder.getChildFile ("loop/loop/loop"))), namesOf (scanAll (folder)));
}

TEST (FolderScan, AFolderThatCannotBeReadListsNothingQuietly)
{
    const auto folder = freshFolder ("closed");
    makeEntries (folder, { "a.nam", "locked/", "locked/b.nam" });

    // Gone before its scan opens it, or not a folder at all.
    for (const auto& missing : { folder.getChildFile ("gone"), folder.getChildFile ("a.nam") })
    {
        FolderScan scan (missing, listsCapturesAndImpulseResponses);
        EXPECT_FALSE (scan.scanSlice (100));
        const auto batch = scan.take();
        EXPECT_TRUE (batch.entries.empty());
        EXPECT_TRUE (batch.isLast);
        EXPECT_TRUE (scan.isFinished());
    }

    // Without the right to read it.
    const auto locked = folder.getChildFile ("locked");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);
    {
        const ScopedFileRightsObeyed obeyed;
        ASSERT_TRUE (obeyed.isActive());
        EXPECT_TRUE (scanAll (locked).empty());
        // The unreadable folder itself still appears in its parent's listing; only its own
        // contents are missing.
        EXPECT_EQ (namesOf (scanAll (folder)), (juce::StringArray { "a.nam", "locked/" }));
    }
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (namesOf (scanAll (locked)), (juce::StringArray { "b.nam" }));
}

TEST (FolderScan, StopsAtItsLimitAndWhenCancelled)
{
    const auto folder = freshFolder ("many");
    for (int i = 0; i < 30; ++i)
        folder.getChildFile ("take " + juce::String (i) + ".wav").create();

    // The third argument is the entry limit: 30 matching files are cut to 12, and wasCut reports
    // it.
    FolderScan limited (folder, listsCapturesAndImpulseResponses, 12);
    std::vector<FolderEntry> all;
    for (auto& batch : scanInBatches (limited, 5))
        all.insert (all.end(), batch.begin(), batch.end());
    EXPECT_EQ (all.size(), 12u);
    EXPECT_TRUE (limited.wasCut());

    // A cancel after one slice keeps the five entries already read. It does not count as a cut,
    // since no limit was reached.
    FolderScan cancelled (folder, listsCapturesAndImpulseResponses);
    EXPECT_TRUE (cancelled.scanSlice (5));
    cancelled.cancel();
    EXPECT_FALSE (cancelled.scanSlice (5));
    EXPECT_TRUE (cancelled.isFinished());
    EXPECT_EQ (cancelled.take().entries.size(), 5u);
    EXPECT_FALSE (cancelled.wasCut());
}

//==============================================================================
class FolderTreeTest : public ::testing::Test
{
protected:
    // The library holds two names that differ in case and number, a text file and a hidden file
    // that the test drops, and folders nested two deep.
    void SetUp() override
    {
        folder = freshFolder ("library");
        makeEntries (folder, { "Amp 10.nam", "amp 9.nam", "Cab.wav", "readme.txt", ".hidden.nam", "Pack/", "Pack/Lead 2.nam", "Pack/Lead 1.nam", "Pack/Deep/", "Pack/Deep/x.nam", "Zebra.wav" });
    }

    juce::StringArray rows() const { return rowsOf (stepped.tree); }

    FolderTree::Node& nodeOf (const char* relativePath)
    {
        auto* node = stepped.tree.findNode (folder.getChildFile (relativePath));
        EXPECT_NE (node, nullptr) << relativePath;
        return *node;
    }

    juce::File folder;
    SteppedFolderTree stepped;
};

TEST_F (FolderTreeTest, RowsFillInSortedBatchesAsTheRootIsRead)
{
    auto& tree = stepped.tree;
    tree.setRoot (folder);
    EXPECT_TRUE (tree.isStillLoading());
    EXPECT_EQ (tree.getNumRows(), 0);

    // Two entries per slice: each batch lands among the rows already there, in order.
    int previous = 0;
    for (int i = 0; i < 20 && tree.isStillLoading(); ++i)
    {
        stepped.step();
        EXPECT_GE (tree.getNumRows(), previous);
        EXPECT_LE (tree.getNumRows(), previous + 2);
        previous = tree.getNumRows();

        auto shown = rows();
        auto sorted = shown;
        sorted.sortNatural();
        EXPECT_EQ (shown, sorted);
    }

    EXPECT_FALSE (tree.isStillLoading());
    // "amp 9.nam" comes before "Amp 10.nam": numbers compare by value, and case is ignored.
    EXPECT_EQ (rows(), (juce::StringArray { "amp 9.nam", "Amp 10.nam", "Cab.wav", "Pack", "Zebra.wav" }));
    // Five counts the top-level rows, the Pack folder included; readme.txt and .hidden.nam are not
    // counted.
    EXPECT_EQ (tree.getNumFiles(), 5);
    EXPECT_EQ (tree.getDirectory(), folder);
}

TEST_F (FolderTreeTest, NamesThatLookLikePathsStayNames)
{
    const auto odd = freshFolder ("odd names");
    makeEntries (odd, { "~draft.nam", "back\\slash.nam", "a:b.nam", "..double.nam", "dots..nam", "Take 1 ./" });

    auto& tree = stepped.tree;
    tree.setRoot (odd);
    stepped.scanToEnd();
    // Six entries are made but only five rows show, because "..double.nam" starts with a dot and
    // is hidden.
    ASSERT_EQ (tree.getNumRows(), 5);

    for (int row = 0; row < tree.getNumRows(); ++row)
    {
        const auto* node = tree.getRow (row);
        // Each node's file is the root path plus the name joined by a slash, so a tilde,
        // backslash, colon or dots in a name are never read as parts of a path.
        EXPECT_EQ (node->file.getFullPathName(), odd.getFullPathName() + "/" + node->name);
        EXPECT_TRUE (node->file.exists()) << node->name;
        EXPECT_EQ (tree.findNode (node->file), node) << node->name;
    }
}

TEST_F (FolderTreeTest, OpeningReadsAFolderOnceAndClosingHidesIt)
{
    auto& tree = stepped.tree;
    tree.setRoot (folder);
    stepped.scanToEnd();

    // Opening a folder that was never listed starts its reading, and isBeingListed stays true
    // until the steps finish it.
    auto& pack = nodeOf ("Pack");
    EXPECT_FALSE (pack.hasBeenListed());
    tree.setOpen (pack, true);
    EXPECT_TRUE (pack.isBeingListed());
    stepped.scanToEnd();
    EXPECT_EQ (rows(), (juce::StringArray { "amp 9.nam", "Amp 10.nam", "Cab.wav", "Pack", "  Deep", "  Lead 1.nam", "  Lead 2.nam", "Zebra.wav" }));
    // getNumFiles still reports 5 after Pack opens, so it counts only the root's entries, not the
    // rows of opened folders.
    EXPECT_EQ (tree.getNumFiles(), 5);

    // Closed and opened again, it shows what it read: the disk is not read again.
    folder.getChildFile ("Pack/Lead 1.nam").deleteFile();
    tree.setOpen (pack, false);
    EXPECT_EQ (rows(), (juce::StringArray { "amp 9.nam", "Amp 10.nam", "Cab.wav", "Pack", "Zebra.wav" }));
    tree.setOpen (pack, true);
    EXPECT_FALSE (pack.isBeingListed());
    EXPECT_EQ (rows()[5], "  Lead 1.nam");

    // Files cannot be opened.
    tree.setOpen (nodeOf ("Cab.wav"), true);
    EXPECT_FALSE (nodeOf ("Cab.wav").isOpen);
}

TEST_F (FolderTreeTest, TheSearchFiltersWhatWasReadWithoutReadingAgain)
{
    auto& tree = stepped.tree;
    tree.setRoot (folder);
    stepped.scanToEnd();
    tree.setOpen (nodeOf ("Pack"), true);
    stepped.scanToEnd();

    // Gone from disk, but the search only filters what was read.
    folder.getChildFile ("Amp 10.nam").deleteFile();

    struct Case
    {
        const char* text;
        juce::StringArray shown;
    };

    // Matching ignores case. The folders Pack and Deep stay in every case, even for "zzz", which
    // leaves only them, so the search filters files only; empty text shows all eight rows again.
    for (const auto& c : { Case { "AMP", { "amp 9.nam", "Amp 10.nam", "Pack", "  Deep" } },
                           Case { "lead", { "Pack", "  Deep", "  Lead 1.nam", "  Lead 2.nam" } },
                           Case { "zzz", { "Pack", "  Deep" } },
                           Case { "", { "amp 9.nam", "Amp 10.nam", "Cab.wav", "Pack", "  Deep", "  Lead 1.nam", "  Lead 2.nam", "Zebra.wav" } } })
    {
        tree.setSearchText (c.text);
        EXPECT_FALSE (tree.isStillLoading()) << c.text;
        EXPECT_EQ (rows(), c.shown) << c.text;
    }
}

TEST_F (FolderTreeTest, ReadingAgainKeepsRowsAndOpenFoldersAndFollowsTheDisk)
{
    auto& tree = stepped.tree;
    tree.setRoot (folder);
    stepped.scanToEnd();
    tree.setOpen (nodeOf ("Pack"), true);
    stepped.scanToEnd();
    const auto* pack = &nodeOf ("Pack");

    folder.getChildFile ("Cab.wav").deleteFile();
    folder.getChildFile ("Pack/Lead 2.nam").deleteFile();
    makeEntries (folder, { "Bass.wav", "Pack/Lead 3.nam" });

    // A refresh keeps all eight rows while it reads, and Cab.wav is still there after one step.
    // Removals and additions show only once the reading ends, on the same, still open, Pack node.
    tree.refresh();
    EXPECT_TRUE (tree.isStillLoading());
    EXPECT_EQ (rows().size(), 8); // nothing leaves while it is read

    stepped.step();
    EXPECT_TRUE (rows().contains ("Cab.wav"));

    stepped.scanToEnd();
    EXPECT_EQ (rows(), (juce::StringArray { "amp 9.nam", "Amp 10.nam", "Bass.wav", "Pack", "  Deep", "  Lead 1.nam", "  Lead 3.nam", "Zebra.wav" }));
    EXPECT_EQ (&nodeOf ("Pack"), pack); // the same node, still open
    EXPECT_TRUE (pack->isOpen);

    // The same root again keeps the listing; another root starts anew.
    tree.setRoot (folder);
    EXPECT_FALSE (tree.isStillLoading());
    tree.setRoot (folder.getChildFile ("Pack"));
    EXPECT_EQ (tree.getNumRows(), 0);
    stepped.scanToEnd();
    EXPECT_EQ (rows(), (juce::StringArray { "Deep", "Lead 1.nam", "Lead 3.nam" }));
}

TEST_F (FolderTreeTest, AFolderChangingUnderARunningScanIsListedOnceEachAndRightAfterARefresh)
{
    const auto big = freshFolder ("changing");
    for (int i = 0; i < 40; ++i)
        big.getChildFile ("Take " + juce::String (i) + ".wav").create();

    auto& tree = stepped.tree;
    tree.setRoot (big);
    stepped.step();
    stepped.step();
    ASSERT_TRUE (tree.isStillLoading());
    // Two steps of two entries each give four rows, with the scan still running.
    ASSERT_EQ (tree.getNumRows(), 4);

    // Entries go and come while the scan runs, those read already among them.
    const auto firstRead = tree.getRow (0)->file;
    firstRead.deleteFile();
    for (int i = 0; i < 40; i += 3)
        big.getChildFile ("Take " + juce::String (i) + ".wav").deleteFile();
    for (int i = 0; i < 10; ++i)
        big.getChildFile ("New " + juce::String (i) + ".nam").create();
    big.getChildFile ("Take 1.wav").deleteFile();
    big.getChildFile ("Take 1.wav").createDirectory(); // a file became a folder

    stepped.scanToEnd();
    ASSERT_FALSE (tree.isStillLoading());
    auto shown = rows();
    auto unique = shown;
    // Whatever the disk did during the scan, no name may show twice.
    unique.removeDuplicates (false);
    EXPECT_EQ (shown, unique);

    // After a refresh the rows must match the disk's names in natural order, and "Take 1.wav" must
    // now be a folder node.
    tree.refresh();
    stepped.scanToEnd();

    juce::StringArray onDisk;
    for (const auto& entry : juce::RangedDirectoryIterator (big, false, "*", juce::File::findFilesAndDirectories))
        onDisk.add (entry.getFile().getFileName());
    onDisk.sortNatural();
    EXPECT_EQ (rows(), onDisk);
    const auto* becameFolder = tree.findNode (big.getChildFile ("Take 1.wav"));
    ASSERT_NE (becameFolder, nullptr);
    EXPECT_TRUE (becameFolder->isFolder);
}

TEST_F (FolderTreeTest, ClearingOrLeavingWhileAScanRunsDropsIt)
{
    const auto big = freshFolder ("long");
    for (int i = 0; i < 30; ++i)
        big.getChildFile ("Take " + juce::String (i) + ".wav").create();

    auto& tree = stepped.tree;
    tree.setRoot (big);
    stepped.step();
    ASSERT_EQ (tree.getNumRows(), 2);

    // Clearing drops the rows and the root and ends the loading, and steps taken later bring none
    // of the dropped scan's entries back.
    tree.clear();
    EXPECT_EQ (tree.getNumRows(), 0);
    EXPECT_FALSE (tree.isStillLoading());
    EXPECT_EQ (tree.getDirectory(), juce::File());

    // Later slices of the dropped scan never reach the rows.
    for (int i = 0; i < 5; ++i)
        stepped.step();
    EXPECT_EQ (tree.getNumRows(), 0);

    // Another root while the first is half read: only the new one's entries arrive.
    tree.setRoot (big);
    stepped.step();
    tree.setRoot (folder);
    stepped.scanToEnd();
    EXPECT_EQ (rows(), (juce::StringArray { "amp 9.nam", "Amp 10.nam", "Cab.wav", "Pack", "Zebra.wav" }));
}

TEST_F (FolderTreeTest, AFolderLargerThanTheLimitIsListedInPartAndSaysSo)
{
    auto& tree = stepped.tree;
    tree.setRoot (folder);
    stepped.scanToEnd();
    EXPECT_FALSE (tree.isRootCut());

    // This tree keeps at most three entries per folder, as getMaximumEntriesPerFolder confirms, so
    // the five top entries are cut to three and isRootCut reports it.
    SteppedFolderTree limited (2, 3);
    limited.tree.setRoot (folder);
    limited.scanToEnd();
    EXPECT_TRUE (limited.tree.isRootCut());
    EXPECT_EQ (limited.tree.getNumRows(), 3);
    EXPECT_EQ (limited.tree.getMaximumEntriesPerFolder(), 3u);
}

TEST_F (FolderTreeTest, AFolderThatCannotBeReadOpensEmpty)
{
    auto& tree = stepped.tree;
    tree.setRoot (folder);
    stepped.scanToEnd();

    const auto pack = folder.getChildFile ("Pack");
    ::chmod (pack.getFullPathName().toRawUTF8(), 0);
    {
        const ScopedFileRightsObeyed obeyed;
        ASSERT_TRUE (obeyed.isActive());
        // Opened while unreadable, Pack finishes as listed, not still being listed, with no rows
        // under it.
        tree.setOpen (nodeOf ("Pack"), true);
        stepped.scanToEnd();
    }
    ::chmod (pack.getFullPathName().toRawUTF8(), 0755);

    EXPECT_TRUE (nodeOf ("Pack").hasBeenListed());
    EXPECT_FALSE (nodeOf ("Pack").isBeingListed());
    EXPECT_EQ (rows(), (juce::StringArray { "amp 9.nam", "Amp 10.nam", "Cab.wav", "Pack", "Zebra.wav" }));

    // Readable again, it shows its entries at the next read.
    tree.refresh();
    stepped.scanToEnd();
    EXPECT_EQ (rows().size(), 8);
}

TEST_F (FolderTreeTest, FindingAFileOpensTheFoldersOnTheWay)
{
    auto& tree = stepped.tree;
    tree.setRoot (folder);

    const auto deep = folder.getChildFile ("Pack/Deep/x.nam");
    // openTowards returns no node while the folders on the way are still being read, and
    // stillListing tells the caller to try again after more steps; here that is at most 50 tries.
    auto found = tree.openTowards (deep);
    EXPECT_EQ (found.node, nullptr);
    EXPECT_TRUE (found.stillListing);

    for (int i = 0; i < 50 && found.node == nullptr && found.stillListing; ++i)
    {
        stepped.step();
        found = tree.openTowards (deep);
    }

    ASSERT_NE (found.node, nullptr);
    EXPECT_EQ (found.node->file, deep);
    EXPECT_EQ (tree.findNode (deep), found.node);
    EXPECT_GE (tree.findRow (found.node), 0);
    EXPECT_TRUE (nodeOf ("Pack").isOpen);
    EXPECT_TRUE (nodeOf ("Pack/Deep").isOpen);

    // What is not there, once read, is not looked for any longer; nor is anything outside.
    found = tree.openTowards (folder.getChildFile ("Pack/none.nam"));
    EXPECT_EQ (found.node, nullptr);
    EXPECT_FALSE (found.stillListing);
    EXPECT_EQ (tree.openTowards (folder.getParentDirectory().getChildFile ("elsewhere.nam")).node, nullptr);
    EXPECT_EQ (tree.findNode (folder), nullptr);
}
} // namespace
