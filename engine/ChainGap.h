#pragma once

namespace kgm
{
/** Bridges chunks in which the chain could not run (the runtime lock was busy, or there was
    no runtime): instead of the unprocessed input, which can be far louder than the chain's
    output, the chain's last output sample fades to silence within 64 samples, and the chain
    fades back in over 64 samples when it runs again. A short dropout, never a burst.

    Audio thread only; real-time safe.
*/
class ChainGap
{
public:
    static constexpr int fadeLength = 64;

    /** Forgets the last output: the next gap is silent at once. */
    void reset() noexcept;

    /** The chain did not run: fills `n` samples of both channels with the fading last output. */
    void fill (float* left, float* right, int n) noexcept;

    /** The chain ran: fades its output in after a gap, and remembers its last samples. */
    void follow (float* left, float* right, int n) noexcept;

    /** Whether the chain's output is being faded in or out. */
    [[nodiscard]] bool isBridging() const noexcept { return gapPosition > 0 || fadeInPosition < fadeLength; }

private:
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    int gapPosition = 0;             // samples since the gap began
    int fadeInPosition = fadeLength; // samples of the fade-in done
};
} // namespace kgm
