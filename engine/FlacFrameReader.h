#pragma once

#include "engine/IrFileLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace kgm
{
/** Decodes the first `numFrames` frames (1 to layout.numFrames) of a FLAC file whose layout
    readIrFileLayout() checked: its first one or two channels, as floats from -1 to 1 (each
    sample divided by 2 to the power of its bit depth less one), into `samples`, which ends up
    holding the frames that were really decoded. Every bit depth FLAC allows (4 to 32) and
    block sizes up to the format's largest are read.

    libFLAC's stream decoder decodes them from memory handed over through its read callback:
    the checked stream information block, marked as the last one, followed by the audio
    frames, and of those no more bytes than the wanted frames could take uncompressed (plus
    room for frame headers) and one more frame of the largest size the format allows for the
    stream's channels (65535 samples of 32 bits stored verbatim: about 2.2 MB for 8 channels),
    so that the frame holding the last wanted sample is whole whatever its block size. It
    never sees the file's own metadata and cannot seek. Decoding stops once the wanted frames
    are in, so a stream of unknown length is read only that far. A frame that is damaged (bad
    header or checksum, bytes skipped before it) or that does not match the stream information
    makes the file unreadable; a stream that simply ends keeps the frames before its end.
    Stops early, with nothing, when `keepGoing` reads false.

    Returns ok when at least one frame was decoded, else unreadable. Any thread but the audio
    thread; allocates `samples` and what libFLAC needs for one stream. */
[[nodiscard]] IrReadStatus readFlacFrames (juce::InputStream& stream,
                                           const IrFileLayout& layout,
                                           juce::int64 numFrames,
                                           juce::AudioBuffer<float>& samples,
                                           const std::atomic<bool>* keepGoing = nullptr);
} // namespace kgm
