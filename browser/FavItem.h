#pragma once

#include "browser/Favorites.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FileBrowser;

/** One row of the favourites tree: a favourites folder (empty `file`) or a reference to a
    file inside the folder at `path`. The items are rebuilt from the settings at every change
    and are the only in-memory form of the favourites. Marking a reference loads its file
    through the browser; a right click opens the favourites menu. Message thread. */
class FavItem : public juce::TreeViewItem
{
public:
    /** `owner` must outlive the item (the browser owns the tree). */
    FavItem (FileBrowser& owner, FavPath path, juce::String name, juce::String file);
    ~FavItem() override;

    /** The node path of the folder shown, or of the folder holding the reference. */
    [[nodiscard]] const FavPath& getPath() const noexcept { return path; }

    /** The full path of the referenced file; empty for a folder. */
    [[nodiscard]] const juce::String& getFile() const noexcept { return file; }

    /** True when the reference names no existing file (an empty or relative path, a folder). */
    [[nodiscard]] bool isMissing() const;

    //==============================================================================
    /** @internal */
    bool mightContainSubItems() override;
    /** @internal */
    juce::String getUniqueName() const override;
    /** @internal */
    int getItemHeight() const override;
    /** @internal */
    bool canBeSelected() const override;
    /** @internal */
    void paintItem (juce::Graphics&, int width, int height) override;
    /** @internal */
    void itemClicked (const juce::MouseEvent&) override;
    /** @internal */
    void itemDoubleClicked (const juce::MouseEvent&) override;
    /** @internal */
    void itemSelectionChanged (bool isNowSelected) override;

private:
    FileBrowser* owner;
    FavPath path;
    juce::String name;
    juce::String file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavItem)
};

/** Adds below `parent` an item per sub-folder of `folder` (each with its own items, whatever
    the search) and then an item per reference whose file name contains `searchText`
    (ignoring case; every reference when the text is empty). `path` is `folder`'s node path. */
void addFavoriteItems (FileBrowser& owner, juce::TreeViewItem& parent, const FavFolder& folder, const FavPath& path, const juce::String& searchText);

/** The first reference item at or below `start` whose file is exactly `path`, or nullptr. */
[[nodiscard]] FavItem* findFavoriteItem (juce::TreeViewItem* start, const juce::String& path);
