/*
 * prepare() sizes a two-channel ring of dry samples and resets the mix state. For each stretch,
 * keepDry() writes the dry input starting at writePosition, and mixDry() reads it back `delay`
 * samples earlier and blends it into the outputs. Only mixDry() moves writePosition on, so the two
 * must run in that order with the same n. mixPosition moves one sample at a time toward 0 or
 * fadeLength, and fadeGain() turns it into the dry share; a latency change runs a second tap that
 * crossfades from `delay` to `nextDelay`.
 */
#include "processor/HostBypass.h"

#include <cmath>

void HostBypass::prepare (double sampleRate, int maxBlockSize)
{
    // A rate no host runs at must not size the line beyond reason.
    const auto rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? std::min (sampleRate, 1.0e6) : 48000.0;

    // At least 16, so a host block size of 0 still leaves stretches that advance, and chunkLength
    // stays above 0 once prepared.
    chunkLength = std::max (maxBlockSize, 16);
    // At 48000 Hz: maxDelay 48000, fadeLength 480, lineLength 48000 plus the stretch length.
    maxDelay = (int) std::ceil (rate * maxLatencySeconds);
    // Never 0, so fadeGain() never divides by zero.
    fadeLength = std::max (1, (int) std::lround (rate * fadeSeconds));

    // Room for the longest delay behind a whole stretch written ahead of it.
    lineLength = maxDelay + chunkLength;

    for (auto& channel : line)
        channel.assign ((size_t) lineLength, 0.0f);

    writePosition = 0;
    started = false;
    mixPosition = 0;
    delay = 0;
    nextDelay = 0;
    tapPosition = -1;
}

void HostBypass::keepDry (const float* const* inputs, int numInputs, int numOutputs, int n) noexcept
{
    // A non-finite sample from the host counts as silence, as it does for the chain.
    auto finite = [] (float sample) noexcept
    { return std::isfinite (sample) ? sample : 0.0f; };

    const auto* first = numInputs > 0 ? inputs[0] : nullptr;
    const auto* second = numInputs > 1 ? inputs[1] : nullptr;
    // A single output gets the mean of both inputs, so both lines hold that mean.
    const bool foldToMono = second != nullptr && numOutputs < 2;
    auto* left = line[0].data();
    auto* right = line[1].data();
    int position = writePosition;

    for (int i = 0; i < n; ++i)
    {
        auto l = first != nullptr ? finite (first[i]) : 0.0f;
        auto r = second != nullptr ? finite (second[i]) : l;

        if (foldToMono)
            l = r = 0.5f * (l + r);

        left[position] = l;
        right[position] = r;

        if (++position == lineLength)
            position = 0;
    }
}

void HostBypass::mixDry (float* const* outputs, int numOutputs, int n, int latency, bool bypassed) noexcept
{
    // The clamp keeps here - delay within one wrap of the ring, which is all read() corrects.
    latency = std::clamp (latency, 0, maxDelay);
    const int target = bypassed ? fadeLength : 0;

    // The first block after prepare() starts at its target, so it does not fade.
    if (! started)
    {
        started = true;
        mixPosition = target;
        delay = latency;
    }

    const bool processedOnly = mixPosition == 0 && target == 0;

    if (processedOnly)
    {
        // The dry sound is not heard, so its delay may jump.
        delay = latency;
        tapPosition = -1;
    }
    else if (tapPosition < 0 && latency != delay)
    {
        nextDelay = latency;
        tapPosition = 0;
    }

    if (! processedOnly)
    {
        auto read = [this] (int channel, int index) noexcept
        {
            if (index < 0)
                index += lineLength;
            else if (index >= lineLength)
                index -= lineLength;

            return line[(size_t) channel][(size_t) index];
        };

        for (int i = 0; i < n; ++i)
        {
            const int here = writePosition + i;
            float dry[maxChannels] = { read (0, here - delay), read (1, here - delay) };

            if (tapPosition >= 0)
            {
                const auto toNext = fadeGain (tapPosition);

                for (int c = 0; c < maxChannels; ++c)
                    dry[c] = dry[c] * (1.0f - toNext) + read (c, here - nextDelay) * toNext;

                // After fadeLength samples the new tap alone is read.
                if (++tapPosition >= fadeLength)
                {
                    delay = nextDelay;
                    tapPosition = -1;
                }
            }

            // Written so that a gain of exactly 0 or 1 leaves one of the two sounds untouched.
            const auto toDry = fadeGain (mixPosition);

            for (int j = 0; j < numOutputs; ++j)
                if (outputs[j] != nullptr)
                    outputs[j][i] = outputs[j][i] * (1.0f - toDry) + dry[j % 2] * toDry;

            // A full switch takes fadeLength samples, for example 480 at 48 kHz.
            if (mixPosition < target)
                ++mixPosition;
            else if (mixPosition > target)
                --mixPosition;
        }
    }

    writePosition = (writePosition + n) % lineLength;
}

float HostBypass::fadeGain (int position) const noexcept
{
    const auto x = (float) position / (float) fadeLength;
    // Smoothstep: x = 0.5 gives 0.5, and 0 and 1 come out exact.
    return x * x * (3.0f - 2.0f * x);
}
