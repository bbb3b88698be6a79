/*
 * Convolves two channels with a response: the first 64 taps run directly per sample, and up to
 * three block stages cover the rest. process() cuts each call into pieces that end on multiples of
 * 64 of the running sample count. processPiece() writes the input into the history ring and adds
 * the head taps and each stage's current output onto the outputs. At a stage's block boundary it
 * then hands that stage the latest block from the shared history.
 */
#include "engine/IrConvolver.h"

#include <algorithm>

namespace kgm
{
namespace
{
// Taps from start up to end, handled in blocks of blockSize.
struct StageLayout
{
    int blockSize;
    int start;
    int end;
    bool spread;
};

// Every start equals the delay of its scheme: one block for a stage that computes at once,
// two for one that spreads its work over the next block.
constexpr std::array<StageLayout, 3> stageLayouts { {
    { 64, 64, 1024, false },
    { 512, 1024, 8192, true },
    { 4096, 8192, 1073741824, true },
} };
} // namespace

IrConvolver::IrConvolver (const juce::AudioBuffer<float>& response)
{
    // A mono response is read for both sides, because channel 1 falls back to channel 0.
    const auto numChannels = std::min (response.getNumChannels(), 2);
    irLength = numChannels > 0 ? response.getNumSamples() : 0;

    std::array<const float*, 2> channels {};

    for (int c = 0; c < 2; ++c)
        channels[(size_t) c] = numChannels > 0 ? response.getReadPointer (std::min (c, numChannels - 1)) : nullptr;

    for (size_t c = 0; c < 2; ++c)
    {
        history[c].assign ((size_t) ringSize, 0.0f);

        for (int j = 0; j < std::min (irLength, headSize); ++j)
        {
            head[c][(size_t) j] = channels[c][j];

            // Only non-zero taps are listed, so zero taps cost nothing per sample.
            if (channels[c][j] != 0.0f)
                headIndex[c][(size_t) headTaps[c]++] = j;
        }
    }

    // A stage is made only when the response reaches its start. For example, a 500-sample response
    // gets the head and the first stage only.
    for (const auto& layout : stageLayouts)
        if (layout.start < irLength)
            stages.push_back (std::make_unique<ConvolutionStage> (channels, std::max (numChannels, 1), irLength, layout.blockSize, layout.start, layout.end, layout.spread));
}

void IrConvolver::process (const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int n) noexcept
{
    jassert (leftOut != leftIn && rightOut != rightIn); // the convolution is added to the outputs

    for (int done = 0; done < n;)
    {
        // Pieces never cross a multiple of 64 of the convolver's own sample count.
        const auto untilBoundary = headSize - (int) (samples % headSize);
        // Example: with 100 samples done, 64 - 36 = 28 samples reach the next boundary. Every
        // stage block size is a multiple of 64, so stage boundaries always fall at the end of a
        // piece.
        const auto piece = std::min (n - done, untilBoundary);
        const float* in[2] = { leftIn + done, rightIn + done };
        float* out[2] = { leftOut + done, rightOut + done };
        processPiece (in, out, piece);
        done += piece;
    }
}

void IrConvolver::processPiece (const float* const* in, float* const* out, int n) noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        auto* ring = history[c].data();

        // The 64 samples before this piece, then the piece itself.
        std::array<float, 2 * headSize> local;
        // Filled from the ring before this piece overwrites it. Tap j then reads local[64 - j +
        // i], the input j samples before output i, for any j up to 63.
        for (int i = 0; i < headSize; ++i)
            local[(size_t) i] = ring[(ringPosition - headSize + i + ringSize) % ringSize];

        for (int i = 0; i < n; ++i)
        {
            const auto x = in[c][i];
            ring[(ringPosition + i) % ringSize] = x;
            local[(size_t) (headSize + i)] = x;
        }

        auto* y = out[c];

        for (int t = 0; t < headTaps[c]; ++t)
        {
            const auto j = headIndex[c][(size_t) t];
            const auto h = head[c][(size_t) j];
            const auto* x = local.data() + headSize - j;

            for (int i = 0; i < n; ++i)
                y[i] += h * x[i];
        }

        for (const auto& stage : stages)
        {
            // The position within the stage's block selects where in its finished output block
            // this piece plays from.
            const auto* played = stage->currentOutput ((int) c) + (int) (samples % stage->getBlockSize());

            for (int i = 0; i < n; ++i)
                y[i] += played[i];
        }
    }

    samples += n;
    ringPosition = (ringPosition + n) % ringSize;

    for (const auto& stage : stages)
    {
        const auto b = stage->getBlockSize();
        const auto d = (int) (samples % b);

        // A stage that computes at once pushes, computes and swaps, so its output is one block
        // late. A spread stage first finishes the previous block's work, swaps, then takes the new
        // block, which makes it two blocks late.
        if (d == 0)
        {
            if (stage->isSpread())
            {
                stage->runSteps (stage->getNumSteps());
                stage->swapOutputs();
                stage->pushBlock (history, ringSize, ringPosition);
            }
            else
            {
                stage->pushBlock (history, ringSize, ringPosition);
                stage->runSteps (stage->getNumSteps());
                stage->swapOutputs();
            }
        }
        else if (stage->isSpread())
        {
            const auto steps = stage->getNumSteps();
            // Asks for the part of the block's work due d samples in, rounded up. For example, 8
            // steps, b 512 and d 64 give 1.
            stage->runSteps ((int) (((std::int64_t) steps * d + b - 1) / b));
        }
    }
}
} // namespace kgm
