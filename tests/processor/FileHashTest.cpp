/*
 * Tests the SHA-256 helpers: sha256Hex over memory, fileSha256Hex over a file, and fileMatches,
 * which compares a file's size and then the exact lower-case hex of its hash. The results are
 * checked against standard vectors. A raised stop flag makes the hash functions return an empty
 * string and makes fileMatches return false.
 */
#include "processor/FileHash.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// FIPS 180-4 example vectors.
constexpr const char* emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* abcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
} // namespace

TEST (FileHash, Sha256AsLowerCaseHex)
{
    EXPECT_EQ (sha256Hex ("abc", 3), abcHash);
    EXPECT_EQ (sha256Hex (juce::MemoryBlock()), emptyHash);

    // At 56 bytes this message needs a second 64-byte block once padding is added.
    const juce::String twoBlocks ("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
    EXPECT_EQ (sha256Hex (twoBlocks.toRawUTF8(), twoBlocks.getNumBytesAsUTF8()),
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST (FileHash, FileMatchesSizeThenContent)
{
    const auto folder = kgmtest::TestEnvironment::root().getChildFile ("hash");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Lead.nam");
    ASSERT_TRUE (file.replaceWithText ("abc"));

    // A size of 0 or an empty hash skips that check, so both of these calls match.
    EXPECT_TRUE (fileMatches (file, 0, {}));
    EXPECT_TRUE (fileMatches (file, 3, {}));
    EXPECT_TRUE (fileMatches (file, 3, abcHash));
    EXPECT_TRUE (fileMatches (file, 0, abcHash));
    EXPECT_FALSE (fileMatches (file, 4, {}));
    EXPECT_FALSE (fileMatches (file, 3, emptyHash));
    EXPECT_FALSE (fileMatches (file, 3, juce::String (abcHash).toUpperCase())); // exact text

    EXPECT_FALSE (fileMatches (folder, 0, {})); // a folder is not a file
    EXPECT_FALSE (fileMatches (folder.getChildFile ("missing.nam"), 0, {}));
    EXPECT_FALSE (fileMatches (juce::File(), 0, {}));
}

TEST (FileHash, LargeFilesHashWhole)
{
    const auto file = kgmtest::TestEnvironment::root().getChildFile ("large.wav");
    // Spans three 64 KiB stretches plus a 17-byte tail.
    juce::MemoryBlock bytes (3 * 65536 + 17);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 7);

    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_TRUE (fileMatches (file, (juce::int64) bytes.getSize(), sha256Hex (bytes)));

    // Only the last byte changes and the size stays the same, so only a hash read to the very end
    // can notice the difference.
    bytes[bytes.getSize() - 1] = 1;
    EXPECT_FALSE (fileMatches (file, (juce::int64) bytes.getSize(), sha256Hex (bytes)));
}

TEST (FileHash, ARaisedStopCutsTheHashShortToNothing)
{
    const auto file = kgmtest::TestEnvironment::root().getChildFile ("stopped.wav");
    juce::MemoryBlock bytes (1 << 20);
    juce::Random (3).fillBitsRandomly (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    std::atomic<bool> stop { false };
    const auto whole = sha256Hex (bytes);
    EXPECT_EQ (sha256Hex (bytes, &stop), whole);
    EXPECT_EQ (fileSha256Hex (file, &stop), whole);
    EXPECT_TRUE (fileMatches (file, (juce::int64) bytes.getSize(), whole, &stop));

    stop = true;
    // A stopped hash gives an empty string, never a partial digest.
    EXPECT_EQ (sha256Hex (bytes, &stop), "");
    EXPECT_EQ (fileSha256Hex (file, &stop), "");
    EXPECT_FALSE (fileMatches (file, (juce::int64) bytes.getSize(), whole, &stop));

    // Nothing left to cut: the hash of no bytes is whole at once.
    EXPECT_EQ (sha256Hex (nullptr, 0, &stop), emptyHash);
}
