#include "ChooserTestSupport.h"
#include "EditorTestSupport.h"

#include "browser/PathCompare.h"
#include "editor/MainMenu.h"
#include "editor/PresetList.h"
#include "editor/PresetScanner.h"
#include "services/BackgroundWriter.h"
#include "services/SharedSettings.h"
#include "services/SystemBrowser.h"
#include "support/FileSizeLimit.h"
#include "support/RawFileName.h"
#include "support/ScopedVariable.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
namespace
{
juce::AlertWindow* openAlert()
{
    pumpUntil ([]
               { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
    for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (i)))
            return alert;
    return nullptr;
}

/** The buttons of a message box, in their order. */
std::vector<juce::TextButton*> buttonsOf (juce::AlertWindow& alert)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);
    return buttons;
}

void writePreset (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<Kragmoor kragmoorPreset=\"1\"><Chain/></Kragmoor>");
}

/** The texts of the open menu's entries, as the menu tells assistive technology; nothing when
    no menu is open. */
juce::StringArray openMenuTexts()
{
    juce::StringArray texts;
    auto* menu = dynamic_cast<juce::Component*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));

    if (menu == nullptr)
        return texts;

    std::function<void (juce::Component&)> collect = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
                texts.add (handler->getTitle());

            collect (*child);
        }
    };

    collect (*menu);
    return texts;
}

/** Presses the open menu's entry with the text `text`, as assistive technology does; false
    when there is no such entry or it cannot be chosen (a disabled one). */
bool pressOpenMenuItem (const juce::String& text)
{
    auto* menu = dynamic_cast<juce::Component*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    juce::AccessibilityHandler* found = nullptr;

    std::function<void (juce::Component&)> find = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                found = handler;

            find (*child);
        }
    };

    if (menu != nullptr)
        find (*menu);

    return found != nullptr && found->getActions().invoke (juce::AccessibilityActionType::press);
}
} // namespace

class MainMenuTest : public EditorTest
{
protected:
    juce::StringArray items() { return describe (Access::mainMenu (*editor)); }

    /** As a host does: the rate first, then the prepare call. */
    void prepare (double rate)
    {
        processor.setRateAndBufferSizeDetails (rate, 512);
        processor.prepareToPlay (rate, 512);
    }
};

TEST_F (MainMenuTest, ListsLanguagesViewsLatencyAndHelpInOrder)
{
    openEditor();
    prepare (48000.0);

    const juce::StringArray expected {
        "# " + i18n::tr ("Sprache"),
        "1|" + i18n::trFormat ("Automatisch (wie das System: {0})", { i18n::languageName (i18n::systemLanguage()) }) + "||on",
        "2|Deutsch|x|on",
        "3|English||on",
        juce::String::fromUTF8 ("4|Español||on"),
        juce::String::fromUTF8 ("5|Français||on"),
        "# " + i18n::tr ("Ansicht"),
        "10|Browser||on",
        "12|TONE3000-Katalog||on",
        juce::String::fromUTF8 ("11|Stimmgerät||on"),
        "# " + i18n::tr ("Latenz"),
        "30|Bei 48 kHz: keine Latenz||off",
        "---",
        juce::String::fromUTF8 ("20|Tastenkürzel …||on"),
        "21|Velmira Soft im Netz||on",
    };
    EXPECT_EQ (items(), expected);
}

TEST_F (MainMenuTest, AutomaticNamesTheSystemLanguageAndChoosingGermanTurnsTheWindowGerman)
{
    ScopedVariable language ("LANGUAGE", "fr");
    i18n::setLanguage ("auto");
    pumpMessages (5);
    auto& window = openEditor();

    auto lines = items();
    EXPECT_EQ (lines[1], "1|" + i18n::trFormat ("Automatisch (wie das System: {0})", { juce::String::fromUTF8 ("Français") }) + "|x|on");
    for (int i = 2; i <= 5; ++i)
        EXPECT_FALSE (lines[i].contains ("|x|")) << lines[i];
    EXPECT_NE (Access::filesTab (window).getButtonText(), "Dateien");

    Access::chooseMainMenuItem (window, 2);
    EXPECT_TRUE (pumpUntil ([&]
                            { return Access::filesTab (window).getButtonText() == "Dateien"; }));
    EXPECT_EQ (i18n::languageSetting(), "de");
    lines = items();
    EXPECT_EQ (lines[2], "2|Deutsch|x|on");
    EXPECT_FALSE (lines[1].contains ("|x|"));
}

// A language chosen while the settings cannot be written (a full disk; here a file-size limit
// while the writer writes) holds for this run: the window and the menu show it, and the status
// line says in that language that it could not be saved, also once the window is translated.
// The stored language stays the earlier one, which the next start comes up in.
class LanguageThatCannotBeSaved : public MainMenuTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (LanguageThatCannotBeSaved, SaysSoInTheNewLanguageWhichTheMenuTicks)
{
    const int language = GetParam();
    const auto earlier = juce::String (language == 1 ? "de" : "en");
    const auto item = MainMenu::firstLanguage + (int) (std::find (std::begin (MainMenu::languageOrder), std::end (MainMenu::languageOrder), language) - std::begin (MainMenu::languageOrder));

    i18n::setLanguage (earlier);
    auto& window = openEditor();
    ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (eventWaitMilliseconds));
    const auto stored = bytesIn (getSharedSettingsFile());

    {
        const ScopedFileSizeLimit full (0);
        ASSERT_TRUE (full.isSet());
        Access::chooseMainMenuItem (window, item);
        ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (eventWaitMilliseconds));
    }

    const auto expected = i18n::trIn ("Konnte nicht speichern: {0}", language).replace ("{0}", getSharedSettingsFile().getFullPathName());
    EXPECT_TRUE (pumpUntil ([&]
                            { return processor.getStatus() == expected
                                     && Access::filesTab (window).getButtonText() == i18n::trIn ("Dateien", language); }))
        << processor.getStatus();

    // The window's translation, asked for before the failure came, leaves it standing.
    EXPECT_TRUE (pumpPostedMessages());
    EXPECT_EQ (processor.getStatus(), expected);
    EXPECT_TRUE (processor.statusIsError.load());
    EXPECT_TRUE (pumpUntil ([&]
                            { return Access::content (window).statusText == expected; }));

    // Lines 1 to 5 are the items 1 to 5: automatic, then the languages.
    const auto lines = items();
    for (int line = MainMenu::automaticLanguage; line <= MainMenu::firstLanguage + 3; ++line)
        EXPECT_EQ (lines[line].contains ("|x|"), line == item) << lines[line];
    EXPECT_EQ (i18n::languageSetting(), i18n::languageCode (language));

    EXPECT_TRUE (bytesIn (getSharedSettingsFile()) == stored) << "the settings file changed";
    EXPECT_EQ (openSettings()->getValue ("language"), earlier);
}

INSTANTIATE_TEST_SUITE_P (Languages, LanguageThatCannotBeSaved, ::testing::Values (0, 1, 2, 3), [] (const auto& testInfo)
                          { return i18n::languageCode (testInfo.param).toStdString(); });

// Once the disk has room again, the next language chosen is saved, and so the error of the one
// that could not be saved is untrue: it goes, and the status line reads the ready text in the
// language chosen. So too when the choice is one the settings hold already (the stored language
// chosen once more after a failure). The choice that failed never comes back.
class LanguageSavedAfterAFailure : public MainMenuTest, public ::testing::WithParamInterface<int>
{
protected:
    static int itemOf (int language)
    {
        return MainMenu::firstLanguage + (int) (std::find (std::begin (MainMenu::languageOrder), std::end (MainMenu::languageOrder), language) - std::begin (MainMenu::languageOrder));
    }
};

TEST_P (LanguageSavedAfterAFailure, ClearsTheErrorAndTheStatusLineReadsReadyInIt)
{
    const int language = GetParam();
    const auto earlier = juce::String (language == 1 ? "de" : "en");
    const int failing = language == 3 ? 2 : 3; // neither the earlier language nor this one

    i18n::setLanguage (earlier);
    auto& window = openEditor();
    ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (eventWaitMilliseconds));

    const auto chooseOnAFullDisk = [&] (int chosen)
    {
        {
            const ScopedFileSizeLimit full (0);
            ASSERT_TRUE (full.isSet());
            Access::chooseMainMenuItem (window, itemOf (chosen));
            ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (eventWaitMilliseconds));
        }

        const auto unsaved = i18n::trIn ("Konnte nicht speichern: {0}", chosen).replace ("{0}", getSharedSettingsFile().getFullPathName());
        EXPECT_TRUE (pumpUntil ([&]
                                { return processor.getStatus() == unsaved && processor.statusIsError.load(); }))
            << processor.getStatus();
    };

    const auto ready = i18n::trIn ("Bereit – .nam-Modelle und IRs ins Fenster ziehen oder im Browser wählen", language);
    const auto chooseAndSeeItSaved = [&]
    {
        Access::chooseMainMenuItem (window, itemOf (language));
        ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (eventWaitMilliseconds));
        EXPECT_TRUE (pumpUntil ([&]
                                { return processor.getStatus() == ready && ! processor.statusIsError.load()
                                         && Access::content (window).statusText == ready
                                         && Access::filesTab (window).getButtonText() == i18n::trIn ("Dateien", language); }))
            << processor.getStatus();
        EXPECT_EQ (openSettings()->getValue ("language"), i18n::languageCode (language));
    };

    {
        SCOPED_TRACE ("another language");
        chooseOnAFullDisk (failing);
        chooseAndSeeItSaved();
    }

    {
        SCOPED_TRACE ("the stored language once more");
        chooseOnAFullDisk (language);
        chooseAndSeeItSaved();
    }

    // Nothing that was asked for before comes back later.
    EXPECT_TRUE (pumpPostedMessages());
    EXPECT_EQ (processor.getStatus(), ready);
    EXPECT_EQ (i18n::languageSetting(), i18n::languageCode (language));
}

INSTANTIATE_TEST_SUITE_P (Languages, LanguageSavedAfterAFailure, ::testing::Values (0, 1, 2, 3), [] (const auto& testInfo)
                          { return i18n::languageCode (testInfo.param).toStdString(); });

TEST_F (MainMenuTest, TheLatencyItemFollowsTheSampleRate)
{
    openEditor();

    for (double rate : { 48000.0, 48000.4, 47999.6 })
    {
        prepare (rate);
        EXPECT_EQ (items()[11], "30|Bei 48 kHz: keine Latenz||off") << rate;
    }

    prepare (44100.0);
    const auto lowLatencyText = juce::String ("30|") + i18n::tr ("Niedrige Latenz (kürzerer Umrechnungsfilter)");
    EXPECT_EQ (items()[11], lowLatencyText + "||on");

    const int latencyBefore = processor.engine.latency.load();
    Access::chooseMainMenuItem (*editor, MainMenu::lowLatency);
    EXPECT_TRUE (processor.engine.isLowLatency());
    EXPECT_EQ (items()[11], lowLatencyText + "|x|on");
    EXPECT_LT (processor.engine.latency.load(), latencyBefore);

    Access::chooseMainMenuItem (*editor, MainMenu::lowLatency);
    EXPECT_FALSE (processor.engine.isLowLatency());
}

TEST_F (MainMenuTest, ViewItemsOpenAndCloseTheColumnAndTheTuner)
{
    auto& window = openEditor();

    Access::chooseMainMenuItem (window, MainMenu::browser);
    EXPECT_TRUE (processor.getView().browser);
    EXPECT_EQ (processor.getView().browserTab, 0);
    EXPECT_TRUE (items()[7].contains ("|x|"));
    EXPECT_FALSE (items()[8].contains ("|x|"));

    // The catalogue item switches an open file column to the TONE3000 tab, then closes it.
    Access::chooseMainMenuItem (window, MainMenu::catalogue);
    EXPECT_TRUE (processor.getView().browser);
    EXPECT_EQ (processor.getView().browserTab, 1);
    EXPECT_NE (Access::catalogue (window), nullptr);
    EXPECT_TRUE (items()[8].contains ("|x|"));

    Access::chooseMainMenuItem (window, MainMenu::catalogue);
    EXPECT_FALSE (processor.getView().browser);

    // "Browser" closes the column whatever its tab.
    Access::chooseMainMenuItem (window, MainMenu::catalogue);
    Access::chooseMainMenuItem (window, MainMenu::browser);
    EXPECT_FALSE (processor.getView().browser);

    Access::chooseMainMenuItem (window, MainMenu::tuner);
    EXPECT_NE (Access::tuner (window), nullptr);
    EXPECT_TRUE (items()[9].contains ("|x|"));
    Access::chooseMainMenuItem (window, MainMenu::tuner);
    EXPECT_EQ (Access::tuner (window), nullptr);
}

TEST_F (MainMenuTest, ShortcutBoxListsTheKeys)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();
    Access::chooseMainMenuItem (window, MainMenu::shortcuts);

    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), juce::String::fromUTF8 ("Tastenkürzel"));
    EXPECT_EQ ((int) buttonsOf (*alert).size(), 1);
    EXPECT_EQ (juce::StringArray::fromLines (MainMenu::shortcutText()).size(), 6);
    EXPECT_TRUE (MainMenu::shortcutText().startsWith (juce::String::fromUTF8 ("↑ ↓  vorige/nächste Datei")));
    alert->exitModalState (0);
    pumpMessages (20);
}

TEST_F (MainMenuTest, TheMakersPageOpensInTheSystemBrowser)
{
    auto& window = openEditor();
    const auto folder = TestEnvironment::root().getChildFile ("launcher");
    folder.createDirectory();
    const auto log = folder.getChildFile ("opened.txt");
    const auto script = folder.getChildFile ("open.sh");
    script.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + log.getFullPathName() + "'\n", false, false, "\n");
    script.setExecutePermission (true);
    SystemBrowser::setLauncher (script.getFullPathName());

    // The launcher runs on its own: wait for what it wrote.
    Access::chooseMainMenuItem (window, MainMenu::website);
    EXPECT_TRUE (pumpUntil ([&]
                            { return log.loadFileAsString().isNotEmpty(); }));
    EXPECT_EQ (log.loadFileAsString(), MakerLink::address());
    EXPECT_TRUE (MakerLink::address().startsWith ("https://"));
    EXPECT_EQ (Access::makerLink (window).getTooltip(), MakerLink::address().fromFirstOccurrenceOf ("://", false, false));

    SystemBrowser::setLauncher ("xdg-open");
}

//==============================================================================
class PresetMenuTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        folder = getPresetFolder();
        folder.deleteRecursively();
    }

    juce::StringArray presetItems()
    {
        return describe (Access::presetMenu (*editor, PresetList::find (folder)));
    }

    /** Saves as the save dialog does with `chosen` (no file there yet) and runs the message
        loop until the processor's answer reached the window. */
    void saveThroughWindow (const juce::File& chosen)
    {
        processor.setStatus ("-", false);
        Access::savePresetTo (*editor, chosen);
        EXPECT_TRUE (pumpUntil ([&]
                                { return processor.getStatus() != "-"; }))
            << chosen.getFullPathName();
    }

    /** Puts the window on the screen and waits until the program holds the keyboard focus:
        the framework closes a pop-up menu at once while another program has it. */
    static void showOnScreen (juce::Component& window)
    {
        window.setVisible (true);
        window.addToDesktop (0);
        window.toFront (true);
        EXPECT_TRUE (pumpUntil ([]
                                { return juce::Process::isForegroundProcess(); }));
    }

    /** Runs the message loop until the window's scanner holds a list of the preset folder
        (the window scans it when it opens); false when none came within the timeout. */
    [[nodiscard]] bool hasScanned (int timeoutMilliseconds = 30000)
    {
        auto& scanner = Access::presetScanner (*editor);
        return pumpUntil ([&]
                          { return scanner.latest (folder).has_value(); },
                          timeoutMilliseconds);
    }

    /** Makes the scanner's next scans report the preset `first` at once and then stall, like
        a disk that does not answer, until the returned flag is raised or the scan is stopped;
        they then return the presets `all`. The flag is shared with the scanner's thread, which
        may outlive the test's body. */
    static std::shared_ptr<std::atomic<bool>> stallScans (PresetScanner& scanner, const juce::String& first, const juce::StringArray& all)
    {
        auto diskAnswers = std::make_shared<std::atomic<bool>> (false);
        scanner.setFinder ([diskAnswers, first, all] (const juce::File& searched, const std::function<bool()>& shouldStop, const std::function<void (const juce::File&)>& onFound)
                           {
                               onFound (searched.getChildFile (first));
                               while (! *diskAnswers && ! shouldStop())
                                   juce::Thread::sleep (5);

                               PresetList::Found found;
                               for (const auto& name : all)
                                   found.files.push_back (searched.getChildFile (name));
                               return found; });
        return diskAnswers;
    }

    /** Chooses an entry of the presets menu and runs the message loop until a load it started
        has ended. */
    void choosePreset (int id, const std::vector<juce::File>& files)
    {
        Access::choosePresetMenuItem (*editor, id, files);
        EXPECT_TRUE (pumpUntil ([&]
                                { return ! processor.isLoadingPreset(); }));
    }

    juce::File folder;
};

TEST_F (PresetMenuTest, AMissingFolderOffersToSaveTheFirstPreset)
{
    openEditor();
    ASSERT_FALSE (folder.exists());

    const juce::StringArray expected {
        "# Presets",
        juce::String::fromUTF8 ("99|Noch keine Presets – mit „Speichern …“ anlegen||off"),
        "---",
        juce::String::fromUTF8 ("1|Andere Datei laden …||on"),
        "2|Preset-Ordner im Browser zeigen||on",
    };
    EXPECT_EQ (presetItems(), expected);
}

TEST_F (PresetMenuTest, ListsPresetsOfAllSubfoldersInPathOrderIgnoringCase)
{
    openEditor();
    for (auto* name : { "b.krag", "A.krag", "a/z.krag", "C.KRAG", "Live/Crunch.alt.krag", "x/y/Lead.krag", ".hidden.krag", "notes.txt", "a/readme.md", "b.krag.0123456789ab.part" })
        writePreset (folder.getChildFile (name));

    const auto items = presetItems();
    const juce::StringArray expected {
        "# Presets",
        "100|.hidden||on",
        "101|A||on",
        "102|a / z||on",
        "103|b||on",
        "104|C||on",
        "105|Live / Crunch.alt||on",
        "106|x / y / Lead||on",
        "---",
        juce::String::fromUTF8 ("1|Andere Datei laden …||on"),
        "2|Preset-Ordner im Browser zeigen||on",
    };
    EXPECT_EQ (items, expected);
}

TEST_F (PresetMenuTest, ListsAtMostEightyPresets)
{
    openEditor();
    for (int i = 0; i < 81; ++i)
        writePreset (folder.getChildFile ("p" + juce::String (i).paddedLeft ('0', 3) + ".krag"));

    const auto files = PresetList::find (folder);
    ASSERT_EQ (files.size(), 81u);

    // The first 80 by name, and a last line that says there are more.
    const auto items = describe (Access::presetMenu (*editor, files));
    ASSERT_EQ (items.size(), 1 + 80 + 1 + 3);
    EXPECT_EQ (items[1], "100|p000||on");
    EXPECT_EQ (items[80], "179|p079||on");
    EXPECT_EQ (items[81], "97|" + i18n::trFormat ("Es gibt mehr Presets, als das Menü zeigt (die ersten {0})", { "80" }) + "||off");
    EXPECT_EQ (items[82], "---");

    // Eighty are all there are: no such line.
    const auto eighty = describe (Access::presetMenu (*editor, { files.begin(), files.end() - 1 }));
    ASSERT_EQ (eighty.size(), 1 + 80 + 3);
    EXPECT_EQ (eighty[81], "---");
}

TEST_F (PresetMenuTest, AFolderTooLargeToSearchWholeListsItsFirstPresetsByNameAndSaysThereAreMore)
{
    // 210 banks of 100 files, made in a shuffled order (folders are listed in the disk's
    // order), and a preset before and after them: 21212 entries, past the search's bound. The
    // first bank holds 100 presets, the menu's first page; the others two each, their first
    // and last entry, and 98 other files, which the bound counts as well (a sort of fewer
    // presets keeps the test quick under a sanitizer).
    constexpr int banks = 210, perBank = 100;
    std::vector<int> order ((size_t) banks);
    std::iota (order.begin(), order.end(), 0);
    std::shuffle (order.begin(), order.end(), std::mt19937 (7));

    const auto bankName = [] (int bank)
    { return juce::String (bank).paddedLeft ('0', 3); };
    const auto isPreset = [] (int bank, int index)
    { return bank == 0 || index == 0 || index == perBank - 1; };
    const auto fileOf = [&] (int bank, int index)
    {
        const auto stem = "Bank " + bankName (bank) + (isPreset (bank, index) ? " Preset " : " Notes ") + juce::String (index).paddedLeft ('0', 2);
        return folder.getChildFile (bankName (bank)).getChildFile (stem + (isPreset (bank, index) ? ".krag" : ".txt"));
    };

    for (const int bank : order)
    {
        ASSERT_TRUE (folder.getChildFile (bankName (bank)).createDirectory());
        for (int index = 0; index < perBank; ++index)
            ASSERT_TRUE (fileOf (bank, index).create());
    }
    writePreset (folder.getChildFile ("!First.krag"));
    writePreset (folder.getChildFile ("zz Last.krag"));

    // The tree in the menu's order as far as the bound allows: the first preset, then 197
    // banks whole (212 entries of the folder, 197 x 100 of the banks), part of the next.
    std::vector<juce::File> firstPresets { folder.getChildFile ("!First.krag") };
    for (int bank = 0; bank < 197; ++bank)
        for (int index = 0; index < perBank; ++index)
            if (isPreset (bank, index))
                firstPresets.push_back (fileOf (bank, index));

    const auto found = PresetList::search (folder);
    EXPECT_FALSE (found.wholeTree);
    ASSERT_GE (found.files.size(), firstPresets.size());
    EXPECT_LE (found.files.size(), firstPresets.size() + 2);
    EXPECT_EQ (std::vector<juce::File> (found.files.begin(), found.files.begin() + (std::ptrdiff_t) firstPresets.size()), firstPresets);
    for (const auto& file : found.files)
    {
        if (file.getParentDirectory() != folder)
        {
            EXPECT_LE (file.getParentDirectory().getFileName(), juce::String ("197")) << file.getFullPathName();
        }
    }

    // The window's scan finds the same; its menu shows the first 80 and says there are more.
    openEditor();
    auto& scanner = Access::presetScanner (*editor);
    ASSERT_TRUE (hasScanned (20000));
    EXPECT_EQ (*scanner.latest (folder), found.files);
    EXPECT_FALSE (scanner.searchedWhole (folder));

    const auto items = describe (Access::presetMenu (*editor, *scanner.latest (folder), false, scanner.searchedWhole (folder)));
    ASSERT_EQ (items.size(), 1 + 80 + 1 + 3);
    EXPECT_EQ (items[1], "100|!First||on");
    EXPECT_EQ (items[2], "101|000 / Bank 000 Preset 00||on");
    EXPECT_EQ (items[80], "179|000 / Bank 000 Preset 78||on");
    EXPECT_EQ (items[81], "97|" + i18n::trFormat ("Es gibt mehr Presets, als das Menü zeigt (die ersten {0})", { "80" }) + "||off");

    // Fewer presets than the menu holds from a search that stopped at the bound: the menu
    // says that it did not look everywhere, and never that there are no presets.
    const auto few = describe (Access::presetMenu (*editor, { folder.getChildFile ("!First.krag") }, false, false));
    EXPECT_EQ (few, (juce::StringArray { "# Presets", "100|!First||on", "96|" + i18n::tr ("Ordner zu groß: nicht überall nach Presets gesucht") + "||off", "---", juce::String::fromUTF8 ("1|Andere Datei laden …||on"), "2|Preset-Ordner im Browser zeigen||on" }));
    // None: the menu says that the folder was too large to search, not that it was searched in part.
    const auto none = describe (Access::presetMenu (*editor, {}, false, false));
    EXPECT_EQ (none, (juce::StringArray { "# Presets", "95|" + i18n::tr ("Ordner zu groß zum Durchsuchen: keine Presets aufgelistet") + "||off", "---", juce::String::fromUTF8 ("1|Andere Datei laden …||on"), "2|Preset-Ordner im Browser zeigen||on" }));
    const auto noneWhileScanning = describe (Access::presetMenu (*editor, {}, true, false));
    EXPECT_EQ (noneWhileScanning, none);
}

TEST_F (PresetMenuTest, OneFolderOfMorePresetsThanTheSearchTakesListsItsFirstByName)
{
    // The window first, so that its own scan of the folder is over before the folder fills.
    openEditor();
    ASSERT_TRUE (hasScanned());

    // 22,000 presets in the preset folder itself, made in a shuffled order: the disk lists
    // them in an order of its own, and 2,000 lie past the search's bound.
    constexpr int presets = PresetList::maximumEntriesSearched + 2000;
    const auto nameOf = [] (int index)
    { return "Preset " + juce::String (index).paddedLeft ('0', 5); };

    std::vector<int> order ((size_t) presets);
    std::iota (order.begin(), order.end(), 0);
    std::shuffle (order.begin(), order.end(), std::mt19937 (11));
    ASSERT_TRUE (folder.createDirectory());
    for (const int index : order)
    {
        // Made by the system's call alone: 22,000 files take a while on a busy disk.
        const int made = ::open (folder.getChildFile (nameOf (index) + ".krag").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE (made, 0) << index;
        ::close (made);
    }

    // The first presets by name, as many as the bound takes, none missing between them.
    const auto firstByName = [&] (int count)
    {
        std::vector<std::string> names;
        for (int index = 0; index < count; ++index)
            names.push_back ((nameOf (index) + ".krag").toStdString());
        return names;
    };
    const auto namesOf = [&] (const std::vector<juce::File>& files)
    {
        std::vector<std::string> names;
        for (const auto& file : files)
            names.push_back (file.getParentDirectory() == folder ? file.getFileName().toStdString() : file.getFullPathName().toStdString());
        return names;
    };

    const auto found = PresetList::search (folder);
    EXPECT_FALSE (found.wholeTree);
    EXPECT_EQ (namesOf (found.files), firstByName (PresetList::maximumEntriesSearched));

    // The menu lists the first 80, which its last line calls them.
    const auto items = describe (Access::presetMenu (*editor, found.files, false, found.wholeTree));
    ASSERT_EQ (items.size(), 1 + 80 + 1 + 3);
    for (int index = 0; index < 80; ++index)
        EXPECT_EQ (items[1 + index], juce::String (100 + index) + "|" + nameOf (index) + "||on");
    EXPECT_EQ (items[81], "97|" + i18n::trFormat ("Es gibt mehr Presets, als das Menü zeigt (die ersten {0})", { "80" }) + "||off");

    // A subfolder among the entries past the bound is not searched: the list ends before it,
    // since its presets would sort between those listed.
    ASSERT_TRUE (folder.getChildFile (nameOf (15000) + " Live").createDirectory());
    writePreset (folder.getChildFile (nameOf (15000) + " Live/Crunch.krag"));
    const auto withFolder = PresetList::search (folder);
    EXPECT_FALSE (withFolder.wholeTree);
    EXPECT_EQ (namesOf (withFolder.files), firstByName (15000));
}

TEST_F (PresetMenuTest, TicksTheCurrentPresetAndNamesItOnTheButton)
{
    auto& window = openEditor();
    writePreset (folder.getChildFile ("Clean.krag"));
    writePreset (folder.getChildFile ("Live/Crunch.krag"));

    processor.editView ([&] (auto& view)
                        { view.preset = folder.getChildFile ("Live/Crunch.krag").getFullPathName(); });
    EXPECT_EQ (presetItems()[2], "101|Live / Crunch|x|on");
    EXPECT_EQ (presetItems()[1], "100|Clean||on");

    // Elsewhere: ticked nowhere, still named.
    const auto outside = TestEnvironment::root().getChildFile ("elsewhere/Solo.krag");
    writePreset (outside);
    processor.editView ([&] (auto& view)
                        { view.preset = outside.getFullPathName(); });
    window.updateInfo();
    EXPECT_FALSE (presetItems().joinIntoString ("\n").contains ("|x|"));
    EXPECT_EQ (Access::presetButton (window).getButtonText(), juce::String::fromUTF8 ("◆ Solo"));

    // A relative path is no current preset.
    processor.editView ([&] (auto& view)
                        { view.preset = "Solo.krag"; });
    window.updateInfo();
    EXPECT_EQ (Access::presetButton (window).getButtonText(), juce::String::fromUTF8 ("◆ Presets"));
}

TEST_F (PresetMenuTest, ChoosingAPresetLoadsItAndABrokenOneReportsAnError)
{
    openEditor();
    processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);
    ASSERT_EQ (savePresetAndWait (processor, folder.getChildFile ("Three.krag")), "");
    processor.newPreset();
    ASSERT_EQ (processor.engine.getBlocks().size(), 2u);

    auto files = PresetList::find (folder);
    choosePreset (100, files);
    EXPECT_EQ (processor.engine.getBlocks().size(), 3u);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset geladen: {0}", { "Three" }));
    EXPECT_FALSE (processor.statusIsError.load());

    folder.getChildFile ("Three.krag").replaceWithText ("not a preset");
    choosePreset (100, files);
    EXPECT_EQ (processor.engine.getBlocks().size(), 3u);
    EXPECT_TRUE (processor.statusIsError.load());
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Kein Kragmoor-Preset: {0}", { "Three.krag" }));

    // An id past the list the menu showed does nothing.
    choosePreset (101, files);
    EXPECT_FALSE (processor.isLoadingPreset());
    EXPECT_TRUE (processor.statusIsError.load());
}

TEST_F (PresetMenuTest, ShowingThePresetFolderCreatesItAndOpensTheFileBrowser)
{
    auto& window = openEditor();
    processor.editView ([&] (auto& view)
                        { view.browserTab = 1; });
    ASSERT_FALSE (folder.exists());

    // The folder is made in the background; the browser opens on it once it is there.
    Access::choosePresetMenuItem (window, 2, {});
    EXPECT_EQ (Access::files (window), nullptr);
    ASSERT_TRUE (pumpUntil ([&]
                            { return Access::files (window) != nullptr; }));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (processor.getView().browser);
    EXPECT_EQ (processor.getView().browserTab, 0);
    EXPECT_EQ (processor.getView().browserRoot, folder.getFullPathName());
}

TEST_F (PresetMenuTest, LoadingAnotherFileOpensTheNearestExistingFolderWhileThePresetFolderIsMissing)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();
    folder.getParentDirectory().deleteRecursively(); // ".../Documents/Kragmoor"
    ASSERT_TRUE (folder.getParentDirectory().getParentDirectory().isDirectory());

    Access::choosePresetMenuItem (window, 1, {});
    auto& chooser = Access::chooser (window);
    ASSERT_NE (chooser, nullptr);
    ASSERT_NE (chooser->browser(), nullptr);

    // The documents folder, nothing typed in; the preset folder is still not made.
    EXPECT_EQ (chooser->browser()->getRoot(), folder.getParentDirectory().getParentDirectory());
    EXPECT_EQ (textsOf (*chooser->dialog()).title, i18n::tr ("Preset laden"));
    for (auto* label : allOf<juce::Label> (*chooser->browser()))
    {
        if (auto* box = dynamic_cast<juce::TextEditor*> (label->getAttachedComponent()))
        {
            EXPECT_EQ (box->getText(), "");
        }
    }
    EXPECT_FALSE (folder.getParentDirectory().exists());

    chooser.reset();
}

TEST_F (PresetMenuTest, SavingGivesThePresetExtension)
{
    auto& window = openEditor();
    const auto target = TestEnvironment::root().getChildFile ("saved");

    struct Case
    {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = { { "Test", "Test.krag" }, { "Test.txt", "Test.krag" }, { "Test.krag", "Test.krag" }, { "My.Sound.v2", "My.Sound.krag" } };

    for (const auto& test : cases)
    {
        target.deleteRecursively();
        saveThroughWindow (target.getChildFile (test.chosen));
        EXPECT_TRUE (target.getChildFile (test.written).existsAsFile()) << test.chosen;
        EXPECT_EQ (processor.getView().preset, target.getChildFile (test.written).getFullPathName());
        EXPECT_FALSE (processor.statusIsError.load());
    }

    window.updateInfo();
    EXPECT_EQ (Access::presetButton (window).getButtonText(), juce::String::fromUTF8 ("◆ My.Sound"));
}

TEST_F (PresetMenuTest, SavingOverAnExistingPresetAsksFirstWhateverTheNameTyped)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();
    const auto target = TestEnvironment::root().getChildFile ("replace");
    const auto existing = target.getChildFile ("Test.krag");
    target.createDirectory();
    existing.replaceWithText ("kept");

    // Typed without the extension, with it or with another one: the question is about the
    // file that would be replaced. "Abbrechen" keeps it.
    for (auto* typed : { "Test", "Test.krag", "Test.txt" })
    {
        Access::savePresetTo (window, target.getChildFile (typed));
        auto* alert = openAlert();
        ASSERT_NE (alert, nullptr) << typed;
        EXPECT_EQ (alert->getName(), i18n::tr ("Preset ersetzen"));
        ASSERT_EQ ((int) buttonsOf (*alert).size(), 2);
        EXPECT_EQ (buttonsOf (*alert)[0]->getButtonText(), i18n::tr ("Ersetzen"));
        EXPECT_EQ (buttonsOf (*alert)[1]->getButtonText(), i18n::tr ("Abbrechen"));

        buttonsOf (*alert)[1]->triggerClick();
        ASSERT_TRUE (pumpUntil ([]
                                { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        EXPECT_EQ (existing.loadFileAsString(), "kept") << typed;
        EXPECT_EQ (processor.getView().preset, "");
    }

    // "Ersetzen" writes the preset.
    Access::savePresetTo (window, target.getChildFile ("Test"));
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    buttonsOf (*alert)[0]->triggerClick();
    EXPECT_TRUE (pumpUntil ([&]
                            { return processor.getView().preset == existing.getFullPathName(); }));
    EXPECT_NE (existing.loadFileAsString(), "kept");

    // A free name is written without a question.
    saveThroughWindow (target.getChildFile ("Fresh"));
    EXPECT_TRUE (target.getChildFile ("Fresh.krag").existsAsFile());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (PresetMenuTest, APresetCopiedIntoTheFolderShowsAtTheFirstOpeningAfterItEvenWhileTheScanStalls)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    writePreset (folder.getChildFile ("One.krag"));
    auto& window = openEditor();
    auto& scanner = Access::presetScanner (window);

    // The window scans the preset folder when it opens.
    ASSERT_TRUE (hasScanned());
    EXPECT_EQ (scanner.latest (folder)->size(), 1u);
    showOnScreen (window);

    // Presets copied in since, one at the top of the folder and one in a new subfolder: the
    // next opening lists them, and each later one too.
    for (const auto* copied : { "Two.krag", "Live/Three.krag" })
    {
        SCOPED_TRACE (copied);
        writePreset (folder.getChildFile (copied));
        Access::showPresetMenuAfterItsScan (window);
        ASSERT_TRUE (pumpUntil ([]
                                { return ! openMenuTexts().isEmpty(); }));

        const auto texts = openMenuTexts();
        EXPECT_TRUE (texts.contains (PresetList::entryText (folder, folder.getChildFile (copied)))) << texts.joinIntoString (" | ");
        EXPECT_TRUE (texts.contains ("One")) << texts.joinIntoString (" | ");
        EXPECT_FALSE (texts.contains (i18n::tr ("Presets werden noch gesucht …"))) << texts.joinIntoString (" | ");

        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([]
                   { return openMenuTexts().isEmpty(); });
    }

    // A scan that stalls after it found a preset copied in: the menu opens soon with the last
    // list and that preset in their order, and says that it is still looking.
    const auto diskAnswers = stallScans (scanner, "Four.krag", { "Four.krag", "Live/Three.krag", "One.krag", "Two.krag" });
    Access::showPresetMenu (window);
    ASSERT_TRUE (pumpUntil ([]
                            { return ! openMenuTexts().isEmpty(); }));
    EXPECT_TRUE (scanner.isScanPending());

    const auto texts = openMenuTexts();
    const auto listed = texts.joinIntoString (" | ");
    const juce::StringArray inOrder { "Four", "Live / Three", "One", "Two", i18n::tr ("Presets werden noch gesucht …") };
    for (int i = 0; i < inOrder.size(); ++i)
    {
        EXPECT_TRUE (texts.contains (inOrder[i])) << inOrder[i] << ": " << listed;
        if (i > 0)
        {
            EXPECT_LT (texts.indexOf (inOrder[i - 1]), texts.indexOf (inOrder[i])) << listed;
        }
    }

    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    window.removeFromDesktop();
    *diskAnswers = true;
}

TEST_F (PresetMenuTest, WithoutPresetsInTheLastListTheMenuWaitsForTheScan)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    // Two ways to an empty last list: it was delivered before a preset was written, or a scan
    // made before that (as a save asks for one) delivers it after the click, before the
    // click's scan.
    enum class Delivered
    {
        beforeTheClick,
        afterTheClick
    };

    for (const auto delivered : { Delivered::beforeTheClick, Delivered::afterTheClick })
    {
        SCOPED_TRACE (delivered == Delivered::beforeTheClick ? "before the click" : "after the click");
        folder.deleteRecursively();
        auto& window = openEditor();
        auto& scanner = Access::presetScanner (window);
        showOnScreen (window);
        ASSERT_TRUE (hasScanned());
        EXPECT_TRUE (scanner.latest (folder)->empty());

        if (delivered == Delivered::afterTheClick)
        {
            // The scan has searched the folder before the preset is written; the message loop
            // does not run until the click, so its empty list comes after it.
            const auto searched = std::make_shared<juce::WaitableEvent>();
            scanner.setFinder ([searched] (const juce::File& searchedFolder, const std::function<bool()>& shouldStop, const std::function<void (const juce::File&)>& onFound)
                               {
                                   auto found = PresetList::search (searchedFolder, shouldStop, onFound);
                                   searched->signal();
                                   return found; });
            scanner.rescan (folder);
            ASSERT_TRUE (searched->wait (kgmtest::eventWaitMilliseconds));
            EXPECT_TRUE (scanner.isScanPending());
        }

        writePreset (folder.getChildFile ("One.krag"));
        Access::showPresetMenuAfterItsScan (window);
        ASSERT_TRUE (pumpUntil ([]
                                { return ! openMenuTexts().isEmpty(); }));

        // The menu opened with the click's scan, not with an older list or at the end of a
        // wait.
        const auto texts = openMenuTexts();
        EXPECT_FALSE (scanner.isScanPending());
        EXPECT_TRUE (texts.contains ("One")) << texts.joinIntoString (" | ");
        EXPECT_FALSE (texts.contains (i18n::tr ("Noch keine Presets – mit „Speichern …“ anlegen"))) << texts.joinIntoString (" | ");
        EXPECT_FALSE (texts.contains (i18n::tr ("Presets werden noch gesucht …"))) << texts.joinIntoString (" | ");

        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        window.removeFromDesktop();
        editor.reset();
    }
}

TEST_F (PresetMenuTest, AnEmptyFolderSaysSoOnceItsScanHasDelivered)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();
    showOnScreen (window);
    folder.createDirectory();

    Access::showPresetMenuAfterItsScan (window);
    ASSERT_TRUE (pumpUntil ([]
                            { return ! openMenuTexts().isEmpty(); }));
    EXPECT_TRUE (openMenuTexts().contains (i18n::tr ("Noch keine Presets – mit „Speichern …“ anlegen")));
    EXPECT_FALSE (Access::presetScanner (window).isScanPending());

    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    window.removeFromDesktop();
}

TEST_F (PresetMenuTest, OnAStalledDiskTheMenuOpensSoonWithWhatTheScanFoundSoFar)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    // The window's first scan finds no presets; the next one finds "One" and then stalls.
    auto& window = openEditor();
    auto& scanner = Access::presetScanner (window);
    ASSERT_TRUE (hasScanned());

    const auto diskAnswers = stallScans (scanner, "One.krag", { "One.krag" });
    showOnScreen (window);

    // The scan stays stalled until the test lets the disk answer: a menu that opens at all
    // did not wait for it. (The line's translations are checked with the other menus' texts
    // in TextFitTest.)
    Access::showPresetMenu (window);
    ASSERT_TRUE (pumpUntil ([]
                            { return ! openMenuTexts().isEmpty(); }));
    EXPECT_TRUE (scanner.isScanPending());

    const auto texts = openMenuTexts();
    EXPECT_TRUE (texts.contains ("One")) << texts.joinIntoString (" | ");
    EXPECT_TRUE (texts.contains (i18n::tr ("Presets werden noch gesucht …"))) << texts.joinIntoString (" | ");
    EXPECT_FALSE (texts.contains (i18n::tr ("Noch keine Presets – mit „Speichern …“ anlegen"))) << texts.joinIntoString (" | ");
    EXPECT_FALSE (pressOpenMenuItem (i18n::tr ("Presets werden noch gesucht …")));

    // The other entries work while the scan stalls.
    ASSERT_TRUE (pressOpenMenuItem (i18n::tr ("Preset-Ordner im Browser zeigen")));
    EXPECT_TRUE (pumpUntil ([&]
                            { return Access::files (window) != nullptr; }));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (processor.getView().browser);
    EXPECT_EQ (processor.getView().browserRoot, folder.getFullPathName());

    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    window.removeFromDesktop();
    *diskAnswers = true;
}

TEST_F (PresetMenuTest, AFolderTooLargeToSearchSaysSoAtEveryOpeningInEveryLanguage)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    // The scans stand in for a folder of more than 200,000 entries, which gives nothing
    // (PresetList::search) and takes longer than the menu waits: each holds until the test
    // lets the disk answer.
    auto& window = openEditor();
    auto& scanner = Access::presetScanner (window);
    ASSERT_TRUE (hasScanned());

    const auto tooLargeScans = [&scanner] (bool answersAtOnce)
    {
        auto diskAnswers = std::make_shared<std::atomic<bool>> (answersAtOnce);
        scanner.setFinder ([diskAnswers] (const juce::File&, const std::function<bool()>& shouldStop, const std::function<void (const juce::File&)>&)
                           {
                               while (! *diskAnswers && ! shouldStop())
                                   juce::Thread::sleep (5);

                               PresetList::Found found;
                               found.wholeTree = false;
                               return found; });
        return diskAnswers;
    };

    // The window's own scan found the folder too large before the first opening.
    tooLargeScans (true);
    scanner.rescan (folder);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! scanner.isScanPending() && ! scanner.searchedWhole (folder); }));
    showOnScreen (window);

    const struct
    {
        const char* language;
        const char* tooLarge;
    } languages[] = {
        { "de", "Ordner zu groß zum Durchsuchen: keine Presets aufgelistet" },
        { "en", "Folder too large to search: no presets listed" },
        { "es", "Carpeta demasiado grande para buscar en ella: no se listan presets" },
        { "fr", "Dossier trop grand pour y chercher\u00a0: aucun preset listé" },
    };

    for (const auto& language : languages)
    {
        i18n::setLanguage (language.language);

        // Whether the opening's scan answers within the menu's wait or not, the menu says
        // what the search found, and never that it is still looking or that there are none.
        for (const bool answersAtOnce : { true, false })
        {
            SCOPED_TRACE (juce::String (language.language) + (answersAtOnce ? ", answering" : ", stalled"));
            const auto diskAnswers = tooLargeScans (answersAtOnce);
            Access::showPresetMenu (window);
            ASSERT_TRUE (pumpUntil ([]
                                    { return ! openMenuTexts().isEmpty(); }));
            if (! answersAtOnce)
            {
                EXPECT_TRUE (scanner.isScanPending());
            }

            const auto texts = openMenuTexts();
            const auto listed = texts.joinIntoString (" | ");
            EXPECT_TRUE (texts.contains (juce::String::fromUTF8 (language.tooLarge))) << listed;
            for (const auto* untrue : { "Presets werden noch gesucht …", "Noch keine Presets – mit „Speichern …“ anlegen", "Ordner zu groß: nicht überall nach Presets gesucht" })
                EXPECT_FALSE (texts.contains (i18n::tr (untrue))) << listed;

            juce::PopupMenu::dismissAllActiveMenus();
            pumpUntil ([]
                       { return openMenuTexts().isEmpty(); });
            *diskAnswers = true;
            ASSERT_TRUE (pumpUntil ([&]
                                    { return ! scanner.isScanPending(); }));
        }
    }

    i18n::setLanguage ("de");
    window.removeFromDesktop();
}

TEST_F (PresetMenuTest, AWaitingMenuStaysClosedWhenTheWindowClosedOrADialogOpened)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    writePreset (folder.getChildFile ("One.krag"));

    // The window closes before the scan delivers.
    openEditor();
    Access::showPresetMenu (*editor);
    editor.reset();
    pumpMessages (200);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The new-preset question opens while the presets menu waits: it stays the one open.
    auto& window = openEditor();
    showOnScreen (window);
    Access::showPresetMenu (window);
    Access::confirmNewPreset (window);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! Access::presetScanner (window).isScanPending(); }));
    pumpMessages (50);

    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    EXPECT_FALSE (openMenuTexts().contains ("One")) << openMenuTexts().joinIntoString (" | ");

    buttonsOf (*alert)[1]->triggerClick();
    pumpUntil ([]
               { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    window.removeFromDesktop();
}

TEST_F (PresetMenuTest, AFailedSaveShowsTheErrorAndKeepsTheCurrentPreset)
{
    openEditor();
    const auto blocker = TestEnvironment::root().getChildFile ("blocker");
    blocker.replaceWithText ("a file where a folder should be");
    processor.editView ([&] (auto& view)
                        { view.preset = ""; });

    saveThroughWindow (blocker.getChildFile ("sub/Test.krag"));
    EXPECT_TRUE (processor.statusIsError.load());
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset lässt sich nicht speichern: {0}", { blocker.getChildFile ("sub/Test.krag").getFullPathName() }));
    EXPECT_EQ (processor.getView().preset, "");
}

TEST_F (PresetMenuTest, ASaveAnsweredAfterTheWindowClosedReachesOnlyTheProcessor)
{
    const auto blocker = TestEnvironment::root().getChildFile ("blocker");
    blocker.replaceWithText ("a file where a folder should be");

    struct Case
    {
        juce::File chosen;
        juce::String status;
    };

    // The processor still takes a written preset; a failure that the window would have shown
    // is shown by nobody.
    const Case cases[] = { { folder.getChildFile ("Late"), i18n::trFormat ("Preset gespeichert: {0}", { "Late" }) },
                           { blocker.getChildFile ("sub/Late"), "-" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.getFullPathName());
        openEditor();
        processor.setStatus ("-", false);
        Access::savePresetTo (*editor, c.chosen);
        editor.reset();

        // Saves are answered in order: once a later one is, the window's save was too.
        EXPECT_EQ (savePresetAndWait (processor, blocker.getChildFile ("sub/Probe.krag")),
                   i18n::trFormat ("Preset lässt sich nicht speichern: {0}", { blocker.getChildFile ("sub/Probe.krag").getFullPathName() }));
        EXPECT_EQ (processor.getStatus(), c.status);
        EXPECT_FALSE (processor.statusIsError.load());
    }

    EXPECT_TRUE (folder.getChildFile ("Late.krag").existsAsFile());
}

TEST_F (PresetMenuTest, SavingWithoutACurrentPresetStartsAtMySoundInTheCreatedFolder)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();
    ASSERT_FALSE (folder.exists());

    // The folder is made in the background; the chooser opens once it is there.
    EXPECT_EQ (Access::presetSaveStartFile (window), folder.getChildFile (i18n::tr ("Mein Sound") + ".krag"));
    Access::savePresetAs (window);
    ASSERT_TRUE (pumpUntil ([&]
                            { return Access::chooser (window) != nullptr; }));
    EXPECT_TRUE (folder.isDirectory());
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooserDialog() != nullptr; }));
    openChooserDialog()->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooserDialog() == nullptr; }));

    // A preset of a folder that is gone: the chooser starts at its name, and the folder is
    // not made again.
    processor.editView ([&] (auto& view)
                        { view.preset = TestEnvironment::root().getChildFile ("gone/Old.krag").getFullPathName(); });
    EXPECT_EQ (Access::presetSaveStartFile (window).getFullPathName(), processor.getView().preset);

    // The chooser opens and goes with the window; its answer is never heard.
    Access::savePresetAs (window);
    EXPECT_NE (Access::chooser (window), nullptr);
    EXPECT_FALSE (TestEnvironment::root().getChildFile ("gone").exists());
    editor.reset();
    pumpMessages (20);
}

TEST_F (PresetMenuTest, AMenuOpenedWhileThePresetFolderIsMadeKeepsTheSaveChooserClosed)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();
    showOnScreen (window);

    Access::savePresetAs (window);
    Access::confirmNewPreset (window);
    ASSERT_TRUE (pumpUntil ([&]
                            { return folder.isDirectory(); }));
    pumpMessages (100);

    EXPECT_EQ (Access::chooser (window), nullptr);
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), i18n::tr ("Neues Preset"));
    buttonsOf (*alert)[1]->triggerClick();
    pumpMessages (50);
    window.removeFromDesktop();
}

TEST_F (PresetMenuTest, NewPresetAsksFirstAndResetsOnNew)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();
    processor.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::back);
    processor.editView ([&] (auto& view)
                        { view.preset = TestEnvironment::root().getChildFile ("Old.krag").getFullPathName(); });

    Access::confirmNewPreset (window);
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), i18n::tr ("Neues Preset"));
    ASSERT_EQ ((int) buttonsOf (*alert).size(), 2);
    EXPECT_EQ (buttonsOf (*alert)[0]->getButtonText(), i18n::tr ("Neu"));
    EXPECT_EQ (buttonsOf (*alert)[1]->getButtonText(), i18n::tr ("Abbrechen"));

    // Cancel: nothing changes.
    buttonsOf (*alert)[1]->triggerClick();
    pumpUntil ([]
               { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    EXPECT_EQ (processor.engine.getBlocks().size(), 3u);

    Access::confirmNewPreset (window);
    alert = openAlert();
    ASSERT_NE (alert, nullptr);
    buttonsOf (*alert)[0]->triggerClick();
    EXPECT_TRUE (pumpUntil ([&]
                            { return processor.engine.getBlocks().size() == 2u && Access::presetButton (window).getButtonText() == juce::String::fromUTF8 ("◆ Presets"); }));
    EXPECT_EQ (processor.engine.getBlocks()[0].type, kgm::BlockType::amp);
    EXPECT_EQ (processor.getView().selected, processor.engine.getBlocks()[0].id);
    EXPECT_EQ (processor.getStatus(), i18n::tr ("Neues Preset"));
    EXPECT_TRUE (pumpUntil ([&]
                            { return Access::content (window).statusText == i18n::tr ("Neues Preset"); }));
}

TEST_F (PresetMenuTest, AnAnswerAfterTheWindowClosedChangesNothing)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();
    processor.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::back);

    Access::confirmNewPreset (window);
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);

    editor.reset();
    if (auto* stillOpen = openAlert())
        buttonsOf (*stillOpen)[0]->triggerClick();
    pumpMessages (50);
    EXPECT_EQ (processor.engine.getBlocks().size(), 3u);
}

TEST_F (PresetMenuTest, MenusShowAtTheirButtonsAndADismissedMenuDoesNothing)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();
    window.setVisible (true);
    window.addToDesktop (0);
    writePreset (folder.getChildFile ("One.krag"));
    processor.setStatus ("unchanged", false);

    Access::showPresetMenu (window);
    Access::showMenu (window);
    pumpMessages (50);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);

    EXPECT_EQ (processor.getStatus(), "unchanged");
    EXPECT_FALSE (processor.getView().browser);
    window.removeFromDesktop();
}

TEST (PresetList, TextsAndNames)
{
    const juce::File folder ("/presets");
    EXPECT_EQ (PresetList::entryText (folder, juce::File ("/presets/Clean.krag")), "Clean");
    EXPECT_EQ (PresetList::entryText (folder, juce::File ("/presets/Live/Crunch.alt.krag")), "Live / Crunch.alt");
    EXPECT_EQ (PresetList::entryText (folder, juce::File ("/presets/x/y/Lead.krag")), "x / y / Lead");

    EXPECT_EQ (PresetList::buttonText ("/presets/Live/Crunch.alt.krag"), juce::String::fromUTF8 ("◆ Crunch.alt"));
    EXPECT_EQ (PresetList::buttonText ("/presets/NoDot"), juce::String::fromUTF8 ("◆ NoDot"));
    EXPECT_EQ (PresetList::buttonText (""), juce::String::fromUTF8 ("◆ ") + i18n::tr ("Presets"));

    // File names that differ in letter case are two presets where the file system says so.
    EXPECT_EQ (PresetList::isSamePath ("/Presets/Clean.KRAG", "/presets/clean.krag"), pathsIgnoreCase);
    EXPECT_TRUE (PresetList::isSamePath ("/presets/Clean.krag", "/presets/Clean.krag"));
    EXPECT_FALSE (PresetList::isSamePath ("/presets/a.krag", "/presets/b.krag"));
    EXPECT_LT (PresetList::sortKey ("/p/A.krag").compare (PresetList::sortKey ("/p/a/z.krag")), 0);
    EXPECT_EQ (PresetList::extension(), "krag");
}

TEST (PresetList, NamesThatAreNotUtf8ArePassedBy)
{
    const auto folder = TestEnvironment::root().getChildFile ("odd names");
    folder.deleteRecursively();
    writePreset (folder.getChildFile ("Clean.krag"));
    writePreset (folder.getChildFile ("Live/Crunch.krag"));

    const kgmtest::EntryNamedByBytes odd (folder, kgmtest::nameThatIsNotUtf8 (".krag"));
    const kgmtest::EntryNamedByBytes oddBelow (folder.getChildFile ("Live"), kgmtest::nameThatIsNotUtf8 (".krag"));
    ASSERT_TRUE (odd.exists() && oddBelow.exists());

    EXPECT_EQ (PresetList::find (folder), (std::vector<juce::File> { folder.getChildFile ("Clean.krag"), folder.getChildFile ("Live/Crunch.krag") }));
}

TEST (PresetList, TheSearchIsBoundedInDepthAndFollowsNoLinkLoop)
{
    const auto folder = TestEnvironment::root().getChildFile ("bounded");
    folder.deleteRecursively();

    // A preset on every level from 0 to 10 below the folder.
    auto level = folder;
    for (int depth = 0; depth <= 10; ++depth)
    {
        writePreset (level.getChildFile ("p" + juce::String (depth) + ".krag"));
        level = level.getChildFile ("d");
    }

    // Links back up and to the folder itself, and a link to a folder outside it.
    const auto outside = TestEnvironment::root().getChildFile ("shared");
    writePreset (outside.getChildFile ("Shared.krag"));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("d/up"), true));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("self"), true));
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("more"), true));

    juce::StringArray names;
    for (const auto& file : PresetList::find (folder))
        names.add (file.getRelativePathFrom (folder));

    // Each preset once, down to the deepest level searched, and the linked folder's preset.
    juce::StringArray expected;
    juce::String path;
    for (int depth = 0; depth <= PresetList::maximumDepth; ++depth)
    {
        expected.add (path + "p" + juce::String (depth) + ".krag");
        path << "d/";
    }
    expected.add ("more/Shared.krag");
    names.sort (false);
    expected.sort (false);
    EXPECT_EQ (names, expected);

    // A search that is told to stop ends at once.
    EXPECT_TRUE (PresetList::find (folder, []
                                   { return true; })
                     .empty());
}

TEST (PresetScanner, ScansInTheBackgroundAndKeepsTheLastListOfItsFolder)
{
    const auto folder = TestEnvironment::root().getChildFile ("scanned");
    const auto other = TestEnvironment::root().getChildFile ("other");
    writePreset (folder.getChildFile ("One.krag"));

    PresetScanner scanner;
    int scans = 0;
    scanner.onScanned = [&]
    { ++scans; };

    EXPECT_FALSE (scanner.latest (folder).has_value());
    scanner.rescan (folder);
    EXPECT_FALSE (scanner.latest (folder).has_value()) << "the list comes later, on the message thread";
    ASSERT_TRUE (pumpUntil ([&]
                            { return scanner.latest (folder).has_value(); }));
    EXPECT_EQ (*scanner.latest (folder), PresetList::find (folder));
    EXPECT_EQ (scans, 1);
    EXPECT_FALSE (scanner.latest (other).has_value()) << "a list of another folder is not offered";

    // A new preset shows after the next scan; until then the last list stands.
    writePreset (folder.getChildFile ("Two.krag"));
    EXPECT_EQ (scanner.latest (folder)->size(), 1u);
    scanner.rescan (folder);
    ASSERT_TRUE (pumpUntil ([&]
                            { return scanner.latest (folder)->size() == 2u; }));
}

TEST (PresetScanner, AResultAfterTheScannerWentIsDropped)
{
    const auto folder = TestEnvironment::root().getChildFile ("dropped");
    writePreset (folder.getChildFile ("One.krag"));

    bool called = false;
    {
        PresetScanner scanner;
        scanner.onScanned = [&]
        { called = true; };
        scanner.rescan (folder);
        juce::Thread::sleep (100); // the scan has posted its result by now
    }

    pumpMessages (100);
    EXPECT_FALSE (called);
}
} // namespace kgmtest
