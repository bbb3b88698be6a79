/*
 * Tests a two-channel convolver built from a response buffer by comparing its output with a
 * double-precision direct convolution. The signal is fed in calls of fixed or random size, so
 * block edges fall at many different offsets. Seeded helpers make noise and decaying noise
 * responses, and a driver splits signals into those calls. Further checks cover the stage layout
 * for each response length, exact delays from unit impulses, a mono response serving both
 * channels, output being added to the buffer, empty responses, and no allocation during process.
 */
#include "engine/IrConvolver.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// A fixed seed gives the same samples on every run, so a failure can be reproduced exactly.
std::vector<float> noise (size_t length, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-amplitude, amplitude);
    std::vector<float> x (length);
    for (auto& v : x)
        v = value (random);
    return x;
}

/** A decaying noise response like a cabinet's, two different channels. */
juce::AudioBuffer<float> makeResponse (int length, int channels, unsigned seed)
{
    juce::AudioBuffer<float> ir (channels, length);

    // Each tap is scaled by exp(-3 i / length), so the last tap ends near e^-3 ≈ 0.05 of full
    // scale; max(length, 1) keeps a zero length from dividing by zero.
    for (int c = 0; c < channels; ++c)
    {
        // Seeding each channel with seed + c gives the channels different taps, so swapping them
        // would change the result.
        const auto taps = noise ((size_t) length, seed + (unsigned) c);
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, taps[(size_t) i] * std::exp (-3.0f * (float) i / (float) std::max (length, 1)));
    }

    return ir;
}

/** Direct convolution in double precision at one output index. */
double directAt (const float* h, int length, const std::vector<float>& x, int t)
{
    double sum = 0.0;
    // Only taps whose input index t - j is at least 0 are summed; with t = 2 and length 64, j runs
    // 0..2, and length 0 gives last = -1 and a sum of 0.
    const auto last = std::min (length - 1, t);
    for (int j = 0; j <= last; ++j)
        sum += (double) h[j] * (double) x[(size_t) (t - j)];
    return sum;
}

/** Runs both channels through the convolver in calls of the given sizes (cycled). */
void convolve (kgm::IrConvolver& convolver,
               const std::vector<float>& left,
               const std::vector<float>& right,
               std::vector<float>& outLeft,
               std::vector<float>& outRight,
               const std::vector<int>& sizes)
{
    // Outputs start at zero because process adds into them rather than overwriting them.
    outLeft.assign (left.size(), 0.0f);
    outRight.assign (right.size(), 0.0f);

    size_t done = 0;
    for (size_t call = 0; done < left.size(); ++call)
    {
        // The cycled size is clipped to what remains: sizes {37} on 100 samples gives calls of 37,
        // 37 and 26.
        const auto n = std::min<size_t> ((size_t) sizes[call % sizes.size()], left.size() - done);
        convolver.process (left.data() + done, right.data() + done, outLeft.data() + done, outRight.data() + done, (int) n);
        done += n;
    }
}

// A fixed seed gives 500 reproducible sizes from 1 to 1500, cycled by convolve.
std::vector<int> randomSizes()
{
    std::mt19937 random (1234);
    std::uniform_int_distribution<int> size (1, 1500);
    std::vector<int> sizes (500);
    for (auto& s : sizes)
        s = size (random);
    return sizes;
}

/** (response length, call size; 0 for random call sizes) */
class ConvolverAccuracy : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (ConvolverAccuracy, EqualsDirectConvolution)
{
    const auto [length, callSize] = GetParam();
    const auto ir = makeResponse (length, 2, 100);
    kgm::IrConvolver convolver (ir);

    // Long enough that every stage has run several frames past the response's end.
    const auto signalLength = length + 3 * 4096 + 777;
    const auto left = noise ((size_t) signalLength, 1);
    const auto right = noise ((size_t) signalLength, 2);

    std::vector<float> outLeft, outRight;
    // A call size of 0 selects the random size list.
    convolve (convolver, left, right, outLeft, outRight, callSize > 0 ? std::vector<int> { callSize } : randomSizes());

    // Every output up to 9000 samples (head and all stage boundaries), then a sparse sample of
    // the rest: the double-precision reference costs `length` products per output.
    double worst = 0.0, peak = 0.0;
    // Every sample below 9000 is checked, then every seventh sample beyond that.
    for (int t = 0; t < signalLength; t += (t < 9000 ? 1 : 7))
    {
        const auto expectedLeft = directAt (ir.getReadPointer (0), length, left, t);
        const auto expectedRight = directAt (ir.getReadPointer (1), length, right, t);
        worst = std::max ({ worst, std::abs (outLeft[(size_t) t] - expectedLeft), std::abs (outRight[(size_t) t] - expectedRight) });
        peak = std::max ({ peak, std::abs (expectedLeft), std::abs (expectedRight) });
    }

    // The tolerance grows with the loudest expected output, but never falls below 2e-5.
    EXPECT_LT (worst, 2e-5 * std::max (1.0, peak)) << "peak " << peak;
}

// Seven lengths times four call sizes make 28 cases; the name lambda yields names such as
// taps65_calls37 or taps1_callsRandom.
INSTANTIATE_TEST_SUITE_P (IrConvolver,
                          ConvolverAccuracy,
                          ::testing::Combine (::testing::Values (1, 64, 65, 1024, 1025, 8193, 48000),
                                              ::testing::Values (1, 37, 1000, 0)),
                          [] (const auto& testInfo)
                          {
                              const auto size = std::get<1> (testInfo.param);
                              return "taps" + std::to_string (std::get<0> (testInfo.param)) + "_calls" + (size > 0 ? std::to_string (size) : std::string ("Random"));
                          });

TEST (IrConvolver, StagesFollowTheResponseLength)
{
    struct Expectation
    {
        int length;
        std::vector<int> segments;
    };

    // Lengths of 64 or less expect no stages; 65 expects one stage of one segment, and 48000
    // expects three stages.
    for (const auto& e : { Expectation { 1, {} },
                           Expectation { 64, {} },
                           Expectation { 65, { 1 } },
                           Expectation { 1024, { 15 } },
                           Expectation { 1025, { 15, 1 } },
                           Expectation { 8192, { 15, 14 } },
                           Expectation { 8193, { 15, 14, 1 } },
                           Expectation { 48000, { 15, 14, 10 } } })
    {
        kgm::IrConvolver convolver (makeResponse (e.length, 1, 5));
        ASSERT_EQ (convolver.getNumStages(), (int) e.segments.size()) << e.length;

        for (int i = 0; i < convolver.getNumStages(); ++i)
            EXPECT_EQ (convolver.getStage (i).getNumSegments(), e.segments[(size_t) i]) << e.length;
    }
}

TEST (IrConvolver, UnitImpulsesDelayExactly)
{
    // The taps sit on either side of the 64, 1024 and 8192 boundaries used in the stage table,
    // plus the last tap of a 48000-sample response.
    for (int tap : { 0, 63, 64, 1023, 1024, 5000, 8192, 47999 })
    {
        juce::AudioBuffer<float> ir (1, tap + 1);
        ir.clear();
        ir.setSample (0, tap, 1.0f);

        kgm::IrConvolver convolver (ir);
        const auto x = noise ((size_t) tap + 20000, 3);
        std::vector<float> left, right;
        convolve (convolver, x, x, left, right, { 37 });

        for (size_t t = 0; t < x.size(); ++t)
        {
            // A pure delay by tap samples: zero before the tap, then the input shifted by tap.
            const auto expected = t >= (size_t) tap ? x[t - (size_t) tap] : 0.0f;
            ASSERT_NEAR (left[t], expected, 2e-6) << "tap " << tap << ", sample " << t;
            ASSERT_NEAR (right[t], expected, 2e-6) << "tap " << tap << ", sample " << t;
        }
    }
}

TEST (IrConvolver, MonoResponseServesBothChannelsStereoKeepsThemApart)
{
    const auto mono = makeResponse (3000, 1, 40);
    const auto stereo = makeResponse (3000, 2, 50);
    const auto left = noise (9000, 6);
    const auto right = noise (9000, 7);

    kgm::IrConvolver monoConvolver (mono), stereoConvolver (stereo);
    std::vector<float> ml, mr, sl, sr;
    // The mono response must filter both channels, while the stereo one applies channel 0 to the
    // left and channel 1 to the right.
    convolve (monoConvolver, left, right, ml, mr, { 128 });
    convolve (stereoConvolver, left, right, sl, sr, { 128 });

    for (int t = 0; t < 9000; t += 3)
    {
        ASSERT_NEAR (ml[(size_t) t], directAt (mono.getReadPointer (0), 3000, left, t), 2e-5);
        ASSERT_NEAR (mr[(size_t) t], directAt (mono.getReadPointer (0), 3000, right, t), 2e-5);
        ASSERT_NEAR (sl[(size_t) t], directAt (stereo.getReadPointer (0), 3000, left, t), 2e-5);
        ASSERT_NEAR (sr[(size_t) t], directAt (stereo.getReadPointer (1), 3000, right, t), 2e-5);
    }
}

TEST (IrConvolver, OutputIsAddedToWhatTheCallerHas)
{
    juce::AudioBuffer<float> ir (1, 1);
    ir.setSample (0, 0, 0.5f);
    kgm::IrConvolver convolver (ir);

    // With a gain of 0.5 on ones, a left output prefilled with 2 must end at 2.5, and a zeroed
    // right output must end at 0.5.
    std::vector<float> in (10, 1.0f), outLeft (10, 2.0f), outRight (10, 0.0f);
    convolver.process (in.data(), in.data(), outLeft.data(), outRight.data(), 10);
    EXPECT_EQ (outLeft, std::vector<float> (10, 2.5f));
    EXPECT_EQ (outRight, std::vector<float> (10, 0.5f));
}

TEST (IrConvolver, EmptyResponseAddsNothing)
{
    kgm::IrConvolver convolver (juce::AudioBuffer<float> (0, 0));
    EXPECT_EQ (convolver.getIrLength(), 0);
    EXPECT_EQ (convolver.getNumStages(), 0);

    std::vector<float> in (100, 1.0f), out (100, 0.0f);
    // The right output is the second half of the same vector, so all 100 values are checked for
    // zero.
    convolver.process (in.data(), in.data(), out.data(), out.data() + 50, 50);
    EXPECT_EQ (out, std::vector<float> (100, 0.0f));
}

TEST (IrConvolver, ProcessNeverAllocates)
{
    kgm::IrConvolver convolver (makeResponse (48000, 2, 9));
    std::vector<float> in (4096, 0.25f), left (4096), right (4096);

    // The convolver is built before counting begins, so only allocations inside process are
    // counted.
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;

    // Enough calls to pass every stage's frame boundary several times.
    for (int call = 0; call < 200; ++call)
    {
        // Calls rotate through sizes 1, 333 and 4096, including calls smaller and larger than a
        // block.
        const auto n = call % 3 == 0 ? 1 : (call % 3 == 1 ? 333 : 4096);
        convolver.process (in.data(), in.data(), left.data(), right.data(), n);
    }

    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
