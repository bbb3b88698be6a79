#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kgmtest
{
/** The window on the desktop other than `except`: an open pop-up menu or dialog, or null.
    Message thread. */
inline juce::Component* openWindowBesides (const juce::Component& except)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &except && c->isVisible())
            return c;
    return nullptr;
}

/** Chooses `itemId` of the open pop-up menu (built like `sameMenu`) with the keyboard, as the
    user could; false when no menu opened (within pumpUntil's bound for a failing wait). Message
    thread. */
inline bool chooseFromOpenMenu (const juce::Component& except, const juce::PopupMenu& sameMenu, int itemId)
{
    if (! pumpUntil ([&]
                     { return openWindowBesides (except) != nullptr; }))
        return false;

    int steps = 0;
    for (juce::PopupMenu::MenuItemIterator it (sameMenu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator || item.isSectionHeader || ! item.isEnabled || item.itemID == 0)
            continue;
        ++steps;
        if (item.itemID == itemId)
            break;
    }

    auto* window = openWindowBesides (except);
    for (int i = 0; i < steps; ++i)
        window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    return true;
}
} // namespace kgmtest
