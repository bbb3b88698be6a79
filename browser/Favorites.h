#pragma once

#include "services/SharedSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The favourites: a tree of named folders that hold references (full paths) to files
    anywhere on disk. The tree lives only in the shared settings file under "favorites", as
    one line of JSON; every action reads it anew, changes one thing and writes it back, so all
    instances in all processes work on the same favourites. Removing a reference or a folder
    never touches a file. Message thread (the functions themselves are safe on any thread). */

/** The node path of a favourites folder: sub-folder indices from the root; empty for the root. */
using FavPath = std::vector<int>;

/** One folder of the favourites tree; a plain value. */
struct FavFolder
{
    juce::String name;              ///< shown name; the root's is never shown
    std::vector<FavFolder> folders; ///< sub-folders in stored order
    juce::StringArray files;        ///< full paths in the order added, none twice (exact)
};

/** One folder offered as a destination by the menus. */
struct FavTarget
{
    FavPath path;       ///< node path of the folder
    juce::String label; ///< "Favoriten" (translated) for the root, else parent label + " / " + name
};

/** How many folder levels below the root are read back. */
constexpr int maximumFavoriteDepth = 16;

//==============================================================================
/** The tree stored under "favorites"; an empty root when the setting is missing, is not a
    JSON object or is nested too deeply to be read safely. */
[[nodiscard]] FavFolder loadFavorites();

/** The tree a stored text holds: favoritesFromVar of its JSON object; an empty root when the
    text is empty, malformed, not an object, or nested too deeply to be parsed safely. */
[[nodiscard]] FavFolder parseFavorites (const juce::String& text);

/** Stores the whole tree under "favorites" on one line, to be written at once; `report` hears
    on the message thread whether that worked (after a failure the stored tree is as it was). */
void saveFavorites (const FavFolder& root, SettingsReport report = {});

/** Reads one folder of the JSON form. `depth` is the folder's level below the root; the
    sub-folders of a folder at maximumFavoriteDepth are not read. Wrong types read as empty. */
[[nodiscard]] FavFolder favoritesFromVar (const juce::var& value, int depth);

/** The JSON form of a folder: an object with "name", "folders" and "files", in that order. */
[[nodiscard]] juce::var favoritesToVar (const FavFolder& folder);

/** The folder at `path` inside `root`, or nullptr when an index is out of range. */
[[nodiscard]] FavFolder* findFavoriteFolder (FavFolder& root, const FavPath& path);
[[nodiscard]] const FavFolder* findFavoriteFolder (const FavFolder& root, const FavPath& path);

/** Sorts the folder's own sub-folders by name, natural order ignoring case. */
void sortFavoriteFolders (FavFolder& folder);

/** Every folder depth-first, each before its sub-folders, the root first. */
[[nodiscard]] std::vector<FavTarget> listFavoriteFolders (const FavFolder& root);

/** The file name part of a stored reference (all of it when it has no separator). */
[[nodiscard]] juce::String favoriteFileName (const juce::String& path);

//==============================================================================
/** @name Actions: each one reads the stored tree, resolves its node paths against it and
    changes it, at once for every later read of this process; the change is written in the
    background (SharedSettings), applied once more to the newest stored tree, so a change that
    another instance made in between is never lost. They return notFound, and save nothing,
    when a node path does not resolve (the tree changed since the menu opened). When the write
    fails, the stored tree is as it was; `report` hears on the message thread whether it worked. */

/** What a favourites action did. */
enum class FavEdit
{
    saved,   ///< the change is made and being written
    notFound ///< a node path did not resolve
};

/** Appends a new empty folder to the folder at `parent` and sorts that level. */
FavEdit addFavoriteFolder (const FavPath& parent, const juce::String& name, SettingsReport report = {});

/** Renames the folder at `path` (its place is kept). */
FavEdit renameFavoriteFolder (const FavPath& path, const juce::String& name, SettingsReport report = {});

/** Removes the folder at `path` (not the root) with everything below it. */
FavEdit removeFavoriteFolder (const FavPath& path, SettingsReport report = {});

/** Adds a reference to the folder at `folder` unless exactly that path is there already;
    saved also in that case (nothing is added twice). */
FavEdit addFavoriteFile (const FavPath& folder, const juce::String& file, SettingsReport report = {});

/** Removes every reference equal to `file` from the folder at `folder`. */
FavEdit removeFavoriteFile (const FavPath& folder, const juce::String& file, SettingsReport report = {});

/** Moves a reference: added to `to` unless there already, then removed from `from`. notFound
    when either does not resolve, or `to` is `from`. */
FavEdit moveFavoriteFile (const FavPath& from, const FavPath& to, const juce::String& file, SettingsReport report = {});
