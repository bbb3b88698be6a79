/*
 * Tests BlockMenus, which builds and acts on the pop-up menus of the block bar. These are the add
 * menu of a lane and the context menu of a block, whose items depend on type, on/off state, lane,
 * loaded file and missing file. Each apply function maps the chosen item id onto processor calls
 * and returns a Followup telling the caller whether to relayout or open a catalogue or relink
 * dialog. RelinkRequest chooses the chooser's start folder, title and extensions, and
 * ExtensionChooser's filter is checked against letter case. The helpers flatten a juce PopupMenu
 * into Entry records so tests compare ids, texts and enabled flags in menu order.
 */
#include "BlockBarTestSupport.h"
#include "support/EngineAccess.h"

#include "editor/BlockMenus.h"
#include "editor/ExtensionChooser.h"
#include "editor/RelinkRequest.h"
#include "engine/FxParams.h"
#include "services/PlatformFolders.h"
#include "services/Translation.h"
#include "tone3000/Library.h"

#include <gtest/gtest.h>

namespace
{
using kgmtest::TestEnvironment;
using Followup = BlockMenus::Followup;

/** One entry of a pop-up menu as the user sees it. */
struct Entry
{
    // Defaults describe an ordinary enabled item; header and separator mark entries without a
    // selectable id.
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool header = false;
    bool separator = false;
};

// Walks only the top level of the menu, since the iterator is not asked to search submenus.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isSectionHeader, item.isSeparator });
    }
    return entries;
}

// Keeps only selectable items, in menu order, so comparisons also check the order of ids.
std::vector<int> itemIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (const auto& entry : entriesOf (menu))
        if (! entry.header && ! entry.separator)
            ids.push_back (entry.id);
    return ids;
}

// Returns a pointer into the given vector, valid only while that vector lives; with a temporary
// from entriesOf it must be used within the same expression. Gives nullptr when no selectable item
// has the id.
const Entry* entryWithId (const std::vector<Entry>& entries, int id)
{
    for (const auto& entry : entries)
        if (entry.id == id && ! entry.header && ! entry.separator)
            return &entry;
    return nullptr;
}

class BlockMenusTest : public ::testing::Test
{
protected:
    // German is set so the expected texts match; "files" is where the tests write impulse
    // responses.
    void SetUp() override
    {
        i18n::setLanguage ("de");
        folder = TestEnvironment::root().getChildFile ("files");
    }

    // Returns the engine's own Block through the test access class, so tests can set fields such
    // as missingFile directly.
    kgm::Block& block (int id)
    {
        for (auto& b : kgm::AmpEngineTestAccess::blocks (processor.engine))
            if (b.id == id)
                return b;
        // An unknown id records a failure and returns a shared dummy, so the caller still has
        // something to write to.
        ADD_FAILURE() << "no block " << id;
        static kgm::Block none;
        return none;
    }

    bool exists (int id) const { return processor.engine.getBlock (id).has_value(); }

    static juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    KragmoorProcessor processor; // amp 0 and cab 1 in the front lane, amp selected
    juce::File folder;
};
} // namespace

//==============================================================================
TEST_F (BlockMenusTest, AddMenuNamesTheLaneAndOffersEveryType)
{
    // One header naming the lane, then item ids 1 to 5 in the order amp, cab, EQ, delay, reverb.
    const auto entries = entriesOf (BlockMenus::createAddMenu (kgm::Lane::branchB));
    ASSERT_EQ (entries.size(), 6u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, utf8 ("Neuer Block – Zweig B"));

    const char* texts[] = { "Verstärker (NAM-Modell)", "Box (Impulsantwort)", "EQ", "Delay", "Hall" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (entries[(size_t) i + 1].id, i + 1);
        EXPECT_EQ (entries[(size_t) i + 1].text, utf8 (texts[i]));
        EXPECT_TRUE (entries[(size_t) i + 1].enabled);
    }
}

TEST_F (BlockMenusTest, AddItemsAddTheirTypeAtTheLaneEndAndSelectIt)
{
    const kgm::BlockType types[] = { kgm::BlockType::amp, kgm::BlockType::cab, kgm::BlockType::eq, kgm::BlockType::delay, kgm::BlockType::reverb };

    // Item ids 1 to 5 map to the types in `types`; each new block goes to the end of the lane and
    // becomes selected.
    for (int item = 1; item <= 5; ++item)
    {
        ASSERT_TRUE (BlockMenus::applyAddMenuResult (processor, kgm::Lane::front, item));
        const auto ids = kgmtest::laneIds (processor, kgm::Lane::front);
        const int added = ids.back();
        EXPECT_EQ (kgmtest::blockWithId (processor, added).type, types[item - 1]) << item;
        EXPECT_EQ (processor.getSelectedBlock(), added) << item;
    }

    // The five new blocks get ids 2 to 6 after the two starting blocks.
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));

    const auto before = processor.engine.getBlocks().size();
    // Ids outside 1 to 5 return false and add nothing.
    EXPECT_FALSE (BlockMenus::applyAddMenuResult (processor, kgm::Lane::front, 0));
    EXPECT_FALSE (BlockMenus::applyAddMenuResult (processor, kgm::Lane::front, 6));
    EXPECT_EQ (processor.engine.getBlocks().size(), before);
}

TEST_F (BlockMenusTest, AddingToAnEmptyBranchBMakesTheChainParallel)
{
    // At the 1208×156 bar size the layout is not split while branch B is empty.
    EXPECT_FALSE (BlockBarLayout::compute (processor.engine.getBlocks(), 1208, 156).split);
    // Item 3 adds an EQ, id 2, and the single block in branch B makes the layout split.
    BlockMenus::applyAddMenuResult (processor, kgm::Lane::branchB, 3);
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::branchB), (std::vector<int> { 2 }));
    EXPECT_TRUE (BlockBarLayout::compute (processor.engine.getBlocks(), 1208, 156).split);
}

TEST_F (BlockMenusTest, AddingToAFullChainReportsAnError)
{
    // Adds 22 blocks to the two existing ones, reaching the limit of 24.
    for (int i = 2; i < 24; ++i)
        processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::back, -1);

    processor.selectBlock (1);
    // Item 4 asks for a delay; it is refused with an error status and the selection stays on block
    // 1.
    BlockMenus::applyAddMenuResult (processor, kgm::Lane::back, 4);

    EXPECT_EQ (processor.engine.getBlocks().size(), 24u);
    EXPECT_EQ (processor.getStatus(), utf8 ("Mehr als 24 Blöcke gehen nicht"));
    EXPECT_TRUE (processor.statusIsError);
    EXPECT_EQ (processor.getSelectedBlock(), 1);
}

//==============================================================================
TEST_F (BlockMenusTest, ContextMenuOfAnAmpWithoutFile)
{
    const auto menu = BlockMenus::createBlockMenu (processor, 0);
    // Catalogue (6) leads, then switch (1), duplicate (2), moves (11–13), unload (3), reset (4)
    // and remove (5); moving to the block's own front lane is not offered.
    EXPECT_EQ (itemIds (menu), (std::vector<int> { 6, 1, 2, 11, 12, 13, 3, 4, 5 }));

    const auto entries = entriesOf (menu);
    EXPECT_EQ (entryWithId (entries, 6)->text, utf8 ("Aus TONE3000-Katalog wählen …"));
    EXPECT_EQ (entryWithId (entries, 1)->text, "Ausschalten");
    EXPECT_EQ (entryWithId (entries, 2)->text, "Duplizieren");
    EXPECT_EQ (entryWithId (entries, 11)->text, "Verschieben nach: Zweig A");
    EXPECT_EQ (entryWithId (entries, 12)->text, "Verschieben nach: Zweig B");
    EXPECT_EQ (entryWithId (entries, 13)->text, "Verschieben nach: Hinten");
    EXPECT_EQ (entryWithId (entries, 3)->text, "Datei entladen");
    // Unload is listed even when nothing is loaded, but disabled.
    EXPECT_FALSE (entryWithId (entries, 3)->enabled); // nothing loaded
    EXPECT_EQ (entryWithId (entries, 4)->text, utf8 ("EQ zurücksetzen"));
    EXPECT_EQ (entryWithId (entries, 5)->text, "Block entfernen");

    for (const auto& entry : entries)
        EXPECT_FALSE (entry.header);
}

TEST_F (BlockMenusTest, ContextMenuOfEffectsAndSwitchedOffBlocks)
{
    const int delay = processor.engine.addBlock (kgm::BlockType::delay, kgm::Lane::branchA, -1);
    const int eq = processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::back, -1);
    processor.engine.setOn (eq, false);

    auto entries = entriesOf (BlockMenus::createBlockMenu (processor, delay));
    // Effects get neither the catalogue nor the unload item; the move list leaves out the block's
    // own lane (11 for branch A), and reset is worded "Regler zurücksetzen".
    EXPECT_EQ (itemIds (BlockMenus::createBlockMenu (processor, delay)), (std::vector<int> { 1, 2, 10, 12, 13, 4, 5 }));
    EXPECT_EQ (entryWithId (entries, 4)->text, utf8 ("Regler zurücksetzen"));

    entries = entriesOf (BlockMenus::createBlockMenu (processor, eq));
    // The switched-off EQ in the back lane offers 10 to 12 but not 13, and its switch item reads
    // "Einschalten".
    EXPECT_EQ (itemIds (BlockMenus::createBlockMenu (processor, eq)), (std::vector<int> { 1, 2, 10, 11, 12, 4, 5 }));
    EXPECT_EQ (entryWithId (entries, 1)->text, "Einschalten");
    EXPECT_EQ (entryWithId (entries, 4)->text, utf8 ("EQ zurücksetzen"));

    // An id with no block gives an empty menu.
    EXPECT_EQ (BlockMenus::createBlockMenu (processor, 23).getNumItems(), 0);
}

TEST_F (BlockMenusTest, ContextMenuOfAMissingFileOffersRelinkAndForCataloguePathsARedownload)
{
    const auto missing = juce::String ("/Volumes/Gig/Captures/Lead.nam");
    block (0).missingFile = missing;

    auto menu = BlockMenus::createBlockMenu (processor, 0);
    auto entries = entriesOf (menu);
    ASSERT_FALSE (entries.empty());
    // A missing file adds a header with its path and puts relink (7) ahead of all other items.
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "Datei fehlt: " + missing);
    EXPECT_EQ (itemIds (menu), (std::vector<int> { 7, 6, 1, 2, 11, 12, 13, 3, 4, 5 }));
    EXPECT_EQ (entryWithId (entries, 7)->text, utf8 ("Neu verknüpfen …"));

    // A path in the library layout with both numbers can be downloaded again.
    block (0).missingFile = "/data/Velmira Soft/Kragmoor/TONE3000/815 Plexi/Gain 5 #4711.nam";
    // Item 8, re-download, is inserted after relink for this library path.
    menu = BlockMenus::createBlockMenu (processor, 0);
    EXPECT_EQ (itemIds (menu), (std::vector<int> { 7, 8, 6, 1, 2, 11, 12, 13, 3, 4, 5 }));
    EXPECT_EQ (entryWithId (entriesOf (menu), 8)->text, "Von TONE3000 neu herunterladen");

    // With the folder number 0, relink is followed directly by the catalogue item; no re-download
    // is offered.
    block (0).missingFile = "/data/TONE3000/0 Plexi/Gain 5 #4711.nam";
    EXPECT_EQ (itemIds (BlockMenus::createBlockMenu (processor, 0)).front(), 7);
    EXPECT_EQ (itemIds (BlockMenus::createBlockMenu (processor, 0))[1], 6);

    // Once a file is loaded the missing one is no longer offered.
    processor.loadIntoBlock (1, kgmtest::writeImpulseResponse (folder.getChildFile ("room.wav")));
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    // A missing path is ignored once the block has a loaded file: no header, no relink, and unload
    // is enabled.
    block (1).missingFile = "/gone/old.wav";
    menu = BlockMenus::createBlockMenu (processor, 1);
    EXPECT_EQ (itemIds (menu), (std::vector<int> { 6, 1, 2, 11, 12, 13, 3, 4, 5 }));
    EXPECT_TRUE (entryWithId (entriesOf (menu), 3)->enabled);
}

//==============================================================================
TEST_F (BlockMenusTest, SwitchDuplicateAndMove)
{
    // Switching is a toggle; a second call turns the block back on.
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 1, BlockMenus::toggleOn), Followup::relayout);
    EXPECT_FALSE (kgmtest::blockWithId (processor, 1).on);
    BlockMenus::applyBlockMenuResult (processor, 1, BlockMenus::toggleOn);
    EXPECT_TRUE (kgmtest::blockWithId (processor, 1).on);

    // The duplicate is placed right after its original (0, 2, 1), takes the new id 2, copies the
    // level of -6 dB and becomes selected.
    processor.engine.setLevel (0, -6.0f);
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 0, BlockMenus::duplicate), Followup::relayout);
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 0, 2, 1 }));
    EXPECT_EQ (processor.getSelectedBlock(), 2);
    EXPECT_FLOAT_EQ (kgmtest::blockWithId (processor, 2).level, -6.0f);

    // Each move goes to the end of the target lane.
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 0, BlockMenus::moveToLane + 3), Followup::relayout);
    BlockMenus::applyBlockMenuResult (processor, 1, BlockMenus::moveToLane + 3);
    BlockMenus::applyBlockMenuResult (processor, 2, BlockMenus::moveToLane + 2);
    EXPECT_TRUE (kgmtest::laneIds (processor, kgm::Lane::front).empty());
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::branchB), (std::vector<int> { 2 }));
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::back), (std::vector<int> { 0, 1 }));
    // The offset after moveToLane selects the lane: +1 branch A, +2 branch B, +3 back.
    BlockMenus::applyBlockMenuResult (processor, 0, BlockMenus::moveToLane + 1);
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::branchA), (std::vector<int> { 0 }));
}

TEST_F (BlockMenusTest, DuplicatingInAFullChainDoesNothing)
{
    for (int i = 2; i < 24; ++i)
        processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::back, -1);

    processor.selectBlock (0);
    processor.setStatus ("ready", false);
    // Unlike adding, duplicating in a full chain sets no status; chain, selection and status stay
    // unchanged.
    BlockMenus::applyBlockMenuResult (processor, 0, BlockMenus::duplicate);
    EXPECT_EQ (processor.engine.getBlocks().size(), 24u);
    EXPECT_EQ (processor.getSelectedBlock(), 0);
    EXPECT_EQ (processor.getStatus(), "ready");
}

TEST_F (BlockMenusTest, UnloadAndResetControls)
{
    processor.loadIntoBlock (1, kgmtest::writeImpulseResponse (folder.getChildFile ("room.wav")));
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    ASSERT_TRUE (processor.engine.hasFile (1));

    // Unloading empties the block's file, drops it from the engine and reports "Box entladen".
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 1, BlockMenus::unloadFile), Followup::relayout);
    EXPECT_FALSE (processor.engine.hasFile (1));
    EXPECT_TRUE (kgmtest::blockWithId (processor, 1).file.isEmpty());
    EXPECT_EQ (processor.getStatus(), "Box entladen");

    // The equaliser of a cab goes back to the flat simple layout at 0 dB.
    processor.engine.setEq (1, kgm::EqSettings::simple (4.0f, -3.0f, 2.0f));
    processor.engine.setEqOptions (1, true, false, 5.0f);
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 1, BlockMenus::resetControls), Followup::relayout);
    const auto cab = kgmtest::blockWithId (processor, 1);
    EXPECT_FLOAT_EQ (cab.eq.simpleValues().bass, 0.0f);
    EXPECT_FLOAT_EQ (cab.eq.simpleValues().mid, 0.0f);
    EXPECT_FLOAT_EQ (cab.eqLevel, 0.0f);
    EXPECT_FALSE (cab.eqPost); // the equaliser's place is kept

    // A delay's values return to the schema's defaults.
    const int delay = processor.engine.addBlock (kgm::BlockType::delay, kgm::Lane::back, -1);
    processor.engine.setFxValue (delay, 0, 900.0f);
    processor.engine.setFxValue (delay, 9, 0.8f);
    BlockMenus::applyBlockMenuResult (processor, delay, BlockMenus::resetControls);
    EXPECT_EQ (kgmtest::blockWithId (processor, delay).fx, kgm::defaultFxValues (false));
}

TEST_F (BlockMenusTest, ResetAnnouncesTheChangeSoEveryPanelShowsIt)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;

    // Drains change messages still pending from setup so the counter sees only those caused by the
    // reset.
    kgmtest::pumpMessages (20);
    processor.addChangeListener (&counter);
    BlockMenus::applyBlockMenuResult (processor, 0, BlockMenus::resetControls);
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return counter.count > 0; }));
    // Detached before the local counter goes out of scope.
    processor.removeChangeListener (&counter);
}

TEST_F (BlockMenusTest, RemoveKeepsOrMovesTheSelection)
{
    processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::back, -1); // id 2
    processor.selectBlock (2);

    // Removing an unselected block leaves the selection where it was.
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 1, BlockMenus::removeBlock), Followup::relayout);
    EXPECT_FALSE (exists (1));
    EXPECT_EQ (processor.getSelectedBlock(), 2);

    // Removing the selected block moves the selection to a remaining block, here 0.
    BlockMenus::applyBlockMenuResult (processor, 2, BlockMenus::removeBlock);
    EXPECT_EQ (processor.getSelectedBlock(), 0);

    // With no block left the selection becomes -1.
    BlockMenus::applyBlockMenuResult (processor, 0, BlockMenus::removeBlock);
    EXPECT_TRUE (processor.engine.getBlocks().empty());
    EXPECT_EQ (processor.getSelectedBlock(), -1);
}

TEST_F (BlockMenusTest, CatalogueRelinkAndRedownload)
{
    // These items change nothing themselves; the Followup tells the caller which dialog to open.
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 0, BlockMenus::pickFromCatalogue), Followup::pickFromCatalogue);
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 0, BlockMenus::relink), Followup::chooseRelink);

    // Without a sign-in the re-download explains what is needed.
    block (0).missingFile = t3k::downloadFolder().getChildFile ("815 Plexi").getChildFile ("Gain 5 #4711.nam").getFullPathName();
    // Without a sign-in the re-download only sets an error status and still asks for a relayout.
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 0, BlockMenus::redownload), Followup::relayout);
    EXPECT_EQ (processor.getStatus(), i18n::tr ("Zum Herunterladen bei TONE3000 anmelden (Browser > TONE3000)"));
    EXPECT_TRUE (processor.statusIsError);
}

TEST_F (BlockMenusTest, AnswersForAVanishedBlockOrNoItemDoNothing)
{
    const auto before = processor.engine.getBlocks().size();
    // Block 9 does not exist, so every valid item id returns Followup::nothing.
    const int answers[] = { 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13 };
    for (const int item : answers)
        EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 9, item), Followup::nothing) << item;

    // 0, 9 and 14 are no menu item ids; the unchanged block count and the still-on block 0 show
    // that nothing was applied.
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 0, 0), Followup::nothing);
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 0, 9), Followup::nothing);
    EXPECT_EQ (BlockMenus::applyBlockMenuResult (processor, 0, 14), Followup::nothing);
    EXPECT_EQ (processor.engine.getBlocks().size(), before);
    EXPECT_TRUE (kgmtest::blockWithId (processor, 0).on);
}

//==============================================================================
TEST_F (BlockMenusTest, RelinkChooserStartsNearTheMissingFile)
{
    // The profile folder is the fallback when no usable folder is found.
    const auto home = PlatformFolders::profile();
    const auto captures = TestEnvironment::root().getChildFile ("captures");
    // Only "kept" is created; "gone" never exists, so the lookup climbs to the nearest existing
    // ancestor.
    captures.getChildFile ("kept").createDirectory();
    const auto browserFolder = TestEnvironment::root().getChildFile ("browse");

    struct Row
    {
        juce::String missing, browserRoot;
        juce::File expected;
    };

    const Row rows[] = {
        { captures.getChildFile ("kept/Lead.nam").getFullPathName(), {}, captures.getChildFile ("kept") },
        { captures.getChildFile ("gone/deeper/Lead.nam").getFullPathName(), {}, captures }, // nearest existing ancestor
        { "/Lead.nam", browserFolder.getFullPathName(), browserFolder },                    // the root is never used
        { "C:\\Captures\\Lead.nam", browserFolder.getFullPathName(), browserFolder },       // not a path of this system
        { "Lead.nam", "favorites", home },                                                  // the favourites view is no folder
        { "", {}, home },
    };

    for (const auto& row : rows)
        EXPECT_EQ (RelinkRequest::startFolderFor (row.missing, row.browserRoot).getFullPathName(), row.expected.getFullPathName()) << row.missing;
}

TEST_F (BlockMenusTest, RelinkChooserTitleAndPatterns)
{
    // A Windows-style path still yields its file name for the title.
    block (0).missingFile = "D:\\Rigs\\Plexi Lead.nam";
    processor.engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1); // id 2
    block (2).missingFile = "/irs/V30.WAV";

    const auto amp = RelinkRequest::forBlock (processor, 0);
    ASSERT_TRUE (amp.has_value());
    EXPECT_EQ (amp->title, utf8 ("Ersatz für Plexi Lead.nam wählen"));
    // An amp accepts only .nam files, a cab the four audio extensions listed below.
    EXPECT_EQ (amp->extensions, juce::StringArray ("nam"));

    const auto cab = RelinkRequest::forBlock (processor, 2);
    ASSERT_TRUE (cab.has_value());
    EXPECT_EQ (cab->title, utf8 ("Ersatz für V30.WAV wählen"));
    EXPECT_EQ (cab->extensions, (juce::StringArray { "wav", "aif", "aiff", "flac" }));

    // The chooser lists files whatever the letter case of their extension.
    const ExtensionChooser::Filter filter (cab->extensions);
    EXPECT_TRUE (filter.isFileSuitable (juce::File ("/irs/V30.WAV")));
    EXPECT_TRUE (filter.isFileSuitable (juce::File ("/irs/v30.flac")));
    EXPECT_TRUE (filter.isFileSuitable (juce::File ("/irs/v30.Aiff")));
    EXPECT_FALSE (filter.isFileSuitable (juce::File ("/irs/v30.nam")));

    // An id with no block gives no request.
    EXPECT_FALSE (RelinkRequest::forBlock (processor, 9).has_value());
}
