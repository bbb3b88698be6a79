#include "engine/ConvolutionStage.h"

#include <algorithm>
#include <cmath>

namespace kgm
{
namespace
{
int orderFor (int size)
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    return order;
}
} // namespace

ConvolutionStage::ConvolutionStage (const std::array<const float*, 2>& channels,
                                    int numResponseChannels,
                                    int length,
                                    int blockSizeIn,
                                    int start,
                                    int end,
                                    bool spreadIn)
    : blockSize (blockSizeIn)
    , bins (blockSizeIn + 1)
    , segments ((std::min (length, end) - start + blockSizeIn - 1) / blockSizeIn)
    , fft (orderFor (2 * blockSizeIn))
    , spread (spreadIn)
{
    const auto fftSize = 2 * blockSize;
    const auto last = std::min (length, end);

    for (size_t c = 0; c < 2; ++c)
    {
        irRe[c].assign ((size_t) (segments * bins), 0.0f);
        irIm[c].assign ((size_t) (segments * bins), 0.0f);
        inputRe[c].assign ((size_t) (segments * bins), 0.0f);
        inputIm[c].assign ((size_t) (segments * bins), 0.0f);
        accRe[c].assign ((size_t) bins, 0.0f);
        accIm[c].assign ((size_t) bins, 0.0f);
        work[c].assign ((size_t) (2 * fftSize), 0.0f);
        current[c].assign ((size_t) blockSize, 0.0f);
        pending[c].assign ((size_t) blockSize, 0.0f);
    }

    // Calibrate forward and inverse together to unity, whatever the FFT engine's scaling.
    auto& probe = work[0];
    std::fill (probe.begin(), probe.end(), 0.0f);
    probe[1] = 1.0f;
    fft.performRealOnlyForwardTransform (probe.data(), true);
    fft.performRealOnlyInverseTransform (probe.data());
    const auto x = probe[1];
    scale = std::abs (x) > 1.0e-9f ? 1.0f / x : 1.0f;

    for (size_t c = 0; c < 2; ++c)
    {
        const auto* taps = channels[std::min (c, (size_t) (numResponseChannels - 1))];

        for (int k = 0; k < segments; ++k)
        {
            std::fill (probe.begin(), probe.end(), 0.0f);
            const auto from = start + k * blockSize;
            const auto to = std::min (from + blockSize, last);
            std::copy (taps + from, taps + to, probe.begin());

            fft.performRealOnlyForwardTransform (probe.data(), true);

            for (int b = 0; b < bins; ++b)
            {
                irRe[c][(size_t) (k * bins + b)] = probe[(size_t) (2 * b)] * scale;
                irIm[c][(size_t) (k * bins + b)] = probe[(size_t) (2 * b + 1)] * scale;
            }
        }
    }

    std::fill (probe.begin(), probe.end(), 0.0f);
    steps = segments + 4;
    step = steps; // nothing pending
}

void ConvolutionStage::pushBlock (const std::array<std::vector<float>, 2>& histories, int ringSize, int ringPosition) noexcept
{
    const auto frame = 2 * blockSize;
    const auto first = (ringPosition - frame + ringSize) % ringSize;
    const auto tail = std::min (frame, ringSize - first);

    for (size_t c = 0; c < 2; ++c)
    {
        const auto* history = histories[c].data();
        auto* out = work[c].data();
        std::copy (history + first, history + first + tail, out);
        std::copy (history, history + (frame - tail), out + tail);
    }

    step = 0;
    ringIndex = (ringIndex + 1) % segments;
}

void ConvolutionStage::runSteps (int target) noexcept
{
    const auto last = std::min (target, steps);

    while (step < last)
        runStep (step++);
}

void ConvolutionStage::swapOutputs() noexcept
{
    std::swap (current[0], pending[0]);
    std::swap (current[1], pending[1]);
}

void ConvolutionStage::runStep (int index) noexcept
{
    const auto fftSize = 2 * blockSize;

    if (index < 2)
    {
        // Forward transform of this channel's newest frame into the input-spectrum ring.
        const auto c = (size_t) index;
        auto* buffer = work[c].data();
        fft.performRealOnlyForwardTransform (buffer, true);

        auto* re = inputRe[c].data() + ringIndex * bins;
        auto* im = inputIm[c].data() + ringIndex * bins;

        for (int b = 0; b < bins; ++b)
        {
            re[b] = buffer[2 * b];
            im[b] = buffer[2 * b + 1];
        }

        std::fill (accRe[c].begin(), accRe[c].end(), 0.0f);
        std::fill (accIm[c].begin(), accIm[c].end(), 0.0f);
        return;
    }

    if (index < segments + 2)
    {
        // Partition k meets the frame pushed k blocks ago.
        const auto k = index - 2;
        const auto slot = (ringIndex - k + segments) % segments;

        for (size_t c = 0; c < 2; ++c)
        {
            const auto* hr = irRe[c].data() + k * bins;
            const auto* hi = irIm[c].data() + k * bins;
            const auto* xr = inputRe[c].data() + slot * bins;
            const auto* xi = inputIm[c].data() + slot * bins;
            auto* ar = accRe[c].data();
            auto* ai = accIm[c].data();

            for (int b = 0; b < bins; ++b)
            {
                ar[b] += hr[b] * xr[b] - hi[b] * xi[b];
                ai[b] += hr[b] * xi[b] + hi[b] * xr[b];
            }
        }

        return;
    }

    // Inverse transform; the first B samples carry the circular wrap-around and are dropped.
    const auto c = (size_t) (index - segments - 2);
    auto* buffer = work[c].data();

    for (int b = 0; b < bins; ++b)
    {
        buffer[2 * b] = accRe[c][(size_t) b];
        buffer[2 * b + 1] = accIm[c][(size_t) b];
    }

    std::fill (buffer + 2 * bins, buffer + 2 * fftSize, 0.0f);
    fft.performRealOnlyInverseTransform (buffer);
    std::copy (buffer + blockSize, buffer + fftSize, pending[c].begin());
}
} // namespace kgm
