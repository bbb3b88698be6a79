/*
 * Runs one snapshot of the chain on the audio thread. process() starts the snapshot's new blocks
 * on its first chunk and cuts the call into pieces no longer than the scratch buffers; runPiece()
 * then sends each piece through front, the branches and back. Each block reads its settings from
 * the shared slot records and keeps its running state in states[] by slot id, so that state
 * survives snapshot swaps. Branch outputs meet through delay rings and gliding gains.
 */
#include "engine/ChainRunner.h"

#include "engine/BlockGainRamp.h"

#include <algorithm>
#include <cmath>

namespace kgm
{
namespace
{
// Indices into buffers. A cab reuses modelOut and modelIn as its left and right wet output, since
// only amps use the model buffers.
enum Scratch
{
    branchLeft = 0,
    branchRight,
    modelIn,
    modelOut,
    dryLeft,
    dryRight
};

// Masking by ringSize - 1 wraps ring indices, negative differences included, only because the size
// is a power of two.
constexpr int ringMask = ChainRunner::ringSize - 1;
static_assert ((ChainRunner::ringSize & ringMask) == 0, "the ring size is a power of two");

/** Whether every sample of both channels is finite: x - x is 0 for a finite x and NaN
    otherwise, and one NaN makes the sum NaN. */
bool allFinite (const float* left, const float* right, int n) noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += (left[i] - left[i]) + (right[i] - right[i]);
    return sum == 0.0f;
}

bool allFinite (const float* x, int n) noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += x[i] - x[i];
    return sum == 0.0f;
}

float branchGain (float dB) noexcept
{
    return blockGainFromDb (dB);
}
} // namespace

ChainRunner::ChainRunner (const std::array<SlotState, numSlots>& slotRecords)
    : slots (slotRecords)
{
    for (auto& ring : rings)
        ring.assign ((size_t) ringSize, 0.0f);
}

void ChainRunner::prepare (double processingRate, int maxLength)
{
    rate = processingRate;
    // At least 1, so process() always makes progress through its pieces.
    capacity = std::max (maxLength, 1);

    for (auto& buffer : buffers)
        buffer.assign ((size_t) capacity, 0.0f);

    for (auto& gain : branchGains)
    {
        // Branch level and balance changes glide over 30 ms, e.g. 1440 samples at 48 kHz.
        gain.reset ((int) std::floor (rate * 0.03));
        gain.setCurrentAndTargetValue (1.0f);
    }

    for (auto& state : states)
        state = BlockState {};

    clearBranchRings();
}

void ChainRunner::clearBranchRings() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    ringWrite = 0;
}

// Loads each block that is fresh in this snapshot with its start values, so it begins at its
// current settings with no glide; blocks carried over keep their state.
void ChainRunner::startFreshBlocks (ChainRuntime& runtime) noexcept
{
    for (const auto& lane : runtime.lanes)
    {
        for (const auto& entry : lane)
        {
            if (! runtime.isFresh (entry))
                continue;

            auto& state = states[(size_t) entry.id];
            state.eq.start (entry.start.eq, rate);
            state.lastGeneration = entry.start.generation;
            state.levelRamp = entry.start.levelGain;
            state.inputRamp = entry.start.inputGain;
            state.eqLevelRamp = entry.start.eqLevelGain;
            state.onState = entry.start.onState;
        }
    }

    // The flag makes process() call this only on the first chunk of a snapshot.
    runtime.run = true;
}

void ChainRunner::process (ChainRuntime& runtime, float* left, float* right, int n, const Settings& settings) noexcept
{
    if (capacity <= 0)
        return;

    if (! runtime.run)
        startFreshBlocks (runtime);

    // Pieces of at most capacity samples: capacity 512 and n = 1200 give 512, 512 and 176.
    for (int done = 0; done < n; done += capacity)
        runPiece (runtime, left + done, right + done, std::min (capacity, n - done), settings);
}

void ChainRunner::runPiece (ChainRuntime& runtime, float* left, float* right, int n, const Settings& settings) noexcept
{
    processLane (runtime.lanes[(size_t) Lane::front], left, right, n, settings);

    if (! runtime.split)
    {
        // Without a split, branch A runs straight on the front lane's output, with no mixing or
        // delay.
        processLane (runtime.lanes[(size_t) Lane::branchA], left, right, n, settings);
    }
    else
    {
        auto* bLeft = scratch (branchLeft);
        auto* bRight = scratch (branchRight);
        // Branch B gets a copy of the front output before branch A overwrites it in place.
        std::copy (left, left + n, bLeft);
        std::copy (right, right + n, bRight);

        processLane (runtime.lanes[(size_t) Lane::branchA], left, right, n, settings);
        processLane (runtime.lanes[(size_t) Lane::branchB], bLeft, bRight, n, settings);
        mixBranches (runtime, left, right, n, settings);
    }

    processLane (runtime.lanes[(size_t) Lane::back], left, right, n, settings);
}

void ChainRunner::mixBranches (const ChainRuntime& runtime, float* left, float* right, int n, const Settings& settings) noexcept
{
    auto* bLeft = scratch (branchLeft);
    auto* bRight = scratch (branchRight);
    auto* ringAL = rings[0].data();
    auto* ringAR = rings[1].data();
    auto* ringBL = rings[2].data();
    auto* ringBR = rings[3].data();

    // Each branch is delayed by the other's extra latency, so both reach the mix aligned.
    for (int i = 0; i < n; ++i)
    {
        // Each branch writes its newest sample and reads the one delayA or delayB samples older; a
        // delay of 0 reads back the sample just written, so that branch passes unchanged.
        const auto w = (ringWrite + i) & ringMask;
        ringAL[w] = left[i];
        ringAR[w] = right[i];
        ringBL[w] = bLeft[i];
        ringBR[w] = bRight[i];

        const auto ra = (w - runtime.delayA) & ringMask;
        const auto rb = (w - runtime.delayB) & ringMask;
        left[i] = ringAL[ra];
        right[i] = ringAR[ra];
        bLeft[i] = ringBL[rb];
        bRight[i] = ringBR[rb];
    }

    ringWrite = (ringWrite + n) & ringMask;

    const auto a = branchGain (settings.levelA);
    const auto b = branchGain (settings.levelB);
    // Balance only lowers the far side: pan 0.5 gives left 0.5 and right 1, and pan -1 gives left
    // 1 and right 0, each times the branch's level gain.
    branchGains[0].setTargetValue (std::min (1.0f - settings.panA, 1.0f) * a);
    branchGains[1].setTargetValue (std::min (1.0f + settings.panA, 1.0f) * a);
    branchGains[2].setTargetValue (std::min (1.0f - settings.panB, 1.0f) * b);
    branchGains[3].setTargetValue (std::min (1.0f + settings.panB, 1.0f) * b);

    for (int i = 0; i < n; ++i)
    {
        // All four glides step once per sample, so a change reaches its target over the reset
        // length whatever the chunk size.
        const auto aLeft = branchGains[0].getNextValue();
        const auto aRight = branchGains[1].getNextValue();
        const auto gbLeft = branchGains[2].getNextValue();
        const auto gbRight = branchGains[3].getNextValue();
        left[i] = gbLeft * bLeft[i] + aLeft * left[i];
        right[i] = gbRight * bRight[i] + aRight * right[i];
    }
}

void ChainRunner::processLane (const std::vector<BlockRuntime>& lane, float* left, float* right, int n, const Settings& settings) noexcept
{
    for (const auto& entry : lane)
    {
        auto& state = states[(size_t) entry.id];
        auto& slot = slots[(size_t) entry.id];

        // Take up new bands only when the writer is not in the middle of them; else later.
        if (const auto generation = slot.generation.load (std::memory_order_acquire); generation != state.lastGeneration)
        {
            // The slot records are held as const, but the lock must be entered to read the bands
            // consistently.
            auto& lock = const_cast<juce::SpinLock&> (slot.lock);

            // tryEnter() never waits; when it fails, lastGeneration stays old, so the next chunk
            // tries again.
            if (lock.tryEnter())
            {
                state.eq.setTargets (slot.eq);
                state.lastGeneration = generation;
                lock.exit();
            }
        }

        switch (entry.type)
        {
            case BlockType::amp:
                processAmp (entry, state, slot, left, right, n, settings);
                break;
            case BlockType::delay:
            case BlockType::reverb:
                processEffect (entry, state, slot, left, right, n, settings);
                break;
            case BlockType::cab:
            case BlockType::eq:
            default:
                processFilterBlock (entry, state, slot, left, right, n);
                break;
        }

        // A non-finite block output silences this chunk and clears the equaliser and effect
        // memory, so the NaN or infinity cannot carry into later chunks.
        if (! allFinite (left, right, n))
        {
            std::fill (left, left + n, 0.0f);
            std::fill (right, right + n, 0.0f);
            state.eq.clearMemory();

            if (entry.fx != nullptr)
                entry.fx->reset();
        }
    }
}

void ChainRunner::equalise (BlockState& state, const SlotState& slot, bool eqBlock, float* left, float* right, int n) noexcept
{
    state.eq.process (left, right, n);

    // Only amp and cab blocks have an equaliser level; an equaliser block's output level is its
    // block level.
    if (! eqBlock)
        applyGainRamp (state.eqLevelRamp, slot.eqLevelGain.load (std::memory_order_relaxed), left, right, n);
}

void ChainRunner::processAmp (const BlockRuntime& entry, BlockState& state, const SlotState& slot, float* left, float* right, int n, const Settings& settings) noexcept
{
    const auto on = slot.on.load (std::memory_order_relaxed);
    const auto eqActive = slot.eqActive.load (std::memory_order_relaxed);
    const auto eqPost = slot.eqPost.load (std::memory_order_relaxed);

    // When off, input gain and pre-equaliser are skipped, yet any model still runs and is passed
    // the on flag.
    if (on)
    {
        applyGainRamp (state.inputRamp, slot.inputGain.load (std::memory_order_relaxed), left, right, n);

        if (eqActive && ! eqPost)
            equalise (state, slot, false, left, right, n);
    }

    // With no model, or one that fits() rejects for this rate and length, the signal passes on
    // unchanged.
    if (auto* model = entry.nam.get(); model != nullptr && model->fits (rate, n))
    {
        auto* in = scratch (modelIn);
        auto* out = scratch (modelOut);

        for (int i = 0; i < n; ++i)
            in[i] = (left[i] + right[i]) * 0.5f;

        model->process (in, out, n, on);

        if (on)
        {
            // With normalize on and a known loudness, output is scaled towards -18: a loudness of
            // -10 gives 10^(-8/20), about 0.40.
            if (settings.normalize && model->info.hasLoudness)
                juce::FloatVectorOperations::multiply (out, (float) std::pow (10.0, (-18.0 - model->info.loudness) / 20.0), n);

            // Checked separately, so a bad model output is dropped before the post-equaliser and
            // level gain see it.
            if (! allFinite (out, n))
                std::fill (out, out + n, 0.0f);
        }

        std::copy (out, out + n, left);
        std::copy (out, out + n, right);
    }

    if (on)
    {
        state.onState = 1.0f;

        if (eqActive && eqPost)
            equalise (state, slot, false, left, right, n);

        applyGainRamp (state.levelRamp, slot.levelGain.load (std::memory_order_relaxed), left, right, n);
    }
    else
    {
        // Off: no post-equaliser or level gain; the glides keep their last values for when the
        // block comes back.
        state.onState = 0.0f;
    }
}

void ChainRunner::processFilterBlock (const BlockRuntime& entry, BlockState& state, const SlotState& slot, float* left, float* right, int n) noexcept
{
    const auto on = slot.on.load (std::memory_order_relaxed);
    const auto target = on ? 1.0f : 0.0f;

    // Off and fully faded out: the block is bypassed and costs nothing.
    if (! on && state.onState <= 0.0f)
        return;

    // Everything that is not a cab is treated as an equaliser block, whose equaliser is always
    // used and always runs post.
    const auto eqBlock = entry.type != BlockType::cab;
    const auto eqActive = eqBlock || slot.eqActive.load (std::memory_order_relaxed);
    const auto eqPost = eqBlock || slot.eqPost.load (std::memory_order_relaxed);
    // A crossfade runs for one chunk whenever on/off changed; the dry input is saved for it.
    const auto crossfade = std::abs (target - state.onState) > 1.0e-6f;

    auto* dryL = scratch (dryLeft);
    auto* dryR = scratch (dryRight);

    if (crossfade)
    {
        std::copy (left, left + n, dryL);
        std::copy (right, right + n, dryR);
    }

    applyGainRamp (state.inputRamp, slot.inputGain.load (std::memory_order_relaxed), left, right, n);

    if (eqActive && ! eqPost)
        equalise (state, slot, eqBlock, left, right, n);

    if (entry.type == BlockType::cab)
    {
        // The response is used only when its rate is within 0.5 Hz of the processing rate;
        // otherwise the cab passes its input on with only gains and equaliser.
        if (auto* ir = entry.ir.get(); ir != nullptr && ir->convolver != nullptr && std::abs (ir->rate - rate) <= 0.5)
        {
            auto* wetL = scratch (modelOut);
            auto* wetR = scratch (modelIn);
            std::fill (wetL, wetL + n, 0.0f);
            std::fill (wetR, wetR + n, 0.0f);
            ir->convolver->process (left, right, wetL, wetR, n);
            std::copy (wetL, wetL + n, left);
            std::copy (wetR, wetR + n, right);
        }
    }

    if (eqActive && eqPost)
        equalise (state, slot, eqBlock, left, right, n);

    applyGainRamp (state.levelRamp, slot.levelGain.load (std::memory_order_relaxed), left, right, n);

    // Glides from dry to processed over the chunk: switching off with n = 4 gives f = 0.75, 0.5,
    // 0.25, 0, ending fully dry.
    if (crossfade)
    {
        const auto from = state.onState;
        const auto step = (target - from) / (float) n;

        for (int k = 0; k < n; ++k)
        {
            const auto f = from + step * (float) (k + 1);
            left[k] = dryL[k] + (left[k] - dryL[k]) * f;
            right[k] = dryR[k] + (right[k] - dryR[k]) * f;
        }

        state.onState = target;
    }
}

void ChainRunner::processEffect (const BlockRuntime& entry, BlockState& state, const SlotState& slot, float* left, float* right, int n, const Settings& settings) noexcept
{
    auto* fx = entry.fx.get();

    // Without an effect, or at another rate, the block passes the signal unchanged.
    if (fx == nullptr || std::abs (fx->rate - rate) > 0.5)
        return;

    const auto on = slot.on.load (std::memory_order_relaxed);

    // An effect that is off rings out its tail and costs nothing after a second of silence.
    if (! on && (double) fx->getSilentSamples() > fx->rate)
        return;

    // While off, the input and level gains glide to 1, so the tail leaves unscaled by the block's
    // settings.
    applyGainRamp (state.inputRamp, on ? slot.inputGain.load (std::memory_order_relaxed) : 1.0f, left, right, n);

    std::array<float, Block::numFxValues> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = slot.fx[i].load (std::memory_order_relaxed);

    const auto onTarget = on ? 1.0f : 0.0f;

    if (entry.type == BlockType::reverb)
        fx->reverb.process (left, right, n, values.data(), onTarget);
    else
        fx->delay.process (left, right, n, values.data(), settings.bpm, onTarget);

    applyGainRamp (state.levelRamp, on ? slot.levelGain.load (std::memory_order_relaxed) : 1.0f, left, right, n);
    state.onState = onTarget;
}
} // namespace kgm
