/*
 * Builds a container whose submodels are ordered by ascending max_value. Each submodel is read and
 * built once while loading, to check that it has one input and one output and that the stated
 * sample rates agree. The checked ModelData of every submodel is kept so that buildForm can build
 * any of them again later. Of the load-time builds, only the one that formIndexFor (1.0) picks is
 * handed to start().
 */
#include "nam/SlimmableContainer.h"

#include "nam/ConfigReader.h"
#include "nam/Limits.h"
#include "nam/LoadError.h"
#include "nam/ModelFactory.h"

namespace nam
{
namespace
{
const ModelFactory::Registration registration { "SlimmableContainer", &SlimmableContainer::build };
} // namespace

SlimmableContainer::SlimmableContainer (std::vector<double> breakpoints, std::vector<ModelData> models, const ModelFacts& facts)
    : SlimmableHost (std::move (breakpoints), 1, 1, facts)
    , submodels (std::move (models))
{
}

std::unique_ptr<DSP> SlimmableContainer::buildForm (int index) const
{
    return ModelFactory::instance().build (submodels[static_cast<std::size_t> (index)]);
}

std::unique_ptr<DSP> SlimmableContainer::build (const ModelData& data)
{
    const ConfigReader r (data.config, data.where + " (SlimmableContainer)");
    if (! data.weights.empty())
        r.fail ("a container's own \"weights\" must be empty");

    const auto& list = r.value ("submodels");
    if (! list.is_array() || list.empty())
        r.fail ("\"submodels\" must be a non-empty list");
    if (list.size() > static_cast<std::size_t> (limits::groupsOfLayers))
        r.fail ("at most " + std::to_string (limits::groupsOfLayers) + " submodels are supported");

    std::vector<double> maxValues;
    std::vector<ModelData> submodels;
    std::vector<std::unique_ptr<DSP>> built;
    double rate = -1.0;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const ConfigReader entry (list[i], r.where() + ", submodel " + std::to_string (i + 1));
        const double maxValue = entry.number ("max_value");
        // The first max_value must be above 0 and each later one above the one before it: 0.25,
        // 0.5, 1.0 passes, while 0.5, 0.5, 1.0 does not.
        if (maxValue <= (maxValues.empty() ? 0.0 : maxValues.back()))
            entry.fail ("the \"max_value\"s must be above 0 and ascending");
        maxValues.push_back (maxValue);

        submodels.push_back (ModelData::read (entry.value ("model"), entry.where(), data.depth + 1));
        auto model = ModelFactory::instance().build (submodels.back());
        if (model->numInputChannels() != 1 || model->numOutputChannels() != 1)
            entry.fail ("a submodel must have one input and one output");

        const double submodelRate = model->expectedSampleRate();
        // A submodel without a rate does not constrain the rest; rates of 48000, none and 44100
        // fail at the third submodel.
        if (submodelRate > 0.0)
        {
            if (rate > 0.0 && submodelRate != rate)
                entry.fail ("the submodels' sample rates differ (" + std::to_string (rate) + " and " + std::to_string (submodelRate) + " Hz)");
            rate = submodelRate;
        }
        built.push_back (std::move (model));
    }
    if (maxValues.back() < 1.0)
        r.fail ("the last submodel's \"max_value\" must be at least 1");

    // The container states its own rate; without one, the submodels' rate holds.
    ModelFacts facts = data.facts;
    if (facts.expectedSampleRate <= 0.0)
        facts.expectedSampleRate = rate;

    // Every max_value except the last becomes a breakpoint, so 0.25, 0.5, 1.0 gives {0.25, 0.5}.
    // The other load-time builds left in built are freed on return.
    std::vector<double> breakpoints (maxValues.begin(), maxValues.end() - 1);
    auto container = std::make_unique<SlimmableContainer> (std::move (breakpoints), std::move (submodels), facts);
    container->start (std::move (built[static_cast<std::size_t> (container->formIndexFor (1.0))]));
    return container;
}
} // namespace nam
