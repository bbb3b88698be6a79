#pragma once

#include "engine/IrFileLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace kgm
{
/** Reads the start of an impulse response from `stream`: at most its first second (the file's
    rate in frames, truncated) of its first one or two channels, as floats from -1 to 1 at the
    file's rate (`sampleRate`).

    The header is checked with readIrFileLayout() before anything is allocated. The samples of
    a WAV or AIFF file are then decoded here from the checked sample bytes; a FLAC stream is
    decoded by libFLAC, which sees only its checked stream information and its audio frames
    (readFlacFrames()). No byte that a check passed by reaches a decoder, so every file ends
    after reading at most one second of samples and the bytes before them. The buffer holds the
    frames that were really there. When `keepGoing` (optional) reads false the reading stops
    and the file counts as unreadable.

    Any thread but the audio thread; allocates at most the returned buffer and a small read
    buffer. */
[[nodiscard]] IrReadStatus readIrFile (juce::InputStream& stream,
                                       IrFileType type,
                                       juce::AudioBuffer<float>& samples,
                                       double& sampleRate,
                                       const std::atomic<bool>* keepGoing = nullptr);
} // namespace kgm
