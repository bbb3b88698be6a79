/*
 * Tests embedFile, hasEmbeddedData and decodeEmbeddedFile. embedFile reads a file and sets
 * fileName, fileSize and fileHash on a block, and it adds fileData only up to
 * maxEmbeddedFileBytes; fileData is a zlib stream in JUCE's memory-block base-64 text. The helpers
 * decode that format independently with zlib and a hand-written base-64 reader, and they build
 * fileData by hand so tests can pair it with any stated size or hash. The tests cover paths that
 * name no file, the size limit, the cache keyed on size and time, damaged data, oversized streams
 * and announced counts, every length with whitespace, and a stop flag.
 */
#include "processor/EmbeddedFile.h"
#include "processor/FileHash.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <zlib.h>

#include <sys/stat.h>

namespace
{
/** An independent reader of JUCE's memory-block base-64 text: "<count>.", then six bits per
    character, lowest bit first, from the alphabet ".A-Za-z0-9+". */
std::vector<unsigned char> decodeMemoryBlockBase64 (const juce::String& text)
{
    static const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    // The count before the first full stop gives the number of bytes, and the text must have
    // ceil(8 × count / 6) characters. For example, three bytes make 24 bits, and (8·3 + 5) / 6
    // gives 4 characters.
    const auto count = (size_t) text.upToFirstOccurrenceOf (".", false, false).getLargeIntValue();
    const auto chars = text.fromFirstOccurrenceOf (".", false, false);
    EXPECT_EQ ((size_t) chars.length(), (8 * count + 5) / 6);

    std::vector<unsigned char> bytes (count, 0);
    size_t bit = 0;

    for (auto c : chars)
    {
        // A character's position in the alphabet is its six-bit value, and -1 means it lies
        // outside the alphabet.
        const int value = alphabet.indexOfChar (c);
        EXPECT_GE (value, 0);

        // Value bit i becomes stream bit number `bit`, so the first character fills bits 0–5 of
        // byte 0. Bits beyond the stated count are padding and are ignored.
        for (int i = 0; i < 6; ++i, ++bit)
            if ((value >> i) & 1 && bit / 8 < count)
                bytes[bit / 8] |= (unsigned char) (1 << (bit % 8));
    }

    return bytes;
}

/** The data inflated by zlib itself. */
std::vector<unsigned char> zlibInflate (const std::vector<unsigned char>& compressed, size_t expectedSize)
{
    // One spare byte means a stream even one byte longer than expected shows up as a wrong size
    // instead of fitting exactly.
    std::vector<unsigned char> out (expectedSize + 1);
    uLongf size = (uLongf) out.size();
    // uncompress accepts only a zlib-wrapped stream, so passing this check also confirms the
    // header and checksum format.
    EXPECT_EQ (uncompress (out.data(), &size, compressed.data(), (uLong) compressed.size()), Z_OK);
    out.resize (size);
    return out;
}

juce::String deflateToBase64 (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream compressed;
    {
        // The inner scope destroys the compressor, which flushes it, before the memory block is
        // read.
        juce::GZIPCompressorOutputStream zlib (compressed, 9, 0);
        zlib.write (bytes.getData(), bytes.getSize());
    }
    return compressed.getMemoryBlock().toBase64Encoding();
}

class EmbeddedFileTest : public ::testing::Test
{
protected:
    juce::File folder = kgmtest::TestEnvironment::root().getChildFile ("embedded");
    juce::ValueTree block { "Block" };

    void SetUp() override { folder.createDirectory(); }

    juce::File make (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = folder.getChildFile (name);

        // replaceWithData() deletes the file when given no bytes.
        EXPECT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // Setting "file" before embedding makes it the first property, which the order check relies
    // on.
    juce::ValueTree embedded (const juce::File& file)
    {
        juce::ValueTree b ("Block");
        b.setProperty ("file", file.getFullPathName(), nullptr);
        embedFile (file.getFullPathName(), b);
        return b;
    }

    // Copies the bytes without the terminating null.
    static juce::MemoryBlock text (const char* s) { return { s, strlen (s) }; }
};
} // namespace

TEST_F (EmbeddedFileTest, WritesNameSizeHashAndZlibData)
{
    const auto file = make ("Lead #12.nam", text ("abc"));
    const auto b = embedded (file);

    // "file" comes from the helper, and the other four properties are added by embedFile in this
    // order.
    ASSERT_EQ (b.getNumProperties(), 5);
    const juce::Identifier order[] = { "file", "fileName", "fileSize", "fileHash", "fileData" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (b.getPropertyName (i), order[i]);

    EXPECT_EQ (b["fileName"].toString(), "Lead #12.nam");
    EXPECT_TRUE (b["fileSize"].isInt64());
    EXPECT_EQ ((juce::int64) b["fileSize"], 3);
    EXPECT_EQ (b["fileHash"].toString(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE (hasEmbeddedData (b));

    const auto compressed = decodeMemoryBlockBase64 (b["fileData"].toString());
    ASSERT_GE (compressed.size(), 2u);
    EXPECT_EQ (compressed[0], 0x78); // zlib, deflate with a 32 KiB window
    EXPECT_EQ (compressed[1], 0xDA); // level 9
    const auto inflated = zlibInflate (compressed, 3);
    EXPECT_EQ (std::string (inflated.begin(), inflated.end()), "abc");

    EXPECT_EQ (decodeEmbeddedFile (b), text ("abc"));
}

TEST_F (EmbeddedFileTest, NothingForPathsThatNameNoFile)
{
    // A named pipe would block the read, a device never end: neither is a file to embed.
    const auto pipe = folder.getChildFile ("pipe.nam");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // An empty path, a relative path, a folder, a missing file, a FIFO and a character device each
    // leave the block with no properties.
    for (const auto& path : { juce::String(), juce::String ("relative/Lead.nam"), folder.getFullPathName(), folder.getChildFile ("gone.nam").getFullPathName(), pipe.getFullPathName(), juce::String ("/dev/zero") })
    {
        juce::ValueTree b ("Block");
        embedFile (path, b);
        EXPECT_EQ (b.getNumProperties(), 0) << path;
        EXPECT_FALSE (hasEmbeddedData (b));
        EXPECT_TRUE (decodeEmbeddedFile (b).isEmpty());
    }
}

TEST_F (EmbeddedFileTest, EmbedsUpTo32MiB)
{
    // A single non-zero byte in an otherwise zeroed block makes the round trip check content, not
    // just length.
    juce::MemoryBlock bytes ((size_t) maxEmbeddedFileBytes, true);
    bytes[12345] = 7;
    const auto limit = embedded (make ("limit.wav", bytes));
    EXPECT_EQ ((juce::int64) limit["fileSize"], maxEmbeddedFileBytes);
    EXPECT_TRUE (hasEmbeddedData (limit));
    EXPECT_EQ (decodeEmbeddedFile (limit), bytes);

    // One byte over the limit keeps the name, size and full hash but drops fileData.
    bytes.append ("x", 1);
    const auto over = embedded (make ("over.wav", bytes));
    EXPECT_EQ (over.getNumProperties(), 4);
    EXPECT_EQ ((juce::int64) over["fileSize"], maxEmbeddedFileBytes + 1);
    EXPECT_EQ (over["fileHash"].toString(), sha256Hex (bytes));
    EXPECT_FALSE (over.hasProperty ("fileData"));
    EXPECT_TRUE (decodeEmbeddedFile (over).isEmpty());
}

TEST_F (EmbeddedFileTest, AnUnchangedFileIsReadOnceAChangedOneAgain)
{
    const auto file = make ("cab.wav", text ("first"));
    // The time is moved back ten seconds, so both the restored time and the later one-second step
    // are times this test sets itself.
    const auto time = file.getLastModificationTime() - juce::RelativeTime::seconds (10);
    ASSERT_TRUE (file.setLastModificationTime (time));
    const auto first = embedded (file);

    // Same size and time: the cached record is used, the new bytes are not read.
    make ("cab.wav", text ("other"));
    ASSERT_TRUE (file.setLastModificationTime (time));
    EXPECT_EQ (embedded (file)["fileHash"], first["fileHash"]);
    EXPECT_EQ (embedded (file)["fileData"], first["fileData"]);

    // A new last-write time makes it read the file again.
    ASSERT_TRUE (file.setLastModificationTime (time + juce::RelativeTime::seconds (1)));
    EXPECT_EQ (embedded (file)["fileHash"].toString(), sha256Hex ("other", 5));
}

TEST_F (EmbeddedFileTest, AnEmptyFileIsEmbeddedButDecodesToNothing)
{
    const auto b = embedded (make ("empty.nam", {}));
    EXPECT_EQ ((juce::int64) b["fileSize"], 0);
    EXPECT_TRUE (hasEmbeddedData (b));
    EXPECT_TRUE (decodeEmbeddedFile (b).isEmpty());
}

TEST_F (EmbeddedFileTest, DamagedOrMismatchedDataDecodesToNothing)
{
    const auto good = embedded (make ("Lead.nam", text ("a capture of some length")));
    ASSERT_FALSE (decodeEmbeddedFile (good).isEmpty());

    // Each case alters a single property of a copy of good, so exactly one thing is wrong at a
    // time.
    auto with = [&good] (const char* attribute, const juce::var& value)
    {
        auto b = good.createCopy();
        b.setProperty (attribute, value, nullptr);
        return decodeEmbeddedFile (b);
    };

    const auto data = good["fileData"].toString();
    const auto hash = good["fileHash"].toString();

    EXPECT_TRUE (with ("fileHash", hash.toUpperCase()).isEmpty());
    EXPECT_TRUE (with ("fileHash", juce::String()).isEmpty());
    // A stated size of 0 no longer matches the 24 decoded bytes.
    EXPECT_TRUE (with ("fileSize", 0).isEmpty());
    EXPECT_TRUE (with ("fileData", data.fromFirstOccurrenceOf (".", false, false)).isEmpty()); // no full stop
    EXPECT_TRUE (with ("fileData", data.dropLastCharacters (6)).isEmpty());                    // cut short
    // Replacing three characters just past the count damages the stream, so either inflating it or
    // checking its hash fails.
    EXPECT_TRUE (with ("fileData", data.replaceSection (data.indexOfChar ('.') + 8, 3, "AAA")).isEmpty());
    // A size given as text, as read back from XML, is still accepted.
    EXPECT_EQ (with ("fileSize", "24"), text ("a capture of some length")); // as read from XML text
}

TEST_F (EmbeddedFileTest, DataAnnouncingOrInflatingToMoreThanStatedFails)
{
    // A stream that inflates far beyond its stated size stops at the stated size.
    juce::MemoryBlock zeros (4 << 20, true);
    juce::ValueTree bomb ("Block");
    bomb.setProperty ("fileSize", 1000, nullptr);
    bomb.setProperty ("fileHash", sha256Hex (zeros), nullptr);
    bomb.setProperty ("fileData", deflateToBase64 (zeros), nullptr);
    EXPECT_TRUE (decodeEmbeddedFile (bomb).isEmpty());

    // A stated size above the limit is refused outright.
    bomb.setProperty ("fileSize", maxEmbeddedFileBytes * 100, nullptr);
    EXPECT_TRUE (decodeEmbeddedFile (bomb).isEmpty());

    // With the true size the same data decodes whole, so the two failures above came from the
    // stated size.
    bomb.setProperty ("fileSize", (juce::int64) zeros.getSize(), nullptr);
    EXPECT_EQ (decodeEmbeddedFile (bomb), zeros);

    // Byte counts that would make the base-64 reader allocate what they say.
    for (const auto* announced : { "2000000000.AAAA", "-5.AAAA", "99999999999999999999.A", "40.AAAA", ".AAAA", "x1.AAAA" })
    {
        bomb.setProperty ("fileData", announced, nullptr);
        EXPECT_TRUE (decodeEmbeddedFile (bomb).isEmpty()) << announced;
    }
}

TEST_F (EmbeddedFileTest, DecodesEveryLengthWhole)
{
    // The base-64 text is read in chunks: every tail of bits (the stream's length modulo 3)
    // and streams longer than a chunk come out whole, characters outside the alphabet's range
    // (line breaks, spaces) passed by as JUCE's own reader does.
    juce::Random random (42);

    // The lengths cover each remainder modulo 3 and the sizes on either side of 65536, up to
    // 300000.
    for (const auto length : { 1, 2, 3, 4, 5, 6, 7, 100, 101, 102, 65535, 65536, 65537, 300000 })
    {
        juce::MemoryBlock bytes ((size_t) length);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());

        juce::ValueTree b ("Block");
        b.setProperty ("fileSize", length, nullptr);
        b.setProperty ("fileHash", sha256Hex (bytes), nullptr);
        b.setProperty ("fileData", deflateToBase64 (bytes), nullptr);
        EXPECT_EQ (decodeEmbeddedFile (b), bytes) << length;

        const auto text = deflateToBase64 (bytes);
        const auto dot = text.indexOfChar ('.');
        // Inserts a newline and a space after the full stop, CRLF after three characters, and a
        // final newline.
        b.setProperty ("fileData", text.substring (0, dot + 1) + "\n " + text.substring (dot + 1, dot + 4) + "\r\n" + text.substring (dot + 4) + "\n", nullptr);
        EXPECT_EQ (decodeEmbeddedFile (b), bytes) << length << " with line breaks";
    }
}

TEST_F (EmbeddedFileTest, ARaisedStopEndsTheDecodingWithNothing)
{
    juce::MemoryBlock bytes (3 << 20);
    juce::Random (7).fillBitsRandomly (bytes.getData(), bytes.getSize());
    const auto b = embedded (make ("Large.wav", bytes));

    std::atomic<bool> stop { false };
    // With the flag still false, the full content decodes.
    EXPECT_EQ (decodeEmbeddedFile (b, &stop), bytes);

    stop = true;
    EXPECT_TRUE (decodeEmbeddedFile (b, &stop).isEmpty());
}
