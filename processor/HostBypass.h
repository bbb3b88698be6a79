#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <vector>

/** The host's bypass, played so that it keeps time and does not click.

    A host that bypasses the plug-in still compensates the latency the plug-in reports, so the
    dry input has to come out exactly that late: it runs through a delay line of the reported
    latency. It reaches the outputs as the processed sound does: a mono input feeds every
    output, a stereo input its left and right outputs (and their mean a single output). A
    switch into or out of the bypass fades between the processed and the dry sound over
    fadeSeconds, with gains that always add up to one, so a sound that the chain leaves
    unchanged passes the switch unchanged. A change of the latency while the dry sound is
    heard fades from the old delay to the new one in the same way.

    The processed sound is made all the time, bypassed or not, so that a return from the
    bypass fades into the chain's current sound (its tails and the model's state as they would
    be), and the meters and the tuner keep following the input.

    Threads: prepare() where the processor prepares, never while process() runs; process() on
    the audio thread, real-time safe (it allocates nothing and takes no lock).
*/
class HostBypass
{
public:
    /** The longest latency matched. A chain of 24 resampled amplifier blocks delays by about
        a fifth of a second. */
    static constexpr double maxLatencySeconds = 1.0;

    /** How long a switch fades. */
    static constexpr double fadeSeconds = 0.01;

    /** Input and output channels handled: the processor offers mono and stereo buses. */
    static constexpr int maxChannels = 2;

    HostBypass() = default;

    //==============================================================================
    /** Sizes the delay line for a host rate (Hz) and a largest host block, and forgets the
        past: the next block starts in the state it asks for, without a fade. Allocates. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Processes one host block in place. `processWet` makes the processed sound of a stretch
        of the block in place, with the signature of kgm::AmpEngine::process without its
        settings: (const float* const* inputs, int numInputs, float* const* outputs,
        int numOutputs, int numSamples). The block is cut into stretches of at most the
        prepared largest block; for each, the dry input is kept before `processWet` runs, and
        the dry sound, `latency` samples late, replaces or fades against the processed sound
        while `bypassed`.

        Before prepare() only `processWet` runs, once for the whole block. */
    template <typename ProcessWet>
    void process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, int latency, bool bypassed, ProcessWet&& processWet) noexcept
    {
        const int numSamples = buffer.getNumSamples();
        numInputs = std::clamp (std::min (numInputs, buffer.getNumChannels()), 0, maxChannels);
        numOutputs = std::clamp (std::min (numOutputs, buffer.getNumChannels()), 0, maxChannels);

        if (chunkLength <= 0)
        {
            const float* inputs[maxChannels] = { numInputs > 0 ? buffer.getReadPointer (0) : nullptr,
                                                 numInputs > 1 ? buffer.getReadPointer (1) : nullptr };
            processWet (inputs, numInputs, buffer.getArrayOfWritePointers(), numOutputs, numSamples);
            return;
        }

        for (int offset = 0; offset < numSamples; offset += chunkLength)
        {
            const int n = std::min (chunkLength, numSamples - offset);
            const float* inputs[maxChannels] = {};
            float* outputs[maxChannels] = {};

            for (int c = 0; c < numInputs; ++c)
                inputs[c] = buffer.getReadPointer (c, offset);

            for (int c = 0; c < numOutputs; ++c)
                outputs[c] = buffer.getWritePointer (c, offset);

            keepDry (inputs, numInputs, numOutputs, n);
            processWet (inputs, numInputs, outputs, numOutputs, n);
            mixDry (outputs, numOutputs, n, latency, bypassed);
        }
    }

private:
    /** Writes `n` dry samples, as they will reach the left and right outputs, to the line. */
    void keepDry (const float* const* inputs, int numInputs, int numOutputs, int n) noexcept;

    /** Puts the dry sound from the line into the outputs as far as the bypass asks, and moves
        the line on by `n`. */
    void mixDry (float* const* outputs, int numOutputs, int n, int latency, bool bypassed) noexcept;

    /** The gain of a fade `position` samples in: a smooth step from 0 to 1. */
    [[nodiscard]] float fadeGain (int position) const noexcept;

    std::array<std::vector<float>, maxChannels> line; // the dry left and right sound, a ring
    int lineLength = 0;
    int writePosition = 0; // where the current stretch's first dry sample went
    int chunkLength = 0;   // the longest stretch; 0 before prepare()
    int maxDelay = 0;
    int fadeLength = 1;

    bool started = false; // false until the first block after prepare()
    int mixPosition = 0;  // 0: the processed sound; fadeLength: the dry sound
    int delay = 0;        // the dry sound's delay in samples
    int nextDelay = 0;    // the delay a running change fades to
    int tapPosition = -1; // samples of that change done; -1 when none runs

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostBypass)
};
