#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace kgmtest
{
/** The equal-tempered frequency of a MIDI note for a reference A4. */
inline double equalTemperedHz (int midiNote, double a4 = 440.0)
{
    return a4 * std::pow (2.0, (midiNote - 69) / 12.0);
}

/** `cents` above `hz`. */
inline double detuned (double hz, double cents)
{
    return hz * std::pow (2.0, cents / 1200.0);
}

/** A played note: a fundamental and seven overtones with falling, uneven amplitudes and
    fixed phases, like a plucked string heard through a pickup; optional white noise. Samples
    start at `startSample` of an endless tone, so successive blocks continue one another. */
struct PluckedTone
{
    double frequency = 110.0;
    double sampleRate = 48000.0;
    float amplitude = 0.3f;
    float noise = 0.0f;      ///< peak of the added white noise
    bool harmonics = true;   ///< false: a pure sine
    juce::int64 seed = 1234; ///< of the noise

    std::vector<float> render (juce::int64 startSample, int count) const
    {
        static constexpr double weights[] = { 1.0, 0.7, 0.45, 0.5, 0.25, 0.2, 0.12, 0.08 };
        static constexpr double phases[] = { 0.0, 1.3, 2.1, 0.4, 2.9, 1.7, 0.9, 2.4 };
        const int partials = harmonics ? 8 : 1;

        double norm = 0.0;
        for (int k = 0; k < partials; ++k)
            norm += weights[k];

        juce::Random random (seed + startSample);
        std::vector<float> out ((size_t) count);

        for (int i = 0; i < count; ++i)
        {
            const auto t = (double) (startSample + i) / sampleRate;
            double value = 0.0;
            for (int k = 0; k < partials; ++k)
                if (frequency * (k + 1) < sampleRate * 0.45)
                    value += weights[k] * std::sin (juce::MathConstants<double>::twoPi * frequency * (k + 1) * t + phases[k]);

            out[(size_t) i] = (float) (amplitude * value / norm) + noise * (2.0f * random.nextFloat() - 1.0f);
        }

        return out;
    }
};
} // namespace kgmtest
