#include "engine/ImpulseResponse.h"

#include "services/Translation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kgm
{
namespace
{
constexpr int interpolatorTail = 256;

juce::AudioBuffer<float> convert (const juce::AudioBuffer<float>& ir, double irRate, double rate)
{
    const auto ratio = irRate / rate;
    const auto length = ir.getNumSamples();
    const auto newLength = std::max (1, (int) std::ceil ((double) length / ratio));

    juce::AudioBuffer<float> result (ir.getNumChannels(), newLength);
    std::vector<float> input ((size_t) (length + interpolatorTail), 0.0f);

    // The interpolator's 100-sample delay is left in: the converted response starts about 100
    // file-rate samples late and loses about its last 100.
    //
    // Sampling the same response at a new rate multiplies the energy of its samples by
    // rate / irRate; the file was normalised to unit energy at its own rate, so the converted
    // samples are scaled by sqrt (irRate / rate) to give the same frequency response as the
    // response stored at the processing rate and normalised there.
    const auto gain = (float) std::sqrt (irRate / rate);

    for (int c = 0; c < ir.getNumChannels(); ++c)
    {
        std::copy (ir.getReadPointer (c), ir.getReadPointer (c) + length, input.begin());
        std::fill (input.begin() + length, input.end(), 0.0f);

        juce::WindowedSincInterpolator interpolator;
        interpolator.reset();
        interpolator.process (ratio, input.data(), result.getWritePointer (c), newLength, (int) input.size(), 0);
        juce::FloatVectorOperations::multiply (result.getWritePointer (c), gain, newLength);
    }

    return result;
}
} // namespace

juce::String loadImpulseResponse (const juce::File& file, double processingRate, std::shared_ptr<IrResource>& out)
{
    out.reset();

    // The basic formats in their registration order: WAV, AIFF, FLAC, Ogg Vorbis (and MP3
    // where JUCE has it). The first that takes the extension and yields a reader is used.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return i18n::tr ("Keine lesbare Audiodatei");

    const auto fileRate = reader->sampleRate;

    if (reader->lengthInSamples < 1 || ! (fileRate > 0.0))
        return i18n::tr ("Leere Audiodatei");

    const auto channels = reader->numChannels == 0 ? 1 : (int) std::min<unsigned int> (reader->numChannels, 2);
    const auto samples = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) std::min (fileRate, 2.0e9));

    if (samples < 1)
        return i18n::tr ("Leere Audiodatei");

    juce::AudioBuffer<float> ir (channels, samples);
    ir.clear();
    reader->read (&ir, 0, samples, 0, true, channels > 1);
    reader.reset();

    double energy = 0.0;

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            energy += (double) ir.getSample (c, i) * (double) ir.getSample (c, i);

    energy /= channels;

    // A file whose samples are not finite numbers (a damaged float file) is not audio we can
    // play: it would put NaN into the chain.
    if (! std::isfinite (energy))
        return i18n::tr ("Keine lesbare Audiodatei");

    if (energy < 1.0e-12)
        return i18n::tr ("Die Impulsantwort ist stumm");

    ir.applyGain ((float) (1.0 / std::sqrt (energy)));

    IrInfo info;
    info.path = file.getFullPathName();
    info.name = file.getFileNameWithoutExtension();
    info.sampleRate = fileRate;
    info.channels = channels;
    info.length = samples * 1000.0 / fileRate;

    out = makeIrResource (ir, fileRate, std::move (info), processingRate);
    return {};
}

std::shared_ptr<IrResource> makeIrResource (const juce::AudioBuffer<float>& ir, double irRate, IrInfo info, double rate)
{
    auto resource = std::make_shared<IrResource>();
    resource->info = std::move (info);
    resource->ir.makeCopyOf (ir);
    resource->irRate = irRate;
    resource->rate = rate;

    if (std::abs (irRate - rate) < 0.5)
        resource->convolver = std::make_unique<IrConvolver> (ir);
    else
        resource->convolver = std::make_unique<IrConvolver> (convert (ir, irRate, rate));

    return resource;
}
} // namespace kgm
