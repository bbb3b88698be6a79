/*
 * Builds the conversion between the host rate and the chain rate, choosing one container kind,
 * preparing it and recording its measured latency.
 */
#include "engine/ResamplerPair.h"

#include "engine/MeasuredLatency.h"

#include <cmath>

namespace kgm
{
std::unique_ptr<ResamplerPair> makeResamplerPair (double hostRate, int maxBlock, bool lowLatency)
{
    // A host within 0.5 Hz of the chain rate, such as 48000.3 Hz, gets no pair.
    if (std::abs (hostRate - chainRate) <= 0.5)
        return nullptr;

    auto pair = std::make_unique<ResamplerPair>();

    if (lowLatency)
    {
        pair->lowLatency = std::make_unique<ResamplerPair::LowLatency> (chainRate);
        pair->lowLatency->prepare (hostRate, maxBlock);
        // The latency comes from measuring this container type at these rates.
        pair->latency = measuredLatency<ResamplerPair::LowLatency> (hostRate, chainRate);
    }
    else
    {
        pair->standard = std::make_unique<ResamplerPair::Standard> (chainRate);
        pair->standard->prepare (hostRate, maxBlock);
        pair->latency = measuredLatency<ResamplerPair::Standard> (hostRate, chainRate);
    }

    return pair;
}
} // namespace kgm
