#pragma once

#include <juce_core/juce_core.h>

/** Value-to-text conversions of the host parameters. Values arrive in the parameter's own
    units; the maximum length the host passes is ignored. Any thread. */

/** "-3.5 dB": the value with one decimal (input, output and the branch levels). */
[[nodiscard]] juce::String decibelsToText (float decibels, int maximumLength = 0);

/** The translation of "Mitte", or "L 35" / "R 100" (percent of the way to the side). */
[[nodiscard]] juce::String panToText (float pan, int maximumLength = 0);

/** The translation of "Aus" at -99.5 dB and below, else "-60 dB" / "-45.3 dB" (short form). */
[[nodiscard]] juce::String gateToText (float decibels, int maximumLength = 0);

/** "12.0 dBu". */
[[nodiscard]] juce::String interfaceLevelToText (float dBu, int maximumLength = 0);

/** The translation of "Aus" above -0.05 dB, else "-0.1 dB". */
[[nodiscard]] juce::String limiterToText (float decibels, int maximumLength = 0);
