#pragma once

#include "nam/SlimmableHost.h"
#include "nam/WaveNetConfig.h"

#include <vector>

namespace nam
{
/** A WaveNet whose layer arrays can run with fewer channels ("slimmable"): each form keeps the
    first rows and columns of every tensor. Size v gives an array with the allowed channel
    counts c[0..n-1] the count c[min (floor (v n), n - 1)]. */
class SlimmableWaveNet : public SlimmableHost
{
public:
    /** From a checked config with at least one slimmable array and its weights. Checks every
        form's shape; throws LoadError. */
    SlimmableWaveNet (const WaveNetConfig& config, const std::vector<float>& weights, const ModelFacts& facts);

protected:
    [[nodiscard]] std::unique_ptr<DSP> buildForm (int index) const override;

private:
    WaveNetConfig full;
    std::vector<float> weights;
    std::vector<WaveNetConfig> formConfigs;
    ModelFacts facts;
};
} // namespace nam
