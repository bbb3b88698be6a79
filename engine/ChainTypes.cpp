#include "engine/ChainTypes.h"

#include "services/Translation.h"

namespace kgm
{
juce::String blockTypeName (BlockType type)
{
    // A switch rather than a table: an out-of-range value from a state file can never index
    // past the end.
    switch (type)
    {
        case BlockType::amp:
            return i18n::tr ("Verstärker");
        case BlockType::cab:
            return i18n::tr ("Box");
        case BlockType::delay:
            return i18n::tr ("Delay");
        case BlockType::reverb:
            return i18n::tr ("Hall");
        case BlockType::eq:
        default:
            return i18n::tr ("Profi-EQ");
    }
}

juce::String laneName (Lane lane)
{
    switch (lane)
    {
        case Lane::front:
            return i18n::tr ("Vorne");
        case Lane::branchA:
            return i18n::tr ("Zweig A");
        case Lane::branchB:
            return i18n::tr ("Zweig B");
        case Lane::back:
        default:
            return i18n::tr ("Hinten");
    }
}
} // namespace kgm
