/*
 * A side panel for finding and loading models, impulse responses and presets. A list of places
 * picks the folder that the file tree shows; the tree lists folders plus files that pass Filter by
 * extension and search text, and selecting a file loads it through the processor. In favourites
 * mode a second tree built from the stored favourites takes the file tree's place, and the flag
 * showingFavorites switches the visible tree, the label of the up button and what goUp does.
 * lastLoaded and skipOnce keep a file from being loaded twice when it is only revealed. Settings
 * and favourites edits pass a report from unsavedSettings, which rebuilds the lists when a write
 * fails.
 */
#include "browser/FileBrowser.h"

#include "browser/FavItem.h"
#include "browser/FileBrowserMenus.h"
#include "browser/PathCompare.h"
#include "editor/AlertBox.h"
#include "editor/FirstKeys.h"
#include "editor/UiFont.h"
#include "processor/KragmoorProcessor.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"

namespace
{
// Stored as the view's browserRoot instead of a folder path to mean the favourites view; the
// constructor compares against it when the panel opens again.
const char* const favoritesRootValue = "favorites";

const juce::Colour panelColour { 0xff061430 };
const juce::Colour outlineColour { 0xff2f5f9e };
const juce::Colour accentColour { 0xff2aa7ff };
const juce::Colour dimTextColour { 0xffa9bbd6 };
const juce::Colour lightTextColour { 0xffcfe3ff };

// Also used by resized(), which sizes the places list to a whole number of these rows.
constexpr int placeRowHeight = 22;
} // namespace

//==============================================================================
FileBrowser::Filter::Filter()
    : juce::FileFilter ("NAM und IR")
{
}

// Trimmed, so a search typed with a trailing space still matches; the lock guards the string
// against a read from getSearchText at the same moment.
void FileBrowser::Filter::setSearchText (const juce::String& text)
{
    const juce::ScopedLock scope (lock);
    searchText = text.trim();
}

// Returns a copy taken under the lock, so the caller holds a value that a later setSearchText
// cannot change.
juce::String FileBrowser::Filter::getSearchText() const
{
    const juce::ScopedLock scope (lock);
    return searchText;
}

// Only the text after the last dot counts, ignoring case: "Lead.NAM" is listed, "take.nam.bak" and
// "README" (no dot) are not.
bool FileBrowser::Filter::isListedName (const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar ('.');

    if (dot < 0)
        return false;

    const auto extension = fileName.substring (dot + 1);

    // Models, audio impulse responses and presets; any other extension is left out of the tree.
    for (auto* listed : { "nam", "wav", "aif", "aiff", "flac", "krag" })
        if (extension.equalsIgnoreCase (listed))
            return true;

    return false;
}

// A file must pass the extension test first; then an empty search admits it, otherwise its name
// must contain the search text, so "mar" matches "Marshall.nam".
bool FileBrowser::Filter::isFileSuitable (const juce::File& file) const
{
    if (! isListedName (file.getFileName()))
        return false;

    // Read once, so one file's test uses a single value of the search text.
    const auto text = getSearchText();
    return text.isEmpty() || file.getFileName().containsIgnoreCase (text);
}

bool FileBrowser::Filter::isDirectorySuitable (const juce::File&) const
{
    // Folders stay listed whatever the search, so the tree can still be opened.
    return true;
}

//==============================================================================
FileBrowser::FileBrowser (KragmoorProcessor& owner)
    : processor (owner)
{
    // Started at low priority before anything else is set up; the destructor stops it with a
    // two-second wait.
    scanThread.startThread (juce::Thread::Priority::low);

    titleLabel.setText (i18n::tr ("BROWSER"), juce::dontSendNotification);
    titleLabel.setFont (uiFont (11.5f, juce::Font::bold).withExtraKerningFactor (0.3f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff8fd0ff));

    targetLabel.setFont (uiFont (12.0f, juce::Font::italic));
    targetLabel.setColour (juce::Label::textColourId, dimTextColour);
    targetLabel.setMinimumHorizontalScale (1.0f); // a long line wraps onto the second line, whole

    pathLabel.setFont (uiFont (11.5f));
    pathLabel.setColour (juce::Label::textColourId, dimTextColour);
    // The path may shrink to 60 % of its width before it is cut off.
    pathLabel.setMinimumHorizontalScale (0.6f);

    closeButton.setButtonText (i18n::tr ("Zuklappen"));
    // onClose is optional; with none set the button does nothing.
    closeButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };

    upButton.setButtonText (i18n::tr ("Ordner hoch"));
    // In favourites mode the same button adds a top-level favourites folder, and updateViewMode()
    // changes its text to match.
    upButton.onClick = [this]
    { goUp(); };

    addFolderButton.setButtonText (i18n::tr ("+ Ordner"));
    addFolderButton.setTooltip (i18n::tr ("Eigenen Ordner zu den Orten hinzufügen (gilt für alle Instanzen). Rechtsklick auf einen Ort: entfernen oder ausblenden."));
    addFolderButton.onClick = [this]
    { addFolder(); };

    searchBox.setTextToShowWhenEmpty (i18n::tr ("Suchen …"), dimTextColour);
    searchBox.setFont (uiFont (13.0f));
    searchBox.setColour (juce::TextEditor::backgroundColourId, panelColour);
    searchBox.setColour (juce::TextEditor::outlineColourId, outlineColour);
    searchBox.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // Every keystroke filters again, through applySearch().
    searchBox.onTextChange = [this]
    { applySearch(); };
    // Return hands the keyboard to whichever tree is visible.
    searchBox.onReturnKey = [this]
    {
        // The arrow keys then step through the shown tree at once.
        if (showingFavorites)
            favoritesTree.grabKeyboardFocus();
        else
            fileTree.grabKeyboardFocus();
    };

    // The panel is the list model: getNumRows, paintListBoxItem and listBoxItemClicked serve the
    // places.
    placesList.setModel (this);
    placesList.setRowHeight (placeRowHeight);
    placesList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    // The panel hears the tree's selectionChanged, fileClicked and fileDoubleClicked.
    fileTree.addListener (this);
    fileTree.setColour (juce::TreeView::backgroundColourId, panelColour.withAlpha ((juce::uint8) 0x99));
    fileTree.setColour (juce::TreeView::linesColourId, outlineColour);
    fileTree.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, accentColour);
    fileTree.setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, lightTextColour);
    fileTree.setColour (juce::DirectoryContentsDisplayComponent::textColourId, juce::Colours::white);
    fileTree.setDragAndDropDescription ({}); // files are not dragged out of the tree
    fileTree.setItemHeight (22);
    fileTree.setTooltip (i18n::tr ("Markieren lädt sofort – auch mit den Pfeiltasten ↑ ↓. ← → klappt Ordner zu und auf. Rechtsklick: zu den Favoriten."));

    favoritesTree.setColour (juce::TreeView::backgroundColourId, panelColour.withAlpha ((juce::uint8) 0x99));
    favoritesTree.setColour (juce::TreeView::linesColourId, outlineColour);
    // The hidden root item makes its top-level folders the top rows, all open unless closed by
    // hand.
    favoritesTree.setRootItemVisible (false);
    favoritesTree.setDefaultOpenness (true);
    favoritesTree.setIndentSize (16);
    favoritesTree.setTooltip (i18n::tr ("Favoriten verweisen nur auf die echten Dateien. Rechtsklick: Ordner anlegen, umbenennen, Verweise verschieben oder entfernen."));

    // The favourites tree is left out here because it starts hidden.
    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &targetLabel, &pathLabel, &closeButton, &upButton, &addFolderButton, &searchBox, &placesList, &fileTree })
        addAndMakeVisible (child);

    // Added hidden; updateViewMode() swaps its visibility with the file tree's.
    addChildComponent (favoritesTree);
    // Removed first in the destructor, before the scan thread stops.
    contents.addListener (this);

    // The places must exist before the start folder is chosen, because the fallback below reads
    // places[1] or places[0].
    rebuildPlaces();
    rebuildFavorites();

    // Restores the last view: the favourites marker, an absolute path that is still a folder, or
    // else the second place when there are two or more, otherwise the first.
    const auto saved = processor.getView().browserRoot;

    if (saved == favoritesRootValue)
        showFavorites();
    else if (juce::File::isAbsolutePath (saved) && juce::File (saved).isDirectory())
        setRoot (juce::File (saved));
    else
        setRoot (places.size() >= 2 ? places[1].path : places[0].path); // the preset folder
}

// The teardown order matters: listeners go first, the favourites tree lets go of its root item
// before favoritesRoot frees it, and the thread stops last but one.
FileBrowser::~FileBrowser()
{
    contents.removeListener (this);
    favoritesTree.setRootItem (nullptr);
    fileTree.removeListener (this);
    scanThread.stopThread (2000);
    favoritesRoot.reset();
}

//==============================================================================
void FileBrowser::setRoot (const juce::File& folder)
{
    // A path that is not an existing folder changes nothing, not even the favourites mode.
    if (! folder.isDirectory())
        return;

    // Showing a folder ends favourites mode, and the file tree becomes visible again.
    if (showingFavorites)
    {
        showingFavorites = false;
        updateViewMode();
    }

    root = folder;

    // The same folder again keeps its listing; another one is scanned anew.
    contents.setRoot (folder);

    updatePathLabel();
    // Saved in the processor's view, so the constructor can show this folder next time.
    processor.editView ([path = folder.getFullPathName()] (auto& view)
                        { view.browserRoot = path; });

    // Marks the place row whose path is this folder; when no place matches, no row stays marked.
    for (size_t row = 0; row < places.size(); ++row)
    {
        if (sameFile (places[row].path, folder))
        {
            placesList.selectRow ((int) row, true, true);
            return;
        }
    }

    placesList.deselectAllRows();
}

// Shows a file that was loaded elsewhere, without loading it again.
void FileBrowser::revealFile (const juce::File& file)
{
    // An empty or missing file is ignored.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    // Right after a preset of the shown folder was loaded, its chain's files are revealed one
    // by one; the browser stays on the preset's folder meanwhile.
    if (hasExtension (lastLoaded, "krag") && sameFile (lastLoaded.getParentDirectory(), root) && ! showingFavorites)
        return;

    // lastLoaded makes loadFile() skip this file; skipOnce makes the selection that follows show
    // it only.
    lastLoaded = file;
    skipOnce = file;

    if (showingFavorites)
    {
        // In favourites mode a referenced file is selected in the favourites tree and the view
        // stays there; otherwise the panel changes to the file's folder.
        if (auto* item = findFavoriteItem (favoritesRoot.get(), file.getFullPathName()))
        {
            item->setSelected (true, true, juce::dontSendNotification);
            favoritesTree.scrollToKeepItemVisible (item);
            return;
        }
    }

    // A file below the shown folder keeps it: with /a shown, /a/b/c.nam opens b inside /a instead
    // of making /a/b the root.
    if (showingFavorites || ! isBelowFolder (file, root))
        setRoot (file.getParentDirectory());

    // The tree opens the folders on the way and marks the file once its folder is read that
    // far; a selection made meanwhile ends the wait.
    fileTree.setSelectedFile (file);
}

// Tells where a file would load: type and lane for an amp or cab block, otherwise the general
// hint.
void FileBrowser::updateTargetLabel()
{
    const auto block = processor.engine.getBlock (processor.getView().selected);

    juce::String text;

    if (block.has_value() && (block->type == kgm::BlockType::amp || block->type == kgm::BlockType::cab))
    {
        static const char* const laneNames[] = { "Vorne", "Zweig A", "Zweig B", "Hinten" };
        // The lane is clamped to the four names, so a value of 5 reads as "Hinten" and −1 as
        // "Vorne".
        const auto lane = juce::jlimit (0, 3, (int) block->lane);

        text = i18n::trFormat ("Lädt in: {0} ({1})",
                               { i18n::tr (block->type == kgm::BlockType::amp ? "Verstärker" : "Box"), i18n::tr (laneNames[lane]) });
    }
    else
    {
        text = i18n::tr ("Lädt in den gewählten Block; .nam in Verstärker, IRs in Boxen");
    }

    targetLabel.setText (text, juce::dontSendNotification);
}

// Ignores an empty path, a missing file and a repeat of the last file loaded; a double click
// clears lastLoaded to load it again.
void FileBrowser::loadFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || sameFile (file, lastLoaded))
        return;

    lastLoaded = file;

    // A preset replaces the whole chain, so no block is chosen for it.
    if (hasExtension (file, "krag"))
    {
        // The processor loads in the background and reports on its status line.
        processor.loadPreset (file);
        return;
    }

    // The processor picks the block that fits the file; a negative id means none fits and nothing
    // is loaded.
    const int id = processor.blockForFile (file);

    if (id < 0)
        return;

    // The block is selected before the load, so the view shows the block the file goes into.
    processor.editView ([id] (auto& view)
                        { view.selected = id; });
    processor.loadIntoBlock (id, file);
}

// Reads the places again, then repaints the list.
void FileBrowser::rebuildPlaces()
{
    places = collectPlaces();
    placesList.updateContent();
    placesList.repaint();

    // The list's height follows the number of places.
    resized();
}

//==============================================================================
void FileBrowser::paint (juce::Graphics& g)
{
    // Fills a rounded, half-transparent panel.
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (panelColour.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (bounds, 12.0f);

    g.setColour (juce::Colour (0xff1d3b66));
    // The outline sits half a pixel in so its one-pixel stroke is sharp; jmax keeps the size from
    // going negative when the panel is tiny.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f), 12.0f, 1.0f);
}

// Lays the parts out top to bottom; the trees get whatever height is left.
void FileBrowser::resized()
{
    auto area = getLocalBounds().reduced (12, 8);
    const int width = area.getWidth();

    auto header = area.removeFromTop (24);
    // The close button is at most 92 pixels wide and the title takes the rest of the header.
    closeButton.setBounds (header.removeFromRight (juce::jmin (width, 92)));
    titleLabel.setBounds (header);

    // Two lines: the hint for an equaliser, delay or reverb block is longer than the column.
    targetLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (4);

    // Between 4 and 7 rows show: 3 places give 4 × 22 + 4 = 92 pixels, 10 places give 7 × 22 + 4 =
    // 158 and the list scrolls.
    const int shownRows = juce::jlimit (4, 7, (int) places.size());
    placesList.setBounds (area.removeFromTop (shownRows * placeRowHeight + 4));
    area.removeFromTop (6);

    auto buttons = area.removeFromTop (28);
    // The two buttons share the row with a 6-pixel gap: a width of 276 gives 135 pixels for each.
    addFolderButton.setBounds (buttons.removeFromLeft (juce::jmin (width, (width - 6) / 2)));
    buttons.removeFromLeft (6);
    upButton.setBounds (buttons);
    area.removeFromTop (6);

    searchBox.setBounds (area.removeFromTop (28));
    area.removeFromTop (4);
    pathLabel.setBounds (area.removeFromTop (18));

    // Both trees get the same area; only one of them is visible at a time.
    fileTree.setBounds (area);
    favoritesTree.setBounds (area);
}

//==============================================================================
void FileBrowser::selectionChanged()
{
    // Only the first selected file counts.
    const auto file = fileTree.getSelectedFile (0);

    if (sameFile (file, skipOnce))
    {
        // The mark that revealFile() set: shown, not loaded.
        skipOnce = juce::File();
        return;
    }

    // A selected folder loads nothing; loadFile() ignores a repeat of the last file.
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
        loadFile (file);
}

void FileBrowser::fileClicked (const juce::File& file, const juce::MouseEvent& event)
{
    // A right click opens the favourites menu for a file; a right click on a folder does nothing.
    if (event.mods.isPopupMenu() && file.existsAsFile())
        showFileMenu (file);
}

// A double-clicked folder becomes the shown folder.
void FileBrowser::fileDoubleClicked (const juce::File& file)
{
    if (file.isDirectory())
    {
        setRoot (file);
        return;
    }

    // A double click loads the file again even when it was the last one.
    lastLoaded = juce::File();
    loadFile (file);
}

// The tree's own root changes are ignored; the root changes only through setRoot().
void FileBrowser::browserRootChanged (const juce::File&) {}

int FileBrowser::getNumRows()
{
    return (int) places.size();
}

// The prefix and colour come from the first of favourites, presets and own folder that applies;
// system places are plain and the others bold.
void FileBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (row < 0 || row >= (int) places.size())
        return;

    const auto& place = places[(size_t) row];

    if (rowIsSelected)
    {
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x59));
        g.fillRoundedRectangle (2.0f, 1.0f, (float) width - 4.0f, (float) height - 2.0f, 4.0f);
    }

    const char* prefix = "· ";
    juce::Colour colour = lightTextColour;

    if (place.isFavorites)
    {
        prefix = "♥ ";
        colour = juce::Colour (0xffff7a2a);
    }
    else if (place.isPresets)
    {
        prefix = "◆ ";
        colour = accentColour;
    }
    else if (place.isUserFolder)
    {
        prefix = "★ ";
        colour = juce::Colour (0xffffcf3f);
    }

    const bool systemPlace = ! (place.isFavorites || place.isPresets || place.isUserFolder);

    g.setColour (colour);
    g.setFont (uiFont (13.0f, systemPlace ? juce::Font::plain : juce::Font::bold));
    // The prefixes are UTF-8 literals with non-ASCII symbols, so they are converted explicitly.
    g.drawText (juce::String::fromUTF8 (prefix) + place.label,
                juce::Rectangle<int> (8, 0, juce::jmax (0, width - 12), height),
                juce::Justification::centredLeft,
                true);
}

void FileBrowser::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (row < 0 || row >= (int) places.size())
        return;

    // A copy: the handlers below rebuild the places.
    const auto place = places[(size_t) row];

    // The preset row creates the preset folder on every click, before its menu too.
    if (place.isPresets)
        getPresetFolder().createDirectory();

    // Right click: the favourites row opens the menu of the root favourites folder with no file,
    // the preset row its own menu, other rows the place menu.
    if (event.mods.isPopupMenu())
    {
        if (place.isFavorites)
            showFavoriteMenu ({}, {});
        else if (place.isPresets)
            showPresetMenu();
        else
            showPlaceMenu (place);

        return;
    }

    // Left click shows favourites, the preset folder (read anew, since its menu can change it) or
    // the place's folder.
    if (place.isFavorites)
        showFavorites();
    else if (place.isPresets)
        setRoot (getPresetFolder());
    else
        setRoot (place.path);
}

//==============================================================================
void FileBrowser::applySearch()
{
    // The tree filters what it has listed; the disk is read again only for another folder.
    filter.setSearchText (searchBox.getText());
    // The tree gets the trimmed text from the filter, not the raw box text.
    contents.setSearchText (filter.getSearchText());

    // The favourites tree is built again, with the search passed to its items.
    if (showingFavorites)
        rebuildFavorites();
}

// In favourites mode this button asks for a name and adds a top-level favourites folder instead.
void FileBrowser::goUp()
{
    if (showingFavorites)
    {
        askName (i18n::tr ("Neuer Favoriten-Ordner"), {}, [safeThis = juce::Component::SafePointer<FileBrowser> (this)] (juce::String name)
                 {
                     if (safeThis != nullptr)
                     {
                         // The result is not checked: the rebuild shows the stored tree either
                         // way.
                         addFavoriteFolder ({}, name, safeThis->unsavedSettings());
                         safeThis->rebuildFavorites();
                     } });
        return;
    }

    // At the top of the file system the parent is the folder itself.
    const auto parent = root.getParentDirectory();

    // Only moves when a parent exists.
    if (! sameFile (parent, root))
        setRoot (parent);
}

void FileBrowser::launchFolderChooser (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> chosen)
{
    // Replaces (and so closes) a chooser that is still open. `chosen` runs only while the
    // panel exists, so it may use the panel freely. The program's own dialog, as for files,
    // so it speaks the interface language rather than the desktop's.
    chooser = std::make_unique<ExtensionChooser> (title, start, juce::StringArray(), ExtensionChooser::Mode::folder);
    // The callback is dropped when the panel is gone before the chooser returns.
    chooser->launchAsync ([safeThis = juce::Component::SafePointer<FileBrowser> (this), chosen = std::move (chosen)] (const juce::File& folder)
                          {
                              if (safeThis != nullptr)
                                  chosen (folder); });
}

// The chooser starts at the shown folder; a cancelled choice or a non-folder is ignored, otherwise
// the folder is added as a place for all instances and shown.
void FileBrowser::addFolder()
{
    launchFolderChooser (i18n::tr ("Ordner mit Modellen oder IRs"), root, [this] (const juce::File& folder)
                         {
                             if (! folder.isDirectory())
                                 return;

                             addUserFolder (folder, unsavedSettings());
                             rebuildPlaces();
                             setRoot (folder); });
}

void FileBrowser::showPresetMenu()
{
    // The choice comes back asynchronously, so the panel is checked before it is used.
    FileBrowserMenus::makePresetMenu().showMenuAsync (juce::PopupMenu::Options(), [safeThis = juce::Component::SafePointer<FileBrowser> (this)] (int result)
                                                      {
                                                          if (safeThis != nullptr)
                                                              safeThis->presetMenuChosen (result); });
}

void FileBrowser::presetMenuChosen (int result)
{
    if (result == FileBrowserMenus::choosePresetFolder)
    {
        launchFolderChooser (i18n::tr ("Preset-Ordner wählen"), getPresetFolder(), [this] (const juce::File& folder)
                             {
                                 // An empty path means the chooser was cancelled.
                                 if (folder.getFullPathName().isEmpty())
                                     return;

                                 // The places are rebuilt before setRoot(), so the preset row
                                 // already has the new path when it is marked.
                                 setPresetFolder (folder, unsavedSettings());
                                 rebuildPlaces();
                                 setRoot (getPresetFolder()); });
    }
    else if (result == FileBrowserMenus::useDefaultPresetFolder)
    {
        // The default folder is not created here; setRoot ignores it while it is missing.
        setPresetFolder ({}, unsavedSettings());
        rebuildPlaces();
        setRoot (getPresetFolder());
    }
}

// The path is captured as a string because the Place can vanish when the places are rebuilt.
void FileBrowser::showPlaceMenu (const Place& place)
{
    FileBrowserMenus::makePlaceMenu (place.isUserFolder)
        .showMenuAsync (juce::PopupMenu::Options(), [safeThis = juce::Component::SafePointer<FileBrowser> (this), path = place.path.getFullPathName()] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->placeMenuChosen (result, path); });
}

void FileBrowser::placeMenuChosen (int result, const juce::String& path)
{
    // Removing or showing places again only rebuilds the list; the shown folder stays.
    switch (result)
    {
        case FileBrowserMenus::removePlace:
            removeUserFolder (path, unsavedSettings());
            rebuildPlaces();
            break;

        case FileBrowserMenus::hidePlace:
            // hidePlace() also marks the shown folder's row again.
            hidePlace (path);
            break;

        case FileBrowserMenus::showHiddenPlaces:
            showHiddenPlaces (unsavedSettings());
            rebuildPlaces();
            break;

        default:
            break;
    }
}

// Hides a system place for all instances and rebuilds the list.
void FileBrowser::hidePlace (const juce::String& path)
{
    hideSystemPlace (path, unsavedSettings());
    rebuildPlaces();

    // Marks the row of the shown folder anew; none when that was the hidden place.
    if (! showingFavorites)
        setRoot (root);
}

// The targets are captured as they were when the menu opened; a result id is fileTargetBase plus a
// target index, so fileTargetBase + 2 picks the third folder.
void FileBrowser::showFileMenu (const juce::File& file)
{
    auto targets = listFavoriteFolders (loadFavorites());
    auto menu = FileBrowserMenus::makeFileMenu (file, targets);

    menu.showMenuAsync (juce::PopupMenu::Options(), [safeThis = juce::Component::SafePointer<FileBrowser> (this), file, targets = std::move (targets)] (int result)
                        {
                            // A dismissed menu or an id outside the target range gives nothing to
                            // do.
                            const auto index = result - FileBrowserMenus::fileTargetBase;

                            if (safeThis == nullptr || index < 0 || index >= (int) targets.size())
                                return;

                            // The favourites are read anew; a folder that moved away meanwhile
                            // takes nothing.
                            if (addFavoriteFile (targets[(size_t) index].path, file.getFullPathName(), safeThis->unsavedSettings()) != FavEdit::saved)
                                return;

                            safeThis->rebuildFavorites();
                            // The status line confirms the added file by its name.
                            safeThis->processor.setStatus (i18n::Phrase { "Zu den Favoriten: {0}", { file.getFileName() } }, false); });
}

//==============================================================================
void FileBrowser::folderTreeChanged()
{
    // Called when the listing changes, for example when it is cut.
    updatePathLabel();
}

// In favourites mode the label keeps the text that showFavorites() set.
void FileBrowser::updatePathLabel()
{
    if (showingFavorites)
        return;

    auto text = root.getFullPathName();

    // A folder too large to list whole says so.
    if (contents.isRootCut())
        text = i18n::trFormat ("{0} – nur die ersten {1} Einträge", { text, juce::String ((juce::uint64) contents.getMaximumEntriesPerFolder()) });

    pathLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void FileBrowser::showFavorites()
{
    // The marker is saved as the view's root, so the panel opens on the favourites next time.
    showingFavorites = true;
    processor.editView ([] (auto& view)
                        { view.browserRoot = favoritesRootValue; });
    pathLabel.setText (i18n::tr ("Favoriten – verweisen nur auf die echten Dateien"), juce::dontSendNotification);
    // Marks the first place row and rebuilds the tree before it is made visible.
    placesList.selectRow (0, true, true);
    rebuildFavorites();
    updateViewMode();
}

void FileBrowser::updateViewMode()
{
    // Exactly one tree is visible at a time.
    fileTree.setVisible (! showingFavorites);
    favoritesTree.setVisible (showingFavorites);
    upButton.setButtonText (showingFavorites ? i18n::tr ("+ Favoriten-Ordner") : i18n::tr ("Ordner hoch"));
}

// Builds the tree from the stored favourites each time, so edits from other instances show up too.
void FileBrowser::rebuildFavorites()
{
    const auto stored = loadFavorites();

    // The tree lets go of the old root item before the unique_ptr frees it.
    favoritesTree.setRootItem (nullptr);
    favoritesRoot = std::make_unique<FavItem> (*this, FavPath(), i18n::tr ("Favoriten"), juce::String());

    // The root item has the empty node path; the search text narrows which items are added.
    addFavoriteItems (*this, *favoritesRoot, stored, {}, filter.getSearchText());

    favoritesTree.setRootItem (favoritesRoot.get());
    favoritesRoot->setOpen (true);
}

// A node path that no longer resolves opens no menu.
void FileBrowser::showFavoriteMenu (const FavPath& node, const juce::String& file)
{
    const auto stored = loadFavorites();
    const auto* folder = findFavoriteFolder (stored, node);

    if (folder == nullptr)
        return;

    auto targets = listFavoriteFolders (stored);
    auto menu = FileBrowserMenus::makeFavoriteMenu (*folder, node, file, targets);

    menu.showMenuAsync (juce::PopupMenu::Options(), [safeThis = juce::Component::SafePointer<FileBrowser> (this), node, file, targets = std::move (targets)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->favoriteMenuChosen (result, node, file, targets); });
}

// Result 0 means the menu was dismissed.
void FileBrowser::favoriteMenuChosen (int result, const FavPath& node, const juce::String& file, const std::vector<FavTarget>& targets)
{
    if (result == 0)
        return;

    // Node paths are positions: they are resolved against the tree as stored now.
    const auto stored = loadFavorites();
    const auto* folder = findFavoriteFolder (stored, node);

    if (folder == nullptr)
        return;

    // Captured for the name dialogs, whose answer may come after the panel is gone.
    const auto safeThis = juce::Component::SafePointer<FileBrowser> (this);

    switch (result)
    {
        case FileBrowserMenus::showInFolder:
            // Only an absolute path to an existing file is shown; setRoot() first leaves
            // favourites mode, so revealFile() looks in the file tree.
            if (juce::File::isAbsolutePath (file) && juce::File (file).existsAsFile())
            {
                setRoot (juce::File (file).getParentDirectory());
                revealFile (juce::File (file));
            }
            return;

        case FileBrowserMenus::removeReference:
            // A notFound result leaves the tree as shown.
            if (removeFavoriteFile (node, file, unsavedSettings()) == FavEdit::saved)
                rebuildFavorites();
            return;

        case FileBrowserMenus::newFolder:
            askName (i18n::tr ("Neuer Favoriten-Ordner"), {}, [safeThis, node] (juce::String name)
                     {
                         if (safeThis != nullptr)
                         {
                             addFavoriteFolder (node, name, safeThis->unsavedSettings());
                             safeThis->rebuildFavorites();
                         } });
            return;

        case FileBrowserMenus::renameFolder:
            askName (i18n::tr ("Ordner umbenennen"), folder->name, [safeThis, node] (juce::String name)
                     {
                         if (safeThis != nullptr)
                         {
                             renameFavoriteFolder (node, name, safeThis->unsavedSettings());
                             safeThis->rebuildFavorites();
                         } });
            return;

        case FileBrowserMenus::removeFolder:
            // The root (empty node path) is never removed.
            if (! node.empty() && removeFavoriteFolder (node, unsavedSettings()) == FavEdit::saved)
                rebuildFavorites();
            return;

        default:
            break;
    }

    // Every other result is a move target, offset by moveTargetBase, and needs a file reference.
    const auto index = result - FileBrowserMenus::moveTargetBase;

    if (file.isNotEmpty() && index >= 0 && index < (int) targets.size()
        && moveFavoriteFile (node, targets[(size_t) index].path, file, unsavedSettings()) == FavEdit::saved)
        rebuildFavorites();
}

// Builds the report passed to every settings and favourites edit here.
SettingsReport FileBrowser::unsavedSettings()
{
    // The status reaches the processor also when the panel is gone by then.
    return [safeThis = juce::Component::SafePointer<FileBrowser> (this), owner = juce::WeakReference<KragmoorProcessor> (&processor)] (const SettingsOutcome& outcome)
    {
        // The processor is held by weak reference, so the status is shown even when the panel is
        // gone.
        if (owner != nullptr)
            owner->showSettingsOutcome (outcome);

        // After a failed write the lists are rebuilt so they show what is stored, while the panel
        // exists.
        if (! outcome.written && safeThis != nullptr)
        {
            safeThis->rebuildPlaces();
            safeThis->rebuildFavorites();
        }
    };
}

// Asks for a name in a modal box; the callback gets it trimmed and only when it is not empty.
void FileBrowser::askName (const juce::String& title, const juce::String& startText, std::function<void (juce::String)> callback)
{
    auto window = std::make_unique<AlertBox> (title, juce::String(), juce::MessageBoxIconType::NoIcon, this);
    // The editor's name "name" is how the answer is read back below.
    window->addTextEditor ("name", startText, {});
    // OK returns 1 and Abbrechen returns 0; Return and Escape press them.
    window->addButton (i18n::tr ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (i18n::tr ("Abbrechen"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // A name typed as soon as the question opens goes into its box, not to its first button.
    FirstKeys::toTextBoxOf (*window);

    // The modal manager deletes the window once it is dismissed, after this callback.
    auto* shown = window.release();
    // The final true passes ownership of the released window to the modal manager.
    shown->enterModalState (true,
                            juce::ModalCallbackFunction::create ([dialog = juce::Component::SafePointer<juce::AlertWindow> (shown),
                                                                  safeThis = juce::Component::SafePointer<FileBrowser> (this),
                                                                  callback = std::move (callback)] (int result)
                                                                 {
                                                                     // Nothing happens unless OK was pressed and both the
                                                                     // dialog and the panel still exist.
                                                                     if (dialog == nullptr || safeThis == nullptr || result != 1)
                                                                         return;

                                                                     // A name made only of spaces trims to empty and is
                                                                     // dropped.
                                                                     const auto name = dialog->getTextEditorContents ("name").trim();

                                                                     if (name.isNotEmpty())
                                                                         callback (name); }),
                            true);
}
