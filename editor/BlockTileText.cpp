/*
 * Builds the two tile lines from the engine's current copy of the block at each call. The title
 * takes the first case that applies: no block gives empty text, then a loading file, then a
 * missing file, then a catalogue capture's title, then a per-type fallback (the loaded file's name
 * or "leer" for amp and cab, or a settings summary for delay, reverb and EQ). The subtitle appends
 * the model generation and the equaliser position to the type's name.
 */
#include "editor/BlockTileText.h"

#include "engine/FxParams.h"
#include "services/Translation.h"
#include "tone3000/CaptureInfo.h"

namespace
{
bool holdsFile (kgm::BlockType type) noexcept
{
    return type == kgm::BlockType::amp || type == kgm::BlockType::cab;
}

juce::String delaySummary (const kgm::Block& block)
{
    const auto& schema = kgm::fxParams (false);
    // The text before the separator is `fx[2]` formatted by the schema's third entry. `fx[1]` is
    // rounded, so 2.4 picks `syncDivisions()[2]`; a value that rounds to 0 falls back to `fx[0]`
    // formatted as a time.
    const auto mode = kgm::formatFxValue (schema[2], block.fx[2]);
    const int division = juce::roundToInt (block.fx[1]);

    // A synced delay names its note value; a free one its time.
    const auto time = division >= 1 ? kgm::syncDivisions()[division] : kgm::formatFxValue (schema[0], block.fx[0]);
    return mode + BlockTileText::separator() + time;
}

juce::String reverbSummary (const kgm::Block& block)
{
    // `fxParams (true)` is the reverb schema; its first and third parameters make the line.
    const auto& schema = kgm::fxParams (true);
    return kgm::formatFxValue (schema[0], block.fx[0]) + BlockTileText::separator() + kgm::formatFxValue (schema[2], block.fx[2]);
}

juce::String equaliserSummary (const kgm::Block& block)
{
    int bandsOn = 0;
    // Only bands switched on are counted, so a block with every band off reads as flat whatever
    // its band settings.
    for (const auto& band : block.eq.bands)
        if (band.on)
            ++bandsOn;

    if (bandsOn == 0)
        return i18n::tr ("flach");

    if (bandsOn == 1)
        return i18n::tr ("1 Band");

    return i18n::trFormat ("{0} Bänder", { juce::String (bandsOn) });
}
} // namespace

juce::String BlockTileText::separator()
{
    // `fromUTF8` decodes the escaped bytes as UTF-8 whatever the source file's encoding.
    return juce::String::fromUTF8 (" \xc2\xb7 ");
}

juce::String BlockTileText::fileNameOf (const juce::String& path)
{
    return path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}

juce::String BlockTileText::title (const kgm::AmpEngine& engine, int id)
{
    const auto block = engine.getBlock (id);

    if (! block.has_value())
        return {};

    // This check comes before the missing-file check, so a missing file being fetched again shows
    // the loading hint rather than the missing one.
    if (engine.isLoading (id))
        return i18n::tr ("lädt …");

    const bool hasFile = engine.hasFile (id);

    if (block->missingFile.isNotEmpty() && ! hasFile)
        return i18n::trFormat ("fehlt: {0}", { block->missingTitle.isNotEmpty() ? block->missingTitle : fileNameOf (block->missingFile) });

    if (holdsFile (block->type) && hasFile)
        if (const auto capture = t3k::readCaptureInfo (juce::File (block->file)); capture.id > 0)
            return capture.title;

    switch (block->type)
    {
        case kgm::BlockType::amp:
            return hasFile ? engine.namInfo (id).name : i18n::tr ("leer");
        case kgm::BlockType::cab:
            return hasFile ? engine.irInfo (id).name : i18n::tr ("leer");
        case kgm::BlockType::delay:
            return delaySummary (*block);
        case kgm::BlockType::reverb:
            return reverbSummary (*block);
        case kgm::BlockType::eq:
        default:
            return equaliserSummary (*block);
    }
}

juce::String BlockTileText::subtitle (const kgm::AmpEngine& engine, int id, kgm::BlockType type)
{
    auto text = kgm::blockTypeName (type);
    const auto block = engine.getBlock (id);

    // The generation is named only while a model is loaded, since `namInfo` describes the loaded
    // model.
    if (type == kgm::BlockType::amp && engine.hasFile (id))
        text << separator() << (engine.namInfo (id).isA2 ? "A2" : "A1");

    if (holdsFile (type) && block.has_value() && block->hasActiveEq())
        text << separator() << (block->eqPost ? "EQ" : "Pre-EQ");

    return text;
}
