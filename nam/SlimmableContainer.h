#pragma once

#include "nam/ModelData.h"
#include "nam/SlimmableHost.h"

#include <vector>

namespace nam
{
/** A model made of whole submodels, one per range of sizes: size v selects the first submodel
    whose "max_value" is above v, else the last. One input, one output. */
class SlimmableContainer : public SlimmableHost
{
public:
    /** Builds every submodel once to check it; throws LoadError. */
    [[nodiscard]] static std::unique_ptr<DSP> build (const ModelData&);

    /** Use build(): takes the checked submodels and the breakpoints (every max_value but
        the last); start() must follow. */
    SlimmableContainer (std::vector<double> breakpoints, std::vector<ModelData> submodels, const ModelFacts& facts);

protected:
    [[nodiscard]] std::unique_ptr<DSP> buildForm (int index) const override;

private:
    std::vector<ModelData> submodels;
};
} // namespace nam
