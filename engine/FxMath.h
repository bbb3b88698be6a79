#pragma once

#include <cmath>

namespace kgm
{
/** The linearly interpolated value of a circular buffer of `size` samples at a fractional
    `position`, which may be negative down to one buffer length per step back. Real-time
    safe. */
[[nodiscard]] inline float readFractional (const float* buffer, int size, double position) noexcept
{
    while (position < 0.0)
        position += size;

    const auto whole = std::floor (position);
    const auto i = (int) ((long long) whole % size);
    const auto next = (i + 1) % size;
    return buffer[i] + (float) (position - whole) * (buffer[next] - buffer[i]);
}

/** The coefficient of a one-pole smoother at `frequencyHz` (limited to 5 Hz .. 0.45 fs):
    1 - exp (-2 pi f / fs). Real-time safe. */
[[nodiscard]] inline float onePoleCoefficient (float frequencyHz, double sampleRate) noexcept
{
    auto f = (double) frequencyHz;
    if (! (f >= 5.0))
        f = 5.0;
    if (f > 0.45 * sampleRate)
        f = 0.45 * sampleRate;

    return (float) (1.0 - std::exp (-2.0 * 3.14159265358979323846 * f / sampleRate));
}
} // namespace kgm
