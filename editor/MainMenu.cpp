/*
 * Builds the editor's main popup menu afresh from a State snapshot, and shows the
 * keyboard-shortcut box. create() adds four sections in a fixed order: language, view, latency,
 * then help and the website. Each item carries an ItemId, and the owner acts on the id that comes
 * back. The shortcut text is translated as one whole entry and shown in an asynchronous message
 * box.
 */
#include "editor/MainMenu.h"

#include "services/Translation.h"

juce::PopupMenu MainMenu::create (const State& state)
{
    juce::PopupMenu menu;

    menu.addSectionHeader (i18n::tr ("Sprache"));
    menu.addItem (automaticLanguage,
                  i18n::trFormat ("Automatisch (wie das System: {0})", { i18n::languageName (state.systemLanguage) }),
                  true,
                  state.languageSetting == "auto");

    // Ids follow the menu position, not the language index: position 2 gets id firstLanguage + 2 =
    // 4. An item is ticked only when its code equals languageSetting, so "auto" ticks just the
    // automatic item.
    for (int position = 0; position < (int) std::size (languageOrder); ++position)
    {
        const int language = languageOrder[position];
        menu.addItem (firstLanguage + position, i18n::languageName (language), true, state.languageSetting == i18n::languageCode (language));
    }

    // The catalogue counts as shown only with the browser open on tab 1; an open browser on tab 0
    // ticks Browser alone.
    const bool catalogueShown = state.browserOpen && state.browserTab == 1;

    menu.addSectionHeader (i18n::tr ("Ansicht"));
    menu.addItem (browser, i18n::tr ("Browser"), true, state.browserOpen);
    menu.addItem (catalogue, i18n::tr ("TONE3000-Katalog"), true, catalogueShown);
    menu.addItem (tuner, i18n::tr ("Stimmgerät"), true, state.tunerOpen);

    menu.addSectionHeader (i18n::tr ("Latenz"));
    // At 48 kHz the item stays in the menu but is disabled and unticked, whatever state.lowLatency
    // says.
    if (runsAt48k (state.sampleRate))
        menu.addItem (lowLatency, i18n::tr ("Bei 48 kHz: keine Latenz"), false, false);
    else
        menu.addItem (lowLatency, i18n::tr ("Niedrige Latenz (kürzerer Umrechnungsfilter)"), true, state.lowLatency);

    menu.addSeparator();
    menu.addItem (shortcuts, i18n::tr ("Tastenkürzel …"));
    menu.addItem (website, i18n::tr ("Velmira Soft im Netz"));
    return menu;
}

bool MainMenu::runsAt48k (double sampleRate) noexcept
{
    // With a tolerance of 0.5 Hz, 48000.3 counts as 48 kHz, while 48000.5 does not, because the
    // test is strictly less than.
    return std::abs (sampleRate - 48000.0) < 0.5;
}

juce::String MainMenu::shortcutText()
{
    // One entry of the translation table: the whole box is translated as one text.
    return i18n::tr ("↑ ↓  vorige/nächste Datei im Ordner des gewählten Blocks\n"
                     "← →  anderen Block wählen\n"
                     "Leertaste  Block ein/aus\n"
                     "T  Stimmgerät, Esc schließt es\n"
                     "\n"
                     "Regler: Mausrad und Ziehen, Doppelklick setzt zurück.");
}

void MainMenu::showShortcutHelp (juce::Component* associatedComponent)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, i18n::tr ("Tastenkürzel"), shortcutText(), {}, associatedComponent);
}
