#pragma once

#include "engine/SincResampler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace dsp
{
/** Which of a container's conversions get the rate-lowering low-pass when they lower the
    rate. */
enum class BandLimit
{
    /** Only the way in (an outer rate above the inner one); the way out is the Lanczos kernel
        whatever the rates, as the host's pair has always converted back from the chain. */
    wayIn,

    /** The way in as above, and the way out too when the inner rate is above the outer one:
        for a callback that makes content above the outer Nyquist frequency (a model running
        above the chain's rate makes harmonics up to its own). */
    bothWays
};

/** Runs a processing callback at a fixed inner rate for a caller at another (outer) rate,
    between two resamplers, and returns exactly as many samples as it receives, delayed by a
    constant latency.

    Both directions use the Lanczos kernel of the given half-width, except where a conversion
    lowers the rate and `bandLimit` asks for the low-pass there: the way in from an outer rate
    above the inner one always, the way out from an inner rate above the outer one with
    BandLimit::bothWays. There a Kaiser-windowed sinc widened by the rate ratio keeps
    everything above the lower rate's Nyquist frequency out of the band (half-width 12: flat
    within 0.1 dB to 0.4167 of the lower rate, 90 dB down from 0.55 of it; half-width 4:
    0.2 dB to 0.375, 60 dB from 0.6). Its reach grows with the ratio, and so does the latency.

    prepare() runs on the thread that prepares the engine or loads a model and allocates;
    process() runs on the audio thread and never allocates, locks or waits. The container has
    no bypass: the owner creates one only when the rates differ.
*/
template <typename SampleType, int numChannelsIn, int halfWidth, BandLimit bandLimit = BandLimit::wayIn>
class ResamplingContainer
{
public:
    static constexpr int numChannels = numChannelsIn;
    using Resampler = SincResampler<SampleType, numChannels, halfWidth>;

    /** The rate the callback runs at, in Hz. */
    explicit ResamplingContainer (double innerRateHz);

    /** Builds (or, with unchanged values, only clears) the conversion for an outer rate and a
        largest outer block. Returns false and leaves the container unprepared (process()
        then writes silence) when either rate is not a usable rate of at least 1 Hz.
        Allocates; never call it while process() may run. */
    bool prepare (double outerRateHz, int maxBlockSize);

    /** True after a successful prepare(). */
    [[nodiscard]] bool isPrepared() const noexcept { return toOuter != nullptr; }

    /** Converts `n` samples of every input channel to the inner rate, hands them to
        `callback (const SampleType* const* innerIn, SampleType* const* innerOut, int count)`
        (zero or more times, count at most ceil (n / ratio)), converts the callback's output
        back and writes exactly `n` samples per output channel. Inputs and outputs may be the
        same arrays. A call longer than the prepared largest block is worked through in
        pieces. Audio thread; no allocation. */
    template <typename Callback>
    void process (const SampleType* const* inputs, SampleType* const* outputs, int n, Callback&& callback) noexcept;

    /** The pre-population count in outer samples: the fallback of the latency measurement. */
    [[nodiscard]] int getLatencyInSamples() const noexcept { return latency; }

    /** How many calls came up short of output and were filled with their last sample. The
        audio thread does not log; this count is for diagnostics. Any thread. */
    [[nodiscard]] int getShortfallCount() const noexcept { return shortfalls.load (std::memory_order_relaxed); }

    [[nodiscard]] double getInnerRate() const noexcept { return innerRate; }
    [[nodiscard]] double getOuterRate() const noexcept { return outerRate; }

private:
    static bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate >= 1.0 && rate < 2.0e9; }

    void clearBuffers() noexcept;

    struct ChannelBuffers
    {
        void resize (int length);
        void clear() noexcept;

        std::array<std::vector<SampleType>, (size_t) numChannels> data;
        std::array<SampleType*, (size_t) numChannels> pointers {};
    };

    ChannelBuffers inputScratch;
    ChannelBuffers innerInput;
    ChannelBuffers innerOutput;
    double ratio = 1.0;
    double outerRate = 0.0;
    int maxBlock = 0;
    int maxInnerBlock = 0;
    int latency = 0;
    double innerRate;
    std::unique_ptr<Resampler> toInner;
    std::unique_ptr<Resampler> toOuter;
    std::atomic<int> shortfalls { 0 };
};

//==============================================================================
template <typename SampleType, int numChannelsIn, int halfWidth, BandLimit bandLimit>
template <typename Callback>
void ResamplingContainer<SampleType, numChannelsIn, halfWidth, bandLimit>::process (const SampleType* const* inputs,
                                                                                    SampleType* const* outputs,
                                                                                    int n,
                                                                                    Callback&& callback) noexcept
{
    if (n <= 0)
        return;

    if (! isPrepared())
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (outputs[c], outputs[c] + n, SampleType (0));
        return;
    }

    // The inner buffers are sized for maxBlock: longer calls go through in pieces.
    for (int done = 0; done < n;)
    {
        const auto piece = std::min (n - done, maxBlock);
        std::array<const SampleType*, (size_t) numChannels> in {};
        std::array<SampleType*, (size_t) numChannels> out {};

        for (int c = 0; c < numChannels; ++c)
        {
            in[(size_t) c] = inputs[c] + done;
            out[(size_t) c] = outputs[c] + done;
        }

        toInner->pushBlock (in.data(), piece);

        const auto k = (int) std::ceil ((double) piece / ratio);

        while (toInner->requiredFor (1) == 0)
        {
            const auto m = toInner->popBlock (innerInput.pointers.data(), std::min (k, maxInnerBlock));

            if (m <= 0)
                break;

            callback (const_cast<const SampleType* const*> (innerInput.pointers.data()), innerOutput.pointers.data(), m);
            toOuter->pushBlock (innerOutput.pointers.data(), m);
        }

        const auto got = toOuter->popBlock (out.data(), piece);

        if (got < piece)
        {
            shortfalls.fetch_add (1, std::memory_order_relaxed);

            for (int c = 0; c < numChannels; ++c)
            {
                const auto last = got > 0 ? out[(size_t) c][got - 1] : SampleType (0);
                std::fill (out[(size_t) c] + got, out[(size_t) c] + piece, last);
            }
        }

        toInner->renormalizePhases();
        toOuter->renormalizePhases();
        done += piece;
    }
}

extern template class ResamplingContainer<float, 1, 12>;
extern template class ResamplingContainer<float, 2, 12>;
extern template class ResamplingContainer<float, 1, 4>;
extern template class ResamplingContainer<float, 2, 4>;
extern template class ResamplingContainer<float, 1, 12, BandLimit::bothWays>;
} // namespace dsp
