#include "engine/TunerRing.h"

namespace kgm
{
namespace
{
constexpr int mask = TunerRing::size - 1;
}

TunerRing::TunerRing()
    : samples (std::make_unique<std::atomic<float>[]> ((size_t) size))
{
    for (int i = 0; i < size; ++i)
        samples[(size_t) i].store (0.0f, std::memory_order_relaxed);
}

void TunerRing::write (const float* input, int n) noexcept
{
    auto w = writeIndex.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
        samples[(size_t) ((w + i) & mask)].store (input[i], std::memory_order_relaxed);

    writeIndex.store ((w + n) & mask, std::memory_order_release);
}

int TunerRing::read (float* destination, int n) const noexcept
{
    if (n <= 0)
        return 0;

    const auto count = n < size ? n : size;
    const auto start = writeIndex.load (std::memory_order_acquire) - count;

    for (int i = 0; i < count; ++i)
        destination[i] = samples[(size_t) ((start + i) & mask)].load (std::memory_order_relaxed);

    return count;
}
} // namespace kgm
