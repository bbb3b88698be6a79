#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kgm
{
/** The kind of a block. Stored in the state as "amp", "cab", "eq", "delay", "reverb". */
enum class BlockType : std::int32_t
{
    amp = 0,
    cab = 1,
    eq = 2,
    delay = 3,
    reverb = 4
};

/** The lane of a block; lanes run front, then branches A and B side by side, then back. */
enum class Lane : std::int32_t
{
    front = 0,
    branchA = 1,
    branchB = 2,
    back = 3
};

/** The filter type of one equaliser band; the design of each type is kgm::designBand(). */
enum class EqBandType : std::int32_t
{
    bell = 0,
    lowShelf = 1,
    highShelf = 2,
    lowCut = 3,
    highCut = 4,
    notch = 5,
    bandPass = 6
};

/** The translated display name of a block type: "Verstärker", "Box", "Profi-EQ", "Delay",
    "Hall". Any value that is not amp, cab, delay or reverb (also one outside the enumeration,
    as read from a damaged state) gives the equaliser's name. Any thread; allocates. */
[[nodiscard]] juce::String blockTypeName (BlockType type);

/** The translated display name of a lane: "Vorne", "Zweig A", "Zweig B", "Hinten". Every
    value outside front .. branchB, negative ones included, gives "Hinten". Any thread;
    allocates. */
[[nodiscard]] juce::String laneName (Lane lane);
} // namespace kgm
