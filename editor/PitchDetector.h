#pragma once

#include <utility>
#include <vector>

/** Finds the pitch of the newest block of input samples for the tuner and relates it to the
    chosen tuning: target string or nearest semitone, deviation in cents (smoothed), whether
    the note has stayed in tune.

    One detection step per call of process(): the block is decimated to about 24 kHz, its
    period found with the YIN estimator, the estimate kept in a short history whose median is
    the shown frequency. Message thread only (the tuner panel copies the samples first).
*/
class PitchDetector
{
public:
    /** What one detection step found; a plain value. */
    struct Result
    {
        bool detected = false;  ///< a pitch was accepted in this step
        bool visible = false;   ///< a note is to be shown (up to 700 ms after the last accepted pitch)
        double frequency = 0.0; ///< Hz, the median of the estimate history
        int note = -1;          ///< MIDI note of the target; -1 after a reset
        int stringIndex = -1;   ///< index of the target string, -1 in chromatic mode and after a reset
        double cents = 0.0;     ///< deviation from the target, smoothed
        bool inTune = false;    ///< within 3 cents for at least 500 ms
        float level = 0.0f;     ///< RMS of the analysed samples
    };

    /** RMS below which no pitch is searched. */
    static constexpr float gate = 0.0015f;

    double a4 = 440.0;   ///< reference pitch of A4 in Hz; call reset() after a change
    int tuningIndex = 1; ///< row of tunings(); call reset() after a change
    int heldString = -1; ///< the string held by a click, -1 chooses automatically; call reset() after a change

    //==============================================================================
    /** One detection step over the `count` newest samples, oldest first, at `sampleRate`;
        `nowMs` is a monotonic time in milliseconds. The result is also kept in `result`.
        Allocates only when the block grows. */
    Result process (const float* samples, int count, double sampleRate, double nowMs);

    /** Forgets the history and the timing; the result shows nothing. */
    void reset();

    /** The YIN estimate (cumulative mean normalised difference) of the period of `x` between
        `lowHz` and `highHz`: the frequency and a confidence 0 .. 1, or (0, 0) when nothing
        qualifies. Reuses the detector's scratch arrays. */
    std::pair<double, double> yin (const float* x, int n, double sampleRate, double lowHz, double highHz, double threshold);

    /** The median of the estimate history (the upper middle value for an even count); only
        meaningful while the history is not empty. */
    [[nodiscard]] double median() const;

    /** The result of the last step. */
    [[nodiscard]] const Result& lastResult() const noexcept { return result; }

    /** The factor by which a block at `sampleRate` is decimated to about 24 kHz (at least 1). */
    [[nodiscard]] static int decimationFactor (double sampleRate) noexcept;

private:
    Result fail (float level, double nowMs);
    [[nodiscard]] double targetHz (int midiNote) const noexcept;

    std::vector<float> work;     // the decimated samples of the current step
    std::vector<double> history; // the last accepted raw estimates, oldest first, at most 7
    std::vector<double> difference, normalised;
    mutable std::vector<double> sorted;
    double lastCents = 0.0;
    double lastValidMs = -1.0e9;
    double inTuneSinceMs = -1.0;
    int lastNote = -1;
    int lastString = -1;
    Result result;
};
