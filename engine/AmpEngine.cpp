#include "engine/AmpEngine.h"

#include "engine/BlockGainRamp.h"
#include "engine/FxParams.h"
#include "services/Translation.h"
#include "services/UntrustedText.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace kgm
{
/** What the engine shares with its background jobs and posted results, so that they can
    outlive it: the editing mutex, the alive flag and the processing format the loader reads. */
struct AmpEngine::Shared
{
    std::recursive_mutex editLock;
    std::atomic<bool> alive { true };
    std::atomic<int> prepareGeneration { 0 };
    std::atomic<double> modelRate { chainRate };
    std::atomic<int> modelBlock { 512 };
};

namespace
{
using EditLock = std::lock_guard<std::recursive_mutex>;

constexpr int numLanes = ChainRuntime::numLanes;
constexpr int maxBranchDelay = ChainRunner::ringSize - 1;

/** A lane as an index 0 .. 3; any other value is the back lane (as kgm::laneName shows it). */
int laneIndex (Lane lane) noexcept
{
    const auto index = (int) lane;
    return index >= 0 && index < numLanes ? index : (int) Lane::back;
}

bool isEffect (BlockType type) noexcept
{
    return type == BlockType::delay || type == BlockType::reverb;
}

float gainFromDb (float dB, float silenceDb) noexcept
{
    return dB > silenceDb ? (float) std::pow (10.0, dB / 20.0) : 0.0f;
}

/** The response, made again for `rate` when it was made for a rate more than 0.5 Hz away;
    none once `keepGoing` (optional) turns false during that. */
std::shared_ptr<IrResource> fitToRate (std::shared_ptr<IrResource> response, double rate, const std::atomic<bool>* keepGoing = nullptr)
{
    if (response != nullptr && std::abs (response->rate - rate) > 0.5)
        return makeIrResource (response->ir, response->irRate, response->info, rate, keepGoing);

    return response;
}

/** Whether the chain's resources were made for `rate` and every delay and reverb block has its
    effect: then putting the chain in place makes nothing. */
bool isMadeFor (const AmpEngine::DecodedChain& chain, double rate) noexcept
{
    if (chain.rate != rate)
        return false;

    for (const auto& block : chain.blocks)
    {
        if (! isEffect (block.type) || block.id < 0 || block.id >= AmpEngine::maxBlocks)
            continue;

        const auto& effect = chain.effects[(size_t) block.id];

        if (effect == nullptr || effect->type != block.type)
            return false;
    }

    return true;
}

/** Makes what the chain lacks for `rate`: each delay and reverb block's effect with its lines
    (again when it was made for another rate), and each response made again when it was made
    for a rate more than 0.5 Hz away. Stops between two resources, marking the chain stopped,
    once `keepGoing` (when given) turns false. Allocates; frees the resources it replaces. */
void makeResources (AmpEngine::DecodedChain& chain, double rate, const std::atomic<bool>* keepGoing)
{
    for (const auto& block : chain.blocks)
    {
        if (keepGoing != nullptr && ! keepGoing->load())
        {
            chain.stopped = true;
            return;
        }

        if (block.id < 0 || block.id >= AmpEngine::maxBlocks)
            continue;

        const auto slot = (size_t) block.id;

        if (isEffect (block.type))
        {
            auto& effect = chain.effects[slot];

            if (effect == nullptr || effect->type != block.type || effect->rate != rate)
                effect = makeFxResource (block.type, rate);
        }
        else if (block.type == BlockType::cab)
        {
            chain.responses[slot] = fitToRate (std::move (chain.responses[slot]), rate);
        }
    }

    chain.rate = rate;
}
} // namespace

//==============================================================================
AmpEngine::AmpEngine()
    : shared (std::make_shared<Shared>())
    , runtime (std::make_unique<Runtime>())
    , runner (std::make_unique<ChainRunner> (slots))
    , loader (std::make_unique<LoaderThread> ("Kragmoor Laden"))
{
    inputGain.reset ((int) std::floor (hostRate.load() * 0.03));
    gate.prepare (hostRate.load());
}

AmpEngine::~AmpEngine()
{
    {
        const EditLock edit (shared->editLock);
        shared->alive = false;
    }

    // Queued loads are dropped; a running one finishes on its own and finds `alive` false.
    loader.reset();

    std::unique_ptr<Runtime> oldRuntime;
    {
        const juce::SpinLock::ScopedLockType lock (runtimeLock);
        oldRuntime = std::move (runtime);
    }
}

//==============================================================================
double AmpEngine::getModelRate() const noexcept
{
    return shared->modelRate.load();
}

int AmpEngine::getModelBlock() const noexcept
{
    return shared->modelBlock.load();
}

bool AmpEngine::hasResamplerPair() const
{
    const EditLock edit (shared->editLock);
    return resamplers != nullptr;
}

AmpEngine::ChainCopy AmpEngine::copyChain() const
{
    const EditLock edit (shared->editLock);
    ChainCopy copy { blocks, pendingPath, lowLatency, heldChoice, blockNumber, wholeChains };

    // A load on its way is the newest choice, unless it only brings back a new chain's file.
    for (size_t i = 0; i < (size_t) maxBlocks; ++i)
        if (loading[i].load() && ! restoring[i])
            copy.fileChoice[i] = loadGeneration[i];

    return copy;
}

std::vector<Block> AmpEngine::getBlocks() const
{
    const EditLock edit (shared->editLock);
    return blocks;
}

std::optional<Block> AmpEngine::getBlock (int id) const
{
    const EditLock edit (shared->editLock);

    if (const auto* block = findBlock (id))
        return *block;

    return std::nullopt;
}

bool AmpEngine::isLowLatency() const
{
    const EditLock edit (shared->editLock);
    return lowLatency;
}

void AmpEngine::callOnChange()
{
    if (onChange)
        onChange();
}

Block* AmpEngine::findBlock (int id) noexcept
{
    for (auto& block : blocks)
        if (block.id == id)
            return &block;

    return nullptr;
}

const Block* AmpEngine::findBlock (int id) const noexcept
{
    for (const auto& block : blocks)
        if (block.id == id)
            return &block;

    return nullptr;
}

//==============================================================================
void AmpEngine::prepare (double sampleRate, int maxBlockSize)
{
    const EditLock edit (shared->editLock);

    ++shared->prepareGeneration;
    hostRate = sampleRate;
    maxBlock = std::max (maxBlockSize, 16);

    const auto hostBlock = maxBlock.load();
    const auto resampled = std::abs (sampleRate - chainRate) > 0.5;
    const auto modelRate = resampled ? chainRate : sampleRate;
    const auto modelBlock = resampled ? (int) std::ceil ((double) hostBlock * chainRate / sampleRate) + 2 : hostBlock;
    shared->modelRate = modelRate;
    shared->modelBlock = modelBlock;

    // Nothing of the chain may run while its resources are prepared again: the snapshot goes
    // first, and the rebuild at the end starts every block's running state anew.
    std::unique_ptr<Runtime> oldRuntime;
    {
        const juce::SpinLock::ScopedLockType lock (runtimeLock);
        oldRuntime = std::move (runtime);
    }
    oldRuntime.reset();

    const auto workLength = std::max (hostBlock, modelBlock);
    for (auto& buffer : work)
        buffer.assign ((size_t) workLength, 0.0f);

    // Host chunks never exceed the block the resampling pair is prepared for, so its 48 kHz
    // side never exceeds the work buffers (a longer host block is cut into such chunks).
    chunkLength = hostBlock;
    runner->prepare (modelRate, workLength);

    auto pair = makeResamplerPair (sampleRate, hostBlock, lowLatency);
    {
        const juce::SpinLock::ScopedLockType lock (runtimeLock);
        std::swap (resamplers, pair);
    }
    pair.reset();

    inputGain.reset ((int) std::floor (sampleRate * 0.03));
    output.prepare (sampleRate);
    gate.prepare (sampleRate);
    gap.reset();

    for (auto& resource : namResources)
    {
        if (resource == nullptr)
            continue;

        try
        {
            resource->prepare (modelRate, modelBlock);
        }
        catch (const std::exception&)
        {
            resource.reset(); // out of memory: the block plays without its model
        }
    }

    for (auto& resource : irResources)
        resource = fitToRate (std::move (resource), modelRate);

    for (auto& resource : fxResources)
        if (resource != nullptr)
            resource->prepare (modelRate);

    rebuild();
    latencyChanged = true;
}

void AmpEngine::setLowLatency (bool shouldBeLowLatency)
{
    const EditLock edit (shared->editLock);

    if (shouldBeLowLatency == lowLatency)
        return;

    lowLatency = shouldBeLowLatency;
    auto pair = makeResamplerPair (hostRate.load(), maxBlock.load(), lowLatency);
    {
        const juce::SpinLock::ScopedLockType lock (runtimeLock);
        std::swap (resamplers, pair);
    }
    pair.reset();
    rebuild();
}

//==============================================================================
void AmpEngine::rebuild()
{
    auto next = std::make_unique<Runtime>();
    std::array<int, numLanes> laneLatency {};

    for (const auto& block : blocks)
    {
        if (! isSlot (block.id))
            continue;

        BlockRuntime entry;
        entry.id = block.id;
        entry.type = block.type;

        const auto id = (size_t) block.id;
        const auto lane = laneIndex (block.lane);

        if (block.type == BlockType::amp)
            entry.nam = namResources[id];
        else if (block.type == BlockType::cab)
            entry.ir = irResources[id];
        else if (isEffect (block.type))
            entry.fx = fxResources[id];

        auto& slot = slots[id];
        {
            const juce::SpinLock::ScopedLockType lock (slot.lock);
            entry.start.eq = slot.eq;
            entry.start.generation = slot.generation.load();
        }
        entry.start.levelGain = slot.levelGain.load();
        entry.start.inputGain = slot.inputGain.load();
        entry.start.eqLevelGain = slot.eqLevelGain.load();
        entry.start.onState = slot.on.load() ? 1.0f : 0.0f;

        if (entry.nam != nullptr && entry.nam->resampler != nullptr)
            laneLatency[(size_t) lane] += entry.nam->resamplerLatency;

        next->lanes[(size_t) lane].push_back (std::move (entry));
    }

    const auto latencyA = laneLatency[(size_t) Lane::branchA];
    const auto latencyB = laneLatency[(size_t) Lane::branchB];
    next->split = ! next->lanes[(size_t) Lane::branchB].empty();

    if (next->split)
    {
        next->delayA = std::clamp (latencyB - latencyA, 0, maxBranchDelay);
        next->delayB = std::clamp (latencyA - latencyB, 0, maxBranchDelay);
    }

    const auto branch = next->split && latencyA < latencyB ? latencyB : latencyA;
    const auto chainSamples = laneLatency[(size_t) Lane::front] + branch + laneLatency[(size_t) Lane::back];
    const auto total = (resamplers != nullptr ? resamplers->latency : 0)
                       + (int) std::nearbyint ((double) chainSamples * hostRate.load() / shared->modelRate.load());

    // Blocks that stay (same id and type) keep their running state, which lives per slot in
    // the runner; new ones start from their entry. Worked out here, so the swap below is all
    // the lock covers. The old snapshot's structure is never changed, so it is read freely.
    for (auto& lane : next->lanes)
    {
        for (auto& entry : lane)
        {
            const BlockRuntime* before = nullptr;

            if (runtime != nullptr)
                for (const auto& oldLane : runtime->lanes)
                    for (const auto& oldEntry : oldLane)
                        if (oldEntry.id == entry.id && oldEntry.type == entry.type)
                            before = &oldEntry;

            entry.freshAfterRun = before == nullptr;
            entry.freshAfterSkip = before == nullptr || runtime->isFresh (*before);
        }
    }

    // The alignment lines start from silence when the branches begin to run side by side;
    // the audio thread leaves them alone until then.
    if (next->split && (runtime == nullptr || ! runtime->split))
        runner->clearBranchRings();

    {
        const juce::SpinLock::ScopedLockType lock (runtimeLock);
        next->predecessorRun = runtime == nullptr || runtime->run;
        std::swap (runtime, next);
    }

    next.reset(); // the old snapshot, and resources only it held, go here on the editing thread

    if (latency.exchange (total) != total)
        latencyChanged = true;

    callOnChange();
}

//==============================================================================
void AmpEngine::publish (const Block& block)
{
    if (! isSlot (block.id))
        return;

    auto& slot = slots[(size_t) block.id];
    {
        const juce::SpinLock::ScopedLockType lock (slot.lock);
        slot.eq = block.eq;
    }

    const auto eqBlock = block.type == BlockType::eq;
    const auto builtInEq = block.type == BlockType::amp || block.type == BlockType::cab;

    slot.on = block.on;
    slot.levelGain = blockGainFromDb (block.level);
    slot.inputGain = blockGainFromDb (block.input);
    slot.eqLevelGain = blockGainFromDb (block.eqLevel);
    slot.eqActive = eqBlock || (builtInEq && block.eqOn);
    slot.eqPost = eqBlock || block.eqPost;

    for (size_t i = 0; i < slot.fx.size(); ++i)
        slot.fx[i].store (block.fx[i]);

    ++slot.generation;
}

void AmpEngine::publishSlot (const Block& block)
{
    const EditLock edit (shared->editLock);
    publish (block);
}

//==============================================================================
int AmpEngine::addBlock (BlockType type, Lane lane, int indexInLane)
{
    const EditLock edit (shared->editLock);

    const auto id = freeId();
    if (id < 0)
        return -1;

    Block block;
    block.id = id;
    block.type = type;
    block.lane = (Lane) laneIndex (lane);
    block.eq = defaultEqFor (type);

    if (isEffect (type))
    {
        block.fx = defaultFxValues (type == BlockType::reverb);
        block.eqOn = false;
    }

    const auto slot = (size_t) id;
    namResources[slot].reset();
    irResources[slot].reset();
    fxResources[slot] = isEffect (type) ? makeFxResource (type, shared->modelRate.load()) : nullptr;
    takeChoiceAtOnce (slot);
    blockNumber[slot] = ++blocksPlaced;

    blocks.insert (blocks.begin() + positionFor (block.lane, indexInLane), block);
    publish (block);
    rebuild();
    return id;
}

void AmpEngine::removeBlock (int id)
{
    const EditLock edit (shared->editLock);

    blocks.erase (std::remove_if (blocks.begin(), blocks.end(), [id] (const Block& b)
                                  { return b.id == id; }),
                  blocks.end());

    if (isSlot (id))
        takeChoiceAtOnce ((size_t) id);

    rebuild();

    if (isSlot (id))
    {
        // The new snapshot no longer holds them: they are freed here.
        namResources[(size_t) id].reset();
        irResources[(size_t) id].reset();
        fxResources[(size_t) id].reset();
    }
}

int AmpEngine::duplicateBlock (int id)
{
    const EditLock edit (shared->editLock);

    const auto* found = findBlock (id);
    if (found == nullptr)
        return -1;

    const auto source = *found;
    int ahead = 0;

    for (const auto& block : blocks)
    {
        if (&block == found)
            break;
        if (laneIndex (block.lane) == laneIndex (source.lane))
            ++ahead;
    }

    const auto copyId = addBlock (source.type, source.lane, ahead + 1);
    if (copyId < 0)
        return -1;

    auto* copy = findBlock (copyId);
    *copy = source;
    copy->id = copyId;
    copy->lane = (Lane) laneIndex (source.lane);
    copy->file = {};
    publish (*copy);
    rebuild();

    // The copy loads the source's file again in the background, as any load into a block does.
    if (source.file.isNotEmpty())
    {
        const auto path = juce::File (source.file).getFullPathName();

        if (source.type == BlockType::amp)
            queueModelLoad (copyId, path, source.quality, {});
        else if (source.type == BlockType::cab)
            queueResponseLoad (copyId, path, {});
    }

    return copyId;
}

void AmpEngine::moveBlock (int id, Lane lane, int indexInLane)
{
    const EditLock edit (shared->editLock);

    const auto found = std::find_if (blocks.begin(), blocks.end(), [id] (const Block& b)
                                     { return b.id == id; });
    if (found == blocks.end())
        return;

    const auto oldLane = laneIndex (found->lane);
    int indexInOldLane = 0;

    for (auto it = blocks.begin(); it != found; ++it)
        if (laneIndex (it->lane) == oldLane)
            ++indexInOldLane;

    auto block = *found;
    blocks.erase (found);
    block.lane = (Lane) laneIndex (lane);

    // The index counts the lane as it stood with the block still in it.
    auto index = indexInLane;
    if (laneIndex (block.lane) == oldLane && indexInOldLane < index)
        --index;

    blocks.insert (blocks.begin() + positionFor (block.lane, index), block);
    rebuild();
}

void AmpEngine::setChain (const std::vector<Block>& newBlocks)
{
    auto chain = decodeChain (newBlocks, shared->modelRate.load());
    (void) setDecodedChain (chain);
} // what the new chain replaced is freed here, after the editing mutex

AmpEngine::DecodedChain AmpEngine::decodeChain (const std::vector<Block>& newBlocks, double processingRate, const std::atomic<bool>* keepGoing)
{
    DecodedChain chain;
    std::array<bool, maxBlocks> seen {};

    for (const auto& candidate : newBlocks)
    {
        if (! isSlot (candidate.id) || seen[(size_t) candidate.id])
            continue;

        seen[(size_t) candidate.id] = true;
        chain.blocks.push_back (candidate);

        if (keepGoing != nullptr && ! keepGoing->load())
        {
            chain.stopped = true;
            continue;
        }

        // A response that fails to decode leaves its block without a file, as a failed load does.
        if (candidate.type == BlockType::cab && candidate.file.isNotEmpty())
            (void) loadImpulseResponse (juce::File (candidate.file), processingRate, chain.responses[(size_t) candidate.id], keepGoing);
    }

    // The delay lines and reverbs are made here too, so that putting the chain in place only
    // swaps (two dozen delays take half a second to allocate and clear).
    if (! chain.stopped)
        makeResources (chain, processingRate, keepGoing);

    if (keepGoing != nullptr && ! keepGoing->load())
        chain.stopped = true;

    return chain;
}

AmpEngine::ChainCopy AmpEngine::setDecodedChain (DecodedChain& chain, const KeepLive& keepLive)
{
    // A prepare() for another processing rate may have come since the chain was decoded: its
    // resources are made again for the engine's rate here, without the editing mutex. Should
    // prepare() change the rate once more meanwhile, the chain goes round again; after a few
    // rounds they are made under the mutex, where the rate cannot change.
    constexpr int roundsWithoutTheMutex = 3;

    for (int round = 1;; ++round)
    {
        if (const auto rate = shared->modelRate.load(); ! isMadeFor (chain, rate))
            makeResources (chain, rate, nullptr);

        const EditLock edit (shared->editLock);
        const auto rate = shared->modelRate.load();

        if (! isMadeFor (chain, rate))
        {
            if (round < roundsWithoutTheMutex)
                continue;

            makeResources (chain, rate, nullptr);
        }

        return putInPlace (chain, keepLive);
    }
}

AmpEngine::ChainCopy AmpEngine::putInPlace (DecodedChain& chain, const KeepLive& keepLive)
{
    // How the new chain meets the live one, decided on the chain as it stands now.
    auto next = std::move (chain.blocks);
    std::array<bool, maxBlocks> decoded {};

    for (const auto& block : next)
        if (isSlot (block.id))
            decoded[(size_t) block.id] = true;

    LiveOrigins origin;
    origin.fill (-1);

    if (keepLive)
        origin = keepLive (copyChain(), next); // the editing mutex is recursive

    std::array<bool, maxBlocks> seen {};
    next.erase (std::remove_if (next.begin(), next.end(), [&seen] (const Block& b)
                                { return ! isSlot (b.id) || std::exchange (seen[(size_t) b.id], true); }),
                next.end());

    const auto inNext = [&next] (int id)
    {
        const auto found = std::find_if (next.begin(), next.end(), [id] (const Block& b)
                                         { return b.id == id; });
        return found != next.end() ? &*found : nullptr;
    };

    // The slots whose live file stays: a slot's resources fit only a block of their own type.
    std::array<bool, maxBlocks> keep {};

    for (int id = 0; id < maxBlocks; ++id)
    {
        const auto* live = origin[(size_t) id] == id ? findBlock (id) : nullptr;
        auto* same = inNext (id);
        keep[(size_t) id] = live != nullptr && same != nullptr && same->type == live->type;

        if (! keep[(size_t) id])
            continue;

        // Should the load on its way fail, the new block's own file stands after all.
        if (loading[(size_t) id].load() && (same->file != live->file || same->missingFile != live->missingFile))
            fallbacks[(size_t) id] = { loadGeneration[(size_t) id], same->file, same->missingFile, same->missingTitle };

        same->file = live->file;
        same->missingFile = live->missingFile;
        same->missingTitle = live->missingTitle;

        // A capture kept under the new block's settings runs at its size.
        if (auto& model = namResources[(size_t) id]; model != nullptr && model->slimmable != nullptr && same->quality != live->quality)
            model->slimmable->setSize ((double) same->quality);
    }

    // A live delay or reverb that the new chain takes into another slot keeps running there,
    // unless its own slot keeps it: it was not in the read, so nothing was made for it.
    std::array<int, maxBlocks> carriedFrom;
    carriedFrom.fill (-1);
    std::array<bool, maxBlocks> carriedAway {};

    for (int id = 0; id < maxBlocks; ++id)
    {
        const auto from = origin[(size_t) id];

        if (from == id || ! isSlot (from) || keep[(size_t) from] || carriedAway[(size_t) from])
            continue;

        const auto* live = findBlock (from);
        const auto* moved = inNext (id);

        if (live != nullptr && moved != nullptr && isEffect (moved->type) && moved->type == live->type && fxResources[(size_t) from] != nullptr)
        {
            carriedFrom[(size_t) id] = from;
            carriedAway[(size_t) from] = true;
        }
    }

    blocks.clear();
    ++wholeChains;

    for (size_t i = 0; i < (size_t) maxBlocks; ++i)
    {
        if (keep[i])
            continue;

        takeChoiceAtOnce (i);
        blockNumber[i] = ++blocksPlaced;
    }

    std::vector<std::pair<int, juce::String>> models; // the new amp blocks' files, in the given order
    std::array<juce::String, maxBlocks> responsePaths;

    for (const auto& candidate : next)
    {
        auto block = candidate;
        block.lane = (Lane) laneIndex (candidate.lane);

        if (! keep[(size_t) block.id])
        {
            if (block.file.isNotEmpty())
            {
                const auto path = juce::File (block.file).getFullPathName();

                if (block.type == BlockType::amp)
                    models.emplace_back (block.id, path);
                else if (block.type == BlockType::cab)
                    responsePaths[(size_t) block.id] = path;
            }

            block.file = {};
        }

        const auto position = std::find_if (blocks.begin(), blocks.end(), [&block] (const Block& b)
                                            { return laneIndex (b.lane) > laneIndex (block.lane); });
        blocks.insert (position, block);
    }

    for (const auto& block : blocks)
        publish (block);

    decltype (fxResources) newEffects;
    decltype (namResources) keptModels;
    decltype (irResources) keptResponses;

    for (const auto& block : blocks)
    {
        const auto slot = (size_t) block.id;

        if (keep[slot])
        {
            newEffects[slot] = fxResources[slot];
            keptModels[slot] = namResources[slot];
            keptResponses[slot] = irResources[slot];
        }
        else if (isEffect (block.type))
        {
            if (carriedFrom[slot] >= 0)
                newEffects[slot] = fxResources[(size_t) carriedFrom[slot]];
            else if (auto& made = chain.effects[slot]; made != nullptr && made->type == block.type)
                newEffects[slot] = std::move (made); // made for this rate (isMadeFor())
            else
                newEffects[slot] = makeFxResource (block.type, shared->modelRate.load()); // one keepLive added with no live effect to carry on
        }
    }

    auto oldEffects = std::exchange (fxResources, newEffects);
    auto oldModels = std::exchange (namResources, keptModels);
    auto oldResponses = std::exchange (irResources, keptResponses);

    for (auto& block : blocks)
    {
        const auto slot = (size_t) block.id;

        if (! keep[slot] && block.type == BlockType::cab && chain.responses[slot] != nullptr && responsePaths[slot].isNotEmpty())
            (void) installResponse (block, responsePaths[slot], std::move (chain.responses[slot]));
    }

    // A cab that keepLive added was not decoded: its response loads in the background, as a
    // model does.
    for (const auto& block : blocks)
        if (! keep[(size_t) block.id] && ! decoded[(size_t) block.id] && responsePaths[(size_t) block.id].isNotEmpty())
            queueResponseLoad (block.id, responsePaths[(size_t) block.id], {});

    rebuild();

    // The new snapshot holds none of them; they are freed where the caller lets the chain go,
    // after the locks it holds (freeing two dozen delay lines takes a while). A slot that kept
    // its live block hands back what was made for it instead.
    for (size_t slot = 0; slot < (size_t) maxBlocks; ++slot)
    {
        if (keep[slot])
        {
            chain.replaced.effects[slot] = std::move (chain.effects[slot]);
            chain.replaced.responses[slot] = std::move (chain.responses[slot]);
            continue;
        }

        if (! carriedAway[slot])
            chain.replaced.effects[slot] = std::move (oldEffects[slot]);

        chain.replaced.models[slot] = std::move (oldModels[slot]);
        chain.replaced.responses[slot] = std::move (oldResponses[slot]);
    }

    for (const auto& [id, path] : models)
        if (const auto* block = findBlock (id))
            queueModelLoad (id, path, block->quality, {});

    return copyChain();
}

//==============================================================================
void AmpEngine::loadFile (int id, const juce::File& file, LoadCallback done)
{
    const auto path = file.getFullPathName();
    const auto slot = (size_t) id;
    LoadResult result;

    {
        const EditLock edit (shared->editLock);

        auto* block = findBlock (id);

        if (block == nullptr || ! isSlot (id))
        {
            result = { LoadResult::Outcome::failed, i18n::tr ("Block fehlt") };
        }
        else if (path.isEmpty())
        {
            takeChoiceAtOnce (slot);
            block->file = {};
            block->missingFile = {};
            block->missingTitle = {};

            auto oldModel = std::move (namResources[slot]);
            auto oldResponse = std::move (irResources[slot]);
            rebuild();
            oldModel.reset();
            oldResponse.reset();
        }
        else if (block->type == BlockType::amp)
        {
            queueModelLoad (id, path, block->quality, std::move (done));
            return;
        }
        else if (block->type == BlockType::cab)
        {
            queueResponseLoad (id, path, std::move (done));
            return;
        }
        else
        {
            result = { LoadResult::Outcome::failed, i18n::tr ("Ein EQ-Block hat keine Datei") };
        }
    }

    if (done)
        done (result);
}

void AmpEngine::takeChoiceAtOnce (size_t slot) noexcept
{
    heldChoice[slot] = ++loadGeneration[slot];
    loading[slot] = false;
    restoring[slot] = false;
    pendingPath[slot] = {};
}

int AmpEngine::beginLoad (size_t slot, const juce::String& path, Restores restores)
{
    const auto generation = ++loadGeneration[slot];
    loading[slot] = true;
    restoring[slot] = restores == Restores::yes;
    pendingPath[slot] = path;
    return generation;
}

void AmpEngine::queueModelLoad (int id, const juce::String& path, float quality, LoadCallback done, Restores restores)
{
    const auto generation = beginLoad ((size_t) id, path, restores);
    callOnChange();

    // The job touches nothing of the engine but `shared`, so it can outlive it.
    loader->add ([this, link = shared, file = juce::File (path), quality, id, path, generation, done = std::move (done)]() mutable
                 {
        if (! link->alive)
            return;

        NamLoad load;

        // A prepare() during the load changes the processing format: load again for it.
        for (;;)
        {
            const auto before = link->prepareGeneration.load();
            load = loadNamResource (file, quality, link->modelRate.load(), link->modelBlock.load(), &link->alive);

            if (load.resource == nullptr || link->prepareGeneration.load() == before || ! link->alive)
                break;
        }

        if (! link->alive)
            return;

        juce::MessageManager::callAsync ([engine = this, link, id, path, generation, load = std::move (load), done = std::move (done)]() mutable
                                         {
            // Held through the callback too, so the engine cannot go away while its caller
            // hears of the result.
            const EditLock delivery (link->editLock);

            if (! link->alive)
                return; // the engine is gone: nothing to install, nobody to tell

            LoadResult result;
            engine->deliverModel (id, path, generation, std::move (load), result);

            if (done)
                done (result); }); });
}

void AmpEngine::queueResponseLoad (int id, const juce::String& path, LoadCallback done, Restores restores)
{
    const auto generation = beginLoad ((size_t) id, path, restores);
    callOnChange();

    // As a model job: it touches nothing of the engine but `shared`, so it can outlive it, and
    // the reading stops as soon as the engine is gone.
    loader->add ([this, link = shared, file = juce::File (path), id, path, generation, done = std::move (done)]() mutable
                 {
        if (! link->alive)
            return;

        std::shared_ptr<IrResource> response;
        auto error = loadImpulseResponse (file, link->modelRate.load(), response, &link->alive);

        // A prepare() for another rate during the read: made again for it here, not on the
        // message thread.
        response = fitToRate (std::move (response), link->modelRate.load(), &link->alive);

        if (! link->alive)
            return;

        juce::MessageManager::callAsync ([engine = this, link, id, path, generation, response = std::move (response), error = std::move (error), done = std::move (done)]() mutable
                                         {
            const EditLock delivery (link->editLock);

            if (! link->alive)
                return; // the engine is gone: nothing to install, nobody to tell

            LoadResult result;
            engine->deliverResponse (id, path, generation, std::move (response), error, result);

            if (done)
                done (result); }); });
}

Block* AmpEngine::acceptDelivery (int id, int generation, BlockType type, bool made, const juce::String& error, LoadResult& result)
{
    const auto slot = (size_t) id;

    if (loadGeneration[slot] != generation)
    {
        // A newer load, an unload, a removal or a new chain came first: drop the result.
        result.outcome = LoadResult::Outcome::superseded;
        return nullptr;
    }

    loading[slot] = false;
    pendingPath[slot] = {};

    auto* block = findBlock (id);

    if (! made || block == nullptr || block->type != type)
    {
        // A failed load keeps what the block held before (or what a new chain brought meanwhile);
        // the interface still learns that the block no longer loads.
        restoring[slot] = false;

        if (! made && block != nullptr && block->type == type)
            keepOrFallBack (*block, generation);

        callOnChange();
        result.outcome = made ? LoadResult::Outcome::superseded : LoadResult::Outcome::failed;
        result.error = made ? juce::String() : error;
        return nullptr;
    }

    return block;
}

void AmpEngine::noteHeld (size_t slot, int generation) noexcept
{
    // A choice of its own is what the slot now holds; a file brought back is not.
    if (! std::exchange (restoring[slot], false))
        heldChoice[slot] = generation;
}

void AmpEngine::keepOrFallBack (Block& block, int generation)
{
    const auto slot = (size_t) block.id;
    const auto fallback = std::exchange (fallbacks[slot], {});

    if (fallback.generation != generation)
        return;

    // The new chain's block as it came: its own file loads anew, what the failed choice's
    // block held goes.
    block.file = {};
    block.missingFile = fallback.missingFile;
    block.missingTitle = fallback.missingTitle;

    auto oldModel = std::move (namResources[slot]);
    auto oldResponse = std::move (irResources[slot]);
    rebuild();
    oldModel.reset();
    oldResponse.reset();

    if (fallback.file.isEmpty())
        return;

    const auto path = juce::File (fallback.file).getFullPathName();

    if (block.type == BlockType::amp)
        queueModelLoad (block.id, path, block.quality, {}, Restores::yes);
    else if (block.type == BlockType::cab)
        queueResponseLoad (block.id, path, {}, Restores::yes);
}

void AmpEngine::deliverResponse (int id, const juce::String& path, int generation, std::shared_ptr<IrResource> response, const juce::String& error, LoadResult& result)
{
    auto* block = acceptDelivery (id, generation, BlockType::cab, response != nullptr, error, result);

    if (block == nullptr)
        return;

    auto replaced = installResponse (*block, path, std::move (response));
    noteHeld ((size_t) id, generation);
    rebuild();
    replaced.reset(); // the response it replaced, freed here on the editing thread

    result.outcome = LoadResult::Outcome::loaded;
}

std::shared_ptr<IrResource> AmpEngine::fitToModelRate (std::shared_ptr<IrResource> response) const
{
    // A prepare() for another rate may have come while the file was decoded.
    return fitToRate (std::move (response), shared->modelRate.load());
}

std::shared_ptr<IrResource> AmpEngine::installResponse (Block& block, const juce::String& path, std::shared_ptr<IrResource> response)
{
    const auto slot = (size_t) block.id;
    auto replaced = std::exchange (irResources[slot], fitToModelRate (std::move (response)));
    block.file = path;
    block.missingFile = {};
    block.missingTitle = {};
    pendingPath[slot] = {};
    return replaced;
}

void AmpEngine::deliverModel (int id, const juce::String& path, int generation, NamLoad load, LoadResult& result)
{
    const auto slot = (size_t) id;
    auto* block = acceptDelivery (id, generation, BlockType::amp, load.resource != nullptr, load.error, result);

    if (block == nullptr)
        return;

    auto& resource = *load.resource;
    const auto modelRate = shared->modelRate.load();
    const auto modelBlock = shared->modelBlock.load();

    try
    {
        if (std::abs (resource.rate - modelRate) > 0.5 || resource.maxBlock != modelBlock)
            resource.prepare (modelRate, modelBlock);
    }
    catch (const std::exception& e)
    {
        restoring[slot] = false;
        keepOrFallBack (*block, generation);
        callOnChange();
        result.outcome = LoadResult::Outcome::failed;
        result.error = i18n::trFormat ("Modell lässt sich nicht laden: {0}", { textFromUntrustedBytes (e.what(), std::strlen (e.what())) });
        return;
    }

    if (resource.slimmable != nullptr)
        resource.slimmable->setSize ((double) block->quality);

    auto replaced = std::exchange (namResources[slot], load.resource);
    block->file = path;
    block->missingFile = {};
    block->missingTitle = {};
    noteHeld (slot, generation);
    rebuild();
    replaced.reset(); // the model it replaced, freed here on the editing thread

    result.outcome = LoadResult::Outcome::loaded;
}

NamLoad AmpEngine::loadNam (const juce::File& file, float quality) const
{
    return loadNamResource (file, quality, shared->modelRate.load(), shared->modelBlock.load());
}

//==============================================================================
void AmpEngine::setOn (int id, bool on)
{
    const EditLock edit (shared->editLock);

    if (auto* block = findBlock (id); block != nullptr && isSlot (id))
    {
        block->on = on;
        slots[(size_t) id].on = on;
    }

    callOnChange();
}

void AmpEngine::setLevel (int id, float dB)
{
    const EditLock edit (shared->editLock);

    if (auto* block = findBlock (id); block != nullptr && isSlot (id))
    {
        block->level = dB;
        slots[(size_t) id].levelGain = blockGainFromDb (dB);
    }
}

void AmpEngine::setInputGain (int id, float dB)
{
    const EditLock edit (shared->editLock);

    if (auto* block = findBlock (id); block != nullptr && isSlot (id))
    {
        block->input = dB;
        slots[(size_t) id].inputGain = blockGainFromDb (dB);
    }
}

void AmpEngine::setQuality (int id, float quality)
{
    const EditLock edit (shared->editLock);

    auto* block = findBlock (id);
    if (block == nullptr || ! isSlot (id))
        return;

    block->quality = juce::jlimit (0.0f, 1.0f, quality);

    // The model library hands the new size over to its own processing without waiting.
    if (auto& model = namResources[(size_t) id]; model != nullptr && model->slimmable != nullptr)
        model->slimmable->setSize ((double) block->quality);
}

void AmpEngine::setEq (int id, const EqSettings& eq)
{
    const EditLock edit (shared->editLock);

    if (auto* block = findBlock (id))
    {
        block->eq = eq;
        publish (*block);
    }
}

void AmpEngine::setBand (int id, int band, const EqBand& settings)
{
    const EditLock edit (shared->editLock);

    auto* block = findBlock (id);
    if (band < 0 || band >= EqSettings::numBands || block == nullptr || ! isSlot (id))
        return;

    block->eq.bands[(size_t) band] = settings;

    auto& slot = slots[(size_t) id];
    {
        const juce::SpinLock::ScopedLockType lock (slot.lock);
        slot.eq.bands[(size_t) band] = settings;
    }
    ++slot.generation;
}

void AmpEngine::setEqOptions (int id, bool on, bool post, float levelDb)
{
    const EditLock edit (shared->editLock);

    if (auto* block = findBlock (id))
    {
        block->eqOn = on;
        block->eqPost = post;
        block->eqLevel = levelDb;
        publish (*block);
    }

    callOnChange();
}

void AmpEngine::setEqSimple (int id, bool simple)
{
    const EditLock edit (shared->editLock);

    if (auto* block = findBlock (id))
        block->eqSimple = simple;
}

void AmpEngine::resetControls (int id)
{
    const EditLock edit (shared->editLock);

    auto* block = findBlock (id);
    if (block == nullptr)
        return;

    block->eq = defaultEqFor (block->type);

    if (block->type != BlockType::eq)
        block->eqLevel = 0.0f;

    if (isEffect (block->type))
        block->fx = defaultFxValues (block->type == BlockType::reverb);

    publish (*block);
}

void AmpEngine::setFxValue (int id, int index, float value)
{
    const EditLock edit (shared->editLock);

    auto* block = findBlock (id);
    if (index < 0 || index >= Block::numFxValues || block == nullptr || ! isSlot (id) || ! isEffect (block->type))
        return;

    block->fx[(size_t) index] = value;
    slots[(size_t) id].fx[(size_t) index].store (value);
}

//==============================================================================
std::vector<Block> AmpEngine::blocksInLane (Lane lane) const
{
    const EditLock edit (shared->editLock);

    std::vector<Block> result;
    for (const auto& block : blocks)
        if (laneIndex (block.lane) == laneIndex (lane))
            result.push_back (block);

    return result;
}

int AmpEngine::positionFor (Lane lane, int n) const
{
    const EditLock edit (shared->editLock);

    const auto wanted = laneIndex (lane);
    int index = 0;

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        const auto current = laneIndex (blocks[(size_t) i].lane);

        if (current > wanted)
            return i;

        if (current == wanted)
        {
            if (index == n)
                return i;
            ++index;
        }
    }

    return (int) blocks.size();
}

int AmpEngine::freeId() const
{
    const EditLock edit (shared->editLock);

    std::array<bool, maxBlocks> used {};
    for (const auto& block : blocks)
        if (isSlot (block.id))
            used[(size_t) block.id] = true;

    for (int id = 0; id < maxBlocks; ++id)
        if (! used[(size_t) id])
            return id;

    return -1;
}

bool AmpEngine::hasFile (int id) const
{
    const EditLock edit (shared->editLock);
    return isSlot (id) && (namResources[(size_t) id] != nullptr || irResources[(size_t) id] != nullptr);
}

bool AmpEngine::isLoading (int id) const
{
    return isSlot (id) && loading[(size_t) id].load();
}

juce::String AmpEngine::pendingFile (int id) const
{
    const EditLock edit (shared->editLock);
    return isSlot (id) ? pendingPath[(size_t) id] : juce::String();
}

double AmpEngine::readTuner (float* destination, int n) const
{
    tuner.read (destination, n);
    return hostRate.load();
}

NamInfo AmpEngine::namInfo (int id) const
{
    const EditLock edit (shared->editLock);

    if (isSlot (id))
        if (const auto& model = namResources[(size_t) id])
            return model->info;

    return {};
}

IrInfo AmpEngine::irInfo (int id) const
{
    const EditLock edit (shared->editLock);

    if (isSlot (id))
        if (const auto& response = irResources[(size_t) id])
            return response->info;

    return {};
}

//==============================================================================
void AmpEngine::process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const Settings& settings) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    if (numSamples <= 0)
        return;

    if (work[0].empty() || chunkLength <= 0)
    {
        for (int j = 0; j < numOutputs; ++j)
            if (outputs != nullptr && outputs[j] != nullptr)
                std::fill (outputs[j], outputs[j] + numSamples, 0.0f);
        return;
    }

    for (int offset = 0; offset < numSamples; offset += chunkLength)
        processChunk (inputs, numInputs, outputs, numOutputs, offset, std::min (chunkLength, numSamples - offset), settings);
}

void AmpEngine::processChunk (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int offset, int n, const Settings& settings) noexcept
{
    auto* left = work[0].data();
    auto* right = work[1].data();
    auto* gateCurve = work[2].data();

    // Mono input: the mean of the input channels, an absent one counting as silence. A
    // non-finite sample from the host counts as silence too, so it cannot poison the chain.
    std::fill (left, left + n, 0.0f);

    for (int c = 0; c < numInputs; ++c)
        if (inputs != nullptr && inputs[c] != nullptr)
            juce::FloatVectorOperations::add (left, inputs[c] + offset, n);

    if (numInputs > 1)
        juce::FloatVectorOperations::multiply (left, 1.0f / (float) numInputs, n);

    for (int i = 0; i < n; ++i)
        if (! std::isfinite (left[i]))
            left[i] = 0.0f;

    if (tunerFeed.load (std::memory_order_relaxed))
        tuner.write (left, n);

    const juce::SpinLock::ScopedTryLockType tryLock (runtimeLock);
    auto* chain = tryLock.isLocked() ? runtime.get() : nullptr;

    // Input gain, with the calibration of the first amp whose model states its input level.
    auto gainDb = settings.input;

    if (settings.calibrate && chain != nullptr)
    {
        bool found = false;

        for (const auto& lane : chain->lanes)
        {
            for (const auto& entry : lane)
            {
                if (entry.type == BlockType::amp && entry.nam != nullptr && entry.nam->info.hasInputLevel)
                {
                    gainDb += settings.interface - (float) entry.nam->info.inputLevelDbu;
                    found = true;
                    break;
                }
            }

            if (found)
                break;
        }
    }

    inputGain.setTargetValue (gainFromDb (gainDb, -120.0f));

    if (inputGain.isSmoothing() || inputGain.getCurrentValue() != 1.0f)
        for (int i = 0; i < n; ++i)
            left[i] *= inputGain.getNextValue();

    const auto inputRange = juce::FloatVectorOperations::findMinAndMax (left, n);
    inputPeak.store (std::max (inputRange.getEnd(), -inputRange.getStart()), std::memory_order_relaxed);

    const auto gateApplies = gate.process (left, gateCurve, n, settings.gate);
    gateGain.store (gate.getGain(), std::memory_order_relaxed);

    std::copy (left, left + n, right);

    if (chain != nullptr)
    {
        if (resamplers != nullptr)
        {
            float* channels[] = { left, right };
            resamplers->process (channels, n, [this, chain, &settings] (const float* const* in, float* const* out, int count) noexcept
                                 {
                for (int c = 0; c < 2; ++c)
                    if (out[c] != in[c])
                        std::copy (in[c], in[c] + count, out[c]);

                runner->process (*chain, out[0], out[1], count, settings); });
        }
        else
        {
            runner->process (*chain, left, right, n, settings);
        }

        gap.follow (left, right, n);
    }
    else
    {
        // No chain this chunk: a short fade of its last output rather than the raw input.
        gap.fill (left, right, n);
    }

    if (gateApplies)
    {
        juce::FloatVectorOperations::multiply (left, gateCurve, n);
        juce::FloatVectorOperations::multiply (right, gateCurve, n);
    }

    output.process (left, right, n, numOutputs, settings, tunerFeed.load (std::memory_order_relaxed) && muteWhileTuning.load (std::memory_order_relaxed));
    limiterGain.store (output.getLimiterGain(), std::memory_order_relaxed);

    float peak = 0.0f;

    for (int j = 0; j < numOutputs; ++j)
    {
        if (outputs == nullptr || outputs[j] == nullptr)
            continue;

        const auto* source = (j % 2) == 0 ? left : right;
        std::copy (source, source + n, outputs[j] + offset);

        const auto range = juce::FloatVectorOperations::findMinAndMax (source, n);
        peak = std::max ({ peak, range.getEnd(), -range.getStart() });
    }

    outputPeak.store (peak, std::memory_order_relaxed);
}
} // namespace kgm
