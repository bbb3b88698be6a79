#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace kgm
{
/** The newest 65536 samples of the mono input for the tuner. The audio thread writes, the
    tuner's timer reads at the same time without a lock: samples and the write count are
    relaxed atomics, so a reader may see part of the chunk being written, which disturbs only
    that one detection step.

    The ring counts every sample written. A reader keeps that count as a bookmark and asks for
    samples written after it: so a tuner that opens again does not analyse what the ring kept
    from its last opening, and one whose input stopped can tell that nothing new arrived.
*/
class TunerRing
{
public:
    static constexpr int size = 65536;

    TunerRing();

    /** Appends `n` samples, wrapping. Audio thread; no allocation. */
    void write (const float* samples, int n) noexcept;

    /** How many samples were written since the ring was built; a bookmark for readSince().
        Any thread; wait-free. */
    [[nodiscard]] std::uint64_t writtenCount() const noexcept;

    /** Copies the newest min (n, 65536) samples into `destination`, oldest first; nothing for
        n of 0 or less. Any thread; never waits. Returns the number copied. */
    int read (float* destination, int n) const noexcept;

    /** As read(), but only samples written after the bookmark `since` (an earlier
        writtenCount()): copies the newest min (n, 65536, writtenCount() - since), oldest
        first. Any thread; never waits. Returns the number copied. */
    int readSince (float* destination, int n, std::uint64_t since) const noexcept;

private:
    int copyNewest (float* destination, int count, std::uint64_t total) const noexcept;

    std::unique_ptr<std::atomic<float>[]> samples;
    std::atomic<std::uint64_t> written { 0 };
};
} // namespace kgm
