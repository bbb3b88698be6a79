/*
 * Shared helpers for the engine tests. They write model JSON, impulse-response WAV and text files
 * into an "engine" scratch folder under the test root, and build sine inputs. render runs an
 * AmpEngine over a mono input in blocks; waitForLoad pumps messages while an asynchronous load
 * runs; peak and allFinite measure what comes out. Each writer returns its file, so a test can
 * pass it straight to a load.
 */
#include "EngineFixtures.h"

#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace enginetest
{
juce::File namFile (const juce::String& name)
{
    return kgmtest::TestEnvironment::dataFolder().getChildFile ("nam").getChildFile (name);
}

juce::File scratchFile (const juce::String& name)
{
    // The folder is created on every call, so callers need not create it first.
    auto folder = kgmtest::TestEnvironment::root().getChildFile ("engine");
    folder.createDirectory();
    return folder.getChildFile (name);
}

juce::File writeText (const juce::String& name, const std::string& text)
{
    auto file = scratchFile (name);
    // The parent is created here as well, in case the name includes a subfolder that scratchFile
    // did not create.
    file.getParentDirectory().createDirectory();
    // Binary mode writes the bytes unchanged; the stream flushes and closes when the function
    // returns.
    std::ofstream stream (file.getFullPathName().toStdString(), std::ios::binary);
    stream << text;
    return file;
}

juce::File writeModelAtRate (const juce::String& source, double rate, const juce::String& name)
{
    std::ifstream in (namFile (source).getFullPathName().toStdString(), std::ios::binary);
    // Parses the whole source model and overwrites only sample_rate, so the copy keeps its weights
    // but declares another rate.
    auto root = nlohmann::json::parse (in);
    root["sample_rate"] = rate;
    return writeText (name, root.dump());
}

juce::File writeIdentityModel (double rate, const juce::String& name)
{
    // A Linear model with a receptive field of 1, a single weight of 1.0 and no bias.
    const nlohmann::json model { { "version", "0.5.4" },
                                 { "architecture", "Linear" },
                                 { "config", { { "receptive_field", 1 }, { "bias", false } } },
                                 { "weights", nlohmann::json::array ({ 1.0 }) },
                                 { "sample_rate", rate } };
    return writeText (name, model.dump());
}

juce::File writeImpulseResponse (const juce::String& name, double rate, int length)
{
    juce::AudioBuffer<float> ir (1, length);

    // A 700 Hz cosine whose decay time constant is 0.002 * rate samples, i.e. 2 ms at any rate (96
    // samples at 48 kHz).
    for (int i = 0; i < length; ++i)
        ir.setSample (0, i, (float) (std::exp (-(double) i / (0.002 * rate)) * std::cos (2.0 * juce::MathConstants<double>::pi * 700.0 * i / rate)));

    auto file = scratchFile (name);
    // The old file is deleted first, because a JUCE file output stream writes after any existing
    // contents.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    // Once the writer is created it owns the stream, so the unique_ptr gives it up rather than
    // delete it a second time. The file is mono at 24 bits.
    stream.release();
    writer->writeFromAudioSampleBuffer (ir, 0, length);
    return file;
}

std::vector<float> sine (double hz, double rate, int length, float amplitude)
{
    std::vector<float> x ((size_t) length);

    for (int i = 0; i < length; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);

    return x;
}

Stereo render (kgm::AmpEngine& engine, const std::vector<float>& input, int blockSize, const kgm::Settings& settings, int numOutputs)
{
    const auto length = (int) input.size();
    Stereo out { std::vector<float> (input.size()), std::vector<float> (input.size()) };

    // The last block may be shorter: 1000 samples in blocks of 256 end with a block of 232. Each
    // call gets pointers offset to start and the same settings.
    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min (blockSize, length - start);
        const float* inputs[] = { input.data() + start };
        float* outputs[] = { out.left.data() + start, out.right.data() + start };
        engine.process (inputs, 1, outputs, numOutputs, n, settings);
    }

    return out;
}

bool waitForLoad (const kgm::AmpEngine& engine, int id, int timeoutMilliseconds)
{
    // Returns pumpUntil's result for isLoading(id) turning false within the timeout.
    return kgmtest::pumpUntil ([&]
                               { return ! engine.isLoading (id); },
                               timeoutMilliseconds);
}

float peak (const std::vector<float>& x, size_t from)
{
    // Starting at 0, a silent range or a `from` past the end gives 0.
    float result = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        result = std::max (result, std::abs (x[i]));
    return result;
}

bool allFinite (const std::vector<float>& x)
{
    // An empty vector counts as all finite.
    return std::all_of (x.begin(), x.end(), [] (float v)
                        { return std::isfinite (v); });
}
} // namespace enginetest
