/*
 * prepare chooses between running the model directly and running it through a container at its own
 * rate; process wraps either path around the same run lambda. loadNamResource builds a resource in
 * stages: header, model, a channel check, overrides that the model reports, size, then prepare. It
 * checks for cancellation between the slow steps, and each failure returns no resource with a
 * translated text.
 */
#include "engine/NamResource.h"

#include "engine/MeasuredLatency.h"
#include "services/Translation.h"
#include "services/UntrustedText.h"

#include "nam/ModelLoader.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace kgm
{
void NamResource::prepare (double processingRate, int largestBlock)
{
    const auto ownRate = info.sampleRate;

    // Example: a 48000 Hz model at a processing rate of 48000.3 Hz differs by less than 0.5 Hz, so
    // it runs directly.
    if (std::abs (ownRate - processingRate) < 0.5 || model->runsAtAnyRate())
    {
        resampler.reset();
        resamplerLatency = 0;
        model->reset (processingRate, largestBlock);
    }
    else
    {
        // Each prepare builds a fresh container.
        resampler = std::make_unique<Container> (ownRate);
        resampler->prepare (processingRate, largestBlock);
        // The latency is measured on a separate throw-away container at the same pair of rates.
        resamplerLatency = measuredLatency<Container> (processingRate, ownRate);
        // The model's block is scaled to its own rate. Example: 512 samples at 44100 Hz with a
        // 48000 Hz model gives ceil(557.28) + 2 = 560.
        model->reset (ownRate, (int) std::ceil ((double) largestBlock * ownRate / processingRate) + 2);
    }

    // fits() compares against these two values.
    rate = processingRate;
    maxBlock = largestBlock;
}

void NamResource::process (const float* input, float* output, int n, bool runModel) noexcept
{
    auto run = [this, runModel] (const float* in, float* out, int count) noexcept
    {
        // A bypassed model is replaced by a copy, skipped when the buffers coincide (in-place
        // processing).
        if (runModel)
            model->process (in, out, count);
        else if (out != in)
            std::copy (in, in + count, out);
    };

    if (resampler == nullptr)
    {
        run (input, output, n);
        return;
    }

    // The container takes arrays of channel pointers; the address of each single pointer serves as
    // a one-channel array.
    resampler->process (&input, &output, n, [&run] (const float* const* in, float* const* out, int count) noexcept
                        { run (in[0], out[0], count); });
}

NamLoad loadNamResource (const juce::File& file, float quality, double processingRate, int largestBlock, const std::atomic<bool>* keepGoing)
{
    // With no flag given, the load is never cancelled.
    auto cancelled = [keepGoing]
    { return keepGoing != nullptr && ! keepGoing->load(); };
    auto resource = std::make_shared<NamResource>();

    if (auto error = readNamInfo (file, resource->info); error.isNotEmpty())
        return { nullptr, error };

    // A cancelled load returns no resource and an empty error.
    if (cancelled())
        return {};

    try
    {
        resource->model = nam::loadModel (std::filesystem::u8path (file.getFullPathName().toStdString()));
    }
    catch (const std::exception& e)
    {
        return { nullptr, i18n::trFormat ("Modell lässt sich nicht laden: {0}", { textFromUntrustedBytes (e.what(), std::strlen (e.what())) }) };
    }
    catch (...)
    {
        return { nullptr, i18n::tr ("Modell lässt sich nicht laden") };
    }

    if (resource->model == nullptr)
        return { nullptr, i18n::tr ("Modell lässt sich nicht laden") };

    auto& model = *resource->model;

    if (model.numInputChannels() != 1 || model.numOutputChannels() != 1)
        return { nullptr, i18n::tr ("Nur Modelle mit einem Ein- und Ausgang werden unterstützt") };

    auto& info = resource->info;

    // Only a positive rate from the model replaces the header's rate.
    if (model.expectedSampleRate() > 0.0)
        info.sampleRate = model.expectedSampleRate();

    info.hasLoudness = model.hasLoudness();
    if (info.hasLoudness)
        info.loudness = model.loudness();

    // slimmable points into the model that the unique_ptr owns, so it is valid exactly as long as
    // model is.
    if (auto* sized = dynamic_cast<nam::SlimmableModel*> (&model))
    {
        resource->slimmable = sized;
        info.slimmable = true;
        info.allowedSizes = sized->allowedSizes();
        // The size is set before prepare runs, so the model is reset at the chosen size.
        sized->setSize ((double) quality);
    }

    if (cancelled())
        return {};

    try
    {
        resource->prepare (processingRate, largestBlock);
    }
    catch (const std::exception& e)
    {
        return { nullptr, i18n::trFormat ("Modell lässt sich nicht laden: {0}", { textFromUntrustedBytes (e.what(), std::strlen (e.what())) }) };
    }

    return { std::move (resource), {} };
}
} // namespace kgm
