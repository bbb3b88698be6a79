#include "GainBound.h"

#include <array>
#include <cmath>

namespace kgmtest
{
namespace
{
/** A number from the document limited to its control's range; a number that is not finite
    counts as the range's top, the worst case. */
double limited (const juce::XmlElement& element, const char* name, double minimum, double maximum, double fallback)
{
    if (! element.hasAttribute (name))
        return fallback;

    const auto value = element.getDoubleAttribute (name, maximum);
    return std::isfinite (value) ? juce::jlimit (minimum, maximum, value) : maximum;
}

const juce::XmlElement* parameter (const juce::XmlElement& document, const char* id)
{
    for (auto* element : document.getChildWithTagNameIterator ("PARAM"))
        if (element->getStringAttribute ("id") == id)
            return element;

    return nullptr;
}

double parameterDecibels (const juce::XmlElement& document, const char* id, double minimum, double maximum)
{
    const auto* element = parameter (document, id);
    return element != nullptr ? limited (*element, "value", minimum, maximum, 0.0) : 0.0;
}

double decibelsOfFactor (double factor) { return 20.0 * std::log10 (juce::jmax (1.0, factor)); }

/** The most a block's equaliser lifts any frequency, in dB: a bell by its gain, a shelf by
    its gain plus the resonance of a Q above Butterworth's, a cut by that resonance alone (the
    band's Q shapes only its last section), notch and band-pass not at all. */
double equaliserBoostDecibels (const juce::XmlElement& block)
{
    auto boost = limited (block, "eqLevel", -24.0, 24.0, 0.0);
    int bandIndex = 0;

    for (auto* band = block.getFirstChildElement(); band != nullptr && bandIndex < 8; band = band->getNextElement(), ++bandIndex)
    {
        if (! (band->getDoubleAttribute ("on", 0.0) >= 0.5))
            continue;

        const auto gain = juce::jmax (0.0, limited (*band, "gain", -24.0, 24.0, 0.0));
        const auto resonance = decibelsOfFactor (limited (*band, "q", 0.1, 10.0, 0.707) / 0.7071);

        switch (band->getIntAttribute ("type", 0))
        {
            case 0:
                boost += gain;
                break;
            case 1:
            case 2:
                boost += gain + resonance;
                break;
            case 3:
            case 4:
                boost += resonance;
                break;
            default:
                break;
        }
    }

    return boost;
}

bool isOn (const juce::XmlElement& element, const char* name)
{
    return ! element.hasAttribute (name) || element.getDoubleAttribute (name, 1.0) >= 0.5;
}
} // namespace

double legitimateGainBound (const juce::XmlElement& document, double impulseResponseGain)
{
    // Each lane's gain in dB: front, branch A, branch B, back.
    std::array<double, 4> lanes {};
    // The processor reads exactly "Chain"; JUCE's getChildByName() ignores letter case.
    const juce::XmlElement* chain = nullptr;
    for (auto* child : document.getChildIterator())
        if (chain == nullptr && child->getTagName() == "Chain")
            chain = child;

    // The processor takes every child of the chain for a block, whatever its tag.
    for (auto* block = chain != nullptr ? chain->getFirstChildElement() : nullptr; block != nullptr; block = block->getNextElement())
    {
        const auto type = block->getStringAttribute ("type");
        auto decibels = limited (*block, "input", -24.0, 24.0, 0.0) + limited (*block, "level", -36.0, 12.0, 0.0);

        if (type == "amp")
            decibels += 20.0 + (isOn (*block, "eqOn") ? equaliserBoostDecibels (*block) : 0.0); // the model's own gain
        else if (type == "cab")
            decibels += decibelsOfFactor (impulseResponseGain) + (isOn (*block, "eqOn") ? equaliserBoostDecibels (*block) : 0.0);
        else if (type == "delay")
            decibels += 12.0; // dry plus echoes, with feedback up to 110 % for a few blocks
        else if (type == "reverb")
            decibels += 12.0;
        else
            decibels += equaliserBoostDecibels (*block);

        // A block is counted whether or not it is on: while it fades it may be both.
        const auto lane = juce::jlimit (0, 3, block->getIntAttribute ("lane", 0));
        lanes[(size_t) lane] += juce::jmax (0.0, decibels);
    }

    const auto branchA = lanes[1] + parameterDecibels (document, "levelA", -36.0, 12.0);
    const auto branchB = lanes[2] + parameterDecibels (document, "levelB", -36.0, 12.0);
    const auto branches = 20.0 * std::log10 (std::pow (10.0, branchA / 20.0) + std::pow (10.0, branchB / 20.0));

    auto decibels = parameterDecibels (document, "input", -24.0, 24.0) + lanes[0] + branches + lanes[3]
                    + parameterDecibels (document, "output", -36.0, 12.0)
                    + 12.0; // a branch's balance and the output's each move up to all of one side to the other

    // Input calibration follows the interface level (up to 30 dBu) against the model's own.
    if (const auto* calibrate = parameter (document, "calibrate"); calibrate != nullptr && calibrate->getDoubleAttribute ("value") >= 0.5)
        decibels += 40.0;

    // A margin for filter transients and everything else counted loosely.
    decibels += 6.0;
    return std::pow (10.0, decibels / 20.0);
}
} // namespace kgmtest
