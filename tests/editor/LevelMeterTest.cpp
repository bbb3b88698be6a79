/*
 * Drives LevelMeter by hand: each tick stores a reading in the atomic the meter reads through its
 * pointer, then calls its timer callback directly, so one tick is exactly one timer step. The
 * tests pin the scale (−60 to +6 dB across the 72-pixel height), the bar's fall by 0.85 per step,
 * and the hold line that waits 45 steps before falling by 0.92 per step. They also check that the
 * line turns red above full scale and that non-finite readings act as silence. Pixels are checked
 * on snapshots at the centre column, x = 6.
 */
#include "editor/LevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Sum of the absolute red, green and blue differences, from 0 to 765; alpha is ignored. The
// tolerances below are in these units.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

class LevelMeterTest : public ::testing::Test
{
protected:
    // Height 72 makes positionOf (…, 72) land on the snapshot's pixel rows.
    LevelMeterTest() { meter.setBounds (0, 0, 12, 72); }

    void tick (float value)
    {
        peak = value;
        meter.timerCallback();
    }

    juce::Image render() { return meter.createComponentSnapshot (meter.getLocalBounds()); }

    // Declared before meter, so it already exists when the meter takes its address.
    std::atomic<float> peak { 0.0f };
    LevelMeter meter { &peak };
};
} // namespace

TEST_F (LevelMeterTest, ScaleRunsFromMinusSixtyToPlusSixDecibels)
{
    EXPECT_FLOAT_EQ (LevelMeter::toDecibels (0.0f), -60.0f);
    EXPECT_FLOAT_EQ (LevelMeter::toDecibels (-1.0f), -60.0f);
    // 0.0001 is −80 dB, clamped to the scale's floor.
    EXPECT_FLOAT_EQ (LevelMeter::toDecibels (0.0001f), -60.0f);
    // 20 · log10 (0.5) ≈ −6.0206.
    EXPECT_NEAR (LevelMeter::toDecibels (0.5f), -6.0206f, 0.001f);

    EXPECT_FLOAT_EQ (LevelMeter::positionOf (-60.0f, 72.0f), 72.0f);
    EXPECT_FLOAT_EQ (LevelMeter::positionOf (6.0f, 72.0f), 0.0f);
    EXPECT_FLOAT_EQ (LevelMeter::positionOf (12.0f, 72.0f), 0.0f);
    // 66 dB over 66 pixels is one dB per pixel, and 0 dB lies 6 below the +6 top.
    EXPECT_FLOAT_EQ (LevelMeter::positionOf (0.0f, 66.0f), 6.0f);
}

TEST_F (LevelMeterTest, APeakJumpsInFallsBackAndItsHoldLineWaits)
{
    tick (0.5f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.5f);
    EXPECT_FLOAT_EQ (meter.getHold(), 0.5f);

    float expected = 0.5f;
    for (int i = 1; i <= 45; ++i)
    {
        tick (0.0f);
        expected *= 0.85f;
        ASSERT_FLOAT_EQ (meter.getLevel(), expected) << i;
        ASSERT_FLOAT_EQ (meter.getHold(), 0.5f) << i; // about 1.5 s
    }

    tick (0.0f);
    // The 46th step is the first in which the held line falls.
    EXPECT_FLOAT_EQ (meter.getHold(), 0.5f * 0.92f);
    tick (0.0f);
    EXPECT_FLOAT_EQ (meter.getHold(), 0.5f * 0.92f * 0.92f);

    // A lower peak lets the line go on falling; a higher one holds again.
    tick (0.3f);
    // 0.3 is below the falling line at 0.5 · 0.92² ≈ 0.423, so it does not catch it.
    EXPECT_FLOAT_EQ (meter.getHold(), 0.5f * 0.92f * 0.92f * 0.92f);
    tick (0.6f);
    EXPECT_FLOAT_EQ (meter.getHold(), 0.6f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.6f);
}

TEST_F (LevelMeterTest, SilenceShowsNoBarAndTheHoldLineAtTheBottom)
{
    tick (0.0f);
    const auto image = render();

    // The hold line lies on the bottom edge, under the outline; no bar above it.
    EXPECT_FLOAT_EQ (LevelMeter::positionOf (LevelMeter::toDecibels (meter.getHold()), 72.0f), 72.0f);
    // Rows 4 to 64 in steps of 4 stay within 12 of the background colour.
    for (int y = 4; y < 68; y += 4)
        EXPECT_LE (distance (image.getPixelAt (6, y), juce::Colour (0xff061430)), 12) << y;
}

TEST_F (LevelMeterTest, AboveFullScaleTheHoldLineTurnsRedUntilItFallsBelow)
{
    tick (1.2f);
    // 1.2 is about +1.58 dB, which maps to (6 − 1.58) / 66 · 72 ≈ 4.8, truncated to row 4.
    const int holdY = (int) LevelMeter::positionOf (LevelMeter::toDecibels (1.2f), 72.0f);
    auto image = render();
    EXPECT_LE (distance (image.getPixelAt (6, holdY), juce::Colour (0xffff4a3a)), 40);

    int ticks = 0;
    while (meter.getHold() > 1.0f && ticks < 200)
    {
        tick (0.0f);
        ++ticks;
    }
    EXPECT_EQ (ticks, 46 + 2); // 45 held, then 1.2 · 0.92³ ≈ 0.93

    for (int i = 0; i < 10; ++i)
        tick (0.0f);

    image = render();
    const int lowY = (int) LevelMeter::positionOf (LevelMeter::toDecibels (meter.getHold()), 72.0f);
    EXPECT_LE (distance (image.getPixelAt (6, lowY), juce::Colours::white), 60);
}

TEST_F (LevelMeterTest, TheBarReachesTheTopAboveSixDecibels)
{
    // 4.0 is about +12 dB, so the bar is clamped to row 0.
    tick (4.0f);
    const auto image = render();

    // Red end of the gradient near the top (above the 0 dB mark), the accent near the bottom.
    EXPECT_GT (image.getPixelAt (6, 4).getRed(), 200);
    EXPECT_LT (image.getPixelAt (6, 4).getGreen(), 120);
    EXPECT_GT (image.getPixelAt (6, 64).getBlue(), 200);
}

TEST_F (LevelMeterTest, NonFiniteReadingsCountAsSilence)
{
    const float readings[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };

    for (const auto reading : readings)
    {
        tick (0.5f);
        tick (reading);
        // The bad reading counts as 0: one step of fall from 0.5, with the hold still waiting.
        EXPECT_FLOAT_EQ (meter.getLevel(), 0.5f * 0.85f) << reading;
        EXPECT_FLOAT_EQ (meter.getHold(), 0.5f) << reading;

        // The meter falls back as after silence: no red line, no bar stuck at the top.
        for (int i = 0; i < 200; ++i)
            tick (0.0f);

        EXPECT_TRUE (std::isfinite (meter.getLevel()));
        EXPECT_LT (meter.getLevel(), 1.0e-6f) << reading;
        EXPECT_LT (meter.getHold(), 0.01f) << reading;

        const auto image = render();
        // The top row is far from the red of a line above full scale.
        EXPECT_GT (distance (image.getPixelAt (6, 4), juce::Colour (0xffff4a3a)), 100) << reading;
    }
}
