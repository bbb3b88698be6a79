/*
 * Builds the file browser's right-click menus from the settings and favourites as they are stored
 * when each menu opens. Every item carries a fixed id from the header, and the browser decodes the
 * chosen id. Target lists turn into ids as a base plus the target's index.
 */
#include "browser/FileBrowserMenus.h"

#include "browser/PathCompare.h"
#include "browser/Places.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"

namespace FileBrowserMenus
{
juce::PopupMenu makePresetMenu()
{
    juce::PopupMenu menu;
    menu.addItem (choosePresetFolder, i18n::tr ("Preset-Ordner wählen …"));
    // Enabled only while the stored preset folder differs from the default one.
    menu.addItem (useDefaultPresetFolder, i18n::tr ("Standard-Ordner für Presets"), ! sameFile (getPresetFolder(), defaultPresetFolder()));
    return menu;
}

juce::PopupMenu makePlaceMenu (bool isUserFolder)
{
    juce::PopupMenu menu;

    if (isUserFolder)
        menu.addItem (removePlace, i18n::tr ("Ort entfernen"));
    else
        menu.addItem (hidePlace, i18n::tr ("Aus der Liste ausblenden"));

    // Read anew on each opening, so the item is enabled only while at least one place is hidden.
    menu.addItem (showHiddenPlaces, i18n::tr ("Ausgeblendete Orte wieder zeigen"), ! loadHiddenPlaces().isEmpty());
    return menu;
}

juce::PopupMenu makeFileMenu (const juce::File& file, const std::vector<FavTarget>& targets)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (i18n::trFormat ("Zu den Favoriten: {0}", { file.getFileName() }));

    // Target i gets id 100 + i, for example 102 for the third, so the caller subtracts
    // fileTargetBase to find it again.
    for (size_t i = 0; i < targets.size(); ++i)
        menu.addItem (fileTargetBase + (int) i, targets[i].label);

    return menu;
}

juce::PopupMenu makeFavoriteMenu (const FavFolder& folder,
                                  const FavPath& node,
                                  const juce::String& file,
                                  const std::vector<FavTarget>& targets)
{
    juce::PopupMenu menu;

    if (file.isNotEmpty())
    {
        menu.addSectionHeader (favoriteFileName (file));
        // Enabled only for an absolute path to a file that exists.
        menu.addItem (showInFolder, i18n::tr ("Im Ordner zeigen"), juce::File::isAbsolutePath (file) && juce::File (file).existsAsFile());
        menu.addItem (removeReference, i18n::tr ("Aus den Favoriten entfernen (die Datei bleibt)"));
        menu.addSectionHeader (i18n::tr ("Verschieben nach"));

        // The folder that holds the reference is no destination.
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i].path != node)
                menu.addItem (moveTargetBase + (int) i, targets[i].label);

        return menu;
    }

    // An empty path is the favourites root, which can get new folders but has no rename or remove
    // items.
    menu.addSectionHeader (node.empty() ? i18n::tr ("Favoriten") : folder.name);
    menu.addItem (newFolder, i18n::tr ("Neuer Ordner …"));

    if (! node.empty())
    {
        menu.addItem (renameFolder, i18n::tr ("Umbenennen …"));
        menu.addItem (removeFolder, i18n::tr ("Ordner entfernen (nur die Verweise)"));
    }

    return menu;
}
} // namespace FileBrowserMenus
