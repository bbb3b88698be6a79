#pragma once

#include "engine/IrFileLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace kgm
{
/** Decodes the first `numFrames` frames (1 to layout.numFrames) of a FLAC file whose layout
    readIrFileLayout() checked: its first one or two channels, as floats from -1 to 1, into
    `samples`, which ends up holding the frames that were really decoded.

    libsndfile decodes them, but it never sees the file's own metadata: it is handed the
    checked stream information block, marked as the last one, followed by the audio frames,
    and of those no more bytes than the wanted frames could take uncompressed (plus room for
    frame headers). Stops early, with nothing, when `keepGoing` reads false.

    Returns ok when at least one frame was decoded, else unreadable. Any thread but the audio
    thread; allocates `samples`, a small read buffer and what libsndfile needs for one
    stream. */
[[nodiscard]] IrReadStatus readFlacFrames (juce::InputStream& stream,
                                           const IrFileLayout& layout,
                                           juce::int64 numFrames,
                                           juce::AudioBuffer<float>& samples,
                                           const std::atomic<bool>* keepGoing = nullptr);
} // namespace kgm
