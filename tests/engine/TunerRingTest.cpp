/*
 * Checks TunerRing's bookkeeping. The running count of written samples serves as a bookmark, and
 * readSince returns only samples written after it, the newest ones when fewer are requested. read
 * returns whatever the ring holds. The written values count upward, so each sample equals its
 * position in the stream and a read's contents show exactly which samples came back.
 */
#include "engine/TunerRing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
/** 0, 1, 2 ... as floats, from `first`. */
std::vector<float> counting (int first, int count)
{
    std::vector<float> values ((size_t) count);
    std::iota (values.begin(), values.end(), (float) first);
    return values;
}
} // namespace

TEST (TunerRing, CountsWhatWasWrittenAndReadsOnlyWhatCameAfterABookmark)
{
    kgm::TunerRing ring;
    EXPECT_EQ (ring.writtenCount(), 0u);

    const auto first = counting (0, 1000);
    ring.write (first.data(), 1000);
    const auto bookmark = ring.writtenCount();
    EXPECT_EQ (bookmark, 1000u);

    std::vector<float> out (4096, -1.0f);
    // With nothing written since the bookmark, readSince returns 0 and leaves the buffer as it
    // was.
    EXPECT_EQ (ring.readSince (out.data(), 4096, bookmark), 0) << "nothing new yet";
    EXPECT_EQ (out[0], -1.0f);

    const auto second = counting (1000, 300);
    ring.write (second.data(), 300);

    // Asked for more than came: only the 300 new ones, oldest first.
    EXPECT_EQ (ring.readSince (out.data(), 4096, bookmark), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (out[(size_t) i], 1000.0f + (float) i) << i;
    EXPECT_EQ (out[300], -1.0f);

    // Asked for fewer: the newest of them.
    EXPECT_EQ (ring.readSince (out.data(), 100, bookmark), 100);
    EXPECT_EQ (out[0], 1200.0f);
    EXPECT_EQ (out[99], 1299.0f);

    // Without a bookmark the ring gives what it holds, as before.
    EXPECT_EQ (ring.read (out.data(), 1300), 1300);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1299], 1299.0f);

    EXPECT_EQ (ring.readSince (out.data(), 0, 0), 0);
    EXPECT_EQ (ring.readSince (out.data(), 10, bookmark + 5000), 0) << "a bookmark ahead of the ring reads nothing";
}

TEST (TunerRing, ABookmarkOlderThanTheRingReadsAFullRingAcrossTheWrap)
{
    kgm::TunerRing ring;
    const auto block = counting (0, 50000);
    ring.write (block.data(), 50000);
    const auto more = counting (50000, 50000);
    ring.write (more.data(), 50000);
    EXPECT_EQ (ring.writtenCount(), 100000u);

    std::vector<float> out ((size_t) kgm::TunerRing::size + 10, -1.0f);
    // After 100000 samples the ring holds only its last size samples. A bookmark of 0 is older
    // than all of them, so the read is capped at size, starts at 100000 - size and leaves the ten
    // spare slots untouched.
    EXPECT_EQ (ring.readSince (out.data(), (int) out.size(), 0), kgm::TunerRing::size);
    EXPECT_EQ (out[0], (float) (100000 - kgm::TunerRing::size));
    EXPECT_EQ (out[(size_t) kgm::TunerRing::size - 1], 99999.0f);
    EXPECT_EQ (out[(size_t) kgm::TunerRing::size], -1.0f);
}
