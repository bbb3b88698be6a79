#pragma once

namespace kgm
{
/** The control snapshot the processor hands to the engine with each chunk. A plain value,
    copied by the processor on the audio thread before the call. */
struct Settings
{
    float input = 0.0f;      ///< input gain in dB
    float gate = -100.0f;    ///< gate threshold in dB; -99.5 or below switches the gate off
    float output = 0.0f;     ///< output gain in dB
    bool normalize = true;   ///< bring amps that state their loudness to -18 dB
    bool calibrate = false;  ///< add the calibration offset to the input gain
    float interface = 12.0f; ///< the audio interface's level in dBu
    float levelA = 0.0f;     ///< branch A level in dB
    float panA = 0.0f;       ///< branch A balance, -1 (left) .. 1 (right)
    float levelB = 0.0f;     ///< branch B level in dB
    float panB = 0.0f;       ///< branch B balance
    float pan = 0.0f;        ///< output balance, -1 .. 1
    float limiter = 0.0f;    ///< limiter ceiling in dB; above -0.05 dB the limiter is off
    double bpm = 120.0;      ///< tempo for synced delays, beats per minute
};
} // namespace kgm
