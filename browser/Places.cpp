/*
 * Builds the file browser's places list from the shared settings and the platform's known folders,
 * and edits the two stored lists behind it. collectPlaces() appends rows in a fixed order:
 * favourites, the preset folder, the stored user folders, then the system folders. isListed()
 * checks each candidate against the rows already added, so earlier rows win when a folder would
 * appear twice. The edit functions each hand editStringList a small lambda that changes the list.
 * The hidden list holds path texts that collectPlaces matches against system folders by exact
 * text.
 */
#include "browser/Places.h"

#include "browser/PathCompare.h"
#include "services/PlatformFolders.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"

namespace
{
const char* const foldersKey = "folders";
const char* const hiddenPlacesKey = "hiddenPlaces";

// Linear scan with sameFile, so on Windows and macOS two paths that differ only in letter case
// count as one folder.
bool isListed (const std::vector<Place>& places, const juce::File& folder)
{
    for (const auto& place : places)
        if (sameFile (place.path, folder))
            return true;

    return false;
}

/** The folder's own name; the file system root, which has none, shows its path. */
juce::String folderLabel (const juce::File& folder)
{
    auto name = folder.getFileName();
    return name.isNotEmpty() ? name : folder.getFullPathName();
}
} // namespace

std::vector<Place> collectPlaces()
{
    std::vector<Place> places;

    Place favorites;
    favorites.label = i18n::tr ("Favoriten");
    favorites.isFavorites = true;
    places.push_back (favorites);

    Place presets;
    // The preset row is added before the user folders, so a stored user folder naming the preset
    // folder is skipped as already listed.
    presets.path = getPresetFolder();
    presets.label = i18n::tr ("Presets");
    presets.isPresets = true;
    places.push_back (presets);

    for (const auto& entry : loadStringList (foldersKey))
    {
        // Relative or malformed entries are skipped rather than turned into a juce::File.
        if (! juce::File::isAbsolutePath (entry))
            continue;

        const juce::File folder (entry);

        // A missing or duplicate entry is only left out of this list; it stays in the settings and
        // shows up again once the folder exists.
        if (! folder.isDirectory() || isListed (places, folder))
            continue;

        Place place;
        place.path = folder;
        place.label = folderLabel (folder);
        place.isUserFolder = true;
        places.push_back (place);
    }

    // Read once per call and applied only to the system places below; user folders cannot be
    // hidden this way.
    const auto hidden = loadHiddenPlaces();

    // The platform's known folders; the downloads folder is the user's own downloads folder.
    const std::pair<const char*, juce::File> systemPlaces[] = {
        { "Downloads", PlatformFolders::downloads() },
        { "Dokumente", PlatformFolders::documents() },
        { "Schreibtisch", PlatformFolders::desktop() },
        { "Benutzerordner", PlatformFolders::profile() },
    };

    for (const auto& [label, folder] : systemPlaces)
    {
        // The platform lookup can give an empty file, which is skipped first. The hidden test
        // compares full path texts exactly, so an entry differing only in letter case does not
        // hide the folder.
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory() || isListed (places, folder)
            || hidden.contains (folder.getFullPathName()))
            continue;

        Place place;
        place.path = folder;
        // The stored labels are translation keys; the row shows the translated text.
        place.label = i18n::tr (label);
        places.push_back (place);
    }

    return places;
}

juce::File defaultPresetFolder()
{
    // Only builds the path inside the documents folder; nothing here creates the folders.
    return PlatformFolders::documents().getChildFile ("Kragmoor").getChildFile ("Presets");
}

void setPresetFolder (const juce::File& folder, SettingsReport report)
{
    // An empty file has an empty full path, so storing it stores the empty text.
    saveSetting ("presetFolder", folder.getFullPathName(), std::move (report));
}

juce::StringArray loadHiddenPlaces()
{
    return loadStringList (hiddenPlacesKey);
}

void saveHiddenPlaces (const juce::StringArray& paths, SettingsReport report)
{
    saveStringList (hiddenPlacesKey, paths, std::move (report));
}

//==============================================================================
void addUserFolder (const juce::File& folder, SettingsReport report)
{
    // The lambda may run again on a newer stored list, so it captures the path text by value and
    // adds it only if absent; adding the same folder twice leaves one entry.
    editStringList (foldersKey, [path = folder.getFullPathName()] (juce::StringArray& folders)
                    {
                        folders.addIfNotAlreadyThere (path);
                        return true; },
                    std::move (report));
}

void removeUserFolder (const juce::String& path, SettingsReport report)
{
    editStringList (foldersKey, [path] (juce::StringArray& folders)
                    {
                        // removeString drops every exact match, so duplicate entries go together.
                        folders.removeString (path);
                        return true; },
                    std::move (report));
}

void hideSystemPlace (const juce::String& path, SettingsReport report)
{
    editStringList (hiddenPlacesKey, [path] (juce::StringArray& hidden)
                    {
                        hidden.addIfNotAlreadyThere (path);
                        return true; },
                    std::move (report));
}

void showHiddenPlaces (SettingsReport report)
{
    // Saving an empty list is what shows every system place again.
    saveHiddenPlaces ({}, std::move (report));
}
