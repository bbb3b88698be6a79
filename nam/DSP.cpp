/*
 * Holds the part shared by every model: clamped channel counts, the block sizes chosen by reset(),
 * prewarming and the single-channel entry point. reset() picks a piece size, sizes the spare
 * buffers and calls the subclass's prepare() before it may prewarm. Until then, process() calls
 * only write silence.
 */
#include "nam/DSP.h"

#include <algorithm>

namespace nam
{
DSP::DSP (int inputChannels, int outputChannels) noexcept
    : numInputs (std::clamp (inputChannels, 1, limits::ioChannels))
    , numOutputs (std::clamp (outputChannels, 1, limits::ioChannels))
{
}

DSP::~DSP() = default;

void DSP::reset (double newSampleRate, int maxBlockSize)
{
    // 0 or less takes limits::defaultBlock, and the result is capped at limits::prewarmBlock.
    requestedBlock = std::min (maxBlockSize <= 0 ? limits::defaultBlock : maxBlockSize, limits::prewarmBlock);
    // Each halving below halves the estimated rows x 4 x blockSize floats; it stops at
    // limits::smallestPiece even if still over.
    blockSize = std::min (requestedBlock, limits::internalBlock);
    // Each buffer row holds a few blocks: a model with very many rows runs in shorter pieces
    // rather than allocating gigabytes.
    while (blockSize > limits::smallestPiece && bufferRows() * 4 * blockSize > limits::blockFloats)
        blockSize /= 2;
    currentRate = newSampleRate;

    silentInput.assign (static_cast<std::size_t> (blockSize), 0.0f);
    unusedOutput.assign (static_cast<std::size_t> (blockSize), 0.0f);

    prepare (currentRate, blockSize);
    prepared = true;

    if (prewarmOnReset)
        prewarm();
}

void DSP::setPrewarmOnReset (bool shouldPrewarm) noexcept
{
    prewarmOnReset = shouldPrewarm;
}

void DSP::prepare (double, int) {}

int DSP::prewarmSamples() const
{
    return prewarmSampleCount();
}

void DSP::prewarm()
{
    if (! prepared)
        return;

    const int needed = prewarmSampleCount();
    if (needed <= 0)
        return;

    // Whole blocks, rounded up: with needed 4 and requestedBlock 512, one 512-frame block runs.
    const std::vector<float> silence (static_cast<std::size_t> (requestedBlock), 0.0f);
    std::vector<std::vector<float>> sink (static_cast<std::size_t> (numOutputs), std::vector<float> (static_cast<std::size_t> (requestedBlock)));
    std::vector<const float*> inputs (static_cast<std::size_t> (numInputs), silence.data());
    std::vector<float*> outputs;
    for (auto& channel : sink)
        outputs.push_back (channel.data());

    // Whole blocks, as a host would deliver them.
    for (int done = 0; done < needed; done += requestedBlock)
        process (inputs.data(), outputs.data(), requestedBlock);
}

void DSP::process (const float* input, float* output, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    // The multichannel process() already splits long calls and handles the unprepared case.
    if (numInputs == 1 && numOutputs == 1)
    {
        process (&input, &output, numFrames);
        return;
    }

    // Checked before the loop because silentInput and unusedOutput are empty until reset().
    if (! prepared)
    {
        std::fill (output, output + numFrames, 0.0f);
        return;
    }

    const float* inputs[limits::ioChannels];
    float* outputs[limits::ioChannels];
    // Pieces of at most blockSize, since the silent and sink buffers hold only that many frames.
    for (int start = 0; start < numFrames; start += blockSize)
    {
        const int frames = std::min (blockSize, numFrames - start);
        inputs[0] = input + start;
        for (int c = 1; c < numInputs; ++c)
            inputs[c] = silentInput.data();
        outputs[0] = output + start;
        for (int c = 1; c < numOutputs; ++c)
            outputs[c] = unusedOutput.data();
        process (inputs, outputs, frames);
    }
}

void DSP::clearOutputs (float* const* outputs, int numFrames) const noexcept
{
    for (int c = 0; c < numOutputs; ++c)
        std::fill (outputs[c], outputs[c] + numFrames, 0.0f);
}
} // namespace nam
