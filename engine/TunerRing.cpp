/*
 * Keeps the newest samples in a fixed ring that one writer fills while readers copy from it at the
 * same time. The writer stores samples and then publishes the running count. Readers load that
 * count and copy the newest samples ending at it, oldest first.
 */
#include "engine/TunerRing.h"

namespace kgm
{
namespace
{
// Works as a cheap modulo only because size is a power of two: count 65537 maps to slot 1.
constexpr std::uint64_t mask = TunerRing::size - 1;
}

TunerRing::TunerRing()
    : samples (std::make_unique<std::atomic<float>[]> ((size_t) size))
{
    // Slots never written read as silence.
    for (int i = 0; i < size; ++i)
        samples[(size_t) i].store (0.0f, std::memory_order_relaxed);
}

void TunerRing::write (const float* input, int n) noexcept
{
    if (n <= 0)
        return;

    const auto w = written.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
        samples[(size_t) ((w + (std::uint64_t) i) & mask)].store (input[i], std::memory_order_relaxed);

    // The release store after the sample stores lets a reader that acquires this count see those
    // samples.
    written.store (w + (std::uint64_t) n, std::memory_order_release);
}

std::uint64_t TunerRing::writtenCount() const noexcept
{
    return written.load (std::memory_order_acquire);
}

int TunerRing::read (float* destination, int n) const noexcept
{
    if (n <= 0)
        return 0;

    return copyNewest (destination, n < size ? n : size, written.load (std::memory_order_acquire));
}

int TunerRing::readSince (float* destination, int n, std::uint64_t since) const noexcept
{
    if (n <= 0)
        return 0;

    const auto total = written.load (std::memory_order_acquire);
    // A bookmark at or past the count gives 0, so nothing is copied.
    const auto fresh = total > since ? total - since : 0;
    const auto wanted = (std::uint64_t) (n < size ? n : size);

    // With count 100, since 40 and n 4096, this copies the 60 newest samples.
    return copyNewest (destination, (int) (fresh < wanted ? fresh : wanted), total);
}

int TunerRing::copyNewest (float* destination, int count, std::uint64_t total) const noexcept
{
    // Before the first `size` samples the ring's zeros stand in for the older ones.
    const auto start = total - (std::uint64_t) count;

    for (int i = 0; i < count; ++i)
        destination[i] = samples[(size_t) ((start + (std::uint64_t) i) & mask)].load (std::memory_order_relaxed);

    return count;
}
} // namespace kgm
