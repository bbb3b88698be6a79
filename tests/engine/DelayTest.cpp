/*
 * Tests of kgm::Delay run through impulseThrough, which writes a unit impulse into in-place
 * buffers, calls process block by block and then subtracts the impulse, so the buffers hold only
 * what the delay added. firstAbove then finds where an echo starts. Each test prepares its own
 * Delay at 48 kHz because the lines keep their state between process calls. Each test starts from
 * cleanValues and changes only the values under test. Sample positions follow from milliseconds
 * times 48, so 10 ms gives 480 samples.
 */
#include "engine/Delay.h"
#include "engine/FxMath.h"
#include "engine/FxParams.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Every test prepares at this rate, so a time of t ms lands at t * 48 samples.
constexpr double rate = 48000.0;

/** Defaults with no filtering, no wobble, full width and mix: echoes come out as they went in. */
std::array<float, 10> cleanValues()
{
    // Time and sync stay at their defaults; the default time puts the first echo at 18000 samples,
    // as EchoComesAtTheSetTime expects.
    auto v = kgm::defaultFxValues (false);
    v[kgm::Delay::lowCut] = 20.0f; // high-pass off
    v[kgm::Delay::highCut] = 20000.0f;
    v[kgm::Delay::wow] = 0.0f;
    v[kgm::Delay::feedback] = 0.0f;
    v[kgm::Delay::mix] = 1.0f;
    v[kgm::Delay::width] = 1.0f;
    // Stereo keeps each line fed from its own side, so an impulse on one side echoes only on that
    // side.
    v[kgm::Delay::mode] = kgm::Delay::stereo;
    return v;
}

// One buffer per side, each as long as the run.
struct Output
{
    std::vector<float> left, right;
};

/** Sends one impulse (on the left, the right or both) and records `length` samples. */
Output impulseThrough (kgm::Delay& delay, const std::array<float, 10>& values, int length, bool left = true, bool right = true, double bpm = 120.0, int block = 480)
{
    // The impulse goes at sample 0 of each side that was asked for, in the same buffers the delay
    // processes in place.
    Output out { std::vector<float> ((size_t) length, 0.0f), std::vector<float> ((size_t) length, 0.0f) };
    out.left[0] = left ? 1.0f : 0.0f;
    out.right[0] = right ? 1.0f : 0.0f;

    // The last block may be shorter: 20000 samples in blocks of 480 are 41 full blocks and one of
    // 320. The final argument of 1 leaves the input unfaded.
    for (int done = 0; done < length; done += block)
        delay.process (out.left.data() + done, out.right.data() + done, std::min (block, length - done), values.data(), bpm, 1.0f);

    out.left[0] -= left ? 1.0f : 0.0f; // keep only what the delay added
    out.right[0] -= right ? 1.0f : 0.0f;
    return out;
}

// Returns the first index at or after `from` whose magnitude exceeds threshold, or -1 when none
// does, so a missing echo fails an EXPECT_EQ against a position.
int firstAbove (const std::vector<float>& x, float threshold, int from = 0)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > threshold)
            return i;
    return -1;
}

TEST (Delay, EchoComesAtTheSetTime)
{
    kgm::Delay delay;
    delay.prepare (rate);
    auto v = cleanValues();
    v[kgm::Delay::mode] = kgm::Delay::mono;

    // Both sides get the impulse; in Mono nothing may exceed 1e-6 before sample 18000, where each
    // side must reach unit gain.
    const auto out = impulseThrough (delay, v, 20000);
    EXPECT_EQ (firstAbove (out.left, 1e-6f), 18000); // 375 ms
    EXPECT_NEAR (out.left[18000], 1.0f, 1e-6);
    EXPECT_NEAR (out.right[18000], 1.0f, 1e-6);
}

TEST (Delay, SyncedTimeFollowsTheTempo)
{
    struct Case
    {
        float sync;
        double bpm;
        int expected;
    };

    // floor(6.2 * 48000) = 297600 samples, the longest delay a 48 kHz line gives; the line itself
    // is 8 samples longer, as PrepareSizesTheLinesAndUnpreparedDoesNothing checks.
    const auto longest = 8 + (int) std::floor (6.2 * rate) - 8;

    // A quarter note lasts 60 / bpm seconds: at 120 that is 0.5 s = 24000 samples, and at 5 bpm
    // read as 20 it is 3 s = 144000. A whole note at 30 bpm asks for 8 s = 384000 samples and is
    // cut to longest.
    for (const auto& c : { Case { 9, 120.0, 24000 },   // 1/4 at 120: 500 ms, whatever the time value
                           Case { 14, 120.0, 96000 },  // 1/1: 2 s
                           Case { 12, 90.0, 64000 },   // 1/2 at 90: 1333.3 ms
                           Case { 14, 30.0, longest }, // 8 s asked, 6.2 s given
                           Case { 40, 30.0, longest }, // beyond the table: the whole note
                           Case { 9, 5.0, 144000 } })  // tempo below 20 counts as 20
    {
        kgm::Delay delay;
        delay.prepare (rate);
        auto v = cleanValues();
        v[kgm::Delay::mode] = kgm::Delay::mono;
        v[kgm::Delay::sync] = c.sync;
        // A free time of 10 ms would put the echo at 480, and no expected position is 480, so each
        // case also shows that sync overrides time.
        v[kgm::Delay::time] = 10.0f;

        // Blocks of 4096 keep runs of up to 297700 samples to few calls; the buffers end 100
        // samples past the expected echo.
        const auto out = impulseThrough (delay, v, c.expected + 100, true, true, c.bpm, 4096);
        EXPECT_EQ (firstAbove (out.left, 1e-6f), c.expected) << c.sync << " at " << c.bpm;
    }
}

TEST (Delay, StereoRightEchoIsTwelvePercentLater)
{
    kgm::Delay delay;
    delay.prepare (rate);
    auto v = cleanValues();
    v[kgm::Delay::time] = 100.0f; // 4800 samples

    // Only the left side gets the impulse here.
    const auto out = impulseThrough (delay, v, 6000, true, false);
    EXPECT_EQ (firstAbove (out.left, 1e-6f), 4800);

    // The right line holds nothing (Stereo keeps the sides apart); its echo of a right impulse
    // comes 1.12 times later.
    kgm::Delay other;
    // A fresh Delay, so nothing from the first run remains in its lines.
    other.prepare (rate);
    const auto right = impulseThrough (other, v, 6000, false, true);
    // 4800 * 1.12 = 5376. This side is checked with a 1e-3 threshold and a 1e-5 gain tolerance,
    // looser than the left side's.
    EXPECT_EQ (firstAbove (right.right, 1e-3f), 5376);
    EXPECT_NEAR (right.right[5376], 1.0f, 1e-5);
}

TEST (Delay, PingPongAlternatesSides)
{
    kgm::Delay delay;
    delay.prepare (rate);
    auto v = cleanValues();
    v[kgm::Delay::mode] = kgm::Delay::pingPong;
    v[kgm::Delay::time] = 50.0f; // 2400 samples
    // Feedback 0.5 produces the second and third echoes, each of which must come out on the side
    // opposite the one before.
    v[kgm::Delay::feedback] = 0.5f;

    const auto out = impulseThrough (delay, v, 8000);

    // First echo only on the left, second only on the right, third on the left again.
    EXPECT_GT (std::abs (out.left[2400]), 0.5f);
    // The first echo must leave the right side exactly silent.
    EXPECT_NEAR (out.right[2400], 0.0f, 1e-6);
    EXPECT_NEAR (out.left[4800], 0.0f, 1e-6);
    // Later echoes are checked as the largest magnitude in a window around 4800 and 7200, not at
    // one sample, with thresholds falling for each round trip.
    EXPECT_GT (std::abs (*std::max_element (out.right.begin() + 4790, out.right.begin() + 4810, [] (float a, float b)
                                            { return std::abs (a) < std::abs (b); })),
               0.05f);
    EXPECT_NEAR (out.right[7200], 0.0f, 1e-6);
    EXPECT_GT (std::abs (*std::max_element (out.left.begin() + 7190, out.left.begin() + 7220, [] (float a, float b)
                                            { return std::abs (a) < std::abs (b); })),
               0.01f);
}

TEST (Delay, ModeIsLimitedWhereverItIsRead)
{
    // The checks pin where out-of-range values, halves and NaN land, so any float read as a mode
    // selects one of the three.
    EXPECT_EQ (kgm::Delay::modeOf (7.0f), kgm::Delay::mono);
    EXPECT_EQ (kgm::Delay::modeOf (-3.0f), kgm::Delay::stereo);
    EXPECT_EQ (kgm::Delay::modeOf (0.5f), kgm::Delay::stereo);
    EXPECT_EQ (kgm::Delay::modeOf (1.5f), kgm::Delay::mono);
    EXPECT_EQ (kgm::Delay::modeOf (std::nanf ("")), kgm::Delay::stereo);

    // A mode of 7 runs as Mono, -3 as Stereo.
    auto run = [] (float mode)
    {
        kgm::Delay delay;
        delay.prepare (rate);
        auto v = cleanValues();
        v[kgm::Delay::mode] = mode;
        v[kgm::Delay::time] = 20.0f;
        v[kgm::Delay::feedback] = 0.6f;
        return impulseThrough (delay, v, 5000, true, false);
    };

    // run(2) serves as the Mono reference and run(0) as the Stereo one; 20 ms (960 samples) with
    // feedback 0.6 gives several echoes in 5000 samples for the outputs to differ on.
    const auto monoOut = run (2.0f), highOut = run (7.0f);
    const auto stereoOut = run (0.0f), lowOut = run (-3.0f);
    EXPECT_EQ (highOut.left, monoOut.left);
    EXPECT_EQ (highOut.right, monoOut.right);
    EXPECT_EQ (lowOut.left, stereoOut.left);
    EXPECT_EQ (lowOut.right, stereoOut.right);
    // Mono and Stereo must differ, or the equalities above would prove nothing.
    EXPECT_NE (monoOut.right, stereoOut.right);
}

TEST (Delay, WidthZeroGivesTheSameEchoOnBothSides)
{
    kgm::Delay delay;
    delay.prepare (rate);
    auto v = cleanValues();
    // Width 0 folds both sides to their mean.
    v[kgm::Delay::width] = 0.0f;
    v[kgm::Delay::time] = 30.0f;
    v[kgm::Delay::feedback] = 0.4f;

    const auto out = impulseThrough (delay, v, 6000, true, false);
    EXPECT_EQ (out.left, out.right);
    // At 30 ms (1440 samples) the left echo is 1 and the right is 0, so each side gets 0.5.
    EXPECT_NEAR (out.left[1440], 0.5f, 1e-6); // (X + Y) / 2
}

TEST (Delay, MixZeroLeavesTheSignalWhileTheLinesRun)
{
    kgm::Delay delay;
    delay.prepare (rate);
    auto v = cleanValues();
    v[kgm::Delay::mix] = 0.0f;
    v[kgm::Delay::time] = 10.0f;

    // A 2000-sample sine, the same on both sides, run in one call.
    std::vector<float> left (2000), right (2000);
    for (int i = 0; i < 2000; ++i)
        left[(size_t) i] = right[(size_t) i] = std::sin (0.01f * (float) i);
    const auto dry = left;

    delay.process (left.data(), right.data(), 2000, v.data(), 120.0, 1.0f);
    EXPECT_EQ (left, dry);
    EXPECT_EQ (right, dry);

    // The lines kept running: with mix back up, the echo of the earlier signal is there.
    v[kgm::Delay::mix] = 1.0f;
    std::vector<float> l2 (10, 0.0f), r2 (10, 0.0f);
    delay.process (l2.data(), r2.data(), 10, v.data(), 120.0, 1.0f);
    // At 10 ms the line reads 480 samples back, so the first sample of the next call echoes input
    // sample 2000 - 480 = 1520.
    EXPECT_NEAR (l2[0], dry[2000 - 480], 1e-5);
}

TEST (Delay, FeedbackAboveOneIsHeldByTheLimiterAndDiesWhenOff)
{
    kgm::Delay delay;
    delay.prepare (rate);
    auto v = cleanValues();
    v[kgm::Delay::feedback] = 1.1f;
    v[kgm::Delay::time] = 10.0f; // 480 samples: many round trips
    v[kgm::Delay::mode] = kgm::Delay::mono;

    std::vector<float> left (480, 0.0f), right (480, 0.0f);
    float firstPeak = 0.0f, lastPeak = 0.0f;

    // 400 blocks of 480 samples are 4 s, about 400 round trips of the 10 ms loop after a 0.1
    // impulse in block 0.
    for (int block = 0; block < 400; ++block)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        if (block == 0)
            left[0] = right[0] = 0.1f;

        delay.process (left.data(), right.data(), 480, v.data(), 120.0, 1.0f);
        const auto peak = std::abs (*std::max_element (left.begin(), left.end(), [] (float a, float b)
                                                       { return std::abs (a) < std::abs (b); }));

        // Block 1 holds the first round trip's echo, the base that the growth is measured against;
        // lastPeak ends as block 399's peak.
        if (block == 1)
            firstPeak = peak;
        lastPeak = peak;
        ASSERT_LE (peak, 1.0f) << block; // tanh holds the loop
    }

    EXPECT_GT (lastPeak, 2.0f * firstPeak); // the echoes grew

    // Off: the feedback drops to 0.85, the tail dies and the silent count passes the rate.
    int blocks = 0;
    // A last argument of 0 fades the input out. The loop ends once more than 48000 silent samples
    // are counted, and the bound of 2000 blocks (20 s) makes a tail that never dies fail instead
    // of hang.
    while (delay.getSilentSamples() <= (int) rate && blocks < 2000)
    {
        std::fill (left.begin(), left.end(), 0.5f); // input keeps coming but is faded out
        std::fill (right.begin(), right.end(), 0.5f);
        delay.process (left.data(), right.data(), 480, v.data(), 120.0, 0.0f);
        ++blocks;
    }

    EXPECT_GT (delay.getSilentSamples(), (int) rate);
    EXPECT_LT (blocks, 2000);
}

TEST (Delay, LowCutAtOrBelow21HzBypassesTheHighPass)
{
    // Feedback 0.8 sends each echo through the filters many times, so a small change of cutoff
    // shows in the samples.
    auto run = [] (float lowCut, float highCut)
    {
        kgm::Delay delay;
        delay.prepare (rate);
        auto v = cleanValues();
        v[kgm::Delay::lowCut] = lowCut;
        v[kgm::Delay::highCut] = highCut;
        v[kgm::Delay::time] = 10.0f;
        v[kgm::Delay::feedback] = 0.8f;
        return impulseThrough (delay, v, 4000).left;
    };

    // 21 Hz and 5 Hz must give identical output, both with the high-pass bypassed, while 22 Hz
    // must differ from 21.
    EXPECT_EQ (run (21.0f, 6000.0f), run (5.0f, 6000.0f));
    EXPECT_NE (run (22.0f, 6000.0f), run (21.0f, 6000.0f));

    // A high cut above 0.45 fs runs at 0.45 fs.
    EXPECT_EQ (run (20.0f, 30000.0f), run (20.0f, (float) (0.45 * rate)));
    // 30000 Hz and 0.45 * 48000 = 21600 Hz must give the same coefficient.
    EXPECT_FLOAT_EQ (kgm::onePoleCoefficient (30000.0f, rate), kgm::onePoleCoefficient (21600.0f, rate));
    // Very low frequencies share one coefficient as well: 1 Hz and 5 Hz give the same.
    EXPECT_FLOAT_EQ (kgm::onePoleCoefficient (1.0f, rate), kgm::onePoleCoefficient (5.0f, rate));
}

TEST (Delay, WowSwingsTheDelayWithinItsLimits)
{
    kgm::Delay delay;
    delay.prepare (rate);
    auto v = cleanValues();
    v[kgm::Delay::wow] = 1.0f;
    v[kgm::Delay::time] = 1000.0f; // 48000 samples, swinging by 1.2 %: +-576
    v[kgm::Delay::mode] = kgm::Delay::mono;

    // A click every 2000 samples; the echo of each shows where the read point is.
    const int length = 48000 + 80000;
    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    // 40 clicks at 0, 2000, ..., 78000; the last one echoes near 126000, inside the 128000-sample
    // buffer.
    for (int i = 0; i < 80000; i += 2000)
        left[(size_t) i] = right[(size_t) i] = 1.0f;
    const auto dry = left;

    for (int done = 0; done < length; done += 512)
        delay.process (left.data() + done, right.data() + done, std::min (512, length - done), v.data(), 120.0, 1.0f);

    int earliest = 1 << 30, latest = 0;
    for (int click = 0; click < 80000; click += 2000)
    {
        // The echo of this click is the strongest wet sample within +-650 of 48000 later.
        int best = -1;
        float bestValue = 0.0f;
        // The window of ±650 covers the ±576 swing with margin. Subtracting dry leaves only wet
        // signal, so the clicks themselves never win.
        for (int i = click + 48000 - 650; i <= click + 48000 + 650 && i < length; ++i)
        {
            const auto wet = std::abs (left[(size_t) i] - dry[(size_t) i]);
            if (wet > bestValue)
            {
                bestValue = wet;
                best = i;
            }
        }

        ASSERT_GE (best, 0);
        earliest = std::min (earliest, best - click);
        latest = std::max (latest, best - click);
    }

    // Across the 40 echoes, the spread between the earliest and latest must exceed 500 of the 1152
    // samples the swing allows.
    EXPECT_GT (latest - earliest, 500); // it swings
    EXPECT_LE (latest, 48000 + 580);    // by at most 1.2 % (plus interpolation)
    EXPECT_GE (earliest, 48000 - 580);

    // The shortest time still reads within the line.
    kgm::Delay shortest;
    shortest.prepare (rate);
    // For time 0 with full wow, only finite output is checked.
    v[kgm::Delay::time] = 0.0f;
    const auto out = impulseThrough (shortest, v, 2000);
    for (auto x : out.left)
        ASSERT_TRUE (std::isfinite (x));
}

TEST (Delay, NonFiniteValuesAndTempoStayFinite)
{
    kgm::Delay delay;
    delay.prepare (rate);
    std::array<float, 10> v;
    // Every value is NaN, and the tempo passed below is NaN too.
    v.fill (std::numeric_limits<float>::quiet_NaN());

    const auto out = impulseThrough (delay, v, 20000, true, true, std::nan (""));
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i])) << i;
        ASSERT_TRUE (std::isfinite (out.right[i])) << i;
    }

    // NaN values read as the defaults: the first echo at 375 ms.
    EXPECT_GT (firstAbove (out.left, 1e-6f), 17990);
}

TEST (Delay, PrepareSizesTheLinesAndUnpreparedDoesNothing)
{
    kgm::Delay delay;
    std::vector<float> left (100, 0.5f), right (100, 0.5f);
    const auto v = kgm::defaultFxValues (false);
    delay.process (left.data(), right.data(), 100, v.data(), 120.0, 1.0f);
    EXPECT_EQ (left, std::vector<float> (100, 0.5f));

    delay.prepare (44100.0);
    // 8 + floor(6.2 * 44100) = 273428 samples; a second prepare at 48 kHz resizes the line to 8 +
    // 297600.
    EXPECT_EQ (delay.getLineLength(), 8 + (int) std::floor (6.2 * 44100.0));
    delay.prepare (rate);
    EXPECT_EQ (delay.getLineLength(), 8 + 297600);
}

TEST (Delay, ProcessNeverAllocates)
{
    kgm::Delay delay;
    delay.prepare (rate);
    auto v = kgm::defaultFxValues (false);
    // Drive 12 and feedback 1, with the mode cycling 0 to 2, sync cycling 0 to 14 and the input
    // faded out every seventh block, exercise many paths while allocations are counted.
    v[kgm::Delay::drive] = 12.0f;
    v[kgm::Delay::feedback] = 1.0f;
    std::vector<float> left (512, 0.3f), right (512, -0.3f);

    // The counter is created only after prepare and the buffers exist, so it counts only what
    // process does.
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;

    for (int block = 0; block < 50; ++block)
    {
        v[kgm::Delay::mode] = (float) (block % 3);
        v[kgm::Delay::sync] = (float) (block % 15);
        delay.process (left.data(), right.data(), 512, v.data(), 133.0, block % 7 == 0 ? 0.0f : 1.0f);
    }

    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
