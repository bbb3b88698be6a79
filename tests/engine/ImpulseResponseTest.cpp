#include "engine/ImpulseResponse.h"

#include "services/Translation.h"
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;

juce::File fixture (const juce::String& name)
{
    auto folder = kgmtest::TestEnvironment::root().getChildFile ("impulse-responses");
    folder.createDirectory();
    return folder.getChildFile (name);
}

/** Writes `buffer` with JUCE's writer for the file's format (chosen by the caller). */
void writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << format.getFormatName();
    stream.release(); // the writer owns it now

    if (buffer.getNumSamples() > 0)
    {
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 24)
{
    juce::WavAudioFormat wav;
    writeAudio (wav, file, buffer, rate, bits);
}

/** A smooth, cabinet-like response sampled from one continuous function, so the same response
    can be stored at any rate. */
juce::AudioBuffer<float> sampledResponse (double rate, double seconds = 0.04)
{
    const auto length = (int) std::ceil (seconds * rate);
    juce::AudioBuffer<float> ir (1, length);
    const auto tau = 0.002;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        const auto envelope = (t / tau) * (t / tau) * std::exp (-t / tau);
        ir.setSample (0, i, (float) (0.3 * envelope * (std::cos (2.0 * pi * 700.0 * t) + 0.5 * std::cos (2.0 * pi * 3100.0 * t))));
    }

    return ir;
}

/** The taps a convolver actually applies: its response to a unit impulse. */
std::vector<float> appliedTaps (kgm::IrConvolver& convolver, int length)
{
    std::vector<float> in ((size_t) length, 0.0f), left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    in[0] = 1.0f;
    convolver.process (in.data(), in.data(), left.data(), right.data(), length);
    return left;
}

double gainAt (const std::vector<float>& taps, double frequency, double rate)
{
    std::complex<double> sum;
    for (size_t n = 0; n < taps.size(); ++n)
        sum += (double) taps[n] * std::polar (1.0, -2.0 * pi * frequency * (double) n / rate);
    return 20.0 * std::log10 (std::abs (sum));
}

std::shared_ptr<kgm::IrResource> load (const juce::File& file, double rate, juce::String& error)
{
    std::shared_ptr<kgm::IrResource> resource;
    error = kgm::loadImpulseResponse (file, rate, resource);
    return resource;
}

TEST (ImpulseResponse, ReadsWavAiffAndFlacInAnyLetterCase)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const auto ir = sampledResponse (48000.0);

    struct Case
    {
        juce::AudioFormat* format;
        const char* name;
    };

    for (const auto& c : { Case { &wav, "cab.wav" }, Case { &wav, "CAB.WAV" }, Case { &aiff, "cab.aif" }, Case { &aiff, "Cab.AIFF" }, Case { &flac, "cab.flac" }, Case { &flac, "CAB.Flac" } })
    {
        const auto file = fixture (c.name);
        writeAudio (*c.format, file, ir, 48000.0, 24);

        juce::String error;
        const auto resource = load (file, 48000.0, error);
        ASSERT_TRUE (error.isEmpty()) << c.name << ": " << error;
        ASSERT_NE (resource, nullptr);
        EXPECT_EQ (resource->info.path, file.getFullPathName());
        EXPECT_EQ (resource->info.name, file.getFileNameWithoutExtension());
        EXPECT_EQ (resource->info.sampleRate, 48000.0);
        EXPECT_EQ (resource->info.channels, 1);
        EXPECT_EQ (resource->ir.getNumSamples(), ir.getNumSamples());
        EXPECT_EQ (resource->rate, 48000.0);
        ASSERT_NE (resource->convolver, nullptr);
        EXPECT_EQ (resource->convolver->getIrLength(), ir.getNumSamples());
    }
}

TEST (ImpulseResponse, IsNormalisedToUnitEnergyPerChannel)
{
    juce::AudioBuffer<float> ir (2, 500);
    for (int i = 0; i < 500; ++i)
    {
        ir.setSample (0, i, 0.5f * std::exp (-i / 50.0f));
        ir.setSample (1, i, -0.2f * std::exp (-i / 80.0f));
    }

    const auto file = fixture ("stereo.wav");
    writeWav (file, ir, 48000.0, 32);

    juce::String error;
    const auto resource = load (file, 48000.0, error);
    ASSERT_TRUE (error.isEmpty()) << error;

    double energy = 0.0, ratio = 0.0;
    for (int i = 0; i < 500; ++i)
    {
        energy += std::pow (resource->ir.getSample (0, i), 2.0) + std::pow (resource->ir.getSample (1, i), 2.0);
        ratio = resource->ir.getSample (0, 10) / ir.getSample (0, 10);
    }

    EXPECT_NEAR (energy / 2.0, 1.0, 1e-5);
    EXPECT_NEAR (resource->ir.getSample (1, 100) / ir.getSample (1, 100), ratio, 1e-4); // one gain for both channels
}

TEST (ImpulseResponse, UsesAtMostTheFirstSecond)
{
    juce::AudioBuffer<float> ir (1, 3 * 44100);
    ir.clear();
    ir.setSample (0, 0, 1.0f);
    ir.setSample (0, 50000, 1.0f); // beyond the first second: dropped

    const auto file = fixture ("long.wav");
    writeWav (file, ir, 44100.0);

    juce::String error;
    const auto resource = load (file, 44100.0, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (resource->ir.getNumSamples(), 44100);
    EXPECT_DOUBLE_EQ (resource->info.length, 1000.0);
    EXPECT_NEAR (resource->ir.getSample (0, 0), 1.0f, 1e-6); // the only energy left is the first tap
}

TEST (ImpulseResponse, UsesTheFirstTwoOfManyChannels)
{
    juce::AudioBuffer<float> ir (6, 200);
    ir.clear();
    for (int c = 0; c < 6; ++c)
        ir.setSample (c, 10 * (c + 1), 0.5f);

    const auto file = fixture ("six.wav");
    writeWav (file, ir, 48000.0);

    juce::String error;
    const auto resource = load (file, 48000.0, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (resource->info.channels, 2);
    ASSERT_EQ (resource->ir.getNumChannels(), 2);

    const auto taps = [&] (int channel)
    {
        std::vector<float> in (300, 0.0f), left (300, 0.0f), right (300, 0.0f);
        in[0] = 1.0f;
        resource->convolver->process (in.data(), in.data(), left.data(), right.data(), 300);
        return channel == 0 ? left : right;
    };

    const auto left = taps (0), right = taps (1);
    EXPECT_NEAR (left[10], 1.0f, 1e-5);
    EXPECT_NEAR (right[20], 1.0f, 1e-5);
    EXPECT_NEAR (left[20], 0.0f, 1e-6);
    EXPECT_NEAR (right[10], 0.0f, 1e-6);
}

TEST (ImpulseResponse, MonoFileFeedsBothOutputs)
{
    const auto file = fixture ("mono.wav");
    writeWav (file, sampledResponse (48000.0), 48000.0);

    juce::String error;
    const auto resource = load (file, 48000.0, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (resource->ir.getNumChannels(), 1);

    std::vector<float> in (2000, 0.0f), left (2000, 0.0f), right (2000, 0.0f);
    in[0] = 1.0f;
    resource->convolver->process (in.data(), in.data(), left.data(), right.data(), 2000);
    EXPECT_EQ (left, right);
}

TEST (ImpulseResponse, FailuresNameTheirReason)
{
    juce::String error;

    juce::AudioBuffer<float> zeros (1, 1000);
    zeros.clear();
    writeWav (fixture ("silent.wav"), zeros, 48000.0);
    EXPECT_EQ (load (fixture ("silent.wav"), 48000.0, error), nullptr);
    EXPECT_EQ (error, i18n::tr ("Die Impulsantwort ist stumm"));

    writeWav (fixture ("empty.wav"), juce::AudioBuffer<float> (1, 0), 48000.0);
    EXPECT_EQ (load (fixture ("empty.wav"), 48000.0, error), nullptr);
    EXPECT_EQ (error, i18n::tr ("Leere Audiodatei"));

    ASSERT_TRUE (fixture ("text.wav").replaceWithText ("this is not audio"));
    EXPECT_EQ (load (fixture ("text.wav"), 48000.0, error), nullptr);
    EXPECT_EQ (error, i18n::tr ("Keine lesbare Audiodatei"));

    EXPECT_EQ (load (fixture ("missing.wav"), 48000.0, error), nullptr);
    EXPECT_EQ (error, i18n::tr ("Keine lesbare Audiodatei"));

    ASSERT_TRUE (fixture ("cab.txt").replaceWithText ("RIFF"));
    EXPECT_EQ (load (fixture ("cab.txt"), 48000.0, error), nullptr);
    EXPECT_EQ (error, i18n::tr ("Keine lesbare Audiodatei"));
}

TEST (ImpulseResponse, NonFiniteSamplesAreRefused)
{
    auto ir = sampledResponse (48000.0);
    ir.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    writeWav (fixture ("nan.wav"), ir, 48000.0, 32);

    juce::String error;
    EXPECT_EQ (load (fixture ("nan.wav"), 48000.0, error), nullptr);
    EXPECT_EQ (error, i18n::tr ("Keine lesbare Audiodatei"));
}

TEST (ImpulseResponse, ConvertsToTheProcessingRate)
{
    const auto ir = sampledResponse (44100.0);
    const auto file = fixture ("cab441.wav");
    writeWav (file, ir, 44100.0);

    juce::String error;
    const auto resource = load (file, 48000.0, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (resource->irRate, 44100.0);
    EXPECT_EQ (resource->rate, 48000.0);
    EXPECT_EQ (resource->ir.getNumSamples(), ir.getNumSamples()); // kept at the file's rate
    EXPECT_EQ (resource->convolver->getIrLength(), (int) std::ceil (ir.getNumSamples() * 48000.0 / 44100.0));
}

TEST (ImpulseResponse, RatesWithinHalfAHertzAreNotConverted)
{
    const auto ir = sampledResponse (48000.0);
    const auto file = fixture ("cab48.wav");
    writeWav (file, ir, 48000.0);

    juce::String error;
    const auto resource = load (file, 48000.3, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (resource->rate, 48000.3);
    EXPECT_EQ (resource->convolver->getIrLength(), ir.getNumSamples());

    const auto taps = appliedTaps (*resource->convolver, 100);
    EXPECT_NEAR (taps[10], resource->ir.getSample (0, 10), 1e-6);

    // Remade for 48000.4 Hz it stays as it is; for 48000.6 Hz it is converted (and so delayed
    // by the interpolator).
    auto remade = kgm::makeIrResource (resource->ir, 48000.0, resource->info, 48000.4);
    EXPECT_EQ (appliedTaps (*remade->convolver, 100), taps);

    auto converted = kgm::makeIrResource (resource->ir, 48000.0, resource->info, 48000.6);
    EXPECT_NE (appliedTaps (*converted->convolver, 100), taps);
    EXPECT_EQ (converted->info.path, resource->info.path);
}

// The same response stored at 44.1 or 96 kHz and loaded into a 48 kHz chain must sound like the
// 48 kHz original: the gain at 1 kHz may differ by no more than 0.1 dB.
TEST (ImpulseResponse, ConversionKeepsTheFrequencyResponse)
{
    auto loadAt = [] (double fileRate)
    {
        const auto file = fixture ("same" + juce::String ((int) fileRate) + ".wav");
        writeWav (file, sampledResponse (fileRate), fileRate, 32);

        juce::String error;
        auto resource = load (file, 48000.0, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return appliedTaps (*resource->convolver, 4096);
    };

    const auto original = loadAt (48000.0);

    for (double fileRate : { 44100.0, 96000.0, 88200.0, 32000.0 })
    {
        const auto converted = loadAt (fileRate);

        for (double frequency : { 1000.0, 300.0, 3000.0 })
            EXPECT_NEAR (gainAt (converted, frequency, 48000.0), gainAt (original, frequency, 48000.0), 0.1)
                << fileRate << " Hz file, at " << frequency << " Hz";
    }
}
} // namespace
