/*
 * Keeps a current value, a target, a per-sample factor and a countdown. setTargetValue derives the
 * factor from the log distance to the target, and getNextValue multiplies by it until the
 * countdown reaches 0, then returns the exact target.
 */
#include "engine/MultiplicativeRamp.h"

#include <cmath>

namespace kgm
{
namespace
{
float sanitised (float gain) noexcept
{
    return std::isfinite (gain) && gain > 0.0f ? gain : 0.0f;
}
} // namespace

void MultiplicativeRamp::reset (int numSteps) noexcept
{
    length = numSteps > 0 ? numSteps : 0;
    // Keeps the target but ends any glide at once.
    setCurrentAndTargetValue (target);
}

void MultiplicativeRamp::setCurrentAndTargetValue (float gain) noexcept
{
    current = target = sanitised (gain);
    step = 1.0f;
    countdown = 0;
}

void MultiplicativeRamp::setTargetValue (float gain) noexcept
{
    gain = sanitised (gain);

    if (gain == target)
        return;

    if (length <= 0)
    {
        setCurrentAndTargetValue (gain);
        return;
    }

    target = gain;

    // A glide from or to 0 goes from or to the floor; the last step lands on the target.
    if (current < floorGain)
        current = floorGain;

    const auto end = target < floorGain ? floorGain : target;
    // Example: a glide from 1 to 0 over 4 steps ends at 1e-6, so step = exp(ln(1e-6) / 4) ≈
    // 0.0316. The values are then 0.0316, 0.001, 3.16e-5 and finally exactly 0.
    step = (float) std::exp ((std::log ((double) end) - std::log ((double) current)) / length);
    countdown = length;
}

float MultiplicativeRamp::getNextValue() noexcept
{
    if (countdown <= 0)
        return target;

    --countdown;
    // The last step assigns the target directly, so neither rounding drift nor the floor is left
    // behind.
    current = countdown == 0 ? target : current * step;
    return current;
}
} // namespace kgm
