#pragma once

#include "processor/KragmoorProcessor.h"

#include <functional>

namespace kgmfuzz
{
/** One life of a plug-in instance around a restore: a processor prepared at 48 kHz gets
    `restore`, plays, waits for its background loads, plays again,
    and takes back the state it writes itself. Every output sample must be finite, and the
    written state must restore. */
void runProcessorAround (const std::function<void (KragmoorProcessor&)>& restore);
} // namespace kgmfuzz
