#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The texts that the framework's standalone window and its audio settings dialog set without
    translation, set again in the interface language.

    Everything else those windows show passes through juce::translate() and is covered by
    services/FrameworkTexts.h. What is left: the window's "Options" button, the banner that tells
    of a muted input with its button, the dialog's switch against a feedback loop with its
    label, and the buffer sizes of the device selector ("512 samples (10.7 ms)"). The framework
    keeps these components private, so they are found by their place in the component tree.
    Message thread.
*/
namespace StandaloneTexts
{
/** The banner over the editor while the input is muted: its area, its message and its button. */
struct Banner
{
    juce::Component* area = nullptr;
    juce::Label* message = nullptr;
    juce::TextButton* button = nullptr;
};

/** The window's Options button (the one text button among the window's own children), or
    null. */
[[nodiscard]] juce::TextButton* findOptionsButton (juce::Component& window);

/** The banner among the children of the window's content (the child beside the editor that
    holds a label and a text button); all null when there is none. */
[[nodiscard]] Banner findBanner (juce::Component& content);

/** Sets the banner's message and button text, and lays them out. */
void translateBanner (const Banner& banner);

/** Gives the banner's button the width of its text and the message the rest of the line. The
    framework's own layout gives the button 70 pixels whatever it says. */
void layOutBanner (const Banner& banner);

/** Sets the untranslated texts of an open audio settings dialog: the feedback switch, its
    label, and the buffer sizes (their milliseconds at the rate of the current device). Lets
    an empty list show its message, which the framework paints under the list's view. */
void translateSettingsDialog (juce::Component& dialog, juce::AudioDeviceManager& devices);

/** "512 Samples (10.7 ms)" in the interface language. */
[[nodiscard]] juce::String bufferSizeText (int samples, double sampleRate);

/** True when the component is the framework's audio settings dialog: a window that holds a
    device selector. */
[[nodiscard]] bool isSettingsDialog (juce::Component& component);
} // namespace StandaloneTexts
