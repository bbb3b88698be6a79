#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives the keys of a window that asks for a name to its text box as soon as the window has
    them. The framework gives them to the window itself (a chooser's dialog) or to the first
    button of a question (an AlertWindow, whose buttons come first in its focus order): a name
    typed at once went there. Message thread.
*/
namespace FirstKeys
{
/** Makes `box` the part of `window` that takes the keys when the window gets the keyboard
    focus, and gives it the focus now when it is on the screen. */
void toBox (juce::TextEditor& box, juce::Component& window);

/** As toBox() for the first text box of `question` that can be edited; nothing when it has
    none. Call it once the box is added, before or after the question opens. */
void toTextBoxOf (juce::AlertWindow& question);
} // namespace FirstKeys
