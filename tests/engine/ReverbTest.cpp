/*
 * Tests kgm::Reverb by driving a unit impulse through it in 512-sample blocks and measuring the
 * wet response. reverberationTime estimates RT60 from that response using Schroeder backward
 * integration and a least-squares line. Before the estimate, lowBand can filter the response down
 * to the band where the decay setting holds exactly. The parameterised suite checks the measured
 * decay for every type. The single tests pin down line lengths and glides, the clamping of the
 * type, predelay, the low-cut and decay limits, damping, width and mix, the tail ringing out, rate
 * scaling, non-finite input and the absence of allocations in process.
 */
#include "engine/Reverb.h"
#include "engine/FxParams.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Sample rate for every test here unless one passes its own; lowBand's filter coefficient assumes
// it too.
constexpr double rate = 48000.0;

// Parameters that leave the decay as the only shaping: no damping, the cuts at the edges of the
// audible range, no predelay and a fully wet mix. Six entries of the default array are
// overwritten.
std::array<float, 10> wideOpen (float decaySeconds)
{
    auto v = kgm::defaultFxValues (true);
    v[kgm::Reverb::decay] = decaySeconds;
    v[kgm::Reverb::damping] = 0.0f;
    v[kgm::Reverb::lowCut] = 20.0f;
    v[kgm::Reverb::highCut] = 20000.0f;
    v[kgm::Reverb::predelay] = 0.0f;
    v[kgm::Reverb::mix] = 1.0f;
    return v;
}

/** The wet response to one impulse, left channel plus right channel. */
std::vector<double> impulseResponse (const std::array<float, 10>& values, int length, double sampleRate = rate)
{
    kgm::Reverb reverb;
    reverb.prepare (sampleRate);

    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    left[0] = right[0] = 1.0f;

    // Processes the buffers in place in blocks of at most 512, with the last block taking the
    // remainder; 1300 samples run as 512, 512 and 276.
    for (int done = 0; done < length; done += 512)
        reverb.process (left.data() + done, right.data() + done, std::min (512, length - done), values.data(), 1.0f);

    // The input impulse comes through at sample 0 on top of the reverb; taking it back out leaves
    // only the wet part.
    left[0] -= 1.0f;
    right[0] -= 1.0f;

    std::vector<double> wet ((size_t) length);
    for (size_t i = 0; i < wet.size(); ++i)
        wet[i] = (double) left[i] + (double) right[i];
    return wet;
}

/** RT60 from the Schroeder energy decay curve, fitted between -5 and -35 dB. */
double reverberationTime (const std::vector<double>& h, double sampleRate)
{
    std::vector<double> edc (h.size());
    double sum = 0.0;
    // Backward integration: edc[i] holds the energy from sample i to the end, so edc[0] is the
    // total and the curve never rises.
    for (size_t i = h.size(); i-- > 0;)
    {
        sum += h[i] * h[i];
        edc[i] = sum;
    }

    const auto total = edc[0];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;

    for (size_t i = 0; i < edc.size(); ++i)
    {
        // Remaining energy in dB relative to the total; only samples between -5 and -35 dB enter
        // the fit of dB against seconds.
        const auto db = 10.0 * std::log10 (edc[i] / total);
        if (db <= -5.0 && db >= -35.0)
        {
            const auto t = (double) i / sampleRate;
            sx += t;
            sy += db;
            sxx += t * t;
            sxy += t * db;
            ++count;
        }
    }

    // The time to fall 60 dB at the fitted rate; a slope of -120 dB/s gives 0.5 s.
    const auto slope = (count * sxy - sx * sy) / (count * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}

/** The response below a few hundred hertz (two one-pole low-passes at 400 Hz). The decay
    setting is exact there; higher up the lines' fractional reads add loss of their own, as in
    any room. */
std::vector<double> lowBand (std::vector<double> h)
{
    // One-pole coefficient for 400 Hz at 48 kHz: 1 - exp(-2π·400/48000) ≈ 0.051. Two poles in
    // series steepen the roll-off.
    const auto c = 1.0 - std::exp (-2.0 * 3.14159265358979323846 * 400.0 / rate);
    double a = 0.0, b = 0.0;
    for (auto& x : h)
    {
        a += (x - a) * c;
        b += (a - b) * c;
        x = b;
    }
    return h;
}

class ReverbDecay : public ::testing::TestWithParam<std::tuple<float, int>>
{
};

TEST_P (ReverbDecay, FallsSixtyDecibelsInTheSetTime)
{
    const auto [decay, type] = GetParam();
    auto v = wideOpen (decay);
    v[kgm::Reverb::type] = (float) type;

    // The fitted range ends at -35 dB, a bit over half the decay time; the backward integral
    // needs some tail beyond it.
    const auto h = impulseResponse (v, (int) (rate * (decay * 0.9 + 0.3)));
    // The tolerance scales with the decay: ±0.05 s at 0.5 s, ±0.5 s at 5 s. At 0.5 s the response
    // runs 0.75 s, or 36000 samples.
    EXPECT_NEAR (reverberationTime (lowBand (h), rate), decay, 0.1 * decay) << "type " << type;
}

// Nine cases: decays of 0.5, 2 and 5 s crossed with types 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P (Reverb,
                          ReverbDecay,
                          ::testing::Combine (::testing::Values (0.5f, 2.0f, 5.0f), ::testing::Values (0, 1, 2)),
                          [] (const auto& testInfo)
                          {
                              // A decay of 0.5 s with type 2 is named decay500ms_type2.
                              const auto decayMs = (int) (std::get<0> (testInfo.param) * 1000.0f);
                              return "decay" + std::to_string (decayMs) + "ms_type" + std::to_string (std::get<1> (testInfo.param));
                          });

TEST (Reverb, DefaultLineLengths)
{
    kgm::Reverb reverb;
    reverb.prepare (rate);
    // No line delay is set until the first process call.
    EXPECT_EQ (reverb.getLineDelay (0), 0.0f);

    auto v = kgm::defaultFxValues (true); // Halle, size 0.55: S = 1.065
    std::vector<float> left (16, 0.0f), right (16, 0.0f);
    reverb.process (left.data(), right.data(), 16, v.data(), 1.0f);

    EXPECT_NEAR (reverb.getLineDelay (0), 31.7 * 1.065 * 48.0, 0.01); // 33.76 ms = 1620.5 samples
    EXPECT_NEAR (reverb.getLineDelay (0), 1620.5f, 0.05f);
    EXPECT_NEAR (reverb.getLineDelay (7), 73.7 * 1.065 * 48.0, 0.01);
}

TEST (Reverb, SizeChangesGlideAQuarterPerCall)
{
    kgm::Reverb reverb;
    reverb.prepare (rate);
    auto v = kgm::defaultFxValues (true);
    std::vector<float> left (16, 0.0f), right (16, 0.0f);

    reverb.process (left.data(), right.data(), 16, v.data(), 1.0f);
    const auto first = reverb.getLineDelay (3);

    v[kgm::Reverb::size] = 1.0f;
    const auto target = 45.1f * (1.0f * 1.3f + 0.35f) * 48.0f;
    reverb.process (left.data(), right.data(), 16, v.data(), 1.0f);
    // Each call closes a quarter of the remaining gap: 25% after one call, 1 - 0.75² = 43.75%
    // after two.
    EXPECT_NEAR (reverb.getLineDelay (3), first + (target - first) * 0.25f, 0.01f);
    reverb.process (left.data(), right.data(), 16, v.data(), 1.0f);
    EXPECT_NEAR (reverb.getLineDelay (3), first + (target - first) * (1.0f - 0.75f * 0.75f), 0.01f);
}

TEST (Reverb, TypeValuesAreLimited)
{
    auto run = [] (float type)
    {
        auto v = wideOpen (1.0f);
        v[kgm::Reverb::type] = type;
        return impulseResponse (v, 4000);
    };

    // Responses are compared element by element, so clamping to 0..2 and the NaN fallback must
    // give bit-identical output.
    EXPECT_EQ (run (5.0f), run (2.0f));
    EXPECT_EQ (run (-1.0f), run (0.0f));
    EXPECT_EQ (run (std::nanf ("")), run (1.0f)); // non-finite reads as the default (Halle)
    EXPECT_NE (run (0.0f), run (2.0f));

    // typeOf gives 2 for 2.5 and 0 for 0.5, and clamps 1e9 to 2.
    EXPECT_EQ (kgm::Reverb::typeOf (2.5f), 2);
    EXPECT_EQ (kgm::Reverb::typeOf (0.5f), 0);
    EXPECT_EQ (kgm::Reverb::typeOf (1e9f), 2);
}

TEST (Reverb, PredelayShiftsTheWholeTail)
{
    auto v = wideOpen (1.0f);
    const auto direct = impulseResponse (v, 20000);

    // 250 ms at 48 kHz is 12000 samples. Before that the output must be exactly zero; after it, a
    // shifted copy of the undelayed response.
    v[kgm::Reverb::predelay] = 250.0f; // 12000 samples
    const auto delayed = impulseResponse (v, 20000);

    for (int i = 0; i < 12000; ++i)
        ASSERT_EQ (delayed[(size_t) i], 0.0) << i;

    for (int i = 12000; i < 20000; ++i)
        ASSERT_NEAR (delayed[(size_t) i], direct[(size_t) (i - 12000)], 1e-6) << i;
}

TEST (Reverb, LowCutAtOrBelow21HzRunsNoHighPassAndShortDecaysAreLimited)
{
    auto run = [] (float lowCut, float decay)
    {
        auto v = wideOpen (decay);
        v[kgm::Reverb::lowCut] = lowCut;
        return impulseResponse (v, 6000);
    };

    // Identical output at 21 Hz and 5 Hz shows that no high-pass runs at or below 21 Hz. Decays of
    // 0.02 s and 0.1 s also match while 0.2 s differs, so the floor on the decay lies at or above
    // 0.1 s and below 0.2 s.
    EXPECT_EQ (run (21.0f, 1.0f), run (5.0f, 1.0f));
    EXPECT_NE (run (40.0f, 1.0f), run (21.0f, 1.0f));
    EXPECT_EQ (run (21.0f, 0.02f), run (21.0f, 0.1f));
    EXPECT_NE (run (21.0f, 0.2f), run (21.0f, 0.1f));
}

TEST (Reverb, DampingDarkensTheTail)
{
    auto energyAbove = [] (float damping)
    {
        auto v = wideOpen (2.0f);
        v[kgm::Reverb::damping] = damping;
        const auto h = impulseResponse (v, 24000);

        // High-frequency energy late in the tail: first differences.
        double energy = 0.0;
        // First differences act as a high-pass. Only the tail after sample 12000 (0.25 s) counts,
        // and full damping must leave under a tenth of the undamped energy.
        for (size_t i = 12000; i + 1 < h.size(); ++i)
            energy += std::pow (h[i + 1] - h[i], 2.0);
        return energy;
    };

    EXPECT_LT (energyAbove (1.0f), 0.1 * energyAbove (0.0f));
}

TEST (Reverb, WidthZeroIsMonoAndMixZeroIsDry)
{
    kgm::Reverb reverb;
    reverb.prepare (rate);
    auto v = kgm::defaultFxValues (true);
    v[kgm::Reverb::width] = 0.0f;

    std::vector<float> left (4000, 0.0f), right (4000, 0.0f);
    // The impulse goes in on the left only, yet with width 0 the wet output must match on both
    // sides.
    left[0] = 1.0f;
    reverb.process (left.data(), right.data(), 4000, v.data(), 1.0f);
    left[0] -= 1.0f;
    EXPECT_EQ (left, right);

    kgm::Reverb dry;
    dry.prepare (rate);
    // A fresh instance keeps the first run's tail out of this check; with mix 0 a sine must pass
    // bit for bit.
    v[kgm::Reverb::mix] = 0.0f;
    std::vector<float> signal (4000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::sin (0.05f * (float) i);
    auto l = signal, r = signal;
    dry.process (l.data(), r.data(), 4000, v.data(), 1.0f);
    EXPECT_EQ (l, signal);
    EXPECT_EQ (r, signal);
}

TEST (Reverb, TailRingsOutWhenOff)
{
    kgm::Reverb reverb;
    reverb.prepare (rate);
    auto v = kgm::defaultFxValues (true);
    // Processing is in place, so the constant 0.5 input is refilled before each block.
    std::vector<float> left (512, 0.5f), right (512, 0.5f);

    reverb.process (left.data(), right.data(), 512, v.data(), 1.0f);

    int blocks = 0;
    // With 0 as the last argument, the input keeps arriving, yet over one second of silent samples
    // must build up. A cap of 3000 blocks of 512 samples (about 32 s) bounds the loop.
    while (reverb.getSilentSamples() <= (int) rate && blocks < 3000)
    {
        std::fill (left.begin(), left.end(), 0.5f);
        std::fill (right.begin(), right.end(), 0.5f);
        reverb.process (left.data(), right.data(), 512, v.data(), 0.0f);
        ++blocks;
    }

    EXPECT_GT (reverb.getSilentSamples(), (int) rate);
    EXPECT_LT (blocks, 3000);
}

TEST (Reverb, BuffersFollowTheRate)
{
    kgm::Reverb unprepared;
    std::vector<float> left (100, 0.25f), right (100, 0.25f);
    const auto v = kgm::defaultFxValues (true);
    // Without prepare, the buffers pass through untouched.
    unprepared.process (left.data(), right.data(), 100, v.data(), 1.0f);
    EXPECT_EQ (left, std::vector<float> (100, 0.25f));

    // At 96 kHz every line is twice as long in samples: the same tail, twice the samples.
    const auto at48 = reverberationTime (impulseResponse (wideOpen (1.0f), 60000, 48000.0), 48000.0);
    const auto at96 = reverberationTime (impulseResponse (wideOpen (1.0f), 120000, 96000.0), 96000.0);
    EXPECT_NEAR (at96, at48, 0.1);
}

TEST (Reverb, NonFiniteValuesStayFinite)
{
    std::array<float, 10> v;
    // Every parameter, the type included, is set to infinity.
    v.fill (std::numeric_limits<float>::infinity());
    const auto h = impulseResponse (v, 20000);

    for (size_t i = 0; i < h.size(); ++i)
        ASSERT_TRUE (std::isfinite (h[i])) << i;
}

TEST (Reverb, ProcessNeverAllocates)
{
    kgm::Reverb reverb;
    reverb.prepare (rate);
    auto v = kgm::defaultFxValues (true);
    std::vector<float> left (512, 0.3f), right (512, -0.3f);

    // prepare and the buffers allocate before counting starts, so only process is measured.
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;

    for (int block = 0; block < 50; ++block)
    {
        // Type cycles through 0..2, size steps through 0, 0.25 … 1, and every seventh block passes
        // 0 as the last argument. Glides, type changes and the off path therefore all run while
        // allocations are counted.
        v[kgm::Reverb::type] = (float) (block % 3);
        v[kgm::Reverb::size] = (float) (block % 5) / 4.0f;
        reverb.process (left.data(), right.data(), 512, v.data(), block % 7 == 0 ? 0.0f : 1.0f);
    }

    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
