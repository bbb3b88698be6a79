// Guards against: content above the chain's Nyquist frequency folding into the band when a
// session runs above 48 kHz (30 and 40 kHz sines at 96 kHz came out as 18 and 8 kHz tones at
// their full level), harmonics that a model above the chain's rate makes above 24 kHz folding
// into the band on its way back down, and against any change of the conversions that do not
// lower the rate.

#include "EngineFixtures.h"

#include "engine/MeasuredLatency.h"
#include "engine/NamResource.h"
#include "engine/ResamplerPair.h"
#include "engine/ResamplingContainer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double chainRate = 48000.0;

using Standard = kgm::ResamplerPair::Standard;
using LowLatency = kgm::ResamplerPair::LowLatency;
using Model = kgm::NamResource::Container;
using WayInOnly = dsp::ResamplingContainer<float, 1, 12>;

//==============================================================================
/** A fixed pseudo-random signal from a 32-bit linear congruential generator: the same
    samples with every compiler and standard library. */
std::vector<float> fixedNoise (size_t length)
{
    std::vector<float> x (length);
    std::uint32_t state = 12345u;

    for (auto& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = (float) ((double) (state >> 8) / 16777216.0 - 0.5);
    }

    return x;
}

/** FNV-1a over the bit patterns of the samples. */
std::uint64_t bitHash (const std::vector<float>& x)
{
    std::uint64_t hash = 14695981039346656037ull;

    for (auto v : x)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &v, sizeof bits);

        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }

    return hash;
}

/** Runs `input` (the same on every channel) through a fresh container in blocks of `block`,
    with `inner` applied at the inner rate; returns the first channel's output and, in
    `innerSignal` when given, what the callback received on the first channel. */
template <typename Container, typename Inner>
std::vector<float> runThrough (double innerRate, double outerRate, const std::vector<float>& input, int block, Inner&& inner, std::vector<float>* innerSignal = nullptr)
{
    constexpr auto channels = Container::numChannels;
    Container container (innerRate);
    EXPECT_TRUE (container.prepare (outerRate, block));

    std::vector<float> output (input.size());
    std::vector<std::vector<float>> scratch ((size_t) channels, std::vector<float> ((size_t) block));

    for (size_t done = 0; done < input.size(); done += (size_t) block)
    {
        const auto n = (int) std::min<size_t> ((size_t) block, input.size() - done);
        std::array<const float*, (size_t) channels> in {};
        std::array<float*, (size_t) channels> out {};

        for (int c = 0; c < channels; ++c)
        {
            in[(size_t) c] = input.data() + done;
            out[(size_t) c] = c == 0 ? output.data() + done : scratch[(size_t) c].data();
        }

        container.process (in.data(), out.data(), n, [&] (const float* const* x, float* const* y, int count)
                           {
                               if (innerSignal != nullptr)
                                   innerSignal->insert (innerSignal->end(), x[0], x[0] + count);
                               inner (x, y, count, channels); });
    }

    EXPECT_EQ (container.getShortfallCount(), 0);
    return output;
}

auto passThrough()
{
    return [] (const float* const* x, float* const* y, int count, int channels)
    {
        for (int c = 0; c < channels; ++c)
            std::copy (x[c], x[c] + count, y[c]);
    };
}

//==============================================================================
/** The amplitudes of a signal's spectrum by a direct DFT over `length` samples from `from`,
    under a four-term Blackman-Harris window (side lobes 92 dB down), scaled so that a sine of
    amplitude a centred on a bin reads a. Bins are rate / length apart; `upTo` Hz is the last
    one computed. The twiddles advance by a phasor recomputed every 256 samples, so the
    rounding stays far below what is measured. */
std::vector<double> amplitudeSpectrum (const std::vector<float>& x, size_t from, size_t length, double rate, double upTo)
{
    std::vector<double> windowed (length);
    double gain = 0.0;

    for (size_t n = 0; n < length; ++n)
    {
        const auto phase = 2.0 * pi * (double) n / (double) length;
        const auto w = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase) - 0.01168 * std::cos (3.0 * phase);
        windowed[n] = w * (double) x[from + n];
        gain += w;
    }

    const auto bins = (size_t) std::floor (upTo / rate * (double) length) + 1;
    std::vector<double> amplitudes (bins);

    for (size_t k = 0; k < bins; ++k)
    {
        const auto omega = -2.0 * pi * (double) k / (double) length;
        const std::complex<double> step (std::cos (omega), std::sin (omega));
        std::complex<double> sum, rotor;

        for (size_t n = 0; n < length; ++n)
        {
            if (n % 256 == 0)
                rotor = std::polar (1.0, omega * (double) n);

            sum += windowed[n] * rotor;
            rotor *= step;
        }

        amplitudes[k] = 2.0 * std::abs (sum) / gain;
    }

    return amplitudes;
}

double toDb (double amplitude)
{
    return 20.0 * std::log10 (std::max (amplitude, 1.0e-12));
}

/** Where a tone at `frequency` lands after sampling at `rate`: folded into 0 .. rate / 2. */
double folded (double frequency, double rate)
{
    const auto f = std::fmod (frequency, rate);
    return f <= 0.5 * rate ? f : rate - f;
}

struct Peak
{
    double db = -240.0;
    double frequency = 0.0;
};

/** The loudest bin up to `upTo` Hz, in dB of `reference`. */
Peak loudestUpTo (const std::vector<float>& x, size_t from, size_t length, double rate, double upTo, double reference)
{
    const auto spectrum = amplitudeSpectrum (x, from, length, rate, upTo);
    Peak peak;

    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const auto db = toDb (spectrum[k] / reference);
        if (db > peak.db)
            peak = { db, (double) k * rate / (double) length };
    }

    return peak;
}

//==============================================================================
// At 48 kHz and below the conversion is what it always was, to the bit: the outputs of a fixed
// signal through a non-trivial inner callback, hashed with the kernel path before the
// rate-lowering filter came.
TEST (ResamplerBandLimit, RatesUpToTheInnerRateAreUnchangedToTheBit)
{
    auto innerFilter = [] (const float* const* x, float* const* y, int count, int channels)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                y[c][i] = 0.5f * x[c][i] + 0.25f * x[c][std::max (i - 1, 0)];
    };

    auto hashOf = [&] (auto container, double innerRate, double outerRate)
    {
        using Container = decltype (container);
        const auto input = fixedNoise (6000);
        std::vector<float> all;
        Container c (innerRate);
        EXPECT_TRUE (c.prepare (outerRate, 300));
        std::vector<std::vector<float>> out ((size_t) Container::numChannels, std::vector<float> (300));

        for (size_t done = 0; done < input.size(); done += 300)
        {
            std::array<const float*, (size_t) Container::numChannels> in {};
            std::array<float*, (size_t) Container::numChannels> o {};
            for (size_t ch = 0; ch < (size_t) Container::numChannels; ++ch)
            {
                in[ch] = input.data() + done;
                o[ch] = out[ch].data();
            }

            c.process (in.data(), o.data(), 300, [&] (const float* const* x, float* const* y, int count)
                       { innerFilter (x, y, count, Container::numChannels); });

            for (const auto& channel : out)
                all.insert (all.end(), channel.begin(), channel.end());
        }

        return bitHash (all);
    };

    EXPECT_EQ (hashOf (Standard (chainRate), chainRate, 44100.0), 0xb383b651b2755fd5ull);
    EXPECT_EQ (hashOf (LowLatency (chainRate), chainRate, 44100.0), 0x5134710f4b514e51ull);
    EXPECT_EQ (hashOf (Standard (chainRate), chainRate, 32000.0), 0x063c3e45bec93425ull);
    EXPECT_EQ (hashOf (LowLatency (chainRate), chainRate, 22050.0), 0x120bf12015db3571ull);
    // A container that raises the rate on the way in and is band-limited on the way in only.
    EXPECT_EQ (hashOf (WayInOnly (96000.0), 96000.0, chainRate), 0xa29c0752d5528f50ull);
}

// A model's container band-limits its way back down, which reaches further and so starts
// with a longer silence; what its way up hands the model after that silence is what it
// always was, to the bit.
TEST (ResamplerBandLimit, AModelsWayUpIsUnchangedToTheBit)
{
    const auto input = fixedNoise (6000);

    auto innerAfterTheSilence = [&input] (auto container)
    {
        using Container = decltype (container);
        std::vector<float> inner;
        (void) runThrough<Container> (96000.0, chainRate, input, 300, passThrough(), &inner);
        const auto first = std::find_if (inner.begin(), inner.end(), [] (float x)
                                         { return x != 0.0f; });
        return std::vector<float> (first, inner.end());
    };

    const auto model = innerAfterTheSilence (Model (96000.0));
    auto wayInOnly = innerAfterTheSilence (WayInOnly (96000.0));
    ASSERT_GT (model.size(), 10000u);
    ASSERT_LE (model.size(), wayInOnly.size());
    wayInOnly.resize (model.size());
    EXPECT_EQ (bitHash (model), bitHash (wayInOnly));
}

TEST (ResamplerBandLimit, OnlyTheWayDownToALowerInnerRateIsBandLimited)
{
    struct Case
    {
        float from, to;
        bool bandLimited;
    };

    for (const auto c : { Case { 96000.0f, 48000.0f, true },
                          Case { 48000.0f, 44100.0f, true },
                          Case { 48000.0f, 96000.0f, false },
                          Case { 44100.0f, 48000.0f, false },
                          Case { 48000.0f, 48000.0f, false } })
    {
        dsp::SincResampler<float, 2, 12> withFilter (c.from, c.to, dsp::RateLoweringFilter::standard());
        EXPECT_EQ (withFilter.isBandLimiting(), c.bandLimited) << c.from << " -> " << c.to;
        if (! c.bandLimited)
        {
            EXPECT_EQ (withFilter.getReach(), 12);
        }

        dsp::SincResampler<float, 2, 12> lanczos (c.from, c.to);
        EXPECT_FALSE (lanczos.isBandLimiting());
    }
}

//==============================================================================
struct Mode
{
    bool lowLatency;
    double passEdge; ///< Hz at the 48 kHz inner rate
    double stopEdge; ///< Hz
    double stopDb;   ///< least attenuation from stopEdge up
    double rippleDb; ///< largest deviation up to passEdge
};

constexpr Mode normalMode { false, 20000.0, 26400.0, 90.0, 0.1 };
constexpr Mode lowLatencyMode { true, 18000.0, 28800.0, 60.0, 0.2 };

struct HighRateCase
{
    double rate;
    Mode mode;
};

void PrintTo (const HighRateCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << (c.mode.lowLatency ? "low latency" : "normal");
}

class HighRate : public ::testing::TestWithParam<HighRateCase>
{
protected:
    /** A sine through the host pair of this case: returns the outer output; the inner signal
        goes to `innerSignal`. */
    static std::vector<float> throughPair (double frequency, double amplitude, size_t length, std::vector<float>& innerSignal)
    {
        const auto [rate, mode] = GetParam();
        const auto input = enginetest::sine (frequency, rate, (int) length, (float) amplitude);
        return mode.lowLatency ? runThrough<LowLatency> (chainRate, rate, input, 512, passThrough(), &innerSignal)
                               : runThrough<Standard> (chainRate, rate, input, 512, passThrough(), &innerSignal);
    }

    static int latency()
    {
        const auto [rate, mode] = GetParam();
        return mode.lowLatency ? kgm::measuredLatency<LowLatency> (rate, chainRate) : kgm::measuredLatency<Standard> (rate, chainRate);
    }

    // Analysis: 4800 inner samples (10 Hz bins) after 2000 samples of settling; the same
    // duration at the outer rate.
    static constexpr size_t settle = 2000;
    static constexpr size_t innerLength = 4800;
};

// Sines from the stop edge to the outer Nyquist frequency at -6 dBFS: nothing of them is left
// anywhere in the inner signal's band (their fold-over included) above the attenuation asked,
// nor in the band of the output the host gets back.
TEST_P (HighRate, StopBandFoldsNothingIntoTheBand)
{
    const auto [rate, mode] = GetParam();
    const auto nyquist = 0.5 * rate;
    const auto outerLength = (size_t) std::llround ((double) innerLength * rate / chainRate);
    const auto outerSettle = (size_t) std::llround ((double) settle * rate / chainRate);
    const auto total = outerSettle + outerLength + (size_t) (rate / 100.0);
    constexpr double amplitude = 0.5;

    for (const auto f : { mode.stopEdge, 30000.0, 40000.0, std::round (0.75 * nyquist / 10.0) * 10.0, nyquist - 100.0 })
    {
        std::vector<float> inner;
        const auto output = throughPair (f, amplitude, total, inner);
        ASSERT_GE (inner.size(), settle + innerLength);

        // The whole inner band: where a fold-over lands, and everywhere else.
        const auto innerPeak = loudestUpTo (inner, settle, innerLength, chainRate, 0.5 * chainRate, amplitude);
        EXPECT_LE (innerPeak.db, -mode.stopDb) << f << " Hz folds to " << folded (f, chainRate) << " Hz; loudest "
                                               << innerPeak.frequency << " Hz";

        // What the host gets back, up to the top of the pass band.
        const auto outerPeak = loudestUpTo (output, outerSettle, outerLength, rate, mode.passEdge, amplitude);
        EXPECT_LE (outerPeak.db, -mode.stopDb) << f << " Hz after the round trip; loudest " << outerPeak.frequency << " Hz";

        RecordProperty ("stop_" + std::to_string ((int) f) + "_inner_dB", std::to_string (innerPeak.db));
        std::printf ("    %g Hz %s: %.0f Hz -> inner %.1f dB at %.0f Hz, output %.1f dB at %.0f Hz\n",
                     rate,
                     mode.lowLatency ? "low" : "normal",
                     f,
                     innerPeak.db,
                     innerPeak.frequency,
                     outerPeak.db,
                     outerPeak.frequency);
    }
}

// Sines in the pass band reach the inner rate at their level, within the ripple asked.
TEST_P (HighRate, PassBandStaysFlat)
{
    const auto [rate, mode] = GetParam();
    const auto total = (size_t) std::llround ((double) (settle + innerLength + 500) * rate / chainRate);
    constexpr double amplitude = 0.5;
    double worst = 0.0;

    for (const auto f : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, mode.passEdge - 1000.0, mode.passEdge })
    {
        std::vector<float> inner;
        (void) throughPair (f, amplitude, total, inner);
        ASSERT_GE (inner.size(), settle + innerLength);

        const auto spectrum = amplitudeSpectrum (inner, settle, innerLength, chainRate, f);
        const auto db = toDb (spectrum.back() / amplitude);
        EXPECT_NEAR (db, 0.0, mode.rippleDb) << f << " Hz";
        worst = std::max (worst, std::abs (db));
    }

    std::printf ("    %g Hz %s: pass band ripple %.4f dB\n", rate, mode.lowLatency ? "low" : "normal", worst);
}

// An impulse through the pair comes out at the measured (and reported) latency.
TEST_P (HighRate, ImpulseComesOutAtTheMeasuredLatency)
{
    const auto [rate, mode] = GetParam();
    std::vector<float> impulse (8000, 0.0f);
    impulse[1000] = 1.0f;

    std::vector<float> inner;
    const auto output = mode.lowLatency ? runThrough<LowLatency> (chainRate, rate, impulse, 256, passThrough(), &inner)
                                        : runThrough<Standard> (chainRate, rate, impulse, 256, passThrough(), &inner);
    const auto peak = (int) (std::max_element (output.begin(), output.end(), [] (float a, float b)
                                               { return std::abs (a) < std::abs (b); })
                             - output.begin());

    const auto measured = latency();
    EXPECT_NEAR (peak - 1000, measured, 1);
    EXPECT_GT (measured, 0);
    std::printf ("    %g Hz %s: latency %d samples (%.3f ms)\n", rate, mode.lowLatency ? "low" : "normal", measured, 1000.0 * measured / rate);
}

/** The continuous Fourier transform of the Lanczos kernel of half-width `a` (in samples)
    at `frequency` cycles per sample, by Simpson's rule over its support: the response of
    interpolation with it, computed from its formula and not from the resampler's table. */
double lanczosResponse (int a, double frequency)
{
    constexpr int steps = 20000;
    const auto h = 2.0 * a / steps;
    double sum = 0.0;

    for (int i = 0; i <= steps; ++i)
    {
        const auto x = -a + i * h;
        const auto kernel = std::abs (x) < 1.0e-9 ? 1.0 : a * std::sin (pi * x) * std::sin (pi * x / a) / (pi * pi * x * x);
        const auto weight = (i == 0 || i == steps) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        sum += weight * kernel * std::cos (2.0 * pi * frequency * x);
    }

    return std::abs (sum * h / 3.0);
}

// The way back up is the Lanczos interpolation it was: a pass-band tone's images above 24 kHz
// stand no higher than the kernel's own response puts them (every image k x 48 kHz +- f that
// lands on the same frequency of the outer rate counted with its full level), and the tone
// keeps its level within what the way down and the way up let through.
TEST_P (HighRate, TheWayBackUpImagesNoMoreThanItsKernel)
{
    const auto [rate, mode] = GetParam();
    const auto halfWidth = mode.lowLatency ? 4 : 12;
    const auto outerLength = (size_t) std::llround ((double) innerLength * rate / chainRate);
    const auto outerSettle = (size_t) std::llround ((double) settle * rate / chainRate);
    const auto total = outerSettle + outerLength + (size_t) (rate / 100.0);
    const auto binHz = rate / (double) outerLength;
    constexpr double amplitude = 0.5;

    for (const auto f : { 1000.0, 10000.0, 15000.0, 20000.0 })
    {
        std::vector<float> inner;
        const auto output = throughPair (f, amplitude, total, inner);
        const auto spectrum = amplitudeSpectrum (output, outerSettle, outerLength, rate, 0.5 * rate);
        const auto tone = lanczosResponse (halfWidth, f / chainRate);
        double worstExcess = -240.0, worstImage = -240.0, worstAt = 0.0, excessAt = 0.0, excessMeasured = 0.0;

        for (size_t k = 0; k < spectrum.size(); ++k)
        {
            const auto at = (double) k * binHz;
            if (at < 0.5 * chainRate || std::abs (at - f) < 5.0 * binHz)
                continue;

            // The images whose window main lobe (4 bins either side) covers this bin.
            double predicted = 0.0;
            for (int m = 1; m * chainRate - f < 8.0 * rate; ++m)
                for (const auto image : { m * chainRate - f, m * chainRate + f })
                    if (std::abs (folded (image, rate) - at) < 4.5 * binHz)
                        predicted += lanczosResponse (halfWidth, image / chainRate) / tone;

            const auto measured = toDb (spectrum[k] / amplitude);
            // Below -90 dB the tables' interpolation and the rounding, not the images, is
            // what is seen.
            const auto excess = measured - toDb (std::max (predicted, std::pow (10.0, -90.0 / 20.0)));
            if (excess > worstExcess)
            {
                worstExcess = excess;
                excessAt = at;
                excessMeasured = measured;
            }
            if (measured > worstImage)
            {
                worstImage = measured;
                worstAt = at;
            }
        }

        EXPECT_LE (worstExcess, 1.0) << f << " Hz: " << excessMeasured << " dB at " << excessAt << " Hz";
        std::printf ("    %g Hz %s: %.0f Hz -> loudest image %.1f dB at %.0f Hz\n", rate, mode.lowLatency ? "low" : "normal", f, worstImage, worstAt);
    }
}

// The pair's process at this rate allocates nothing: the widened kernel was sized in prepare.
TEST_P (HighRate, ProcessNeverAllocates)
{
    const auto [rate, mode] = GetParam();
    auto pair = kgm::makeResamplerPair (rate, 512, mode.lowLatency);
    ASSERT_NE (pair, nullptr);
    EXPECT_EQ (pair->latency, latency());

    std::vector<float> left (4000, 0.1f), right (4000, -0.1f);
    float* io[2] = { left.data(), right.data() };
    auto gain = [] (const float* const* in, float* const* out, int count) noexcept
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                out[c][i] = 0.5f * in[c][i];
    };

    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;

    for (int n : { 512, 1, 300, 64, 4000, 511 })
        pair->process (io, n, gain);

    EXPECT_EQ (allocations.count(), 0);
}

INSTANTIATE_TEST_SUITE_P (ResamplerBandLimit,
                          HighRate,
                          ::testing::Values (HighRateCase { 88200.0, normalMode },
                                             HighRateCase { 96000.0, normalMode },
                                             HighRateCase { 176400.0, normalMode },
                                             HighRateCase { 192000.0, normalMode },
                                             HighRateCase { 88200.0, lowLatencyMode },
                                             HighRateCase { 96000.0, lowLatencyMode },
                                             HighRateCase { 176400.0, lowLatencyMode },
                                             HighRateCase { 192000.0, lowLatencyMode },
                                             // Phases in 48000ths of a sample: too many to
                                             // tabulate, so rows are interpolated.
                                             HighRateCase { 96001.0, normalMode }),
                          [] (const auto& testInfo)
                          { return std::to_string ((int) testInfo.param.rate) + (testInfo.param.mode.lowLatency ? "_lowLatency" : "_normal"); });
} // namespace

namespace
{
//==============================================================================
struct ModelCase
{
    double modelRate;
};

void PrintTo (const ModelCase& c, std::ostream* os)
{
    *os << "a model at " << c.modelRate << " Hz";
}

class ModelBelowTheChainRate : public ::testing::TestWithParam<ModelCase>
{
};

// A model whose own rate is below the chain's runs behind the same standard low-pass on the
// way in, scaled to its rate: flat within 0.1 dB to 0.4167 of it, 90 dB down from 0.55 of it
// (from 17.6 kHz for a model at 32 kHz; at 44.1 kHz that edge lies above the chain's Nyquist
// frequency, and nothing folds below the pass edge).
TEST_P (ModelBelowTheChainRate, TheWayInIsBandLimitedToTheModelsRate)
{
    const auto modelRate = GetParam().modelRate;
    const auto passEdge = modelRate * 20.0 / 48.0;
    const auto stopEdge = 0.55 * modelRate;
    const auto length = (size_t) std::llround (modelRate / 10.0); // 10 Hz bins
    constexpr size_t settle = 2000;
    constexpr double amplitude = 0.5;
    const auto total = (size_t) std::llround ((double) (settle + length + 500) * chainRate / modelRate);

    auto innerOf = [&] (double f)
    {
        std::vector<float> inner;
        (void) runThrough<Model> (modelRate, chainRate, enginetest::sine (f, chainRate, (int) total, (float) amplitude), 256, passThrough(), &inner);
        EXPECT_GE (inner.size(), settle + length);
        return inner;
    };

    // On the 10 Hz bins, so that the window's scalloping does not count.
    for (const auto f : { 100.0, 1000.0, 5000.0, std::round (0.05 * passEdge) * 10.0, std::floor (passEdge / 10.0) * 10.0 })
    {
        const auto inner = innerOf (f);
        const auto spectrum = amplitudeSpectrum (inner, settle, length, modelRate, f);
        EXPECT_NEAR (toDb (spectrum.back() / amplitude), 0.0, 0.1) << f << " Hz";
    }

    for (const auto f : { stopEdge, std::round (0.5 * (stopEdge + 0.5 * chainRate) / 10.0) * 10.0, 0.5 * chainRate - 100.0 })
    {
        if (f < stopEdge || f >= 0.5 * chainRate)
            continue;

        const auto inner = innerOf (f);
        const auto peak = loudestUpTo (inner, settle, length, modelRate, 0.5 * modelRate, amplitude);
        EXPECT_LE (peak.db, -90.0) << f << " Hz; loudest " << peak.frequency << " Hz";
        std::printf ("    model at %g Hz: %.0f Hz -> %.1f dB at %.0f Hz\n", modelRate, f, peak.db, peak.frequency);
    }

    // Above the pass edge up to the chain's Nyquist frequency: nothing folds below the edge.
    for (const auto f : { 0.5 * modelRate + 50.0, 0.5 * chainRate - 100.0 })
    {
        const auto inner = innerOf (f);
        const auto peak = loudestUpTo (inner, settle, length, modelRate, passEdge, amplitude);
        EXPECT_LE (peak.db, -90.0) << f << " Hz; loudest " << peak.frequency << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (ResamplerBandLimit,
                          ModelBelowTheChainRate,
                          ::testing::Values (ModelCase { 44100.0 }, ModelCase { 32000.0 }),
                          [] (const auto& testInfo)
                          { return "ModelAt" + std::to_string ((int) testInfo.param.modelRate); });
} // namespace

namespace
{
//==============================================================================
/** An inner callback that passes its input through and adds a sine of `frequency` Hz at the
    inner rate, as a model adds the harmonics it makes; `position` counts the inner samples. */
auto addsTone (double frequency, double innerRate, double amplitude, std::int64_t& position)
{
    return [frequency, innerRate, amplitude, &position] (const float* const* x, float* const* y, int count, int channels)
    {
        for (int i = 0; i < count; ++i, ++position)
        {
            const auto cycles = std::fmod (frequency * (double) position, innerRate) / innerRate;
            const auto tone = (float) (amplitude * std::sin (2.0 * pi * cycles));

            for (int c = 0; c < channels; ++c)
                y[c][i] = x[c][i] + tone;
        }
    };
}

class ModelAboveTheChainRate : public ::testing::TestWithParam<ModelCase>
{
protected:
    /** The chain-rate output of a model container at this case's rate fed with silence, whose
        inner callback makes a sine of `frequency` Hz at the model's rate. */
    static std::vector<float> toneMadeInside (double frequency, double amplitude, size_t length)
    {
        std::int64_t position = 0;
        const auto modelRate = GetParam().modelRate;
        return runThrough<Model> (modelRate, chainRate, std::vector<float> (length, 0.0f), 256, addsTone (frequency, modelRate, amplitude, position));
    }

    // Analysis at the chain's rate: 4800 samples (10 Hz bins) after 2000 of settling.
    static constexpr size_t settle = 2000;
    static constexpr size_t length = 4800;
    static constexpr size_t total = settle + length + 1000;
};

// Harmonics the model makes between 26.4 kHz and its own Nyquist frequency, at -6 dBFS: none
// of them is left anywhere in the chain's band, where the Lanczos way down folded them back
// as inharmonic tones (a 30 kHz harmonic of a 96 kHz model came out at 18 kHz).
TEST_P (ModelAboveTheChainRate, HarmonicsAboveTheChainsNyquistFoldNothingIntoTheBand)
{
    const auto nyquist = 0.5 * GetParam().modelRate;
    constexpr double amplitude = 0.5;

    for (const auto f : { 26400.0, 30000.0, 35000.0, 40000.0, 45000.0, nyquist - 100.0 })
    {
        if (f >= nyquist)
            continue;

        const auto output = toneMadeInside (f, amplitude, total);
        const auto peak = loudestUpTo (output, settle, length, chainRate, 0.5 * chainRate, amplitude);
        EXPECT_LE (peak.db, -90.0) << f << " Hz folds to " << folded (f, chainRate) << " Hz; loudest " << peak.frequency << " Hz";
        std::printf ("    model at %g Hz: %.0f Hz made inside -> %.1f dB at %.0f Hz\n", GetParam().modelRate, f, peak.db, peak.frequency);
    }
}

// What the model makes in the pass band comes out at its level, within 0.1 dB up to 20 kHz.
TEST_P (ModelAboveTheChainRate, PassBandStaysFlat)
{
    constexpr double amplitude = 0.5;
    double worst = 0.0;

    for (const auto f : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 19000.0, 20000.0 })
    {
        const auto output = toneMadeInside (f, amplitude, total);
        const auto spectrum = amplitudeSpectrum (output, settle, length, chainRate, f);
        const auto db = toDb (spectrum.back() / amplitude);
        EXPECT_NEAR (db, 0.0, 0.1) << f << " Hz";
        worst = std::max (worst, std::abs (db));
    }

    std::printf ("    model at %g Hz: pass band ripple of the way down %.4f dB\n", GetParam().modelRate, worst);
}

// An impulse through the container around a model that changes nothing comes out at the
// measured latency, which the resource reports to the chain.
TEST_P (ModelAboveTheChainRate, ImpulseComesOutAtTheReportedLatency)
{
    const auto modelRate = GetParam().modelRate;
    std::vector<float> impulse (8000, 0.0f);
    impulse[1000] = 1.0f;

    const auto output = runThrough<Model> (modelRate, chainRate, impulse, 256, passThrough());
    const auto peak = (int) (std::max_element (output.begin(), output.end(), [] (float a, float b)
                                               { return std::abs (a) < std::abs (b); })
                             - output.begin());

    const auto identity = enginetest::writeIdentityModel (modelRate, "identity.nam");
    const auto load = kgm::loadNamResource (identity, 1.0f, chainRate, 256);
    ASSERT_NE (load.resource, nullptr) << load.error;
    ASSERT_NE (load.resource->resampler, nullptr);

    const auto reported = load.resource->resamplerLatency;
    EXPECT_EQ (reported, (kgm::measuredLatency<Model> (chainRate, modelRate)));
    EXPECT_NEAR (peak - 1000, reported, 1);
    std::printf ("    model at %g Hz: latency %d samples at 48 kHz (%.3f ms)\n", modelRate, reported, 1000.0 * reported / chainRate);
}

// The model's container allocates nothing while it runs: the way down's weights were sized
// in prepare.
TEST_P (ModelAboveTheChainRate, ProcessNeverAllocates)
{
    Model container (GetParam().modelRate);
    ASSERT_TRUE (container.prepare (chainRate, 512));

    std::vector<float> signal (4000, 0.1f);
    float* io[1] = { signal.data() };
    auto drive = [] (const float* const* in, float* const* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[0][i] = std::tanh (4.0f * in[0][i]);
    };

    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;

    for (int n : { 512, 1, 300, 64, 4000, 511 })
        container.process (io, io, n, drive);

    EXPECT_EQ (allocations.count(), 0);
    EXPECT_EQ (container.getShortfallCount(), 0);
}

INSTANTIATE_TEST_SUITE_P (ResamplerBandLimit,
                          ModelAboveTheChainRate,
                          ::testing::Values (ModelCase { 88200.0 }, ModelCase { 96000.0 }, ModelCase { 192000.0 }),
                          [] (const auto& testInfo)
                          { return "ModelAt" + std::to_string ((int) testInfo.param.modelRate); });

//==============================================================================
// A real capture declared at 96 kHz (the example A1 model; its numbers do not depend on the
// rate) and driven hard. Its fundamental, 96000 / 19 Hz (5.05 kHz), divides the capture's
// rate: the capture's own aliasing (harmonics above 48 kHz fold inside any model that runs at
// a finite rate) lands on its harmonics, while whatever the way down to 48 kHz folds lands
// half-way between them. The output repeats every 19 samples, so its spectrum holds lines at
// the harmonics and at those half-way points only; its harmonics at 30, 35, 40 and 45 kHz
// would fold to 17.7, 12.6, 7.6 and 2.5 kHz.
TEST (ResamplerBandLimit, ACaptureAtNinetySixKilohertzGivesOnlyHarmonics)
{
    constexpr double modelRate = 96000.0;
    constexpr double fundamental = modelRate / 19.0;
    constexpr float drive = 0.9f;
    constexpr size_t settle = 4000, length = 9500; // a whole number of periods; 5.05 Hz bins
    constexpr size_t linesApart = 500;             // bins from a harmonic to the next half-way line

    const auto file = enginetest::writeModelAtRate ("wavenet_a1_standard.nam", modelRate, "driven-96000.nam");
    const auto load = kgm::loadNamResource (file, 1.0f, chainRate, 256);
    ASSERT_NE (load.resource, nullptr) << load.error;
    ASSERT_NE (load.resource->resampler, nullptr);

    /** The loudest half-way line below 20 kHz, in dB of the fundamental. */
    auto loudestBetweenHarmonics = [] (const std::vector<float>& output)
    {
        const auto spectrum = amplitudeSpectrum (output, settle, length, chainRate, 20000.0);
        Peak peak;
        for (auto k = linesApart; k < spectrum.size(); k += 2 * linesApart)
        {
            const auto db = toDb (spectrum[k] / spectrum[2 * linesApart]);
            if (db > peak.db)
                peak = { db, (double) k * chainRate / (double) length };
        }
        return peak;
    };

    // The way down alone: the capture runs inside the model's container on a sine made at its
    // own rate, as it is when nothing but the capture makes content above 24 kHz.
    {
        auto& model = *load.resource->model;
        std::int64_t position = 0;
        std::vector<float> sine (4096), made;
        auto capture = [&] (const float* const*, float* const* y, int count, int)
        {
            for (int i = 0; i < count; ++i, ++position)
                sine[(size_t) i] = drive * (float) std::sin (2.0 * pi * (double) (position % 19) / 19.0);

            model.process (sine.data(), y[0], count);
            made.insert (made.end(), y[0], y[0] + count);
        };

        const auto output = runThrough<Model> (modelRate, chainRate, std::vector<float> (settle + length, 0.0f), 256, capture);

        // What the capture makes above the chain's Nyquist frequency at its own rate.
        ASSERT_GE (made.size(), 2 * (settle + length));
        const auto own = amplitudeSpectrum (made, 2 * settle, 2 * length, modelRate, 0.5 * modelRate);
        double above = 0.0;
        for (int harmonic = 6; harmonic <= 9; ++harmonic)
            above = std::max (above, own[(size_t) harmonic * 2 * linesApart]);
        const auto aboveDb = toDb (above / own[2 * linesApart]);
        EXPECT_GT (aboveDb, -60.0);

        const auto folded = loudestBetweenHarmonics (output);
        EXPECT_LE (folded.db, -90.0) << "at " << folded.frequency << " Hz";
        std::printf ("    96 kHz capture, %.0f Hz made inside: harmonics from 30 kHz up %.1f dB; between the harmonics %.1f dB at %.0f Hz\n",
                     fundamental,
                     aboveDb,
                     folded.db,
                     folded.frequency);
    }

    // The player's path: the sine at 48 kHz, up to the capture's rate, the capture, down again.
    // The way up is the Lanczos interpolation it always was, which leaves an image of the
    // fundamental at 48 kHz - f (from the kernel's formula, about 70 dB down) that the capture
    // mixes with its harmonics; nothing between the harmonics stands above that image.
    {
        const auto input = enginetest::sine (fundamental, chainRate, (int) (settle + length), drive);
        std::vector<float> output (input.size());
        load.resource->prepare (chainRate, 256); // from silence again

        for (size_t done = 0; done < input.size(); done += 256)
            load.resource->process (input.data() + done, output.data() + done, (int) std::min<size_t> (256, input.size() - done), true);

        const auto image = toDb (lanczosResponse (12, (chainRate - fundamental) / chainRate) / lanczosResponse (12, fundamental / chainRate));
        const auto between = loudestBetweenHarmonics (output);
        EXPECT_LE (between.db, image) << "at " << between.frequency << " Hz";
        std::printf ("    96 kHz capture driven at 48 kHz: between the harmonics %.1f dB at %.0f Hz (the way up's image %.1f dB)\n",
                     between.db,
                     between.frequency,
                     image);
    }
}
} // namespace
