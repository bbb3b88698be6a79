#include "editor/BlockMenus.h"

#include "editor/TextShortening.h"
#include "services/Translation.h"

#include <cmath>

namespace
{
struct AddRow
{
    const char* text;
    kgm::BlockType type;
};

// Add menu item i + 1 adds addRows[i].
const AddRow addRows[] = {
    { "Verstärker (NAM-Modell)", kgm::BlockType::amp },
    { "Box (Impulsantwort)", kgm::BlockType::cab },
    { "EQ", kgm::BlockType::eq },
    { "Delay", kgm::BlockType::delay },
    { "Hall", kgm::BlockType::reverb },
};

bool holdsFile (kgm::BlockType type) noexcept
{
    return type == kgm::BlockType::amp || type == kgm::BlockType::cab;
}

bool isEffect (kgm::BlockType type) noexcept
{
    return type == kgm::BlockType::delay || type == kgm::BlockType::reverb;
}
} // namespace

//==============================================================================
juce::PopupMenu BlockMenus::createAddMenu (kgm::Lane lane)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (i18n::trFormat ("Neuer Block – {0}", { kgm::laneName (lane) }));

    int itemId = 1;
    for (const auto& row : addRows)
        menu.addItem (itemId++, i18n::tr (row.text));

    return menu;
}

std::optional<kgm::BlockType> BlockMenus::typeForAddItem (int itemId) noexcept
{
    if (itemId < 1 || itemId > (int) std::size (addRows))
        return std::nullopt;

    return addRows[itemId - 1].type;
}

std::optional<int> BlockMenus::applyAddMenuResult (KragmoorProcessor& processor, kgm::Lane lane, int itemId)
{
    const auto type = typeForAddItem (itemId);

    if (! type.has_value())
        return std::nullopt;

    // Adds at the lane's end, selects the new block or reports a full chain, and announces it.
    return processor.addBlock ((int) *type, (int) lane);
}

//==============================================================================
juce::PopupMenu BlockMenus::createBlockMenu (const KragmoorProcessor& processor, int blockId, float headerWidth)
{
    juce::PopupMenu menu;
    const auto& engine = processor.engine;
    const auto block = engine.getBlock (blockId);

    if (! block.has_value())
        return menu;

    const bool hasFile = engine.hasFile (blockId);

    if (block->missingFile.isNotEmpty() && ! hasFile)
    {
        // A long path gives up the middle of its folders: the framework would cut the
        // header at its end, where the file's name stands.
        const auto font = headerFont();
        const auto header = [] (const juce::String& path)
        { return i18n::trFormat ("Datei fehlt: {0}", { path }); };

        menu.addSectionHeader (header (TextShortening::pathThatFits (block->missingFile, [&] (const juce::String& path)
                                                                     { return font.getStringWidthFloat (header (path)) <= headerWidth; })));
        menu.addItem (relink, i18n::tr ("Neu verknüpfen …"));

        if (processor.hasToneModel (blockId))
            menu.addItem (redownload, i18n::tr ("Von TONE3000 neu herunterladen"));

        menu.addSeparator();
    }

    if (holdsFile (block->type))
    {
        menu.addItem (pickFromCatalogue, i18n::tr ("Aus TONE3000-Katalog wählen …"));
        menu.addSeparator();
    }

    menu.addItem (toggleOn, block->on ? i18n::tr ("Ausschalten") : i18n::tr ("Einschalten"));
    menu.addItem (duplicate, i18n::tr ("Duplizieren"));

    for (int lane = 0; lane < 4; ++lane)
        if (lane != (int) block->lane)
            menu.addItem (moveToLane + lane, i18n::trFormat ("Verschieben nach: {0}", { kgm::laneName ((kgm::Lane) lane) }));

    if (holdsFile (block->type))
        menu.addItem (unloadFile, i18n::tr ("Datei entladen"), hasFile);

    menu.addItem (resetControls, isEffect (block->type) ? i18n::tr ("Regler zurücksetzen") : i18n::tr ("EQ zurücksetzen"));
    menu.addSeparator();
    menu.addItem (removeBlock, i18n::tr ("Block entfernen"));
    return menu;
}

float BlockMenus::headerRoom (const juce::Component& target, juce::Point<int> screenPosition)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPosition);

    if (display == nullptr)
        return std::numeric_limits<float>::max();

    // As the framework lays a menu out (juce_PopupMenu.cpp): at most the user area's width at
    // the menu's scale less 24, a border on each side, and a header's text 12 pixels in from
    // the left and 4 from the right. A pixel spare for rounding.
    const auto area = display->safeAreaInsets.subtractedFrom (display->userArea);
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&target);
    const auto border = juce::LookAndFeel::getDefaultLookAndFeel().getPopupMenuBorderSizeWithOptions (juce::PopupMenu::Options());
    return std::floor ((float) area.getWidth() / scale) - 24.0f - 2.0f * (float) border - 16.0f - 1.0f;
}

juce::Font BlockMenus::headerFont()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().getPopupMenuFont().boldened();
}

BlockMenus::Followup BlockMenus::applyBlockMenuResult (KragmoorProcessor& processor, int blockId, int itemId)
{
    auto& engine = processor.engine;
    const auto block = engine.getBlock (blockId);

    if (! block.has_value())
        return Followup::nothing;

    switch (itemId)
    {
        case toggleOn:
            engine.setOn (blockId, ! block->on);
            return Followup::relayout;

        case duplicate:
            // A full chain takes no copy; nothing is reported then.
            if (const int copy = engine.duplicateBlock (blockId); copy >= 0)
                processor.selectBlock (copy);
            return Followup::relayout;

        case unloadFile:
            processor.loadIntoBlock (blockId, juce::File());
            return Followup::relayout;

        case resetControls:
            engine.resetControls (blockId);
            // The reset publishes to the audio thread only; the panels showing this block
            // refresh on the change message.
            processor.sendChangeMessage();
            return Followup::relayout;

        case removeBlock:
            processor.removeBlock (blockId);
            return Followup::relayout;

        case pickFromCatalogue:
            return Followup::pickFromCatalogue;

        case relink:
            return Followup::chooseRelink;

        case redownload:
            processor.redownload (blockId);
            return Followup::relayout;

        default:
            break;
    }

    if (itemId >= moveToLane && itemId < moveToLane + 4)
    {
        engine.moveBlock (blockId, (kgm::Lane) (itemId - moveToLane), -1);
        return Followup::relayout;
    }

    return Followup::nothing;
}
