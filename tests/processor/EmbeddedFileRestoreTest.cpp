/*
 * Tests restoring a file that another machine embedded in a block's state, after the file itself
 * is gone. blockOnOldMachine writes a file, embeds it into a "Block" tree with embedFile and then
 * deletes it, so restoreEmbeddedFile has only the block's properties to work from. A wanted path
 * outside the library layout is restored under restoredFilesFolder, in a folder named by the first
 * twelve hash characters. A path in the library layout goes back into its tone folder under
 * t3k::downloadFolder, with a capture.json sidecar built from the block's t3k properties. SetUp
 * calls freshMachine before every test, and UnusableDataWritesNothing relies on the restored-files
 * folder being absent afterwards.
 */
#include "processor/EmbeddedFileRestore.h"
#include "ProcessorTestSupport.h"
#include "processor/EmbeddedFile.h"
#include "processor/FileHash.h"
#include "processor/LibraryPath.h"
#include "services/PlatformFolders.h"
#include "support/TestEnvironment.h"
#include "tone3000/Library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A wanted path in another machine's library layout. "815 Plexi Lead" is the tone folder that the
// capture returns to, and its leading number becomes the sidecar's id.
constexpr const char* libraryPath = "C:\\Users\\bob\\AppData\\Roaming\\Velmira Soft\\Kragmoor\\TONE3000\\815 Plexi Lead\\Gain 5 #4711.nam";

/** A block element as the state of another machine holds it: embedded there, then the file
    and its machine are gone. */
class EmbeddedFileRestoreTest : public ::testing::Test
{
protected:
    // Returns a block carrying "file" plus the properties that embedFile adds. Because the source
    // file is deleted before returning, every restore in these tests depends on the embedded data
    // alone.
    juce::ValueTree blockOnOldMachine (const juce::String& name, const juce::String& content)
    {
        // A folder per file: the embedding cache knows a path by its size and time alone.
        const auto file = kgmtest::TestEnvironment::root().getChildFile ("old machine " + juce::String (++numFiles)).getChildFile (name);
        file.getParentDirectory().createDirectory();
        // EXPECT rather than ASSERT, because the helper must return a value.
        EXPECT_TRUE (file.replaceWithText (content));

        juce::ValueTree block ("Block");
        block.setProperty ("file", file.getFullPathName(), nullptr);
        embedFile (file.getFullPathName(), block);
        file.deleteFile();
        return block;
    }

    // Reads the hash from the block itself, so a block whose hash was altered points at a
    // different folder.
    static juce::File restoredFolderOf (const juce::ValueTree& block)
    {
        return restoredFilesFolder().getChildFile (block["fileHash"].toString().substring (0, 12));
    }

    void SetUp() override
    {
        kgmtest::freshMachine();
    }

    int numFiles = 0;
};
} // namespace

TEST_F (EmbeddedFileRestoreTest, RestoresIntoAFolderNamedByTheHash)
{
    const auto block = blockOnOldMachine ("Lead.nam", "lead capture");
    // "D:\Amps\Lead.nam" is not in the library layout, so the file goes to the hash folder under
    // the name stored in the block.
    const auto restored = restoreEmbeddedFile (block, "D:\\Amps\\Lead.nam");

    EXPECT_EQ (restoredFilesFolder(), PlatformFolders::programData().getChildFile ("Aus Projekten"));
    EXPECT_EQ (restored, restoredFolderOf (block).getChildFile ("Lead.nam"));
    EXPECT_EQ (restored.loadFileAsString(), "lead capture");
    // Restoring writes through a ".part" file that is moved into place, and a finished restore
    // must leave none behind.
    EXPECT_EQ (restored.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);

    // The same content again: the file already there is returned, nothing is written.
    const auto time = juce::Time (2020, 1, 1, 0, 0);
    // An old timestamp is set first, so an unchanged time after the second call proves the file
    // was not rewritten.
    ASSERT_TRUE (restored.setLastModificationTime (time));
    EXPECT_EQ (restoreEmbeddedFile (block, "D:\\Amps\\Lead.nam"), restored);
    EXPECT_EQ (restored.getLastModificationTime(), time);
}

TEST_F (EmbeddedFileRestoreTest, SameNameDifferentContentLandsInDifferentFolders)
{
    // Both files have the same name and the same size of three bytes, but different hashes, so
    // neither restore can overwrite the other.
    const auto one = restoreEmbeddedFile (blockOnOldMachine ("Cab.wav", "one"), "/a/Cab.wav");
    const auto two = restoreEmbeddedFile (blockOnOldMachine ("Cab.wav", "two"), "/b/Cab.wav");

    EXPECT_NE (one.getParentDirectory(), two.getParentDirectory());
    EXPECT_EQ (one.loadFileAsString(), "one");
    EXPECT_EQ (two.loadFileAsString(), "two");
}

TEST_F (EmbeddedFileRestoreTest, ALibraryCaptureGoesBackIntoItsToneFolderWithItsSidecar)
{
    auto block = blockOnOldMachine ("Gain 5 #4711.nam", "model");
    // A quote and a non-ASCII letter test the escaping and the UTF-8 output of the sidecar.
    block.setProperty ("t3kTitle", juce::String::fromUTF8 ("Plexi \"Lead\" Ä"), nullptr);
    block.setProperty ("t3kCreator", "amy", nullptr);
    block.setProperty ("t3kUrl", "https://www.tone3000.com/tones/815", nullptr);
    block.setProperty ("t3kImage", "https://img/815.png", nullptr);

    const auto restored = restoreEmbeddedFile (block, libraryPath);
    // The tone folder's name comes from the wanted path's parent folder, placed under this
    // machine's download folder.
    const auto toneFolder = t3k::downloadFolder().getChildFile ("815 Plexi Lead");
    EXPECT_EQ (restored, toneFolder.getChildFile ("Gain 5 #4711.nam"));
    EXPECT_EQ (restored.loadFileAsString(), "model");
    EXPECT_TRUE (parseDownloadPath (restored.getFullPathName()).isValid()); // still in the library layout

    juce::MemoryBlock sidecar;
    ASSERT_TRUE (toneFolder.getChildFile ("capture.json").loadFileAsData (sidecar));
    // The sidecar is compared as raw bytes. It uses CRLF line breaks and a two-space indent, and
    // takes id 815 from the folder name. Quotes are escaped with a backslash, "Ä" is written as
    // plain UTF-8, and license is empty because the block sets none.
    EXPECT_EQ (sidecar.toString(),
               juce::String::fromUTF8 ("{\r\n  \"id\": 815,\r\n  \"title\": \"Plexi \\\"Lead\\\" Ä\",\r\n  \"creator\": \"amy\",\r\n"
                                       "  \"url\": \"https://www.tone3000.com/tones/815\",\r\n  \"license\": \"\",\r\n"
                                       "  \"image\": \"https://img/815.png\"\r\n}"));
}

TEST_F (EmbeddedFileRestoreTest, AnExistingSidecarStaysAndNoTitleWritesNone)
{
    const auto toneFolder = t3k::downloadFolder().getChildFile ("815 Plexi Lead");
    (void) createFolder (toneFolder);
    ASSERT_TRUE (toneFolder.getChildFile ("capture.json").replaceWithText ("{ \"id\": 815 }"));

    auto block = blockOnOldMachine ("Gain 5 #4711.nam", "model");
    block.setProperty ("t3kTitle", "New title", nullptr);
    // A new t3kTitle does not replace a sidecar that already exists.
    EXPECT_EQ (restoreEmbeddedFile (block, libraryPath).getParentDirectory(), toneFolder);
    EXPECT_EQ (toneFolder.getChildFile ("capture.json").loadFileAsString(), "{ \"id\": 815 }");

    const auto untitled = blockOnOldMachine ("Clean #99.nam", "clean");
    // A forward-slash path under a TONE3000 folder also counts as the library layout, and a block
    // with no t3kTitle writes no sidecar.
    const auto restored = restoreEmbeddedFile (untitled, "/x/TONE3000/42 Clean Tone/Clean #99.nam");
    EXPECT_EQ (restored, t3k::downloadFolder().getChildFile ("42 Clean Tone/Clean #99.nam"));
    EXPECT_FALSE (restored.getSiblingFile ("capture.json").exists());
}

TEST_F (EmbeddedFileRestoreTest, NamesFromTheDocumentStayInsideTheTargetFolder)
{
    struct Case
    {
        const char* fileName;
        const char* restoredAs;
    };

    // Separators and colons are dropped while dots and spaces stay. For example,
    // "../../../.bashrc" keeps all seven of its dots but none of its slashes, so it cannot leave
    // the folder. Names that are only dots, only a slash, or empty become "Datei".
    const Case cases[] = {
        { "Amp: Lead/Crunch.nam", "Amp LeadCrunch.nam" },
        { "../../../.bashrc", ".......bashrc" },
        { "/etc/passwd", "etcpasswd" },
        { "C:\\Windows\\evil.dll", "CWindowsevil.dll" },
        { "..", "Datei" },
        { ".", "Datei" },
        { "", "Datei" },
        { "/", "Datei" },
    };

    for (const auto& c : cases)
    {
        // Different content for each case gives each block its own hash and folder, and it lets
        // the content check confirm which data landed where.
        auto block = blockOnOldMachine ("Lead.nam", juce::String ("content of ") + c.fileName);
        // A "fileName" set after embedding takes precedence over the last component of
        // "/old/Lead.nam".
        block.setProperty ("fileName", c.fileName, nullptr);
        const auto restored = restoreEmbeddedFile (block, "/old/Lead.nam");

        EXPECT_EQ (restored, restoredFolderOf (block).getChildFile (c.restoredAs)) << c.fileName;
        EXPECT_EQ (restored.loadFileAsString(), juce::String ("content of ") + c.fileName);
    }

    // Without "fileName" the wanted path's last component names the file.
    auto block = blockOnOldMachine ("Lead.nam", "unnamed");
    block.removeProperty ("fileName", nullptr);
    // The backslash path is split at its backslashes and the colon is dropped from "Old:Name.nam".
    EXPECT_EQ (restoreEmbeddedFile (block, "C:\\Amps\\Old:Name.nam").getFileName(), "OldName.nam");
}

TEST_F (EmbeddedFileRestoreTest, UnusableDataWritesNothing)
{
    auto block = blockOnOldMachine ("Lead.nam", "lead capture");
    // An upper-case hash no longer matches exactly, so decoding fails and a default juce::File is
    // returned.
    block.setProperty ("fileHash", block["fileHash"].toString().toUpperCase(), nullptr);
    EXPECT_EQ (restoreEmbeddedFile (block, "/old/Lead.nam"), juce::File());

    // A zero-byte file counts as embedded data, yet it restores to nothing because it decodes to
    // nothing.
    auto empty = blockOnOldMachine ("Empty.nam", "");
    EXPECT_TRUE (hasEmbeddedData (empty));
    EXPECT_EQ (restoreEmbeddedFile (empty, "/old/Empty.nam"), juce::File());

    // A block with no properties at all.
    EXPECT_EQ (restoreEmbeddedFile (juce::ValueTree ("Block"), "/old/Lead.nam"), juce::File());
    // None of the three failed restores created the restored-files folder.
    EXPECT_FALSE (restoredFilesFolder().exists());
}

TEST_F (EmbeddedFileRestoreTest, ADifferentFileIsNeverReplaced)
{
    const auto block = blockOnOldMachine ("Lead.nam", "the project's capture");
    const auto target = restoredFolderOf (block).getChildFile ("Lead.nam");
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithText ("someone else's file"));

    // A file of another content under the target name makes the restore fail rather than overwrite
    // it.
    EXPECT_EQ (restoreEmbeddedFile (block, "/old/Lead.nam"), juce::File());
    EXPECT_EQ (target.loadFileAsString(), "someone else's file");
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);

    // In the library the user's own file stays, and the project's copy goes beside the other
    // restored files.
    const auto capture = blockOnOldMachine ("Gain 5 #4711.nam", "the project's model");
    const auto libraryFile = t3k::downloadFolder().getChildFile ("815 Plexi Lead/Gain 5 #4711.nam");
    (void) createFolder (libraryFile.getParentDirectory());
    ASSERT_TRUE (libraryFile.replaceWithText ("a newer model"));

    const auto restored = restoreEmbeddedFile (capture, libraryPath);
    // The fallback in the hash folder drops the "#" that the library name keeps.
    EXPECT_EQ (restored, restoredFolderOf (capture).getChildFile ("Gain 5 4711.nam"));
    EXPECT_EQ (restored.loadFileAsString(), "the project's model");
    EXPECT_EQ (libraryFile.loadFileAsString(), "a newer model");
}

TEST_F (EmbeddedFileRestoreTest, AStoppedRestoreLeavesNoFileCutShort)
{
    // A large copy, written in chunks: a stop while its part file grows ends the write there.
    const auto source = kgmtest::TestEnvironment::root().getChildFile ("old machine large/Large.wav");
    source.getParentDirectory().createDirectory();
    // Eight MiB of seeded random bytes barely compresses and is large enough to need several
    // chunks, leaving time for a stop to land mid-write.
    juce::MemoryBlock bytes (8 << 20);
    juce::Random (5).fillBitsRandomly (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::ValueTree block ("Block");
    block.setProperty ("file", source.getFullPathName(), nullptr);
    // Embedded directly because blockOnOldMachine takes text. Eight MiB is under the embedding
    // limit, which the ASSERT below confirms.
    embedFile (source.getFullPathName(), block);
    ASSERT_TRUE (hasEmbeddedData (block));
    ASSERT_TRUE (source.deleteFile());

    const auto folder = restoredFolderOf (block);
    const auto target = folder.getChildFile ("Large.wav");
    const auto partFiles = [&folder]
    { return folder.findChildFiles (juce::File::findFiles, false, "*.part"); };

    // The watcher raises the stop once it sees the part file begun; should the write win that
    // race (a busy machine), the file it moved in place is whole and the next attempt follows.
    bool stoppedWhileWriting = false;

    // Up to five tries, ending as soon as a stop is raised while the part file is being written.
    for (int attempt = 0; attempt < 5 && ! stoppedWhileWriting; ++attempt)
    {
        // Fresh flags each try, so a stop from one attempt does not carry over into the next.
        std::atomic<bool> stop { false }, done { false }, sawPart { false };
        std::thread watcher ([&]
                             {
                                 while (! done.load())
                                 {
                                     const auto parts = partFiles();

                                     // Waiting for a non-empty part file makes the stop fall after
                                     // writing has begun, not before the part file exists.
                                     if (! parts.isEmpty() && parts[0].getSize() > 0)
                                     {
                                         sawPart = true;
                                         stop = true;
                                         return;
                                     }

                                     std::this_thread::yield();
                                 } });

        const auto restored = restoreEmbeddedFile (block, "/old/Large.wav", &stop);
        // Set only after the restore returns, so a watcher that never saw a part file still exits,
        // and it is joined before anything is checked.
        done = true;
        watcher.join();

        EXPECT_EQ (partFiles().size(), 0) << "a part file was left behind";

        if (restored == juce::File())
        {
            EXPECT_FALSE (target.exists()) << "a stopped write left a file under the name";
            // A failure only counts as a stop mid-write if the watcher actually raised the stop.
            stoppedWhileWriting = sawPart.load();
        }
        else
        {
            EXPECT_EQ (restored, target);
            // A restore that finished must be whole in both size and hash. The file is deleted so
            // the next try writes again instead of returning the existing file.
            EXPECT_TRUE (fileMatches (target, (juce::int64) bytes.getSize(), block["fileHash"].toString()));
            ASSERT_TRUE (target.deleteFile());
        }
    }

    EXPECT_TRUE (stoppedWhileWriting) << "no write was stopped while it wrote";
}
