/*
 * Tests PartFile, which writes a download into a uniquely named .part file beside its target and
 * moves it onto the target on commit. Commit either replaces an existing target or leaves it in
 * place and fails. After a failed commit, and whenever a PartFile ends uncommitted, its part file
 * must be gone.
 */
#include "tone3000/PartFile.h"

#include <gtest/gtest.h>

namespace
{
class PartFileTest : public ::testing::Test
{
protected:
    // folder lies inside a temporary path that the first write creates, so deleting that path
    // removes everything a test made.
    void TearDown() override { folder.getParentDirectory().deleteRecursively(); }

    juce::Array<juce::File> partFiles() const { return folder.findChildFiles (juce::File::findFiles, false, "*.part"); }

    // createTempFile only names a file that does not exist yet; here it serves as an unused parent
    // folder.
    juce::File folder = juce::File::createTempFile ("library").getChildFile ("815 Plexi");
    juce::File target = folder.getChildFile ("Gain #1.nam");
};

TEST_F (PartFileTest, WritesBesideTheTargetUnderANameOfItsOwnAndMovesIntoPlace)
{
    // Two writers for one target get distinct part files, named after the target with a unique
    // middle and a .part ending, and the first write also creates the missing folder.
    t3k::PartFile first (target), second (target);
    ASSERT_TRUE (first.write ("abc", 3));
    ASSERT_TRUE (second.write ("xy", 2));

    EXPECT_NE (first.file(), second.file());
    EXPECT_EQ (first.file().getParentDirectory(), folder);
    EXPECT_TRUE (first.file().getFileName().startsWith ("Gain #1.nam."));
    EXPECT_TRUE (first.file().getFileName().endsWith (".part"));
    EXPECT_EQ (first.size(), 3);

    ASSERT_TRUE (first.commit (t3k::PartFile::Replace::yes));
    EXPECT_EQ (target.loadFileAsString(), "abc");

    // Without replacing, an existing target stays and the part file goes.
    EXPECT_FALSE (second.commit (t3k::PartFile::Replace::no));
    EXPECT_EQ (target.loadFileAsString(), "abc");
}

// Each scope's end destroys its PartFile; afterwards no part file may remain, and the target
// written in between keeps its text.
TEST_F (PartFileTest, WhatIsNotCommittedIsDeleted)
{
    {
        t3k::PartFile part (target);
        ASSERT_TRUE (part.write ("abc", 3));
        EXPECT_TRUE (part.file().existsAsFile());
    }

    {
        t3k::PartFile part (target);
        EXPECT_FALSE (part.commit (t3k::PartFile::Replace::yes)); // nothing written
    }

    {
        t3k::PartFile rejected (target);
        ASSERT_TRUE (rejected.write ("abc", 3));
        ASSERT_TRUE (target.getParentDirectory().exists());
        ASSERT_TRUE (target.replaceWithText ("kept"));
        EXPECT_FALSE (rejected.commit (t3k::PartFile::Replace::no));
    }

    EXPECT_TRUE (partFiles().isEmpty());
    EXPECT_EQ (target.loadFileAsString(), "kept");
}

// A plain file where the folder belongs makes every write fail, the second one too, and commit
// fails as well.
TEST_F (PartFileTest, AFolderThatCannotBeMadeFailsTheWrite)
{
    folder.getParentDirectory().createDirectory();
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));

    t3k::PartFile part (target);
    EXPECT_FALSE (part.write ("abc", 3));
    EXPECT_FALSE (part.write ("abc", 3));
    EXPECT_FALSE (part.commit (t3k::PartFile::Replace::yes));
}
} // namespace
