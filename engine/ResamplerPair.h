#pragma once

#include "engine/ResamplingContainer.h"

#include <memory>

namespace kgm
{
/** The resampling pair between the host rate and the chain's 48 kHz: exactly one of the two
    stereo containers, the standard one (half-width 12) or the low-latency one (half-width 4),
    and its measured latency in host samples. From a host above 48 kHz the way down is
    band-limited to 24 kHz (the standard one 90 dB down from 26.4 kHz, the low-latency one
    60 dB down from 28.8 kHz), with a latency that grows with the rate.

    Made on the editing thread (makeResamplerPair); process() runs on the audio thread.
*/
struct ResamplerPair
{
    using Standard = dsp::ResamplingContainer<float, 2, 12>;
    using LowLatency = dsp::ResamplingContainer<float, 2, 4>;

    /** Converts `n` host samples of both channels to 48 kHz, runs `callback (in, out, count)`
        there and converts back, in place on `channels` (two pointers). Audio thread. */
    template <typename Callback>
    void process (float* const* channels, int n, Callback&& callback) noexcept
    {
        if (standard != nullptr)
            standard->process (channels, channels, n, callback);
        else if (lowLatency != nullptr)
            lowLatency->process (channels, channels, n, callback);
    }

    std::unique_ptr<Standard> standard;
    std::unique_ptr<LowLatency> lowLatency;
    int latency = 0; ///< host samples
};

/** The chain's inner rate. */
constexpr double chainRate = 48000.0;

/** The pair for a host at `hostRate` with blocks of up to `maxBlock` samples: none when the
    host runs within 0.5 Hz of 48 kHz; else the low-latency or the standard container, prepared
    and with its measured latency. Editing thread; allocates. */
[[nodiscard]] std::unique_ptr<ResamplerPair> makeResamplerPair (double hostRate, int maxBlock, bool lowLatency);
} // namespace kgm
