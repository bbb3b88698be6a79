#include "FileBrowserTestSupport.h"
#include "browser/Favorites.h"
#include "browser/FileBrowserMenus.h"
#include "browser/PathCompare.h"
#include "browser/Places.h"
#include "editor/ChooserTestSupport.h"
#include "editor/KeysAtOnce.h"
#include "editor/VelmiraLookAndFeel.h"
#include "processor/ProcessorTestSupport.h"
#include "services/BackgroundWriter.h"
#include "services/PlatformFolders.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"
#include "support/FileSizeLimit.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
using namespace kgmtest;

/** A processor with its default chain (an amp, then a cab, the amp selected) and a folder of
    captures: two models, an impulse response, a preset, a text file, a hidden model and a
    sub-folder with an impulse response. */
class FileBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        i18n::setLanguage ("de");

        for (auto* key : { "folders", "hiddenPlaces", "presetFolder", "favorites" })
            saveStringList (key, {});

        folder = TestEnvironment::home().getChildFile ("Captures");
        folder.deleteRecursively();
        amp = copyModel ("lstm.nam", folder, "a amp.nam");
        cab = writeImpulseResponse (folder.getChildFile ("b cab.wav"));
        ASSERT_EQ (savePresetAndWait (processor, folder.getChildFile ("c sound.krag")), "");
        secondAmp = copyModel ("linear_100.nam", folder, "d LEAD.NAM");
        folder.getChildFile ("e notes.txt").replaceWithText ("x");
        copyModel ("lstm.nam", folder, ".hidden.nam");
        inner = writeImpulseResponse (folder.getChildFile ("f sub/inner.aiff"));
        far = writeImpulseResponse (TestEnvironment::home().getChildFile ("Elsewhere/far.flac"));

        processor.setStatus ("-", false);
    }

    void TearDown() override { browser.reset(); }

    FileBrowser& open()
    {
        browser = std::make_unique<FileBrowser> (processor);
        browser->setBounds (0, 0, 306, 662);
        return *browser;
    }

    /** The browser on the desktop (a display is needed), showing the favourites. */
    FileBrowser& openOnFavorites()
    {
        processor.editView ([&] (auto& view)
                            { view.browserRoot = "favorites"; });
        auto& b = open();
        b.addToDesktop (0);
        b.setVisible (true);
        return b;
    }

    FileBrowser& openOn (const juce::File& root)
    {
        auto& b = open();
        b.setRoot (root);
        EXPECT_TRUE (waitForScan (b));
        return b;
    }

    juce::String fileOf (kgm::BlockType type)
    {
        const auto block = blockOf (processor, type);
        return block.has_value() ? block->file : "<none>";
    }

    juce::String shownPath() { return labelOf (*browser, 2).getText(); }

    KragmoorProcessor processor;
    std::unique_ptr<FileBrowser> browser;
    juce::File folder, amp, cab, secondAmp, inner, far;
};

TEST_F (FileBrowserTest, OpensTheSavedPlace)
{
    const auto presets = getPresetFolder();

    // Missing preset folder and no saved place: nothing is shown.
    open();
    EXPECT_TRUE (shownPath().isEmpty());
    EXPECT_TRUE (processor.getView().browserRoot.isEmpty());
    EXPECT_EQ (placesListOf (*browser).getSelectedRow(), -1);

    presets.createDirectory();

    struct Case
    {
        juce::String saved;
        juce::String shown;
    };

    for (const auto& c : { Case { "", presets.getFullPathName() },
                           Case { "Captures", presets.getFullPathName() },
                           Case { folder.getChildFile ("gone").getFullPathName(), presets.getFullPathName() },
                           Case { folder.getFullPathName(), folder.getFullPathName() } })
    {
        processor.editView ([&] (auto& view)
                            { view.browserRoot = c.saved; });
        open();
        EXPECT_EQ (shownPath(), c.shown) << c.saved;
        EXPECT_EQ (processor.getView().browserRoot, c.shown) << c.saved;
        EXPECT_TRUE (fileTreeOf (*browser).isVisible());
        EXPECT_FALSE (favoritesTreeOf (*browser).isVisible());
    }

    EXPECT_EQ (placesListOf (*browser).getSelectedRow(), -1);
    processor.editView ([&] (auto& view)
                        { view.browserRoot = presets.getFullPathName(); });
    open();
    EXPECT_EQ (placesListOf (*browser).getSelectedRow(), 1);

    processor.editView ([&] (auto& view)
                        { view.browserRoot = "favorites"; });
    open();
    EXPECT_TRUE (favoritesTreeOf (*browser).isVisible());
    EXPECT_FALSE (fileTreeOf (*browser).isVisible());
    EXPECT_EQ (placesListOf (*browser).getSelectedRow(), 0);
    EXPECT_EQ (shownPath(), i18n::tr ("Favoriten – verweisen nur auf die echten Dateien"));
    EXPECT_NE (buttonOf (*browser, i18n::tr ("+ Favoriten-Ordner")), nullptr);
}

TEST_F (FileBrowserTest, PlacesFollowTheSharedSettings)
{
    auto& b = open();
    auto& list = placesListOf (b);

    // Favourites, presets and the four system places.
    EXPECT_EQ (list.getModel()->getNumRows(), 6);
    EXPECT_EQ (list.getHeight(), 6 * 22 + 4);

    // Another instance hides every system place: seen at the next rebuild, at four rows' height.
    for (const auto& place : { PlatformFolders::downloads(), PlatformFolders::documents(), PlatformFolders::desktop(), PlatformFolders::profile() })
        hideSystemPlace (place.getFullPathName());

    EXPECT_EQ (list.getModel()->getNumRows(), 6);
    b.rebuildPlaces();
    EXPECT_EQ (list.getModel()->getNumRows(), 2);
    EXPECT_EQ (list.getHeight(), 4 * 22 + 4);

    // Nine places: seven rows high, the rest scrolls.
    const auto own = TestEnvironment::home().getChildFile ("Own");
    for (int i = 0; i < 7; ++i)
        addUserFolder (own.getChildFile ("Folder " + juce::String (i)));
    for (int i = 0; i < 7; ++i)
        own.getChildFile ("Folder " + juce::String (i)).createDirectory();
    b.rebuildPlaces();
    EXPECT_EQ (list.getModel()->getNumRows(), 9);
    EXPECT_EQ (list.getHeight(), 7 * 22 + 4);

    // A click on a place shows its folder and marks its row.
    b.listBoxItemClicked (3, clickOn (list, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (shownPath(), own.getChildFile ("Folder 1").getFullPathName());
    EXPECT_EQ (list.getSelectedRow(), 3);

    // A folder whose path differs from a place's only in letter case is another folder here:
    // it marks no place.
    const auto upper = own.getChildFile ("FOLDER 2");
    upper.createDirectory();
    b.setRoot (upper);
    EXPECT_EQ (shownPath(), upper.getFullPathName());
    EXPECT_EQ (list.getSelectedRow(), pathsIgnoreCase ? 4 : -1);

    b.setRoot (folder);
    EXPECT_EQ (list.getSelectedRow(), -1);

    // The preset row creates the preset folder on a click.
    EXPECT_FALSE (getPresetFolder().exists());
    b.listBoxItemClicked (1, clickOn (list, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (getPresetFolder().isDirectory());
    EXPECT_EQ (shownPath(), getPresetFolder().getFullPathName());
    EXPECT_EQ (list.getSelectedRow(), 1);
}

TEST_F (FileBrowserTest, FolderNavigation)
{
    auto& b = openOn (folder.getChildFile ("f sub"));
    EXPECT_EQ (processor.getView().browserRoot, folder.getChildFile ("f sub").getFullPathName());

    auto* up = buttonOf (b, i18n::tr ("Ordner hoch"));
    ASSERT_NE (up, nullptr);
    up->triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return shownPath() == folder.getFullPathName(); }));
    EXPECT_EQ (processor.getView().browserRoot, folder.getFullPathName());

    // Files, missing folders and empty paths are not shown as folders.
    for (const auto& notAFolder : { amp, folder.getChildFile ("gone"), juce::File() })
    {
        b.setRoot (notAFolder);
        EXPECT_EQ (shownPath(), folder.getFullPathName());
    }

    // A double click opens a folder; at the top of the file system "up" stays there.
    b.fileDoubleClicked (folder.getChildFile ("f sub"));
    EXPECT_EQ (shownPath(), folder.getChildFile ("f sub").getFullPathName());

    b.setRoot (juce::File ("/"));
    up->triggerClick();
    pumpMessages (50);
    EXPECT_EQ (shownPath(), "/");
}

TEST_F (FileBrowserTest, ListsCapturesImpulseResponsesAndPresetsAndSearchesByName)
{
    // What a write cut short left beside a capture is no capture.
    ASSERT_TRUE (folder.getChildFile ("a amp.nam.0123456789ab.part").replaceWithText ("cut short"));
    auto& b = openOn (folder);
    auto& tree = fileTreeOf (b);
    EXPECT_EQ (topRowsOf (tree), (juce::StringArray { "a amp.nam", "b cab.wav", "c sound.krag", "d LEAD.NAM", "f sub" }));

    struct Case
    {
        const char* typed;
        juce::StringArray shown;
    };

    for (const auto& c : { Case { "  lead ", { "d LEAD.NAM", "f sub" } },
                           Case { "AMP", { "a amp.nam", "f sub" } },
                           Case { ".krag", { "c sound.krag", "f sub" } },
                           Case { "zzz", { "f sub" } },
                           Case { "", { "a amp.nam", "b cab.wav", "c sound.krag", "d LEAD.NAM", "f sub" } } })
    {
        // The search field reports its change through the message loop.
        searchBoxOf (b).setText (c.typed, juce::sendNotification);
        EXPECT_TRUE (pumpUntil ([&]
                                { return topRowsOf (tree) == c.shown; }))
            << c.typed << ": " << topRowsOf (tree).joinIntoString ("|");
    }

    // The filter keeps the text trimmed and compares extensions in any case.
    FileBrowser::Filter filter;
    filter.setSearchText ("  Cab  ");
    EXPECT_EQ (filter.getSearchText(), "Cab");
    EXPECT_TRUE (filter.isFileSuitable (juce::File ("/x/MY CAB.AIF")));
    EXPECT_FALSE (filter.isFileSuitable (juce::File ("/x/cab.txt")));
    EXPECT_FALSE (filter.isFileSuitable (juce::File ("/x/amp.nam")));
    EXPECT_TRUE (filter.isDirectorySuitable (juce::File ("/x/nothing")));

    filter.setSearchText ({});
    for (auto* name : { "a.nam", "b.WAV", "c.Aif", "d.aiff", "e.FLAC", "f.krag" })
        EXPECT_TRUE (filter.isFileSuitable (juce::File ("/x").getChildFile (name))) << name;
    for (auto* name : { "a.nam.txt", "b.mp3", "namfile", "c.kragx", "a.nam.0123456789ab.part", "e.FLAC.0123456789ab.part", "f.krag.0123456789ab.part" })
        EXPECT_FALSE (filter.isFileSuitable (juce::File ("/x").getChildFile (name))) << name;
}

TEST_F (FileBrowserTest, MarkingWithTheArrowKeysLoadsEachFileAtOnce)
{
    auto& b = openOn (folder);
    auto& tree = fileTreeOf (b);
    const int ampId = blockOf (processor, kgm::BlockType::amp)->id;
    const int cabId = blockOf (processor, kgm::BlockType::cab)->id;

    ASSERT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (tree.getSelectedFile(), amp);
    EXPECT_EQ (processor.getView().selected, ampId);
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (fileOf (kgm::BlockType::amp), amp.getFullPathName());

    // The impulse response goes to the cab, which becomes the selected block.
    ASSERT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (processor.getView().selected, cabId);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Lade {0} …", { "b cab.wav" }));
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (fileOf (kgm::BlockType::cab), cab.getFullPathName());
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Geladen: {0}", { "b cab" }));

    // The preset replaces the chain, in the background.
    ASSERT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Lade {0} …", { "c sound.krag" }));
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! processor.isLoadingPreset(); }));
    EXPECT_EQ (processor.getView().preset, folder.getChildFile ("c sound.krag").getFullPathName());
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset geladen: {0}", { "c sound" }));
    EXPECT_TRUE (fileOf (kgm::BlockType::cab).isEmpty());

    // A model with a capital extension goes to the amp.
    ASSERT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (fileOf (kgm::BlockType::amp), secondAmp.getFullPathName());
    EXPECT_EQ (processor.getView().selected, blockOf (processor, kgm::BlockType::amp)->id);

    // Marking a folder loads nothing.
    processor.setStatus ("-", false);
    ASSERT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (tree.getSelectedFile(), folder.getChildFile ("f sub"));
    EXPECT_EQ (processor.getStatus(), "-");
}

TEST_F (FileBrowserTest, TheLastFileLoadsOnceUnlessDoubleClicked)
{
    auto& b = openOn (folder);

    b.loadFile (cab);
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (fileOf (kgm::BlockType::cab), cab.getFullPathName());

    processor.setStatus ("-", false);
    b.loadFile (cab);
    b.loadFile (juce::File (cab.getFullPathName().toUpperCase()));
    EXPECT_EQ (processor.getStatus(), "-");

    b.fileDoubleClicked (cab);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Lade {0} …", { "b cab.wav" }));
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Geladen: {0}", { "b cab" }));

    // Missing files, folders and empty paths are ignored.
    for (const auto& nothing : { folder.getChildFile ("gone.wav"), folder, juce::File() })
    {
        processor.setStatus ("-", false);
        b.loadFile (nothing);
        EXPECT_EQ (processor.getStatus(), "-");
    }
}

TEST_F (FileBrowserTest, AFileWithoutAFittingBlockMakesOneOrDoesNothing)
{
    auto& b = openOn (folder);

    // No amp in the chain: one is added in front of the cab and selected.
    processor.removeBlock (blockOf (processor, kgm::BlockType::amp)->id);
    b.loadFile (amp);
    ASSERT_TRUE (blockOf (processor, kgm::BlockType::amp).has_value());
    EXPECT_EQ (processor.engine.getBlocks().front().type, kgm::BlockType::amp);
    EXPECT_EQ (processor.getView().selected, blockOf (processor, kgm::BlockType::amp)->id);
    ASSERT_TRUE (waitForLoads (processor));

    // 24 cabs and no amp: a capture finds no block and nothing happens.
    processor.removeBlock (blockOf (processor, kgm::BlockType::amp)->id);
    while (processor.engine.getBlocks().size() < 24)
        processor.engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);

    const int selected = processor.getView().selected;
    processor.setStatus ("-", false);
    b.loadFile (secondAmp);
    EXPECT_EQ (processor.engine.getBlocks().size(), 24u);
    EXPECT_FALSE (blockOf (processor, kgm::BlockType::amp).has_value());
    EXPECT_EQ (processor.getView().selected, selected);
    EXPECT_EQ (processor.getStatus(), "-");
}

TEST_F (FileBrowserTest, RevealingMarksWithoutLoading)
{
    auto& b = openOn (folder);
    auto& tree = fileTreeOf (b);
    const auto cabBefore = fileOf (kgm::BlockType::cab);

    // Inside the shown folder (here in a sub-folder) the root stays.
    b.revealFile (inner);
    ASSERT_TRUE (pumpUntil ([&]
                            { return tree.getSelectedFile() == inner; }));
    EXPECT_EQ (shownPath(), folder.getFullPathName());

    // Outside it, the file's folder is shown.
    b.revealFile (far);
    ASSERT_TRUE (pumpUntil ([&]
                            { return tree.getSelectedFile() == far; }));
    EXPECT_EQ (shownPath(), far.getParentDirectory().getFullPathName());

    EXPECT_EQ (processor.getStatus(), "-");
    EXPECT_EQ (fileOf (kgm::BlockType::cab), cabBefore);

    // The mark was swallowed once; the next marking loads.
    b.setRoot (folder);
    ASSERT_TRUE (waitForScan (b));
    tree.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (fileOf (kgm::BlockType::cab), cab.getFullPathName());

    // Missing files and folders are not revealed.
    b.revealFile (folder.getChildFile ("gone.wav"));
    b.revealFile (far.getParentDirectory());
    EXPECT_EQ (shownPath(), folder.getFullPathName());
}

TEST_F (FileBrowserTest, AfterAPresetOfTheShownFolderTheBrowserStaysThere)
{
    auto& b = openOn (folder);

    b.loadFile (folder.getChildFile ("c sound.krag"));
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! processor.isLoadingPreset(); }));
    b.revealFile (far);
    b.revealFile (amp);
    EXPECT_EQ (shownPath(), folder.getFullPathName());

    // Once another file was loaded from here, revealing follows the chain again.
    b.loadFile (cab);
    b.revealFile (far);
    EXPECT_EQ (shownPath(), far.getParentDirectory().getFullPathName());
}

TEST_F (FileBrowserTest, TargetLineNamesTheSelectedBlock)
{
    auto& b = open();
    auto& target = labelOf (b, 1);
    const auto any = i18n::tr ("Lädt in den gewählten Block; .nam in Verstärker, IRs in Boxen");

    b.updateTargetLabel();
    EXPECT_EQ (target.getText(), i18n::trFormat ("Lädt in: {0} ({1})", { i18n::tr ("Verstärker"), i18n::tr ("Vorne") }));

    const int cabB = processor.addBlock ((int) kgm::BlockType::cab, (int) kgm::Lane::branchB);
    b.updateTargetLabel();
    EXPECT_EQ (target.getText(), i18n::trFormat ("Lädt in: {0} ({1})", { i18n::tr ("Box"), i18n::tr ("Zweig B") }));
    EXPECT_EQ (processor.getView().selected, cabB);

    processor.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::back);
    b.updateTargetLabel();
    EXPECT_EQ (target.getText(), any);

    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    b.updateTargetLabel();
    EXPECT_EQ (target.getText(), any);
}

TEST_F (FileBrowserTest, FavoritesViewShowsLoadsAndRevealsReferences)
{
    const auto missing = folder.getChildFile ("gone.nam").getFullPathName();
    saveFavorites ({ "", { { "Live", {}, { amp.getFullPathName(), missing } }, { "Leer", {}, {} } }, { cab.getFullPathName() } });

    auto& b = openOn (folder);
    auto& list = placesListOf (b);
    b.listBoxItemClicked (0, clickOn (list, juce::ModifierKeys::leftButtonModifier));

    auto& tree = favoritesTreeOf (b);
    EXPECT_TRUE (tree.isVisible());
    EXPECT_FALSE (fileTreeOf (b).isVisible());
    EXPECT_EQ (processor.getView().browserRoot, "favorites");

    auto* root = tree.getRootItem();
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumSubItems(), 3);
    auto* live = root->getSubItem (0);
    EXPECT_TRUE (live->isOpen());
    EXPECT_TRUE (live->mightContainSubItems());
    EXPECT_TRUE (root->getSubItem (1)->mightContainSubItems()); // empty folders open too
    ASSERT_EQ (live->getNumSubItems(), 2);
    EXPECT_EQ (live->getSubItem (0)->getUniqueName(), "0/" + amp.getFullPathName());
    EXPECT_EQ (root->getSubItem (2)->getUniqueName(), cab.getFullPathName());

    // A search keeps every folder and the references whose names contain it.
    searchBoxOf (b).setText ("AMP", juce::sendNotification);
    ASSERT_TRUE (pumpUntil ([&]
                            { return tree.getRootItem()->getNumSubItems() == 2; }));
    root = tree.getRootItem();
    EXPECT_EQ (root->getSubItem (0)->getNumSubItems(), 1);
    EXPECT_EQ (root->getSubItem (1)->getNumSubItems(), 0);
    searchBoxOf (b).setText ({}, juce::sendNotification);
    ASSERT_TRUE (pumpUntil ([&]
                            { return tree.getRootItem()->getNumSubItems() == 3; }));
    root = tree.getRootItem();

    // Marking a reference loads it; a folder loads nothing.
    root->getSubItem (1)->setSelected (true, true);
    EXPECT_EQ (processor.getStatus(), "-");
    root->getSubItem (0)->getSubItem (0)->setSelected (true, true);
    EXPECT_EQ (processor.getView().selected, blockOf (processor, kgm::BlockType::amp)->id);
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (fileOf (kgm::BlockType::amp), amp.getFullPathName());

    // The tree marks a reference under a right click too; that click opens the menu and
    // loads nothing.
    const auto held = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::rightButtonModifier;
    processor.setStatus ("-", false);
    root->getSubItem (2)->setSelected (true, true);
    juce::ModifierKeys::currentModifiers = held;
    EXPECT_EQ (processor.getStatus(), "-");
    EXPECT_EQ (fileOf (kgm::BlockType::cab), "");

    // Revealing a favourite marks it without loading; any other file leaves the view.
    processor.setStatus ("-", false);
    b.revealFile (cab);
    EXPECT_TRUE (tree.isVisible());
    EXPECT_TRUE (root->getSubItem (2)->isSelected());
    EXPECT_EQ (processor.getStatus(), "-");

    b.revealFile (far);
    EXPECT_FALSE (tree.isVisible());
    EXPECT_EQ (shownPath(), far.getParentDirectory().getFullPathName());
    EXPECT_EQ (processor.getStatus(), "-");
    EXPECT_NE (buttonOf (b, i18n::tr ("Ordner hoch")), nullptr);
}

TEST_F (FileBrowserTest, MissingReferencesAreDrawnDimmedAndStillPassedOn)
{
    const auto missing = folder.getChildFile ("gone.nam").getFullPathName();
    saveFavorites ({ "", {}, { missing, "relative/amp.nam", amp.getFullPathName() } });
    processor.editView ([&] (auto& view)
                        { view.browserRoot = "favorites"; });
    auto& b = open();

    auto* root = favoritesTreeOf (b).getRootItem();
    ASSERT_EQ (root->getNumSubItems(), 3);

    processor.setStatus ("-", false);
    root->getSubItem (0)->setSelected (true, true);
    root->getSubItem (1)->setSelected (true, true);
    EXPECT_EQ (processor.getStatus(), "-");
}
} // namespace

namespace
{
// Run by the next test in a second process that shares this process's settings file: another
// instance adds favourites and a place while this one is open.
TEST (FileBrowserOtherProcess, DISABLED_AddsFavoritesAndAPlace)
{
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ (addFavoriteFile ({}, "/child/capture " + juce::String (i) + ".nam"), FavEdit::saved);

    addUserFolder (TestEnvironment::home().getChildFile ("Child Folder"));
}

TEST_F (FileBrowserTest, AnotherInstancesChangesShowAtTheNextReadAndNoneIsLost)
{
    TestEnvironment::home().getChildFile ("Child Folder").createDirectory();
    processor.editView ([&] (auto& view)
                        { view.browserRoot = "favorites"; });
    auto& b = open();
    auto& tree = favoritesTreeOf (b);
    EXPECT_EQ (tree.getRootItem()->getNumSubItems(), 0);

    auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    ::setenv ("KGM_TEST_INHERIT_HOME", "1", 1);
    const bool started = child.start (juce::StringArray { self.getFullPathName(),
                                                          "--gtest_also_run_disabled_tests",
                                                          "--gtest_filter=FileBrowserOtherProcess.DISABLED_AddsFavoritesAndAPlace" });
    ::unsetenv ("KGM_TEST_INHERIT_HOME");
    ASSERT_TRUE (started);

    // This instance adds its own meanwhile, as its file menu does.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ (addFavoriteFile ({}, "/parent/capture " + juce::String (i) + ".nam"), FavEdit::saved);

    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    ASSERT_EQ (child.getExitCode(), 0u) << child.readAllProcessOutput();

    // Nothing shows before the next read; then every reference of both instances does.
    EXPECT_EQ (tree.getRootItem()->getNumSubItems(), 0);
    EXPECT_EQ (placesListOf (b).getModel()->getNumRows(), 6);

    b.listBoxItemClicked (0, clickOn (placesListOf (b), juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (tree.getRootItem()->getNumSubItems(), 60);
    EXPECT_EQ (loadFavorites().files.size(), 60);

    b.rebuildPlaces();
    EXPECT_EQ (placesListOf (b).getModel()->getNumRows(), 7);
}

//==============================================================================
// Menus and the name dialog are windows of their own: these run under a (virtual) display.
TEST_F (FileBrowserTest, FavoritesMenusAndTheNameDialog)
{
    if (! displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& b = openOnFavorites();
    auto& list = placesListOf (b);

    // The favourites place's menu: a new folder, named in the dialog; blanks name nothing.
    const auto rootMenu = [&]
    { return FileBrowserMenus::makeFavoriteMenu ({}, {}, {}, listFavoriteFolders ({})); };

    b.listBoxItemClicked (0, clickOn (list, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (b, rootMenu(), FileBrowserMenus::newFolder));
    ASSERT_TRUE (answerNameDialog (i18n::tr ("Neuer Favoriten-Ordner"), "   ", 1));
    EXPECT_TRUE (loadFavorites().folders.empty());

    b.listBoxItemClicked (0, clickOn (list, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (b, rootMenu(), FileBrowserMenus::newFolder));
    ASSERT_TRUE (answerNameDialog (i18n::tr ("Neuer Favoriten-Ordner"), "  Live ", 1));
    ASSERT_EQ (loadFavorites().folders.size(), 1u);
    EXPECT_EQ (loadFavorites().folders[0].name, "Live");
    auto& tree = favoritesTreeOf (b);
    EXPECT_EQ (tree.getRootItem()->getNumSubItems(), 1);

    // "+ Favoriten-Ordner" adds a top-level folder too; cancelling adds nothing.
    buttonOf (b, i18n::tr ("+ Favoriten-Ordner"))->triggerClick();
    ASSERT_TRUE (answerNameDialog (i18n::tr ("Neuer Favoriten-Ordner"), "Clean", 0));
    buttonOf (b, i18n::tr ("+ Favoriten-Ordner"))->triggerClick();
    ASSERT_TRUE (answerNameDialog (i18n::tr ("Neuer Favoriten-Ordner"), "Clean", 1));
    EXPECT_EQ (loadFavorites().folders[0].name, "Clean");
    EXPECT_EQ (tree.getRootItem()->getNumSubItems(), 2);

    // A file of the file view goes into "Live" through its menu.
    b.setRoot (folder);
    ASSERT_TRUE (waitForScan (b));
    b.fileClicked (amp, clickOn (fileTreeOf (b), juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (b, FileBrowserMenus::makeFileMenu (amp, listFavoriteFolders (loadFavorites())), FileBrowserMenus::fileTargetBase + 2));
    ASSERT_TRUE (pumpUntil ([&]
                            { return loadFavorites().folders[1].files.contains (amp.getFullPathName()); }));
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Zu den Favoriten: {0}", { "a amp.nam" }));
    EXPECT_FALSE (processor.statusIsError);

    // The reference's menu moves it to "Clean", and renames and removes folders.
    b.listBoxItemClicked (0, clickOn (list, juce::ModifierKeys::leftButtonModifier));
    auto* reference = tree.getRootItem()->getSubItem (1)->getSubItem (0);
    ASSERT_NE (reference, nullptr);
    const auto stored = loadFavorites();
    const auto referenceMenu = FileBrowserMenus::makeFavoriteMenu (stored.folders[1], { 1 }, amp.getFullPathName(), listFavoriteFolders (stored));
    reference->itemClicked (clickOn (tree, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (b, referenceMenu, FileBrowserMenus::moveTargetBase + 1));
    ASSERT_TRUE (pumpUntil ([&]
                            { return loadFavorites().folders[0].files.contains (amp.getFullPathName()); }));
    EXPECT_TRUE (loadFavorites().folders[1].files.isEmpty());

    auto* clean = tree.getRootItem()->getSubItem (0);
    const auto folderMenu = FileBrowserMenus::makeFavoriteMenu (loadFavorites().folders[0], { 0 }, {}, listFavoriteFolders (loadFavorites()));
    clean->itemClicked (clickOn (tree, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (b, folderMenu, FileBrowserMenus::renameFolder));
    ASSERT_TRUE (answerNameDialog (i18n::tr ("Ordner umbenennen"), "Zeta", 1));
    EXPECT_EQ (loadFavorites().folders[0].name, "Zeta");

    tree.getRootItem()->getSubItem (0)->itemClicked (clickOn (tree, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (b, folderMenu, FileBrowserMenus::removeFolder));
    ASSERT_TRUE (pumpUntil ([&]
                            { return loadFavorites().folders.size() == 1; }));
    EXPECT_EQ (loadFavorites().folders[0].name, "Live");
    EXPECT_TRUE (amp.existsAsFile()); // only the reference went
}

// A favourites folder that cannot be stored (the disk is full; here a file-size limit while it
// is written) is not shown as stored: the status line says the settings could not be written,
// and the stored favourites, and the file that holds them, stay as they were.
TEST_F (FileBrowserTest, AFavoritesFolderThatCannotBeStoredSaysSo)
{
    if (! displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& b = openOnFavorites();
    ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds));

    const auto settingsFile = getSharedSettingsFile();
    const auto earlier = bytesIn (settingsFile);
    const auto names = namesIn (settingsFile.getParentDirectory());
    processor.setStatus ("-", false);

    buttonOf (b, i18n::tr ("+ Favoriten-Ordner"))->triggerClick();

    {
        const ScopedFileSizeLimit full (0);
        ASSERT_TRUE (full.isSet());
        ASSERT_TRUE (answerNameDialog (i18n::tr ("Neuer Favoriten-Ordner"), "Live", 1));
        ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds));
    }

    // The failure comes back on the message thread, once the write failed.
    EXPECT_TRUE (pumpUntil ([this]
                            { return processor.statusIsError.load(); }));
    EXPECT_EQ (processor.getStatus(), unsavedSettingsText());
    EXPECT_TRUE (processor.statusIsError);
    EXPECT_TRUE (loadFavorites().folders.empty());
    EXPECT_EQ (favoritesTreeOf (b).getRootItem()->getNumSubItems(), 0);
    EXPECT_TRUE (sameBytes (bytesIn (settingsFile), earlier)) << "the settings file changed";
    EXPECT_EQ (namesIn (settingsFile.getParentDirectory()), names);
}

//==============================================================================
/** The status line's word on the shared settings, in one interface language. */
class UnsavedSettingsError : public FileBrowserTest
    , public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        FileBrowserTest::SetUp();
        i18n::setLanguage (GetParam());
        ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (eventWaitMilliseconds));
        processor.resetStatus();
    }

    /** Tells the processor's status line, as the browser's and the window's changes do. */
    SettingsReport toStatusLine()
    {
        return [this] (const SettingsOutcome& outcome)
        { processor.showSettingsOutcome (outcome); };
    }

    /** Makes a change while the disk is full (a file-size limit while the settings are
        written) and waits until its failure is told. */
    ::testing::AssertionResult failing (const std::function<void()>& change)
    {
        {
            const ScopedFileSizeLimit full (0);
            if (! full.isSet())
                return ::testing::AssertionFailure() << "no file-size limit";
            change();
            if (! BackgroundWriter::instance().waitUntilWritten (eventWaitMilliseconds))
                return ::testing::AssertionFailure() << "the write did not end";
        }

        if (! pumpPostedMessages())
            return ::testing::AssertionFailure() << "the messages did not end";

        return ::testing::AssertionSuccess();
    }

    /** Makes a change and waits until it is written and told. */
    ::testing::AssertionResult written (const std::function<void()>& change)
    {
        change();
        if (! BackgroundWriter::instance().waitUntilWritten (eventWaitMilliseconds) || ! pumpPostedMessages())
            return ::testing::AssertionFailure() << "the write or its word did not end";
        return ::testing::AssertionSuccess();
    }

    static juce::String readyText() { return i18n::tr ("Bereit – .nam-Modelle und IRs ins Fenster ziehen oder im Browser wählen"); }

    /** A change of one thing the shared settings hold, made with a report. */
    struct Thing
    {
        const char* name;
        std::function<void (SettingsReport)> change;
    };

    /** Each thing the browser and the window store, each change one that can be made again. */
    std::vector<Thing> things()
    {
        const juce::String language = GetParam();
        return {
            { "a place", [this] (SettingsReport report)
              { addUserFolder (folder, report); } },
            { "a hidden place", [] (SettingsReport report)
              { hideSystemPlace (PlatformFolders::downloads().getFullPathName(), report); } },
            { "the preset folder", [this] (SettingsReport report)
              { setPresetFolder (folder, report); } },
            { "a favourites folder", [] (SettingsReport report)
              { addFavoriteFolder ({}, "Live", report); } },
            { "the language", [language] (SettingsReport report)
              { i18n::setLanguage (language, report); } },
        };
    }
};

// A change of a place, a hidden place, the preset folder, the favourites or the language that
// cannot be written leaves its error on the status line, also when something else is written
// later; the same change made again and written makes it untrue, and the line reads the ready
// text again, in the interface language.
TEST_P (UnsavedSettingsError, GoesOnceTheSameThingIsWrittenAndNotBefore)
{
    const auto all = things();

    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& thing = all[i];
        const auto& another = all[(i + 1) % all.size()];
        SCOPED_TRACE (thing.name);

        ASSERT_TRUE (failing ([&]
                              { thing.change (toStatusLine()); }));
        EXPECT_EQ (processor.getStatus(), unsavedSettingsText());
        EXPECT_TRUE (processor.statusIsError.load());

        ASSERT_TRUE (written ([&]
                              { another.change (toStatusLine()); }));
        EXPECT_EQ (processor.getStatus(), unsavedSettingsText()) << another.name << " was written";
        EXPECT_TRUE (processor.statusIsError.load());

        ASSERT_TRUE (written ([&]
                              { thing.change (toStatusLine()); }));
        EXPECT_EQ (processor.getStatus(), readyText());
        EXPECT_FALSE (processor.statusIsError.load());
    }
}

// Two things that failed in one write leave one error: it goes once both are written again.
TEST_P (UnsavedSettingsError, NamingTwoThingsItGoesOnceBothAreWritten)
{
    const auto all = things();
    const auto& place = all[0];
    const auto& favourites = all[3];

    ASSERT_TRUE (failing ([&]
                          {
                              place.change (toStatusLine());
                              favourites.change (toStatusLine()); }));
    EXPECT_EQ (processor.getStatus(), unsavedSettingsText());

    ASSERT_TRUE (written ([&]
                          { favourites.change (toStatusLine()); }));
    EXPECT_EQ (processor.getStatus(), unsavedSettingsText()) << "the place is still not stored";
    EXPECT_TRUE (processor.statusIsError.load());

    ASSERT_TRUE (written ([&]
                          { place.change (toStatusLine()); }));
    EXPECT_EQ (processor.getStatus(), readyText());
    EXPECT_FALSE (processor.statusIsError.load());
}

// A status that came after the error (a preset's error, a load's message) is newer than the
// error and stays when the thing the error spoke of is written.
TEST_P (UnsavedSettingsError, ANewerStatusStaysWhenTheThingIsWritten)
{
    const struct
    {
        const char* name;
        i18n::Phrase phrase;
        bool isError;
    } newer[] = {
        { "a preset's error", { "Kein Kragmoor-Preset: {0}", { "Gig.krag" } }, true },
        { "a load's message", { "Lade {0} …", { "Lead.nam" } }, false },
    };

    const auto all = things();
    const auto& language = all[4];

    for (const auto& status : newer)
    {
        SCOPED_TRACE (status.name);

        ASSERT_TRUE (failing ([&]
                              { language.change (toStatusLine()); }));
        EXPECT_EQ (processor.getStatus(), unsavedSettingsText());

        processor.setStatus (status.phrase, status.isError);
        ASSERT_TRUE (written ([&]
                              { language.change (toStatusLine()); }));
        EXPECT_EQ (processor.getStatus(), status.phrase.text());
        EXPECT_EQ (processor.statusIsError.load(), status.isError);
    }
}

// The browser's own favourites folder, stored once the disk has room after it could not be:
// the status line's error goes, the folder is stored and shown.
TEST_P (UnsavedSettingsError, AFavoritesFolderStoredAfterAFailureClearsIt)
{
    if (! displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& b = openOnFavorites();
    ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (eventWaitMilliseconds));

    buttonOf (b, i18n::tr ("+ Favoriten-Ordner"))->triggerClick();
    ASSERT_TRUE (failing ([]
                          { EXPECT_TRUE (answerNameDialog (i18n::tr ("Neuer Favoriten-Ordner"), "Live", 1)); }));
    ASSERT_TRUE (pumpUntil ([this]
                            { return processor.statusIsError.load(); }));
    EXPECT_EQ (processor.getStatus(), unsavedSettingsText());

    buttonOf (b, i18n::tr ("+ Favoriten-Ordner"))->triggerClick();
    ASSERT_TRUE (written ([]
                          { EXPECT_TRUE (answerNameDialog (i18n::tr ("Neuer Favoriten-Ordner"), "Live", 1)); }));
    EXPECT_TRUE (pumpUntil ([this]
                            { return ! processor.statusIsError.load(); }));
    EXPECT_EQ (processor.getStatus(), readyText());
    ASSERT_EQ (loadFavorites().folders.size(), 1u);
    EXPECT_EQ (favoritesTreeOf (b).getRootItem()->getNumSubItems(), 1);
}

INSTANTIATE_TEST_SUITE_P (Languages, UnsavedSettingsError, ::testing::Values ("de", "en", "es", "fr"), [] (const auto& testInfo)
                          { return std::string (testInfo.param); });

//==============================================================================
/** The browser in one interface language. */
class NameDialogKeys : public FileBrowserTest
    , public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        FileBrowserTest::SetUp();
        i18n::setLanguage (GetParam());
    }

    /** Types `typed` into the name dialog titled `title` as soon as it opens and has the
        keys, then presses Return; true once the dialog has closed. */
    static ::testing::AssertionResult typeIntoNameDialog (const juce::String& title, FakeKeyboard& keyboard, const char* typed)
    {
        auto* dialog = openNameDialog (title);
        if (dialog == nullptr)
            return ::testing::AssertionFailure() << "no dialog \"" << title << "\" opened";

        if (typeAtOnce (*dialog, *dialog, keyboard, typed) == nullptr)
            return ::testing::AssertionFailure() << "the keys did not reach its name box";

        keyboard.pressReturn();
        if (! nameDialogCloses (*dialog))
            return ::testing::AssertionFailure() << "Return did not close it";

        return ::testing::AssertionSuccess();
    }
};

// The name dialog, for a new favourites folder and for renaming one, takes the keys as soon as
// it opens: a name typed at once went to its first button. What is typed replaces the name it
// holds, and Return takes it.
TEST_P (NameDialogKeys, ANameTypedAtOnceNamesTheFolder)
{
    if (! displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    FakeKeyboard keyboard;
    ASSERT_TRUE (keyboard.isOpen()) << "the display has no XTEST extension";

    auto& b = openOnFavorites();
    auto& tree = favoritesTreeOf (b);

    buttonOf (b, i18n::tr ("+ Favoriten-Ordner"))->triggerClick();
    ASSERT_TRUE (typeIntoNameDialog (i18n::tr ("Neuer Favoriten-Ordner"), keyboard, "live"));
    ASSERT_TRUE (pumpUntil ([&tree]
                            { return tree.getRootItem()->getNumSubItems() == 1; }));
    const auto stored = loadFavorites();
    ASSERT_EQ (stored.folders.size(), 1u);
    EXPECT_EQ (stored.folders[0].name, "live");

    tree.getRootItem()->getSubItem (0)->itemClicked (clickOn (tree, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (b, FileBrowserMenus::makeFavoriteMenu (stored.folders[0], { 0 }, {}, listFavoriteFolders (stored)), FileBrowserMenus::renameFolder));
    ASSERT_TRUE (typeIntoNameDialog (i18n::tr ("Ordner umbenennen"), keyboard, "zeta"));
    ASSERT_TRUE (pumpUntil ([]
                            { return loadFavorites().folders.size() == 1 && loadFavorites().folders[0].name == "zeta"; }))
        << loadFavorites().folders[0].name;
}

INSTANTIATE_TEST_SUITE_P (Languages, NameDialogKeys, ::testing::Values ("de", "en", "es", "fr"), [] (const auto& testInfo)
                          { return std::string (testInfo.param); });

TEST_F (FileBrowserTest, ARightClickOnAFileInTheTreeOpensItsMenuAndLoadsNothing)
{
    if (! displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& b = openOn (folder);
    b.addToDesktop (0);
    b.setVisible (true);
    const auto ampBefore = fileOf (kgm::BlockType::amp);
    const auto selectedBefore = processor.getView().selected;

    // The mouse on the tree's first row, "a amp.nam", as the window receives it.
    const auto row = fileTreeOf (b).getBounds().getTopLeft().toFloat() + juce::Point<float> (80.0f, 11.0f);
    const auto now = juce::Time::getMillisecondCounter();
    auto* peer = b.getPeer();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, row, juce::ModifierKeys::rightButtonModifier, 1.0f, 0.0f, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, row, {}, 1.0f, 0.0f, now + 10);

    ASSERT_TRUE (pumpUntil ([&]
                            { return openWindowBesides (b) != nullptr; }));

    // The menu is all a right click does: nothing is marked, nothing loaded.
    EXPECT_EQ (fileTreeOf (b).getSelectedFile(), juce::File());
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (fileOf (kgm::BlockType::amp), ampBefore);
    EXPECT_EQ (processor.getView().selected, selectedBefore);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([&]
                            { return openWindowBesides (b) == nullptr; }));
}

TEST_F (FileBrowserTest, PlaceMenuHidesAndShowsSystemPlaces)
{
    if (! displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& b = openOn (PlatformFolders::downloads());
    b.addToDesktop (0);
    b.setVisible (true);
    auto& list = placesListOf (b);
    ASSERT_EQ (list.getSelectedRow(), 2);

    // Hiding the shown place removes its row; the folder stays shown, no row marked.
    b.listBoxItemClicked (2, clickOn (list, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (b, FileBrowserMenus::makePlaceMenu (false), FileBrowserMenus::hidePlace));
    ASSERT_TRUE (pumpUntil ([&]
                            { return list.getModel()->getNumRows() == 5; }));
    EXPECT_EQ (loadHiddenPlaces(), juce::StringArray { PlatformFolders::downloads().getFullPathName() });
    EXPECT_EQ (shownPath(), PlatformFolders::downloads().getFullPathName());
    EXPECT_EQ (list.getSelectedRow(), -1);

    b.listBoxItemClicked (2, clickOn (list, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (b, FileBrowserMenus::makePlaceMenu (false), FileBrowserMenus::showHiddenPlaces));
    ASSERT_TRUE (pumpUntil ([&]
                            { return list.getModel()->getNumRows() == 6; }));
    EXPECT_TRUE (loadHiddenPlaces().isEmpty());
}

TEST_F (FileBrowserTest, AddingAFolderAsksWithTheProgramsOwnFolderChooserInTheInterfaceLanguage)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display";

    i18n::setLanguage ("fr");
    auto& b = openOn (folder);
    auto* addButton = buttonOf (b, i18n::tr ("+ Ordner"));
    ASSERT_NE (addButton, nullptr);
    addButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooserDialog() != nullptr; }));

    auto& dialog = *openChooserDialog();
    const auto texts = textsOf (dialog);
    EXPECT_EQ (texts.title, i18n::tr ("Ordner mit Modellen oder IRs"));
    EXPECT_EQ (texts.action, "Ouvrir");
    EXPECT_EQ (texts.cancel, "Annuler");
    EXPECT_EQ (texts.nameLabel, "Dossier\u00a0:");

    // Folders only, starting at the shown folder.
    const auto browsers = allOf<juce::FileBrowserComponent> (dialog);
    ASSERT_EQ (browsers.size(), 1u);
    auto& list = browsers[0]->getDisplayComponent()->directoryContentsList;
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! list.isStillLoading(); }));
    juce::StringArray names;
    for (int i = 0; i < list.getNumFiles(); ++i)
        names.add (list.getFile (i).getFileName());
    EXPECT_EQ (names, juce::StringArray { "f sub" });

    browsers[0]->getDisplayComponent()->setSelectedFile (folder.getChildFile ("f sub"));
    dialog.exitModalState (1);
    ASSERT_TRUE (pumpUntil ([&]
                            { return shownPath() == folder.getChildFile ("f sub").getFullPathName(); }));
    EXPECT_EQ (loadStringList ("folders"), juce::StringArray { folder.getChildFile ("f sub").getFullPathName() });
}

TEST_F (FileBrowserTest, PictureOfThePanel)
{
    addUserFolder (folder);
    saveFavorites ({ "", { { "Live", {}, { amp.getFullPathName(), folder.getChildFile ("gone.nam").getFullPathName() } } }, { cab.getFullPathName() } });

    // Drawn as in the editor, which hands its look and feel to every panel.
    VelmiraLookAndFeel lookAndFeel;
    auto& b = openOn (folder);
    b.setLookAndFeel (&lookAndFeel);
    b.updateTargetLabel();
    b.revealFile (inner);
    ASSERT_TRUE (pumpUntil ([&]
                            { return fileTreeOf (b).getSelectedFile() == inner; }));

    const auto filesView = b.createComponentSnapshot (b.getLocalBounds());
    b.listBoxItemClicked (0, clickOn (placesListOf (b), juce::ModifierKeys::leftButtonModifier));
    favoritesTreeOf (b).getRootItem()->getSubItem (1)->setSelected (true, true, juce::dontSendNotification);
    const auto favoritesView = b.createComponentSnapshot (b.getLocalBounds());

    // Both views side by side, to be looked at when KGM_SNAPSHOT_DIR asks for pictures.
    juce::Image picture (juce::Image::ARGB, b.getWidth() * 2 + 10, b.getHeight(), true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xff0a1a33));
        g.drawImageAt (filesView, 0, 0);
        g.drawImageAt (favoritesView, b.getWidth() + 10, 0);
    }

    kgmtest::saveSnapshot (picture, "FileBrowser");

    // The panel is drawn: its background inside the frame, the selected row in the accent.
    const auto inside = filesView.getPixelAt (b.getWidth() / 2, 4);
    EXPECT_GT (inside.getAlpha(), 0x80);
    EXPECT_LT (inside.getRed(), 0x20);

    int accentPixels = 0;
    for (int y = 0; y < filesView.getHeight(); ++y)
        for (int x = 0; x < filesView.getWidth(); ++x)
            if (const auto p = filesView.getPixelAt (x, y); p.getBlue() > 0xc0 && p.getRed() < 0x60 && p.getGreen() > 0x80)
                ++accentPixels;
    EXPECT_GT (accentPixels, 100);

    b.setLookAndFeel (nullptr);
}
} // namespace
