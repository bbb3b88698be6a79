#pragma once

#include <juce_core/juce_core.h>

/** The block type's text in the state document: "amp", "cab", "eq", "delay", "reverb";
    any other value writes "eq". */
[[nodiscard]] juce::String blockTypeToString (int type);

/** The block type of a state document's text, compared exactly; any other text reads as eq (2). */
[[nodiscard]] int blockTypeFromString (const juce::String& text);
