#pragma once

#include "engine/AmpEngine.h"
#include "tone3000/CaptureInfo.h"

/** What the selected block's card shows: a title, fact lines, a badge and whether the title is
    a hint. Worked out from the engine's block record and the facts of its loaded model or
    impulse response, with the catalogue's title and creator for a capture downloaded from
    TONE3000. Message thread (reads the engine's block list).
*/
struct BlockCard
{
    juce::String title;
    juce::StringArray lines;
    juce::String badge;
    bool placeholder = true;

    /** The card for `block` of `engine` (nullptr: no block selected). */
    [[nodiscard]] static BlockCard describe (const kgm::AmpEngine& engine, const kgm::Block* block);

    /** The heading above the card: the block's type and lane in capitals ("VERSTÄRKER –
        VORNE"), or the translated "KEIN BLOCK GEWÄHLT" without a block. */
    [[nodiscard]] static juce::String heading (const kgm::Block* block);

    /** The letters a to z and the accented small letters of the interface languages (ä ö ü á
        é í ó ú ñ ç è à ê â) in capitals; everything else unchanged. */
    [[nodiscard]] static juce::String toCapitals (const juce::String& text);

    /** The first card line of a catalogue download: its file name without extension and
        without the " #" model number, with the creator when known. */
    [[nodiscard]] static juce::String catalogueLine (const juce::File& file, const t3k::CaptureInfo& capture);

    /** A number with one decimal and a point as decimal separator ("48.0", "-18.0"). */
    [[nodiscard]] static juce::String oneDecimal (double value);
};
