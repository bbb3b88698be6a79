#include "browser/FileTreeView.h"

#include "browser/PathCompare.h"

namespace
{
// The width of one level, which holds a folder's open/close button.
constexpr int indentSize = 24;

/** True while a mouse button that opens a menu is held down. The list marks a row on the press,
    before its model hears of the click. */
bool menuButtonIsDown()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
        if (const auto* source = desktop.getDraggingMouseSource (i); source != nullptr && source->getCurrentModifiers().isPopupMenu())
            return true;

    return false;
}
} // namespace

FileTreeView::FileTreeView (FolderTree& treeToShow, juce::TimeSliceThread& scanThread)
    : FileTreeViewUnusedList (scanThread)
    , juce::DirectoryContentsDisplayComponent (unusedList)
    , tree (treeToShow)
{
    // The view takes the keys and hands the list those it does not handle itself.
    setWantsKeyboardFocus (true);
    list.setWantsKeyboardFocus (false);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setRowHeight (22);
    list.setModel (this);
    addAndMakeVisible (list);

    tree.addListener (this);
    folderTreeChanged();
}

FileTreeView::~FileTreeView()
{
    tree.removeListener (this);
    list.setModel (nullptr);
}

void FileTreeView::setItemHeight (int height)
{
    list.setRowHeight (juce::jmax (1, height));
}

void FileTreeView::setDragAndDropDescription (const juce::String& description)
{
    dragDescription = description;
}

//==============================================================================
int FileTreeView::getNumSelectedFiles() const
{
    return selectedFile == juce::File() ? 0 : 1;
}

juce::File FileTreeView::getSelectedFile (int index) const
{
    return index == 0 ? selectedFile : juce::File();
}

void FileTreeView::deselectAllFiles()
{
    pendingSelection = juce::File();
    list.deselectAllRows();
}

void FileTreeView::scrollToTop()
{
    list.getVerticalScrollBar().setCurrentRangeStart (0);
}

void FileTreeView::setSelectedFile (const juce::File& file)
{
    pendingSelection = juce::File();

    if (! isBelowFolder (file, tree.getDirectory()))
    {
        deselectAllFiles();
        return;
    }

    pendingSelection = file;
    revealPending();
}

//==============================================================================
void FileTreeView::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TreeView::backgroundColourId));
}

void FileTreeView::resized()
{
    list.setBounds (getLocalBounds());
}

bool FileTreeView::keyPressed (const juce::KeyPress& key)
{
    const bool right = key.isKeyCode (juce::KeyPress::rightKey);

    if (! right && ! key.isKeyCode (juce::KeyPress::leftKey))
        return list.keyPressed (key);

    // As in a tree view: right opens a folder, then steps into it; left closes it, then
    // steps out to its parent.
    const int row = list.getSelectedRow();
    auto* node = tree.getRow (row);

    if (node == nullptr)
        return true;

    if (right)
    {
        if (node->isFolder && ! node->isOpen)
            openOrClose (*node, true);
        else if (auto* next = tree.getRow (row + 1); node->isFolder && next != nullptr && next->parent == node)
            list.selectRow (row + 1);
    }
    else
    {
        if (node->isFolder && node->isOpen)
            openOrClose (*node, false);
        else if (const int parentRow = tree.findRow (node->parent); parentRow >= 0)
            list.selectRow (parentRow);
    }

    return true;
}

//==============================================================================
int FileTreeView::getNumRows()
{
    return tree.getNumRows();
}

void FileTreeView::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto* node = tree.getRow (row);

    if (node == nullptr)
        return;

    auto& look = getLookAndFeel();
    const int indent = indentOf (*node);

    if (node->isFolder)
    {
        const auto background = findColour (juce::TreeView::backgroundColourId);
        look.drawTreeviewPlusMinusBox (g,
                                       juce::Rectangle<int> (indent - indentSize, 0, indentSize, height).toFloat(),
                                       background.isTransparent() ? juce::Colours::white : background,
                                       node->isOpen,
                                       false);
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (indent, 0);

    if (g.reduceClipRegion (0, 0, juce::jmax (0, width - indent), height))
        look.drawFileBrowserRow (g, juce::jmax (0, width - indent), height, node->file, node->name, nullptr, {}, {}, node->isFolder, rowIsSelected, row, *this);
}

void FileTreeView::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    auto* node = tree.getRow (row);

    if (node == nullptr)
        return;

    const int indent = indentOf (*node);

    if (event.x < indent)
    {
        // The open/close button; clicks further left fall on the lines of the parents.
        if (node->isFolder && event.x >= indent - indentSize && ! event.mods.isPopupMenu())
            openOrClose (*node, ! node->isOpen);

        return;
    }

    const auto onName = event.withNewPosition (event.position - juce::Point<float> ((float) indent, 0.0f));
    tellListeners ([&] (juce::FileBrowserListener& l)
                   { l.fileClicked (node->file, onName); });
}

void FileTreeView::listBoxItemDoubleClicked (int row, const juce::MouseEvent& event)
{
    if (const auto* node = tree.getRow (row); node != nullptr && event.x >= indentOf (*node))
        tellListeners ([file = node->file] (juce::FileBrowserListener& l)
                       { l.fileDoubleClicked (file); });
}

void FileTreeView::returnKeyPressed (int lastRowSelected)
{
    if (auto* node = tree.getRow (lastRowSelected); node != nullptr && node->isFolder)
        openOrClose (*node, ! node->isOpen);
}

void FileTreeView::selectedRowsChanged (int)
{
    if (updatingSelection)
        return;

    // A right click opens the row's menu (listBoxItemClicked follows) and marks nothing: the
    // row marked before stays marked, and the listeners hear of no selection, so nothing loads.
    if (menuButtonIsDown())
    {
        selectRowQuietly (tree.findRow (tree.findNode (selectedFile)));
        return;
    }

    // Any selection ends the wait for a file to mark.
    pendingSelection = juce::File();

    const auto* node = tree.getRow (list.getSelectedRow());
    const auto file = node != nullptr ? node->file : juce::File();

    if (file == selectedFile)
        return;

    selectedFile = file;
    sendSelectionChangeMessage();
}

juce::var FileTreeView::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return dragDescription;
}

juce::String FileTreeView::getTooltipForRow (int)
{
    return getTooltip();
}

juce::String FileTreeView::getNameForRow (int row)
{
    const auto* node = tree.getRow (row);
    return node != nullptr ? node->name : juce::String();
}

//==============================================================================
void FileTreeView::folderTreeChanged()
{
    {
        // The list's selection follows the rows; listeners hear only of selections made.
        const juce::ScopedValueSetter<bool> quiet (updatingSelection, true);
        list.updateContent();

        if (const auto root = tree.getDirectory(); root != shownRoot)
        {
            shownRoot = root;
            selectedFile = juce::File();
            pendingSelection = juce::File();
            list.deselectAllRows();
            scrollToTop();
        }
        else
        {
            selectRowQuietly (tree.findRow (tree.findNode (selectedFile)));
        }
    }

    revealPending();
    list.repaint();
}

void FileTreeView::selectRowQuietly (int row)
{
    const juce::ScopedValueSetter<bool> quiet (updatingSelection, true);

    if (row < 0)
    {
        // No longer shown: read away, or hidden by the search.
        selectedFile = juce::File();
        list.deselectAllRows();
    }
    else if (list.getSelectedRow() != row || list.getNumSelectedRows() != 1)
    {
        list.selectRow (row, true, true);
    }
}

void FileTreeView::revealPending()
{
    if (pendingSelection == juce::File() || revealing)
        return;

    // Opening folders changes the rows, which comes back here; the outer call goes on.
    const juce::ScopedValueSetter<bool> once (revealing, true);
    const auto found = tree.openTowards (pendingSelection);

    if (found.node != nullptr)
    {
        pendingSelection = juce::File();

        // An entry the search hides is not marked.
        if (const int row = tree.findRow (found.node); row >= 0)
            list.selectRow (row);
    }
    else if (! found.stillListing)
    {
        pendingSelection = juce::File();
    }
}

template <typename Callback>
void FileTreeView::tellListeners (Callback&& callback)
{
    // The framework's own senders speak only for its (here unused) directory list; a listener
    // may delete the view, which ends the round.
    const juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, std::forward<Callback> (callback));
}

void FileTreeView::openOrClose (FolderTree::Node& folder, bool shouldBeOpen)
{
    tree.setOpen (folder, shouldBeOpen);
}

int FileTreeView::indentOf (const FolderTree::Node& node) const noexcept
{
    return (node.depth + 1) * indentSize;
}
