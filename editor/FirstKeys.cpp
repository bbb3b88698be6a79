#include "editor/FirstKeys.h"

void FirstKeys::toBox (juce::TextEditor& box, juce::Component& window)
{
    window.setWantsKeyboardFocus (false);

    // A question's buttons have focus order 1 too; the box above them comes first.
    box.setExplicitFocusOrder (1);

    if (box.isShowing())
        box.grabKeyboardFocus();
}

void FirstKeys::toTextBoxOf (juce::AlertWindow& question)
{
    for (auto* child : question.getChildren())
    {
        if (auto* box = dynamic_cast<juce::TextEditor*> (child); box != nullptr && ! box->isReadOnly())
        {
            toBox (*box, question);
            return;
        }
    }
}
