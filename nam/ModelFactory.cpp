/*
 * Keeps the map from architecture name to builder. The registry is a function-local static so that
 * Registration objects in other files can reach it during static initialisation, whatever the
 * order of that initialisation.
 */
#include "nam/ModelFactory.h"

#include "nam/LoadError.h"

namespace nam
{
ModelFactory& ModelFactory::instance()
{
    static ModelFactory factory;
    return factory;
}

ModelFactory::Registration::Registration (const char* architecture, Builder builder)
{
    // A second registration of the same name replaces the first.
    instance().builders[architecture] = builder;
}

std::unique_ptr<DSP> ModelFactory::build (const ModelData& data) const
{
    const auto found = builders.find (data.architecture);
    if (found == builders.end())
        throw LoadError (data.where + ": the architecture \"" + data.architecture + "\" is not supported");
    return found->second (data);
}

std::unique_ptr<DSP> ModelFactory::buildNested (const nlohmann::json& object, const std::string& where, int depth)
{
    return instance().build (ModelData::read (object, where, depth));
}
} // namespace nam
