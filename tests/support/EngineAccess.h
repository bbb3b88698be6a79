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

    /** The effect (delay or reverb) the slot holds, or none. */
    [[nodiscard]] static std::shared_ptr<FxResource> effect (const AmpEngine& engine, int id) { return engine.fxResources[(size_t) id]; }
};
} // namespace kgm
