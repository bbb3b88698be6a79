#pragma once

#include "engine/ResamplingContainer.h"

namespace kgm
{
/** Measures the delay of a resampling container kind by sending a windowed sine burst
    through a throw-away instance with a pass-through callback and taking the lag (0 .. 399,
    or up to three times the container's pre-population count where that is more) at which
    the output best matches the burst; among equal matches the smaller lag wins.
    Falls back to the container's pre-population count when nothing correlates.

    Returns the latency in outer samples. Runs where containers are prepared, never on the
    audio thread: it allocates a container and its buffers. Instantiated for
    ResamplingContainer<float, 2, 12>, <float, 2, 4>, <float, 1, 12> and the models'
    <float, 1, 12, BandLimit::bothWays>.
*/
template <typename ContainerType, int numChannels = ContainerType::numChannels>
[[nodiscard]] int measuredLatency (double outerRateHz, double innerRateHz);
} // namespace kgm
