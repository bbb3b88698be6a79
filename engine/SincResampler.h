#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

/** A low-pass for lowering the rate: a Kaiser-windowed sinc, with its edges as fractions of
    the (lower) output rate. */
struct RateLoweringFilter
{
    double passEdge;   ///< fraction of the output rate up to which the gain stays flat
    double stopEdge;   ///< fraction of the output rate from which content is stopped
    double stopBandDb; ///< the attenuation the window is designed for, dB (above 21)

    /** The standard conversion: flat within 0.1 dB to 0.4167 of the output rate (20 kHz at
        48 kHz), at least 90 dB down from 0.55 of it (26.4 kHz). */
    static constexpr RateLoweringFilter standard() noexcept { return { 20.0 / 48.0, 0.55, 97.0 }; }

    /** The low-latency conversion: flat within 0.2 dB to 0.375 of the output rate (18 kHz at
        48 kHz), at least 60 dB down from 0.6 of it (28.8 kHz). */
    static constexpr RateLoweringFilter lowLatency() noexcept { return { 18.0 / 48.0, 0.6, 66.0 }; }
};

/** One direction of sample-rate conversion with a tabulated Lanczos kernel of half-width A.

    Both rates are whole numbers of Hz; time is counted in integer phase units (one input
    sample = outputRate / gcd, one output sample = inputRate / gcd), so long runs never drift.
    Input is kept in a doubled ring (every sample stored twice, 131072 apart) so that a kernel
    window never wraps.

    Given a RateLoweringFilter and an input rate above the output rate, it filters with that
    low-pass instead, a Kaiser-windowed sinc widened by the rate ratio (more taps the further
    the rate drops), so nothing above the output's Nyquist frequency folds into its band. Its
    weights are tabulated per phase for this rate pair at construction: one row per distinct
    phase when the pair has at most a few thousand, else rows that are interpolated. Without a
    filter, or when the rate rises, the Lanczos kernel runs as it always did.

    Construction allocates the ring and the weights and builds the kernel table on first use;
    pushBlock, popBlock, requiredFor, renormalizePhases and clear never allocate. One thread at
    a time.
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

    /** The same, lowering the rate through `lowering` when the input rate (after truncation)
        is above the output rate; with the Lanczos kernel otherwise. */
    SincResampler (float inputRate, float outputRate, std::optional<RateLoweringFilter> lowering);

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

    /** True when the rate-lowering low-pass runs instead of the Lanczos kernel. */
    [[nodiscard]] bool isBandLimiting() const noexcept { return ! bank.empty(); }

    /** How many input samples the kernel reaches on either side of its centre. */
    [[nodiscard]] int getReach() const noexcept { return reach; }

private:
    int popBandLimited (SampleType* const* outputs, int wanted) noexcept;
    void buildBank (const RateLoweringFilter& lowering);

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

    // The reach in input samples (the Lanczos half-width, or that of the widened low-pass).
    int reach = halfWidth;

    // The low-pass's weights: rows of bankTaps weights, one per phase of bankRows + 1 (the
    // phase k / bankRows of an input sample; the last row is the phase 1). Empty for Lanczos.
    std::vector<float> bank;
    int bankTaps = 0;
    int bankRows = 0;
    bool bankExact = false;           // one row per phase: no interpolation between rows
    std::vector<float> weightScratch; // interpolated weights when the rows are not exact
};

extern template struct SincKernelTable<12>;
extern template struct SincKernelTable<4>;
extern template class SincResampler<float, 1, 12>;
extern template class SincResampler<float, 2, 12>;
extern template class SincResampler<float, 1, 4>;
extern template class SincResampler<float, 2, 4>;
} // namespace dsp
