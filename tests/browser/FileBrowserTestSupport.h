#pragma once

#include "browser/FileBrowser.h"
#include "editor/DisplayAtoms.h"
#include "processor/KragmoorProcessor.h"
#include "support/MessagePump.h"
#include "support/OpenMenus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kgmtest
{
/** The file browser's children, found by kind as a player would find them on screen. */
template <typename Kind>
std::vector<Kind*> childrenOf (juce::Component& parent)
{
    std::vector<Kind*> found;
    for (auto* child : parent.getChildren())
        if (auto* kind = dynamic_cast<Kind*> (child))
            found.push_back (kind);
    return found;
}

inline FileTreeView& fileTreeOf (FileBrowser& browser)
{
    return *childrenOf<FileTreeView> (browser).at (0);
}

inline juce::TreeView& favoritesTreeOf (FileBrowser& browser)
{
    return *childrenOf<juce::TreeView> (browser).at (0);
}

inline juce::ListBox& placesListOf (FileBrowser& browser) { return *childrenOf<juce::ListBox> (browser).at (0); }
inline juce::TextEditor& searchBoxOf (FileBrowser& browser) { return *childrenOf<juce::TextEditor> (browser).at (0); }

/** The heading, the target line and the path line, in that order. */
inline juce::Label& labelOf (FileBrowser& browser, size_t index) { return *childrenOf<juce::Label> (browser).at (index); }

/** The button that shows `text` now. */
inline juce::TextButton* buttonOf (FileBrowser& browser, const juce::String& text)
{
    for (auto* button : childrenOf<juce::TextButton> (browser))
        if (button->getButtonText() == text)
            return button;
    return nullptr;
}

/** A click of the mouse on `component` with the given buttons held. */
inline juce::MouseEvent clickOn (juce::Component& component, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 1, false);
}

/** The names of the rows a folder tree shows, each indented by two spaces per level. */
inline juce::StringArray rowsOf (const FolderTree& tree)
{
    juce::StringArray names;
    for (int row = 0; row < tree.getNumRows(); ++row)
        names.add (juce::String::repeatedString ("  ", tree.getRow (row)->depth) + tree.getRow (row)->name);
    return names;
}

/** The names of the file tree's top rows as shown. */
inline juce::StringArray topRowsOf (FileTreeView& view)
{
    juce::StringArray names;
    for (int row = 0; row < view.getTree().getNumRows(); ++row)
        if (const auto* node = view.getTree().getRow (row); node->depth == 0)
            names.add (node->name);
    return names;
}

/** The number of rows the file tree shows at its top level. */
inline int rootRowCount (FileBrowser& browser)
{
    return topRowsOf (fileTreeOf (browser)).size();
}

/** Whether the shown folder is scanned and the tree shows all of it. */
inline bool isRootListed (FileBrowser& browser)
{
    return ! browser.contents.isStillLoading() && rootRowCount (browser) == browser.contents.getNumFiles();
}

/** Waits until the shown folder is scanned and the tree shows all of it. */
inline bool waitForScan (FileBrowser& browser)
{
    return pumpUntil ([&]
                      { return isRootListed (browser); },
                      20000);
}

inline std::optional<kgm::Block> blockOf (KragmoorProcessor& processor, kgm::BlockType type)
{
    for (const auto& block : processor.engine.getBlocks())
        if (block.type == type)
            return block;
    return std::nullopt;
}
} // namespace kgmtest

namespace kgmtest
{
/** The name dialog once it is open; null when none opens or its title is another. */
inline juce::AlertWindow* openNameDialog (const juce::String& expectedTitle)
{
    juce::AlertWindow* dialog = nullptr;
    if (! pumpUntil ([&]
                     {
                         dialog = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
                         return dialog != nullptr; }))
        return nullptr;

    return dialog->getName() == expectedTitle ? dialog : nullptr;
}

/** Waits until `dialog`, answered, is gone: it is deleted after its callback has run. */
inline bool nameDialogCloses (juce::AlertWindow& dialog)
{
    juce::Component::SafePointer<juce::AlertWindow> shown (&dialog);
    return pumpUntil ([&]
                      { return shown == nullptr; });
}

/** Answers the open name dialog with `typed` and the button of `result` (1 OK, 0 cancel). */
inline bool answerNameDialog (const juce::String& expectedTitle, const juce::String& typed, int result)
{
    auto* dialog = openNameDialog (expectedTitle);
    if (dialog == nullptr)
        return false;

    dialog->getTextEditor ("name")->setText (typed);
    dialog->exitModalState (result);
    return nameDialogCloses (*dialog);
}
} // namespace kgmtest
