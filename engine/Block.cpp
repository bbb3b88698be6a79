/*
 * Decides whether a block's equaliser would audibly change the sound. Delay and reverb blocks
 * never count. Amp and cab blocks need eqOn, and then either a level beyond the threshold or an
 * audible band. Eq blocks depend on their bands alone.
 */
#include "engine/Block.h"

#include <cmath>

namespace kgm
{
namespace
{
// Magnitude threshold in dB; exactly 0.05 counts as inaudible.
constexpr float audibleDb = 0.05f;

bool bandChangesSound (const EqBand& band) noexcept
{
    if (! band.on)
        return false;

    switch (band.type)
    {
        case EqBandType::lowCut:
        case EqBandType::highCut:
        case EqBandType::notch:
        case EqBandType::bandPass:
            return true;
        case EqBandType::bell:
        case EqBandType::lowShelf:
        case EqBandType::highShelf:
        // Unknown types are judged by their gain, like bells.
        default:
            return std::abs (band.gain) > audibleDb;
    }
}
} // namespace

bool Block::hasActiveEq() const noexcept
{
    switch (type)
    {
        case BlockType::delay:
        case BlockType::reverb:
            return false;

        case BlockType::amp:
        case BlockType::cab:
            if (! eqOn)
                return false;
            if (std::abs (eqLevel) > audibleDb)
                return true;
            // When the level is inaudible, the bands still decide.
            break;

        case BlockType::eq:
        // Reaches the band loop without checking any on flag of the block.
        default:
            break;
    }

    for (const auto& band : eq.bands)
        if (bandChangesSound (band))
            return true;

    return false;
}
} // namespace kgm
