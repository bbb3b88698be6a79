#pragma once

#include "engine/AmpEngine.h"
#include "support/EngineAccess.h"

namespace kgm
{
/** Lets a test change blocks of an engine's chain in place, to set up what no public
    operation makes in one step (a missing file's path and title, a file name in another
    letter case). Only for tests that run the engine on one thread. */
struct AmpEngineTestAccess
{
    [[nodiscard]] static std::vector<Block>& blocks (AmpEngine& engine) noexcept { return engine.blocks; }
};
} // namespace kgm
