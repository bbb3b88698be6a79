/*
 * Tests FolderListing, which reads a folder's entries one at a time and gives each one's name and
 * whether it is a folder. `next()` returns the next listed entry and an empty optional at the end.
 * `readOne()` consumes one entry from the system and yields it only if it is listed, so entries
 * that are not UTF-8 or are skipped as hidden are passed by without ending the walk. `fileOf`
 * turns an entry back into a file, and `identity` tells whether two listings read the same folder.
 */
#include "services/FolderListing.h"
#include "support/RawFileName.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kgmtest::TestEnvironment;

// Deletes whatever an earlier run left, so each test starts from an empty folder under the test
// root.
juce::File freshFolder (const char* name)
{
    auto folder = TestEnvironment::root().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** Every entry the listing gives, sorted, folders marked with a trailing "/". */
juce::StringArray listAll (FolderListing& listing)
{
    juce::StringArray names;

    while (const auto entry = listing.next())
        names.add (entry->name + (entry->isFolder ? "/" : ""));

    // Sorting makes the result independent of the order the system returns entries in; false keeps
    // the sort case-sensitive.
    names.sort (false);
    return names;
}

juce::StringArray listAll (const juce::File& folder, FolderListing::Hidden hidden = FolderListing::Hidden::list)
{
    FolderListing listing (folder, hidden);
    return listAll (listing);
}
} // namespace

TEST (FolderListingTest, NamesThatAreNotUtf8ArePassedByAndTheRestListed)
{
    const auto folder = freshFolder ("odd names");
    folder.getChildFile ("Lead.nam").create();
    folder.getChildFile (juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x80\x93 Amp.nam")).create();

    // The overlong zero, a lone continuation byte, a cut-off sequence, a surrogate; a folder too.
    std::vector<kgmtest::EntryNamedByBytes> odd;
    odd.emplace_back (folder, kgmtest::nameThatIsNotUtf8 (".nam"));
    odd.emplace_back (folder, "a\x80z.nam");
    odd.emplace_back (folder, "cut \xe2\x80");
    odd.emplace_back (folder, "\xed\xa0\x80.wav");
    odd.emplace_back (folder, "\xff sub", kgmtest::EntryNamedByBytes::Kind::folder);

    for (const auto& entry : odd)
        ASSERT_TRUE (entry.exists());

    // Only the two well-formed names come out; the five odd entries, the folder among them, are
    // passed by without cutting the listing short.
    EXPECT_EQ (listAll (folder).joinIntoString ("|"), juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x80\x93 Amp.nam|Lead.nam"));
}

TEST (FolderListingTest, ReadOneReadsOneEntryWhateverItHolds)
{
    const auto folder = freshFolder ("one by one");
    folder.getChildFile ("a.nam").create();
    folder.getChildFile (".hidden.nam").create();
    const kgmtest::EntryNamedByBytes odd (folder, kgmtest::nameThatIsNotUtf8 (".nam"));
    ASSERT_TRUE (odd.exists());

    // Three entries: each read is one of them ("." and ".." are none), listed or passed by.
    FolderListing listing (folder, FolderListing::Hidden::skip);
    int reads = 0, listed = 0;

    while (! listing.isAtEnd())
    {
        const auto entry = listing.readOne();
        // The read that reaches the end leaves isAtEnd true and is not counted, so three entries
        // give three reads. Only a.nam is listed, since .hidden.nam is skipped and the odd name is
        // passed by.
        reads += listing.isAtEnd() ? 0 : 1;
        listed += entry.has_value() ? 1 : 0;
    }

    EXPECT_EQ (reads, 3);
    EXPECT_EQ (listed, 1);
    // Once at the end, both ways of reading keep returning nothing.
    EXPECT_FALSE (listing.next().has_value());
    EXPECT_FALSE (listing.readOne().has_value());
}

TEST (FolderListingTest, HiddenEntriesAreListedOrSkippedAsAsked)
{
    const auto folder = freshFolder ("hidden");
    folder.getChildFile ("a.wav").create();
    folder.getChildFile (".b.wav").create();
    folder.getChildFile (".cache").createDirectory();
    folder.getChildFile ("...").create();

    // "..." starts with a dot, so it counts as hidden and goes with .b.wav and .cache when
    // skipping.
    EXPECT_EQ (listAll (folder).joinIntoString ("|"), "...|.b.wav|.cache/|a.wav");
    EXPECT_EQ (listAll (folder, FolderListing::Hidden::skip).joinIntoString ("|"), "a.wav");
}

TEST (FolderListingTest, LinksCountAsWhatTheyPointToAndEntriesNameTheirFiles)
{
    const auto folder = freshFolder ("links");
    const auto inside = folder.getChildFile ("inside");
    inside.createDirectory();
    folder.getChildFile ("real.nam").create();
    entryOf (folder, "~take.nam").create();

    // The loop link points at its own folder, so it is listed as a folder.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("loop"), true));
    ASSERT_TRUE (folder.getChildFile ("real.nam").createSymbolicLink (folder.getChildFile ("link.nam"), true));
    ASSERT_TRUE (folder.getChildFile ("gone").createSymbolicLink (folder.getChildFile ("dangling.nam"), true));

    FolderListing listing (folder);
    juce::StringArray names;

    while (const auto entry = listing.next())
    {
        names.add (entry->name + (entry->isFolder ? "/" : ""));
        // The path joins the listed folder and the entry's own name, so for a link it names the
        // link, not its target.
        EXPECT_EQ (listing.fileOf (*entry).getFullPathName(), folder.getFullPathName() + "/" + entry->name);
    }

    names.sort (false);
    // A link whose target is missing is listed as a file, with no trailing slash.
    EXPECT_EQ (names.joinIntoString ("|"), "dangling.nam|inside/|link.nam|loop/|real.nam|~take.nam");

    // One folder reached two ways is one folder; another folder is another.
    const FolderListing direct (folder), throughLink (folder.getChildFile ("loop")), other (inside);
    ASSERT_TRUE (direct.identity().has_value());
    EXPECT_EQ (direct.identity(), throughLink.identity());
    EXPECT_NE (direct.identity(), other.identity());
}

TEST (FolderListingTest, WhatCannotBeOpenedListsNothing)
{
    const auto folder = freshFolder ("closed");
    folder.getChildFile ("file.nam").create();

    // A missing path, a plain file and a default File with an empty path each give a closed
    // listing that is already at its end.
    for (const auto& missing : { folder.getChildFile ("gone"), folder.getChildFile ("file.nam"), juce::File() })
    {
        FolderListing listing (missing);
        EXPECT_FALSE (listing.isOpen());
        EXPECT_TRUE (listing.isAtEnd());
        EXPECT_FALSE (listing.identity().has_value());
        EXPECT_FALSE (listing.next().has_value());
    }
}
