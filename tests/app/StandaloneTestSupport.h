#pragma once

#include "FakeAudioDevice.h"
#include "app/StandaloneWindow.h"
#include "editor/ChooserTestSupport.h"
#include "editor/DisplayAtoms.h"
#include "services/Translation.h"
#include "support/MessagePump.h"
#include "tone3000/ServiceConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

/** Reaches the window's private members for the tests. */
struct StandaloneWindowTestAccess
{
    static juce::PopupMenu optionsMenu (StandaloneWindow& window) { return window.createOptionsMenu(); }
    static void choose (StandaloneWindow& window, int command) { window.optionsMenuChosen (command); }
    static juce::TextButton* optionsButton (StandaloneWindow& window) { return window.menuButton.getComponent(); }
    static StateFiles& stateFiles (StandaloneWindow& window) { return window.stateFiles; }
};

/** A disk that stalls under the state files' reads: each read waits for `release` (at most a
    minute) before it reads, also when it is told to stop, as a read blocked in the kernel
    would. Shared with the reads, which may outlive the test's scope. */
struct ReadStall
{
    juce::WaitableEvent started { true };
    juce::WaitableEvent release { true };
    std::atomic<bool> ended { false };
};

/** Reaches the state files' private members for the tests. */
struct StateFilesTestAccess
{
    /** Every read from now on stalls on `stall`. */
    static void stallReads (StateFiles& files, std::shared_ptr<ReadStall> stall)
    {
        files.reader = [stall] (const juce::File& file, StateFiles::ReadWatch& watch)
        {
            stall->started.signal();
            const bool released = stall->release.wait (60000);
            auto answer = released ? StateFiles::read (file, watch) : StateFiles::Answer { StateFiles::Outcome::cannotRead, {} };
            stall->ended = true;
            return answer;
        };
    }

    /** How long a read may give nothing before it counts as unreadable. */
    static void setStallLimit (StateFiles& files, int milliseconds) { files.stallLimitMilliseconds = milliseconds; }

    /** Holds the save thread until `release` is signalled (at most a minute). */
    static void holdSaves (StateFiles& files, std::shared_ptr<juce::WaitableEvent> release)
    {
        files.saveWorker().add ([release]
                                { release->wait (60000); });
    }
};

namespace kgmtest
{
/** The standalone window's words in one interface language, as a player reads them. */
struct StandaloneWords
{
    const char* language;
    const char* options;
    const char* menu[4]; // audio settings, save, load, reset
    const char* banner;
    const char* bannerButton;
    const char* settingsTitle;
    const char* deviceType;
    const char* output;
    const char* input;
    const char* test;
    const char* testTip;
    const char* sampleRate;
    const char* bufferSize;
    const char* bufferItem; // 256 samples at 48 kHz
    const char* outputChannels;
    const char* inputChannels;
    const char* midiInputs;
    const char* noMidiInputs;
    const char* feedback;
    const char* mute;
    const char* saveTitle;
    const char* loadTitle;
    const char* saveErrorTitle;
    const char* saveError;
    const char* loadErrorTitle;
    const char* loadError;
    const char* notAState;
    const char* ok;
    const char* fileExists;
    const char* overwrite;
    const char* channel; // the word of the channel lists' "channel 1 + 2"
    const char* settingsReset;
    const char* settingsKeptAs;   // {0}: where the damaged file is kept
    const char* settingsNotSaved; // {0}: the damaged file, left where it is
};

/** Names a test case's words by their language. */
inline void PrintTo (const StandaloneWords& words, std::ostream* stream)
{
    *stream << words.language;
}

inline const StandaloneWords standaloneWords[] = {
    { "de", "Optionen", { "Audio-/MIDI-Einstellungen …", "Aktuellen Zustand speichern …", "Gespeicherten Zustand laden …", "Auf den Grundzustand zurücksetzen" }, "Der Audioeingang ist stumm, damit keine Rückkopplung entsteht", "Einstellungen …", "Audio-/MIDI-Einstellungen", "Audiosystem:", "Ausgang:", "Eingang:", "Test", "Spielt einen Testton", "Abtastrate:", "Puffergröße:", "256 Samples (5.3 ms)", "Aktive Ausgänge:", "Aktive Eingänge:", "Aktive MIDI-Eingänge:", "(Keine MIDI-Eingänge vorhanden)", "Rückkopplung:", "Audioeingang stumm schalten", "Aktuellen Zustand speichern", "Gespeicherten Zustand laden", "Fehler beim Speichern", "In die gewählte Datei lässt sich nicht schreiben.", "Fehler beim Laden", "Die gewählte Datei lässt sich nicht lesen.", "Diese Datei ist kein gespeicherter Zustand.", "OK", "Die Datei gibt es schon", "Überschreiben", "Kanal", "Einstellungen zurückgesetzt", "Die Einstellungsdatei des Programms war beschädigt und ist nun als {0} aufbewahrt. Es gelten die Grundeinstellungen.", "Die Einstellungsdatei des Programms ({0}) ist beschädigt. Es gelten die Grundeinstellungen; sie werden nicht gespeichert." },
    { "en", "Options", { "Audio/MIDI settings …", "Save current state …", "Load a saved state …", "Reset to default state" }, "Audio input is muted to avoid a feedback loop", "Settings …", "Audio/MIDI settings", "Audio system:", "Output:", "Input:", "Test", "Plays a test tone", "Sample rate:", "Buffer size:", "256 samples (5.3 ms)", "Active outputs:", "Active inputs:", "Active MIDI inputs:", "(No MIDI inputs available)", "Feedback loop:", "Mute audio input", "Save current state", "Load a saved state", "Error while saving", "The chosen file cannot be written.", "Error while loading", "The chosen file cannot be read.", "This file is not a saved state.", "OK", "The file already exists", "Overwrite", "Channel", "Settings reset", "The program's settings file was damaged and has been kept as {0}. The default settings apply.", "The program's settings file ({0}) is damaged. The default settings apply; they will not be saved." },
    { "es", "Opciones", { "Ajustes de audio/MIDI …", "Guardar el estado actual …", "Cargar un estado guardado …", "Volver al estado inicial" }, "La entrada de audio está silenciada para evitar la realimentación", "Ajustes …", "Ajustes de audio/MIDI", "Sistema de audio:", "Salida:", "Entrada:", "Probar", "Reproduce un tono de prueba", "Frecuencia de muestreo:", "Tamaño del búfer:", "256 muestras (5.3 ms)", "Salidas activas:", "Entradas activas:", "Entradas MIDI activas:", "(No hay entradas MIDI)", "Realimentación:", "Silenciar la entrada de audio", "Guardar el estado actual", "Cargar un estado guardado", "Error al guardar", "No se puede escribir en el archivo elegido.", "Error al cargar", "No se puede leer el archivo elegido.", "Este archivo no es un estado guardado.", "Aceptar", "El archivo ya existe", "Sobrescribir", "Canal", "Ajustes restablecidos", "El archivo de ajustes del programa estaba dañado y se ha guardado como {0}. Se aplican los ajustes predeterminados.", "El archivo de ajustes del programa ({0}) está dañado. Se aplican los ajustes predeterminados; no se guardarán." },
    { "fr", "Options", { "Réglages audio/MIDI …", "Enregistrer l'état actuel …", "Charger un état enregistré …", "Revenir à l'état initial" }, "L'entrée audio est coupée pour éviter le larsen", "Réglages …", "Réglages audio/MIDI", "Système audio\u00a0:", "Sortie\u00a0:", "Entrée\u00a0:", "Tester", "Joue un son de test", "Échantillonnage\u00a0:", "Taille du tampon\u00a0:", "256 échantillons (5.3 ms)", "Sorties actives\u00a0:", "Entrées actives\u00a0:", "Entrées MIDI actives\u00a0:", "(Aucune entrée MIDI disponible)", "Larsen\u00a0:", "Couper l'entrée audio", "Enregistrer l'état actuel", "Charger un état enregistré", "Erreur d'enregistrement", "Impossible d'écrire dans le fichier choisi.", "Erreur de chargement", "Impossible de lire le fichier choisi.", "Ce fichier n'est pas un état enregistré.", "OK", "Le fichier existe déjà", "Écraser", "Canal", "Réglages réinitialisés", "Le fichier de réglages du programme était endommagé et a été conservé sous le nom {0}. Les réglages par défaut s'appliquent.", "Le fichier de réglages du programme ({0}) est endommagé. Les réglages par défaut s'appliquent\u00a0; ils ne seront pas enregistrés." },
};

/** The words of one language code. */
inline const StandaloneWords& wordsOf (const juce::String& language)
{
    for (const auto& words : standaloneWords)
        if (language == words.language)
            return words;
    return standaloneWords[1];
}

/** The newest top-level window whose class name contains `className`, or null. */
inline juce::Component* desktopWindow (const char* className)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); juce::String (typeid (*window).name()).contains (className))
            return window;
    return nullptr;
}

/** Every text a component tree holds for the eye: the texts of its visible labels and buttons,
    the items of its combo boxes and its tooltips. */
inline juce::StringArray textsIn (juce::Component& root)
{
    juce::StringArray texts;

    for (auto* label : allOf<juce::Label> (root))
        if (label->isShowing())
            texts.add (label->getText());

    for (auto* button : allOf<juce::Button> (root))
        if (button->isShowing())
            texts.addArray ({ button->getButtonText(), button->getTooltip() });

    for (auto* box : allOf<juce::ComboBox> (root))
        if (box->isShowing())
            for (int i = 0; i < box->getNumItems(); ++i)
                texts.add (box->getItemText (i));

    texts.removeEmptyStrings();
    return texts;
}

/** The standalone window in one interface language, with its settings in memory. The display
    is needed: without one the tests skip. */
class StandaloneWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << needsDisplay;

        useLanguage ("de");
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;

        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (20);
        window.reset();
        pumpMessages (1);
    }

    static void useLanguage (const char* language)
    {
        i18n::setLanguage (language);
        pumpMessages (1);
    }

    StandaloneWindow& openWindow()
    {
        window = std::make_unique<StandaloneWindow> ("NAM Kragmoor", &settings);
        window->setVisible (true);
        pumpMessages (20);
        return *window;
    }

    /** The modal window on top once one opens, or null. */
    static juce::Component* modalWindow()
    {
        pumpUntil ([]
                   { return juce::Component::getCurrentlyModalComponent() != nullptr; });
        return juce::Component::getCurrentlyModalComponent();
    }

    /** The alert on top once one opens, or null. */
    static juce::AlertWindow* openAlert()
    {
        juce::AlertWindow* box = nullptr;
        pumpUntil ([&box]
                   { return (box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; });
        return box;
    }

    /** Closes the modal window on top and waits until it is gone. */
    static void closeModal()
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            juce::Component::SafePointer<juce::Component> safe (modal);
            modal->exitModalState (0);
            pumpUntil ([&safe]
                       { return safe == nullptr || ! safe->isCurrentlyModal(); });
        }
    }

    /** Closes the dialog on top, waits until it is gone and then closes the window, whose
        devices the dialog shows until it goes. */
    void closeDialogThenWindow()
    {
        const juce::Component::SafePointer<juce::Component> dialog (juce::Component::getCurrentlyModalComponent());
        closeModal();
        EXPECT_TRUE (pumpUntil ([&dialog]
                                { return dialog == nullptr; }));
        window.reset();
        pumpMessages (20);
    }

    t3k::ScopedServiceConfig offline { []
                                       {
                                           auto config = t3k::ServiceConfig::built();
                                           config.baseUrl = "http://127.0.0.1:9";
                                           return config;
                                       }() };
    juce::PropertySet settings;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace kgmtest
