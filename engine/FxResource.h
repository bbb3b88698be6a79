#pragma once

#include "engine/ChainTypes.h"
#include "engine/Delay.h"
#include "engine/Reverb.h"

#include <memory>

namespace kgm
{
/** The effect processor of one delay or reverb block. Only the effect that matches `type` is
    prepared and used. Held by shared pointers in the engine's slot and in the runtime
    snapshot; prepare() runs on the editing thread and never while the audio thread runs it.
*/
struct FxResource
{
    /** Prepares the effect of `type` for `sampleRate` (allocates the delay lines). */
    void prepare (double sampleRate);

    /** Clears the effect's memory without resizing. Audio thread; no allocation. */
    void reset() noexcept;

    /** Consecutive samples the effect has been silent. Audio thread. */
    [[nodiscard]] int getSilentSamples() const noexcept
    {
        return type == BlockType::reverb ? reverb.getSilentSamples() : delay.getSilentSamples();
    }

    Delay delay;
    Reverb reverb;
    BlockType type = BlockType::delay; ///< delay or reverb
    double rate = 48000.0;             ///< the rate it was last prepared for

    JUCE_LEAK_DETECTOR (FxResource)
};

/** A new effect processor of `type` (delay or reverb) prepared for `sampleRate`. Editing
    thread; allocates. */
[[nodiscard]] std::shared_ptr<FxResource> makeFxResource (BlockType type, double sampleRate);
} // namespace kgm
