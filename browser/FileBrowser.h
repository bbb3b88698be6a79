#pragma once

#include "browser/Favorites.h"
#include "browser/FileTreeView.h"
#include "browser/FolderTree.h"
#include "browser/Places.h"
#include "editor/ExtensionChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class KragmoorProcessor;
class FavItem;

/** The file browser of the browser column: places, a folder tree and the favourites.

    It lists amp captures (.nam), impulse responses (.wav, .aif, .aiff, .flac) and presets
    (.krag) and loads a file into the chain as soon as the user marks it, with the mouse or
    the arrow keys: a preset through the processor, anything else into the block that
    KragmoorProcessor::blockForFile chooses. Folders are scanned on the panel's own
    time-slice thread, so a large folder never blocks the interface; the tree fills while the
    scan goes on, and the search filters what was listed without reading the disk again.

    The editor creates the panel when the column opens on its first tab and deletes it when
    the column closes, switches tab or changes language. Only the shown folder outlives it,
    in KragmoorProcessor::browserRoot ("favorites" while the favourites are shown); places,
    hidden places, the preset folder and the favourites live in the shared settings file and
    are read anew at each use, so every instance sees the others' changes.

    Files and folders are compared ignoring letter case; the stored settings lists exactly.
    Message thread, except Filter::isListedName, which the scan thread calls.
*/
class FileBrowser : public juce::Component
    , public juce::FileBrowserListener
    , public juce::ListBoxModel
    , private FolderTree::Listener
{
public:
    /** Decides which files the tree lists: captures, impulse responses and presets whose name
        contains the search text (ignoring case). Every folder is listed. The scan lists files by
        their extension alone (isListedName); the tree applies the search to what was listed. */
    class Filter : public juce::FileFilter
    {
    public:
        Filter();

        /** Stores the search text trimmed; empty means no name filter. Any thread. */
        void setSearchText (const juce::String& text);

        /** The trimmed search text. Any thread. */
        [[nodiscard]] juce::String getSearchText() const;

        /** True for the name of a capture, impulse response or preset (by its extension,
            ignoring case), whatever the search. Any thread. */
        [[nodiscard]] static bool isListedName (const juce::String& fileName);

        /** @internal */
        bool isFileSuitable (const juce::File&) const override;
        /** @internal */
        bool isDirectorySuitable (const juce::File&) const override;

    private:
        juce::String searchText;
        juce::CriticalSection lock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Filter)
    };

    /** Builds the panel for the instance's processor, which must outlive it, and opens the
        saved place: the favourites, an existing saved folder, else the preset folder. */
    explicit FileBrowser (KragmoorProcessor& processor);
    ~FileBrowser() override;

    /** Called when "Zuklappen" is clicked; the editor closes the column asynchronously. */
    std::function<void()> onClose;

private:
    // Declared before `contents`, which scans on the thread.
    KragmoorProcessor& processor;
    juce::TimeSliceThread scanThread { "Kragmoor Browser" };
    Filter filter;

public:
    /** The listing of the shown folder and the folders opened in it. The editor rescans it
        (refresh()) after saving a preset, so the new file shows at once. */
    FolderTree contents { scanThread, [] (const juce::String& fileName)
                          { return Filter::isListedName (fileName); } };

    //==============================================================================
    /** Shows an existing folder in the file view (leaving the favourites view), stores it as
        the instance's browser root and marks its place; anything else is ignored. */
    void setRoot (const juce::File& folder);

    /** Shows and marks an existing file without loading it: the matching favourite in the
        favourites view, else the file in the tree, changing the root to the file's folder when
        it lies outside the shown folder. Does nothing right after a preset of the shown folder
        was loaded, so the browser stays there while the preset's chain is revealed. */
    void revealFile (const juce::File& file);

    /** Refreshes the line that tells which block a picked file loads into. */
    void updateTargetLabel();

    /** Loads a picked file: a preset through the processor, any other file into the block the
        processor chooses for it, which becomes the selected block. Ignores an empty path, a
        missing file, a folder and the file loaded last. Feedback goes to the status line. */
    void loadFile (const juce::File& file);

    /** Rebuilds the places from the shared settings and lays the panel out again. */
    void rebuildPlaces();

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void selectionChanged() override;
    /** @internal */
    void fileClicked (const juce::File&, const juce::MouseEvent&) override;
    /** @internal */
    void fileDoubleClicked (const juce::File&) override;
    /** @internal */
    void browserRootChanged (const juce::File&) override;
    /** @internal */
    int getNumRows() override;
    /** @internal */
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    /** @internal */
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

private:
    friend class FavItem;

    //==============================================================================
    void applySearch();
    void goUp();
    void addFolder();
    void showPresetMenu();
    void presetMenuChosen (int result);
    void showPlaceMenu (const Place& place);
    void placeMenuChosen (int result, const juce::String& path);
    void hidePlace (const juce::String& path);
    void showFileMenu (const juce::File& file);
    void launchFolderChooser (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> chosen);

    void folderTreeChanged() override;
    void updatePathLabel();

    void showFavorites();
    void updateViewMode();
    void rebuildFavorites();
    void showFavoriteMenu (const FavPath& node, const juce::String& file);
    void favoriteMenuChosen (int result, const FavPath& node, const juce::String& file, const std::vector<FavTarget>& targets);
    void askName (const juce::String& title, const juce::String& startText, std::function<void (juce::String)> callback);

    /** What a change to the shared settings reports to: when it could not be written the
        status line says so (and no longer once a later write of its key worked), and the places
        and favourites are shown again as they are stored. A favourites action stores nothing
        when its folder is gone, which needs no word. */
    SettingsReport unsavedSettings();

    //==============================================================================
    FileTreeView fileTree { contents, scanThread };
    juce::ListBox placesList;
    std::vector<Place> places;
    juce::File root;
    juce::Label titleLabel, targetLabel, pathLabel;
    juce::TextEditor searchBox;
    juce::TextButton upButton, addFolderButton, closeButton;
    std::unique_ptr<ExtensionChooser> chooser;
    juce::File lastLoaded;
    juce::File skipOnce;
    juce::TreeView favoritesTree;
    std::unique_ptr<FavItem> favoritesRoot;
    bool showingFavorites = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowser)
};
