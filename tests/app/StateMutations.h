#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace kgmtest
{
/** A state to hand to the plug-in, with a line that says how it was made. */
struct HostileState
{
    juce::MemoryBlock bytes;
    juce::String description;
};

/** Makes damaged and hostile variants of a real component state (the processor's binary
    document followed by the VST3 wrapper's trailer): bit flips, cuts, inserted bytes, lying
    lengths, mangled XML attributes, numbers and structure, and combinations of them. The same
    seed gives the same sequence. Any thread, one at a time.
*/
class StateMutator
{
public:
    StateMutator (juce::MemoryBlock realState, juce::int64 seed);

    /** The next mutated state. */
    [[nodiscard]] HostileState next();

    /** States written by hand around the wrapper's trailer and the document's wrapping. */
    [[nodiscard]] static std::vector<HostileState> handMadeStates (const juce::MemoryBlock& realState);

    /** The same, made from documents that nest deeper than any real state does or are not
        UTF-8; heavier for the document reader than the rest. */
    [[nodiscard]] static std::vector<HostileState> handMadeDocuments();

private:
    HostileState mutateOnce (const juce::MemoryBlock& state);

    juce::MemoryBlock flipBits (const juce::MemoryBlock&, juce::String&);
    juce::MemoryBlock overwriteBytes (const juce::MemoryBlock&, juce::String&);
    juce::MemoryBlock cut (const juce::MemoryBlock&, juce::String&);
    juce::MemoryBlock insertBytes (const juce::MemoryBlock&, juce::String&);
    juce::MemoryBlock lieAboutLengths (const juce::MemoryBlock&, juce::String&);
    juce::MemoryBlock mangleAttribute (const juce::MemoryBlock&, juce::String&);
    juce::MemoryBlock mangleNumbers (const juce::MemoryBlock&, juce::String&);
    juce::MemoryBlock mangleStructure (const juce::MemoryBlock&, juce::String&);

    [[nodiscard]] int pick (int count) { return random.nextInt (juce::jmax (1, count)); }
    [[nodiscard]] std::string hostileValue();

    juce::MemoryBlock real;
    juce::Random random;
};
} // namespace kgmtest
