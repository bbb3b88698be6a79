/*
 * Convolves stereo audio with one section of an impulse response, from start up to the shorter of
 * length and end, by uniformly partitioned overlap-save with frames of 2 × blockSize samples. Each
 * block's work is cut into numbered steps: two forward transforms in `slices` pieces, one
 * multiply-add per partition and two inverse transforms, which runSteps() can spread over several
 * calls. A caller pushes a frame with pushBlock(), runs steps up to `steps`, then swapOutputs()
 * makes the finished block current.
 */
#include "engine/ConvolutionStage.h"

#include <algorithm>
#include <cmath>

namespace kgm
{
// segments rounds the section up to whole blocks: length 3000, start 1024 and blockSize 512 give
// 1976 taps and 4 partitions, the last zero-padded.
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
    , fft (2 * blockSizeIn)
    , spread (spreadIn)
    , slices (std::max (1, fft.getNumPasses() / 3))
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
        // Each work buffer holds a 2B frame followed by B real and B imaginary scratch values.
        work[c].assign ((size_t) (2 * fftSize), 0.0f);
        current[c].assign ((size_t) blockSize, 0.0f);
        pending[c].assign ((size_t) blockSize, 0.0f);
    }

    auto* frame = work[0].data();
    auto* scratchRe = frame + fftSize;
    auto* scratchIm = scratchRe + blockSize;

    // Calibrate forward and inverse together to unity, whatever the transform's scaling.
    std::fill (frame, frame + fftSize, 0.0f);
    // A unit impulse at sample 1 through both transforms gives the round-trip gain x; the response
    // spectra are scaled by 1/x, so the output needs no further scaling.
    frame[1] = 1.0f;
    fft.forward (frame, accRe[0].data(), accIm[0].data(), scratchRe, scratchIm);
    fft.inverse (accRe[0].data(), accIm[0].data(), frame, scratchRe, scratchIm);
    const auto x = frame[1];
    scale = std::abs (x) > 1.0e-9f ? 1.0f / x : 1.0f;

    for (size_t c = 0; c < 2; ++c)
    {
        // A one-channel response serves both channels.
        const auto* taps = channels[std::min (c, (size_t) (numResponseChannels - 1))];

        for (int k = 0; k < segments; ++k)
        {
            std::fill (frame, frame + fftSize, 0.0f);
            // Partition k holds the taps from start + kB, up to B of them and clamped at the
            // section end, in a zero-padded 2B frame.
            const auto from = start + k * blockSize;
            const auto to = std::min (from + blockSize, last);
            std::copy (taps + from, taps + to, frame);

            auto* re = irRe[c].data() + k * bins;
            auto* im = irIm[c].data() + k * bins;
            fft.forward (frame, re, im, scratchRe, scratchIm);

            for (int b = 0; b < bins; ++b)
            {
                re[b] *= scale;
                im[b] *= scale;
            }
        }
    }

    // The calibration wrote into channel 0's work and accumulators, so they are cleared here.
    std::fill (work[0].begin(), work[0].end(), 0.0f);
    std::fill (accRe[0].begin(), accRe[0].end(), 0.0f);
    std::fill (accIm[0].begin(), accIm[0].end(), 0.0f);

    // Two forward transforms, the partitions, two inverse transforms.
    steps = 4 * slices + segments;
    // runSteps() does nothing until the first pushBlock().
    step = steps; // nothing pending
}

void ConvolutionStage::pushBlock (const std::array<std::vector<float>, 2>& histories, int ringSize, int ringPosition) noexcept
{
    const auto frame = 2 * blockSize;
    // The frame is the 2B samples ending at ringPosition, copied in two parts when it wraps:
    // ringSize 4096, position 512 and B 512 take 3584..4095, then 0..511.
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
    // The new frame's spectrum will land in this ring slot, overwriting the oldest.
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
    // Swapping vectors exchanges their storage without copying or allocating.
    std::swap (current[0], pending[0]);
    std::swap (current[1], pending[1]);
}

int ConvolutionStage::firstPassOf (int slice) const noexcept
{
    // Splits the transform's passes evenly: 10 passes in 3 slices start at 0, 3 and 6, the last
    // running to 10.
    return fft.getNumPasses() * slice / slices;
}

void ConvolutionStage::runStep (int index) noexcept
{
    if (index < 2 * slices)
    {
        forwardSlice ((size_t) (index / slices), index % slices);
        return;
    }

    index -= 2 * slices;

    if (index < segments)
    {
        // Partition k meets the frame pushed k blocks ago.
        const auto k = index;
        const auto slot = (ringIndex - k + segments) % segments;

        for (size_t c = 0; c < 2; ++c)
        {
            const auto* __restrict hr = irRe[c].data() + k * bins;
            const auto* __restrict hi = irIm[c].data() + k * bins;
            const auto* __restrict xr = inputRe[c].data() + slot * bins;
            const auto* __restrict xi = inputIm[c].data() + slot * bins;
            auto* __restrict ar = accRe[c].data();
            auto* __restrict ai = accIm[c].data();

            for (int b = 0; b < bins; ++b)
            {
                // Complex multiply-add of response and input spectra, bin by bin.
                ar[b] += hr[b] * xr[b] - hi[b] * xi[b];
                ai[b] += hr[b] * xi[b] + hi[b] * xr[b];
            }
        }

        return;
    }

    index -= segments;
    inverseSlice ((size_t) (index / slices), index % slices);
}

void ConvolutionStage::forwardSlice (size_t c, int slice) noexcept
{
    auto* frame = work[c].data();
    auto* zr = frame + 2 * blockSize;
    auto* zi = zr + blockSize;

    if (slice == 0)
        fft.forwardPrepare (frame, zr, zi);

    fft.runPasses (zr, zi, firstPassOf (slice), firstPassOf (slice + 1));

    if (slice == slices - 1)
    {
        // The newest frame's spectrum goes into the ring; this frame's sums start from zero.
        fft.forwardFinish (zr, zi, inputRe[c].data() + ringIndex * bins, inputIm[c].data() + ringIndex * bins);
        // Both channels' forward transforms finish before any partition step, so clearing here
        // drops no partial sums.
        std::fill (accRe[c].begin(), accRe[c].end(), 0.0f);
        std::fill (accIm[c].begin(), accIm[c].end(), 0.0f);
    }
}

void ConvolutionStage::inverseSlice (size_t c, int slice) noexcept
{
    auto* zr = work[c].data() + 2 * blockSize;
    auto* zi = zr + blockSize;

    if (slice == 0)
        fft.inversePrepare (accRe[c].data(), accIm[c].data(), zr, zi);

    fft.runPasses (zr, zi, firstPassOf (slice), firstPassOf (slice + 1));

    // Overlap-save: the first B samples carry the circular wrap-around and are dropped.
    if (slice == slices - 1)
        fft.inverseFinish (zr, zi, pending[c].data(), blockSize, blockSize);
}
} // namespace kgm
