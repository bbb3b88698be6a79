#pragma once

#include "engine/IrConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace kgm
{
/** What the interface shows of a loaded impulse response. A plain value. */
struct IrInfo
{
    juce::String path;       ///< full path of the file
    juce::String name;       ///< file name without extension
    double sampleRate = 0.0; ///< the file's own rate in Hz
    int channels = 0;        ///< channels used: 1 or 2
    double length = 0.0;     ///< used length in ms: used samples x 1000 / file rate
};

/** One loaded impulse response, ready for the audio thread. Never changed after it is made;
    held by shared pointers in the engine's slot and in the runtime snapshot, and freed on the
    editing thread. The audio thread runs only the convolver's processing state. */
struct IrResource
{
    IrInfo info;
    juce::AudioBuffer<float> ir;            ///< trimmed, normalised, at the file's rate (kept to remake it)
    double irRate = 0.0;                    ///< the file's rate
    std::unique_ptr<IrConvolver> convolver; ///< built for `rate`
    double rate = 0.0;                      ///< the processing rate the convolver was built for
};

/** Reads an impulse response from `stream`, a WAV, AIFF or FLAC file named `fileName` (the
    extension, in any letter case, names the format): at most two channels and the first second,
    normalised to unit energy per channel, into `ir` at the file's rate `fileRate`.

    The file's header is checked (a rate from 8 kHz to 768 kHz, at least one channel, sizes
    inside the file) before anything is allocated for it, and only the checked bytes are
    decoded (see readIrFile()). Returns an empty text on success, else a translated message
    ("Keine lesbare Audiodatei", "Leere Audiodatei", "Die Impulsantwort ist stumm"), with `ir`
    emptied and `fileRate` 0; samples that are not finite numbers are refused as unreadable.
    When `keepGoing` (optional) reads false the reading stops and the file counts as
    unreadable. Any thread but the audio thread; allocates at most the first second. */
[[nodiscard]] juce::String readImpulseResponse (juce::InputStream& stream,
                                                const juce::String& fileName,
                                                juce::AudioBuffer<float>& ir,
                                                double& fileRate,
                                                const std::atomic<bool>* keepGoing = nullptr);

/** Reads an impulse response file with readImpulseResponse and makes its resource for
    `processingRate`. Returns an empty text on success, else the translated message; on
    failure `out` is left empty. When `keepGoing` (optional) reads false the reading or the
    conversion stops, nothing is made and the file counts as unreadable. Runs on the calling
    (loading) thread; allocates. */
[[nodiscard]] juce::String loadImpulseResponse (const juce::File& file,
                                                double processingRate,
                                                std::shared_ptr<IrResource>& out,
                                                const std::atomic<bool>* keepGoing = nullptr);

/** The same for a file's bytes in memory, named `fileName` (its extension names the format;
    the description takes the name as its path). */
[[nodiscard]] juce::String loadImpulseResponse (const void* data, size_t numBytes, const juce::String& fileName, double processingRate, std::shared_ptr<IrResource>& out);

/** Makes a resource from a decoded response at `irRate` for the processing rate `rate`:
    unchanged within 0.5 Hz, else converted without delay and at its whole length
    (IrRateConverter, its tail at most IrRateConverter::maxTailSeconds) and scaled by
    sqrt (irRate / rate), which gives a unit-energy response the level the same response
    stored at `rate` has. Returns nullptr, having made nothing, when `keepGoing` (optional)
    reads false before the conversion is done (it looks every fraction of a millisecond).
    Any thread but the audio thread; allocates. */
[[nodiscard]] std::shared_ptr<IrResource> makeIrResource (const juce::AudioBuffer<float>& ir,
                                                          double irRate,
                                                          IrInfo info,
                                                          double rate,
                                                          const std::atomic<bool>* keepGoing = nullptr);
} // namespace kgm
