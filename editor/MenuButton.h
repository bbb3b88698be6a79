#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The header's settings button: a rounded box with three bars, named "menu". It draws itself
    in the window's palette; what a click does is set by its owner. Message thread.
*/
class MenuButton : public juce::Button
{
public:
    MenuButton();

    /** @internal */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuButton)
};
