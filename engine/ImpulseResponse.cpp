#include "engine/ImpulseResponse.h"

#include "engine/IrFileReader.h"
#include "services/RegularFile.h"
#include "services/Translation.h"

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

juce::String readImpulseResponse (juce::InputStream& stream, const juce::String& fileName, juce::AudioBuffer<float>& ir, double& fileRate, const std::atomic<bool>* keepGoing)
{
    // On failure the caller gets nothing half-read.
    auto fail = [&] (const char* text)
    {
        ir.setSize (0, 0);
        fileRate = 0.0;
        return i18n::tr (text);
    };

    const auto type = irFileTypeOf (fileName);

    if (! type)
        return fail ("Keine lesbare Audiodatei");

    switch (readIrFile (stream, *type, ir, fileRate, keepGoing))
    {
        case IrReadStatus::ok:
            break;
        case IrReadStatus::empty:
            return fail ("Leere Audiodatei");
        case IrReadStatus::unreadable:
            return fail ("Keine lesbare Audiodatei");
    }

    const auto channels = ir.getNumChannels();
    double energy = 0.0;

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            energy += (double) ir.getSample (c, i) * (double) ir.getSample (c, i);

    energy /= channels;

    // A file whose samples are not finite numbers (a damaged float file) is not audio we can
    // play: it would put NaN into the chain.
    if (! std::isfinite (energy))
        return fail ("Keine lesbare Audiodatei");

    if (energy < 1.0e-12)
        return fail ("Die Impulsantwort ist stumm");

    ir.applyGain ((float) (1.0 / std::sqrt (energy)));
    return {};
}

namespace
{
juce::String makeFromStream (juce::InputStream& stream, const juce::String& path, const juce::String& name, double processingRate, std::shared_ptr<IrResource>& out, const std::atomic<bool>* keepGoing)
{
    out.reset();

    juce::AudioBuffer<float> ir;
    double fileRate = 0.0;

    if (auto error = readImpulseResponse (stream, path, ir, fileRate, keepGoing); error.isNotEmpty())
        return error;

    IrInfo info;
    info.path = path;
    info.name = name;
    info.sampleRate = fileRate;
    info.channels = ir.getNumChannels();
    info.length = ir.getNumSamples() * 1000.0 / fileRate;

    out = makeIrResource (ir, fileRate, std::move (info), processingRate);
    return {};
}
} // namespace

juce::String loadImpulseResponse (const juce::File& file, double processingRate, std::shared_ptr<IrResource>& out, const std::atomic<bool>* keepGoing)
{
    out.reset();

    // A name that is not an impulse-response file is refused before the disk is touched.
    if (! irFileTypeOf (file.getFileName()))
        return i18n::tr ("Keine lesbare Audiodatei");

    if (! isRegularFile (file))
        return i18n::tr ("Keine lesbare Audiodatei");

    auto fileStream = std::make_unique<juce::FileInputStream> (file);

    if (! fileStream->openedOk())
        return i18n::tr ("Keine lesbare Audiodatei");

    // The header is read in small pieces; a buffer spares the disk those calls.
    juce::BufferedInputStream stream (fileStream.release(), 1 << 16, true);
    return makeFromStream (stream, file.getFullPathName(), file.getFileNameWithoutExtension(), processingRate, out, keepGoing);
}

juce::String loadImpulseResponse (const void* data, size_t numBytes, const juce::String& fileName, double processingRate, std::shared_ptr<IrResource>& out)
{
    juce::MemoryInputStream stream (data != nullptr ? data : "", data != nullptr ? numBytes : 0, false);
    const auto name = juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension();
    return makeFromStream (stream, fileName, name, processingRate, out, nullptr);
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
