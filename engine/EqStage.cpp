/*
 * Smooths and runs an equaliser's eight bands. processBand() cuts each call into chunks of
 * stepLength samples. For every chunk it glides the band's limited current values toward its
 * limited target, designs the filter again only when those values changed, and moves the fade one
 * step, crossfading between dry and filtered signal. start() must come first to set each band's
 * rate; setTargets() changes only the targets, so filter memory and smoothing carry on.
 */
#include "engine/EqStage.h"

#include <algorithm>
#include <cmath>

namespace kgm
{
namespace
{
// The share of the remaining distance covered per chunk; after ten chunks about 0.7^10, under 3 %,
// is left.
constexpr double glide = 0.3;
constexpr float fadeStep = 0.25f;

double limited (double value, double lo, double hi) noexcept
{
    if (! (value >= lo)) // NaN too
        return lo;
    return value > hi ? hi : value;
}

/** Moves `from` 30 % of the way to `to` on a logarithmic scale (both positive); within a
    millionth of `to` it lands there, so a settled band stops changing. */
float logGlide (double from, double to) noexcept
{
    // Both values are positive because callers pass values from legalBand. For example, going from
    // 100 Hz to 1000 Hz, the first chunk lands near 100 * 10^0.3, about 200 Hz.
    const auto distance = std::log (to) - std::log (from);
    if (std::abs (distance) < 1.0e-6)
        return (float) to;
    return (float) std::exp (std::log (from) + glide * distance);
}

float linearGlide (float from, float to) noexcept
{
    const auto distance = to - from;
    if (std::abs (distance) < 1.0e-5f)
        return to;
    return from + (float) glide * distance;
}

bool sameDesign (const EqBand& a, const EqBand& b) noexcept
{
    // on is left out: switching a band changes only its fade, not its filter.
    return a.type == b.type && a.slope == b.slope && a.freq == b.freq && a.q == b.q && a.gain == b.gain;
}
} // namespace

EqBand EqStage::legalBand (const EqBand& band, double sampleRate) noexcept
{
    auto legal = band;
    legal.freq = (float) limited (band.freq, 10.0, 0.49 * sampleRate);
    legal.q = (float) limited (band.q, 0.025, 40.0);
    // The finiteness check comes first, so +infinity also becomes 0 dB instead of the 24 dB upper
    // limit.
    legal.gain = std::isfinite (band.gain) ? (float) limited (band.gain, -24.0, 24.0) : 0.0f;
    return legal;
}

void EqStage::start (const EqSettings& targets, double sampleRate) noexcept
{
    for (size_t i = 0; i < bands.size(); ++i)
    {
        auto& band = bands[i];
        band = BandRuntime {};
        band.rate = sampleRate;
        band.target = targets.bands[i];
    }
}

void EqStage::setTargets (const EqSettings& targets) noexcept
{
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i].target = targets.bands[i];
}

void EqStage::clearMemory() noexcept
{
    for (auto& band : bands)
    {
        band.left = {};
        band.right = {};
    }
}

void EqStage::process (float* left, float* right, int n) noexcept
{
    for (auto& band : bands)
        processBand (band, left, right, n);
}

void EqStage::processBand (BandRuntime& band, float* left, float* right, int n) noexcept
{
    if (! band.initialised)
    {
        band.current = band.target;
        band.initialised = true;
    }

    // A band that is off and faded out does no work. Its memory is kept cleared, so switching it
    // on later starts from silence.
    if (! band.target.on && ! band.active)
    {
        band.left = {};
        band.right = {};
        return;
    }

    const auto target = legalBand (band.target, band.rate);

    for (int start = 0; start < n; start += stepLength)
    {
        // The last chunk may be shorter; n = 40 gives chunks of 16, 16 and 8, each still one glide
        // step and one fade step.
        const auto m = std::min (stepLength, n - start);
        auto current = legalBand (band.current, band.rate);

        current.freq = logGlide (current.freq, target.freq);
        current.q = logGlide (current.q, target.q);
        current.gain = linearGlide (current.gain, target.gain);
        current.type = target.type;
        current.slope = target.slope;
        current.on = target.on;
        band.current = current;

        if (! band.hasDesign || ! sameDesign (current, band.designed))
        {
            band.filter = designBand (current, current.gain, band.rate);
            band.designed = current;
            band.hasDesign = true;
        }

        const auto f0 = band.fade;
        const auto f1 = band.target.on ? std::min (f0 + fadeStep, 1.0f) : std::max (f0 - fadeStep, 0.0f);
        band.fade = f1;

        // Faded out across the whole chunk: the band goes idle and its samples stay dry.
        if (f1 <= 0.0f && f0 <= 0.0f)
        {
            band.active = false;
            continue;
        }

        band.active = true;
        auto* l = left + start;
        auto* r = right + start;

        if (f0 >= 1.0f && f1 >= 1.0f)
        {
            for (int k = 0; k < m; ++k)
            {
                l[k] = (float) processBandFilter (band.filter, band.left, (double) l[k]);
                r[k] = (float) processBandFilter (band.filter, band.right, (double) r[k]);
            }
            continue;
        }

        // The mix changes in a straight line across the chunk and reaches f1 exactly on the last
        // sample; with f0 = 0, f1 = 0.25 and m = 16, the first sample gets 0.015625.
        const auto slope = (f1 - f0) / (float) m;

        for (int k = 0; k < m; ++k)
        {
            const auto mix = f0 + slope * (float) (k + 1);
            const auto yl = (float) processBandFilter (band.filter, band.left, (double) l[k]);
            const auto yr = (float) processBandFilter (band.filter, band.right, (double) r[k]);
            l[k] += (yl - l[k]) * mix;
            r[k] += (yr - r[k]) * mix;
        }
    }
}
} // namespace kgm
