#include "services/FrameworkTexts.h"

#include "services/Translation.h"

namespace i18n
{
// The English texts are JUCE 7.0.5's, byte for byte (its TRANS() calls in
// juce_FileBrowserComponent.cpp, juce_FileChooserDialogBox.cpp, the standalone program's
// window and the audio device selector as the program builds it, from a mended copy
// (cmake/KragmoorJuceAudioUtils.cmake), and the "OK" that AlertWindow::showMessageBoxAsync
// adds). The root names the path box lists only on Windows and macOS ("Documents", "Music",
// "Pictures", the drive names) cannot show here.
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

    // The standalone program's window (juce_StandaloneFilterWindow.h): its Options menu, the
    // state choosers with their alerts, and the title of the audio settings dialog.
    { "Audio/MIDI Settings...", "Audio-/MIDI-Einstellungen …", nullptr },
    { "Save current state...", "Aktuellen Zustand speichern …", nullptr },
    { "Load a saved state...", "Gespeicherten Zustand laden …", nullptr },
    { "Reset to default state", "Auf den Grundzustand zurücksetzen", nullptr },
    { "Save current state", "Aktuellen Zustand speichern", nullptr },
    { "Load a saved state", "Gespeicherten Zustand laden", nullptr },
    { "Error whilst saving", "Fehler beim Speichern", nullptr },
    { "Couldn't write to the specified file!", "In die gewählte Datei lässt sich nicht schreiben.", nullptr },
    { "Error whilst loading", "Fehler beim Laden", nullptr },
    { "Couldn't read from the specified file!", "Die gewählte Datei lässt sich nicht lesen.", nullptr },
    { "Audio/MIDI Settings", "Audio-/MIDI-Einstellungen", nullptr },

    // The audio settings dialog's device selector (juce_AudioDeviceSelectorComponent.cpp).
    // The control panel, reset and Bluetooth buttons show only for drivers and systems other
    // than Linux's, the advanced settings button only where a program hides those settings;
    // they are here so that no translated text of the selector is left out.
    { "Audio device type:", "Audiosystem:", nullptr },
    { "Output:", "Ausgang:", nullptr },
    { "Device:", "Gerät:", nullptr },
    { "Input:", "Eingang:", nullptr },
    { "Test", "Test", nullptr },
    { "Plays a test tone", "Spielt einen Testton", nullptr },
    { "Sample rate:", "Abtastrate:", nullptr },
    { "Audio buffer size:", "Puffergröße:", nullptr },
    { "Active output channels:", "Aktive Ausgänge:", nullptr },
    { "Active input channels:", "Aktive Eingänge:", nullptr },
    { "(no audio output channels found)", "(keine Audioausgänge gefunden)", nullptr },
    { "(no audio input channels found)", "(keine Audioeingänge gefunden)", nullptr },
    { "Active MIDI inputs:", "Aktive MIDI-Eingänge:", nullptr },
    { "No MIDI inputs available", "Keine MIDI-Eingänge vorhanden", nullptr },
    { "MIDI Output:", "MIDI-Ausgang:", nullptr },
    { "none", "kein Gerät", nullptr },
    { "Error when trying to open audio device!", "Das Audiogerät lässt sich nicht öffnen.", nullptr },
    { "Show advanced settings...", "Erweiterte Einstellungen zeigen …", nullptr },
    { "Control Panel", "Bedienfeld", nullptr },
    { "Opens the device's own control panel", "Öffnet das Bedienfeld des Geräts", nullptr },
    { "Reset Device", "Gerät zurücksetzen", nullptr },
    { "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel", "Setzt das Audio-Interface zurück – manchmal nötig, nachdem im Bedienfeld des Geräts etwas geändert wurde", nullptr },
    { "Bluetooth MIDI", "Bluetooth-MIDI", nullptr },
    { "Scan for bluetooth MIDI devices", "Nach Bluetooth-MIDI-Geräten suchen", nullptr },
    // The word before the numbers in the channel lists of ALSA devices ("channel 1 + 2"),
    // which JUCE writes untranslated and our mended copy of the selector translates.
    { "channel", "Kanal", nullptr },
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
