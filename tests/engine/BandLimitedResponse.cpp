/*
 * Defines continuous-time test responses as sums of cosines under Gaussian envelopes, with their
 * value in time, their closed-form spectrum, a sampled copy at any rate, and a gain normalised to
 * unit energy. The factories fix the component lists and lengths, and every other method derives
 * its result from those same components, so time values and spectrum always describe the same
 * response. Free helpers measure what a convolver applies to an impulse, find its loudest sample,
 * take a direct DFT, and wrap a buffer as 32-bit float WAV bytes.
 */
#include "BandLimitedResponse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace enginetest
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

// Stores the components and the length in seconds; the length limits only sampling and energy, not
// `at` or `spectrum`.
BandLimitedResponse::BandLimitedResponse (std::vector<Component> c, double s)
    : components (std::move (c))
    , seconds (s)
{
}

// Components are listed as amplitude, envelope peak time, cosine frequency, spectral width; the 0
// Hz entry is the main bump at 0.5 ms.
BandLimitedResponse BandLimitedResponse::cabinet()
{
    return BandLimitedResponse ({ { 1.0, 0.0005, 0.0, 3000.0 },
                                  { 0.4, 0.0009, 2500.0, 1500.0 },
                                  { -0.3, 0.0016, 6000.0, 2000.0 },
                                  { 0.25, 0.0023, 9500.0, 1400.0 },
                                  { 0.2, 0.0035, 800.0, 500.0 },
                                  { -0.15, 0.005, 1500.0, 700.0 },
                                  { 0.1, 0.0075, 300.0, 200.0 },
                                  { 0.08, 0.012, 4000.0, 1200.0 } },
                                0.02);
}

BandLimitedResponse BandLimitedResponse::shortOne()
{
    // 64 / 44100 seconds rounds to exactly 64 samples at 44.1 kHz.
    return BandLimitedResponse ({ { 1.0, 0.00035, 0.0, 3000.0 }, { 0.5, 0.0006, 7000.0, 2500.0 } }, 64.0 / 44100.0);
}

BandLimitedResponse BandLimitedResponse::narrow()
{
    return BandLimitedResponse ({ { 1.0, 0.003, 0.0, 450.0 },
                                  { 0.4, 0.005, 1200.0, 300.0 },
                                  { -0.3, 0.007, 2200.0, 250.0 },
                                  { 0.2, 0.012, 500.0, 150.0 } },
                                0.03);
}

BandLimitedResponse BandLimitedResponse::ultrasonic (double frequency)
{
    // Only the frequency varies between calls; the width, peak time and 4 ms length are fixed.
    return BandLimitedResponse ({ { 1.0, 0.002, frequency, 1500.0 } }, 0.004);
}

double BandLimitedResponse::at (double t) const noexcept
{
    double sum = 0.0;

    for (const auto& c : components)
    {
        // The time-domain standard deviation is the reciprocal of 2π times the spectral one: a
        // 3000 Hz width gives about 53 µs.
        const auto sigma = 1.0 / (2.0 * pi * c.width); // the envelope's width in seconds
        const auto d = t - c.time;
        sum += c.amplitude * std::exp (-d * d / (2.0 * sigma * sigma)) * std::cos (2.0 * pi * c.frequency * d);
    }

    return sum;
}

// Each component's transform is a pair of Gaussians at plus and minus its frequency, each half of
// the peak amplitude·sigma·√(2π), with a phase set by its delay.
std::complex<double> BandLimitedResponse::spectrum (double f) const noexcept
{
    std::complex<double> sum;

    for (const auto& c : components)
    {
        const auto sigma = 1.0 / (2.0 * pi * c.width);
        const auto bump = [&c] (double offset)
        { return std::exp (-offset * offset / (2.0 * c.width * c.width)); };
        // At frequency 0 both bumps coincide, so a plain bump gets the full amplitude·sigma·√(2π)
        // at DC.
        const auto magnitude = c.amplitude * sigma * std::sqrt (2.0 * pi) * 0.5 * (bump (f - c.frequency) + bump (f + c.frequency));
        sum += std::polar (magnitude, -2.0 * pi * f * c.time);
    }

    return sum;
}

juce::AudioBuffer<float> BandLimitedResponse::sampled (double rate) const
{
    // The number of samples is rounded, not truncated: 0.02 s at 48 kHz gives 960.
    const auto length = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> buffer (1, length);

    for (int n = 0; n < length; ++n)
        buffer.setSample (0, n, (float) at (n / rate));

    return buffer;
}

double BandLimitedResponse::normalisedGainDb (double frequency, double rate) const
{
    // For a band-limited response the samples' energy is rate times the continuous energy, and
    // their spectrum rate times the continuous one.
    const auto length = (int) std::lround (seconds * rate);
    double energy = 0.0;

    for (int n = 0; n < length; ++n)
        energy += at (n / rate) * at (n / rate);

    // Dividing by the root of the sample energy normalises the response to unit energy;
    // multiplying the spectrum by `rate` converts it to the sampled scale.
    return 20.0 * std::log10 (rate * std::abs (spectrum (frequency)) / std::sqrt (energy));
}

// The same impulse buffer is passed as both inputs and only the left output is returned, so the
// taps describe the left channel alone.
std::vector<float> appliedTaps (kgm::IrConvolver& convolver, int length)
{
    std::vector<float> in ((size_t) length, 0.0f), left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    in[0] = 1.0f;
    convolver.process (in.data(), in.data(), left.data(), right.data(), length);
    return left;
}

int loudestSample (const std::vector<float>& taps)
{
    // Compares magnitudes, so a negative peak counts; on ties `max_element` returns the first.
    const auto loudest = std::max_element (taps.begin(), taps.end(), [] (float x, float y)
                                           { return std::abs (x) < std::abs (y); });
    return (int) (loudest - taps.begin());
}

double dftGainDb (const std::vector<float>& taps, double frequency, double rate)
{
    std::complex<double> sum;

    for (size_t n = 0; n < taps.size(); ++n)
        sum += (double) taps[n] * std::polar (1.0, -2.0 * pi * frequency * (double) n / rate);

    // The tiny addend keeps an exact zero sum from giving log10(0); it yields about -6000 dB
    // instead of -infinity.
    return 20.0 * std::log10 (std::abs (sum) + 1.0e-300);
}

juce::MemoryBlock floatWav (const juce::AudioBuffer<float>& response, double rate)
{
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        // `false` makes the stream write over the block from its start, rather than appending
        // after existing contents.
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) response.getNumChannels(), 32, {}, 0));

        // If the writer cannot be created, the caller receives an empty block rather than partial
        // bytes.
        if (writer == nullptr)
            return {};

        // Released only after the writer exists; before that, the unique_ptr still deletes the
        // stream on the failure path.
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }
    // The inner scope has already destroyed the writer, which finishes the WAV data in the block,
    // before the block is returned.
    return bytes;
}
} // namespace enginetest
