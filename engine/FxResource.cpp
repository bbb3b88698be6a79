/*
 * Prepares and clears whichever of the two effects a resource's type selects, and builds new
 * resources.
 */
#include "engine/FxResource.h"

namespace kgm
{
void FxResource::prepare (double sampleRate)
{
    if (type == BlockType::reverb)
        reverb.prepare (sampleRate);
    else
        delay.prepare (sampleRate);

    rate = sampleRate;
}

void FxResource::reset() noexcept
{
    if (type == BlockType::reverb)
        reverb.reset();
    else
        delay.reset();
}

std::shared_ptr<FxResource> makeFxResource (BlockType type, double sampleRate)
{
    auto resource = std::make_shared<FxResource>();
    // Any type other than reverb is stored as delay, so prepare() and reset() always reach one
    // prepared effect.
    resource->type = type == BlockType::reverb ? BlockType::reverb : BlockType::delay;
    resource->prepare (sampleRate);
    return resource;
}
} // namespace kgm
