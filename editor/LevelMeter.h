#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A small vertical level meter: a bar that follows the peaks and falls back by 15 % per tick,
    and a peak-hold line that stays for 45 ticks (about 1.5 s), then falls by 8 % per tick and
    turns red while it stands above full scale. The scale runs from -60 dB at the bottom to
    +6 dB at the top.

    It polls one float that the audio thread stores (linear amplitude, 1.0 = full scale) every
    33 ms with relaxed order; it never touches the audio path. A reading that is not finite
    counts as silence. Message thread.
*/
class LevelMeter : public juce::Component
    , public juce::Timer
{
public:
    /** Shows `source`, which must outlive the meter (an engine's peak field). Starts polling. */
    explicit LevelMeter (const std::atomic<float>* source);

    ~LevelMeter() override;

    //==============================================================================
    /** The displayed bar level (linear). */
    [[nodiscard]] float getLevel() const noexcept { return level; }

    /** The peak-hold level (linear). */
    [[nodiscard]] float getHold() const noexcept { return hold; }

    /** The vertical position of a level in dB in a meter `height` pixels high: -60 dB at the
        bottom, +6 dB at the top, values outside clamped. */
    [[nodiscard]] static float positionOf (float decibels, float height) noexcept;

    /** 20 log10 (amplitude), but at least -60 (and -60 for 0 or less). */
    [[nodiscard]] static float toDecibels (float amplitude) noexcept;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;

    /** Reads the source once, moves the bar and the hold line and repaints; every 33 ms.
        @internal */
    void timerCallback() override;

private:
    const std::atomic<float>* source;
    float level = 0.0f;
    float hold = 0.0f;
    int holdTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
