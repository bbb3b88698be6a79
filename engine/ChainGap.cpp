/*
 * Bridges the chunks the chain skips. fill() writes the fading last output and arms a fade-in;
 * follow() fades the chain back in, rearms the gap and keeps the newest samples for the next
 * fill().
 */
#include "engine/ChainGap.h"

namespace kgm
{
void ChainGap::reset() noexcept
{
    lastLeft = lastRight = 0.0f;
    gapPosition = 0;
    fadeInPosition = fadeLength;
}

void ChainGap::fill (float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // Gap sample p gets 1 - (p + 1) / 64: 63/64 first, and 0 from p = 63 on.
        const auto g = gapPosition < fadeLength ? 1.0f - (float) (gapPosition + 1) / (float) fadeLength : 0.0f;
        left[i] = lastLeft * g;
        right[i] = lastRight * g;

        if (gapPosition < fadeLength)
            ++gapPosition;
    }

    fadeInPosition = 0;
}

void ChainGap::follow (float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n && fadeInPosition < fadeLength; ++i)
    {
        const auto g = (float) (fadeInPosition + 1) / (float) fadeLength;
        left[i] *= g;
        right[i] *= g;
        ++fadeInPosition;
    }

    gapPosition = 0;

    if (n > 0)
    {
        lastLeft = left[n - 1];
        lastRight = right[n - 1];
    }
}
} // namespace kgm
