#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp
{
/** The tabulated Lanczos kernel of half-width A: K(i + t / 8192 - A) for t = 0 .. 8192, and
    the differences between rows. One table per half-width, shared by every resampler of the
    process and built on first use.

    It is never destroyed: a host may end the process while its audio thread still prepares or
    runs an instance, and a table destroyed at exit would be read after its memory was given
    back. So it holds plain arrays only (a trivially destructible type, which registers no
    destructor at exit), and get() hands out the one instance. */
template <int halfWidth>
struct SincKernelTable
{
    static constexpr int tableSteps = 8192;
    static constexpr int taps = 2 * halfWidth;
    static constexpr std::size_t numValues = (std::size_t) (tableSteps + 1) * taps;

    /** The table, built by the first call (thread-safe); any thread afterwards, wait-free. */
    static const SincKernelTable& get();

    std::array<float, numValues> values;      // (tableSteps + 1) x taps
    std::array<float, numValues> differences; // (tableSteps + 1) x taps

private:
    SincKernelTable() noexcept;
};

/** One direction of sample-rate conversion with a tabulated Lanczos kernel of half-width A.

    Both rates are whole numbers of Hz; time is counted in integer phase units (one input
    sample = outputRate / gcd, one output sample = inputRate / gcd), so long runs never drift.
    Input is kept in a doubled ring (every sample stored twice, 131072 apart) so that a kernel
    window never wraps.

    Construction allocates the ring and builds the kernel table on first use; pushBlock,
    popBlock, requiredFor, renormalizePhases and clear never allocate. One thread at a time.
*/
template <typename SampleType, int numChannels, int halfWidth>
class SincResampler
{
public:
    static constexpr int ringSize = 131072;
    static constexpr int tableSteps = 8192;
    static constexpr int taps = 2 * halfWidth;

    /** Rates in Hz; a rate that is not a whole number is truncated, and the truncation is
        reported on the standard error stream. Both rates must be at least 1 Hz after
        truncation (the container refuses anything else before it gets here). */
    SincResampler (float inputRate, float outputRate);

    /** Appends `count` samples of every channel. */
    void pushBlock (const SampleType* const* inputs, int count) noexcept;

    /** Writes up to `wanted` output samples per channel; returns how many it produced (it
        stops early when the kernel would need input that has not arrived). */
    int popBlock (SampleType* const* outputs, int wanted) noexcept;

    /** How many more input samples are needed before `outputs` outputs can be produced;
        0 when they can be produced now. */
    [[nodiscard]] int requiredFor (int outputs) const noexcept;

    /** Moves both phases down by the output phase so the integers stay small; the timing is
        unchanged. */
    void renormalizePhases() noexcept;

    /** Clears the stored input; positions and phases stay. */
    void clear() noexcept;

    [[nodiscard]] float getInputRate() const noexcept { return inputRate; }
    [[nodiscard]] float getOutputRate() const noexcept { return outputRate; }

private:
    std::array<std::vector<SampleType>, (std::size_t) numChannels> ring;
    int writePosition = 0;
    float inputRate = 0.0f;
    float outputRate = 0.0f;
    // 64-bit phases: one block at awkward (nearly coprime) rates can step a 32-bit phase past
    // its range.
    std::int64_t phaseIn = 0;
    std::int64_t phaseOut = 0;
    std::int64_t phaseInIncrement = 1;
    std::int64_t phaseOutIncrement = 1;
    std::int64_t divisor = 1;
};

extern template struct SincKernelTable<12>;
extern template struct SincKernelTable<4>;
extern template class SincResampler<float, 1, 12>;
extern template class SincResampler<float, 2, 12>;
extern template class SincResampler<float, 1, 4>;
extern template class SincResampler<float, 2, 4>;
} // namespace dsp
