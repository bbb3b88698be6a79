#pragma once

#include "nam/DSP.h"
#include "nam/ModelData.h"

#include <map>
#include <memory>
#include <string>

namespace nam
{
/** Builds models by architecture name. Each architecture registers its builder at start-up
    with a static `ModelFactory::Registration`; the registry is read-only afterwards.

    Builders validate the config and the weight count before allocating anything large and
    throw LoadError on any fault.
*/
class ModelFactory
{
public:
    using Builder = std::unique_ptr<DSP> (*) (const ModelData&);

    /** The registry. */
    static ModelFactory& instance();

    /** Builds the model the data describes; throws LoadError for an unknown architecture. */
    [[nodiscard]] std::unique_ptr<DSP> build (const ModelData&) const;

    /** Reads and builds a nested model object (a submodel or a condition model). */
    [[nodiscard]] static std::unique_ptr<DSP> buildNested (const nlohmann::json& object, const std::string& where, int depth);

    /** Registers a builder when constructed (at start-up, as a static object). */
    struct Registration
    {
        Registration (const char* architecture, Builder builder);
    };

private:
    ModelFactory() = default;
    std::map<std::string, Builder> builders;
};
} // namespace nam
