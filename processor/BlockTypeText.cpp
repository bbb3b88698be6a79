/*
 * Maps block type numbers to the state document's texts and back by their index in typeTexts; any
 * number or text outside the table falls back to eq.
 */
#include "processor/BlockTypeText.h"

namespace
{
constexpr const char* typeTexts[] = { "amp", "cab", "eq", "delay", "reverb" };
constexpr int eqType = 2;
} // namespace

juce::String blockTypeToString (int type)
{
    if (type < 0 || type >= (int) std::size (typeTexts))
        return typeTexts[eqType];

    return typeTexts[type];
}

int blockTypeFromString (const juce::String& text)
{
    for (int type = 0; type < (int) std::size (typeTexts); ++type)
        if (text == typeTexts[type])
            return type;

    return eqType;
}
