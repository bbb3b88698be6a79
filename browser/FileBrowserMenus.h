#pragma once

#include "browser/Favorites.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The right-click menus of the file browser, built from what is stored at the moment they
    open. Their item ids are fixed; 0 means dismissed. The browser shows them asynchronously
    and acts on the result. Message thread. */
namespace FileBrowserMenus
{
/** Item ids of the preset menu. */
enum PresetItem
{
    choosePresetFolder = 1,
    useDefaultPresetFolder = 2
};

/** Item ids of a place's menu. */
enum PlaceItem
{
    removePlace = 1,
    hidePlace = 2,
    showHiddenPlaces = 3
};

/** Item ids of the favourites menu; a move target i has the id moveTargetBase + i. */
enum FavoriteItem
{
    showInFolder = 1,
    removeReference = 2,
    newFolder = 10,
    renameFolder = 11,
    removeFolder = 12,
    moveTargetBase = 100
};

/** A file's menu: id fileTargetBase + i adds the file to favourites target i. */
constexpr int fileTargetBase = 100;

/** "Preset-Ordner wählen …" and, enabled only while the preset folder is not the default
    (ignoring case), "Standard-Ordner für Presets". */
[[nodiscard]] juce::PopupMenu makePresetMenu();

/** "Ort entfernen" for a user folder or "Aus der Liste ausblenden" for a system place, then
    "Ausgeblendete Orte wieder zeigen", enabled while any place is hidden. */
[[nodiscard]] juce::PopupMenu makePlaceMenu (bool isUserFolder);

/** The header "Zu den Favoriten: <name>" and one item per favourites folder. */
[[nodiscard]] juce::PopupMenu makeFileMenu (const juce::File& file, const std::vector<FavTarget>& targets);

/** The menu of a reference (`file` not empty, held by the folder at `node`) or of a folder.
    The caller has checked that `node` resolves in the tree `targets` was listed from. */
[[nodiscard]] juce::PopupMenu makeFavoriteMenu (const FavFolder& folder,
                                                const FavPath& node,
                                                const juce::String& file,
                                                const std::vector<FavTarget>& targets);
} // namespace FileBrowserMenus
