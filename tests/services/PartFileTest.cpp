#include "services/PartFile.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace
{
class PartFileTest : public ::testing::Test
{
protected:
    void TearDown() override { folder.getParentDirectory().deleteRecursively(); }

    juce::Array<juce::File> partFiles() const { return folder.findChildFiles (juce::File::findFiles, false, "*.part"); }

    juce::File folder = juce::File::createTempFile ("library").getChildFile ("815 Plexi");
    juce::File target = folder.getChildFile ("Gain #1.nam");
};

TEST_F (PartFileTest, WritesBesideTheTargetUnderANameOfItsOwnAndMovesIntoPlace)
{
    PartFile first (target), second (target);
    ASSERT_TRUE (first.write ("abc", 3));
    ASSERT_TRUE (second.write ("xy", 2));

    EXPECT_NE (first.file(), second.file());
    EXPECT_EQ (first.file().getParentDirectory(), folder);
    EXPECT_TRUE (first.file().getFileName().startsWith ("Gain #1.nam."));
    EXPECT_TRUE (first.file().getFileName().endsWith (".part"));
    EXPECT_EQ (first.size(), 3);

    ASSERT_TRUE (first.commit (PartFile::Replace::yes));
    EXPECT_EQ (target.loadFileAsString(), "abc");

    // Without replacing, an existing target stays and the part file goes.
    EXPECT_FALSE (second.commit (PartFile::Replace::no));
    EXPECT_EQ (target.loadFileAsString(), "abc");
}

TEST_F (PartFileTest, WhatIsNotCommittedIsDeleted)
{
    {
        PartFile part (target);
        ASSERT_TRUE (part.write ("abc", 3));
        EXPECT_TRUE (part.file().existsAsFile());
    }

    {
        PartFile part (target);
        EXPECT_FALSE (part.commit (PartFile::Replace::yes)); // nothing written
    }

    {
        PartFile rejected (target);
        ASSERT_TRUE (rejected.write ("abc", 3));
        ASSERT_TRUE (target.getParentDirectory().exists());
        ASSERT_TRUE (target.replaceWithText ("kept"));
        EXPECT_FALSE (rejected.commit (PartFile::Replace::no));
    }

    EXPECT_TRUE (partFiles().isEmpty());
    EXPECT_EQ (target.loadFileAsString(), "kept");
}

TEST_F (PartFileTest, AFolderThatCannotBeMadeFailsTheWrite)
{
    folder.getParentDirectory().createDirectory();
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));

    PartFile part (target);
    EXPECT_FALSE (part.write ("abc", 3));
    EXPECT_FALSE (part.write ("abc", 3));
    EXPECT_FALSE (part.commit (PartFile::Replace::yes));
}

// A disk that fills up while the file is written (here a file-size limit, in a child process):
// every byte short of the whole, up to the last one, fails the write, and the file written
// before keeps its bytes, with nothing left beside it. The XML form is the one the framework's
// own writer would have put in place cut short when the limit fell in its last buffer.
TEST_F (PartFileTest, AWriteThatRunsOutOfRoomFailsAndLeavesTheEarlierFileAsItWas)
{
    juce::MemoryBlock next (100000);

    for (size_t i = 0; i < next.getSize(); ++i)
        next[i] = (char) ('a' + i % 26);

    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < 2000; ++i)
        document.createNewChildElement ("VALUE")->setAttribute ("name", "key " + juce::String (i));

    const struct
    {
        const char* name;
        std::function<bool()> write;
    } writers[] = {
        { "bytes", [&]
          { return writeWholeFile (target, next); } },
        { "an XML document", [&]
          { return writeWholeFile (target, document); } },
    };

    const juce::String earlier ("the file written before");

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.name);
        ASSERT_TRUE (writer.write());
        const auto whole = target.getSize();
        ASSERT_GT (whole, 16384);

        for (const auto limit : { (juce::int64) 0, (juce::int64) 1, whole / 2, whole - 4096, whole - 1 })
        {
            SCOPED_TRACE (limit);
            ASSERT_TRUE (target.replaceWithText (earlier));
            const auto names = kgmtest::namesIn (folder);

            EXPECT_EQ (kgmtest::writeUnderFileSizeLimit (limit, writer.write), std::optional<bool> (false));
            EXPECT_EQ (target.loadFileAsString(), earlier);
            EXPECT_EQ (kgmtest::namesIn (folder), names);
        }

        // With room enough it writes.
        EXPECT_EQ (kgmtest::writeUnderFileSizeLimit (whole, writer.write), std::optional<bool> (true));
        EXPECT_EQ (target.getSize(), whole);
    }
}

TEST_F (PartFileTest, NothingToWriteIsAFailureThatKeepsTheEarlierFile)
{
    ASSERT_TRUE (createFolder (folder));
    ASSERT_TRUE (target.replaceWithText ("kept"));

    EXPECT_FALSE (writeWholeFile (target, juce::MemoryBlock()));
    EXPECT_EQ (target.loadFileAsString(), "kept");
    EXPECT_TRUE (partFiles().isEmpty());
}
} // namespace
