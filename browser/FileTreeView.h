#pragma once

#include "browser/FolderTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework's file rows are drawn for a DirectoryContentsDisplayComponent, which is built
    over a DirectoryContentsList. FileTreeView shows a FolderTree instead; this list, held by
    a base declared before that one, stays empty and is never scanned. */
struct FileTreeViewUnusedList
{
    explicit FileTreeViewUnusedList (juce::TimeSliceThread& thread)
        : unusedList (nullptr, thread)
    {
    }

    juce::DirectoryContentsList unusedList;
};

/** The file browser's folder tree: the rows of a FolderTree in a scrolling list.

    Only the visible rows are painted, by the look and feel's drawFileBrowserRow, with an
    open/close button in front of every folder. A click on that button, the Return key and the
    right and left arrow keys open and close folders; the other keys move the selection as in
    a list. Listeners (juce::FileBrowserListener) hear of selection changes, clicks and double
    clicks. A right click is only a click: it leaves the selection as it was.

    The selected file survives batches of new entries, a search and a read of its folder;
    when it is no longer shown, nothing is selected. setSelectedFile() opens the folders on
    the way and marks the file as soon as its folder has been read that far.

    Colours: juce::TreeView::backgroundColourId for the background, the
    DirectoryContentsDisplayComponent ids for the rows. Message thread.
*/
class FileTreeView : private FileTreeViewUnusedList
    , public juce::Component
    , public juce::DirectoryContentsDisplayComponent
    , public juce::SettableTooltipClient
    , private juce::ListBoxModel
    , private FolderTree::Listener
{
public:
    /** Shows `tree`, which must outlive the view; `scanThread` is the tree's thread. */
    FileTreeView (FolderTree& tree, juce::TimeSliceThread& scanThread);
    ~FileTreeView() override;

    /** Sets the height of every row, in pixels. */
    void setItemHeight (int height);

    /** The drag description of the rows; an empty one (the default) lets nothing be dragged. */
    void setDragAndDropDescription (const juce::String& description);

    /** The listing shown. */
    [[nodiscard]] FolderTree& getTree() const noexcept { return tree; }

    //==============================================================================
    /** 0 or 1: the tree selects one row at most. */
    int getNumSelectedFiles() const override;
    /** The selected file or folder; empty when none is. */
    juce::File getSelectedFile (int index = 0) const override;
    void deselectAllFiles() override;
    void scrollToTop() override;
    /** Marks a file or folder below the root: at once when it is shown, else as soon as its
        folder has been read (the folders on the way are opened). A file outside the root
        deselects everything. A selection made meanwhile ends the wait. */
    void setSelectedFile (const juce::File& file) override;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    bool keyPressed (const juce::KeyPress&) override;

private:
    // ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;
    juce::String getTooltipForRow (int row) override;
    juce::String getNameForRow (int row) override;

    // FolderTree::Listener
    void folderTreeChanged() override;

    [[nodiscard]] int indentOf (const FolderTree::Node& node) const noexcept;
    void selectRowQuietly (int row);
    void revealPending();
    void openOrClose (FolderTree::Node& folder, bool shouldBeOpen);
    template <typename Callback>
    void tellListeners (Callback&& callback);

    FolderTree& tree;
    juce::ListBox list;
    juce::File selectedFile;
    juce::File pendingSelection; // the file setSelectedFile() waits for
    juce::File shownRoot;
    juce::String dragDescription;
    bool updatingSelection = false; // the list's selection follows the rows, no news
    bool revealing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileTreeView)
};
