#pragma once

#include <atomic>
#include <memory>

namespace kgm
{
/** The newest 65536 samples of the mono input for the tuner. The audio thread writes, the
    tuner's timer reads at the same time without a lock: samples and the write position are
    relaxed atomics, so a reader may see part of the chunk being written, which disturbs only
    that one detection step.
*/
class TunerRing
{
public:
    static constexpr int size = 65536;

    TunerRing();

    /** Appends `n` samples, wrapping. Audio thread; no allocation. */
    void write (const float* samples, int n) noexcept;

    /** Copies the newest min (n, 65536) samples into `destination`, oldest first; nothing for
        n of 0 or less. Any thread; never waits. Returns the number copied. */
    int read (float* destination, int n) const noexcept;

private:
    std::unique_ptr<std::atomic<float>[]> samples;
    std::atomic<int> writeIndex { 0 };
};
} // namespace kgm
