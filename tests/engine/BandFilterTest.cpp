/*
 * Checks the equaliser band filter from three sides: the filter that `designBand` builds, the
 * samples that `processBandFilter` produces from it, and the closed-form `bandResponse` the graph
 * uses. Most tests drive a unit impulse through a fresh zeroed `BandState` and take a direct DFT
 * of the result, so the measured spectrum can be compared with the analytic one or with a target
 * gain. Other tests read the designed sections directly (`count`, `onePole`, `g`, `k`, `m0`..`m2`)
 * to pin the section layout per slope and the limits on frequency and Q. The last test designs and
 * runs every type and slope under an allocation counter.
 */
#include "engine/BandFilter.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Written out rather than taken from a library constant, so the DFT helpers use the same value on
// every platform.
constexpr double pi = 3.14159265358979323846;
// All designs and measurements in this file use 48 kHz, so the frequency limits expected further
// down are stated for this rate.
constexpr double fs = 48000.0;

// Sets only the fields the filter design reads in these tests; every other field of the band keeps
// its default.
kgm::EqBand makeBand (kgm::EqBandType type, float freq, float q, int slope = 1)
{
    kgm::EqBand band;
    band.on = true;
    band.type = type;
    band.freq = freq;
    band.q = q;
    band.slope = slope;
    return band;
}

// Runs a unit impulse through the filter from a zeroed state, so sample i is h[i]; the caller's
// filter is left untouched because only the local state changes.
std::vector<double> impulseResponse (const kgm::BandFilter& filter, int length)
{
    kgm::BandState state {};
    std::vector<double> h ((size_t) length);

    for (int i = 0; i < length; ++i)
        h[(size_t) i] = kgm::processBandFilter (filter, state, i == 0 ? 1.0 : 0.0);

    return h;
}

/** The spectrum of a measured impulse response at one frequency (a DFT evaluated there). */
std::complex<double> spectrumAt (const std::vector<double>& h, double frequency, double sampleRate)
{
    // Radians per sample: for example 1000 Hz at 48 kHz gives w = 2π/48 ≈ 0.1309.
    const auto w = 2.0 * pi * frequency / sampleRate;
    std::complex<double> sum;

    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -w * (double) n);

    return sum;
}

// Magnitude in dB: a magnitude of 0.5 gives about -6.02 dB, and an exact zero gives -infinity.
double decibels (std::complex<double> h)
{
    return 20.0 * std::log10 (std::abs (h));
}

// One parameter set for the design comparison; `name` becomes the test's name, and `gain` is
// passed to `designBand` separately from the band.
struct DesignCase
{
    const char* name;
    kgm::EqBandType type;
    float freq;
    float q;
    int slope;
    float gain;
};

// gtest calls this to print a parameter, so failure messages show the case name instead of raw
// bytes.
void PrintTo (const DesignCase& c, std::ostream* os)
{
    *os << c.name;
}

class BandDesign : public ::testing::TestWithParam<DesignCase>
{
};

// The closed-form response the equaliser graph draws must be the response of the filter that
// actually runs: compare it with the spectrum of the filter's impulse response.
TEST_P (BandDesign, AnalyticResponseEqualsTheImpulseResponseSpectrum)
{
    // The 32768-sample impulse response below is a truncation, so its DFT equals the analytic
    // response only where the tail past that length is negligible.
    const auto& c = GetParam();
    const auto filter = kgm::designBand (makeBand (c.type, c.freq, c.q, c.slope), c.gain, fs);
    // Zero sections would make both sides trivially equal to 1, so each case must design a real
    // filter.
    ASSERT_GT (filter.count, 0);

    const auto h = impulseResponse (filter, 1 << 15);

    // Starts at 20 Hz and multiplies by 1.25: 32 points, the last near 20.2 kHz, all below the 24
    // kHz Nyquist limit.
    for (double f = 20.0; f < 23000.0; f *= 1.25)
    {
        const auto measured = spectrumAt (h, f, fs);
        const auto analytic = kgm::bandResponse (filter, f, fs);
        // The tolerance is absolute (1e-6) where the response is at or below unity, as in deep
        // stop bands, and relative to the response where it is larger.
        EXPECT_NEAR (std::abs (measured - analytic), 0.0, 1.0e-6 * std::max (1.0, std::abs (analytic))) << "at " << f << " Hz";
    }
}

// Every band type is covered, and the cut filters are covered at each slope from 0 to 5, whose
// names give the steepness in dB per octave.
INSTANTIATE_TEST_SUITE_P (
    BandFilter,
    BandDesign,
    ::testing::Values (DesignCase { "bellBoost", kgm::EqBandType::bell, 1000, 1.4f, 1, 9 },
                       DesignCase { "bellCutNarrow", kgm::EqBandType::bell, 3000, 6.0f, 1, -12 },
                       DesignCase { "lowShelfBoost", kgm::EqBandType::lowShelf, 200, 0.707f, 1, 6 },
                       DesignCase { "lowShelfCut", kgm::EqBandType::lowShelf, 500, 1.2f, 1, -9 },
                       DesignCase { "highShelfBoost", kgm::EqBandType::highShelf, 4000, 0.707f, 1, 8 },
                       DesignCase { "highShelfCut", kgm::EqBandType::highShelf, 2000, 0.5f, 1, -6 },
                       DesignCase { "notch", kgm::EqBandType::notch, 1500, 3.0f, 1, 0 },
                       DesignCase { "bandPass", kgm::EqBandType::bandPass, 800, 2.0f, 1, 0 },
                       DesignCase { "lowCut6", kgm::EqBandType::lowCut, 300, 0.707f, 0, 0 },
                       DesignCase { "lowCut12", kgm::EqBandType::lowCut, 300, 0.707f, 1, 0 },
                       DesignCase { "lowCut18", kgm::EqBandType::lowCut, 300, 2.0f, 2, 0 },
                       DesignCase { "lowCut24", kgm::EqBandType::lowCut, 300, 0.707f, 3, 0 },
                       DesignCase { "lowCut36", kgm::EqBandType::lowCut, 300, 0.707f, 4, 0 },
                       DesignCase { "lowCut48", kgm::EqBandType::lowCut, 300, 1.0f, 5, 0 },
                       DesignCase { "highCut6", kgm::EqBandType::highCut, 5000, 0.707f, 0, 0 },
                       DesignCase { "highCut12", kgm::EqBandType::highCut, 5000, 0.707f, 1, 0 },
                       DesignCase { "highCut18", kgm::EqBandType::highCut, 5000, 0.707f, 2, 0 },
                       DesignCase { "highCut24", kgm::EqBandType::highCut, 5000, 3.0f, 3, 0 },
                       DesignCase { "highCut36", kgm::EqBandType::highCut, 5000, 0.707f, 4, 0 },
                       DesignCase { "highCut48", kgm::EqBandType::highCut, 5000, 0.707f, 5, 0 }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

// For each gain, the bell is measured at its centre and the shelves on the plateau far from the
// corner, where their response should equal the requested gain.
TEST (BandFilter, BellsAndShelvesReachTheirGain)
{
    for (float gain : { -12.0f, -3.0f, 4.5f, 15.0f })
    {
        const auto bell = impulseResponse (kgm::designBand (makeBand (kgm::EqBandType::bell, 1000, 2.0f), gain, fs), 1 << 15);
        EXPECT_NEAR (decibels (spectrumAt (bell, 1000.0, fs)), gain, 0.01) << gain;

        // Shelves reach their gain far from the corner.
        const auto low = impulseResponse (kgm::designBand (makeBand (kgm::EqBandType::lowShelf, 1000, 0.707f), gain, fs), 1 << 15);
        // 15 Hz is well below the 1 kHz corner, so the low shelf is on its plateau; 20 kHz is far
        // above it and must be unchanged.
        EXPECT_NEAR (decibels (spectrumAt (low, 15.0, fs)), gain, 0.05) << gain;
        EXPECT_NEAR (decibels (spectrumAt (low, 20000.0, fs)), 0.0, 0.05) << gain;

        const auto high = impulseResponse (kgm::designBand (makeBand (kgm::EqBandType::highShelf, 500, 0.707f), gain, fs), 1 << 15);
        EXPECT_NEAR (decibels (spectrumAt (high, 23000.0, fs)), gain, 0.05) << gain;
        EXPECT_NEAR (decibels (spectrumAt (high, 10.0, fs)), 0.0, 0.05) << gain;
    }
}

TEST (BandFilter, ButterworthCutsAreMinusThreeDecibelsAtTheCornerAndFallSixDecibelsPerOrder)
{
    // The filter order for each slope from 0 to 5; the tests below expect 6.02 dB more fall per
    // octave for each order.
    const int orders[] = { 1, 2, 3, 4, 6, 8 };

    for (int slope = 0; slope <= 5; ++slope)
    {
        const auto order = orders[slope];
        const auto lowCut = kgm::designBand (makeBand (kgm::EqBandType::lowCut, 1000, 0.70710678f, slope), 0.0f, fs);
        const auto highCut = kgm::designBand (makeBand (kgm::EqBandType::highCut, 1000, 0.70710678f, slope), 0.0f, fs);

        // -3.0103 dB is 20·log10(1/√2), the Butterworth level at the corner for every order.
        EXPECT_NEAR (decibels (kgm::bandResponse (lowCut, 1000.0, fs)), -3.0103, 0.01) << order;
        EXPECT_NEAR (decibels (kgm::bandResponse (highCut, 1000.0, fs)), -3.0103, 0.01) << order;

        // Far into the stop band the fall is 6.02 dB per octave per order. The trapezoidal
        // integrators warp frequencies, so the high cut is measured where tan() is nearly linear.
        const auto lowFall = decibels (kgm::bandResponse (lowCut, 50.0, fs)) - decibels (kgm::bandResponse (lowCut, 25.0, fs));
        // One octave from 25 to 50 Hz, far below the 1 kHz corner: order 4, for example, must fall
        // 24.08 dB within 0.2 dB.
        EXPECT_NEAR (lowFall, 6.0206 * order, 0.05 * order) << order;

        // A second high cut at 50 Hz puts its stop band around 800–1600 Hz, far enough below
        // Nyquist that warping barely bends the slope.
        const auto highCutLow = kgm::designBand (makeBand (kgm::EqBandType::highCut, 50, 0.70710678f, slope), 0.0f, fs);
        const auto highFall = decibels (kgm::bandResponse (highCutLow, 800.0, fs)) - decibels (kgm::bandResponse (highCutLow, 1600.0, fs));
        EXPECT_NEAR (highFall, 6.0206 * order, 0.05 * order) << order;

        // Flat pass band.
        EXPECT_NEAR (decibels (kgm::bandResponse (lowCut, 16000.0, fs)), 0.0, 0.01) << order;
        EXPECT_NEAR (decibels (kgm::bandResponse (highCut, 40.0, fs)), 0.0, 0.01) << order;
    }
}

TEST (BandFilter, CutLayoutsFollowTheSlope)
{
    // Biquad sections per clamped slope, indexed like `orders` above: an odd order needs one extra
    // one-pole section.
    const int sections[] = { 1, 1, 2, 2, 3, 4 };

    for (int slope = -3; slope <= 9; ++slope)
    {
        // Slopes from -3 to 9 are tried; values outside 0..5 must design exactly like the nearest
        // end.
        const auto clamped = std::clamp (slope, 0, 5);
        const auto filter = kgm::designBand (makeBand (kgm::EqBandType::lowCut, 1000, 0.707f, slope), 0.0f, fs);
        EXPECT_EQ (filter.count, sections[clamped]) << slope;
        // The one-pole section comes first for the odd orders only, 1 and 3, which are slopes 0
        // and 2.
        EXPECT_EQ (filter.sections[0].onePole, clamped == 0 || clamped == 2) << slope;
    }

    // 6 dB per octave: one one-pole high-pass whatever the Q.
    const auto a = kgm::designBand (makeBand (kgm::EqBandType::lowCut, 1000, 0.3f, 0), 0.0f, fs);
    const auto b = kgm::designBand (makeBand (kgm::EqBandType::lowCut, 1000, 9.0f, 0), 0.0f, fs);
    ASSERT_EQ (a.count, 1);
    EXPECT_TRUE (a.sections[0].onePole);
    EXPECT_TRUE (a.sections[0].highPass);
    // Equal coefficients for Q 0.3 and Q 9.0 show that Q has no effect on the one-pole design.
    EXPECT_EQ (a.sections[0].g, b.sections[0].g);
    EXPECT_EQ (a.sections[0].onePoleGain, b.sections[0].onePoleGain);

    // 18 dB per octave: the second-order section's Q is 1.0 scaled by Q / 0.70710678.
    const auto c = kgm::designBand (makeBand (kgm::EqBandType::lowCut, 1000, 2.0f, 2), 0.0f, fs);
    ASSERT_EQ (c.count, 2);
    EXPECT_TRUE (c.sections[0].onePole);
    EXPECT_FALSE (c.sections[1].onePole);
    EXPECT_NEAR (c.sections[1].k, 1.0 / (2.0 / 0.70710678), 1e-12);

    // 48 dB per octave: the limited Q scales only the last section.
    const auto d = kgm::designBand (makeBand (kgm::EqBandType::highCut, 1000, 100.0f, 5), 0.0f, fs);
    ASSERT_EQ (d.count, 4);
    // With Q 100 the last section's value in the next line uses 40, the same upper limit that the
    // `FrequencyAndQAreLimited` test checks on its own.
    EXPECT_NEAR (d.sections[0].k, 1.0 / 0.50979558, 1e-12);
    EXPECT_NEAR (d.sections[2].k, 1.0 / 0.89997622, 1e-12);
    EXPECT_NEAR (d.sections[3].k, 1.0 / (2.56291545 * 40.0 / 0.70710678), 1e-12);
    EXPECT_EQ (d.sections[3].m2, 1.0);
}

TEST (BandFilter, FrequencyAndQAreLimited)
{
    // The prewarped coefficient the design must produce for frequency f, so the expected `g`
    // values can be compared exactly.
    const auto t = [] (double f)
    { return std::tan (pi * f / fs); };

    // 5 Hz is raised to 10 Hz and 30 kHz is lowered to 23520 Hz (0.49 × 48 kHz); a NaN frequency
    // falls back to the lower limit.
    EXPECT_DOUBLE_EQ (kgm::designBand (makeBand (kgm::EqBandType::notch, 5, 1), 0, fs).sections[0].g, t (10.0));
    EXPECT_DOUBLE_EQ (kgm::designBand (makeBand (kgm::EqBandType::notch, 30000, 1), 0, fs).sections[0].g, t (23520.0));
    EXPECT_DOUBLE_EQ (kgm::designBand (makeBand (kgm::EqBandType::notch, std::nanf (""), 1), 0, fs).sections[0].g, t (10.0));

    // `k` is 1/Q: Q 0 is raised to 0.025, Q 100 is lowered to 40, and a NaN Q falls back to 0.025.
    EXPECT_DOUBLE_EQ (kgm::designBand (makeBand (kgm::EqBandType::notch, 1000, 0), 0, fs).sections[0].k, 1.0 / 0.025);
    EXPECT_DOUBLE_EQ (kgm::designBand (makeBand (kgm::EqBandType::notch, 1000, 100), 0, fs).sections[0].k, 1.0 / 40.0);
    EXPECT_DOUBLE_EQ (kgm::designBand (makeBand (kgm::EqBandType::notch, 1000, std::nanf ("")), 0, fs).sections[0].k, 1.0 / 0.025);
}

TEST (BandFilter, FlatBellsAndShelvesPassTheSignalUnchanged)
{
    for (auto type : { kgm::EqBandType::bell, kgm::EqBandType::lowShelf, kgm::EqBandType::highShelf })
    {
        // With zero gain each of these types must still design one section, but one whose mix is
        // exactly the dry signal.
        const auto filter = kgm::designBand (makeBand (type, 700, 1.3f), 0.0f, fs);
        ASSERT_EQ (filter.count, 1);
        EXPECT_EQ (filter.sections[0].m0, 1.0);
        EXPECT_EQ (filter.sections[0].m1, 0.0);
        EXPECT_EQ (filter.sections[0].m2, 0.0);

        kgm::BandState state {};
        for (int i = 0; i < 1000; ++i)
        {
            // A sum of a fast and a slow sinusoid, so the filter is checked on a signal with two
            // frequencies, not just an impulse.
            const auto x = std::sin (0.37 * i) + 0.2 * std::cos (0.011 * i);
            EXPECT_NEAR (kgm::processBandFilter (filter, state, x), x, 1e-12);
        }
    }
}

TEST (BandFilter, UnknownTypesPassTheSignalUnchanged)
{
    for (int type : { 7, 100, -1 })
    {
        // Values outside the known types must design an empty filter even with a non-zero gain,
        // and that filter must pass the input exactly.
        const auto filter = kgm::designBand (makeBand ((kgm::EqBandType) type, 1000, 1), 6.0f, fs);
        EXPECT_EQ (filter.count, 0);

        kgm::BandState state {};
        EXPECT_EQ (kgm::processBandFilter (filter, state, 0.25), 0.25);
        EXPECT_EQ (kgm::bandResponse (filter, 1000.0, fs), std::complex<double> (1.0, 0.0));
    }
}

TEST (BandFilter, BandPassPeaksAtZeroDecibelsWhateverTheQ)
{
    // Q values range from the lower limit 0.025 to the upper limit 40, and the peak must stay at 0
    // dB throughout.
    for (float q : { 0.025f, 0.3f, 1.0f, 7.0f, 40.0f })
    {
        const auto filter = kgm::designBand (makeBand (kgm::EqBandType::bandPass, 2000, q), 0.0f, fs);
        EXPECT_NEAR (decibels (kgm::bandResponse (filter, 2000.0, fs)), 0.0, 1e-9) << q;
        // At 1500 Hz, a quarter below the centre, every Q must already be attenuating.
        EXPECT_LT (decibels (kgm::bandResponse (filter, 1500.0, fs)), 0.0) << q;
    }
}

TEST (BandFilter, DesignAndProcessingNeverAllocate)
{
    std::vector<kgm::EqBand> bands;
    // Type values 0 to 6 against slopes 0 to 5 give 42 bands, all built before the counter starts,
    // so the vector's growth is not counted.
    for (int type = 0; type <= 6; ++type)
        for (int slope = 0; slope <= 5; ++slope)
            bands.push_back (makeBand ((kgm::EqBandType) type, 440.0f, 0.8f, slope));

    // Summing the outputs keeps the processing calls from being optimised away, and `isfinite`
    // then checks every output.
    double sink = 0.0;
    // Placed before the counter is created, so builds without allocation counting skip the test
    // instead of reporting zero allocations that were never counted.
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;

    for (const auto& band : bands)
    {
        const auto filter = kgm::designBand (band, 3.0f, fs);
        kgm::BandState state {};

        for (int i = 0; i < 16; ++i)
            sink += kgm::processBandFilter (filter, state, i == 0 ? 1.0 : 0.0);
    }

    EXPECT_EQ (allocations.count(), 0);
    EXPECT_TRUE (std::isfinite (sink));
}
} // namespace
