/*
 * Builds a slimmable WaveNet's forms. The constructor derives and shape-checks one slimmed config
 * per allowed size, and buildForm turns a stored config into a WaveNet with its sliced weights and
 * its own condition model.
 */
#include "nam/SlimmableWaveNet.h"

#include "nam/ModelFactory.h"
#include "nam/WaveNet.h"

namespace nam
{
SlimmableWaveNet::SlimmableWaveNet (const WaveNetConfig& config, const std::vector<float>& w, const ModelFacts& f)
    : SlimmableHost (config.sizeBreakpoints(), config.inChannels, config.outputChannels(), f)
    , full (config)
    , weights (w)
    , facts (f)
{
    // Form i is slimmed from allowedSizes()[i], which formIndexFor maps back to i, so formConfigs
    // is indexed by form.
    for (double size : allowedSizes())
    {
        auto form = full.slimmed (size);
        form.checkShapes (full.conditionInputs, full.conditionChannels);
        formConfigs.push_back (std::move (form));
    }
    start (buildForm (formIndexFor (1.0)));
}

std::unique_ptr<DSP> SlimmableWaveNet::buildForm (int index) const
{
    const auto& form = formConfigs[static_cast<std::size_t> (index)];
    auto condition = full.condition != nullptr ? ModelFactory::instance().build (*full.condition) : nullptr;
    return std::make_unique<WaveNet> (form, full.slimWeights (form, weights), std::move (condition), facts);
}
} // namespace nam
