/*
 * Turns an equaliser band's settings into a short chain of filter sections, runs samples through
 * that chain, and computes its exact frequency response. designBand limits the frequency and Q and
 * derives the shared integrator gain t = tan(pi f / fs) and the amplitude a. It then appends one
 * state-variable section for a bell, shelf, notch or band-pass, or a Butterworth cascade built by
 * designCut for the cuts. processBandFilter feeds each sample through the sections in order, using
 * the caller's per-channel state. bandResponse multiplies the section responses at the analogue
 * frequency that the trapezoidal integrators map to.
 */
#include "engine/BandFilter.h"

#include <cmath>

namespace kgm
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double butterworthQ2 = 0.70710678;

/** Butterworth quality factors of the second-order sections, per cut order. */
struct CutLayout
{
    int order;
    int numSecondOrder;
    std::array<double, 4> q;
};

// Indexed by the clamped slope, giving orders 1, 2, 3, 4, 6 and 8; an odd order adds one one-pole
// section, so order 8 fills all four sections and order 3 uses two.
constexpr std::array<CutLayout, 6> cutLayouts { {
    { 1, 0, { 0.0, 0.0, 0.0, 0.0 } },
    { 2, 1, { 0.70710678, 0.0, 0.0, 0.0 } },
    { 3, 1, { 1.0, 0.0, 0.0, 0.0 } },
    { 4, 2, { 0.5411961, 1.30656296, 0.0, 0.0 } },
    { 6, 3, { 0.51763809, 0.70710678, 1.93185165, 0.0 } },
    { 8, 4, { 0.50979558, 0.60134489, 0.89997622, 2.56291545 } },
} };

void finishSecondOrder (BandSection& s) noexcept
{
    // With g = 1 and k = sqrt 2, a1 = 1 / (1 + 2.414) ≈ 0.293 and a2 = a3 ≈ 0.293.
    s.a1 = 1.0 / (1.0 + s.g * (s.g + s.k));
    s.a2 = s.g * s.a1;
    s.a3 = s.g * s.a2;
}

BandSection secondOrder (double g, double k, double m0, double m1, double m2) noexcept
{
    BandSection s;
    s.g = g;
    s.k = k;
    s.m0 = m0;
    s.m1 = m1;
    s.m2 = m2;
    finishSecondOrder (s);
    return s;
}

void append (BandFilter& filter, const BandSection& section) noexcept
{
    // The count advances after the write, so sections fill from index 0.
    filter.sections[(size_t) filter.count++] = section;
}

void designCut (BandFilter& filter, bool lowCut, int slopeIndex, double t, double q) noexcept
{
    // A slope of -1 gives order 1 and a slope of 9 gives order 8.
    const auto index = slopeIndex < 0 ? 0 : (slopeIndex > 5 ? 5 : slopeIndex);
    const auto& layout = cutLayouts[(size_t) index];

    // The one-pole section comes first, ahead of the second-order sections.
    if (layout.order % 2 != 0)
    {
        BandSection s;
        s.onePole = true;
        s.highPass = lowCut;
        s.g = t;
        s.onePoleGain = t / (1.0 + t);
        append (filter, s);
    }

    for (int i = 0; i < layout.numSecondOrder; ++i)
    {
        auto sectionQ = layout.q[(size_t) i];

        // The band's Q sets the resonance of the sharpest (last) section only.
        if (i == layout.numSecondOrder - 1)
            sectionQ *= q / butterworthQ2;

        // For order 4 with band Q 1, the last section's Q is 1.307 × 1 / 0.707 ≈ 1.85; a band Q of
        // 0.707 keeps the plain Butterworth shape.
        const auto k = 1.0 / sectionQ;
        // The low cut outputs x - k bp - lp, which is the state-variable high-pass; the high cut
        // takes the low-pass output only.
        append (filter, lowCut ? secondOrder (t, k, 1.0, -k, -1.0) : secondOrder (t, k, 0.0, 0.0, 1.0));
    }
}
} // namespace

BandFilter designBand (const EqBand& band, float gainDb, double sampleRate) noexcept
{
    BandFilter filter;

    // The comparisons are written so that NaN lands on the lower limit.
    auto f = (double) band.freq;
    // At 48 kHz the upper limit is 23520 Hz, so pi f / fs stays below pi / 2 and the tangent stays
    // finite.
    if (f > 0.49 * sampleRate)
        f = 0.49 * sampleRate;
    else if (! (f >= 10.0))
        f = 10.0;

    auto q = (double) band.q;
    if (q > 40.0)
        q = 40.0;
    else if (! (q >= 0.025))
        q = 0.025;

    const auto gain = std::isfinite (gainDb) ? (double) gainDb : 0.0;
    const auto t = std::tan (pi * f / sampleRate);
    // At +12 dB, a ≈ 1.995 and a² ≈ 3.98, the linear gain that the bell and shelves reach.
    const auto a = std::pow (10.0, gain / 40.0);

    switch (band.type)
    {
        case EqBandType::bell:
        {
            const auto k = 1.0 / (a * q);
            // At the centre (s = j) the response is 1 + (a² - 1) = a².
            append (filter, secondOrder (t, k, 1.0, k * (a * a - 1.0), 0.0));
            break;
        }
        case EqBandType::lowShelf:
        {
            const auto k = 1.0 / q;
            // At DC the gain is 1 + (a² - 1) = a², falling to m0 = 1 at high frequencies; dividing
            // g by sqrt a shifts the corner.
            append (filter, secondOrder (t / std::sqrt (a), k, 1.0, (a - 1.0) / q, a * a - 1.0));
            break;
        }
        case EqBandType::highShelf:
        {
            const auto k = 1.0 / q;
            // At DC the gain is a² + 1 - a² = 1, rising to m0 = a² at high frequencies.
            append (filter, secondOrder (t * std::sqrt (a), k, a * a, (1.0 - a) * a / q, 1.0 - a * a));
            break;
        }
        case EqBandType::notch:
            // The response equals (s² + 1) / (s² + k s + 1), which is zero at the centre
            // frequency.
            append (filter, secondOrder (t, 1.0 / q, 1.0, -1.0 / q, 0.0));
            break;
        case EqBandType::bandPass:
            append (filter, secondOrder (t, 1.0 / q, 0.0, 1.0 / q, 0.0));
            break;
        case EqBandType::lowCut:
        case EqBandType::highCut:
            designCut (filter, band.type == EqBandType::lowCut, band.slope, t, q);
            break;
        default:
            break; // an unknown type passes the signal
    }

    return filter;
}

double processSection (const BandSection& s, SectionState& state, double x) noexcept
{
    if (s.onePole)
    {
        // Trapezoidal one-pole: the state moves by twice v each sample, and the high-pass is the
        // input minus the low-pass.
        const auto v = (x - state.s1) * s.onePoleGain;
        const auto lp = state.s1 + v;
        state.s1 = lp + v;
        return s.highPass ? x - lp : lp;
    }

    // Solves the implicit trapezoidal step in closed form with a1 .. a3, then updates both
    // integrator memories as 2 × output - old memory.
    const auto d = x - state.s2;
    const auto bp = s.a1 * state.s1 + s.a2 * d;
    const auto lp = state.s2 + s.a2 * state.s1 + s.a3 * d;
    state.s1 = 2.0 * bp - state.s1;
    state.s2 = 2.0 * lp - state.s2;
    return s.m0 * x + s.m1 * bp + s.m2 * lp;
}

double processBandFilter (const BandFilter& filter, BandState& state, double x) noexcept
{
    for (int i = 0; i < filter.count; ++i)
        x = processSection (filter.sections[(size_t) i], state[(size_t) i], x);

    return x;
}

std::complex<double> sectionResponse (const BandSection& s, double frequencyHz, double sampleRate) noexcept
{
    // Divides by the section's own g, so shifted shelf corners land at s = j.
    const std::complex<double> sj (0.0, std::tan (pi * frequencyHz / sampleRate) / s.g);

    if (s.onePole)
        return s.highPass ? sj / (1.0 + sj) : 1.0 / (1.0 + sj);

    return s.m0 + (s.m1 * sj + s.m2) / (sj * sj + s.k * sj + 1.0);
}

std::complex<double> bandResponse (const BandFilter& filter, double frequencyHz, double sampleRate) noexcept
{
    // Starting from 1 makes a count of 0 give unity.
    std::complex<double> h (1.0, 0.0);

    for (int i = 0; i < filter.count; ++i)
        h *= sectionResponse (filter.sections[(size_t) i], frequencyHz, sampleRate);

    return h;
}
} // namespace kgm
