#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <random>

namespace kgmtest
{
/** Writes `buffer` as a 24-bit WAV file at `rate`, replacing the file (its folder is made).
    Returns the file. */
inline juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));

    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    return file;
}

/** Writes an impulse response of `length` samples at `rate` (mono unless asked otherwise):
    noise (from `seed`) under a decay to -26 dB after one second, so nothing of its first second
    is trimmed away and no compression shrinks it much. Returns the file. */
inline juce::File writeNoiseResponse (const juce::File& file, unsigned int seed, double rate, int length, int channels = 1)
{
    juce::AudioBuffer<float> buffer (channels, length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.8f * noise (random) * std::exp (-3.0f * (float) i / (float) rate));

    return writeWav (file, buffer, rate);
}

/** Writes a mono impulse response of white noise at 48 kHz, about `bytes` long (24-bit
    samples): a file that compression hardly shrinks, so a state that embeds it grows by about
    4/3 of its size. Returns the file. */
inline juce::File writeLargeResponse (const juce::File& file, std::size_t bytes)
{
    const auto length = (int) (bytes / 3);
    juce::AudioBuffer<float> buffer (1, length);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.9f, 0.9f);

    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, noise (random));

    return writeWav (file, buffer, 48000.0);
}
} // namespace kgmtest
