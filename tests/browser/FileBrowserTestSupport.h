#pragma once

#include "browser/FileBrowser.h"
#include "processor/KragmoorProcessor.h"
#include "support/MessagePump.h"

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

inline juce::FileTreeComponent& fileTreeOf (FileBrowser& browser)
{
    return *childrenOf<juce::FileTreeComponent> (browser).at (0);
}

inline juce::TreeView& favoritesTreeOf (FileBrowser& browser)
{
    for (auto* tree : childrenOf<juce::TreeView> (browser))
        if (dynamic_cast<juce::FileTreeComponent*> (tree) == nullptr)
            return *tree;

    throw std::runtime_error ("no favourites tree");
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

/** The names of the tree's top rows as shown. */
inline juce::StringArray topRowsOf (juce::TreeView& tree)
{
    juce::StringArray names;
    if (auto* root = tree.getRootItem())
        for (int i = 0; i < root->getNumSubItems(); ++i)
            names.add (juce::File (root->getSubItem (i)->getUniqueName()).getFileName());
    return names;
}

/** Waits until the shown folder is scanned and the tree shows all of it. */
inline bool waitForScan (FileBrowser& browser)
{
    return pumpUntil ([&]
                      {
                          auto* root = fileTreeOf (browser).getRootItem();
                          return ! browser.contents.isStillLoading() && root != nullptr
                                 && root->getNumSubItems() == browser.contents.getNumFiles(); },
                      20000);
}

inline const kgm::Block* blockOf (KragmoorProcessor& processor, kgm::BlockType type)
{
    for (const auto& block : processor.engine.blocks)
        if (block.type == type)
            return &block;
    return nullptr;
}
} // namespace kgmtest
