#pragma once

#include "engine/BandFilter.h"

#include <array>

namespace kgm
{
/** The running state of one equaliser band on the audio thread. */
struct BandRuntime
{
    double rate = 48000.0; ///< the processing rate the band's filters are designed for
    EqBand target;         ///< the band as published in the block's slot
    EqBand current;        ///< the smoothed band actually designed
    bool active = false;   ///< processing or fading; false once a band that is off has faded out
    BandState left {};     ///< filter memory per channel
    BandState right {};
    float fade = 0.0f; ///< 0 .. 1: how far the band's output is mixed in
    bool initialised = false;
    BandFilter filter; ///< the design of `designed`
    EqBand designed;   ///< the smoothed band `filter` was designed from
    bool hasDesign = false;
};

/** The eight-band equaliser stage of one block: frequency, Q and gain glide 30 % of the
    remaining distance every 16 samples (frequency and Q on a logarithmic scale), a band
    switched on or off fades over four such steps, and a band that is off and faded out costs
    nothing. A glide that has come within a millionth of its target lands on it, and a band
    whose smoothed values did not change keeps its design.

    Values outside the legal ranges (a state file may hold a frequency or Q of 0) are limited
    before any logarithm: frequency 10 Hz .. 0.49 fs, Q 0.025 .. 40, gain -24 .. +24 dB, NaN to
    the lower limit (0 dB for the gain), so no NaN or infinity ever appears.

    Audio thread only, after start(); never allocates.
*/
class EqStage
{
public:
    static constexpr int stepLength = 16;

    /** Starts anew at `sampleRate` with `targets`: no filter memory, every fade at 0, the
        smoothing taking the targets as they are on the first chunk. */
    void start (const EqSettings& targets, double sampleRate) noexcept;

    /** Takes new targets; the bands glide to them. */
    void setTargets (const EqSettings& targets) noexcept;

    /** Runs the eight bands over `n` samples of both channels in place. */
    void process (float* left, float* right, int n) noexcept;

    /** Clears every band's filter memory (after a non-finite sample). */
    void clearMemory() noexcept;

    [[nodiscard]] const BandRuntime& getBand (int index) const noexcept { return bands[(size_t) index]; }

    /** A band limited to the legal ranges at `sampleRate`. */
    [[nodiscard]] static EqBand legalBand (const EqBand& band, double sampleRate) noexcept;

private:
    void processBand (BandRuntime& band, float* left, float* right, int n) noexcept;

    std::array<BandRuntime, EqSettings::numBands> bands {};
};
} // namespace kgm
