#include "BandLimitedResponse.h"

#include "engine/ImpulseResponse.h"

#include "services/Translation.h"
#include "support/FlacStreamWriter.h"
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <optional>
#include <random>
#include <thread>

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

using enginetest::appliedTaps;
using enginetest::dftGainDb;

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

    // The whole response, up to the file's last sample, and the converting kernel's tail (64
    // samples of the file's rate, the lower one) after it.
    const auto covered = (int) std::ceil (ir.getNumSamples() * 48000.0 / 44100.0);
    EXPECT_GE (resource->convolver->getIrLength(), covered);
    EXPECT_LE (resource->convolver->getIrLength(), covered + (int) std::ceil (64 * 48000.0 / 44100.0) + 1);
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

    // Remade for 48000.4 Hz it stays as it is; for 48000.6 Hz it is converted (and so filtered
    // below the Nyquist frequency and sampled anew).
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
            EXPECT_NEAR (dftGainDb (converted, frequency, 48000.0), dftGainDb (original, frequency, 48000.0), 0.1)
                << fileRate << " Hz file, at " << frequency << " Hz";
    }
}

//==============================================================================
// Files whose headers claim what they do not hold. Each is built byte by byte, so the test says
// exactly what the header declares.

/** One chunk of a RIFF or AIFF file; `claimedSize` is what its header says (-1: its true size). */
struct Chunk
{
    std::string id;
    juce::MemoryBlock body;
    juce::int64 claimedSize = -1;
};

juce::MemoryBlock container (const char* magic, const char* kind, const std::vector<Chunk>& chunks, bool bigEndian)
{
    juce::MemoryOutputStream body;
    body.write (kind, 4);

    for (const auto& chunk : chunks)
    {
        const auto size = (juce::uint32) (chunk.claimedSize < 0 ? (juce::int64) chunk.body.getSize() : chunk.claimedSize);
        body.write (chunk.id.data(), 4);
        bigEndian ? body.writeIntBigEndian ((int) size) : body.writeInt ((int) size);
        body.write (chunk.body.getData(), chunk.body.getSize());

        if (chunk.body.getSize() % 2 != 0)
            body.writeByte (0);
    }

    juce::MemoryOutputStream out;
    out.write (magic, 4);
    bigEndian ? out.writeIntBigEndian ((int) body.getDataSize()) : out.writeInt ((int) body.getDataSize());
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

/** A WAV format chunk; `blockAlign` below 0 writes the true frame size. */
juce::MemoryBlock wavFormat (juce::uint32 rate, int channels = 1, int bits = 16, int tag = 1, int blockAlign = -1)
{
    juce::MemoryOutputStream out;
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * (juce::uint32) (channels * bits / 8)));
    out.writeShort ((short) (blockAlign < 0 ? channels * bits / 8 : blockAlign));
    out.writeShort ((short) bits);
    return out.getMemoryBlock();
}

/** Sixteen-bit samples, little- or big-endian. */
juce::MemoryBlock pcm16 (const std::vector<int>& samples, bool bigEndian = false)
{
    juce::MemoryOutputStream out;
    for (auto s : samples)
        bigEndian ? out.writeShortBigEndian ((short) s) : out.writeShort ((short) s);
    return out.getMemoryBlock();
}

const std::vector<int> someSamples { 12000, -8000, 4000, -2000, 1000, -500, 250, -125, 60, -30, 15, -7 };

juce::MemoryBlock plainWav (juce::uint32 rate, std::vector<Chunk> before = {}, std::vector<Chunk> after = {})
{
    std::vector<Chunk> chunks { { "fmt ", wavFormat (rate) } };
    chunks.insert (chunks.end(), before.begin(), before.end());
    chunks.push_back ({ "data", pcm16 (someSamples) });
    chunks.insert (chunks.end(), after.begin(), after.end());
    return container ("RIFF", "WAVE", chunks, false);
}

/** An AIFF common chunk: channels, frames, bits, rate as an 80-bit float, and for AIFC the
    compression type with an empty name. */
juce::MemoryBlock aiffCommon (int channels, juce::uint32 frames, int bits, double rate, const char* compression = nullptr)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian ((short) bits);

    auto mantissa = (juce::uint64) rate;
    int exponent = 16383 + 63;
    while ((mantissa & (1ull << 63)) == 0)
    {
        mantissa <<= 1;
        --exponent;
    }
    out.writeShortBigEndian ((short) exponent);
    out.writeInt64BigEndian ((juce::int64) mantissa);

    if (compression != nullptr)
    {
        out.write (compression, 4);
        out.writeShort (0); // empty name, padded
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock aiffSound (const juce::MemoryBlock& samples)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    out << samples;
    return out.getMemoryBlock();
}

/** The most virtual memory this process has ever had mapped, in bytes (0 where unknown). */
juce::int64 peakVirtualMemory()
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
        if (line.startsWith ("VmPeak:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;

    return 0;
}

juce::String loadBytes (const juce::MemoryBlock& data, const juce::String& name, std::shared_ptr<kgm::IrResource>& resource)
{
    return kgm::loadImpulseResponse (data.getData(), data.getSize(), name, 48000.0, resource);
}

TEST (ImpulseResponse, ClaimsBeyondTheLimitsOrTheFileAreRefusedBeforeAllocating)
{
    // Each header claims what would have taken gigabytes or minutes before being read.
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        const char* name;
        const char* error;
    };

    for (const auto& c : { Case { "2 GHz", plainWav (2000000000u), "rate.wav", "Keine lesbare Audiodatei" },
                           Case { "200 MHz", plainWav (200000000u), "rate.wav", "Keine lesbare Audiodatei" },
                           Case { "768001 Hz", plainWav (768001u), "rate.wav", "Keine lesbare Audiodatei" },
                           Case { "4 GHz", plainWav (4000000000u), "rate.wav", "Keine lesbare Audiodatei" },
                           Case { "0 Hz", plainWav (0u), "rate.wav", "Leere Audiodatei" },
                           Case { "bext of 1.17 GB", plainWav (48000, { { "bext", juce::MemoryBlock (602, true), 1170000000 } }), "bext.wav", "Keine lesbare Audiodatei" },
                           Case { "data claiming 4 GB, none there", container ("RIFF", "WAVE", { { "fmt ", wavFormat (48000) }, { "data", {}, 0xfffffff0 } }, false), "cut.wav", "Leere Audiodatei" },
                           Case { "RF64 without its ds64 chunk", container ("RF64", "WAVE", { { "fmt ", wavFormat (48000) }, { "data", pcm16 (someSamples), 0xffffffff } }, false), "rf64.wav", "Keine lesbare Audiodatei" },
                           Case { "RF64 without its ds64 chunk, data of its true size", container ("RF64", "WAVE", { { "fmt ", wavFormat (48000) }, { "data", pcm16 (someSamples) } }, false), "rf64.wav", "Keine lesbare Audiodatei" },
                           Case { "ADPCM", container ("RIFF", "WAVE", { { "fmt ", wavFormat (48000, 1, 4, 2) }, { "data", pcm16 (someSamples) } }, false), "adpcm.wav", "Keine lesbare Audiodatei" },
                           Case { "AIFC of 12288 channels, not one whole frame", container ("FORM", "AIFC", { { "COMM", aiffCommon (12288, 100000000, 16, 44100.0, "NONE") }, { "SSND", aiffSound (pcm16 (someSamples, true)) } }, true), "many.aif", "Leere Audiodatei" },
                           Case { "AIFF at 2 GHz", container ("FORM", "AIFF", { { "COMM", aiffCommon (1, 12, 16, 2.0e9) }, { "SSND", aiffSound (pcm16 (someSamples, true)) } }, true), "rate.aiff", "Keine lesbare Audiodatei" },
                           Case { "AIFC compressed", container ("FORM", "AIFC", { { "COMM", aiffCommon (1, 12, 16, 44100.0, "ima4") }, { "SSND", aiffSound (pcm16 (someSamples, true)) } }, true), "ima.aif", "Keine lesbare Audiodatei" } })
    {
        const auto before = peakVirtualMemory();
        std::shared_ptr<kgm::IrResource> resource;
        EXPECT_EQ (loadBytes (c.data, c.name, resource), i18n::tr (c.error)) << c.what;
        EXPECT_EQ (resource, nullptr) << c.what;
        EXPECT_LT (peakVirtualMemory() - before, 256 << 20) << c.what;
    }
}

TEST (ImpulseResponse, HeadersOfPlainFilesReadWhereverTheirChunksAre)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        const char* name;
        double rate;
        int frames;
    };

    // Chunks the reader does not use may come before and after the samples; a bext chunk after
    // them claiming 1.17 GB is left to the decoder, which must not take it either.
    juce::MemoryOutputStream rf64Sizes;
    rf64Sizes.writeInt64 (0);
    rf64Sizes.writeInt64 ((juce::int64) someSamples.size() * 2);
    rf64Sizes.writeInt64 ((juce::int64) someSamples.size());
    rf64Sizes.writeInt (0);

    const auto rf64 = container ("RF64", "WAVE", { { "ds64", rf64Sizes.getMemoryBlock() }, { "fmt ", wavFormat (96000) }, { "data", pcm16 (someSamples), 0xffffffff } }, false);

    for (const auto& c : { Case { "plain", plainWav (44100), "a.wav", 44100.0, 12 },
                           Case { "8 kHz", plainWav (8000), "a.wav", 8000.0, 12 },
                           Case { "768 kHz", plainWav (768000), "a.wav", 768000.0, 12 },
                           Case { "chunks around the samples", plainWav (48000, { { "LIST", juce::MemoryBlock (33, true) } }, { { "junk", juce::MemoryBlock (8, true) } }), "a.wav", 48000.0, 12 },
                           Case { "bext after the samples", plainWav (48000, {}, { { "bext", juce::MemoryBlock (602, true), 1170000000 } }), "a.wav", 48000.0, 12 },
                           Case { "data running past the end", container ("RIFF", "WAVE", { { "fmt ", wavFormat (48000) }, { "data", pcm16 (someSamples), 2000000 } }, false), "a.wav", 48000.0, 12 },
                           Case { "RF64", rf64, "a.wav", 96000.0, 12 },
                           Case { "AIFF, sound before common", container ("FORM", "AIFF", { { "SSND", aiffSound (pcm16 (someSamples, true)) }, { "COMM", aiffCommon (1, 12, 16, 44100.0) } }, true), "a.aif", 44100.0, 12 },
                           Case { "AIFC, little-endian", container ("FORM", "AIFC", { { "COMM", aiffCommon (1, 12, 16, 32000.0, "sowt") }, { "SSND", aiffSound (pcm16 (someSamples)) } }, true), "a.aiff", 32000.0, 12 },
                           Case { "AIFF cut short", container ("FORM", "AIFF", { { "COMM", aiffCommon (1, 4000000, 16, 44100.0) }, { "SSND", aiffSound (pcm16 (someSamples, true)), 8000000 } }, true), "a.aif", 44100.0, 12 } })
    {
        const auto before = peakVirtualMemory();
        std::shared_ptr<kgm::IrResource> resource;
        ASSERT_EQ (loadBytes (c.data, c.name, resource), juce::String()) << c.what;
        EXPECT_EQ (resource->info.sampleRate, c.rate) << c.what;
        ASSERT_EQ (resource->ir.getNumSamples(), c.frames) << c.what;
        EXPECT_LT (peakVirtualMemory() - before, 256 << 20) << c.what;

        // The samples in order, one gain for all: the normalised first and second keep their ratio.
        EXPECT_NEAR (resource->ir.getSample (0, 1) / resource->ir.getSample (0, 0), -8000.0 / 12000.0, 1e-6) << c.what;
    }
}

/** A LIST chunk of `kind` ("INFO", "adtl") holding one sub-chunk `id` that claims
    `claimedSize` bytes, the rest of its `bodySize` bytes zeros. */
Chunk lyingList (const char* kind, const char* id, juce::uint32 claimedSize, size_t bodySize = 192)
{
    juce::MemoryOutputStream body;
    body.write (kind, 4);
    body.write (id, 4);
    body.writeInt ((int) claimedSize);
    body.writeRepeatedByte (0, bodySize - 12);
    return { "LIST", body.getMemoryBlock() };
}

/** Loads `data` as `name` on a thread of its own and returns its error text (empty when it
    loaded), or nothing when the load hangs: it has not returned within 30 seconds, where a
    sound load of these small files takes milliseconds even on a loaded machine (how fast they
    load is measured in the benchmarks). Such a load is left behind on its thread, with its own
    copy of the bytes. */
std::optional<juce::String> loadUnlessItHangs (const juce::MemoryBlock& data, const juce::String& name, int* framesLoaded = nullptr)
{
    struct Load
    {
        juce::MemoryBlock bytes;
        std::promise<std::pair<juce::String, int>> result;
    };

    auto load = std::make_shared<Load>();
    load->bytes = data;
    auto future = load->result.get_future();

    std::thread ([load, name]
                 {
                     std::shared_ptr<kgm::IrResource> resource;
                     auto error = kgm::loadImpulseResponse (load->bytes.getData(), load->bytes.getSize(), name, 48000.0, resource);
                     load->result.set_value ({ error, resource != nullptr ? resource->ir.getNumSamples() : 0 }); })
        .detach();

    if (future.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        return std::nullopt;

    const auto [error, frames] = future.get();

    if (framesLoaded != nullptr)
        *framesLoaded = frames;

    return error;
}

/** A real FLAC stream (JUCE's writer, mono, 16 bits, 44.1 kHz, `frames` samples) rebuilt
    with the given metadata blocks after its stream information; `lastFlag` false leaves every
    block unmarked as the last one, and `frames` of the audio may be replaced. */
struct FlacBlock
{
    int type;
    juce::MemoryBlock body;
    juce::int64 claimedLength = -1;
};

juce::MemoryBlock flacWithBlocks (const std::vector<FlacBlock>& blocks, bool lastFlag = true, const juce::MemoryBlock* audio = nullptr)
{
    juce::AudioBuffer<float> buffer (1, 300);
    for (int i = 0; i < 300; ++i)
        buffer.setSample (0, i, (float) (std::exp (-i / 40.0) * std::cos (0.2 * i)));

    juce::MemoryBlock encoded;
    {
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (buffer, 0, 300);
    }

    const auto* bytes = static_cast<const juce::uint8*> (encoded.getData());
    size_t position = 4;

    for (bool last = false; ! last;)
    {
        last = (bytes[position] & 0x80) != 0;
        position += 4 + ((size_t) bytes[position + 1] << 16 | (size_t) bytes[position + 2] << 8 | bytes[position + 3]);
    }

    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    out.writeByte ((char) (blocks.empty() && lastFlag ? 0x80 : 0));
    out.write (bytes + 5, 3 + 34); // the stream information's length and body

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& block = blocks[i];
        const auto length = (juce::uint32) (block.claimedLength < 0 ? (juce::int64) block.body.getSize() : block.claimedLength);
        out.writeByte ((char) ((lastFlag && i + 1 == blocks.size() ? 0x80 : 0) | block.type));
        out.writeByte ((char) (length >> 16));
        out.writeByte ((char) (length >> 8));
        out.writeByte ((char) length);
        out << block.body;
    }

    if (audio != nullptr)
        out << *audio;
    else
        out.write (bytes + position, encoded.getSize() - position);

    return out.getMemoryBlock();
}

/** A comment block: vendor text and one entry, each behind its length (little-endian). */
juce::MemoryBlock flacComment (juce::uint32 vendorLength, juce::uint32 entryLength)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) vendorLength);
    out.write ("vendor", 6);
    out.writeInt (1);
    out.writeInt ((int) entryLength);
    out.write ("TITLE=Cab", 9);
    return out.getMemoryBlock();
}

/** An AIFF of `someSamples` with `after` following the sound chunk. */
juce::MemoryBlock aiffWith (const char* kind, std::vector<Chunk> after)
{
    std::vector<Chunk> chunks { { "COMM", aiffCommon (1, (juce::uint32) someSamples.size(), 16, 44100.0, std::strcmp (kind, "AIFC") == 0 ? "NONE" : nullptr) },
                                { "SSND", aiffSound (pcm16 (someSamples, true)) } };
    chunks.insert (chunks.end(), after.begin(), after.end());
    return container ("FORM", kind, chunks, true);
}

// Chunks and metadata blocks that lie about their sizes. A LIST chunk whose sub-chunk claims
// 0xFFFFFFF8 bytes lies inside the file as a whole, so a check of the chunks alone passes it;
// the audio library, stepping through the sub-chunks by their claimed sizes, wraps around and
// never ends. Every file must return: loaded when its samples are sound, refused when the part
// before them is damaged.
TEST (ImpulseResponse, ChunksThatLieAboutTheirSizeReturnInsteadOfHanging)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        const char* name;
        const char* error; // nullptr: loads
        int frames;
    };

    const auto hang = plainWav (48000, { lyingList ("INFO", "ICMS", 0xfffffff8) });
    ASSERT_EQ (hang.getSize(), 268u);

    juce::MemoryOutputStream rf64Sizes;
    rf64Sizes.writeInt64 (0);
    rf64Sizes.writeInt64 ((juce::int64) someSamples.size() * 2);
    rf64Sizes.writeInt64 ((juce::int64) someSamples.size());
    rf64Sizes.writeInt (0);
    const auto rf64 = container ("RF64", "WAVE", { { "ds64", rf64Sizes.getMemoryBlock() }, lyingList ("INFO", "ICMS", 0xfffffff8), { "fmt ", wavFormat (48000) }, { "data", pcm16 (someSamples), 0xffffffff }, lyingList ("adtl", "labl", 0xfffffff8) }, false);

    juce::MemoryOutputStream picture;
    picture.writeIntBigEndian (3);
    picture.writeIntBigEndian ((int) 0xfffffff0); // type name length
    picture.write ("image/png", 9);

    const juce::MemoryBlock garbage (4096, true);
    const auto flacFrames = 300;

    for (const auto& c : { Case { "INFO before the samples (268 bytes)", hang, "hang.wav", nullptr, 12 },
                           Case { "INFO after the samples", plainWav (48000, {}, { lyingList ("INFO", "IKEY", 0xfffffff8) }), "a.wav", nullptr, 12 },
                           Case { "adtl with an unknown sub-chunk", plainWav (48000, { lyingList ("adtl", "junk", 0xfffffff8) }), "a.wav", nullptr, 12 },
                           Case { "INFO claiming all but one byte", plainWav (48000, { lyingList ("INFO", "ITCH", 0xffffffff) }), "a.wav", nullptr, 12 },
                           Case { "a LIST nested in a LIST", plainWav (48000, { lyingList ("INFO", "LIST", 0xfffffff8) }), "a.wav", nullptr, 12 },
                           Case { "RF64 with lying LIST chunks on both sides", rf64, "a.wav", nullptr, 12 },
                           Case { "AIFF, comment after the sound claiming 4 GB", aiffWith ("AIFF", { { "COMT", juce::MemoryBlock (20, true), 0xfffffff8 } }), "a.aif", nullptr, 12 },
                           Case { "AIFC, marker and ID3 chunks after the sound lying", aiffWith ("AIFC", { { "MARK", juce::MemoryBlock (10, true), 0xffffffff }, { "ID3 ", juce::MemoryBlock (4, true), 3 } }), "a.aifc.aif", nullptr, 12 },
                           Case { "FLAC comment entry claiming 4 GB", flacWithBlocks ({ { 4, flacComment (6, 0xfffffff8) } }), "a.flac", nullptr, flacFrames },
                           Case { "FLAC comment vendor claiming 4 GB, then padding", flacWithBlocks ({ { 4, flacComment (0xffffffff, 9) }, { 1, juce::MemoryBlock (16, true) } }), "a.flac", nullptr, flacFrames },
                           Case { "FLAC picture with a lying type name", flacWithBlocks ({ { 6, picture.getMemoryBlock() } }), "a.flac", nullptr, flacFrames },
                           Case { "FLAC block running past the end", flacWithBlocks ({ { 4, flacComment (6, 9), 0xffffff } }), "a.flac", "Keine lesbare Audiodatei", 0 },
                           Case { "FLAC block of the invalid type 127", flacWithBlocks ({ { 127, juce::MemoryBlock (8, true) } }), "a.flac", "Keine lesbare Audiodatei", 0 },
                           Case { "FLAC without a last metadata block", flacWithBlocks ({ { 1, juce::MemoryBlock (8, true) } }, false), "a.flac", "Keine lesbare Audiodatei", 0 },
                           Case { "FLAC with zeros for frames", flacWithBlocks ({}, true, &garbage), "a.flac", "Keine lesbare Audiodatei", 0 } })
    {
        int frames = 0;
        const auto error = loadUnlessItHangs (c.data, c.name, &frames);
        ASSERT_TRUE (error.has_value()) << c.what << ": the load did not return";
        EXPECT_EQ (*error, c.error == nullptr ? juce::String() : i18n::tr (c.error)) << c.what;
        EXPECT_EQ (frames, c.frames) << c.what;
    }
}

// A read whose owner no longer wants it (an engine being destroyed) stops at its next piece.
TEST (ImpulseResponse, AReadStopsWhenItIsNoLongerWanted)
{
    const std::atomic<bool> wanted { false };

    for (const auto& [data, name] : { std::pair { plainWav (48000), "a.wav" }, std::pair { flacWithBlocks ({}), "a.flac" } })
    {
        juce::AudioBuffer<float> ir;
        double rate = 0.0;
        juce::MemoryInputStream stream (data, false);
        EXPECT_EQ (kgm::readImpulseResponse (stream, name, ir, rate, &wanted), i18n::tr ("Keine lesbare Audiodatei")) << name;
        EXPECT_EQ (ir.getNumSamples(), 0) << name;
    }
}

/** Samples of `numChannels` channels, `numFrames` each, as integers of `bits` bits: a
    different pattern per channel, reaching near full scale. */
std::vector<std::vector<juce::int64>> channelPatterns (int numChannels, int numFrames, int bits)
{
    const auto fullScale = (juce::int64) 1 << (bits - 1);
    std::vector<std::vector<juce::int64>> channels ((size_t) numChannels);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            channels[(size_t) c].push_back ((((juce::int64) i * 7919 + (juce::int64) c * 104729) % 2001 - 1000) * (fullScale - 1) / 1000);

    return channels;
}

/** The samples interleaved frame by frame, each in `bits / 8` bytes of the given order; 8-bit
    samples are stored as offset binary when `unsignedBytes` is set, as WAV does. */
juce::MemoryBlock interleave (const std::vector<std::vector<juce::int64>>& channels, int bits, bool bigEndian, bool unsignedBytes = false)
{
    juce::MemoryOutputStream out;
    const auto bytes = bits / 8;

    for (size_t i = 0; i < channels[0].size(); ++i)
    {
        for (const auto& channel : channels)
        {
            auto value = (juce::uint64) channel[i];

            if (unsignedBytes && bytes == 1)
                value += 128;

            for (int b = 0; b < bytes; ++b)
                out.writeByte ((char) (value >> (8 * (bigEndian ? bytes - 1 - b : b))));
        }
    }

    return out.getMemoryBlock();
}

/** Floats, interleaved, in 4 or 8 bytes big- or little-endian. */
juce::MemoryBlock interleaveFloats (const std::vector<std::vector<double>>& channels, int bits, bool bigEndian)
{
    juce::MemoryOutputStream out;

    for (size_t i = 0; i < channels[0].size(); ++i)
    {
        for (const auto& channel : channels)
        {
            juce::uint64 raw = 0;

            if (bits == 32)
            {
                const auto value = (float) channel[i];
                juce::uint32 r = 0;
                std::memcpy (&r, &value, 4);
                raw = r;
            }
            else
            {
                std::memcpy (&raw, &channel[i], 8);
            }

            for (int b = 0; b < bits / 8; ++b)
                out.writeByte ((char) (raw >> (8 * (bigEndian ? bits / 8 - 1 - b : b))));
        }
    }

    return out.getMemoryBlock();
}

/** What a reader must give for these samples at `fullScale`: the first two channels (one for
    mono), each sample divided by full scale, then by the root of the mean energy per channel. */
std::vector<std::vector<double>> expectedResponse (const std::vector<std::vector<double>>& channels)
{
    const auto used = std::min<size_t> (channels.size(), 2);
    double energy = 0.0;

    for (size_t c = 0; c < used; ++c)
        for (auto x : channels[c])
            energy += x * x;

    const auto gain = 1.0 / std::sqrt (energy / (double) used);
    std::vector<std::vector<double>> result (channels.begin(), channels.begin() + (long) used);

    for (auto& channel : result)
        for (auto& x : channel)
            x *= gain;

    return result;
}

std::vector<std::vector<double>> scaled (const std::vector<std::vector<juce::int64>>& channels, int bits)
{
    std::vector<std::vector<double>> result;

    for (const auto& channel : channels)
    {
        result.emplace_back();

        for (auto v : channel)
            result.back().push_back ((double) v / (double) ((juce::int64) 1 << (bits - 1)));
    }

    return result;
}

/** Reads `data` as `name` and expects the rate and the samples of `written` (every channel,
    at full scale 1): the first two channels, of at most the first second, normalised. */
void expectReadAs (const void* data, size_t size, const char* name, double expectedRate, const std::vector<std::vector<double>>& written, const std::string& what)
{
    juce::AudioBuffer<float> ir;
    double rate = 0.0;
    juce::MemoryInputStream stream (data, size, false);
    ASSERT_EQ (kgm::readImpulseResponse (stream, name, ir, rate), juce::String()) << what;
    EXPECT_EQ (rate, expectedRate) << what;

    // At most the first second, whose energy sets the gain.
    auto used = written;
    for (auto& channel : used)
        channel.resize (std::min<size_t> (channel.size(), (size_t) expectedRate));

    const auto expected = expectedResponse (used);
    ASSERT_EQ (ir.getNumChannels(), (int) expected.size()) << what;

    for (int ch = 0; ch < ir.getNumChannels(); ++ch)
    {
        ASSERT_EQ (ir.getNumSamples(), (int) expected[(size_t) ch].size()) << what;

        for (int i = 0; i < ir.getNumSamples(); ++i)
            ASSERT_NEAR (ir.getSample (ch, i), expected[(size_t) ch][(size_t) i], 2.0e-6) << what << ", channel " << ch << ", sample " << i;
    }
}

void expectReadAs (const juce::MemoryBlock& data, const char* name, double expectedRate, const std::vector<std::vector<double>>& written, const std::string& what)
{
    expectReadAs (data.getData(), data.getSize(), name, expectedRate, written, what);
}

// Any number of channels (the first two are used), any rate from 8 kHz up to the limit, and a
// WAV format chunk whose block-align field is wrong: the frame is the channels' samples.
TEST (ImpulseResponse, ReadsAnyChannelCountLowRatesAndWrongBlockAlign)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        const char* name;
        double rate;
        std::vector<std::vector<double>> written; // every channel, at full scale 1
    };

    const auto twelve = channelPatterns (12, 40, 16);
    const auto six = channelPatterns (6, 30, 24);
    const auto ninetySix = channelPatterns (96, 3, 16);
    const auto fortyThousand = channelPatterns (40000, 2, 16); // frames of 80 KB
    const auto stereo = channelPatterns (2, 25, 16);
    const auto mono = channelPatterns (1, 20, 16);
    const auto longMono = channelPatterns (1, 8010, 16);
    const auto three = channelPatterns (3, 17, 8);
    const auto ten = channelPatterns (10, 9, 16);
    const auto thirtyTwo = channelPatterns (5, 11, 32);
    const std::vector<std::vector<double>> floats { { 0.5, -0.25, 0.125, -0.0625, 0.75, -0.9, 0.01 }, { -0.3, 0.2, -0.1, 0.05, -0.025, 0.6, -0.7 }, { 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0 } };

    const auto wav = [] (juce::uint32 rate, int channels, int bits, int tag, int blockAlign, const juce::MemoryBlock& samples)
    { return container ("RIFF", "WAVE", { { "fmt ", wavFormat (rate, channels, bits, tag, blockAlign) }, { "data", samples } }, false); };

    const auto aifc = [] (double rate, int channels, int frames, int bits, const char* compression, const juce::MemoryBlock& samples)
    { return container ("FORM", "AIFC", { { "COMM", aiffCommon (channels, (juce::uint32) frames, bits, rate, compression) }, { "SSND", aiffSound (samples) } }, true); };

    for (const auto& c : { Case { "12 channels", wav (48000, 12, 16, 1, -1, interleave (twelve, 16, false)), "twelve.wav", 48000.0, scaled (twelve, 16) },
                           Case { "6 channels of 24 bits, the first two used", wav (44100, 6, 24, 1, -1, interleave (six, 24, false)), "six.wav", 44100.0, scaled (six, 24) },
                           Case { "96 channels", wav (48000, 96, 16, 1, -1, interleave (ninetySix, 16, false)), "many.wav", 48000.0, scaled (ninetySix, 16) },
                           Case { "40000 channels", wav (48000, 40000, 16, 1, -1, interleave (fortyThousand, 16, false)), "huge.wav", 48000.0, scaled (fortyThousand, 16) },
                           Case { "8 kHz", wav (8000, 1, 16, 1, -1, interleave (mono, 16, false)), "low.wav", 8000.0, scaled (mono, 16) },
                           Case { "11025 Hz", wav (11025, 1, 16, 1, -1, interleave (mono, 16, false)), "low.wav", 11025.0, scaled (mono, 16) },
                           Case { "block align 0", wav (48000, 2, 16, 1, 0, interleave (stereo, 16, false)), "align.wav", 48000.0, scaled (stereo, 16) },
                           Case { "block align of one channel", wav (48000, 2, 16, 1, 2, interleave (stereo, 16, false)), "align.wav", 48000.0, scaled (stereo, 16) },
                           Case { "block align 1000", wav (48000, 2, 16, 1, 1000, interleave (stereo, 16, false)), "align.wav", 48000.0, scaled (stereo, 16) },
                           Case { "12 bits in two bytes each", wav (48000, 1, 12, 1, -1, interleave (mono, 16, false)), "twelve-bits.wav", 48000.0, scaled (mono, 16) },
                           Case { "8-bit offset binary, 3 channels", wav (22050, 3, 8, 1, -1, interleave (three, 8, false, true)), "bytes.wav", 22050.0, scaled (three, 8) },
                           Case { "32-bit integers, 5 channels", wav (96000, 5, 32, 1, 7, interleave (thirtyTwo, 32, false)), "wide.wav", 96000.0, scaled (thirtyTwo, 32) },
                           Case { "64-bit floats, 3 channels", wav (48000, 3, 64, 3, -1, interleaveFloats (floats, 64, false)), "double.wav", 48000.0, floats },
                           Case { "AIFC of 10 channels at 8 kHz", aifc (8000.0, 10, 9, 16, "NONE", interleave (ten, 16, true)), "ten.aif", 8000.0, scaled (ten, 16) },
                           Case { "AIFC of 32-bit floats, 3 channels", aifc (44100.0, 3, 7, 32, "fl32", interleaveFloats (floats, 32, true)), "float.aifc.aiff", 44100.0, floats },
                           Case { "AIFC little-endian at 8 kHz, longer than a second", aifc (8000.0, 1, 8010, 16, "sowt", interleave (longMono, 16, false)), "slow.aif", 8000.0, scaled (longMono, 16) } })
        expectReadAs (c.data, c.name, c.rate, c.written, c.what);
}

TEST (ImpulseResponse, AHeaderOfEndlessTinyChunksIsRefused)
{
    std::vector<Chunk> chunks { { "fmt ", wavFormat (48000) } };
    for (int i = 0; i < 20000; ++i)
        chunks.push_back ({ "junk", {} });
    chunks.push_back ({ "data", pcm16 (someSamples) });

    std::shared_ptr<kgm::IrResource> resource;
    EXPECT_EQ (loadBytes (container ("RIFF", "WAVE", chunks, false), "tiny.wav", resource), i18n::tr ("Keine lesbare Audiodatei"));
}

TEST (ImpulseResponse, FlacKeepsNegativeSamples)
{
    // Samples of both signs at full scale and near zero, exactly representable at 16 and 24 bits.
    const std::vector<float> written { -1.0f, 0.5f, -0.25f, -0.5f, 0.125f, -0.0625f, -1.0f / 256.0f, 1.0f / 512.0f, -0.75f, 0.0f, -1.0f / 32768.0f };
    juce::AudioBuffer<float> buffer (1, (int) written.size());
    std::copy (written.begin(), written.end(), buffer.getWritePointer (0));

    double energy = 0.0;
    for (auto s : written)
        energy += (double) s * s;

    for (int bits : { 16, 24 })
    {
        juce::FlacAudioFormat flac;
        const auto file = fixture ("negative" + juce::String (bits) + ".flac");
        writeAudio (flac, file, buffer, 44100.0, bits);

        juce::String error;
        const auto resource = load (file, 44100.0, error);
        ASSERT_TRUE (error.isEmpty()) << error;
        ASSERT_EQ (resource->ir.getNumSamples(), (int) written.size());

        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_NEAR (resource->ir.getSample (0, (int) i) * std::sqrt (energy), written[i], 1e-6) << bits << " bits, sample " << i;

        // The same stream behind an ID3 tag, as some taggers leave it.
        juce::MemoryBlock stream;
        ASSERT_TRUE (file.loadFileAsData (stream));
        juce::MemoryOutputStream tagged;
        tagged.write ("ID3\x03\x00\x00\x00\x00\x00\x14", 10);
        tagged.writeRepeatedByte (0, 20);
        tagged << stream;

        std::shared_ptr<kgm::IrResource> fromTagged;
        ASSERT_EQ (loadBytes (tagged.getMemoryBlock(), "tagged.flac", fromTagged), juce::String());
        EXPECT_EQ (fromTagged->ir.getSample (0, 2), resource->ir.getSample (0, 2));
    }
}

TEST (ImpulseResponse, BytesInMemoryLoadLikeTheFile)
{
    const auto file = fixture ("memory.wav");
    writeWav (file, sampledResponse (44100.0), 44100.0);

    juce::String error;
    const auto fromFile = load (file, 48000.0, error);
    ASSERT_TRUE (error.isEmpty()) << error;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    std::shared_ptr<kgm::IrResource> fromBytes;
    ASSERT_EQ (loadBytes (bytes, "Memory.WAV", fromBytes), juce::String());
    EXPECT_EQ (fromBytes->info.name, "Memory");
    EXPECT_EQ (fromBytes->info.sampleRate, 44100.0);
    ASSERT_EQ (fromBytes->ir.getNumSamples(), fromFile->ir.getNumSamples());

    for (int i = 0; i < fromFile->ir.getNumSamples(); ++i)
        ASSERT_EQ (fromBytes->ir.getSample (0, i), fromFile->ir.getSample (0, i)) << i;

    // The name's extension names the format: the same bytes as an AIFF are not an AIFF.
    EXPECT_EQ (loadBytes (bytes, "memory.aiff", fromBytes), i18n::tr ("Keine lesbare Audiodatei"));
    EXPECT_EQ (loadBytes (bytes, "memory.ogg", fromBytes), i18n::tr ("Keine lesbare Audiodatei"));
}

//==============================================================================
// FLAC streams written by libFLAC's own encoder, which takes every depth the format allows.

std::vector<std::vector<std::int32_t>> asInt32 (const std::vector<std::vector<juce::int64>>& channels)
{
    std::vector<std::vector<std::int32_t>> result;

    for (const auto& channel : channels)
        result.emplace_back (channel.begin(), channel.end());

    return result;
}

/** Near-full-scale patterns of `numChannels` x `numFrames` samples of `bits` bits as FLAC. */
std::vector<std::uint8_t> flacOf (const std::vector<std::vector<juce::int64>>& written, unsigned bits, unsigned rate, bool lengthKnown = true, unsigned blockSize = 0)
{
    auto bytes = kgmtest::encodeFlac (asInt32 (written), bits, rate, lengthKnown, blockSize);
    EXPECT_FALSE (bytes.empty()) << "libFLAC refused " << bits << " bits";
    return bytes;
}

/** The sample count the stream information of an encoder's output declares. */
juce::int64 declaredFlacLength (const std::vector<std::uint8_t>& bytes)
{
    const auto* fields = bytes.data() + 8 + 13; // "fLaC", the block header, then 13 bytes in
    return ((juce::int64) (fields[0] & 0x0f) << 32) | ((juce::int64) fields[1] << 24) | ((juce::int64) fields[2] << 16) | ((juce::int64) fields[3] << 8) | fields[4];
}

TEST (ImpulseResponse, FlacOfEveryBitDepthDecodesToItsSamples)
{
    struct Case
    {
        unsigned bits;
        int channels;
        unsigned rate;
        int frames;
        unsigned blockSize; // 0: the encoder's default
    };

    for (const auto& c : { Case { 4, 1, 44100, 300, 0 },
                           Case { 8, 2, 48000, 5000, 0 },
                           Case { 12, 2, 44100, 4000, 1152 },
                           Case { 16, 3, 96000, 2000, 0 },
                           Case { 20, 2, 48000, 9000, 4608 },
                           Case { 24, 1, 88200, 3000, 0 },
                           Case { 32, 2, 192000, 6000, 0 },
                           Case { 32, 1, 22050, 30000, 16384 } }) // longer than a second
    {
        const auto written = channelPatterns (c.channels, c.frames, (int) c.bits);
        const auto bytes = flacOf (written, c.bits, c.rate, true, c.blockSize);
        ASSERT_EQ (declaredFlacLength (bytes), c.frames) << c.bits << " bits";
        expectReadAs (bytes.data(), bytes.size(), "a.flac", c.rate, scaled (written, (int) c.bits), std::to_string (c.bits) + " bits, " + std::to_string (c.channels) + " channels");
    }
}

// A length of 0 in the stream information means the encoder did not know it: the samples are
// read until the stream ends, or until the one second the engine keeps.
TEST (ImpulseResponse, FlacOfUnknownLengthIsReadToItsEndOrItsFirstSecond)
{
    for (const auto& [frames, rate] : { std::pair { 3000, 44100u }, std::pair { 20000, 8000u }, std::pair { 1, 48000u } })
    {
        const auto written = channelPatterns (2, frames, 16);
        const auto bytes = flacOf (written, 16, rate, false);
        ASSERT_EQ (declaredFlacLength (bytes), 0) << frames;
        expectReadAs (bytes.data(), bytes.size(), "unknown.flac", rate, scaled (written, 16), std::to_string (frames) + " frames of unknown length");
    }
}

// Damage inside the frames that are read is reported as an unreadable file, never played as
// the silence the decoder puts in place of a damaged frame, and never hangs. A stream that
// simply ends keeps the frames before its end, and bytes after the last frame (a tag some
// programs append) do not count as damage.
TEST (ImpulseResponse, ADamagedFlacFrameIsAnErrorAndAStreamThatEndsKeepsItsFrames)
{
    const auto written = channelPatterns (2, 10000, 16);
    const auto known = flacOf (written, 16, 44100, true, 4096);   // frames of 4096, 4096 and 1808
    const auto unknown = flacOf (written, 16, 44100, false, 4096);

    const auto block = [] (const std::vector<std::uint8_t>& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); };

    const auto changed = [&] (double where)
    {
        auto bytes = known;
        bytes[(size_t) (where * (double) bytes.size())] ^= 0x21;
        return block (bytes);
    };

    const auto withHole = [&]
    {
        auto bytes = known;
        const auto from = bytes.begin() + (long) (bytes.size() * 2 / 5);
        bytes.erase (from, from + 40);
        return block (bytes);
    }();

    const auto cut = [&]
    {
        auto bytes = known;
        bytes.resize (bytes.size() - 200); // into the last frame
        return block (bytes);
    }();

    const auto tagged = [&]
    {
        auto bytes = unknown;
        const std::string tag = "TAG" + std::string (125, 'x');
        bytes.insert (bytes.end(), tag.begin(), tag.end());
        return block (bytes);
    }();

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        const char* error; // nullptr: loads
        int frames;
    };

    for (const auto& c : { Case { "a byte of the samples changed", changed (0.6), "Keine lesbare Audiodatei", 0 },
                           Case { "a byte of the first frame changed", changed (0.05), "Keine lesbare Audiodatei", 0 },
                           Case { "40 bytes cut out of the middle", withHole, "Keine lesbare Audiodatei", 0 },
                           Case { "cut short in the last frame", cut, nullptr, 8192 },
                           Case { "a tag after the last frame, length unknown", tagged, nullptr, 10000 } })
    {
        int frames = 0;
        const auto error = loadUnlessItHangs (c.data, "a.flac", &frames);
        ASSERT_TRUE (error.has_value()) << c.what << ": the load did not return";
        EXPECT_EQ (*error, c.error == nullptr ? juce::String() : i18n::tr (c.error)) << c.what;
        EXPECT_EQ (frames, c.frames) << c.what;
    }
}

/** Full-scale noise of `numChannels` x `numFrames` samples of `bits` bits: nothing a FLAC
    encoder can predict, so its frames store every sample as it is. */
std::vector<std::vector<juce::int64>> noise (int numChannels, int numFrames, int bits, unsigned int seed)
{
    const auto fullScale = (juce::int64) 1 << (bits - 1);
    std::mt19937 random (seed);
    std::uniform_int_distribution<juce::int64> value (-fullScale, fullScale - 1);
    std::vector<std::vector<juce::int64>> channels ((size_t) numChannels);

    for (auto& channel : channels)
        for (int i = 0; i < numFrames; ++i)
            channel.push_back (value (random));

    return channels;
}

/** Where the first audio frame of an encoder's stream starts: after its metadata blocks. */
size_t flacAudioStart (const std::vector<std::uint8_t>& bytes)
{
    size_t position = 4;

    for (bool last = false; ! last && position + 4 <= bytes.size();)
    {
        last = (bytes[position] & 0x80) != 0;
        position += 4 + ((size_t) bytes[position + 1] << 16 | (size_t) bytes[position + 2] << 8 | bytes[position + 3]);
    }

    return position;
}

/** A 24-bit field of the stream information (a frame size), as the file holds it. */
void setStreamInfoField24 (std::vector<std::uint8_t>& bytes, size_t offsetInBlock, juce::uint32 value)
{
    const auto at = (size_t) 8 + offsetInBlock; // after "fLaC" and the block header
    bytes[at] = (std::uint8_t) (value >> 16);
    bytes[at + 1] = (std::uint8_t) (value >> 8);
    bytes[at + 2] = (std::uint8_t) value;
}

/** Memory read as a file, noting the furthest byte any read reached. */
class WatchedStream : public juce::InputStream
{
public:
    explicit WatchedStream (const std::vector<std::uint8_t>& bytes)
        : inner (bytes.data(), bytes.size(), false)
    {
    }

    juce::int64 getTotalLength() override { return inner.getTotalLength(); }
    bool isExhausted() override { return inner.isExhausted(); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool setPosition (juce::int64 position) override { return inner.setPosition (position); }

    int read (void* destination, int count) override
    {
        const auto got = inner.read (destination, count);
        furthest = std::max (furthest, inner.getPosition());
        return got;
    }

    juce::int64 furthest = 0;

private:
    juce::MemoryInputStream inner;
};

// A stream may hold blocks of up to 65535 samples: at 8 kHz the first frame then reaches eight
// seconds beyond the one second kept, and 8 channels of 24-bit noise make it 1.57 MB. Such a
// stream is read, whether its length is known or not, to the samples that were encoded.
TEST (ImpulseResponse, FlacWhoseFirstFrameHoldsEightSecondsIsRead)
{
    constexpr int blockSize = 65535;
    const auto written = noise (8, blockSize, 24, 11); // one frame

    for (const auto lengthKnown : { true, false })
    {
        const auto what = std::string (lengthKnown ? "length known" : "length unknown");
        const auto bytes = flacOf (written, 24, 8000, lengthKnown, blockSize);
        ASSERT_FALSE (bytes.empty()) << what;

        // The frame holds more bytes than a second of samples at 8 bytes each and a megabyte
        // on top, all that a reader sized for the wanted samples alone would let through.
        ASSERT_GT (bytes.size() - flacAudioStart (bytes), (size_t) (1 << 20) + 8000 * 8 * 8) << what;

        expectReadAs (bytes.data(), bytes.size(), "wide.flac", 8000.0, scaled (written, 24), what);
    }
}

// The stream information's block and frame sizes are the encoder's word: a stream whose
// information lies about them is read as its frames are, and a lie can never make the reader
// look through more of the file. Behind a header that claims frames of 16 MB come 20 MB of
// bytes without a frame: the file is refused after a look through no more than the megabyte or
// so searched for a frame's start.
TEST (ImpulseResponse, FlacWhoseStreamInformationLiesAboutItsSizesIsReadAsItsFramesAre)
{
    const auto written = noise (8, 65535, 24, 12);
    const auto honest = flacOf (written, 24, 8000, true, 65535);
    ASSERT_FALSE (honest.empty());

    struct Case
    {
        const char* what;
        size_t offset; // in the stream information block
        juce::uint32 value;
    };

    for (const auto& c : { Case { "a largest frame of 1 byte", 7, 1 },
                           Case { "a largest frame of 16 MB", 7, 0xffffff },
                           Case { "a largest frame left open", 7, 0 },
                           Case { "a smallest frame of 16 MB", 4, 0xffffff } })
    {
        auto lying = honest;
        setStreamInfoField24 (lying, c.offset, c.value);
        expectReadAs (lying.data(), lying.size(), "lying.flac", 8000.0, scaled (written, 24), c.what);
    }

    // Blocks declared at most 16 samples long.
    auto shortBlocks = honest;
    shortBlocks[8 + 2] = 0;
    shortBlocks[8 + 3] = 16;
    expectReadAs (shortBlocks.data(), shortBlocks.size(), "lying.flac", 8000.0, scaled (written, 24), "blocks of at most 16 samples");

    auto empty = std::vector<std::uint8_t> (honest.begin(), honest.begin() + (long) flacAudioStart (honest));
    setStreamInfoField24 (empty, 7, 0xffffff);
    empty.resize (empty.size() + (20 << 20), 0);

    WatchedStream stream (empty);
    juce::AudioBuffer<float> ir;
    double rate = 0.0;
    EXPECT_EQ (kgm::readImpulseResponse (stream, "empty.flac", ir, rate), i18n::tr ("Keine lesbare Audiodatei"));
    EXPECT_LT (stream.furthest, (juce::int64) (8 << 20)) << "the reader looked through the claimed frame";
}

/** Samples of `numChannels` x `numFrames` spread evenly over -magnitude .. magnitude. */
std::vector<std::vector<juce::int64>> spread (int numChannels, int numFrames, int magnitude, unsigned int seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<juce::int64> value (-magnitude, magnitude);
    std::vector<std::vector<juce::int64>> channels ((size_t) numChannels);

    for (auto& channel : channels)
        for (int i = 0; i < numFrames; ++i)
            channel.push_back (value (random));

    return channels;
}

/** Frames coded with Rice parameter 0, where a sample of magnitude m takes 2m + 1 bits. */
std::vector<std::uint8_t> riceZeroFlacOf (const std::vector<std::vector<juce::int64>>& written, unsigned rate, unsigned blockSize, bool lengthKnown = true)
{
    auto bytes = kgmtest::encodeRiceZeroFlac (asInt32 (written), 16, rate, blockSize, lengthKnown);
    EXPECT_FALSE (bytes.empty());
    return bytes;
}

// A frame may take far more bytes than its samples stored verbatim: coded with Rice parameter
// 0, a sample of magnitude 1000 takes 2001 bits. Such a stream is read until every sample of
// the first second is in, however large its frames, whether its length is known or not.
TEST (ImpulseResponse, FlacWhoseFramesFarExceedTheirSamplesIsReadToTheEndOfTheFirstSecond)
{
    struct Case
    {
        const char* what;
        int channels;
        unsigned rate;
        int frames;
        unsigned blockSize;
        int magnitude;
        bool lengthKnown;
        double frameBytes; // at least, each full frame on average
    };

    for (const auto& c : { Case { "mono frames of 500 KB", 1, 48000, 60000, 4096, 1000, true, 500000 },
                           Case { "mono frames of 500 KB, length unknown", 1, 48000, 60000, 4096, 1000, false, 500000 },
                           Case { "three channels, frames of 750 KB", 3, 44100, 50000, 8192, 250, true, 750000 },
                           Case { "one frame of 2.4 MB holding the second", 1, 48000, 48000, 48000, 400, true, 2000000 },
                           Case { "8 kHz, one stereo frame of 2.5 MB reaching beyond the second", 2, 8000, 20000, 20000, 500, false, 2400000 } })
    {
        const auto written = spread (c.channels, c.frames, c.magnitude, 21);
        const auto bytes = riceZeroFlacOf (written, c.rate, c.blockSize, c.lengthKnown);
        ASSERT_GT ((double) (bytes.size() - flacAudioStart (bytes)) * c.blockSize / c.frames, c.frameBytes) << c.what;
        expectReadAs (bytes.data(), bytes.size(), "rice.flac", c.rate, scaled (written, 16), c.what);
    }
}

// Damage in such a stream still makes it unreadable at once, a stream cut short keeps the
// frames before the cut, and bytes that hold no frame after a frame are looked through for the
// next one only a megabyte far: behind the first frame of a stream come 30 MB of zeros.
TEST (ImpulseResponse, FlacOfLargeFramesThatIsDamagedOrCutShortLoadsLessQuickly)
{
    const auto written = spread (1, 48000, 1000, 22);
    const auto bytes = riceZeroFlacOf (written, 48000, 4096);
    const auto audioStart = flacAudioStart (bytes);
    const auto frameBytes = (bytes.size() - audioStart) / 12; // about, of the 11 full frames

    const auto block = [] (const std::vector<std::uint8_t>& b) { return juce::MemoryBlock (b.data(), b.size()); };

    auto changed = bytes;
    changed[audioStart + frameBytes * 5 / 2] ^= 0x10; // inside the third frame

    auto cut = bytes;
    cut.resize (audioStart + frameBytes * 5 / 2);

    for (const auto& [what, data, error, frames] : { std::tuple { "a bit of the third frame changed", block (changed), "Keine lesbare Audiodatei", 0 },
                                                     std::tuple { "cut short in the third frame", block (cut), (const char*) nullptr, 2 * 4096 } })
    {
        int loaded = 0;
        const auto result = loadUnlessItHangs (data, "rice.flac", &loaded);
        ASSERT_TRUE (result.has_value()) << what << ": the load did not return";
        EXPECT_EQ (*result, error == nullptr ? juce::String() : i18n::tr (error)) << what;
        EXPECT_EQ (loaded, frames) << what;
    }

    // The stream's header and first frame (the whole of a stream of its 4096 samples), then
    // zeros.
    const auto firstBlock = std::vector<std::vector<juce::int64>> { { written[0].begin(), written[0].begin() + 4096 } };

    for (const auto lengthKnown : { true, false })
    {
        const auto whole = riceZeroFlacOf (written, 48000, 4096, lengthKnown);
        const auto first = riceZeroFlacOf (firstBlock, 48000, 4096, lengthKnown);
        auto data = std::vector<std::uint8_t> (whole.begin(), whole.begin() + (long) audioStart);
        data.insert (data.end(), first.begin() + (long) audioStart, first.end());
        const auto frameEnd = (juce::int64) data.size();
        data.resize (data.size() + (30u << 20), 0);

        WatchedStream stream (data);
        juce::AudioBuffer<float> ir;
        double rate = 0.0;
        EXPECT_EQ (kgm::readImpulseResponse (stream, "zeros.flac", ir, rate), juce::String()) << lengthKnown;
        EXPECT_EQ (ir.getNumSamples(), 4096) << lengthKnown;
        EXPECT_LT (stream.furthest, frameEnd + (4 << 20)) << "the reader looked through the zeros";
    }
}
} // namespace
