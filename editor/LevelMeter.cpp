#include "editor/LevelMeter.h"

#include "editor/VelmiraLookAndFeel.h"

#include <cmath>

namespace
{
constexpr float fallFactor = 0.85f;
constexpr float holdFallFactor = 0.92f;
constexpr int holdTicksAfterPeak = 45;
} // namespace

LevelMeter::LevelMeter (const std::atomic<float>* sourceToShow)
    : source (sourceToShow)
{
    startTimer (33);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

void LevelMeter::timerCallback()
{
    const auto reading = source != nullptr ? source->load (std::memory_order_relaxed) : 0.0f;

    // A value that is not a finite level (an infinite or NaN peak) would stick at the top or
    // poison the fall-back; it shows as silence.
    const auto value = std::isfinite (reading) && reading > 0.0f ? reading : 0.0f;

    level = value > level ? value : level * fallFactor;

    if (value >= hold)
    {
        hold = value;
        holdTicks = holdTicksAfterPeak;
    }
    else
    {
        // Counts down to -1 and stays there, so the line keeps falling without overflow.
        if (holdTicks >= 0)
            --holdTicks;

        if (holdTicks < 0)
            hold *= holdFallFactor;
    }

    repaint();
}

float LevelMeter::toDecibels (float amplitude) noexcept
{
    if (! (amplitude > 0.0f))
        return -60.0f;

    return juce::jmax (-60.0f, 20.0f * std::log10 (amplitude));
}

float LevelMeter::positionOf (float decibels, float height) noexcept
{
    return height - ((juce::jlimit (-60.0f, 6.0f, decibels) + 60.0f) / 66.0f) * height;
}

void LevelMeter::paint (juce::Graphics& g)
{
    using Palette = VelmiraLookAndFeel::Colours;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto innerWidth = juce::jmax (0.0f, w - 6.0f);
    const auto bottom = juce::jmax (0.0f, h - 6.0f) + 3.0f;

    g.setColour (juce::Colour (Palette::background));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    // Blue up to the upper range, yellow, then red at about +2.9 dB.
    juce::ColourGradient gradient (juce::Colour (Palette::accent), 0.0f, bottom, juce::Colour (0xffff4a3a), 0.0f, positionOf (20.0f * std::log10 (1.4f), h), false);
    gradient.addColour (0.7, juce::Colour (Palette::yellow));

    const auto top = juce::jmin (positionOf (toDecibels (level), h), bottom);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (3.0f, top, innerWidth, juce::jmax (0.0f, bottom - top), 2.0f);

    g.setColour (juce::Colour (hold > 1.0f ? 0xffff4a3a : Palette::white));
    g.fillRect (3.0f, positionOf (toDecibels (hold), h) - 1.0f, innerWidth, 2.0f);

    g.setColour (juce::Colour (Palette::outline));
    g.fillRect (0.0f, positionOf (0.0f, h), w, 1.0f);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);
}
