#pragma once

#include "engine/EqSettings.h"

#include <array>

namespace kgm
{
/** One block of the chain as the editing thread sees it. A plain value: copying a block
    copies everything, its texts included. Message thread (or whichever thread edits the
    chain); the audio thread never reads it. */
struct Block
{
    static constexpr int numFxValues = 10;

    /** Whether the block's equaliser changes the sound (the block bar marks such blocks).
        Delay and reverb: never. Amp and cab: only with eqOn, then when |eqLevel| exceeds
        0.05 dB or a band qualifies. A band qualifies when it is on and is a cut, notch or
        band-pass, or its |gain| exceeds 0.05 dB. */
    [[nodiscard]] bool hasActiveEq() const noexcept;

    int id = -1; ///< 0 .. 23, also the block's slot; stored as "slot"
    BlockType type = BlockType::amp;
    Lane lane = Lane::front;
    bool on = true;
    float level = 0.0f;                   ///< output level in dB; -100 or below is silence
    float quality = 1.0f;                 ///< size of an A2 capture, 0 (smallest) .. 1 (largest)
    juce::String file;                    ///< path of the loaded model or impulse response
    float input = 0.0f;                   ///< input level in dB; -100 or below is silence
    bool eqOn = true;                     ///< the built-in equaliser of an amp or cab is used
    bool eqPost = true;                   ///< the built-in equaliser runs after the block
    float eqLevel = 0.0f;                 ///< output level of the built-in equaliser in dB
    bool eqSimple = true;                 ///< the interface shows the three-knob layout
    juce::String missingFile;             ///< path of a file the block should hold but was not found
    juce::String missingTitle;            ///< TONE3000 title of that missing file
    EqSettings eq;                        ///< built-in equaliser, or the whole equaliser block
    std::array<float, numFxValues> fx {}; ///< delay or reverb values in kgm::fxParams() order
};
} // namespace kgm
