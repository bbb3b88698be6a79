/*
 * Checks the header before anything is allocated, then hands the checked layout and a frame count
 * to the FLAC or PCM frame reader, and reports the file's rate only when that read succeeds.
 */
#include "engine/IrFileReader.h"

#include "engine/FlacFrameReader.h"
#include "engine/PcmFrameReader.h"

namespace kgm
{
IrReadStatus readIrFile (juce::InputStream& stream, IrFileType type, juce::AudioBuffer<float>& samples, double& sampleRate, const std::atomic<bool>* keepGoing)
{
    IrFileLayout layout;

    if (const auto status = readIrFileLayout (stream, type, layout); status != IrReadStatus::ok)
        return status;

    // The first second at most, so the buffer stays below 768000 frames of two channels.
    const auto wanted = juce::jmin (layout.numFrames, (juce::int64) layout.sampleRate);

    if (wanted < 1)
        return IrReadStatus::empty;

    // A 3-second file at 48 kHz gives a wanted count of 48000 frames, so only its first second is
    // decoded.
    const auto status = type == IrFileType::flac ? readFlacFrames (stream, layout, wanted, samples, keepGoing)
                                                 : readPcmFrames (stream, layout, wanted, samples, keepGoing);

    // On any failure `sampleRate` is left as the caller passed it.
    if (status == IrReadStatus::ok)
        sampleRate = layout.sampleRate;

    return status;
}
} // namespace kgm
