#pragma once

#include "tone3000/Tone.h"

#include <juce_graphics/juce_graphics.h>

/** Display texts of a catalogue tone's raw values, and its picture, shared by the TONE3000
    grid, its detail view and the panel. Message thread (they use the interface font). */

/** True when the program can load the tone: its format is exactly "nam" or exactly "ir". */
[[nodiscard]] bool isLoadableTone (const t3k::Tone& tone);

/** The licence key as shown: "t3k" is "TONE3000", "cco" and "cc0" are "CC0", any other key in
    capitals. Not translated. */
[[nodiscard]] juce::String licenseLabel (const juce::String& licenseKey);

/** The tone's format as shown: "NAM", "IR", "AIDA-X", "Proteus", "Snapshot", any other format
    in capitals. Not translated. */
[[nodiscard]] juce::String formatLabel (const t3k::Tone& tone);

/** The translated count of the tone's files: impulse responses for an "ir" tone ("1 IR",
    "{0} IRs"), models for every other ("1 Modell", "{0} Modelle"). */
[[nodiscard]] juce::String countLabel (const t3k::Tone& tone);

/** `text` in capitals, German umlauts and the accented vowels the gear labels use included,
    whatever the C library's locale knows. */
[[nodiscard]] juce::String toDisplayCapitals (const juce::String& text);

/** Draws a tone's picture into `area`, clipped to a rounded rectangle of `cornerRadius`,
    scaled to cover it. Without a picture (none, not fetched yet, or failed) it draws a
    gradient placeholder with the gear's label in capitals instead; it never waits. */
void drawTonePicture (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area, const juce::String& gearKey, float cornerRadius);
