#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The contents of the editor's main menu (language, views, latency, shortcut help, the
    maker's site), built anew from the state of the moment each time it opens, and the box
    that lists the keyboard shortcuts. Message thread.
*/
struct MainMenu
{
    /** The menu's fixed item ids; 0 is a dismissed menu. */
    enum ItemId
    {
        automaticLanguage = 1,
        firstLanguage = 2, ///< 2 to 5: the languages in menu order
        browser = 10,
        tuner = 11,
        catalogue = 12,
        shortcuts = 20,
        website = 21,
        lowLatency = 30
    };

    /** What the menu shows ticked or enabled. */
    struct State
    {
        juce::String languageSetting { "auto" }; ///< "auto", "de", "en", "es" or "fr"
        int systemLanguage = 1;                  ///< the system's language index
        bool browserOpen = false;
        int browserTab = 0;
        bool tunerOpen = false;
        double sampleRate = 48000.0; ///< the processor's rate in Hz
        bool lowLatency = false;
    };

    /** The language indices of items 2 to 5, in menu order. */
    static constexpr int languageOrder[] = { 0, 1, 2, 3 };

    /** The menu for `state`. */
    [[nodiscard]] static juce::PopupMenu create (const State& state);

    /** Whether a rate in Hz runs the chain without resampling (less than 0.5 Hz from 48 kHz). */
    [[nodiscard]] static bool runsAt48k (double sampleRate) noexcept;

    /** The translated text of the shortcut box. */
    [[nodiscard]] static juce::String shortcutText();

    /** Shows the shortcut box (information icon, one "OK" button) over `associatedComponent`,
        in its look; returns at once. */
    static void showShortcutHelp (juce::Component* associatedComponent);
};
