/*
 * Tests the list of places the file browser shows and the context menus built for its rows.
 * collectPlaces() reads the stored "folders", "hiddenPlaces" and "presetFolder" lists, so each
 * test writes those settings directly or through addUserFolder, hideSystemPlace and
 * setPresetFolder, then reads the result back as labels, paths and flags. The menu tests flatten a
 * PopupMenu into plain items and check ids, texts, enabled states and headers. Letter case is
 * compared exactly in the stored lists, while the shown rows follow the platform's way of
 * comparing paths.
 */
#include "browser/Places.h"
#include "browser/FileBrowserMenus.h"
#include "browser/PathCompare.h"
#include "services/PlatformFolders.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** Each test starts with no places, hidden places or preset folder stored. */
class Places : public ::testing::Test
{
protected:
    // Clearing all four keys before every test keeps places, hidden entries and favourites from
    // one test from leaking into the next, since the settings persist between tests.
    void SetUp() override
    {
        for (auto* key : { "folders", "hiddenPlaces", "presetFolder", "favorites" })
            saveStringList (key, {});
    }

    // Creates the folder below the test home's "places" folder, so user places exist on disk and
    // collectPlaces() will list them.
    static juce::File makeFolder (const juce::String& name)
    {
        auto folder = kgmtest::TestEnvironment::home().getChildFile ("places").getChildFile (name);
        folder.createDirectory();
        return folder;
    }
};

// Reduces places to their labels so a whole list can be compared in one expectation.
juce::StringArray labelsOf (const std::vector<Place>& places)
{
    juce::StringArray labels;
    for (const auto& place : places)
        labels.add (place.label);
    return labels;
}

// A plain copy of the fields the menu tests check, taken from a PopupMenu item.
struct MenuItem
{
    int id;
    juce::String text;
    bool enabled;
    bool header;
};

// MenuItemIterator is built without its recursive flag, so only top-level items are collected and
// submenus are not descended into.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isSectionHeader });
    }
    return items;
}

TEST_F (Places, FixedRowsThenExistingSystemPlaces)
{
    // With nothing stored, only the fixed rows and the system folders appear.
    const auto places = collectPlaces();

    EXPECT_EQ (labelsOf (places),
               (juce::StringArray { i18n::tr ("Favoriten"), i18n::tr ("Presets"), i18n::tr ("Downloads"), i18n::tr ("Dokumente"), i18n::tr ("Schreibtisch"), i18n::tr ("Benutzerordner") }));

    EXPECT_TRUE (places[0].isFavorites);
    EXPECT_EQ (places[0].path, juce::File());

    // The preset folder is listed while it does not exist yet.
    EXPECT_TRUE (places[1].isPresets);
    EXPECT_EQ (places[1].path, PlatformFolders::documents().getChildFile ("Kragmoor/Presets"));
    EXPECT_FALSE (places[1].path.exists());

    EXPECT_EQ (places[2].path, PlatformFolders::downloads());
    EXPECT_EQ (places[5].path, PlatformFolders::profile());

    // From row 2 on, every row is a system place, carrying none of the user, preset or favourites
    // flags.
    for (size_t row = 2; row < places.size(); ++row)
        EXPECT_FALSE (places[row].isUserFolder || places[row].isPresets || places[row].isFavorites) << row;

    // A system folder that is gone is left out.
    PlatformFolders::desktop().deleteRecursively();
    EXPECT_FALSE (labelsOf (collectPlaces()).contains (i18n::tr ("Schreibtisch")));
    // The desktop is created again so later tests find it.
    PlatformFolders::desktop().createDirectory();
}

TEST_F (Places, UserFoldersComeFirstOnceEachAndStayStoredWhileMissing)
{
    const auto amps = makeFolder ("Amps");
    const auto cabs = makeFolder ("Cabs");
    const auto gone = kgmtest::TestEnvironment::home().getChildFile ("places/Gone");

    // The stored list mixes a duplicate (Amps twice), a missing folder, a relative path and the
    // desktop, to show what collectPlaces() drops and what it keeps.
    saveStringList ("folders",
                    { amps.getFullPathName(), gone.getFullPathName(), "relative/folder", cabs.getFullPathName(), amps.getFullPathName(), PlatformFolders::desktop().getFullPathName() });

    const auto places = collectPlaces();
    // Expected: Amps and Cabs once each, the missing and relative entries left out, and the
    // desktop moved up among the user folders, labelled by its own folder name and no longer shown
    // as a system place.
    EXPECT_EQ (labelsOf (places),
               (juce::StringArray { i18n::tr ("Favoriten"), i18n::tr ("Presets"), "Amps", "Cabs", "Desktop", i18n::tr ("Downloads"), i18n::tr ("Dokumente"), i18n::tr ("Benutzerordner") }));

    // The desktop is listed once, as the user's own folder.
    EXPECT_TRUE (places[4].isUserFolder);
    EXPECT_EQ (places[4].path, PlatformFolders::desktop());

    // A folder whose path differs only in letter case is another place here.
    const auto upper = makeFolder ("AMPS");
    saveStringList ("folders", { amps.getFullPathName(), upper.getFullPathName() });
    // collectPlaces() is called again for each expectation because it reads the stored settings on
    // every call.
    EXPECT_EQ (labelsOf (collectPlaces())[2], "Amps");
    // On a platform that ignores case, AMPS is the same folder as Amps and collapses into it, so
    // row 3 is the first system place instead.
    EXPECT_EQ (labelsOf (collectPlaces())[3], pathsIgnoreCase ? i18n::tr ("Downloads") : juce::String ("AMPS"));

    // The missing folder's entry survives edits and shows once the folder exists.
    saveStringList ("folders", { gone.getFullPathName() });
    // addUserFolder keeps the stored entry for the missing folder and appends the new one after
    // it.
    addUserFolder (cabs);
    EXPECT_EQ (loadStringList ("folders"), (juce::StringArray { gone.getFullPathName(), cabs.getFullPathName() }));
    gone.createDirectory();
    // Once it exists on disk, the kept entry is shown in its stored position.
    EXPECT_EQ (labelsOf (collectPlaces())[2], "Gone");
}

TEST_F (Places, UserFolderEditsCompareExactly)
{
    const auto amps = makeFolder ("Amps");

    addUserFolder (amps);
    // Adding the same folder twice stores it once.
    addUserFolder (amps);
    EXPECT_EQ (loadStringList ("folders"), juce::StringArray { amps.getFullPathName() });

    const auto upper = amps.getFullPathName().toUpperCase();
    saveStringList ("folders", { amps.getFullPathName(), upper, amps.getFullPathName() });
    // Removal drops every exact match of the path (both copies of Amps) but leaves the upper-case
    // spelling, which does not match exactly.
    removeUserFolder (amps.getFullPathName());
    EXPECT_EQ (loadStringList ("folders"), juce::StringArray { upper });
}

TEST_F (Places, HiddenPlacesApplyToSystemPlacesByExactPath)
{
    const auto downloads = PlatformFolders::downloads().getFullPathName();

    // An upper-case spelling is stored but hides nothing, because hiding matches the exact path.
    hideSystemPlace (downloads.toUpperCase()); // not this folder's path
    EXPECT_TRUE (labelsOf (collectPlaces()).contains (i18n::tr ("Downloads")));

    hideSystemPlace (downloads);
    hideSystemPlace (downloads);
    // The second hide of the same exact path adds nothing, so the list holds one entry for each
    // distinct spelling.
    EXPECT_EQ (loadHiddenPlaces(), (juce::StringArray { downloads.toUpperCase(), downloads }));
    EXPECT_FALSE (labelsOf (collectPlaces()).contains (i18n::tr ("Downloads")));

    // Added as the user's own folder, a hidden place is listed again, with the star.
    addUserFolder (PlatformFolders::downloads());
    const auto places = collectPlaces();
    EXPECT_EQ (places[2].path, PlatformFolders::downloads());
    EXPECT_TRUE (places[2].isUserFolder);

    // Showing the hidden places empties the stored list of hidden places.
    showHiddenPlaces();
    EXPECT_TRUE (loadHiddenPlaces().isEmpty());
}

TEST_F (Places, PlaceMenuOffersTheRowsActions)
{
    // The flag passed to makePlaceMenu selects the menu for a user folder (true) or for a system
    // place (false); only the first item differs between the two.
    auto items = itemsOf (FileBrowserMenus::makePlaceMenu (true));
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].id, FileBrowserMenus::removePlace);
    EXPECT_EQ (items[0].text, i18n::tr ("Ort entfernen"));
    EXPECT_EQ (items[1].id, FileBrowserMenus::showHiddenPlaces);
    // The item for showing hidden places stays disabled while the stored list of hidden places is
    // empty.
    EXPECT_FALSE (items[1].enabled); // nothing hidden

    hideSystemPlace (PlatformFolders::desktop().getFullPathName());
    // Once a place is hidden, the same item is enabled in either kind of menu.
    items = itemsOf (FileBrowserMenus::makePlaceMenu (false));
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].id, FileBrowserMenus::hidePlace);
    EXPECT_EQ (items[0].text, i18n::tr ("Aus der Liste ausblenden"));
    EXPECT_TRUE (items[1].enabled);
}

TEST_F (Places, PresetFolderSettingAndMenu)
{
    const auto defaultFolder = PlatformFolders::documents().getChildFile ("Kragmoor/Presets");
    EXPECT_EQ (defaultPresetFolder(), defaultFolder);

    // Item 1 of the preset menu resets the folder to the default; it is enabled only while another
    // folder is set.
    const auto defaultEnabled = []
    { return itemsOf (FileBrowserMenus::makePresetMenu())[1].enabled; };
    EXPECT_FALSE (defaultEnabled());

    // The default in another letter case is another folder here.
    setPresetFolder (juce::File (defaultFolder.getFullPathName().toUpperCase()));
    // On a case-sensitive platform the upper-case path counts as a different folder, so resetting
    // becomes possible.
    EXPECT_EQ (defaultEnabled(), ! pathsIgnoreCase);

    const auto own = makeFolder ("My Presets");
    setPresetFolder (own);
    EXPECT_EQ (getPresetFolder(), own);
    EXPECT_TRUE (defaultEnabled());
    // The Presets row of the places list follows the chosen folder.
    EXPECT_EQ (collectPlaces()[1].path, own);

    setPresetFolder ({});
    // Setting an empty folder stores an empty string rather than removing the key; the fallback
    // "x" is returned only if the key were absent.
    EXPECT_EQ (openSettings()->getValue ("presetFolder", "x"), "");
    // An empty stored value reads back as the default folder.
    EXPECT_EQ (getPresetFolder(), defaultFolder);

    const auto items = itemsOf (FileBrowserMenus::makePresetMenu());
    EXPECT_EQ (items[0].id, FileBrowserMenus::choosePresetFolder);
    EXPECT_EQ (items[0].text, i18n::tr ("Preset-Ordner wählen …"));
    EXPECT_EQ (items[1].id, FileBrowserMenus::useDefaultPresetFolder);
}

TEST_F (Places, FileMenuListsEveryFavoritesFolder)
{
    const juce::File file ("/music/Amp Clean.nam");

    // With only the root favourites folder, the menu holds one header naming the file and one
    // target.
    auto items = itemsOf (FileBrowserMenus::makeFileMenu (file, listFavoriteFolders ({})));
    ASSERT_EQ (items.size(), 2u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, i18n::trFormat ("Zu den Favoriten: {0}", { "Amp Clean.nam" }));
    EXPECT_EQ (items[1].id, FileBrowserMenus::fileTargetBase);
    EXPECT_EQ (items[1].text, i18n::tr ("Favoriten"));

    // The tree is root > A > A1, so the targets are listed in order root, A, A1, and their ids
    // count up from fileTargetBase in that order.
    items = itemsOf (FileBrowserMenus::makeFileMenu (file, listFavoriteFolders ({ "", { { "A", { { "A1", {}, {} } }, {} } }, {} })));
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[3].id, FileBrowserMenus::fileTargetBase + 2);
    // A nested target's text joins the folder names from the root with " / ".
    EXPECT_EQ (items[3].text, i18n::tr ("Favoriten") + " / A / A1");
}

TEST_F (Places, FavoriteMenuForFoldersAndReferences)
{
    // Favourites root holding folder A, whose subfolder A1 holds one reference to a missing file,
    // and a second, empty folder B; listFavoriteFolders orders them root 0, A 1, A1 2, B 3.
    const FavFolder root { "", { { "A", { { "A1", {}, { "/gone/x.nam" } } }, {} }, { "B", {}, {} } }, {} };
    const auto targets = listFavoriteFolders (root);

    // The root offers only a new folder.
    auto items = itemsOf (FileBrowserMenus::makeFavoriteMenu (root, {}, {}, targets));
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].text, i18n::tr ("Favoriten"));
    EXPECT_EQ (items[1].id, FileBrowserMenus::newFolder);

    // The path { 0 } addresses folder A, whose menu adds rename and remove after its header.
    items = itemsOf (FileBrowserMenus::makeFavoriteMenu (root.folders[0], { 0 }, {}, targets));
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "A");
    EXPECT_EQ (items[2].id, FileBrowserMenus::renameFolder);
    EXPECT_EQ (items[3].id, FileBrowserMenus::removeFolder);

    // A reference: "show" is disabled for a missing file; its own folder is no destination.
    items = itemsOf (FileBrowserMenus::makeFavoriteMenu (root.folders[0].folders[0], { 0, 0 }, "/gone/x.nam", targets));
    ASSERT_EQ (items.size(), 7u);
    EXPECT_EQ (items[0].text, "x.nam");
    EXPECT_EQ (items[1].id, FileBrowserMenus::showInFolder);
    EXPECT_FALSE (items[1].enabled);
    EXPECT_EQ (items[2].id, FileBrowserMenus::removeReference);
    EXPECT_TRUE (items[3].header);
    EXPECT_EQ (items[4].id, FileBrowserMenus::moveTargetBase + 0);
    EXPECT_EQ (items[5].id, FileBrowserMenus::moveTargetBase + 1);
    EXPECT_EQ (items[6].id, FileBrowserMenus::moveTargetBase + 3);

    const auto existing = kgmtest::TestEnvironment::home().getChildFile ("amp.nam");
    existing.replaceWithText ("{}");
    // A reference to a file that exists enables its "show" item.
    items = itemsOf (FileBrowserMenus::makeFavoriteMenu (root, {}, existing.getFullPathName(), targets));
    EXPECT_TRUE (items[1].enabled);
}
} // namespace
