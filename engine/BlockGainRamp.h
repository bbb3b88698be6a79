#pragma once

#include <cmath>

namespace kgm
{
/** A block's input, level or equaliser-level gain, applied to both channels: a change glides
    linearly over the chunk (sample k of n gets state + (target - state) k / n) and `state`
    ends at `target`; a steady gain of 1 costs nothing. Audio thread; real-time safe. */
inline void applyGainRamp (float& state, float target, float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return;

    if (std::abs (target - state) > 1.0e-6f)
    {
        const auto start = state;
        const auto delta = (target - state) / (float) n;

        for (int k = 0; k < n; ++k)
        {
            const auto g = start + delta * (float) (k + 1);
            left[k] *= g;
            right[k] *= g;
        }

        state = target;
    }
    else if (std::abs (state - 1.0f) > 1.0e-6f)
    {
        for (int k = 0; k < n; ++k)
        {
            left[k] *= state;
            right[k] *= state;
        }
    }
}

/** The linear gain of a block level in dB: 10^(dB/20), exactly 0 at -100 dB or below (and for
    NaN); levels above +100 dB count as +100 dB so the gain stays finite. */
[[nodiscard]] inline float blockGainFromDb (float dB) noexcept
{
    if (! (dB > -100.0f))
        return 0.0f;

    return (float) std::pow (10.0, (double) (dB < 100.0f ? dB : 100.0f) / 20.0);
}
} // namespace kgm
