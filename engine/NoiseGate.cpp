/*
 * Per sample, a peak envelope drives an open/closed state with hysteresis between the threshold
 * and half of it, plus a hold countdown. A one-pole gain then moves toward 1 or 0 at separate
 * opening and closing rates.
 */
#include "engine/NoiseGate.h"

#include <cmath>

namespace kgm
{
void NoiseGate::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    // At 48000 Hz, release = exp(-1/480) ≈ 0.99792 and holdLength = 2400 samples.
    release = (float) std::exp (-1.0 / (0.01 * rate));
    attackStep = (float) (1.0 - std::exp (-1.0 / (0.001 * rate)));
    closeStep = (float) (1.0 - std::exp (-1.0 / (0.06 * rate)));
    holdLength = (int) (rate * 0.05);

    envelope = 0.0f;
    gain = 1.0f;
    hold = 0;
    open = true;
}

bool NoiseGate::process (const float* input, float* gainCurve, int n, float thresholdDb) noexcept
{
    // Written as a negation, so a NaN threshold also counts as off.
    const auto off = ! (thresholdDb > -99.5f);
    // Thresholds of -100 dB and below map to a level of 0. Those between -100 and -99.5 dB get a
    // level but are already off.
    const auto threshold = thresholdDb > -100.0f ? (float) std::pow (10.0, thresholdDb / 20.0) : 0.0f;
    const auto closeLevel = threshold * 0.5f;

    for (int i = 0; i < n; ++i)
    {
        const auto x = std::abs (input[i]);
        envelope = x > envelope ? x : envelope * release;

        // While the envelope sits between half the threshold and the threshold, neither branch
        // runs, so the state and the hold count stay as they are.
        if (off || envelope > threshold)
        {
            open = true;
            hold = holdLength;
        }
        else if (envelope < closeLevel)
        {
            // Counting stops at 0, so a gate closed for hours never overflows the counter.
            if (hold > 0)
                --hold;
            if (hold <= 0)
                open = false;
        }

        const auto target = open ? 1.0f : 0.0f;
        // One-pole step: for example, closing from 1 moves closeStep of the remaining distance
        // toward 0 on each sample.
        gain += (target - gain) * (target > gain ? attackStep : closeStep);
        gainCurve[i] = gain;
    }

    return ! off;
}
} // namespace kgm
