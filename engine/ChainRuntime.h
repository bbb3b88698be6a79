#pragma once

#include "engine/EqSettings.h"
#include "engine/FxResource.h"
#include "engine/ImpulseResponse.h"
#include "engine/NamResource.h"

#include <array>
#include <memory>
#include <vector>

namespace kgm
{
/** The values a block's running state starts from when it is new in a snapshot: its
    equaliser targets with the slot generation they were taken at, and its gains, so a new
    block starts at its current settings without a glide. */
struct BlockStart
{
    EqSettings eq;
    int generation = 0;
    float levelGain = 1.0f;
    float inputGain = 1.0f;
    float eqLevelGain = 1.0f;
    float onState = 1.0f;
};

/** One block of a lane in the runtime snapshot. Never changed once the snapshot is swapped
    in; the block's running state lives in the chain runner's slot of the same id. */
struct BlockRuntime
{
    int id = 0;
    BlockType type = BlockType::amp;
    std::shared_ptr<NamResource> nam; ///< amp blocks: the slot's model, or none
    std::shared_ptr<IrResource> ir;   ///< cab blocks: the slot's impulse response, or none
    std::shared_ptr<FxResource> fx;   ///< delay and reverb blocks: the slot's effect
    BlockStart start;

    /** Whether the running state starts anew from `start` when the audio thread first runs
        this snapshot: `freshAfterRun` when the snapshot before it had been run, else
        `freshAfterSkip` (the block was also new in that snapshot, whose start never
        happened). */
    bool freshAfterRun = true;
    bool freshAfterSkip = true;
};

/** The snapshot of the chain the audio thread processes: the blocks of each lane in order
    and the alignment of the two branches. Built whole on the editing thread, swapped in under
    the engine's runtime lock and deleted on the editing thread.

    `predecessorRun` and `run` are read and written only under the runtime lock (the editing
    thread at the swap, the audio thread while it processes a chunk).
*/
struct ChainRuntime
{
    static constexpr int numLanes = 4;

    [[nodiscard]] bool isFresh (const BlockRuntime& entry) const noexcept
    {
        return predecessorRun ? entry.freshAfterRun : entry.freshAfterSkip;
    }

    std::array<std::vector<BlockRuntime>, numLanes> lanes; ///< index = kgm::Lane
    bool split = false;                                    ///< branch B holds a block
    int delayA = 0;                                        ///< samples, 0 .. 16383
    int delayB = 0;
    bool predecessorRun = true; ///< the snapshot this one replaced had been processed
    bool run = false;           ///< the audio thread has processed this snapshot
};
} // namespace kgm
