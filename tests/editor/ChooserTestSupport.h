#pragma once

#include "editor/ComponentSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace kgmtest
{
/** The dialog of the chooser that is open now (the modal window on top), or null. */
inline juce::FileChooserDialogBox* openChooserDialog()
{
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
}

/** The components of one kind anywhere below `parent`, in the order of the children. */
template <typename Kind>
std::vector<Kind*> allOf (juce::Component& parent)
{
    return ComponentSearch::allBelow<Kind> (parent);
}

/** What a chooser's dialog shows, read from its components as a player reads the screen. */
struct ChooserTexts
{
    juce::String title;
    juce::String action; // the button that takes the choice
    juce::String cancel;
    juce::String newFolder; // empty while the button is hidden
    juce::String nameLabel; // left of the name box
    juce::String upTooltip;
    juce::StringArray places; // the path box's entries
};

inline ChooserTexts textsOf (juce::FileChooserDialogBox& dialog)
{
    ChooserTexts texts;
    texts.title = dialog.getName();

    // The dialog's own buttons, in the order it makes them: take, cancel, new folder.
    std::vector<juce::TextButton*> buttons;
    for (auto* child : dialog.getContentComponent()->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);

    if (buttons.size() == 3)
    {
        texts.action = buttons[0]->getButtonText();
        texts.cancel = buttons[1]->getButtonText();
        texts.newFolder = buttons[2]->isVisible() ? buttons[2]->getButtonText() : juce::String();
    }

    for (auto* label : allOf<juce::Label> (dialog))
        if (dynamic_cast<juce::TextEditor*> (label->getAttachedComponent()) != nullptr)
            texts.nameLabel = label->getText();

    for (auto* button : allOf<juce::DrawableButton> (dialog))
        texts.upTooltip = button->getTooltip();

    for (auto* box : allOf<juce::ComboBox> (dialog))
        for (int i = 0; i < box->getNumItems(); ++i)
            texts.places.add (box->getItemText (i));

    return texts;
}

/** The words a chooser's dialog shows in one interface language. */
struct ChooserWords
{
    const char* language;
    const char* open;
    const char* save;
    const char* cancel;
    const char* newFolder;
    const char* fileLabel;
    const char* folderLabel;
    const char* up;
    const char* home;
    const char* desktop;
};

/** Names a test case's words by their language. */
inline void PrintTo (const ChooserWords& words, std::ostream* stream)
{
    *stream << words.language;
}

inline const ChooserWords chooserWords[] = {
    { "de", "Öffnen", "Speichern", "Abbrechen", "Neuer Ordner", "Datei:", "Ordner:", "Ordner hoch", "Benutzerordner", "Schreibtisch" },
    { "en", "Open", "Save", "Cancel", "New folder", "File:", "Folder:", "Parent folder", "Home folder", "Desktop" },
    { "es", "Abrir", "Guardar", "Cancelar", "Carpeta nueva", "Archivo:", "Carpeta:", "Carpeta superior", "Carpeta personal", "Escritorio" },
    { "fr", "Ouvrir", "Enregistrer", "Annuler", "Nouveau dossier", "Fichier\u00a0:", "Dossier\u00a0:", "Dossier parent", "Dossier personnel", "Bureau" },
};

/** Text from a UTF-8 literal, as the tables above hold them. */
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** Expects every text of a dialog but its title in one language: `action`, `newFolder` (empty
    when the button is hidden) and `nameLabel` are the ones that differ between kinds of chooser. */
inline void expectDialogWords (const ChooserTexts& texts, const ChooserWords& words, const char* action, const char* newFolder, const char* nameLabel)
{
    EXPECT_EQ (texts.action, utf8 (action));
    EXPECT_EQ (texts.cancel, utf8 (words.cancel));
    EXPECT_EQ (texts.newFolder, utf8 (newFolder));
    EXPECT_EQ (texts.nameLabel, utf8 (nameLabel));
    EXPECT_EQ (texts.upTooltip, utf8 (words.up));
    EXPECT_TRUE (texts.places.contains (utf8 (words.home))) << texts.places.joinIntoString ("|");
    EXPECT_TRUE (texts.places.contains (utf8 (words.desktop))) << texts.places.joinIntoString ("|");
}
} // namespace kgmtest
