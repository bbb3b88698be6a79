#pragma once

#include <cmath>

namespace nam
{
/** x, or 0 when x is NaN or infinite: what enters and leaves a model is always finite. */
[[nodiscard]] inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** dst[i] = finiteOrZero (src[i] * gain). */
inline void copyFinite (float* dst, const float* src, int n, float gain = 1.0f) noexcept
{
    for (int i = 0; i < n; ++i)
        dst[i] = finiteOrZero (src[i] * gain);
}
} // namespace nam
