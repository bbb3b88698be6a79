#include "services/PartFile.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class PartFileTest : public ::testing::Test
{
protected:
    void TearDown() override { folder.getParentDirectory().deleteRecursively(); }

    juce::Array<juce::File> partFiles() const { return folder.findChildFiles (juce::File::findFiles, false, "*.part"); }

    /** An hour ago: older than a live writer leaves its part file unchanged. */
    static juce::Time anHourAgo() { return juce::Time::getCurrentTime() - juce::RelativeTime::hours (1); }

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
// What a write cut short leaves beside its target (the writer killed, a power loss): a part
// file that no process holds. The next write of that target removes it, and nothing else.
TEST_F (PartFileTest, TheNextWriteOfATargetRemovesWhatWritesCutShortLeftOfItAndNothingElse)
{
    ASSERT_TRUE (createFolder (folder));

    struct Case
    {
        const char* name;
        bool old;
        bool removed;
    };

    const Case cases[] = {
        { "Gain #1.nam.0123456789ab.part", true, true },
        { "Gain #1.nam.fedcba987654.part", true, true },
        // Changed a moment ago: a writer that takes no lock may still be writing it.
        { "Gain #1.nam.00112233aabb.part", false, false },
        // Another target's, and names the program never gives its part files.
        { "Gain #2.nam.0123456789ab.part", true, false },
        { "Gain #1.0123456789ab.part", true, false },
        { "x Gain #1.nam.0123456789ab.part", true, false },
        { "Gain #1.nam.0123456789AB.part", true, false },
        { "Gain #1.nam.0123456789a.part", true, false },
        { "Gain #1.nam.0123456789abc.part", true, false },
        { "Gain #1.nam.part", true, false },
        { "Gain #1.nam.download.part", true, false },
        { "Gain #1.nam.0123456789ab.part.nam", true, false },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder.getChildFile (c.name).replaceWithText ("cut short")) << c.name;
        if (c.old)
        {
            ASSERT_TRUE (folder.getChildFile (c.name).setLastModificationTime (anHourAgo())) << c.name;
        }
    }

    // A folder and a link of a leftover's name stay, and so does the file the link names.
    const auto linked = folder.getSiblingFile ("elsewhere.nam");
    ASSERT_TRUE (linked.replaceWithText ("linked"));
    ASSERT_TRUE (linked.setLastModificationTime (anHourAgo()));
    ASSERT_TRUE (linked.createSymbolicLink (folder.getChildFile ("Gain #1.nam.aaaaaaaaaaaa.part"), false));
    ASSERT_TRUE (folder.getChildFile ("Gain #1.nam.bbbbbbbbbbbb.part").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Gain #1.nam.bbbbbbbbbbbb.part").setLastModificationTime (anHourAgo()));

    ASSERT_TRUE (writeWholeFile (target, "new", 3));
    EXPECT_EQ (target.loadFileAsString(), "new");

    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).exists(), ! c.removed) << c.name;

    EXPECT_TRUE (folder.getChildFile ("Gain #1.nam.aaaaaaaaaaaa.part").isSymbolicLink());
    EXPECT_EQ (linked.loadFileAsString(), "linked");
    EXPECT_TRUE (folder.getChildFile ("Gain #1.nam.bbbbbbbbbbbb.part").isDirectory());
}

// Two writers of one target at once (a second instance, another thread): the one that begins
// later never takes the part file the other is writing, however long that stood unchanged.
TEST_F (PartFileTest, APartFileBeingWrittenStaysWhenAnotherWriteOfItsTargetBegins)
{
    PartFile slow (target);
    ASSERT_TRUE (slow.write ("slow", 4));
    ASSERT_TRUE (slow.file().setLastModificationTime (anHourAgo()));

    ASSERT_TRUE (writeWholeFile (target, "quick", 5));
    EXPECT_EQ (target.loadFileAsString(), "quick");
    ASSERT_TRUE (slow.file().existsAsFile());

    ASSERT_TRUE (slow.write ("er", 2));
    ASSERT_TRUE (slow.commit (PartFile::Replace::yes));
    EXPECT_EQ (target.loadFileAsString(), "slower");
    EXPECT_TRUE (partFiles().isEmpty());
}

// A writer killed while it writes (kill -9), in a process of its own: its part file stays
// locked as long as the process lives, and goes with the first write after it ended.
TEST_F (PartFileTest, AWriterKilledWhileItWritesLeavesAPartFileThatTheNextWriteRemoves)
{
    int toParent[2] = { -1, -1 };
    int toChild[2] = { -1, -1 };
    ASSERT_EQ (::pipe (toParent), 0);
    ASSERT_EQ (::pipe (toChild), 0);

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // Only this thread runs here; the child ends by the signal, or with _exit should the
        // test end first: no destructor deletes the part file.
        ::close (toParent[0]);
        ::close (toChild[1]);
        PartFile part (target);
        const char written = part.write ("cut short", 9) ? '1' : '0';
        (void) ::write (toParent[1], &written, 1);
        char ignored = 0;
        (void) ::read (toChild[0], &ignored, 1);
        ::_exit (0);
    }

    ::close (toParent[1]);
    ::close (toChild[0]);
    char written = 0;
    const auto answered = ::read (toParent[0], &written, 1);
    ::close (toParent[0]);

    const auto endChild = [&]
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
        ::close (toChild[1]);
    };

    if (answered != 1 || written != '1')
    {
        endChild();
        FAIL() << "the child could not write";
    }

    const auto left = partFiles();
    ASSERT_EQ (left.size(), 1);
    ASSERT_TRUE (left[0].setLastModificationTime (anHourAgo()));

    // While the writer lives, its part file stays.
    ASSERT_TRUE (writeWholeFile (target, "first", 5));
    EXPECT_TRUE (left[0].existsAsFile());

    endChild();
    ASSERT_TRUE (left[0].existsAsFile());
    EXPECT_EQ (left[0].loadFileAsString(), "cut short");

    ASSERT_TRUE (writeWholeFile (target, "second", 6));
    EXPECT_FALSE (left[0].exists());
    EXPECT_TRUE (partFiles().isEmpty());
    EXPECT_EQ (target.loadFileAsString(), "second");
}

TEST (PartFileName, IsTheNameThatPartFilesGetAndNoOther)
{
    const struct
    {
        const char* name;
        bool isPart;
    } cases[] = {
        { "Gain #1.nam.0123456789ab.part", true },
        { "Friday.0123456789ab.part", true },
        { "x.fedcba987654.part", true },
        { ".0123456789ab.part", false },
        { "0123456789ab.part", false },
        { "Gain #1.nam.0123456789AB.part", false },
        { "Gain #1.nam.0123456789a.part", false },
        { "Gain #1.nam.part", false },
        { "Gain #1.nam.0123456789ab.PART", false },
        { "Gain #1.nam", false },
        { "Friday", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PartFile::isPartFileName (juce::String::fromUTF8 (c.name)), c.isPart) << c.name;

    // And every name a write gives its part file.
    PartFile part (juce::File::createTempFile ("names").getChildFile (juce::String::fromUTF8 ("Sät 1")));
    ASSERT_TRUE (part.write ("x", 1));
    EXPECT_TRUE (PartFile::isPartFileName (part.file().getFileName())) << part.file().getFileName();
    part.file().getParentDirectory().deleteRecursively();
}
} // namespace
