#pragma once

#include "engine/AmpEngine.h"
#include "processor/LaterEdits.h"
#include "processor/StateRestore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

/** Puts whole states in place in a processor (a host's state, a preset, a new preset) in two
    steps:
    - read() is the slow one: it takes the document apart, settles the blocks' files (search,
      embedded copies written back) and decodes the impulse responses. It touches no
      processor and holds no lock of the state, so it may run on any thread, for as long as
      the files take, and stops within a piece of a file once asked to.
    - putInPlace() is the short one: parameters, view, low-latency mode and chain replaced at
      once, in memory (milliseconds). What the user changed after the state was asked for
      (noteRequest()) stays: a parameter, a block (with its file choice, its settings, its
      presence), the view or the low-latency mode changed since then keeps its live value.

    Threads: noteRequest() and putInPlace() on any thread but the audio thread; the caller
    puts one state in place at a time and keeps copies of the whole state from meeting a
    half-put one (the processor's WholeState). read() on any thread.
*/
class StateApplier
{
public:
    /** Raised once, when the processor goes: every read of a state stops at its next piece. */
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
    };

    /** `viewOf` gives the processor's view as a "View" element, `setView` reads one into it. */
    StateApplier (juce::AudioProcessorValueTreeState& parameters,
                  kgm::AmpEngine& engine,
                  std::function<juce::ValueTree()> viewOf,
                  std::function<void (const juce::ValueTree&)> setView);

    /** Notes that a whole state is asked for now and returns the moment: what the user changes
        from now until that state is put in place stays. */
    [[nodiscard]] std::uint64_t noteRequest();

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
        resource; the resources replaced go into `ready`, for the caller to free after its
        locks by letting `ready` go. */
    void putInPlace (Ready& ready, const std::function<void()>& thenView);

private:
    [[nodiscard]] LaterEdits::Fields parameterFields() const;
    [[nodiscard]] LaterEdits::Fields viewFields() const;
    [[nodiscard]] static LaterEdits::Fields chainFields (const kgm::AmpEngine::ChainCopy& chain);
    void putParameters (Ready& ready);

    juce::AudioProcessorValueTreeState& parameters;
    kgm::AmpEngine& engine;
    std::function<juce::ValueTree()> viewOf;
    std::function<void (const juce::ValueTree&)> setView;
    LaterEdits edits;

    JUCE_DECLARE_NON_COPYABLE (StateApplier)
};
