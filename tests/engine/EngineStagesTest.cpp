/*
 * Checks three of the engine's stages against numbers worked out in the tests: a gain ramp that
 * moves by equal ratios per step, a noise gate's hold and close timing, and an EQ stage's band
 * fades and parameter glides. Each test drives a stage with silence, constant levels or a sine,
 * and compares its output with curves recomputed in double precision. Inputs that are NaN,
 * infinite or far out of range must still give finite output and values inside fixed limits.
 */
#include "engine/EqStage.h"
#include "engine/MultiplicativeRamp.h"
#include "engine/NoiseGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The gate and EQ tests run at this rate, so their times become sample counts here: 10 ms is 480
// samples, 50 ms is 2400 samples and 60 ms is 2880 samples.
constexpr double rate = 48000.0;

TEST (MultiplicativeRamp, GlidesFromAndToSilenceWithoutNaN)
{
    struct Case
    {
        float from;
        float to;
    };

    // Two cases start or end at exact zero, where a constant ratio per step cannot be formed, and
    // one case falls from above unity gain.
    for (const auto c : { Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f }, Case { 0.0f, 0.5f }, Case { 2.0f, 0.25f } })
    {
        kgm::MultiplicativeRamp ramp;
        // The ramp is 100 steps long, so the target must be reached on exactly the 100th call; the
        // checks after the loop rely on this.
        ramp.reset (100);
        ramp.setCurrentAndTargetValue (c.from);
        ramp.setTargetValue (c.to);
        EXPECT_TRUE (ramp.isSmoothing());

        auto previous = c.from;
        for (int i = 0; i < 100; ++i)
        {
            const auto g = ramp.getNextValue();
            ASSERT_TRUE (std::isfinite (g)) << c.from << " -> " << c.to << " at " << i;
            // The direction of the check follows the case, and equal neighbouring values are
            // allowed.
            EXPECT_TRUE (c.to > c.from ? g >= previous : g <= previous) << "monotonic at " << i;
            previous = g;
        }

        EXPECT_FALSE (ramp.isSmoothing());
        // This is exact equality: the last step must land on the target itself.
        EXPECT_EQ (ramp.getCurrentValue(), c.to);
        EXPECT_EQ (ramp.getNextValue(), c.to);
    }
}

TEST (MultiplicativeRamp, GlideIsEvenInDecibels)
{
    kgm::MultiplicativeRamp ramp;
    ramp.reset (10);
    ramp.setCurrentAndTargetValue (1.0f);
    ramp.setTargetValue (0.01f); // -40 dB in ten steps of -4 dB

    // Each step multiplies the gain by 0.01^(1/10), about 0.631 or -4 dB, so step i is at -4·i dB.
    // A linear glide would reach only 0.901 (about -0.9 dB) after its first step.
    for (int i = 1; i <= 10; ++i)
        EXPECT_NEAR (20.0 * std::log10 (ramp.getNextValue()), -4.0 * i, 1.0e-3);
}

TEST (MultiplicativeRamp, NonFiniteTargetsReadAsSilence)
{
    kgm::MultiplicativeRamp ramp;
    ramp.reset (10);
    // A NaN target is read as silence; after 20 steps, twice the ramp length, the value must have
    // settled at exactly 0.
    ramp.setTargetValue (std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (std::isfinite (ramp.getNextValue()));
    EXPECT_EQ (ramp.getCurrentValue(), 0.0f);
}

/** Runs the gate over `x` and returns its gain curve. */
std::vector<float> gateCurve (kgm::NoiseGate& gate, const std::vector<float>& x, float thresholdDb)
{
    // The gate writes one gain value per input sample into `curve` and leaves `x` unchanged.
    std::vector<float> curve (x.size());
    gate.process (x.data(), curve.data(), (int) x.size(), thresholdDb);
    return curve;
}

TEST (NoiseGate, HoldsFiftyMillisecondsAfterFallingBelowHalfTheThreshold)
{
    kgm::NoiseGate gate;
    gate.prepare (rate);

    // 100 ms at 0.1 (-20 dB) is well above the -40 dB threshold of 0.01, so the gate is fully
    // open. About 417 ms of silence follows, which covers both the hold and the close.
    const int loud = 4800;
    std::vector<float> x ((size_t) loud + 20000, 0.0f);
    std::fill (x.begin(), x.begin() + loud, 0.1f);
    const auto curve = gateCurve (gate, x, -40.0f);

    // The envelope falls by exp (-1 / 480) per sample from 0.1: find where it drops below 0.005.
    const auto release = std::exp (-1.0 / (0.01 * rate));
    // The loop counts the silent samples whose envelope is still at or above 0.005. That is about
    // 480·ln 20 ≈ 1437 samples, so `first` lands near sample 6237.
    int below = 0;
    for (auto e = 0.1 * release; e >= 0.005; e *= release)
        ++below;
    const auto first = loud + below; // first sample with the envelope below half the threshold

    // The hold runs out on the 2400th sample below it (allowing two samples for the float
    // envelope's rounding against this double one).
    EXPECT_NEAR (curve[(size_t) (first + 2397)], 1.0f, 1.0e-5f);
    // Two samples after the hold runs out, the gain has started to fall.
    EXPECT_LT (curve[(size_t) (first + 2401)], 1.0f - 1.0e-5f);
    // The expected gain after k closing samples is exp(-k/2880). For example, k = 480 gives about
    // 0.846 and k = 5760 gives exp(-2) ≈ 0.135.
    const auto closing = (size_t) (first + 2399);

    // Closing follows exp (-t / 60 ms).
    for (const auto k : { 480, 2880, 5760 })
        EXPECT_NEAR (curve[closing + (size_t) k - 1], std::exp (-(double) k / (0.06 * rate)), 2.0e-3) << k;
}

TEST (NoiseGate, LevelsBetweenHalfAndFullThresholdChangeNothing)
{
    // 0.007 lies between half the threshold (0.005) and the threshold (0.01), so it neither opens
    // the gate nor starts the hold.
    std::vector<float> between (48000, 0.007f);

    // A closed gate stays closed.
    kgm::NoiseGate closed;
    // 100 silent samples leave the gate closed before the in-between level arrives; the next check
    // confirms this.
    closed.prepare (rate);
    (void) gateCurve (closed, std::vector<float> (100, 0.0f), -40.0f);
    EXPECT_FALSE (closed.isOpen());
    (void) gateCurve (closed, between, -40.0f);
    EXPECT_FALSE (closed.isOpen());
    EXPECT_LT (closed.getGain(), 1.0e-6f);

    // An open one stays open: its hold never starts.
    kgm::NoiseGate open;
    // After the gate is opened, one second of the in-between level follows. That is far longer
    // than the 2400-sample hold, so a hold that had started would have closed the gate.
    open.prepare (rate);
    (void) gateCurve (open, std::vector<float> (100, 0.1f), -40.0f);
    (void) gateCurve (open, between, -40.0f);
    EXPECT_TRUE (open.isOpen());
    EXPECT_NEAR (open.getGain(), 1.0f, 1.0e-5f);
}

TEST (NoiseGate, OffAtMinusNinetyNineAndAHalf)
{
    kgm::NoiseGate gate;
    gate.prepare (rate);
    std::vector<float> silence (4800, 0.0f), curve (4800);

    // At -99.5 dB the gate is off: process returns false and the gain stays exactly 1 even over
    // silence. At -99.4 dB it is active and closes on the same silence.
    EXPECT_FALSE (gate.process (silence.data(), curve.data(), 4800, -99.5f));
    EXPECT_TRUE (gate.isOpen());
    EXPECT_EQ (gate.getGain(), 1.0f);
    EXPECT_TRUE (gate.process (silence.data(), curve.data(), 4800, -99.4f));
    EXPECT_FALSE (gate.isOpen());
}

// Starts from default settings and replaces only band `index`, so every other band keeps its
// default.
kgm::EqSettings withBand (int index, kgm::EqBand band)
{
    kgm::EqSettings eq;
    eq.bands[(size_t) index] = band;
    return eq;
}

TEST (EqStage, ABandFadesInOverSixtyFourSamples)
{
    kgm::EqStage stage;
    // Each 16-sample call raises the band's fade by 0.25, so the band is fully in after four calls
    // (64 samples) and the fifth call stays at 1.
    stage.start (withBand (2, { true, kgm::EqBandType::bell, 1000.0f, 6.0f, 1.0f, 1 }), rate);

    std::vector<float> left (16, 0.1f), right (16, 0.1f);
    const float expected[] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f };

    for (const auto fade : expected)
    {
        stage.process (left.data(), right.data(), 16);
        EXPECT_FLOAT_EQ (stage.getBand (2).fade, fade);
        EXPECT_TRUE (stage.getBand (2).active);
    }

    // Off again: it fades out over four steps and then costs nothing.
    stage.setTargets (withBand (2, { false, kgm::EqBandType::bell, 1000.0f, 6.0f, 1.0f, 1 }));
    for (int i = 0; i < 5; ++i)
        stage.process (left.data(), right.data(), 16);
    // After the fade-out the band is marked inactive and its fade is exactly 0.
    EXPECT_FALSE (stage.getBand (2).active);
    EXPECT_EQ (stage.getBand (2).fade, 0.0f);
}

TEST (EqStage, FrequencyGlidesThirtyPercentPerStepOnALogScale)
{
    kgm::EqStage stage;
    stage.start (withBand (0, { true, kgm::EqBandType::bell, 1000.0f, 6.0f, 1.0f, 1 }), rate);
    std::vector<float> left (16, 0.0f), right (16, 0.0f);
    stage.process (left.data(), right.data(), 16);
    // start applies the settings directly, so the very first block already has 1000 Hz with no
    // glide.
    ASSERT_FLOAT_EQ (stage.getBand (0).current.freq, 1000.0f);

    stage.setTargets (withBand (0, { true, kgm::EqBandType::bell, 4000.0f, 12.0f, 1.0f, 1 }));
    // On each 16-sample call the band covers 30% of the remaining distance. Frequency moves on a
    // log scale and gain moves linearly, so step 1 gives 1000·4^0.3 ≈ 1516 Hz and 6 + 1.8 = 7.8
    // dB.
    double f = 1000.0, g = 6.0;

    for (int step = 0; step < 4; ++step)
    {
        stage.process (left.data(), right.data(), 16);
        f = f * std::pow (4000.0 / f, 0.3);
        g = g + 0.3 * (12.0 - g);
        EXPECT_NEAR (stage.getBand (0).current.freq, f, f * 1.0e-5) << step;
        EXPECT_NEAR (stage.getBand (0).current.gain, g, 1.0e-4) << step;
    }
}

TEST (EqStage, IllegalBandValuesNeverGiveNaN)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Each band gives a different type values that are zero, negative, huge, infinite or NaN; the
    // last band has a type number outside the named types.
    const kgm::EqBand bands[] = {
        { true, kgm::EqBandType::bell, 0.0f, 1.0e9f, 0.0f, 1 },
        { true, kgm::EqBandType::lowShelf, nan, nan, nan, 3 },
        { true, kgm::EqBandType::highShelf, 1.0e9f, -inf, 1.0e9f, 1 },
        { true, kgm::EqBandType::lowCut, -50.0f, 0.0f, -1.0f, 99 },
        { true, kgm::EqBandType::highCut, inf, 0.0f, inf, -4 },
        { true, kgm::EqBandType::notch, 0.0f, 0.0f, 0.0f, 1 },
        { true, kgm::EqBandType::bandPass, 1000.0f, 0.0f, 0.0f, 1 },
        { true, (kgm::EqBandType) 42, 1000.0f, 3.0f, 1.0f, 1 },
    };

    kgm::EqSettings settings;
    for (size_t i = 0; i < 8; ++i)
        settings.bands[i] = bands[i];

    kgm::EqStage stage;
    stage.start (kgm::EqSettings {}, rate);
    stage.setTargets (settings); // the glide starts from the old legal values and heads for the limits

    std::vector<float> left (4800), right (4800);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.3f * (float) std::sin (0.05 * (double) i);

    stage.process (left.data(), right.data(), (int) left.size());

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;

    for (int b = 0; b < 8; ++b)
    {
        const auto& current = stage.getBand (b).current;
        // After the glide, each band's values must be finite and within 10 Hz to 23520 Hz (0.49 of
        // the rate), a Q of 0.025 to 40, and a gain of ±24 dB.
        EXPECT_TRUE (std::isfinite (current.freq) && current.freq >= 10.0f && current.freq <= 0.49f * 48000.0f) << b;
        EXPECT_TRUE (std::isfinite (current.q) && current.q >= 0.025f && current.q <= 40.0f) << b;
        EXPECT_TRUE (std::isfinite (current.gain) && std::abs (current.gain) <= 24.0f) << b;
    }
}
} // namespace
