/*
 * Draws and handles the rows of the favourites tree and builds that tree from a FavFolder.
 * addFavoriteItems walks the folder recursively: it adds one folder item per sub-folder, carrying
 * the node path extended by its index, and then one reference item per matching file. Every item
 * reports to the browser it was built for. Marking a reference asks that browser to load the file,
 * and a right click marks the row and asks it for the favourites menu. findFavoriteItem searches
 * the built tree depth first for a reference with an exact path.
 */
#include "browser/FavItem.h"

#include "browser/FileBrowser.h"
#include "browser/PathCompare.h"
#include "editor/UiFont.h"
#include "services/Translation.h"

FavItem::FavItem (FileBrowser& browser, FavPath nodePath, juce::String shownName, juce::String filePath)
    : owner (&browser)
    , path (std::move (nodePath))
    , name (std::move (shownName))
    , file (std::move (filePath))
{
}

FavItem::~FavItem() = default;

bool FavItem::isMissing() const
{
    // A stored reference is outside input: only an absolute path is looked up.
    return ! juce::File::isAbsolutePath (file) || ! juce::File (file).existsAsFile();
}

bool FavItem::mightContainSubItems()
{
    // Every folder shows its open/close button, an empty one too.
    return file.isEmpty();
}

// For example, node path {0, 2} with file "/a/x.nam" gives "0/2//a/x.nam", and a folder at {0, 2}
// gives "0/2/". So the same file kept in two folders still gets two distinct names.
juce::String FavItem::getUniqueName() const
{
    juce::String unique;

    for (const auto index : path)
        unique << index << "/";

    return unique + file;
}

int FavItem::getItemHeight() const { return 22; }

bool FavItem::canBeSelected() const { return true; }

void FavItem::paintItem (juce::Graphics& g, int width, int height)
{
    const bool isFolder = file.isEmpty();
    // Only references are tested, because a folder's empty file would count as missing.
    const bool missing = ! isFolder && isMissing();
    const auto h = (float) height;

    if (isSelected())
    {
        g.setColour (juce::Colour (0xff2aa7ff));
        g.fillRoundedRectangle (0.0f, 1.0f, (float) width, h - 2.0f, 4.0f);
    }

    if (isFolder)
    {
        g.setColour (juce::Colour (0xffffcf3f));
        g.setFont (uiFont (13.0f, juce::Font::bold));
        g.drawText (juce::String::fromUTF8 ("★"), juce::Rectangle<int> (2, juce::roundToInt (h * 0.5f - 6.0f), 16, 12), juce::Justification::centred, false);
    }
    else
    {
        if (missing)
            g.setColour (juce::Colour (0xffa9bbd6).withAlpha ((juce::uint8) 0x80));
        else if (hasExtension (juce::File (file), "nam"))
            g.setColour (juce::Colour (0xffff7a2a));
        else
            g.setColour (juce::Colour (0xff2aa7ff));

        g.fillEllipse (4.0f, h * 0.5f - 4.0f, 8.0f, 8.0f);
    }

    if (missing)
        g.setColour (juce::Colour (0xffa9bbd6).withAlpha ((juce::uint8) 0x99));
    else
        g.setColour (isSelected() ? juce::Colours::white : juce::Colour (0xffcfe3ff));

    g.setFont (uiFont (13.0f, isFolder ? juce::Font::bold : juce::Font::plain));
    // The text starts at x 18, past the 16-pixel marker. Its width is clamped to 0 on very narrow
    // rows.
    g.drawText (missing ? i18n::trFormat ("{0} (fehlt)", { name }) : name,
                juce::Rectangle<int> (18, 0, juce::jmax (0, width - 20), height),
                juce::Justification::centredLeft,
                true);
}

void FavItem::itemClicked (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        return;

    // The row is marked before the menu opens, so the menu's row is the one shown as marked.
    // itemSelectionChanged skips loading while the popup-menu modifier is held.
    if (! isSelected())
        setSelected (true, true, juce::dontSendNotification);

    owner->showFavoriteMenu (path, file);
}

void FavItem::itemDoubleClicked (const juce::MouseEvent&)
{
    // A reference was loaded by its first click already.
    if (file.isEmpty())
        setOpen (! isOpen());
}

void FavItem::itemSelectionChanged (bool isNowSelected)
{
    // The tree marks the item under a right click too; that click opens the menu and loads
    // nothing.
    if (! isNowSelected || file.isEmpty() || juce::ModifierKeys::currentModifiers.isPopupMenu())
        return;

    // A relative stored path is not resolved against any folder; the browser gets an empty File
    // instead.
    owner->loadFile (juce::File::isAbsolutePath (file) ? juce::File (file) : juce::File());
}

//==============================================================================
void addFavoriteItems (FileBrowser& owner, juce::TreeViewItem& parent, const FavFolder& folder, const FavPath& path, const juce::String& searchText)
{
    for (size_t i = 0; i < folder.folders.size(); ++i)
    {
        auto childPath = path;
        childPath.push_back ((int) i);

        const auto& child = folder.folders[i];
        // The raw reference is taken before release() hands ownership to the parent, so the
        // recursion can add below the new item.
        auto item = std::make_unique<FavItem> (owner, childPath, child.name, juce::String());
        auto& added = *item;
        parent.addSubItem (item.release());
        addFavoriteItems (owner, added, child, childPath, searchText);
    }

    for (const auto& file : folder.files)
    {
        const auto name = favoriteFileName (file);

        if (searchText.isEmpty() || name.containsIgnoreCase (searchText))
            parent.addSubItem (std::make_unique<FavItem> (owner, path, name, file).release());
    }
}

FavItem* findFavoriteItem (juce::TreeViewItem* start, const juce::String& path)
{
    if (start == nullptr)
        return nullptr;

    // Folder items have an empty file, so an empty `path` never matches one.
    if (auto* item = dynamic_cast<FavItem*> (start); item != nullptr && item->getFile().isNotEmpty() && item->getFile() == path)
        return item;

    for (int i = 0; i < start->getNumSubItems(); ++i)
        if (auto* found = findFavoriteItem (start->getSubItem (i), path))
            return found;

    return nullptr;
}
