#include "services/FrameworkTexts.h"

#include "services/Translation.h"

namespace i18n
{
// The English texts are JUCE 7.0.5's, byte for byte (its TRANS() calls in
// juce_FileBrowserComponent.cpp and juce_FileChooserDialogBox.cpp, and the "OK" that
// AlertWindow::showMessageBoxAsync adds). The root names the path box lists only on Windows
// and macOS ("Documents", "Music", "Pictures", the drive names) cannot show here.
const FrameworkText frameworkTexts[] = {
    // The file list and its name box.
    { "file:", "Datei:", nullptr },
    { "Open", "Öffnen", nullptr },
    { "Save", "Speichern", nullptr },
    { "Choose", "Wählen", nullptr },
    { "Go up to parent directory", "Ordner hoch", nullptr },
    { "Home folder", "Benutzerordner", nullptr },
    { "Desktop", "Schreibtisch", nullptr },
    // The dialog's buttons and the box that names a new folder.
    { "Cancel", "Abbrechen", nullptr },
    { "New Folder", "Neuer Ordner", nullptr },
    { "Please enter the name for the folder", "Bitte einen Namen für den Ordner eingeben", nullptr },
    { "Create Folder", "Ordner anlegen", nullptr },
    { "Couldn't create the folder!", "Der Ordner lässt sich nicht anlegen.", nullptr },
    { "OK", "OK", nullptr },
    // The question before a file is overwritten.
    { "File already exists", "Die Datei gibt es schon", nullptr },
    { "There's already a file called: FLNM", "Diese Datei gibt es schon: {0}", "FLNM" },
    { "Are you sure you want to overwrite it?", "Soll sie überschrieben werden?", nullptr },
    { "Overwrite", "Überschreiben", nullptr },
};

const std::size_t numFrameworkTexts = sizeof (frameworkTexts) / sizeof (frameworkTexts[0]);

namespace
{
/** A text as a quoted string of the framework's translation format, which reads \" and \n
    inside quotes (and nothing else: a backslash would be taken as it stands). */
juce::String quoted (const juce::String& text)
{
    jassert (! text.containsChar ('\\')); // the format has no escape for a backslash
    return "\"" + text.replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
}
} // namespace

std::unique_ptr<juce::LocalisedStrings> frameworkTranslations (int language)
{
    // The framework builds its sets only from text in its translation format.
    juce::String text;

    for (std::size_t i = 0; i < numFrameworkTexts; ++i)
    {
        const auto& entry = frameworkTexts[i];
        auto translated = trIn (entry.germanKey, language);

        if (entry.marker != nullptr)
            translated = translated.replace ("{0}", entry.marker);

        text << quoted (juce::String::fromUTF8 (entry.english)) << " = " << quoted (translated) << "\n";
    }

    return std::make_unique<juce::LocalisedStrings> (text, false);
}

void installFrameworkTranslations (int language)
{
    // The framework takes ownership of the set and deletes the one it replaces.
    juce::LocalisedStrings::setCurrentMappings (frameworkTranslations (language).release());
}
} // namespace i18n
