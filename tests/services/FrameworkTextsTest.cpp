#include "services/FrameworkTexts.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

constexpr const char* languageCodes[] = { "de", "en", "es", "fr" };

/** The table's row of a German key, or -1. */
int rowOf (const char* key)
{
    for (int row = 0; row < i18n::tableSize(); ++row)
        if (std::string (i18n::tableCell (row, 0)) == key)
            return row;
    return -1;
}

TEST (FrameworkTexts, EveryTextHasAKeyOfTheTableWithAllFourLanguages)
{
    ASSERT_GT (i18n::numFrameworkTexts, 0u);
    std::set<std::string> english;

    for (std::size_t i = 0; i < i18n::numFrameworkTexts; ++i)
    {
        const auto& text = i18n::frameworkTexts[i];
        SCOPED_TRACE (text.english);
        EXPECT_TRUE (english.insert (text.english).second);

        const int row = rowOf (text.germanKey);
        ASSERT_GE (row, 0) << text.germanKey;

        for (int language = 0; language < 4; ++language)
        {
            const std::string cell = i18n::tableCell (row, language);
            EXPECT_FALSE (cell.empty());
            // The framework puts its file name where the key has its placeholder.
            EXPECT_EQ (cell.find ("{0}") != std::string::npos, text.marker != nullptr) << cell;
        }

        if (text.marker != nullptr)
        {
            EXPECT_NE (std::string (text.english).find (text.marker), std::string::npos);
        }
    }
}

TEST (FrameworkTexts, EachLanguageMapsEveryTextToItsKeysTranslation)
{
    for (int language = 0; language < 4; ++language)
    {
        const auto set = i18n::frameworkTranslations (language);
        ASSERT_NE (set, nullptr);
        EXPECT_EQ (set->getMappings().size(), (int) i18n::numFrameworkTexts);

        for (std::size_t i = 0; i < i18n::numFrameworkTexts; ++i)
        {
            const auto& text = i18n::frameworkTexts[i];
            auto expected = i18n::trIn (text.germanKey, language);
            if (text.marker != nullptr)
                expected = expected.replace ("{0}", text.marker);

            EXPECT_EQ (set->translate (utf8 (text.english)), expected) << languageCodes[language] << ": " << text.english;
        }
    }
}

TEST (FrameworkTexts, GivenTextsInEveryLanguage)
{
    const struct
    {
        const char* english;
        const char* cells[4];
    } rows[] = {
        { "Cancel", { "Abbrechen", "Cancel", "Cancelar", "Annuler" } },
        { "file:", { "Datei:", "File:", "Archivo:", "Fichier\u00a0:" } },
        { "Open", { "Öffnen", "Open", "Abrir", "Ouvrir" } },
        { "Save", { "Speichern", "Save", "Guardar", "Enregistrer" } },
        { "New Folder", { "Neuer Ordner", "New folder", "Carpeta nueva", "Nouveau dossier" } },
        { "Home folder", { "Benutzerordner", "Home folder", "Carpeta personal", "Dossier personnel" } },
        { "There's already a file called: FLNM", { "Diese Datei gibt es schon: FLNM", "There is already a file called: FLNM", "Ya existe un archivo llamado: FLNM", "Il existe déjà un fichier nommé\u00a0: FLNM" } },
        { "Couldn't create the folder!", { "Der Ordner lässt sich nicht anlegen.", "The folder cannot be created.", "No se puede crear la carpeta.", "Impossible de créer le dossier." } },
        { "Audio/MIDI Settings", { "Audio-/MIDI-Einstellungen", "Audio/MIDI settings", "Ajustes de audio/MIDI", "Réglages audio/MIDI" } },
        { "Output:", { "Ausgang:", "Output:", "Salida:", "Sortie\u00a0:" } },
        { "Audio buffer size:", { "Puffergröße:", "Buffer size:", "Tamaño del búfer:", "Taille du tampon\u00a0:" } },
        { "none", { "kein Gerät", "none", "ninguno", "aucun" } },
        { "Error whilst loading", { "Fehler beim Laden", "Error while loading", "Error al cargar", "Erreur de chargement" } },
        { "channel", { "Kanal", "Channel", "Canal", "Canal" } },
    };

    for (int language = 0; language < 4; ++language)
    {
        const auto set = i18n::frameworkTranslations (language);

        for (const auto& row : rows)
            EXPECT_EQ (set->translate (row.english), utf8 (row.cells[language])) << languageCodes[language];
    }
}

TEST (FrameworkTexts, TheFrameworkSpeaksTheLanguageThatIsSet)
{
    i18n::setLanguage ("es");
    EXPECT_EQ (juce::translate ("Open"), "Abrir");
    EXPECT_EQ (TRANS ("There's already a file called: FLNM").replace ("FLNM", "/x/Mine.krag"), "Ya existe un archivo llamado: /x/Mine.krag");

    // A text of the framework that we do not map stays as the framework writes it.
    EXPECT_EQ (juce::translate ("Auto-size all columns"), "Auto-size all columns");

    // The standalone window's texts and those of its audio settings dialog follow too.
    EXPECT_EQ (juce::translate ("Audio/MIDI Settings..."), "Ajustes de audio/MIDI …");
    EXPECT_EQ (juce::translate ("Sample rate:"), "Frecuencia de muestreo:");

    i18n::setLanguage ("de");
    EXPECT_EQ (juce::translate ("Open"), utf8 ("Öffnen"));
    i18n::setLanguage ("en");
    EXPECT_EQ (juce::translate ("New Folder"), "New folder");
}

TEST (FrameworkTexts, TheFirstUseOfTheLanguageSetsTheFrameworksToo)
{
    {
        auto settings = openSettings();
        settings->setValue ("language", "fr");
    }

    EXPECT_EQ (i18n::currentLanguage(), 3);
    EXPECT_EQ (juce::translate ("Save"), "Enregistrer");
}

/** The literal texts of every TRANS ("…") in a source file of the framework. */
std::set<std::string> translatedLiterals (const juce::File& source)
{
    std::set<std::string> found;
    const auto text = source.loadFileAsString();

    for (int at = text.indexOf ("TRANS"); at >= 0; at = text.indexOf (at + 5, "TRANS"))
    {
        auto rest = text.substring (at + 5).trimStart();
        if (! rest.startsWithChar ('('))
            continue;

        rest = rest.substring (1).trimStart();
        if (! rest.startsWithChar ('"'))
            continue;

        found.insert (rest.substring (1).upToFirstOccurrenceOf ("\"", false, false).toStdString());
    }

    return found;
}

// Guards against a change of the framework: every text its file dialogs can show on this
// platform is mapped, and so is every translated text of the standalone window and its audio
// device selector; every mapped text is one of them.
TEST (FrameworkTexts, EveryTextOfTheFrameworksDialogsIsMapped)
{
    const juce::File modules (KGM_JUCE_MODULES_DIR);
    const auto folder = modules.getChildFile ("juce_gui_basics/filebrowser");
    ASSERT_TRUE (folder.isDirectory()) << folder.getFullPathName();

    std::set<std::string> shown;
    for (auto* name : { "juce_FileBrowserComponent.cpp", "juce_FileChooserDialogBox.cpp" })
    {
        const auto literals = translatedLiterals (folder.getChildFile (name));
        EXPECT_FALSE (literals.empty()) << name;
        shown.insert (literals.begin(), literals.end());
    }

    // The button of the message box that reports a folder that could not be made.
    const auto alertTexts = translatedLiterals (modules.getChildFile ("juce_gui_basics/windows/juce_AlertWindow.cpp"));
    ASSERT_EQ (alertTexts.count ("OK"), 1u);
    shown.insert ("OK");

    // Root names that the path box lists on Windows and macOS only.
    for (auto* elsewhere : { "Hard Drive", "CD/DVD drive", "Documents", "Music", "Pictures" })
        EXPECT_EQ (shown.erase (elsewhere), 1u) << elsewhere;

    // The device selector as the program compiles it: the mended copy, which translates the
    // word in the channel names of ALSA devices too.
    const juce::File mendedAudioUtils (KGM_JUCE_AUDIO_UTILS_MODULES_DIR);
    for (const auto& file : { modules.getChildFile ("juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h"), mendedAudioUtils.getChildFile ("juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp") })
    {
        const auto literals = translatedLiterals (file);
        EXPECT_GE (literals.size(), 10u) << file.getFullPathName();
        shown.insert (literals.begin(), literals.end());
    }
    EXPECT_EQ (shown.count ("channel"), 1u);

    std::set<std::string> mapped;
    for (std::size_t i = 0; i < i18n::numFrameworkTexts; ++i)
        mapped.insert (i18n::frameworkTexts[i].english);

    EXPECT_EQ (mapped, shown);
}
} // namespace
