#include "nam/SlimmableHost.h"

#include <algorithm>
#include <cmath>

namespace nam
{
SlimmableHost::SlimmableHost (std::vector<double> sizeBreakpoints, int inputs, int outputs, const ModelFacts& facts)
    : DSP (inputs, outputs)
    , formBreakpoints (std::move (sizeBreakpoints))
{
    setFacts (facts);
}

SlimmableHost::~SlimmableHost() = default;

std::vector<double> SlimmableHost::allowedSizes() const
{
    std::vector<double> sizes { 0.0 };
    sizes.insert (sizes.end(), formBreakpoints.begin(), formBreakpoints.end());
    return sizes;
}

int SlimmableHost::formIndexFor (double size) const noexcept
{
    // Each breakpoint belongs to the form above it, so allowedSizes()[i] selects form i.
    return static_cast<int> (std::upper_bound (formBreakpoints.begin(), formBreakpoints.end(), size) - formBreakpoints.begin());
}

void SlimmableHost::start (std::unique_ptr<DSP> fullSizeForm)
{
    const std::lock_guard lock (nonAudio);
    currentForm = formIndexFor (1.0);
    forms.publish (std::move (fullSizeForm));
    forms.settle();
}

void SlimmableHost::setSize (double size)
{
    if (std::isnan (size))
        return;
    const int index = formIndexFor (std::clamp (size, 0.0, 1.0));

    const std::lock_guard lock (nonAudio);
    if (index == currentForm)
        return;

    try
    {
        auto form = buildForm (index);
        if (formsPrepared)
        {
            // Switching resets (and prewarms) the new form on this thread, at the model's
            // rate and block size, before the audio thread sees it.
            form->setPrewarmOnReset (prewarmForms);
            form->reset (formRate, formBlock);
        }
        forms.publish (std::move (form));
        currentForm = index;
    }
    catch (const std::exception&)
    {
        // The form was checked when the file loaded, so only memory can run out here; the
        // current form stays.
    }
}

void SlimmableHost::process (const float* const* inputs, float* const* outputs, int numFrames) noexcept
{
    DSP* form = forms.acquire();
    if (form == nullptr || numFrames <= 0)
    {
        if (numFrames > 0)
            clearOutputs (outputs, numFrames);
        return;
    }
    form->process (inputs, outputs, numFrames);
}

void SlimmableHost::prepare (double sampleRate, int maxBlockSize)
{
    const std::lock_guard lock (nonAudio);
    formsPrepared = true;
    prewarmForms = prewarmsOnReset();
    formRate = sampleRate;
    formBlock = maxBlockSize;
    if (DSP* form = forms.settle())
    {
        // The host prewarms through process(), which reaches the form.
        form->setPrewarmOnReset (false);
        form->reset (sampleRate, maxBlockSize);
    }
}

int SlimmableHost::prewarmSampleCount() const
{
    const std::lock_guard lock (nonAudio);
    const DSP* form = forms.latest();
    return form != nullptr ? form->prewarmSamples() : 0;
}
} // namespace nam
