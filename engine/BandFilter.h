#pragma once

#include "engine/EqSettings.h"

#include <array>
#include <complex>

namespace kgm
{
/** One filter section of an equaliser band: a trapezoidal (topology-preserving) state-variable
    section of second order, or a one-pole section where an odd cut order needs one.
    A neutral section (both flags false, k = 1, m0 = 1, the rest 0) passes the signal. */
struct BandSection
{
    bool onePole = false;     ///< first-order section instead of a state-variable one
    bool highPass = false;    ///< one-pole only: high-pass output instead of low-pass
    double g = 0.0;           ///< integrator gain tan(pi f / fs), after the type's adjustment
    double k = 1.0;           ///< damping 1/Q, after the type's adjustment
    double m0 = 1.0;          ///< output weight of the input
    double m1 = 0.0;          ///< output weight of the band-pass state output
    double m2 = 0.0;          ///< output weight of the low-pass state output
    double a1 = 0.0;          ///< 1 / (1 + g (g + k))
    double a2 = 0.0;          ///< g a1
    double a3 = 0.0;          ///< g a2
    double onePoleGain = 0.0; ///< one-pole only: g / (1 + g)
};

/** The designed filter of one band: up to four sections run in order. A count of 0 passes
    the signal unchanged. A plain value of fixed size: designing one never allocates. */
struct BandFilter
{
    static constexpr int maxSections = 4;

    std::array<BandSection, maxSections> sections {};
    int count = 0;
};

/** The memory of one section on one channel; a one-pole section uses s1 only. */
struct SectionState
{
    double s1 = 0.0;
    double s2 = 0.0;
};

/** The section memories of one band on one channel. Independent of the design, so a band can
    be redesigned between samples without clearing them. */
using BandState = std::array<SectionState, BandFilter::maxSections>;

/** Designs the filter of `band` (type, frequency, Q and slope; its `on` flag is not read)
    with the gain `gainDb` for bells and shelves, at `sampleRate` Hz.

    The frequency is limited to 10 Hz .. 0.49 fs and Q to 0.025 .. 40 (NaN goes to the lower
    limit, a non-finite gain to 0 dB); an unknown type gives a count of 0. Pure, double
    precision, no allocation: the audio thread calls it every 16 samples per active band. */
[[nodiscard]] BandFilter designBand (const EqBand& band, float gainDb, double sampleRate) noexcept;

/** Runs one sample through one section. Real-time safe. */
[[nodiscard]] double processSection (const BandSection& section, SectionState& state, double x) noexcept;

/** Runs one sample through sections 0 .. count - 1 of `filter`, each output feeding the next
    section; `state` is the caller's memory of this channel. Real-time safe. */
[[nodiscard]] double processBandFilter (const BandFilter& filter, BandState& state, double x) noexcept;

/** The exact frequency response of one section at `frequencyHz` for `sampleRate` (the
    trapezoidal integrators map s = j tan(pi f / fs) / g). */
[[nodiscard]] std::complex<double> sectionResponse (const BandSection& section, double frequencyHz, double sampleRate) noexcept;

/** The frequency response of a designed band: the product over its sections (1 for a count
    of 0). The equaliser graph draws 20 log10 of its magnitude. */
[[nodiscard]] std::complex<double> bandResponse (const BandFilter& filter, double frequencyHz, double sampleRate) noexcept;
} // namespace kgm
