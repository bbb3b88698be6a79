#pragma once

#include "engine/ConvolutionStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

namespace kgm
{
/** Convolves a stereo signal with an impulse response of up to about a second, without
    latency: the first 64 taps directly, the rest in up to three partitioned stages of block
    size 64 (taps 64 .. 1023), 512 (1024 .. 8191) and 4096 (8192 on). Each stage starts at the
    delay its scheme brings; the two large ones spread a frame's work over the following
    block so that no single call carries a whole large transform.

    The constructor runs on the loading thread and allocates everything; process() runs on
    the audio thread and never allocates. The response is never changed after construction.
*/
class IrConvolver
{
public:
    static constexpr int headSize = 64;
    static constexpr int ringSize = 8192;

    /** `response` holds one or two channels at the processing rate; a mono response serves
        both output channels. An empty buffer gives a convolver that adds nothing. */
    explicit IrConvolver (const juce::AudioBuffer<float>& response);

    /** Adds the convolution of `n` samples of each input channel to the outputs (the caller
        clears them first; outputs must not alias the inputs). Any call size; the result does
        not depend on how a signal is split into calls. Audio thread; no allocation. */
    void process (const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int n) noexcept;

    [[nodiscard]] int getIrLength() const noexcept { return irLength; }
    [[nodiscard]] int getNumStages() const noexcept { return (int) stages.size(); }
    [[nodiscard]] const ConvolutionStage& getStage (int index) const noexcept { return *stages[(size_t) index]; }

private:
    void processPiece (const float* const* in, float* const* out, int n) noexcept;

    int irLength = 0;
    std::array<std::array<float, headSize>, 2> head {};
    std::array<int, 2> headTaps {}; // per channel: the head taps that are not zero
    std::array<std::array<int, headSize>, 2> headIndex {};
    std::array<std::vector<float>, 2> history;
    int ringPosition = 0;
    std::vector<std::unique_ptr<ConvolutionStage>> stages;
    std::int64_t samples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IrConvolver)
};
} // namespace kgm
