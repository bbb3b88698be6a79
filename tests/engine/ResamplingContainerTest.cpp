/*
 * Exercises a container that takes a signal at an outer rate, resamples it to the inner rate given
 * to its constructor, runs a callback there and resamples the result back. The `run` helper feeds
 * a signal through a freshly built container in cycled call sizes, with the same data on both
 * channels. It then checks that the shortfall count stays zero and that both channels match.
 * Seeded noise, impulses and tones from the helpers drive checks on the resampler's phase
 * arithmetic, latency reporting and refused rates. Further checks cover independence from block
 * size, tone fidelity, callback size and rate, restarts, rate truncation and allocation-free
 * processing.
 */
#include "engine/ResamplingContainer.h"
#include "engine/MeasuredLatency.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

using Stereo12 = dsp::ResamplingContainer<float, 2, 12>;
using Stereo4 = dsp::ResamplingContainer<float, 2, 4>;
using Mono12 = dsp::ResamplingContainer<float, 1, 12>;

// The callback copies exactly two channels unchanged, so container output is only the resampling
// round trip; it suits stereo containers only.
auto passThrough()
{
    return [] (const float* const* in, float* const* out, int count)
    {
        for (int c = 0; c < 2; ++c)
            std::copy (in[c], in[c] + count, out[c]);
    };
}

/** Runs a stereo signal through a fresh container in calls of the given sizes (cycled) and
    returns the left output. */
template <typename Container>
std::vector<float> run (double outerRate, int maxBlock, const std::vector<float>& input, const std::vector<int>& callSizes)
{
    // The constructor argument is the inner rate and prepare takes the outer rate and the largest
    // call size.
    Container container (48000.0);
    EXPECT_TRUE (container.prepare (outerRate, maxBlock));

    std::vector<float> left (input.size()), right (input.size());
    size_t done = 0;

    for (size_t call = 0; done < input.size(); ++call)
    {
        // The last call is clipped to what remains; for example 20000 samples in calls of 700 give
        // 28 full calls and then one of 400.
        const auto n = (int) std::min<size_t> ((size_t) callSizes[call % callSizes.size()], input.size() - done);
        // Both channels read the same input, so the left == right check below shows the channels
        // are processed identically.
        const float* in[2] = { input.data() + done, input.data() + done };
        float* out[2] = { left.data() + done, right.data() + done };
        container.process (in, out, n, passThrough());
        done += (size_t) n;
    }

    EXPECT_EQ (container.getShortfallCount(), 0);
    EXPECT_EQ (left, right);
    return left;
}

std::vector<float> noise (size_t length, unsigned seed)
{
    // A fixed seed makes every run of the same length and seed see identical samples, which the
    // exact-equality comparisons rely on.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    std::vector<float> x (length);
    for (auto& v : x)
        v = value (random);
    return x;
}

TEST (SincResampler, PhaseStepsFollowTheGreatestCommonDivisor)
{
    // 44100 -> 48000: gcd 300, so one input sample is 160 phase units and one output 147.
    // A fresh resampler needs (13 + 15 * 147 / 160 + 1) = 27 inputs for 15 outputs.
    dsp::SincResampler<float, 2, 12> toInner (44100.0f, 48000.0f);
    EXPECT_EQ (toInner.requiredFor (15), 27);
    EXPECT_EQ (toInner.requiredFor (1), 14);

    // 48000 -> 44100 needs floor (14 + 48000 / 44100) = 15 inputs for its first output.
    dsp::SincResampler<float, 2, 12> toOuter (48000.0f, 44100.0f);
    EXPECT_EQ (toOuter.requiredFor (1), 15);

    // Pushing the 14 samples that one output needed leaves nothing more required for it.
    std::vector<float> zeros (14, 0.0f);
    const float* in[2] = { zeros.data(), zeros.data() };
    toInner.pushBlock (in, 14);
    EXPECT_EQ (toInner.requiredFor (1), 0);
}

TEST (ResamplingContainer, PrepopulationCountIsTheLatencyField)
{
    Stereo12 container (48000.0);
    ASSERT_TRUE (container.prepare (44100.0, 512));
    // The same 27 that requiredFor (15) gives for 44100 -> 48000 in the test above.
    EXPECT_EQ (container.getLatencyInSamples(), 27);
}

TEST (ResamplingContainer, RefusesRatesThatWouldDivideByZero)
{
    // Non-integer rates are truncated (see the truncation test), so 0.4 becomes zero; NaN and
    // infinity are refused along with zero and negative rates.
    for (double rate : { 0.0, -44100.0, 0.4, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        Stereo12 container (48000.0);
        EXPECT_FALSE (container.prepare (rate, 256)) << rate;
        EXPECT_FALSE (container.isPrepared());

        // Buffers start at 0.7 and are processed in place, so the check below shows an unprepared
        // container writes silence without calling the callback.
        std::vector<float> left (256, 0.7f), right (256, 0.7f);
        float* io[2] = { left.data(), right.data() };
        int calls = 0;
        container.process (io, io, 256, [&calls] (const float* const*, float* const*, int)
                           { ++calls; });
        EXPECT_EQ (calls, 0);
        EXPECT_EQ (left, std::vector<float> (256, 0.0f)) << rate;
    }

    // An inner rate of zero is refused even when the outer rate is good.
    Stereo12 noInnerRate (0.0);
    EXPECT_FALSE (noInnerRate.prepare (44100.0, 256));

    // A refused prepare does not stand in the way of a later good one.
    Stereo12 container (48000.0);
    EXPECT_FALSE (container.prepare (0.0, 256));
    EXPECT_TRUE (container.prepare (44100.0, 256));
    EXPECT_EQ (container.getLatencyInSamples(), 27);
}

TEST (ResamplingContainer, ZeroSampleCallDoesNothing)
{
    Stereo12 container (48000.0);
    ASSERT_TRUE (container.prepare (44100.0, 64));

    // Input and output both point at the sentinel, so any read-modify-write on a zero-length call
    // would show up as a changed value.
    float sentinel = 3.0f;
    float* out[2] = { &sentinel, &sentinel };
    const float* in[2] = { &sentinel, &sentinel };
    int calls = 0;
    container.process (in, out, 0, [&calls] (const float* const*, float* const*, int)
                       { ++calls; });
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (sentinel, 3.0f);
}

// One parameter of the timing suite: the outer rate and the half-width that selects the container
// type.
struct RateCase
{
    double outerRate;
    int halfWidth;
};

// Lets gtest print the parameter readably in failure messages.
void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << c.outerRate << " Hz, half-width " << c.halfWidth;
}

class ContainerTiming : public ::testing::TestWithParam<RateCase>
{
};

// However the caller cuts its blocks, every call returns exactly n samples and the output is
// the same signal: the delay is constant.
TEST_P (ContainerTiming, OutputDoesNotDependOnBlockSizes)
{
    // Plain copies, not a structured binding: a lambda below uses them.
    const auto rate = GetParam().outerRate;
    const auto halfWidth = GetParam().halfWidth;
    const auto input = noise (20000, 7);
    // Serves both as the prepared maximum and as the upper bound of the random call sizes, so no
    // call exceeds what was prepared.
    constexpr int maxBlock = 700;

    std::mt19937 random (11);
    std::uniform_int_distribution<int> size (1, maxBlock);
    std::vector<int> randomSizes (400);
    for (auto& s : randomSizes)
        s = size (random);

    auto runAll = [&] (const std::vector<int>& sizes)
    { return halfWidth == 12 ? run<Stereo12> (rate, maxBlock, input, sizes) : run<Stereo4> (rate, maxBlock, input, sizes); };

    // The reference uses 256-sample calls; every other cut must match it exactly, with no
    // tolerance.
    const auto reference = runAll ({ 256 });

    // Single-sample calls, full-size calls, a repeating mixed pattern and 400 random sizes.
    for (const auto& sizes : { std::vector<int> { 1 }, std::vector<int> { maxBlock }, std::vector<int> { 37, 1, 500 }, randomSizes })
    {
        const auto output = runAll (sizes);
        ASSERT_EQ (output.size(), reference.size());

        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ (output[i], reference[i]) << "sample " << i;
    }
}

// The measured latency is where an impulse comes out, within one sample.
TEST_P (ContainerTiming, MeasuredLatencyMatchesAnImpulse)
{
    // A structured binding is fine here because no lambda in this test captures the values.
    const auto [rate, halfWidth] = GetParam();

    std::vector<float> impulse (4000, 0.0f);
    impulse[1000] = 1.0f;

    const auto output = halfWidth == 12 ? run<Stereo12> (rate, 256, impulse, { 256 }) : run<Stereo4> (rate, 256, impulse, { 256 });
    // The peak is found by magnitude, so a negative lobe would count too; its index minus 1000 is
    // the delay in outer samples.
    const auto peak = (int) (std::max_element (output.begin(), output.end(), [] (float a, float b)
                                               { return std::abs (a) < std::abs (b); })
                             - output.begin());

    const auto measured = halfWidth == 12 ? kgm::measuredLatency<Stereo12> (rate, 48000.0) : kgm::measuredLatency<Stereo4> (rate, 48000.0);
    EXPECT_NEAR (peak - 1000, measured, 1) << "rate " << rate;
    EXPECT_GT (measured, 0);
}

// A tone goes through the round trip with its level and comes out as the same tone, delayed.
TEST_P (ContainerTiming, RoundTripKeepsATone)
{
    const auto [rate, halfWidth] = GetParam();
    const auto toneHz = 1000.0;

    std::vector<float> tone (16384);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) (0.5 * std::sin (2.0 * pi * toneHz * (double) i / rate));

    const auto output = halfWidth == 12 ? run<Stereo12> (rate, 512, tone, { 512 }) : run<Stereo4> (rate, 512, tone, { 512 });

    // Least-squares fit of a sine and cosine at the tone over the settled part.
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    // Skipping the first 2000 samples leaves out the delayed start and its transient.
    const size_t from = 2000, to = tone.size();
    for (size_t i = from; i < to; ++i)
    {
        const auto w = 2.0 * pi * toneHz * (double) i / rate;
        const auto s = std::sin (w), c = std::cos (w);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += output[i] * s;
        yc += output[i] * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;
    const auto amplitude = std::hypot (a, b);
    // The fitted level must be within 0.05 dB of the 0.5 that went in.
    EXPECT_NEAR (20.0 * std::log10 (amplitude / 0.5), 0.0, 0.05);

    // The largest deviation from the fitted sinusoid bounds whatever the round trip adds; the
    // short kernel gets a tenfold looser limit.
    double residual = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const auto w = 2.0 * pi * toneHz * (double) i / rate;
        residual = std::max (residual, std::abs (output[i] - (a * std::sin (w) + b * std::cos (w))));
    }

    EXPECT_LT (residual, halfWidth == 12 ? 2e-3 : 2e-2);
}

// The rates lie on both sides of the 48 kHz inner rate; names read like "44100_A12".
INSTANTIATE_TEST_SUITE_P (ResamplingContainer,
                          ContainerTiming,
                          ::testing::Values (RateCase { 44100.0, 12 },
                                             RateCase { 44100.0, 4 },
                                             RateCase { 96000.0, 12 },
                                             RateCase { 88200.0, 4 },
                                             RateCase { 32000.0, 12 },
                                             RateCase { 22050.0, 12 },
                                             RateCase { 192000.0, 4 },
                                             RateCase { 192000.0, 12 },
                                             RateCase { 176400.0, 12 },
                                             RateCase { 96000.0, 4 },
                                             RateCase { 384000.0, 4 },
                                             RateCase { 768000.0, 12 }),
                          [] (const auto& testInfo)
                          { return std::to_string ((int) testInfo.param.outerRate) + "_A" + std::to_string (testInfo.param.halfWidth); });

TEST (ResamplingContainer, CallbackRunsAtTheInnerRate)
{
    Stereo12 container (48000.0);
    // 441 samples is 10 ms at 44100 Hz, matching the calls below.
    ASSERT_TRUE (container.prepare (44100.0, 441));

    std::vector<float> inner;
    // 441 * 48000 / 44100 is exactly 480, the most inner samples one callback may receive.
    const auto maxInner = (int) std::ceil (441.0 * 48000.0 / 44100.0);
    std::vector<float> tone (441);
    // Counts samples across blocks so the tone stays continuous from one block to the next.
    long long inputs = 0;

    for (int block = 0; block < 100; ++block)
    {
        for (int i = 0; i < 441; ++i, ++inputs)
            tone[(size_t) i] = (float) std::sin (2.0 * pi * 1000.0 * (double) inputs / 44100.0);

        const float* in[2] = { tone.data(), tone.data() };
        std::vector<float> left (441), right (441);
        float* out[2] = { left.data(), right.data() };

        container.process (in, out, 441, [&] (const float* const* x, float* const* y, int count)
                           {
                               EXPECT_LE (count, maxInner);
                               // Records the left inner channel so its rate and period can be
                               // checked after the loop.
                               inner.insert (inner.end(), x[0], x[0] + count);
                               for (int c = 0; c < 2; ++c)
                                   std::copy (x[c], x[c] + count, y[c]); });
    }

    // 100 blocks of 10 ms at the outer rate are one second: about 48000 inner samples.
    EXPECT_NEAR ((double) inner.size(), 48000.0, 30.0);

    // 1000 Hz at 48 kHz is 48 samples per period: the settled inner signal repeats after 48.
    for (size_t i = 2000; i + 48 < inner.size(); ++i)
        ASSERT_NEAR (inner[i], inner[i + 48], 2e-3) << i;
}

TEST (ResamplingContainer, CallsLongerThanPreparedAreWorkedThroughInPieces)
{
    const auto input = noise (6000, 3);
    // Both 1000 and 3000 exceed the prepared 256, yet the output must equal the 256-call run
    // sample for sample.
    const auto reference = run<Stereo12> (44100.0, 256, input, { 256 });
    const auto longCalls = run<Stereo12> (44100.0, 256, input, { 1000, 3000 });
    EXPECT_EQ (longCalls, reference);
}

TEST (ResamplingContainer, RepeatedPrepareRestartsFromSilenceWithTheSameTiming)
{
    // Tones well inside the pass band, so both runs resample them alike.
    std::vector<float> input (3000);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto t = (double) i / 44100.0;
        input[i] = (float) (0.3 * std::sin (2.0 * pi * 300.0 * t) + 0.2 * std::sin (2.0 * pi * 2100.0 * t) + 0.1 * std::sin (2.0 * pi * 5500.0 * t));
    }

    Stereo12 container (48000.0);
    // 3000 samples in calls of 300 are exactly ten calls, matching the prepared size.
    ASSERT_TRUE (container.prepare (44100.0, 300));

    auto runOnce = [&]
    {
        std::vector<float> left (input.size()), right (input.size());
        for (size_t done = 0; done < input.size(); done += 300)
        {
            const float* in[2] = { input.data() + done, input.data() + done };
            float* out[2] = { left.data() + done, right.data() + done };
            container.process (in, out, 300, passThrough());
        }
        return left;
    };

    const auto first = runOnce();
    // Preparing again on the same container must drop the first run's state and report the same
    // latency.
    ASSERT_TRUE (container.prepare (44100.0, 300));
    EXPECT_EQ (container.getLatencyInSamples(), 27);
    const auto second = runOnce();

    // Nothing of the first run (whose tail stood at about 0.5) is left over, and the signal
    // comes out at the same delay as from the freshly built container.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_LT (std::abs (second[i]), 1e-3f) << i;

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (second[i], first[i], 2e-3) << i;
}

TEST (ResamplingContainer, NonIntegerRateIsTruncatedAndReported)
{
    // Stderr is captured so the truncation warning can be checked word for word.
    testing::internal::CaptureStderr();
    Stereo12 container (48000.0);
    ASSERT_TRUE (container.prepare (44100.5, 256));
    const auto err = testing::internal::GetCapturedStderr();

    EXPECT_NE (err.find ("Expected long-like sample rate; got 44100.5 instead! Truncating..."), std::string::npos) << err;
    EXPECT_EQ (container.getLatencyInSamples(), 27);

    const auto input = noise (3000, 9);
    // After truncation the whole output equals that of the integer rate.
    EXPECT_EQ (run<Stereo12> (44100.5, 256, input, { 256 }), run<Stereo12> (44100.0, 256, input, { 256 }));
}

TEST (MeasuredLatency, ChannelCountDoesNotMatterAndTheShortKernelIsFaster)
{
    for (double rate : { 44100.0, 96000.0, 8000.0 })
    {
        // Mono and stereo must give exactly the same latency; all three rates must stay within 0
        // to 400 samples.
        const auto stereo = kgm::measuredLatency<Stereo12> (rate, 48000.0);
        EXPECT_EQ (kgm::measuredLatency<Mono12> (rate, 48000.0), stereo) << rate;
        EXPECT_LT (kgm::measuredLatency<Stereo4> (rate, 48000.0), stereo) << rate;
        EXPECT_GE (stereo, 0);
        EXPECT_LT (stereo, 400);
    }
}

TEST (MeasuredLatency, ModelContainerRunsTheOtherWayRound)
{
    // A model at 44.1 kHz in a 48 kHz chain: outer 48000, inner 44100.
    const auto measured = kgm::measuredLatency<Mono12> (48000.0, 44100.0);

    // Built the other way round: inner 44100, outer 48000.
    Mono12 container (44100.0);
    ASSERT_TRUE (container.prepare (48000.0, 256));
    std::vector<float> impulse (2048, 0.0f), out (2048);
    impulse[700] = 1.0f;

    // Eight calls of 256 cover the 2048-sample impulse exactly.
    for (int b = 0; b < 8; ++b)
    {
        const float* in[1] = { impulse.data() + b * 256 };
        float* o[1] = { out.data() + b * 256 };
        container.process (in, o, 256, [] (const float* const* x, float* const* y, int count)
                           { std::copy (x[0], x[0] + count, y[0]); });
    }

    // The peak is taken by signed value here, as the impulse is positive.
    const auto peak = (int) (std::max_element (out.begin(), out.end()) - out.begin());
    EXPECT_NEAR (peak - 700, measured, 1);
}

TEST (ResamplingContainer, ProcessNeverAllocates)
{
    // Both containers are prepared, and the buffers built, before the counter exists, so only
    // allocations inside process are counted.
    Stereo12 container (48000.0);
    ASSERT_TRUE (container.prepare (44100.0, 512));
    Stereo4 shortKernel (48000.0);
    ASSERT_TRUE (shortKernel.prepare (96000.0, 512));

    std::vector<float> left (2000, 0.1f), right (2000, -0.1f);
    float* io[2] = { left.data(), right.data() };

    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;

    // A call of 2000 exceeds the prepared 512, so the path that splits long calls into pieces must
    // not allocate either.
    for (int n : { 512, 1, 300, 64, 2000 })
    {
        container.process (io, io, n, passThrough());
        shortKernel.process (io, io, n, passThrough());
    }

    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
