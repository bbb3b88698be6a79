#pragma once

#include "engine/AmpEngine.h"
#include "engine/LoaderThread.h"

#include <functional>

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

    /** Queues `job` on the engine's loader thread, behind every load queued so far. */
    static void queueOnLoader (AmpEngine& engine, std::function<void()> job) { engine.loader->add (std::move (job)); }
};
} // namespace kgm
