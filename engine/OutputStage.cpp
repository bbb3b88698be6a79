/*
 * Shapes the host-rate stereo output in place, in a fixed order: gain glide, balance, peak
 * limiter, mono fold-down, then the tuner mute. The ramps and the limiter envelope persist across
 * calls, and prepare() derives every glide length and the release coefficient from the rate.
 */
#include "engine/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace kgm
{
OutputStage::OutputStage()
{
    // Runs prepare() at the default 48 kHz so that process() works before the engine prepares.
    prepare (rate);
}

void OutputStage::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    // At 48 kHz, 30 ms is floor (1440) = 1440 samples.
    outputGain.reset ((int) std::floor (rate * 0.03));
    balance.reset ((int) std::floor (rate * 0.03));
    tunerMute.reset ((int) std::floor (rate * 0.02));
    limiterRelease = (float) std::exp (-1.0 / (0.1 * rate));
    limiterEnvelope = 0.0f;
    limiterGain = 1.0f;
}

void OutputStage::process (float* left, float* right, int n, int numOutputs, const Settings& settings, bool muted) noexcept
{
    // Anything at or below -120 dB becomes exact silence; -6 dB gives 10^(-0.3), about 0.501.
    outputGain.setTargetValue (settings.output > -120.0f ? (float) std::pow (10.0, settings.output / 20.0) : 0.0f);

    // Once the glide has ended at unity, the multiply loop is skipped.
    if (outputGain.isSmoothing() || outputGain.getCurrentValue() != 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto g = outputGain.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
    }

    balance.setTargetValue (juce::jlimit (-1.0f, 1.0f, std::isfinite (settings.pan) ? settings.pan : 0.0f));

    // With a single output, or a balance near zero, skip(n) still advances the ramp in time.
    if (numOutputs > 1 && (balance.isSmoothing() || std::abs (balance.getCurrentValue()) > 1.0e-4f))
        applyBalance (left, right, n);
    else
        balance.skip (n);

    applyLimiter (left, right, n, settings.limiter);

    if (numOutputs == 1)
        for (int i = 0; i < n; ++i)
            left[i] = (left[i] + right[i]) * 0.5f;

    tunerMute.setTargetValue (muted ? 0.0f : 1.0f);

    if (tunerMute.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto g = tunerMute.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
    }
    else if (tunerMute.getCurrentValue() < 0.5f)
    {
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
    }
}

void OutputStage::applyBalance (float* left, float* right, int n) noexcept
{
    // The share taken from one side is added to the other, so nothing is lost.
    for (int i = 0; i < n; ++i)
    {
        const auto b = balance.getNextValue();
        const auto l = left[i];
        const auto r = right[i];

        // With b = 0.25, left keeps 0.75 l and right becomes r + 0.25 l.
        if (b >= 0.0f)
        {
            left[i] = (1.0f - b) * l;
            right[i] = b * l + r;
        }
        else
        {
            right[i] = (1.0f + b) * r;
            left[i] = l - b * r;
        }
    }
}

void OutputStage::applyLimiter (float* left, float* right, int n, float ceilingDb) noexcept
{
    // Reset on each call, so getLimiterGain() reports only this block.
    limiterGain = 1.0f;

    // The negated test also treats NaN as off: the envelope is cleared and the samples pass
    // unchanged.
    if (! (ceilingDb < -0.05f))
    {
        limiterEnvelope = 0.0f;
        return;
    }

    const auto ceiling = ceilingDb > -100.0f ? (float) std::pow (10.0, ceilingDb / 20.0) : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // The envelope jumps to a new peak at once and decays by limiterRelease each sample.
        limiterEnvelope = std::max ({ limiterRelease * limiterEnvelope, std::abs (left[i]), std::abs (right[i]) });

        if (limiterEnvelope > ceiling)
        {
            // For an envelope of 1.2 and a ceiling of 0.8, the factor is about 0.667.
            const auto factor = ceiling / limiterEnvelope;
            left[i] *= factor;
            right[i] *= factor;
            limiterGain = std::min (limiterGain, factor);
        }
    }
}
} // namespace kgm
