#pragma once

namespace kgm
{
/** The noise gate of the input stage: a peak follower of the mono input (instant attack,
    10 ms release) opens the gate above the threshold, and once it falls below half the
    threshold the gate closes after a 50 ms hold; its gain follows in 1 ms (opening) or 60 ms
    (closing). The detector runs on the input; the owner applies the gain curve after the
    chain.

    prepare() where the engine prepares; process() on the audio thread, real-time safe.
*/
class NoiseGate
{
public:
    /** Sets the timing for `sampleRate` and starts open with a gain of 1. */
    void prepare (double sampleRate) noexcept;

    /** Follows `n` samples of `input` with the threshold `thresholdDb` and writes the gain of
        each sample into `gainCurve`. Returns false when the gate is off (threshold at
        -99.5 dB or lower): the curve is still written, but should not be applied. */
    bool process (const float* input, float* gainCurve, int n, float thresholdDb) noexcept;

    /** The gain after the last sample, 0 (closed) .. 1 (open). */
    [[nodiscard]] float getGain() const noexcept { return gain; }

    [[nodiscard]] bool isOpen() const noexcept { return open; }

private:
    double rate = 48000.0;
    float release = 0.0f;    // envelope factor per sample
    float attackStep = 1.0f; // share of the distance per sample while opening
    float closeStep = 1.0f;  // and while closing
    int holdLength = 0;

    float envelope = 0.0f;
    float gain = 1.0f;
    int hold = 0;
    bool open = true;
};
} // namespace kgm
