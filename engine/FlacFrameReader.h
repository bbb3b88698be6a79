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
    frames up to the end of the file. It never sees the file's own metadata and cannot seek.
    Decoding stops once the wanted frames are in, so a stream of unknown length is read only
    that far; a frame is read whole however large it is (a frame coded with a poor Rice
    parameter can take many times the bytes of its samples stored plainly), so the reading is
    bounded by the file's own size. The search for the start of the next frame looks through
    at most a megabyte after the last frame, so a file of garbage after a valid header is not
    searched through. A frame that is damaged (bad header or checksum, bytes skipped before
    it) or that does not match the stream information makes the file unreadable, and decoding
    ends at the damage; a stream that simply ends keeps the frames before its end. Stops early,
    with nothing, when `keepGoing` reads false.

    Returns ok when at least one frame was decoded, else unreadable. Any thread but the audio
    thread; allocates `samples` and what libFLAC needs for one stream. */
[[nodiscard]] IrReadStatus readFlacFrames (juce::InputStream& stream,
                                           const IrFileLayout& layout,
                                           juce::int64 numFrames,
                                           juce::AudioBuffer<float>& samples,
                                           const std::atomic<bool>* keepGoing = nullptr);
} // namespace kgm
