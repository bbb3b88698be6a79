#pragma once

#include "engine/IrConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <vector>

namespace enginetest
{
/** An impulse response defined in continuous time, so that the same response can be stored
    at any sample rate: a sum of cosines under Gaussian envelopes. Each component's spectrum is
    a Gaussian around its frequency, known in closed form, and falls below -150 dB of its peak
    a few widths away; a response sampled at a rate whose Nyquist frequency lies above all its
    components' reach is the same response at every such rate. */
class BandLimitedResponse
{
public:
    struct Component
    {
        double amplitude;
        double time;      ///< seconds: where the envelope peaks
        double frequency; ///< Hz: the cosine's frequency (0 for a plain bump)
        double width;     ///< Hz: the standard deviation of the component's spectrum
    };

    explicit BandLimitedResponse (std::vector<Component> components, double seconds);

    /** A cabinet-like response of 20 ms with content from DC to about 12 kHz, nothing above
        19 kHz; its loudest moment is at 0.5 ms. Sampled faithfully at 44.1 kHz and above. */
    [[nodiscard]] static BandLimitedResponse cabinet();

    /** A response that fits within 64 samples at 44.1 kHz (1.45 ms), content up to about
        12 kHz, peaking at 0.35 ms. */
    [[nodiscard]] static BandLimitedResponse shortOne();

    /** A 30 ms response with content below 3.4 kHz only, for rates down to 8 kHz; it peaks
        at 3 ms. */
    [[nodiscard]] static BandLimitedResponse narrow();

    /** A tone burst at `frequency` Hz, 1.5 kHz wide, at 2 ms: content within about 10 kHz of
        that frequency only. */
    [[nodiscard]] static BandLimitedResponse ultrasonic (double frequency);

    /** The response's value at time `t` seconds. */
    [[nodiscard]] double at (double t) const noexcept;

    /** The continuous Fourier transform at `frequency` Hz. */
    [[nodiscard]] std::complex<double> spectrum (double frequency) const noexcept;

    /** The response sampled at `rate` over its length: sample n holds the value at n / rate. */
    [[nodiscard]] juce::AudioBuffer<float> sampled (double rate) const;

    /** The gain in dB at `frequency` of the response stored at `rate` and normalised to unit
        energy there, from the closed-form spectrum: rate x |spectrum| / sqrt (energy of the
        samples). */
    [[nodiscard]] double normalisedGainDb (double frequency, double rate) const;

    [[nodiscard]] double length() const noexcept { return seconds; }

private:
    std::vector<Component> components;
    double seconds;
};

/** The taps a convolver really applies: its left output for a unit impulse, `length` long. */
[[nodiscard]] std::vector<float> appliedTaps (kgm::IrConvolver& convolver, int length);

/** The index of the sample of largest magnitude. */
[[nodiscard]] int loudestSample (const std::vector<float>& taps);

/** The gain in dB at `frequency` of `taps` at `rate`, by a direct DFT. */
[[nodiscard]] double dftGainDb (const std::vector<float>& taps, double frequency, double rate);

/** WAV bytes (32-bit float) holding `response` at `rate`. */
[[nodiscard]] juce::MemoryBlock floatWav (const juce::AudioBuffer<float>& response, double rate);
} // namespace enginetest
