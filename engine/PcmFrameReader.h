#pragma once

#include "engine/IrFileLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace kgm
{
/** Decodes the first `numFrames` frames (1 to layout.numFrames) of a WAV or AIFF file whose
    layout readIrFileLayout() checked: the samples of its first one or two channels, as floats
    (integers scaled so that full scale is -1 to 1), into `samples`, which ends up holding the
    frames that were really there. Only the checked sample bytes are read; other channels'
    samples are passed by. Stops early, with nothing, when `keepGoing` reads false.

    Returns ok when at least one frame was read, else unreadable. Any thread but the audio
    thread; allocates `samples` and a read buffer of at most 64 KB (plus one frame's used
    samples). */
[[nodiscard]] IrReadStatus readPcmFrames (juce::InputStream& stream,
                                          const IrFileLayout& layout,
                                          juce::int64 numFrames,
                                          juce::AudioBuffer<float>& samples,
                                          const std::atomic<bool>* keepGoing = nullptr);
} // namespace kgm
