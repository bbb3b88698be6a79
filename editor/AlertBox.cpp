#include "editor/AlertBox.h"

AlertBox::AlertBox (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType, juce::Component* centreOn)
    : juce::AlertWindow (title, message, iconType, centreOn)
{
    // Lays the box out again in the look's fonts.
    setLookAndFeel (&lookAndFeel);
}

AlertBox::~AlertBox()
{
    setLookAndFeel (nullptr);
}
