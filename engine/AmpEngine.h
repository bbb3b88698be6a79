#pragma once

#include "engine/Block.h"
#include "engine/ChainGap.h"
#include "engine/ChainRunner.h"
#include "engine/ChainRuntime.h"
#include "engine/FxResource.h"
#include "engine/ImpulseResponse.h"
#include "engine/LoadResult.h"
#include "engine/LoaderThread.h"
#include "engine/MultiplicativeRamp.h"
#include "engine/NamInfo.h"
#include "engine/NamResource.h"
#include "engine/NoiseGate.h"
#include "engine/OutputStage.h"
#include "engine/ResamplerPair.h"
#include "engine/Settings.h"
#include "engine/SlotState.h"
#include "engine/TunerRing.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kgm
{
/** The audio engine of one plug-in instance: the chain of up to 24 blocks in four lanes, the
    resources loaded into them, the input stage (gain, calibration, noise gate), the output
    stage (gain, balance, limiter, tuner mute), the meters, the tuner feed and the resampling
    pair between the host rate and the chain's 48 kHz. Files loaded into single blocks (amp
    models and cab impulse responses) are read on a background thread ("Kragmoor Laden").

    Threads:
    - Editing calls and queries (every function but process() and readTuner()) may come from
      the message thread and from the host's thread (prepare(), a state restore, a state
      save). They are serialised by one editing mutex that the audio thread never takes;
      readers get copies made under it (getBlocks(), getBlock(), copyChain()), never a
      reference into the chain. Files are decoded before the mutex is taken, so an edit holds
      it only for work in memory; a structural edit builds a new runtime snapshot and swaps
      it in under the runtime spin lock, held only for that swap. A chunk that finds the
      lock busy skips the chain and plays a short fade of the chain's last output, never the
      unprocessed input.
    - process() runs on the audio thread: it only tries the runtime lock (once per chunk) and
      reads atomics; it never allocates, waits or frees a resource. Resources are freed on the
      editing thread only.
    - prepare() must not overlap process() (hosts never call them together).
    - Loads into single blocks (loadFile(), duplicateBlock()) run on the loader thread and are
      installed on the message thread; only a whole new chain decodes its impulse responses
      and makes its effects on the calling thread, before it takes the editing mutex
      (setChain(), or decodeChain() anywhere and setDecodedChain() later).
*/
class AmpEngine
{
public:
    using SlotState = kgm::SlotState;
    using IrResource = kgm::IrResource;
    using NamResource = kgm::NamResource;
    using FxResource = kgm::FxResource;
    using Runtime = kgm::ChainRuntime;

    static constexpr int maxBlocks = 24;

    AmpEngine();

    /** Drops queued loads, lets a running one finish on its own without waiting for it (a
        response being read stops at its next piece; its result is dropped, its callback never
        called) and frees everything. Writes nothing to disk. */
    ~AmpEngine();

    //==============================================================================
    /** Called after every change of the chain (on the editing thread that made it). */
    std::function<void()> onChange;

    /** Meters, written by the audio thread once per chunk, read by the interface's timers. */
    std::atomic<float> inputPeak { 0.0f };   ///< peak of the last chunk's input after the input gain
    std::atomic<float> outputPeak { 0.0f };  ///< peak of the last chunk's output
    std::atomic<float> gateGain { 1.0f };    ///< the gate's gain after the last chunk
    std::atomic<float> limiterGain { 1.0f }; ///< the smallest limiter factor of the last chunk

    std::atomic<bool> latencyChanged { false }; ///< raised when a rebuild changed `latency`; the processor clears it
    std::atomic<bool> tunerFeed { false };      ///< the audio thread feeds the tuner ring (set while the tuner is open)
    std::atomic<bool> muteWhileTuning { true }; ///< while feeding the tuner, the output fades to silence

    std::atomic<int> latency { 0 };           ///< latency of the whole chain in host samples
    std::atomic<double> hostRate { 48000.0 }; ///< the host's sample rate of the last prepare()

    //==============================================================================
    /** Prepares for a host rate (Hz) and a largest host block: work buffers, the resampling
        pair, ramps, every loaded resource, and a new runtime. Raises `latencyChanged`.
        Editing thread; allocates; never while process() runs. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Processes one host block: the input channels' mean through the input stage, the chain
        and the output stage into every output channel (even channels left, odd right).
        Inputs and outputs may be the same buffers; a null input counts as silence. Before
        the first prepare() the outputs are zeros. Any block length works: it is cut into
        chunks of at most the prepared largest block. Audio thread; real-time safe. */
    void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const Settings& settings) noexcept;

    /** Chooses the short (true) or the standard resampling kernel for a host that does not run
        at 48 kHz; rebuilds and reports a new latency when it changes anything. Editing
        thread. */
    void setLowLatency (bool shouldBeLowLatency);

    //==============================================================================
    /** Adds a block of `type` with the lowest free id at position `indexInLane` of `lane`
        (-1 or past the end: after the lane's last block), with its type's defaults; returns
        the id, or -1 when the chain holds 24 blocks. Editing thread. */
    int addBlock (BlockType type, Lane lane, int indexInLane);

    /** Removes the block, drops a model load in progress for its slot and frees the slot's
        resources. Editing thread. */
    void removeBlock (int id);

    /** Adds a copy right after the block in its lane, with every setting of the original, and
        loads the original's file into it again in the background (as loadFile() does, without
        a callback). Returns the copy's id, or -1. Editing thread. */
    int duplicateBlock (int id);

    /** Moves the block before the `indexInLane`-th block of `lane` (counted as the lane stood
        before the move, -1 or past the end: after its last block). Editing thread. */
    void moveBlock (int id, Lane lane, int indexInLane);

    /** Replaces the whole chain: ids outside 0 .. 23 and repeated ids are left out, the list
        is ordered by lane (keeping the given order within a lane), and the kept blocks'
        files are loaded anew: impulse responses are decoded and effects made first, without
        the editing mutex, and installed together with the new chain; models load in the
        background. Earlier loads are superseded. What the chain replaced is freed before this
        returns, after the editing mutex. Editing thread. */
    void setChain (const std::vector<Block>& newBlocks);

    /** The resources of the slots a chain put in place by setDecodedChain() replaced, and
        those made for it that it left unused (a slot kept its live block's). Whoever holds
        them frees them by letting them go, which takes a while for two dozen delay lines: so
        after every lock a host's save may wait for. */
    struct ReplacedResources
    {
        std::array<std::shared_ptr<NamResource>, maxBlocks> models;
        std::array<std::shared_ptr<IrResource>, maxBlocks> responses;
        std::array<std::shared_ptr<FxResource>, maxBlocks> effects;
    };

    /** A new chain whose resources are already made (decodeChain()): impulse responses decoded
        and converted, delay and reverb lines allocated. Putting it in place reads no file and
        makes no resource, it only swaps. */
    struct DecodedChain
    {
        std::vector<Block> blocks;                                    ///< the blocks kept: ids 0 .. 23, each once, in the given order
        std::array<std::shared_ptr<IrResource>, maxBlocks> responses; ///< per slot: the cab's decoded response for `rate`, else none
        std::array<std::shared_ptr<FxResource>, maxBlocks> effects;   ///< per slot: the delay's or reverb's effect made for `rate`, else none
        double rate = 0.0;                                            ///< the processing rate the resources were made for; 0: none made yet
        bool stopped = false;                                         ///< the decoding was asked to stop: incomplete
        ReplacedResources replaced;                                   ///< filled by setDecodedChain(): what the new chain replaced
    };

    /** Chooses the blocks a new chain keeps (as setChain() does), decodes their impulse
        responses and makes their delay and reverb effects for `processingRate`. `keepGoing`
        (when given) may turn false on another thread: the work then stops within the response
        being read and the result is marked stopped. Any thread but the audio thread;
        allocates; touches no engine, so a job may call it after its engine is gone. */
    [[nodiscard]] static DecodedChain decodeChain (const std::vector<Block>& newBlocks,
                                                   double processingRate,
                                                   const std::atomic<bool>* keepGoing = nullptr);

    struct ChainCopy;

    /** Per slot of a new chain: the id of the live block that the new chain's block in that
        slot carries on, or -1 for none. */
    using LiveOrigins = std::array<int, maxBlocks>;

    /** Decides, from the live chain, how a new chain meets it: it may change the new chain's
        blocks (`next`: their settings, lanes and order, blocks added) and returns which live
        block each of the new chain's blocks carries on. Called under the editing mutex; must
        not call the engine. */
    using KeepLive = std::function<LiveOrigins (const ChainCopy& live, std::vector<Block>& next)>;

    /** Puts a decoded chain in place as setChain() does, reading no file, and returns the
        chain as it then stands. `keepLive` may first reshape the new chain and name, per slot,
        the live block that the new chain's block carries on, provided both blocks are of one
        type:
        - the live block of the same slot: the new block keeps its file as it is (the file, a
          missing file, the load still on the way, what is loaded and a running effect), with
          its own settings, lane and place; should that load on its way fail, the new block's
          own file (or missing file) stands after all, loaded anew in the background;
        - a live block of another slot (one the new chain takes into a free slot): its running
          delay or reverb goes along, unless its own slot keeps it; a file loads anew.
        Ids outside 0 .. 23 and repeated ids that `keepLive` adds are left out; a cab block it
        adds loads its response in the background, as an amp block's model does.

        The chain's resources go into the engine; what they replaced goes into
        `chain.replaced`, and so do those made for a slot that keeps its live block's, so that
        the caller frees them when it lets `chain` go, after its own locks. Resources made for
        another processing rate than the engine's (a prepare() came after decodeChain()) are
        made again first, before the editing mutex is taken.

        Editing thread; holds the editing mutex only to swap what is ready (no resource is
        made or freed under it, unless prepare() keeps changing the rate meanwhile or
        `keepLive` adds a delay or reverb that carries on no live one). */
    ChainCopy setDecodedChain (DecodedChain& chain, const KeepLive& keepLive = {});

    /** Loads a file into a block: a model into an amp block or an impulse response into a cab
        block in the background (the block shows as loading, isLoading() and pendingFile(),
        until the result is installed on the message thread; the newest load of a block wins);
        an empty path empties the block at once. `done` is called exactly once (for a model or
        a response on the message thread after the background load, otherwise before loadFile
        returns, without the editing mutex) and never after the engine is gone; a load that a
        newer load, an unload, a removal or a new chain overtook reports `superseded`, a failed
        one keeps the block's file from before. Editing thread. */
    void loadFile (int id, const juce::File& file, LoadCallback done = {});

    //==============================================================================
    /** Settings of one block; an id that no block has changes nothing (setOn and
        setEqOptions still call onChange). Levels are in dB (-100 or below is silence).
        Editing thread; none of these rebuilds, the audio thread takes them up at its next
        chunk. */
    void setOn (int id, bool on);
    void setLevel (int id, float dB);
    void setInputGain (int id, float dB);

    /** The size of the block's A2 model, 0 .. 1; the model switches at once; the runtime lock is not taken. */
    void setQuality (int id, float quality);

    void setEq (int id, const EqSettings& eq);

    /** One band (0 .. 7; others ignored) of the block's equaliser. */
    void setBand (int id, int band, const EqBand& settings);

    void setEqOptions (int id, bool on, bool post, float levelDb);
    void setEqSimple (int id, bool simple);

    /** Flat equaliser (the parametric layout for an equaliser block), equaliser level 0 dB,
        and for delay and reverb the schema's defaults; then publishes the block. */
    void resetControls (int id);

    /** One of the ten delay or reverb values (index 0 .. 9; others and other block types
        ignored). */
    void setFxValue (int id, int index, float value);

    /** Copies a block's settings into the slot record of its id for the audio thread. */
    void publishSlot (const Block& block);

    //==============================================================================
    /** A consistent copy of the chain as the editing side sees it. */
    struct ChainCopy
    {
        std::vector<Block> blocks;                       ///< the block list in chain order
        std::array<juce::String, maxBlocks> pendingPath; ///< per slot: the file still loading, else empty
        bool lowLatency = false;                         ///< the resampling kernel mode
        std::array<int, maxBlocks> fileChoice {};        ///< per slot: the number of the file choice whose file the slot holds or loads; every choice (a load, an unload, a new block or chain) takes a larger one than all before, a load that ends keeps it, one that fails gives back that of the file the slot still holds
        std::array<int, maxBlocks> blockNumber {};       ///< per slot: a number that changes whenever the slot gets another block (an add, a duplicate, a new chain's block that does not carry on the live one), not while its block is edited
        int wholeChain = 0;                              ///< a number that changes with every whole chain put in place (setChain(), setDecodedChain())
    };

    /** The block list, the pending model paths and the low-latency mode, copied together under
        the editing mutex, so a reader on another thread never sees an edit half done. Any
        thread but the audio thread; allocates; waits only while an edit runs. */
    [[nodiscard]] ChainCopy copyChain() const;

    /** A copy of the block list in chain order (sorted by lane, list order within a lane).
        Any thread but the audio thread; allocates; waits only while an edit runs. */
    [[nodiscard]] std::vector<Block> getBlocks() const;

    /** A copy of the block with `id`, or nothing when no block has it. Any thread but the
        audio thread; waits only while an edit runs. */
    [[nodiscard]] std::optional<Block> getBlock (int id) const;

    /** Copies of the lane's blocks in chain order. Any thread but the audio thread. */
    [[nodiscard]] std::vector<Block> blocksInLane (Lane lane) const;

    /** The list position at which a block becomes block `n` of `lane` (n below 0 or at least
        the lane's count: after the lane's last block). Any thread but the audio thread. */
    [[nodiscard]] int positionFor (Lane lane, int n) const;

    /** The lowest id 0 .. 23 that no block uses, or -1. Any thread but the audio thread. */
    [[nodiscard]] int freeId() const;

    /** Whether the slot of `id` holds a model or an impulse response. Any thread but the
        audio thread. */
    [[nodiscard]] bool hasFile (int id) const;

    /** Whether a background load (model or impulse response) for the slot is queued or
        running. Any thread. */
    [[nodiscard]] bool isLoading (int id) const;

    /** The path of the file being loaded for the slot in the background; empty when none. Any
        thread but the audio thread. */
    [[nodiscard]] juce::String pendingFile (int id) const;

    /** Copies the newest min (n, 65536) tuner samples, oldest first, and returns the host rate.
        Any thread; never waits. */
    double readTuner (float* destination, int n) const;

    /** The tuner ring itself, for a reader that keeps a bookmark (TunerRing::readSince). Any
        thread; reading never waits. */
    [[nodiscard]] const TunerRing& tunerRing() const noexcept { return tuner; }

    /** A copy of the description of the slot's model, or a default one. Any thread but the
        audio thread. */
    [[nodiscard]] NamInfo namInfo (int id) const;

    /** A copy of the description of the slot's impulse response, or a default one. Any
        thread but the audio thread. */
    [[nodiscard]] IrInfo irInfo (int id) const;

    /** Whether the short resampling kernel is chosen. Any thread but the audio thread. */
    [[nodiscard]] bool isLowLatency() const;

    //==============================================================================
    /** The chain's processing rate: 48000 Hz, or the host's rate when within 0.5 Hz of it. */
    [[nodiscard]] double getModelRate() const noexcept;

    /** The largest block at the processing rate. */
    [[nodiscard]] int getModelBlock() const noexcept;

    /** The largest host block of the last prepare() (at least 16). */
    [[nodiscard]] int getMaxBlock() const noexcept { return maxBlock.load(); }

    /** The length of the work buffers in samples; 0 before the first prepare(). */
    [[nodiscard]] int getWorkLength() const noexcept { return (int) work[0].size(); }

    /** Whether the host rate is resampled to 48 kHz. Any thread but the audio thread. */
    [[nodiscard]] bool hasResamplerPair() const;

    /** Loads a capture for this engine's current processing rate and block, as a background
        load does (see loadNamResource()). Any thread but the audio thread. */
    [[nodiscard]] NamLoad loadNam (const juce::File& file, float quality) const;

    /** The lock the audio thread tries once per chunk. An editing thread holds it only to swap
        the runtime or the resampling pair; while it is held, a chunk runs through the input
        and output stages without the chain, whose last output fades to silence in between. */
    [[nodiscard]] juce::SpinLock& getRuntimeLock() noexcept { return runtimeLock; }

private:
    struct Shared;

    // The functions below expect the editing mutex to be held.
    void rebuild();
    void publish (const Block& block);
    /** Whether a background load is a choice of its own, or brings back the file that a new
        chain gave the slot after a choice it carried on failed (which counts as no choice). */
    enum class Restores
    {
        no,
        yes
    };

    void queueModelLoad (int id, const juce::String& path, float quality, LoadCallback done, Restores restores = Restores::no);
    /** The block a delivered load goes into, or nullptr with the result filled in when the
        load was overtaken, failed, or its block is gone or of another type. Clears the slot's
        loading state when this was its newest load. Editing thread. */
    [[nodiscard]] Block* acceptDelivery (int id, int generation, BlockType type, bool made, const juce::String& error, LoadResult& result);
    void deliverModel (int id, const juce::String& path, int generation, NamLoad load, LoadResult& result);
    void queueResponseLoad (int id, const juce::String& path, LoadCallback done, Restores restores = Restores::no);
    /** The newest load of the block's slot, numbered `generation`, failed: the block keeps
        what it held, unless a new chain that carried that load on brought a file of its own,
        which the block then takes after all. */
    void keepOrFallBack (Block& block, int generation);
    /** A load of the slot numbered `generation` went in. */
    void noteHeld (size_t slot, int generation) noexcept;
    /** A choice that the slot holds at once (a new block, an unload, a new chain's block): it
        overtakes every load on its way. */
    void takeChoiceAtOnce (size_t slot) noexcept;
    /** A background load of `path` becomes the slot's newest choice; returns its number. */
    [[nodiscard]] int beginLoad (size_t slot, const juce::String& path, Restores restores);
    void deliverResponse (int id, const juce::String& path, int generation, std::shared_ptr<IrResource> response, const juce::String& error, LoadResult& result);
    [[nodiscard]] std::shared_ptr<IrResource> installResponse (Block& block, const juce::String& path, std::shared_ptr<IrResource> response);
    [[nodiscard]] std::shared_ptr<IrResource> fitToModelRate (std::shared_ptr<IrResource> response) const;
    [[nodiscard]] Block* findBlock (int id) noexcept;
    [[nodiscard]] const Block* findBlock (int id) const noexcept;
    void callOnChange();
    [[nodiscard]] ChainCopy putInPlace (DecodedChain& chain, const KeepLive& keepLive);
    void processChunk (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int offset, int n, const Settings& settings) noexcept;

    static bool isSlot (int id) noexcept { return id >= 0 && id < maxBlocks; }

    std::shared_ptr<Shared> shared; // editing mutex, alive flag and what the loader reads

    // The editing side's state, guarded by the editing mutex.
    std::vector<Block> blocks;                       // the chain in list order
    std::array<juce::String, maxBlocks> pendingPath; // per slot: the file loading in the background
    std::array<std::shared_ptr<NamResource>, maxBlocks> namResources;
    std::array<std::shared_ptr<IrResource>, maxBlocks> irResources;
    std::array<std::shared_ptr<FxResource>, maxBlocks> fxResources;
    std::array<int, maxBlocks> loadGeneration {};
    std::array<int, maxBlocks> heldChoice {};  // per slot: the load generation of the choice whose file the slot holds
    std::array<bool, maxBlocks> restoring {};  // per slot: the load on its way brings back a new chain's file (Restores::yes)
    std::array<int, maxBlocks> blockNumber {}; // per slot: see ChainCopy::blockNumber
    int blocksPlaced = 0;                      // the last block number given

    /** What a slot takes when the load a new chain carried on fails: the new block's own file. */
    struct Fallback
    {
        int generation = 0; ///< the load it stands behind; 0: none
        juce::String file, missingFile, missingTitle;
    };

    std::array<Fallback, maxBlocks> fallbacks;
    int wholeChains = 0; // whole chains put in place so far
    std::array<SlotState, maxBlocks> slots;

    std::atomic<int> maxBlock { 512 };
    bool lowLatency = false;
    std::unique_ptr<ResamplerPair> resamplers;
    std::array<std::atomic<bool>, maxBlocks> loading {};

    juce::SpinLock runtimeLock;
    std::unique_ptr<Runtime> runtime;

    // Audio thread state, sized and reset by prepare().
    std::array<std::vector<float>, 3> work; // left (the mono input first), right, gate gain curve
    int chunkLength = 0;
    std::unique_ptr<ChainRunner> runner;
    TunerRing tuner;
    MultiplicativeRamp inputGain;
    NoiseGate gate;
    ChainGap gap;
    OutputStage output;

    std::unique_ptr<LoaderThread> loader;

    // Tests set up chains that no public operation makes in one step (a missing file on a
    // block, say) through this; the program itself never does.
    friend struct AmpEngineTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpEngine)
};
} // namespace kgm
