#pragma once

#include "engine/NamInfo.h"
#include "engine/ResamplingContainer.h"

#include "nam/DSP.h"
#include "nam/SlimmableModel.h"

#include <atomic>
#include <memory>

namespace kgm
{
/** One loaded capture, ready for the audio thread: the model, its description and, when the
    model's own rate differs from the processing rate, a mono resampling container that runs
    it at its own rate.

    Held by shared pointers in the engine's slot and in the runtime snapshot and freed on the
    editing thread. prepare() runs on the loading or editing thread and never while the audio
    thread runs the resource; process() runs on the audio thread.
*/
struct NamResource
{
    /** A model above the chain's rate makes harmonics up to its own Nyquist frequency, so its
        way back out is band-limited like a way in. */
    using Container = dsp::ResamplingContainer<float, 1, 12, dsp::BandLimit::bothWays>;

    /** Fits the model to a processing rate and a largest block there: directly when the
        model's rate is within 0.5 Hz of it (or the model runs at any rate), else through a
        container of its own with the model reset for its own rate. Allocates; may prewarm
        the model (slow for big models). */
    void prepare (double processingRate, int largestBlock);

    /** Whether the audio thread may run this resource in a chain at `processingRate` with
        chunks of `n` samples. */
    [[nodiscard]] bool fits (double processingRate, int n) const noexcept
    {
        return std::abs (rate - processingRate) <= 0.5 && n <= maxBlock;
    }

    /** Runs `n` samples (at most the prepared largest block) of `input` into `output`. When
        `runModel` is false the model is left out but the container still runs, so the signal
        keeps the delay it has with the model. Audio thread; no allocation. */
    void process (const float* input, float* output, int n, bool runModel) noexcept;

    NamInfo info;
    std::unique_ptr<nam::DSP> model;
    nam::SlimmableModel* slimmable = nullptr; ///< the model's size interface, or none
    std::unique_ptr<Container> resampler;     ///< only while the model's rate differs
    int resamplerLatency = 0;                 ///< that container's latency at the processing rate
    double rate = 0.0;                        ///< the processing rate it was prepared for
    int maxBlock = 0;                         ///< the largest block it was prepared for
};

/** What a model load gives: a resource, or none and a translated error text. */
struct NamLoad
{
    std::shared_ptr<NamResource> resource;
    juce::String error;
};

/** Reads a capture's header and builds its model, the work of a background model load: the header
    through readNamInfo(), the model through the model runtime, one input and one output
    channel required; the model's own sample rate and loudness win over the header's. A
    model with sizes is set to `quality` (0 .. 1). The resource is prepared for
    `processingRate` and `largestBlock`.

    `keepGoing`, when given, is checked between the slow steps: once it reads false the load
    gives up and returns no resource and no error. Errors are translated texts ("Modell lässt
    sich nicht laden: {0}", "Nur Modelle mit einem Ein- und Ausgang werden unterstützt" and
    those of readNamInfo()). Any thread but the audio thread; allocates and can take long. */
[[nodiscard]] NamLoad loadNamResource (const juce::File& file,
                                       float quality,
                                       double processingRate,
                                       int largestBlock,
                                       const std::atomic<bool>* keepGoing = nullptr);
} // namespace kgm
