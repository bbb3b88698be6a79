#pragma once

#include "engine/MultiplicativeRamp.h"
#include "engine/Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kgm
{
/** The output stage of the engine at the host rate: output gain (a 30 ms multiplicative
    glide), balance (30 ms linear), the peak limiter (instant attack, 100 ms release), the mono
    fold-down for a single output and the 20 ms mute while tuning.

    prepare() where the engine prepares; process() on the audio thread, real-time safe.
*/
class OutputStage
{
public:
    OutputStage();

    /** Sets the glide lengths for `sampleRate`, lets every glide stand at its target and
        clears the limiter. */
    void prepare (double sampleRate) noexcept;

    /** Runs `n` samples of both channels in place. With one output channel the left buffer
        receives the mono fold-down. `muted` is the tuner's mute request. */
    void process (float* left, float* right, int n, int numOutputs, const Settings& settings, bool muted) noexcept;

    /** The smallest limiter factor of the last call, 1 when the limiter did nothing. */
    [[nodiscard]] float getLimiterGain() const noexcept { return limiterGain; }

private:
    void applyBalance (float* left, float* right, int n) noexcept;
    void applyLimiter (float* left, float* right, int n, float ceilingDb) noexcept;

    double rate = 48000.0;
    MultiplicativeRamp outputGain;
    juce::SmoothedValue<float> balance { 0.0f };
    juce::SmoothedValue<float> tunerMute { 1.0f };
    float limiterRelease = 0.0f;
    float limiterEnvelope = 0.0f;
    float limiterGain = 1.0f;
};
} // namespace kgm
