/*
 * Builds a throw-away container at the two rates and feeds it a Hann-windowed sine burst in
 * 256-sample blocks, with a callback that copies the inner input straight to the output. Every
 * channel gets the same burst, so only channel 0 is then scanned. Each lag scores the dot product
 * of the delayed output with the burst, and the best-scoring lag is returned. Only the kinds named
 * in the explicit instantiations at the end can be linked.
 */
#include "engine/MeasuredLatency.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kgm
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int blockSize = 256;
constexpr int leastBlocks = 7;
constexpr int burstStart = 600;
constexpr int burstLength = 400;
constexpr int leastMaxLag = 400;
} // namespace

template <typename ContainerType, int numChannels>
int measuredLatency (double outerRateHz, double innerRateHz)
{
    static_assert (numChannels == ContainerType::numChannels, "the channel count is the container's");

    ContainerType container (innerRateHz);

    if (! container.prepare (outerRateHz, blockSize))
        return 0;

    // Lags up to 400 samples, or up to three times the pre-population count where the
    // conversion reaches further (rates far above the inner rate widen its kernel).
    const auto maxLag = std::max (leastMaxLag, 3 * container.getLatencyInSamples());
    // Rounded up so the burst plus the longest lag fit. With a container latency of 133 or less,
    // maxLag is 400 and (600 + 400 + 400 + 255) / 256 gives 6, so the floor of 7 blocks (1792
    // samples) wins. With a latency of 300, maxLag is 900 and the count gives 8.
    const auto numBlocks = std::max (leastBlocks, (burstStart + burstLength + maxLag + blockSize - 1) / blockSize);
    const auto total = blockSize * numBlocks;
    // A tone at 5% of the outer rate, capped at 500 Hz: at 48000 Hz this is 500 Hz, and at 8000 Hz
    // it is 400 Hz.
    const auto toneHz = std::min (0.05 * outerRateHz, 500.0);

    std::vector<float> signal ((size_t) total, 0.0f);

    for (int i = 0; i < burstLength; ++i)
    {
        // The window starts and ends at 0, so the burst has no step at either edge. The sine's
        // phase counts from the burst start.
        const auto window = 0.5 * (1.0 - std::cos (2.0 * pi * i / burstLength));
        signal[(size_t) (burstStart + i)] = (float) (window * std::sin (2.0 * pi * toneHz * i / outerRateHz));
    }

    std::array<std::vector<float>, (size_t) numChannels> output;
    for (auto& channel : output)
        channel.assign ((size_t) total, 0.0f);

    // The inner stage adds no delay, so any shift seen in the output comes from the conversion
    // alone.
    auto passThrough = [] (const float* const* in, float* const* out, int count)
    {
        for (int c = 0; c < numChannels; ++c)
            std::copy (in[c], in[c] + count, out[c]);
    };

    for (int b = 0; b < numBlocks; ++b)
    {
        std::array<const float*, (size_t) numChannels> in {};
        std::array<float*, (size_t) numChannels> out {};

        for (int c = 0; c < numChannels; ++c)
        {
            // Every channel reads the same slice of the one mono signal.
            in[(size_t) c] = signal.data() + b * blockSize;
            out[(size_t) c] = output[(size_t) c].data() + b * blockSize;
        }

        container.process (in.data(), out.data(), blockSize, passThrough);
    }

    // Because best starts at -1, the first lag whose correlation exceeds -1 replaces this value.
    // The strict > keeps the smaller lag when two lags score the same.
    auto result = container.getLatencyInSamples();
    auto best = -1.0;

    for (int lag = 0; lag < maxLag; ++lag)
    {
        double correlation = 0.0;

        for (int k = 0; k < burstLength; ++k)
        {
            const auto index = burstStart + lag + k;
            // Lags near maxLag reach past the last sample; those terms are left out of the sum.
            if (index < total)
                correlation += (double) output[0][(size_t) index] * (double) signal[(size_t) (burstStart + k)];
        }

        if (correlation > best)
        {
            result = lag;
            best = correlation;
        }
    }

    return result;
}

template int measuredLatency<dsp::ResamplingContainer<float, 2, 12>, 2> (double, double);
template int measuredLatency<dsp::ResamplingContainer<float, 2, 4>, 2> (double, double);
template int measuredLatency<dsp::ResamplingContainer<float, 1, 12>, 1> (double, double);
template int measuredLatency<dsp::ResamplingContainer<float, 1, 12, dsp::BandLimit::bothWays>, 1> (double, double);
} // namespace kgm
