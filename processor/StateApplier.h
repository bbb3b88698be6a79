#pragma once

#include "engine/AmpEngine.h"
#include "processor/LaterEdits.h"
#include "processor/StateRestore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

/** Puts whole states in place in a processor (a host's state, a preset, a new preset) in two
    steps:
    - read() is the slow one: it takes the document apart, settles the blocks' files (search,
      embedded copies written back) and decodes the impulse responses. It touches no
      processor and holds no lock of the state, so it may run on any thread, for as long as
      the files take, and stops within a piece of a file once asked to.
    - putInPlace() is the short one: parameters, view, low-latency mode and chain replaced at
      once, in memory (milliseconds).

    The newest action wins. A state asked for before another that is already in place is
    dropped whole. What the user changed after the state was asked for (noteRequest()) stays
    where it still means something; a value the user changed and then brought back to the one
    it had when the state was asked for counts as no change, whatever happened in between:
    - a parameter, the view and the low-latency mode keep their live values;
    - a block's setting (each value on its own: level, input, switch, quality, each equaliser
      band, each effect value, its lane) or its file goes onto the state's block in that slot
      when that block is of the same type; otherwise the state's block stands and the edit is
      dropped, as it is where the state has no block in that slot. A file counts when the
      block holds or loads one chosen after asking: a choice that failed carries nothing, and
      should a choice carried over while it loads fail, the state's file stands after all;
    - a block added (or put anew into a slot) joins the state's chain at the end of its lane,
      in its own slot when the state leaves it free, else in the lowest free one (with the
      selection, when the view stays, and a running delay or reverb); it is dropped when the
      state's chain holds 24 blocks, and a selection on it goes where the state puts it (the
      state's own selection, else its first block);
    - a block removed leaves the state's block in that slot standing: the state's blocks are
      the state's.
    A block of the live chain never stays in place of a state's block of another type.

    Threads: noteRequest(), noteChainChange() and putInPlace() on any thread but the audio
    thread; the caller puts one state in place at a time and keeps copies of the whole state
    from meeting a half-put one (the processor's WholeState). read() on any thread.
*/
class StateApplier
{
public:
    /** Raised once, when the read of a state is no longer wanted (a later state was asked for,
        or the processor goes): the read stops at its next piece. */
    struct ReadStop
    {
        std::atomic<bool> stopped { false };  ///< for readers that ask whether to stop
        std::atomic<bool> keepGoing { true }; ///< the same, for readers that ask whether to go on

        void raise() noexcept
        {
            stopped = true;
            keepGoing = false;
        }
    };

    /** A whole state read, its files settled, its responses decoded and its effects made. */
    struct Ready
    {
        StateRestore::Prepared state;
        kgm::AmpEngine::DecodedChain chain; ///< after putInPlace(): what the new chain replaced, freed with this
        std::uint64_t asked = 0;            ///< the moment it was asked for (noteRequest())
        int blocksLeftOut = 0;              ///< blocks added after asking that found no room (putInPlace())
    };

    /** `viewOf` gives the processor's view as a "View" element, `setView` reads one into it,
        `moveSelection` moves the view's selection from block `from` to `to` when it is on
        `from` (in one step, under the view's lock). */
    StateApplier (juce::AudioProcessorValueTreeState& parameters,
                  kgm::AmpEngine& engine,
                  std::function<juce::ValueTree()> viewOf,
                  std::function<void (const juce::ValueTree&)> setView,
                  std::function<void (int from, int to)> moveSelection);

    /** Notes that a whole state is asked for now and returns the moment: what the user changes
        from now until that state is put in place stays. */
    [[nodiscard]] std::uint64_t noteRequest();

    /** Looks at the chain after the engine changed it, so that a block removed and another
        put into its slot before the state arrives counts as a new block. Called from the
        engine's change callback, on the thread that changed the chain. */
    void noteChainChange();

    /** How many whole states were asked for so far (noteRequest()). */
    [[nodiscard]] std::uint64_t requestsNoted() const { return edits.marks(); }

    /** The slow step for a document (its root tag checked by the caller), asked for at
        `asked`: the document taken apart for `source`, the files settled (moved files looked
        for from `browserRoot` as StateRestore::prepare() does) and the responses decoded for
        `processingRate`. Nothing once `stop` is raised. Any thread; touches no processor. */
    [[nodiscard]] static std::optional<Ready> read (const juce::XmlElement& document,
                                                    StateRestore::Source source,
                                                    const juce::Identifier& parameterType,
                                                    const juce::String& browserRoot,
                                                    double processingRate,
                                                    std::uint64_t asked,
                                                    const ReadStop& stop);

    /** A new preset asked for at `asked`: every parameter at its default, an amplifier and a
        cabinet block (ids 0 and 1) in the front lane, no file. */
    [[nodiscard]] Ready newPreset (std::uint64_t asked) const;

    /** The short step: replaces parameters, view, low-latency mode and chain (where `ready`
        has them) with those of `ready`, except what the user changed since it was asked for.
        `thenView` makes the view changes that belong to the new state (its selection, its
        preset name), so that they do not count as the user's. Reads no file and makes no
        resource (unless prepare() keeps changing the rate meanwhile); the resources replaced
        go into `ready`, for the caller to free after its locks by letting `ready` go. Returns
        false, having changed nothing, when a state asked for later is already in place (then
        `ready` still holds what was made for it, freed the same way). */
    [[nodiscard]] bool putInPlace (Ready& ready, const std::function<void()>& thenView);

private:
    /** A block added after asking that the state's chain took in another slot. */
    struct Moved
    {
        int from = -1, to = -1;
    };

    [[nodiscard]] LaterEdits::Fields parameterFields() const;
    [[nodiscard]] LaterEdits::Fields viewFields() const;
    [[nodiscard]] static LaterEdits::Fields blockFields (const kgm::AmpEngine::ChainCopy& chain);
    [[nodiscard]] static kgm::AmpEngine::LiveOrigins carryOnto (std::vector<kgm::Block>& next,
                                                                const kgm::AmpEngine::ChainCopy& live,
                                                                const LaterEdits::Fields& changed,
                                                                std::vector<Moved>& moved,
                                                                std::vector<int>& leftOut);
    void putParameters (Ready& ready);

    juce::AudioProcessorValueTreeState& parameters;
    kgm::AmpEngine& engine;
    std::function<juce::ValueTree()> viewOf;
    std::function<void (const juce::ValueTree&)> setView;
    std::function<void (int, int)> moveSelection;
    LaterEdits edits;
    std::uint64_t newestInPlace = 0; // the moment of the newest state put in place; the caller's lock guards it

    JUCE_DECLARE_NON_COPYABLE (StateApplier)
};
