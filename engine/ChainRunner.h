#pragma once

#include "engine/ChainRuntime.h"
#include "engine/EqStage.h"
#include "engine/Settings.h"
#include "engine/SlotState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kgm
{
/** The running state of one block, kept per slot: its equaliser, the slot generation whose
    bands it took last, and its gain glides. It outlives runtime snapshots, so a block that
    stays in the chain across an edit carries on without a click. */
struct BlockState
{
    EqStage eq;
    int lastGeneration = 0;
    float levelRamp = 1.0f;
    float inputRamp = 1.0f;
    float eqLevelRamp = 1.0f;
    float onState = 1.0f; ///< 1 on, 0 off; for cab and eq blocks the start of the on/off crossfade
};

/** Runs the chain of a runtime snapshot at the processing rate: the four lanes in order,
    the branches side by side with their alignment, level and balance, and every block by its
    type (model, convolution, equaliser, delay, reverb) with its gains and on/off behaviour.

    prepare() and clearBranchRings() run on the editing thread and never while process()
    runs; process() runs on the audio thread, with the runtime lock held, and never
    allocates, locks or waits. Nothing non-finite leaves a block: a block whose output is
    not finite is silenced for that chunk and its memory cleared.
*/
class ChainRunner
{
public:
    static constexpr int numSlots = 24;
    static constexpr int ringSize = 16384;

    /** `slots` are the engine's settings records; they must outlive the runner. */
    explicit ChainRunner (const std::array<SlotState, numSlots>& slots);

    /** Sizes the scratch buffers for chunks of up to `maxLength` samples at
        `processingRate`, resets the branch gains and starts every block's state anew.
        Allocates. */
    void prepare (double processingRate, int maxLength);

    /** Zeroes the branch alignment lines. Editing thread, only while the published snapshot
        does not run the branches side by side (the audio thread then leaves the lines
        alone). */
    void clearBranchRings() noexcept;

    /** Processes `n` samples of the chain in place on `left` and `right` (longer calls than
        prepared run in pieces). Audio thread, runtime lock held. */
    void process (ChainRuntime& runtime, float* left, float* right, int n, const Settings& settings) noexcept;

    /** The running state of slot `id` (0 .. 23). Audio thread, or while it is not running. */
    [[nodiscard]] const BlockState& getState (int id) const noexcept { return states[(size_t) id]; }

    /** The largest chunk process() takes in one piece. */
    [[nodiscard]] int getCapacity() const noexcept { return capacity; }

private:
    void startFreshBlocks (ChainRuntime& runtime) noexcept;
    void runPiece (ChainRuntime& runtime, float* left, float* right, int n, const Settings& settings) noexcept;
    void mixBranches (const ChainRuntime& runtime, float* left, float* right, int n, const Settings& settings) noexcept;
    void processLane (const std::vector<BlockRuntime>& lane, float* left, float* right, int n, const Settings& settings) noexcept;
    void processAmp (const BlockRuntime& entry, BlockState& state, const SlotState& slot, float* left, float* right, int n, const Settings& settings) noexcept;
    void processFilterBlock (const BlockRuntime& entry, BlockState& state, const SlotState& slot, float* left, float* right, int n) noexcept;
    void processEffect (const BlockRuntime& entry, BlockState& state, const SlotState& slot, float* left, float* right, int n, const Settings& settings) noexcept;
    void equalise (BlockState& state, const SlotState& slot, bool eqBlock, float* left, float* right, int n) noexcept;

    float* scratch (int index) noexcept { return buffers[(size_t) index].data(); }

    const std::array<SlotState, numSlots>& slots;
    std::array<BlockState, numSlots> states;
    double rate = 48000.0;
    int capacity = 0;
    std::array<std::vector<float>, 6> buffers; // branch B left/right, model in/out (cab right/left), dry left/right
    std::array<std::vector<float>, 4> rings;   // branch A left/right, branch B left/right
    int ringWrite = 0;
    std::array<juce::SmoothedValue<float>, 4> branchGains; // A left, A right, B left, B right

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainRunner)
};
} // namespace kgm
