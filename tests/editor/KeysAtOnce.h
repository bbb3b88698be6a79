#pragma once

#include "editor/ComponentSearch.h"
#include "support/FakeKeyboard.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <typeinfo>

namespace kgmtest
{
/** Names the kind of component that has the keyboard focus, for a failure's message. */
inline const char* focusedPart()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr ? typeid (*focused).name() : "nothing";
}

/** Waits until `window` (a dialog, or a question it opened) has the display's keyboard focus,
    handing it over as a desktop does with a window that opens; false, with a failure, when it
    does not come. Message thread. */
inline bool windowTakesTheKeys (juce::Component& window)
{
    const bool focused = pumpUntil ([&window]
                                    {
                                        auto* peer = window.getPeer();
                                        if (peer == nullptr)
                                            return false;
                                        if (! peer->isFocused())
                                            peer->grabFocus();
                                        return peer->isFocused(); });
    if (! focused)
        ADD_FAILURE() << "the window \"" << window.getName() << "\" does not get the keyboard focus";

    return focused;
}

/** Types `text` at once into the one text box below `holder` (a save chooser's browser, a
    question) of `window`, as a player does as soon as the window opens: waits until the window
    has the display's keyboard focus and the box the focus within it, then types and waits for
    the text in the box. Gives the box; null, with a failure, when the keys do not reach it.
    Message thread. */
inline juce::TextEditor* typeAtOnce (juce::Component& window, juce::Component& holder, FakeKeyboard& keyboard, const char* text)
{
    const auto boxes = ComponentSearch::allBelow<juce::TextEditor> (holder);
    if (boxes.size() != 1)
    {
        ADD_FAILURE() << boxes.size() << " text boxes, not one";
        return nullptr;
    }

    auto& box = *boxes.front();
    if (! windowTakesTheKeys (window))
        return nullptr;

    if (! pumpUntil ([&box]
                     { return box.hasKeyboardFocus (false); }))
    {
        ADD_FAILURE() << "the keys go to " << focusedPart();
        return nullptr;
    }

    keyboard.type (text);
    if (! pumpUntil ([&box, text]
                     { return box.getText() == text; }))
    {
        ADD_FAILURE() << "the box reads \"" << box.getText() << "\", not \"" << text << "\"";
        return nullptr;
    }

    return &box;
}
} // namespace kgmtest
