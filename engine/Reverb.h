#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kgm
{
/** The reverberation of a reverb block: a predelay, four allpass diffusers in series and a
    feedback delay network of eight damped lines mixed through an 8-point Hadamard matrix,
    with three room types (Raum, Halle, Platte), output low cut and high cut, width and mix.
    It adds its wet signal in place and never changes the dry part.

    prepare() and reset() allocate or clear on the preparing thread; process() runs on the
    audio thread and never allocates.
*/
class Reverb
{
public:
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;

    /** Value indices in a block's ten values (the reverb schema of kgm::fxParams). */
    enum Value
    {
        type = 0,
        size,
        decay,
        predelay,
        damping,
        lowCut,
        highCut,
        width,
        mix
    };

    /** Sizes the lines (8 + floor (0.16 fs)), the predelay (8 + floor (0.3 fs)) and the
        diffusers (8 + floor (0.02 fs)), keeping memory whose size is unchanged, and clears
        everything but the input fade. Allocates. */
    void prepare (double sampleRate);

    /** The clearing of prepare() without resizing. */
    void reset() noexcept;

    /** Processes `n` samples in place, adding the wet signal. `values` are the block's ten
        values (non-finite ones read as the schema's default), `onTarget` 1 while the block is
        on and 0 while it is off (the input fades out over 480 samples, the tail rings out).
        Does nothing before prepare(). Audio thread; no allocation. */
    void process (float* left, float* right, int n, const float* values, float onTarget) noexcept;

    /** Consecutive samples without input and without audible tail. Audio thread. */
    [[nodiscard]] int getSilentSamples() const noexcept { return silentSamples; }

    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

    /** The current (smoothed) delay of line `k` in samples; 0 before the first call. */
    [[nodiscard]] float getLineDelay (int k) const noexcept { return smoothedLength[(size_t) k]; }

    /** The room type a value selects: rounded half to even and limited to Raum .. Platte. */
    [[nodiscard]] static int typeOf (float value) noexcept;

private:
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> lines;
    juce::AudioBuffer<float> predelayLine;
    juce::AudioBuffer<float> diffusers;
    std::array<int, numLines> lineWrite {};
    std::array<float, numLines> smoothedLength {};
    std::array<float, numLines> dampingState {};
    std::array<int, numDiffusers> diffuserWrite {};
    int predelayWrite = 0;
    std::array<float, 2> highPassState {};
    std::array<float, 2> lowPassState {};
    float fade = 1.0f;
    int silentSamples = 0;

    JUCE_LEAK_DETECTOR (Reverb)
};
} // namespace kgm
