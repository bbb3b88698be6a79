#pragma once

#include "engine/AmpEngine.h"

/** The two text lines of a block bar tile, worked out anew at every paint from the engine.

    The first line names what the block holds (the capture's catalogue title, the model's or
    impulse response's name, "leer", a missing file, the loading hint) or sums up its settings
    (delay mode and time, reverb type and decay, the number of equaliser bands); the second
    names the block's type with the model generation and where its equaliser sits.
    Message thread; allocates.
*/
struct BlockTileText
{
    /** The first line of the block with `id`; empty when no block has that id. */
    [[nodiscard]] static juce::String title (const kgm::AmpEngine& engine, int id);

    /** The second line: the type's name, " · A1" or " · A2" for an amp with a model, then
        " · EQ" or " · Pre-EQ" for an amp or cab whose equaliser changes the sound. */
    [[nodiscard]] static juce::String subtitle (const kgm::AmpEngine& engine, int id, kgm::BlockType type);

    /** The file name in a stored path from any platform: the text after the last slash or
        backslash, the whole path when it has neither. */
    [[nodiscard]] static juce::String fileNameOf (const juce::String& path);

    /** The separator between the parts of a line: blank, middle dot, blank. */
    [[nodiscard]] static juce::String separator();
};
