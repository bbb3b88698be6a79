/*
 * Tests writing a tone's capture.json sidecar into its folder in the download library, reading it
 * back for a capture file, and loading the folder's picture. The helpers write sidecars and PNG
 * pictures with set modification times, because readCaptureInfo and picture() cache by path and
 * modification time. A test that changes content must therefore also change the time, or call
 * clearSidecarCaches(), before it can see the new data. The tests share toneFolder(), a fixed
 * folder under downloadFolder().
 */
#include "tone3000/CaptureInfo.h"
#include "tone3000/Library.h"
#include "tone3000/Tone.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
// A tone with quotes, a slash and a non-ASCII creator in its texts and with two images; it is the
// input for the golden-file comparison.
t3k::Tone plexi()
{
    t3k::Tone tone;
    tone.id = 815;
    tone.title = "Plexi Lead \"Brown\" / 1987";
    tone.creator = juce::String::fromUTF8 ("Jörg");
    tone.url = "https://www.tone3000.com/tones/815";
    tone.license = "cc-by-4.0";
    tone.images = { "https://img.tone3000.com/815.png", "https://img.tone3000.com/815-2.png" };
    tone.description = "not written";
    return tone;
}

juce::File toneFolder()
{
    // A fixed name inside the library; writeCaptureInfo is given this folder directly, so nothing
    // here depends on how tone folders are named elsewhere.
    return t3k::downloadFolder().getChildFile ("815 Plexi Lead Brown 1987");
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** Writes `text` as the sidecar and gives it the modification time `millis`. */
void writeSidecar (const juce::File& folder, const juce::String& text, juce::int64 millis)
{
    folder.createDirectory();
    const auto sidecar = folder.getChildFile ("capture.json");
    // An ASSERT in a void helper returns only from the helper, so the calling test carries on
    // after a failed write.
    ASSERT_TRUE (sidecar.replaceWithText (text));
    ASSERT_TRUE (sidecar.setLastModificationTime (juce::Time (millis)));
}

void writePicture (const juce::File& file, int width, int height, juce::int64 millis)
{
    file.getParentDirectory().createDirectory();
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, png));
    ASSERT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (millis)));
}

TEST (CaptureSidecar, MatchesTheGoldenFileByteForByte)
{
    plexi().writeCaptureInfo (toneFolder());

    const auto golden = juce::File (KGM_T3K_TEST_DATA).getChildFile ("capture.json");
    ASSERT_TRUE (golden.existsAsFile());
    // On a mismatch with the golden file from the test data folder, the written text is printed so
    // the difference can be seen.
    EXPECT_EQ (bytesOf (toneFolder().getChildFile ("capture.json")), bytesOf (golden))
        << toneFolder().getChildFile ("capture.json").loadFileAsString();
}

TEST (CaptureSidecar, WritingTwiceGivesIdenticalBytesAndLeavesNoTemporaryFile)
{
    const auto sidecar = toneFolder().getChildFile ("capture.json");
    plexi().writeCaptureInfo (toneFolder());
    const auto first = bytesOf (sidecar);
    plexi().writeCaptureInfo (toneFolder());

    EXPECT_EQ (bytesOf (sidecar), first);
    // The second count includes hidden files; one entry there means no temporary file from the
    // write was left behind.
    EXPECT_EQ (toneFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (toneFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (CaptureSidecar, EscapesAndReadsBackAwkwardTexts)
{
    auto tone = plexi();
    // The title mixes a quote, a backslash, a newline, a tab, control character 1, a slash and
    // non-ASCII letters, each of which JSON treats differently.
    tone.title = juce::String::fromUTF8 ("Say \"hi\" \\ now\nnext\ttab\x01 /slash – Ü");
    tone.images.clear();
    tone.writeCaptureInfo (toneFolder());

    const auto text = toneFolder().getChildFile ("capture.json").loadFileAsString();
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 (R"("title": "Say \"hi\" \\ now\nnext\ttab\u0001 /slash – Ü",)"))) << text;
    EXPECT_TRUE (text.contains ("\"image\": \"\"\r\n}")) << text;

    // The capture file need not exist; only the sidecar in its folder is read, and folder reports
    // where that sidecar was found.
    const auto info = t3k::readCaptureInfo (toneFolder().getChildFile ("Gain #1.nam"));
    EXPECT_EQ (info.id, 815);
    EXPECT_EQ (info.title, tone.title);
    EXPECT_EQ (info.creator, tone.creator);
    EXPECT_EQ (info.url, tone.url);
    EXPECT_EQ (info.license, tone.license);
    EXPECT_TRUE (info.image.isEmpty());
    EXPECT_EQ (info.folder, toneFolder().getFullPathName());
}

TEST (ReadCaptureInfo, OnlyFilesInsideTheLibraryAreRead)
{
    // A random suffix keeps separate runs from sharing a folder.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kgm-outside-" + juce::String (juce::Random().nextInt64()));
    writeSidecar (outside, R"({"id": 5, "title": "Outside"})", 1000000);
    writeSidecar (t3k::downloadFolder(), R"({"id": 6, "title": "Library root"})", 1000000);

    EXPECT_EQ (t3k::readCaptureInfo (outside.getChildFile ("x.nam")).id, 0);
    // A path that climbs out of the library through "..", to a folder with a sidecar of its own.
    writeSidecar (t3k::downloadFolder().getParentDirectory(), R"({"id": 7})", 1000000);
    // Paths that leave the library through .. are refused even though a sidecar waits at the
    // target.
    EXPECT_EQ (t3k::readCaptureInfo (juce::File (t3k::downloadFolder().getFullPathName() + "/../x.nam")).id, 0);
    EXPECT_EQ (t3k::readCaptureInfo (juce::File (t3k::downloadFolder().getFullPathName() + "/sub/../../x.nam")).id, 0);
    // A default File has no path and gives the empty record.
    EXPECT_EQ (t3k::readCaptureInfo (juce::File()).id, 0);

    const auto atRoot = t3k::readCaptureInfo (t3k::downloadFolder().getChildFile ("x.nam"));
    // The library root itself counts as inside.
    EXPECT_EQ (atRoot.id, 6);
    EXPECT_EQ (atRoot.folder, t3k::downloadFolder().getFullPathName());

    outside.deleteRecursively();
}

TEST (ReadCaptureInfo, MissingBrokenOrPartialSidecars)
{
    const auto missing = t3k::readCaptureInfo (toneFolder().getChildFile ("x.nam"));
    EXPECT_EQ (missing.id, 0);
    EXPECT_TRUE (missing.folder.isEmpty());

    // A sidecar that does not parse still sets folder, unlike a missing one, but leaves id at 0.
    writeSidecar (toneFolder(), "{ not json", 1000000);
    const auto broken = t3k::readCaptureInfo (toneFolder().getChildFile ("x.nam"));
    EXPECT_EQ (broken.id, 0);
    EXPECT_EQ (broken.folder, toneFolder().getFullPathName());

    // The later time makes the cache read again. The id given as the text "42" is still taken as a
    // number, and absent fields stay empty.
    writeSidecar (toneFolder(), R"({"title": "T", "id": "42"})", 2000000);
    const auto partial = t3k::readCaptureInfo (toneFolder().getChildFile ("x.nam"));
    EXPECT_EQ (partial.id, 42);
    EXPECT_EQ (partial.title, "T");
    EXPECT_TRUE (partial.creator.isEmpty());
}

/** Writes raw bytes as the sidecar and gives it the modification time `millis`. */
void writeSidecarBytes (const juce::File& folder, const std::string& bytes, juce::int64 millis)
{
    folder.createDirectory();
    const auto sidecar = folder.getChildFile ("capture.json");
    ASSERT_TRUE (sidecar.replaceWithData (bytes.data(), bytes.size()));
    ASSERT_TRUE (sidecar.setLastModificationTime (juce::Time (millis)));
}

TEST (ReadCaptureInfo, HostileSidecarsReadSafely)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int id;
    };

    // One byte more than a mebibyte of title text; the case expects the whole sidecar to yield id
    // 0.
    std::string oversized = R"({"id": 5, "title": ")";
    oversized += std::string ((1 << 20) + 1, 'x') + "\"}";

    // Invalid or cut UTF-8 gives id 0, ids too large for int clamp to its limits, a million open
    // brackets give id 0, and a leading byte-order mark is skipped.
    const Case cases[] = {
        { "lead byte 0xF8 in a text", std::string (R"({"id": 7, "title": ")") + "\xf8GETT \xff" + "\"}", 0 },
        { "cut sequence at the end", std::string (R"({"id": 7, "title": "x)") + "\xe2\x82", 0 },
        { "forty-digit id", R"({"id": 1234567890123456789012345678901234567890, "title": "T"})", std::numeric_limits<int>::max() },
        { "forty-digit id below", R"({"id": -1234567890123456789012345678901234567890})", std::numeric_limits<int>::min() },
        { "nested a million deep", std::string (1000000, '['), 0 },
        { "over a mebibyte", oversized, 0 },
        { "byte-order mark", "\xef\xbb\xbf{\"id\": 9}", 9 },
    };

    juce::int64 millis = 3000000;

    for (const auto& c : cases)
    {
        // Each case's time is one second after the last, so the cache never returns the previous
        // case's record.
        writeSidecarBytes (toneFolder(), c.bytes, millis += 1000);
        const auto info = t3k::readCaptureInfo (toneFolder().getChildFile ("x.nam"));
        EXPECT_EQ (info.id, c.id) << c.what;
        EXPECT_EQ (info.folder, toneFolder().getFullPathName()) << c.what;
    }
}

TEST (ReadCaptureInfo, CacheFollowsTheModificationTime)
{
    const auto capture = toneFolder().getChildFile ("x.nam");
    writeSidecar (toneFolder(), R"({"id": 1, "title": "First"})", 1000000);
    EXPECT_EQ (t3k::readCaptureInfo (capture).title, "First");

    // Same time: the cached record stays.
    writeSidecar (toneFolder(), R"({"id": 1, "title": "Second"})", 1000000);
    EXPECT_EQ (t3k::readCaptureInfo (capture).title, "First");

    // A new time: read again.
    writeSidecar (toneFolder(), R"({"id": 1, "title": "Third"})", 3000000);
    EXPECT_EQ (t3k::readCaptureInfo (capture).title, "Third");

    // Emptied caches: read again even with the same time.
    writeSidecar (toneFolder(), R"({"id": 1, "title": "Fourth"})", 3000000);
    t3k::clearSidecarCaches();
    EXPECT_EQ (t3k::readCaptureInfo (capture).title, "Fourth");
}

TEST (CapturePicture, LoadedThroughTheCacheByPathAndTime)
{
    plexi().writeCaptureInfo (toneFolder());
    const auto picture = toneFolder().getChildFile ("bild.png");
    auto info = t3k::readCaptureInfo (toneFolder().getChildFile ("x.nam"));
    ASSERT_EQ (info.id, 815);

    // No bild.png exists yet, so there is no picture.
    EXPECT_TRUE (info.picture().isNull());

    writePicture (picture, 20, 20, 1000000);
    // info was read before the file existed; picture() looks the file up on each call instead of
    // keeping an image from when info was read.
    EXPECT_EQ (info.picture().getWidth(), 20);

    // Same time: the cached picture stays; a new time loads the file again.
    writePicture (picture, 30, 30, 1000000);
    EXPECT_EQ (info.picture().getWidth(), 20);

    writePicture (picture, 40, 40, 2000000);
    EXPECT_EQ (info.picture().getWidth(), 40);

    writePicture (picture, 50, 50, 2000000);
    t3k::clearSidecarCaches();
    EXPECT_EQ (info.picture().getWidth(), 50);
}

TEST (CapturePicture, NoIdMeansNoPictureAndNoFileAccess)
{
    t3k::CaptureInfo info;
    info.folder = toneFolder().getFullPathName();
    writePicture (toneFolder().getChildFile ("bild.png"), 10, 10, 1000000);

    // With id 0 there is no picture, even though bild.png is in the folder.
    EXPECT_TRUE (info.picture().isNull());
    info.id = 3;
    EXPECT_FALSE (info.picture().isNull());
}

TEST (PictureNotifier, IsOneObjectForTheProcess)
{
    // Two calls give the same address, so every caller shares one instance.
    EXPECT_EQ (&t3k::pictureNotifier(), &t3k::pictureNotifier());
}
} // namespace
