#pragma once

#include "engine/RealFft.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace kgm
{
/** One uniformly partitioned overlap-save stage of IrConvolver: it convolves a stereo input
    with the taps [start, end) of an impulse response in blocks of B samples, through real
    transforms of 2 B points.

    The work of one frame is cut into steps: each of the four transforms (forward and
    inverse, two channels) in a few slices of its butterfly passes, and one step per
    partition. A spread stage does them little by little during the following block, so no
    single call carries a whole large transform. Everything is allocated by the constructor;
    pushBlock, runSteps and swapOutputs never allocate. Audio thread after construction.
*/
class ConvolutionStage
{
public:
    /** `channels` holds one or two response channels; output channel j uses response channel
        min (j, numResponseChannels - 1). Taps from `start` up to min (length, end) are
        covered. */
    ConvolutionStage (const std::array<const float*, 2>& channels,
                      int numResponseChannels,
                      int length,
                      int blockSize,
                      int start,
                      int end,
                      bool spread);

    /** Copies the last 2 B input samples of each channel (those just before `ringPosition` in
        the history rings, wrapping) into the frame buffers and starts a new frame. */
    void pushBlock (const std::array<std::vector<float>, 2>& histories, int ringSize, int ringPosition) noexcept;

    /** Runs steps of the pending frame until the step count reaches min (target, steps). */
    void runSteps (int target) noexcept;

    /** Makes the computed block the one being played. */
    void swapOutputs() noexcept;

    /** The block being played, for channel 0 or 1. */
    [[nodiscard]] const float* currentOutput (int channel) const noexcept { return current[(size_t) channel].data(); }

    [[nodiscard]] int getBlockSize() const noexcept { return blockSize; }
    [[nodiscard]] int getNumSegments() const noexcept { return segments; }
    [[nodiscard]] int getNumSteps() const noexcept { return steps; }
    [[nodiscard]] bool isSpread() const noexcept { return spread; }

private:
    void runStep (int step) noexcept;
    void forwardSlice (size_t channel, int slice) noexcept;
    void inverseSlice (size_t channel, int slice) noexcept;
    [[nodiscard]] int firstPassOf (int slice) const noexcept;

    int blockSize;
    int bins;
    int segments;
    RealFft fft;
    bool spread;
    int slices; // butterfly slices per transform
    float scale = 1.0f;
    std::array<std::vector<float>, 2> irRe, irIm;       // segments x bins, already scaled
    std::array<std::vector<float>, 2> inputRe, inputIm; // segments x bins, a ring of frames
    std::array<std::vector<float>, 2> accRe, accIm;     // bins
    std::array<std::vector<float>, 2> work;             // 4 B: the frame (2 B), then the transform's scratch (B + B)
    std::array<std::vector<float>, 2> current;          // B
    std::array<std::vector<float>, 2> pending;          // B
    int ringIndex = 0;
    int step = 0;
    int steps = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionStage)
};
} // namespace kgm
