#pragma once

#include "editor/VelmiraLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A framework alert window that draws in the interface's own look: its colours, its fonts and
    its icon inside the box. It carries its own look and feel because the box may stay open
    after the editor that asked for it has gone. Message thread.
*/
class AlertBox : public juce::AlertWindow
{
public:
    /** As juce::AlertWindow; the box is centred on `centreOn` when one is given. */
    AlertBox (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType, juce::Component* centreOn = nullptr);
    ~AlertBox() override;

private:
    VelmiraLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertBox)
};
