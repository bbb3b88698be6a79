#pragma once

namespace kgm
{
/** A gain that glides multiplicatively (evenly in dB) to its target over a fixed number of
    samples, like juce::SmoothedValue's multiplicative mode, but safe at a gain of 0: a glide
    from or to 0 runs from or to -120 dB and then lands exactly on the target, so no logarithm
    of 0 and no NaN or infinity ever appear.

    Not thread-safe: setters and getNextValue() run on the audio thread, reset() where the
    owner prepares.
*/
class MultiplicativeRamp
{
public:
    /** The level a glide from or to 0 starts or ends at: -120 dB. */
    static constexpr float floorGain = 1.0e-6f;

    /** Sets the glide length in samples (0: jumps) and stands at the target. */
    void reset (int numSteps) noexcept;

    /** Jumps to `gain` (0 or more; non-finite values read as 0). */
    void setCurrentAndTargetValue (float gain) noexcept;

    /** Starts a glide from the current value to `gain` (0 or more; non-finite values read as
        0); nothing when the target is unchanged. */
    void setTargetValue (float gain) noexcept;

    /** The next sample's gain. */
    [[nodiscard]] float getNextValue() noexcept;

    [[nodiscard]] bool isSmoothing() const noexcept { return countdown > 0; }
    [[nodiscard]] float getCurrentValue() const noexcept { return current; }
    [[nodiscard]] float getTargetValue() const noexcept { return target; }

private:
    float current = 1.0f;
    float target = 1.0f;
    float step = 1.0f;
    int countdown = 0;
    int length = 0;
};
} // namespace kgm
