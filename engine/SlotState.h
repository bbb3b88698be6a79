#pragma once

#include "engine/Block.h"

#include <array>
#include <atomic>

namespace kgm
{
/** The settings of one block as the audio thread reads them: the engine keeps one per block
    id for its whole life.

    Writer (the editing thread): the bands under `lock`, then the atomics, then `generation`
    raised by one. Reader (the audio thread): the atomics on every chunk; the bands only when
    `generation` moved and `lock` can be taken at once (tryEnter), never waiting.
*/
struct SlotState
{
    juce::SpinLock lock;               ///< guards `eq` only
    EqSettings eq;                     ///< copy of the block's equaliser
    std::atomic<int> generation { 0 }; ///< raised by one after every publication
    std::atomic<bool> on { true };
    std::atomic<float> levelGain { 1.0f };                    ///< linear; 0 at -100 dB or below
    std::atomic<float> inputGain { 1.0f };                    ///< linear
    std::atomic<float> eqLevelGain { 1.0f };                  ///< linear
    std::atomic<bool> eqActive { true };                      ///< the equaliser stage runs for this block
    std::atomic<bool> eqPost { true };                        ///< it runs after the block's own processing
    std::array<std::atomic<float>, Block::numFxValues> fx {}; ///< delay or reverb values

    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread reads these without locking");
};
} // namespace kgm
