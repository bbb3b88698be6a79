#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kgm
{
/** The echo of a delay block: two 6.2-second lines with a free or tempo-synced time, three
    stereo modes (Stereo, Ping-Pong, Mono), a 0.6 Hz pitch wobble, a feedback path with
    low cut, high cut and optional saturation, and width and mix. It adds its echoes to the
    signal in place and never changes the dry part.

    prepare() and reset() allocate or clear on the preparing thread; process() runs on the
    audio thread and never allocates.
*/
class Delay
{
public:
    /** Value indices in a block's ten values (the delay schema of kgm::fxParams). */
    enum Value
    {
        time = 0,
        sync,
        mode,
        feedback,
        lowCut,
        highCut,
        drive,
        wow,
        width,
        mix
    };

    enum Mode
    {
        stereo = 0,
        pingPong = 1,
        mono = 2
    };

    /** Sizes both lines to 8 + floor (6.2 fs) samples (keeping their memory when the size is
        unchanged) and clears everything but the input fade. Allocates. */
    void prepare (double sampleRate);

    /** The clearing of prepare() without resizing. */
    void reset() noexcept;

    /** Processes `n` samples in place, adding the echoes. `values` are the block's ten values
        (out-of-range whole-number values are limited, non-finite ones read as the schema's
        default), `bpm` the host tempo, `onTarget` 1 while the block is on and 0 while it is
        off (the input fades out over 480 samples and the feedback is held at 0.85 at most so
        the tail dies). Does nothing before prepare(). Audio thread; no allocation. */
    void process (float* left, float* right, int n, const float* values, double bpm, float onTarget) noexcept;

    /** Consecutive samples without input and without audible echo; the engine stops calling
        an off block once this exceeds the sample rate. Audio thread. */
    [[nodiscard]] int getSilentSamples() const noexcept { return silentSamples; }

    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }
    [[nodiscard]] int getLineLength() const noexcept { return lines.getNumSamples(); }

    /** The mode a value selects: rounded half to even and limited to Stereo .. Mono. */
    [[nodiscard]] static int modeOf (float value) noexcept;

private:
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> lines;
    int writeIndex = 0;
    float smoothedDelay = -1.0f;
    std::array<float, 2> highPassState {};
    std::array<float, 2> lowPassState {};
    double wobblePhase = 0.0;
    float fade = 1.0f;
    int silentSamples = 0;

    JUCE_LEAK_DETECTOR (Delay)
};
} // namespace kgm
