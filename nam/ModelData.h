#pragma once

#include "nam/DSP.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace nam
{
/** The parts every model object of a file has, checked: version, architecture, config,
    weights (as floats), sample rate and the metadata the runtime reports.

    Nested model objects (container submodels, a WaveNet's condition model) are read the same
    way; `depth` counts the nesting.
*/
struct ModelData
{
    std::string architecture;
    nlohmann::json config;
    std::vector<float> weights;
    ModelFacts facts;
    std::string where; // names the object in messages: "model", "submodel 2", ...
    int depth = 0;

    /** Reads and checks a model object. Throws LoadError for a missing key, an unsupported
        version, weights that are not finite numbers or a nesting deeper than the limit. */
    [[nodiscard]] static ModelData read (const nlohmann::json& object, const std::string& where, int depth);
};
} // namespace nam
