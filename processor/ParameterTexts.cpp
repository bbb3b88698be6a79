/*
 * Turns parameter values into the texts the host shows, with one decimal or whole percents, and
 * passes the words for off and centre through i18n::tr.
 */
#include "processor/ParameterTexts.h"

#include "services/Translation.h"

juce::String decibelsToText (float decibels, int)
{
    return juce::String (decibels, 1) + " dB";
}

juce::String panToText (float pan, int)
{
    // Rounded before the tests, so a pan within half a percent of centre (0.004 gives 0) shows as
    // centre.
    const int percent = juce::roundToInt (pan * 100.0f);

    if (percent == 0)
        return i18n::tr ("Mitte");

    if (percent < 0)
        return i18n::tr ("L") + " " + juce::String (-percent);

    return i18n::tr ("R") + " " + juce::String (percent);
}

juce::String gateToText (float decibels, int)
{
    if (decibels <= -99.5f)
        return i18n::tr ("Aus");

    // Without a fixed number of decimals, unlike the other levels.
    return juce::String (decibels) + " dB";
}

juce::String interfaceLevelToText (float dBu, int)
{
    return juce::String (dBu, 1) + " dBu";
}

juce::String limiterToText (float decibels, int)
{
    // Values just below 0 dB count as off: -0.04 gives "Aus", -0.05 gives "-0.1 dB".
    if (decibels > -0.05f)
        return i18n::tr ("Aus");

    return juce::String (decibels, 1) + " dB";
}
