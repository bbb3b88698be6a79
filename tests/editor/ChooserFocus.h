#pragma once

#include "ChooserTestSupport.h"
#include "KeysAtOnce.h"
#include "support/FakeKeyboard.h"
#include "support/FakePointer.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace kgmtest
{
/** Where the keyboard focus can be in a chooser's dialog, each as a click of the player's
    puts it there. */
enum class ChooserFocus
{
    list,                 ///< the file list
    nameBox,              ///< the name box at the foot
    nameBoxAfterReturn,   ///< the name box, after a folder's name typed into it and Return opened that folder
    folderBoxBeingEdited, ///< the folder box at the top, whose text the click opened for editing
};

/** The states a test of the chooser's keys goes through, with their names. */
inline const struct ChooserFocusCase
{
    const char* what;
    ChooserFocus focus;
} chooserFocusCases[] = {
    { "the list", ChooserFocus::list },
    { "the name box", ChooserFocus::nameBox },
    { "the name box after Return opened a folder", ChooserFocus::nameBoxAfterReturn },
    { "the folder box being edited", ChooserFocus::folderBoxBeingEdited },
};

/** Counts the key presses that reach the component it listens to (its own listeners come
    before the component itself). */
struct KeysSeen : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (key == juce::KeyPress (juce::KeyPress::escapeKey))
            ++escapes;
        return false;
    }

    int escapes = 0;
};

/** Counts the clicks that reach a component or its children. */
struct ClicksSeen : juce::MouseListener
{
    void mouseUp (const juce::MouseEvent&) override { ++clicks; }

    int clicks = 0;
};

/** Brings the keyboard focus of an open chooser's dialog where `focus` says, as a player does:
    the dialog's window gets the display's keyboard focus, then `pointer` clicks the part and
    `keyboard` types what the state needs. For nameBoxAfterReturn the shown folder must hold a
    folder "sub", whose name is typed into the emptied name box and opened with Return. Gives
    the component that then has the focus (or holds it: the list); null, with a failure, when
    it could not be brought there. Message thread. */
inline juce::Component* bringFocus (juce::FileChooserDialogBox& dialog, ChooserFocus focus, FakePointer& pointer, FakeKeyboard& keyboard)
{
    const auto browsers = allOf<juce::FileBrowserComponent> (dialog);
    const auto boxes = allOf<juce::ComboBox> (dialog);

    if (browsers.size() != 1 || boxes.size() != 1)
    {
        ADD_FAILURE() << "the dialog has " << browsers.size() << " file browsers and " << boxes.size() << " folder boxes, not one each";
        return nullptr;
    }

    auto& browser = *browsers.front();
    const auto editors = allOf<juce::TextEditor> (browser);
    auto* folderText = ComponentSearch::firstChild<juce::Label> (*boxes.front());
    auto* list = dynamic_cast<juce::Component*> (browser.getDisplayComponent());

    if (editors.size() != 1 || folderText == nullptr || list == nullptr)
    {
        ADD_FAILURE() << "the browser has " << editors.size() << " text boxes, not its name box alone, or no folder text or list";
        return nullptr;
    }

    auto& nameBox = *editors.front();

    // The window takes the display's keyboard focus first, so that the focus change it brings
    // comes before the click and does not move the focus after it.
    if (! windowTakesTheKeys (dialog))
        return nullptr;

    // The list reads the folder on a thread of its own and then marks the start file, whose
    // name it writes into the name box: that comes first, not over what is typed.
    const auto& contents = browser.getDisplayComponent()->directoryContentsList;
    if (! pumpUntil ([&contents]
                     { return ! contents.isStillLoading(); })
        || ! pumpPostedMessages())
    {
        ADD_FAILURE() << "the list does not finish reading its folder";
        return nullptr;
    }

    // Waits for the click itself too: a save chooser's name box has the focus before it.
    const auto clickAndWait = [&pointer] (juce::Component& part, const std::function<bool()>& focused)
    {
        ClicksSeen seen;
        part.addMouseListener (&seen, true);
        pointer.moveTo (part.getScreenBounds().getCentre());
        pointer.click (1);
        const bool done = pumpUntil ([&seen, &focused]
                                     { return seen.clicks > 0 && focused(); });
        part.removeMouseListener (&seen);
        return done;
    };

    switch (focus)
    {
        case ChooserFocus::list:
            if (! clickAndWait (*list, [list]
                                { return list->hasKeyboardFocus (true); }))
                break;
            return list;

        case ChooserFocus::nameBox:
            if (! clickAndWait (nameBox, [&nameBox]
                                { return nameBox.hasKeyboardFocus (false); }))
                break;
            return &nameBox;

        case ChooserFocus::nameBoxAfterReturn:
        {
            if (! clickAndWait (nameBox, [&nameBox]
                                { return nameBox.hasKeyboardFocus (false); }))
                break;

            const auto sub = browser.getRoot().getChildFile ("sub");
            nameBox.setText ({});
            keyboard.type ("sub/");
            if (! pumpUntil ([&nameBox]
                             { return nameBox.getText() == "sub/"; }))
            {
                ADD_FAILURE() << "the name box reads \"" << nameBox.getText() << "\", not \"sub/\"";
                return nullptr;
            }

            keyboard.pressReturn();
            if (! pumpUntil ([&browser, &nameBox, sub]
                             { return browser.getRoot() == sub && nameBox.hasKeyboardFocus (false); }))
            {
                ADD_FAILURE() << "Return in the name box did not open " << sub.getFullPathName();
                return nullptr;
            }

            return &nameBox;
        }

        case ChooserFocus::folderBoxBeingEdited:
            if (! clickAndWait (*folderText, [folderText]
                                { return folderText->getCurrentTextEditor() != nullptr
                                         && folderText->getCurrentTextEditor()->hasKeyboardFocus (false); }))
                break;
            return folderText->getCurrentTextEditor();
    }

    ADD_FAILURE() << "the click did not bring the focus there; it is in " << focusedPart();
    return nullptr;
}
} // namespace kgmtest
