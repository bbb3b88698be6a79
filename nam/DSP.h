#pragma once

#include "nam/Limits.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace nam
{
/** What a model file states about the model: reported to the caller, never applied. */
struct ModelFacts
{
    double expectedSampleRate = -1.0;  // Hz; -1 when the file states none
    std::optional<double> loudness;    // dB
    std::optional<double> inputLevel;  // dBu
    std::optional<double> outputLevel; // dBu
};

/** One loaded model.

    Threading: reset(), prewarm() and setPrewarmOnReset() run on a non-audio thread and never
    while process() runs; process() runs on the audio thread and never allocates, locks, waits
    or touches files. The queries may be called from any thread.

    The model never resamples: run it at expectedSampleRate(), or resample around it.
*/
class DSP
{
public:
    virtual ~DSP();

    DSP (const DSP&) = delete;
    DSP& operator= (const DSP&) = delete;

    //==============================================================================
    /** Sizes the buffers for blocks of up to maxBlockSize frames (0 or less counts as 4096),
        zeroes every history and then prewarms, unless that was turned off. Allocates. */
    void reset (double sampleRate, int maxBlockSize);

    /** Whether reset() prewarms (the default: yes). */
    void setPrewarmOnReset (bool shouldPrewarm) noexcept;

    /** Feeds whole blocks of silence (of the largest block size of the last reset) until at
        least prewarmSamples() samples have passed, so the model starts from a settled state.
        Allocates its silent buffers. */
    void prewarm();

    //==============================================================================
    /** Runs the model on numFrames frames: one pointer per input and per output channel.
        Any numFrames works (longer blocks than the reset's run in pieces). Until the first
        reset the output is silence; non-finite input samples count as 0 and nothing non-finite
        leaves. Audio thread; never allocates. */
    virtual void process (const float* const* inputs, float* const* outputs, int numFrames) noexcept = 0;

    /** Runs the model on one input channel into one output channel. A model with more inputs
        gets silence on the others; outputs beyond the first are discarded. */
    void process (const float* input, float* output, int numFrames) noexcept;

    //==============================================================================
    /** The sample rate the model was captured at, in Hz; -1 when the file states none. */
    [[nodiscard]] double expectedSampleRate() const noexcept { return modelFacts.expectedSampleRate; }

    /** Whether the file states the model's loudness. */
    [[nodiscard]] bool hasLoudness() const noexcept { return modelFacts.loudness.has_value(); }
    /** The model's loudness in dB (0 when the file states none). */
    [[nodiscard]] double loudness() const noexcept { return modelFacts.loudness.value_or (0.0); }

    /** Whether the file states the input level the capture was made at. */
    [[nodiscard]] bool hasInputLevel() const noexcept { return modelFacts.inputLevel.has_value(); }
    /** That input level in dBu (0 when the file states none). */
    [[nodiscard]] double inputLevel() const noexcept { return modelFacts.inputLevel.value_or (0.0); }

    /** Whether the file states the output level of the capture. */
    [[nodiscard]] bool hasOutputLevel() const noexcept { return modelFacts.outputLevel.has_value(); }
    /** That output level in dBu (0 when the file states none). */
    [[nodiscard]] double outputLevel() const noexcept { return modelFacts.outputLevel.value_or (0.0); }

    /** Number of input channels process() reads. */
    [[nodiscard]] int numInputChannels() const noexcept { return numInputs; }
    /** Number of output channels process() writes. */
    [[nodiscard]] int numOutputChannels() const noexcept { return numOutputs; }

    /** Samples of silence prewarm() needs at least. Not on the audio thread. */
    [[nodiscard]] int prewarmSamples() const;

    /** Whether the model runs correctly at any sample rate without resampling. False for every
        architecture of the current file format: the caller resamples when rates differ. */
    [[nodiscard]] bool runsAtAnyRate() const noexcept { return false; }

protected:
    /** A model with the given channel counts; subclasses state their facts with setFacts(). */
    DSP (int inputChannels = 1, int outputChannels = 1)
    noexcept;

    void setFacts (const ModelFacts& newFacts) { modelFacts = newFacts; }

    /** Sizes the buffers for blocks of up to maxBlockSize frames and zeroes every history.
        Called by reset() with maxBlockSize between 1 and limits::internalBlock. */
    virtual void prepare (double sampleRate, int maxBlockSize);

    /** Rows of samples the model's buffers hold, summed: reset() processes in shorter pieces
        when rows x block size would take too much memory. */
    [[nodiscard]] virtual std::int64_t bufferRows() const { return 0; }

    /** Samples of silence the model needs to settle. */
    [[nodiscard]] virtual int prewarmSampleCount() const { return 0; }

    /** Whether reset() has run: until then process() outputs silence. */
    [[nodiscard]] bool isPrepared() const noexcept { return prepared; }

    /** The largest block process() is prepared for in one piece. */
    [[nodiscard]] int preparedBlockSize() const noexcept { return blockSize; }

    /** The sample rate of the last reset. */
    [[nodiscard]] double preparedSampleRate() const noexcept { return currentRate; }

    /** Whether reset() prewarms. */
    [[nodiscard]] bool prewarmsOnReset() const noexcept { return prewarmOnReset; }

    /** For process() overrides: calls block (inputs, outputs, frames) for pieces of at most
        preparedBlockSize() frames, or writes silence when the model was never reset. */
    template <typename Block>
    void processInPieces (const float* const* inputs, float* const* outputs, int numFrames, Block&& block) noexcept;

    /** Writes numFrames zeros to every output channel. */
    void clearOutputs (float* const* outputs, int numFrames) const noexcept;

private:
    ModelFacts modelFacts;
    int numInputs = 1;
    int numOutputs = 1;
    bool prewarmOnReset = true;
    bool prepared = false;
    double currentRate = 48000.0;
    int blockSize = 0;      // the piece size, at most limits::internalBlock
    int requestedBlock = 0; // the largest block of the last reset, for counting prewarm blocks

    // Silence for the inputs a single-channel call doesn't feed, and a sink for the outputs it
    // doesn't return; sized by reset().
    std::vector<float> silentInput;
    std::vector<float> unusedOutput;
};

//==============================================================================
template <typename Block>
void DSP::processInPieces (const float* const* inputs, float* const* outputs, int numFrames, Block&& block) noexcept
{
    if (numFrames <= 0)
        return;
    if (! prepared)
    {
        clearOutputs (outputs, numFrames);
        return;
    }
    if (numFrames <= blockSize)
    {
        block (inputs, outputs, numFrames);
        return;
    }

    // Channel counts are at most limits::ioChannels, so the offset pointers fit on the stack.
    const float* pieceInputs[limits::ioChannels];
    float* pieceOutputs[limits::ioChannels];
    for (int start = 0; start < numFrames; start += blockSize)
    {
        for (int c = 0; c < numInputs; ++c)
            pieceInputs[c] = inputs[c] + start;
        for (int c = 0; c < numOutputs; ++c)
            pieceOutputs[c] = outputs[c] + start;
        block (pieceInputs, pieceOutputs, numFrames - start < blockSize ? numFrames - start : blockSize);
    }
}
} // namespace nam
