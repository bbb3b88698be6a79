#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>

namespace kgm
{
/** Converts a whole impulse response from one sample rate to another, offline, as the same
    continuous response sampled at the new rate.

    Output sample m is the response at time m / toRate, found with a Kaiser-windowed sinc
    centred on that time, so nothing is delayed: the converted response starts where the
    original starts. The kernel reaches 64 samples of the lower of the two rates to each side,
    and its cut-off follows the lower rate (its stop band begins at that rate's Nyquist
    frequency, about 100 dB down), so downsampling folds nothing above the new Nyquist
    frequency back into the band. The new length covers the original's last sample and the
    kernel's tail, which is cut at maxTailSeconds: the tail of a response never grows beyond
    that, whatever rate it declares.

    Sample values are kept (a DC level stays that level), so the converted response's sum
    changes by toRate / fromRate and its energy by the same factor; the caller decides how to
    scale it. One or two channels (any count works). Any thread but the audio thread;
    allocates the result. A conversion can be stopped from another thread: it looks at its
    flag every few dozen output samples (well under a millisecond of work each time). */
class IrRateConverter
{
public:
    /** How far the kernel reaches to each side, in samples of the lower rate. */
    static constexpr int halfWidth = 64;

    /** The longest tail, in seconds, that the kernel adds after the original's last sample:
        its whole reach from 8 kHz (64 samples of 8 kHz) and above. */
    static constexpr double maxTailSeconds = halfWidth / 8000.0;

    /** The converted response; `fromRate` and `toRate` are above 0 Hz. Nothing (and nothing
        half-made) when `keepGoing` (optional) reads false before the conversion is done. */
    [[nodiscard]] static std::optional<juce::AudioBuffer<float>> convert (const juce::AudioBuffer<float>& response,
                                                                          double fromRate,
                                                                          double toRate,
                                                                          const std::atomic<bool>* keepGoing = nullptr);

    /** How long a response of `length` samples at `fromRate` becomes at `toRate`: its own
        span plus the kernel's tail, at most maxTailSeconds. */
    [[nodiscard]] static int convertedLength (int length, double fromRate, double toRate) noexcept;
};
} // namespace kgm
