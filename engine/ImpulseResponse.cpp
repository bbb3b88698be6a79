#include "engine/ImpulseResponse.h"

#include "engine/IrFileReader.h"
#include "engine/IrRateConverter.h"
#include "services/RegularFile.h"
#include "services/Translation.h"

#include <cmath>
#include <optional>

namespace kgm
{
// Every rate a file may have gets the conversion's whole tail.
static_assert (IrRateConverter::halfWidth / IrFileLimits::minSampleRate <= IrRateConverter::maxTailSeconds);

namespace
{
/** The response at `rate`: the same continuous response sampled there (see IrRateConverter),
    scaled by sqrt (irRate / rate).

    Why that factor: sampling one band-limited response at rate r gives samples whose sum
    (the DC gain) and whose level at every frequency grow with r, and whose energy grows
    with r as well. A file is normalised to unit energy at its own rate, which puts its level
    at sqrt (r) times a shape shared by all rates. Conversion keeps sample values, so it
    multiplies the level by rate / irRate; sqrt (irRate / rate) then brings the response to
    unit energy at the processing rate, exactly where the same response stored at the
    processing rate and normalised there lies. Keeping the sum instead (irRate / rate) would
    leave a 96 kHz file 3 dB louder than the same response at 48 kHz.

    Nothing when `keepGoing` turned false during the conversion. */
std::optional<juce::AudioBuffer<float>> convert (const juce::AudioBuffer<float>& ir, double irRate, double rate, const std::atomic<bool>* keepGoing)
{
    auto result = IrRateConverter::convert (ir, irRate, rate, keepGoing);

    if (result)
        result->applyGain ((float) std::sqrt (irRate / rate));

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

    out = makeIrResource (ir, fileRate, std::move (info), processingRate, keepGoing);

    // Stopped while converting: as a read that was stopped, nothing loads.
    if (out == nullptr)
        return i18n::tr ("Keine lesbare Audiodatei");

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

std::shared_ptr<IrResource> makeIrResource (const juce::AudioBuffer<float>& ir, double irRate, IrInfo info, double rate, const std::atomic<bool>* keepGoing)
{
    std::unique_ptr<IrConvolver> convolver;

    if (std::abs (irRate - rate) < 0.5)
    {
        convolver = std::make_unique<IrConvolver> (ir);
    }
    else
    {
        auto converted = convert (ir, irRate, rate, keepGoing);

        if (! converted)
            return nullptr;

        convolver = std::make_unique<IrConvolver> (*converted);
    }

    auto resource = std::make_shared<IrResource>();
    resource->info = std::move (info);
    resource->ir.makeCopyOf (ir);
    resource->irRate = irRate;
    resource->rate = rate;
    resource->convolver = std::move (convolver);
    return resource;
}
} // namespace kgm
