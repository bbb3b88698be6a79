#include "StandaloneTestSupport.h"

#include "editor/ChooserFocus.h"
#include "editor/EditorTestSupport.h"
#include "processor/EmbeddedFile.h"
#include "processor/ProcessorTestSupport.h"
#include "processor/StateDocument.h"
#include "services/FrameworkTexts.h"
#include "services/PlatformFolders.h"
#include "support/FileSizeLimit.h"
#include "support/InterfaceTexts.h"
#include "support/TextAudit.h"

#include <sys/stat.h>

#include <limits>

using Access = StandaloneWindowTestAccess;
using FilesAccess = StateFilesTestAccess;

namespace kgmtest
{
namespace
{
juce::String listed (const juce::StringArray& faults)
{
    return "\n  " + faults.joinIntoString ("\n  ");
}

/** The texts the framework writes in English; in another language none of them may show. */
juce::StringArray frameworkEnglish (int language)
{
    juce::StringArray english { "Options", "Audio input is muted to avoid feedback loop", "Settings...", "Feedback Loop:", "Mute audio input" };

    for (std::size_t i = 0; i < i18n::numFrameworkTexts; ++i)
    {
        const auto& text = i18n::frameworkTexts[i];
        if (juce::String::fromUTF8 (text.english) != i18n::trIn (text.germanKey, language))
            english.add (juce::String::fromUTF8 (text.english));
    }

    return english;
}

/** Expects none of the framework's English texts among `shown` (or inside one of them). */
void expectNoEnglishLeft (const juce::StringArray& shown, int language)
{
    if (language == 1)
        return;

    for (const auto& english : frameworkEnglish (language))
        for (const auto& text : shown)
            EXPECT_FALSE (text == english || (english.length() > 4 && text.contains (english))) << "\"" << text << "\" shows the framework's \"" << english << "\"";

    for (const auto& text : shown)
        EXPECT_FALSE (text.contains ("samples")) << text;
}

/** The words a component tree draws, one blank between each. */
juce::String drawnText (juce::Component& root)
{
    juce::StringArray words;
    for (const auto& word : recordWords (root))
        words.add (word.text);
    return words.joinIntoString (" ");
}

TextAuditOptions auditOptions()
{
    TextAuditOptions options;
    options.knownTexts = interfaceTexts();
    return options;
}
} // namespace

//==============================================================================
class StandaloneWindowTexts : public StandaloneWindowTest
    , public ::testing::WithParamInterface<StandaloneWords>
{
protected:
    void SetUp() override
    {
        StandaloneWindowTest::SetUp();
        if (! IsSkipped())
            useLanguage (GetParam().language);
    }

    /** Checks the alert that is open: its title, a message that holds `message`, one button,
        "OK" in the language, and texts that fit; then closes it. */
    void expectAlertAndClose (const juce::String& title, const juce::String& message)
    {
        const auto& words = GetParam();
        auto* box = openAlert();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), title);
        EXPECT_TRUE (drawnText (*box).contains (message)) << drawnText (*box);
        EXPECT_EQ (box->getNumButtons(), 1);
        EXPECT_TRUE (textsIn (*box).contains (utf8 (words.ok)));

        const auto faults = findTextFaults (*box, auditOptions());
        EXPECT_TRUE (faults.isEmpty()) << words.language << ":" << listed (faults);
        closeModal();
    }
};

TEST_P (StandaloneWindowTexts, TheOptionsButtonAndTheBannerSpeakTheInterfaceLanguage)
{
    const auto& words = GetParam();
    auto& shown = openWindow();

    auto* button = Access::optionsButton (shown);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), utf8 (words.options));

    const auto banner = StandaloneTexts::findBanner (*shown.getContentComponent());
    ASSERT_NE (banner.area, nullptr);
    ASSERT_TRUE (banner.area->isVisible()) << "the input is muted at the first start";
    EXPECT_EQ (banner.message->getText(), utf8 (words.banner));
    EXPECT_EQ (banner.button->getButtonText(), utf8 (words.bannerButton));

    const auto options = auditOptions();
    for (auto* part : { static_cast<juce::Component*> (button), banner.area })
    {
        const auto faults = findTextFaults (*part, options);
        EXPECT_TRUE (faults.isEmpty()) << words.language << ":" << listed (faults);
    }

    // The button and the message keep apart, and the button stays inside the banner with
    // room for its text, also after the window changes its size and the framework lays the
    // banner out in its own way once more.
    for (const int narrower : { 0, 200 })
    {
        shown.setSize (shown.getWidth() - narrower, shown.getHeight());
        pumpMessages (5);
        EXPECT_LE (banner.message->getRight(), banner.button->getX());
        EXPECT_TRUE (banner.area->getLocalBounds().contains (banner.button->getBounds()));
        EXPECT_GE (banner.button->getWidth(), banner.button->getBestWidthForHeight (banner.button->getHeight())) << narrower;
    }
    expectNoEnglishLeft (textsIn (*banner.area), i18n::currentLanguage());
}

TEST_P (StandaloneWindowTexts, TheOptionsMenuIsTheProgramsInTheInterfaceLanguage)
{
    const auto& words = GetParam();
    auto& shown = openWindow();

    juce::StringArray items;
    const auto options = Access::optionsMenu (shown);
    for (juce::PopupMenu::MenuItemIterator it (options); it.next();)
        if (! it.getItem().isSeparator)
            items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);

    juce::StringArray expected;
    for (int i = 0; i < 4; ++i)
        expected.add (juce::String (i + 1) + " " + utf8 (words.menu[i]));
    EXPECT_EQ (items, expected);

    // A click on the button opens that menu, not the framework's.
    Access::optionsButton (shown)->triggerClick();
    juce::Component* menu = nullptr;
    ASSERT_TRUE (pumpUntil ([&menu]
                            { return (menu = desktopWindow ("MenuWindow")) != nullptr; }));

    juce::StringArray drawn;
    for (const auto& word : recordWords (*menu))
        drawn.add (word.text);
    for (const auto* item : words.menu)
        EXPECT_TRUE (drawn.contains (utf8 (item).upToFirstOccurrenceOf (" ", false, false))) << item << " in " << drawn.joinIntoString (" ");
    expectNoEnglishLeft (drawn, i18n::currentLanguage());

    const auto faults = findTextFaults (*menu, auditOptions());
    EXPECT_TRUE (faults.isEmpty()) << words.language << ":" << listed (faults);

    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([]
               { return desktopWindow ("MenuWindow") == nullptr; });
}

TEST_P (StandaloneWindowTexts, TheAudioSettingsDialogSpeaksTheInterfaceLanguage)
{
    const auto& words = GetParam();
    auto& shown = openWindow();
    ASSERT_EQ (FakeAudioDeviceType::useIn (shown.getDeviceManager()), "");

    // From the menu, then from the banner's button: the same dialog, all in one language.
    const std::function<void()> ways[] = {
        [&]
        { Access::choose (shown, 1); },
        [&]
        { StandaloneTexts::findBanner (*shown.getContentComponent()).button->triggerClick(); },
    };

    for (const auto& open : ways)
    {
        open();
        auto* dialog = dynamic_cast<juce::DialogWindow*> (modalWindow());
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (StandaloneTexts::isSettingsDialog (*dialog));
        pumpMessages (20);

        EXPECT_EQ (dialog->getName(), utf8 (words.settingsTitle));

        const auto texts = textsIn (*dialog);
        for (const auto* expected : { words.deviceType, words.output, words.input, words.test, words.testTip, words.sampleRate, words.bufferSize, words.bufferItem, words.outputChannels, words.inputChannels, words.midiInputs, words.feedback, words.mute })
            EXPECT_TRUE (texts.contains (utf8 (expected))) << words.language << ": " << expected << " not in " << texts.joinIntoString (" | ");
        expectNoEnglishLeft (texts, i18n::currentLanguage());

        auto* content = dialog->getContentComponent();
        ASSERT_NE (content, nullptr);

        // The channels of an ALSA device, whose names the framework makes in English, in
        // pairs in both lists.
        const auto drawn = drawnText (*content);
        for (const auto* pair : { " 1 + 2", " 3 + 4" })
        {
            const auto shownPair = utf8 (words.channel) + pair;
            const int first = drawn.indexOf (shownPair);
            EXPECT_GE (first, 0) << shownPair << " not in " << drawn;
            EXPECT_GT (drawn.indexOf (first + 1, shownPair), first) << shownPair << " once only in " << drawn;
        }
        EXPECT_FALSE (drawn.contains ("channel")) << drawn;

        // An empty list says why, where the player sees it (the audit finds it hidden).
        if (juce::MidiInput::getAvailableDevices().isEmpty())
        {
            EXPECT_TRUE (drawnText (*content).contains (utf8 (words.noMidiInputs))) << drawnText (*content);
        }

        const auto faults = findTextFaults (*content, auditOptions());
        EXPECT_TRUE (faults.isEmpty()) << words.language << ":" << listed (faults);

        closeModal();
    }
}

TEST_P (StandaloneWindowTexts, TheStateChoosersSpeakTheInterfaceLanguage)
{
    const auto& words = GetParam();
    const auto& chooser = *std::find_if (std::begin (chooserWords), std::end (chooserWords), [&words] (const auto& each)
                                         { return juce::String (each.language) == words.language; });
    auto& shown = openWindow();

    const struct
    {
        int command;
        const char* title;
        const char* action;
        const char* newFolder;
    } kinds[] = { { 2, words.saveTitle, chooser.save, chooser.newFolder }, { 3, words.loadTitle, chooser.open, "" } };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.command);
        Access::choose (shown, kind.command);
        ASSERT_TRUE (pumpUntil ([]
                                { return openChooserDialog() != nullptr; }));
        auto& dialog = *openChooserDialog();

        const auto texts = textsOf (dialog);
        EXPECT_EQ (texts.title, utf8 (kind.title));
        expectDialogWords (texts, chooser, kind.action, kind.newFolder, chooser.fileLabel);

        // The file list shows the user's own names.
        auto options = auditOptions();
        for (auto* browser : allOf<juce::FileBrowserComponent> (dialog))
            options.userTexts.add (dynamic_cast<juce::Component*> (browser->getDisplayComponent()));
        for (auto* box : allOf<juce::ComboBox> (dialog))
            options.userTexts.add (box);
        for (auto* editor : allOf<juce::TextEditor> (dialog))
            options.userTexts.add (editor);

        const auto faults = findTextFaults (dialog, options);
        EXPECT_TRUE (faults.isEmpty()) << words.language << ":" << listed (faults);

        closeModal();
    }
}

TEST_P (StandaloneWindowTexts, TheSaveChooserAsksBeforeReplacingAFile)
{
    const auto& words = GetParam();
    auto& shown = openWindow();
    const auto existing = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Gig.state");
    ASSERT_TRUE (existing.replaceWithText ("older state"));
    settings.setValue ("lastStateFile", existing.getFullPathName());

    Access::choose (shown, 2);
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooserDialog() != nullptr; }));
    auto& dialog = *openChooserDialog();
    const auto buttons = allOf<juce::TextButton> (*dialog.getContentComponent());
    ASSERT_EQ (buttons.size(), 3u);
    buttons[0]->triggerClick();

    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), utf8 (words.fileExists));
    EXPECT_TRUE (textsIn (*box).contains (utf8 (words.overwrite))) << textsIn (*box).joinIntoString (" | ");

    auto options = auditOptions();
    const auto faults = findTextFaults (*box, options);
    EXPECT_TRUE (faults.isEmpty()) << words.language << ":" << listed (faults);

    // Cancelled: the old file stays as it was.
    closeModal();
    closeModal();
    EXPECT_EQ (existing.loadFileAsString(), "older state");
}

TEST_P (StandaloneWindowTexts, TheStateAlertsSpeakTheInterfaceLanguage)
{
    const auto& words = GetParam();
    auto& shown = openWindow();
    auto& files = Access::stateFiles (shown);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto plain = home.getChildFile ("plain.txt");
    ASSERT_TRUE (plain.replaceWithText ("no state"));

    const struct
    {
        std::function<void()> fail;
        const char* title;
        const char* message;
    } failures[] = {
        { [&]
          { files.save (plain.getChildFile ("state")); },
          words.saveErrorTitle,
          words.saveError },
        { [&]
          { files.load (home.getChildFile ("missing.state")); },
          words.loadErrorTitle,
          words.loadError },
        { [&]
          { files.load (plain); },
          words.loadErrorTitle,
          words.notAState },
    };

    for (const auto& failure : failures)
    {
        failure.fail();
        expectAlertAndClose (utf8 (failure.title), utf8 (failure.message));
    }
}

// A settings file that was damaged at the start is told of in an alert that stays until the
// player closes it: where it was kept, or that it was left and this run's settings stay unsaved.
TEST_P (StandaloneWindowTexts, TheDamagedSettingsAlertSpeaksTheInterfaceLanguage)
{
    const auto& words = GetParam();
    auto& shown = openWindow();

    const juce::File file ("/home/player/.config/NAM Kragmoor.settings");
    const juce::File keptAs ("/home/player/.config/NAM Kragmoor.settings.damaged-20260101-120000");

    const struct
    {
        juce::File keptAs;
        const char* message;
        juce::File named;
    } cases[] = { { keptAs, words.settingsKeptAs, keptAs }, { juce::File(), words.settingsNotSaved, file } };

    for (const auto& told : cases)
    {
        shown.tellOfDamagedSettings (file, told.keptAs);
        expectAlertAndClose (utf8 (words.settingsReset), utf8 (told.message).replace ("{0}", told.named.getFullPathName()));
    }
}

// Something under the settings file's name that the program can neither read nor write over
// (a folder, a named pipe, a device) is told of in an alert: nothing of this run will be kept.
TEST_P (StandaloneWindowTexts, TheUnkeptSettingsAlertSpeaksTheInterfaceLanguage)
{
    const struct
    {
        const char* language;
        const char* title;
        const char* message; // {0}: the file
    } unkeptWords[] = {
        { "de", "Einstellungen werden nicht gespeichert", "Die Einstellungsdatei des Programms ({0}) ist keine Datei, die es lesen und ersetzen kann. Es gelten die Grundeinstellungen; Änderungen in diesem Lauf werden nicht gespeichert." },
        { "en", "Settings will not be saved", "The program's settings file ({0}) is not a file it can read and replace. The default settings apply; changes made in this run will not be saved." },
        { "es", "Los ajustes no se guardarán", "El archivo de ajustes del programa ({0}) no es un archivo que pueda leer y reemplazar. Se aplican los ajustes predeterminados; los cambios de esta sesión no se guardarán." },
        { "fr", "Les réglages ne seront pas enregistrés", "Le fichier de réglages du programme ({0}) n'est pas un fichier qu'il peut lire et remplacer. Les réglages par défaut s'appliquent\u00a0; les modifications de cette session ne seront pas enregistrées." },
    };

    const auto& words = GetParam();
    const auto* told = std::find_if (std::begin (unkeptWords), std::end (unkeptWords), [&] (const auto& entry)
                                     { return std::string (entry.language) == words.language; });
    ASSERT_NE (told, std::end (unkeptWords));

    auto& shown = openWindow();
    const juce::File file ("/home/player/.config/NAM Kragmoor.settings");
    shown.tellOfUnkeptSettings (file);
    expectAlertAndClose (utf8 (told->title), utf8 (told->message).replace ("{0}", file.getFullPathName()));
}

INSTANTIATE_TEST_SUITE_P (Languages, StandaloneWindowTexts, ::testing::ValuesIn (standaloneWords), [] (const auto& testInfo)
                          { return std::string (testInfo.param.language); });

//==============================================================================
TEST_F (StandaloneWindowTest, ASwitchOfTheLanguageChangesTheButtonAndTheBannerAtOnce)
{
    auto& shown = openWindow();
    ASSERT_EQ (Access::optionsButton (shown)->getButtonText(), "Optionen");
    const int germanWidth = Access::optionsButton (shown)->getWidth();

    useLanguage ("es");
    pumpMessages (20);

    const auto banner = StandaloneTexts::findBanner (*shown.getContentComponent());
    EXPECT_EQ (Access::optionsButton (shown)->getButtonText(), "Opciones");
    EXPECT_EQ (banner.message->getText(), utf8 ("La entrada de audio está silenciada para evitar la realimentación"));
    EXPECT_EQ (banner.button->getButtonText(), utf8 ("Ajustes …"));
    EXPECT_GT (germanWidth, 0);

    // The menu and the dialog follow at their next opening.
    const auto menu = Access::optionsMenu (shown);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Ajustes de audio/MIDI …");

    Access::choose (shown, 1);
    auto* dialog = modalWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Ajustes de audio/MIDI");
    EXPECT_TRUE (textsIn (*dialog).contains ("Silenciar la entrada de audio"));
}

TEST_F (StandaloneWindowTest, AResetKeepsTheWindowInTheInterfaceLanguage)
{
    useLanguage ("fr");
    auto& shown = openWindow();

    Access::choose (shown, 4);
    pumpMessages (20);

    const auto banner = StandaloneTexts::findBanner (*shown.getContentComponent());
    ASSERT_NE (banner.area, nullptr);
    EXPECT_EQ (banner.message->getText(), utf8 ("L'entrée audio est coupée pour éviter le larsen"));
    EXPECT_EQ (banner.button->getButtonText(), utf8 ("Réglages …"));
    EXPECT_LE (banner.message->getRight(), banner.button->getX());
}

TEST_F (StandaloneWindowTest, TheBufferSizesFollowTheSampleRate)
{
    auto& shown = openWindow();
    ASSERT_EQ (FakeAudioDeviceType::useIn (shown.getDeviceManager()), "");
    Access::choose (shown, 1);
    auto* dialog = modalWindow();
    ASSERT_NE (dialog, nullptr);

    const auto bufferItems = [dialog]
    {
        juce::StringArray items;
        for (auto* box : allOf<juce::ComboBox> (*dialog))
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText (i).contains (" Samples ("))
                    items.add (box->getItemText (i));
        return items;
    };

    EXPECT_EQ (bufferItems(), juce::StringArray ({ "128 Samples (2.7 ms)", "256 Samples (5.3 ms)", "512 Samples (10.7 ms)" }));

    // The box shows the device's buffer size in the same words.
    const auto shownBufferSize = [dialog]
    {
        for (auto* box : allOf<juce::ComboBox> (*dialog))
            if (box->getSelectedId() == 256)
                return box->getText();
        return juce::String();
    };
    EXPECT_EQ (shownBufferSize(), "256 Samples (5.3 ms)");

    // The selector builds its boxes again for the new rate; the texts follow.
    auto setup = shown.getDeviceManager().getAudioDeviceSetup();
    setup.sampleRate = 44100.0;
    ASSERT_EQ (shown.getDeviceManager().setAudioDeviceSetup (setup, true), "");
    ASSERT_TRUE (pumpUntil ([&]
                            { return bufferItems().contains ("256 Samples (5.8 ms)"); }))
        << textsIn (*dialog).joinIntoString (" | ");
    EXPECT_EQ (bufferItems(), juce::StringArray ({ "128 Samples (2.9 ms)", "256 Samples (5.8 ms)", "512 Samples (11.6 ms)" }));
    EXPECT_EQ (shownBufferSize(), "256 Samples (5.8 ms)");
}

//==============================================================================
/** The file the save chooser offers, as its name box shows it, and the folder it lists. */
struct Offered
{
    juce::String name;
    juce::File folder;
};

class StateChooserStart : public StandaloneWindowTest
{
protected:
    Offered offeredBySaveChooser (StandaloneWindow& shown)
    {
        Access::choose (shown, 2);
        Offered offered;

        if (! pumpUntil ([]
                         { return openChooserDialog() != nullptr; }))
            return offered;

        if (auto* browser = Access::stateFiles (shown).chooser()->browser())
        {
            offered.folder = browser->getRoot();
            for (auto* box : allOf<juce::TextEditor> (*browser))
                offered.name = box->getText();
        }

        closeModal();
        return offered;
    }
};

TEST_F (StateChooserStart, NeverOffersAFoldersNameAsTheFileName)
{
    const auto home = PlatformFolders::profile();
    const auto documents = PlatformFolders::documents();
    ASSERT_NE (documents, home);
    const auto gigs = home.getChildFile ("Gigs");

    const struct
    {
        const char* name;
        bool documentsExist;
        juce::String lastStateFile;
        juce::File folder;
        const char* offeredName;
    } cases[] = {
        { "first start, no documents folder", false, {}, home, "" },
        { "first start", true, {}, documents, "" },
        { "last file in its folder", true, gigs.getChildFile ("Friday.state").getFullPathName(), gigs, "Friday.state" },
        { "last file's folder gone", true, home.getChildFile ("Gone/Friday.state").getFullPathName(), documents, "" },
        { "a folder as the last file", true, gigs.getFullPathName(), gigs, "" },
        { "a relative name", false, "Documents", home, "" },
    };

    auto& shown = openWindow();
    ASSERT_TRUE (gigs.createDirectory());

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        (void) documents.deleteRecursively();
        if (test.documentsExist)
        {
            ASSERT_TRUE (documents.createDirectory());
        }

        settings.setValue ("lastStateFile", test.lastStateFile);
        const auto offered = offeredBySaveChooser (shown);
        EXPECT_EQ (offered.folder, test.folder);
        EXPECT_EQ (offered.name, test.offeredName);
    }
}

TEST_F (StateChooserStart, NeitherChooserListsWhatASaveCutShortLeft)
{
    // A state file, and the part file a save of it left when the program was killed.
    const auto gigs = PlatformFolders::profile().getChildFile ("Gigs");
    auto& shown = openWindow();
    ASSERT_TRUE (gigs.createDirectory());
    ASSERT_TRUE (gigs.getChildFile ("Friday").replaceWithText ("x"));
    ASSERT_TRUE (gigs.getChildFile ("Friday.0123456789ab.part").replaceWithText ("x"));
    settings.setValue ("lastStateFile", gigs.getChildFile ("Friday").getFullPathName());

    for (const int command : { 2, 3 })
    {
        SCOPED_TRACE (command == 2 ? "save" : "load");
        Access::choose (shown, command);
        ASSERT_TRUE (pumpUntil ([]
                                { return openChooserDialog() != nullptr; }));
        auto* browser = Access::stateFiles (shown).chooser()->browser();
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), gigs);

        auto& list = browser->getDisplayComponent()->directoryContentsList;
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! list.isStillLoading(); }));
        juce::StringArray names;
        for (int i = 0; i < list.getNumFiles(); ++i)
            names.add (list.getFile (i).getFileName());
        EXPECT_EQ (names, juce::StringArray ("Friday"));

        closeModal();
    }
}

// Escape cancels both state choosers wherever the focus is in them, as the player's key: the
// chooser closes, nothing is saved or loaded, and the last state file stays the one it was.
TEST_F (StandaloneWindowTest, EscapeCancelsTheStateChoosersWhereverTheFocusIs)
{
    FakePointer pointer;
    FakeKeyboard keyboard;
    ASSERT_TRUE (pointer.isOpen() && keyboard.isOpen()) << "the display has no XTEST extension";

    const auto gigs = PlatformFolders::profile().getChildFile ("Gigs");
    auto& shown = openWindow();
    ASSERT_TRUE (gigs.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (gigs.getChildFile ("Friday").replaceWithText ("x"));
    const auto lastStateFile = gigs.getChildFile ("Friday").getFullPathName();
    settings.setValue ("lastStateFile", lastStateFile);
    auto& files = Access::stateFiles (shown);

    for (const int command : { 2, 3 })
    {
        for (const auto& state : chooserFocusCases)
        {
            SCOPED_TRACE (juce::String (command == 2 ? "save" : "load") + " chooser, focus in " + state.what);
            Access::choose (shown, command);
            ASSERT_TRUE (pumpUntil ([]
                                    { return openChooserDialog() != nullptr; }));

            auto& dialog = *openChooserDialog();
            auto* focused = bringFocus (dialog, state.focus, pointer, keyboard);
            ASSERT_NE (focused, nullptr);
            KeysSeen seen;
            focused->addKeyListener (&seen);
            keyboard.pressEscape();

            // The folder box's text is modal itself while it is edited: nothing may be left.
            ASSERT_TRUE (pumpUntil ([&dialog]
                                    { return ! dialog.isVisible() && juce::Component::getCurrentlyModalComponent() == nullptr; }))
                << "the chooser is still open";
            EXPECT_EQ (seen.escapes, 1) << "the key did not go to the part with the focus";
            EXPECT_TRUE (pumpPostedMessages()); // the chooser's answer
            EXPECT_FALSE (files.isWorking());
        }
    }

    EXPECT_EQ (gigs.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);
    EXPECT_EQ (settings.getValue ("lastStateFile"), lastStateFile);
}

//==============================================================================
/** The output level parameter of the window's processor of the moment, or null. */
juce::AudioProcessorParameter* outputOf (StandaloneWindow& shown)
{
    if (auto* processor = shown.getAudioProcessor())
        for (auto* parameter : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == "output")
                return parameter;

    return nullptr;
}

/** Sets a parameter of the processor to `value` in its own unit, as a turned knob does. */
void setParameter (KragmoorProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A parameter of the processor in its own unit. */
float parameterValue (const KragmoorProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

TEST_F (StandaloneWindowTest, AStateSavedToAFileComesBack)
{
    auto& shown = openWindow();
    auto* output = outputOf (shown);
    ASSERT_NE (output, nullptr);

    output->setValueNotifyingHost (0.25f);
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Set 1");
    auto& files = Access::stateFiles (shown);
    files.save (file);
    EXPECT_TRUE (files.isWorking()) << "written in the background";
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! files.isWorking(); }));
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";

    // The framework's binary form, remembered for the next chooser.
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    ASSERT_GT (written.getSize(), 8u);
    EXPECT_EQ (juce::String (static_cast<const char*> (written.getData()), 4), "VC2!");
    EXPECT_EQ (settings.getValue ("lastStateFile"), file.getFullPathName());

    output->setValueNotifyingHost (0.75f);
    files.load (file);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! files.isWorking(); }));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";
    EXPECT_NEAR (output->getValue(), 0.25f, 1.0e-4f);

    // A file that is no state changes nothing.
    const auto other = file.getSiblingFile ("notes.txt");
    ASSERT_TRUE (other.replaceWithText ("VC2! but no state"));
    files.load (other);
    ASSERT_NE (openAlert(), nullptr);
    closeModal();
    EXPECT_NEAR (output->getValue(), 0.25f, 1.0e-4f);

    // Of two loads asked for one after the other, the later one is the player's choice, even
    // when the earlier one is read first.
    output->setValueNotifyingHost (0.5f);
    const auto later = file.getSiblingFile ("Set 1, later");
    files.save (later);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! files.isWorking(); }));
    output->setValueNotifyingHost (0.75f);
    files.load (file);
    files.load (later);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! files.isWorking(); }));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";
    EXPECT_NEAR (output->getValue(), 0.5f, 1.0e-4f);

    // Should the later one fail, its alert says so and the earlier one comes back, read again,
    // as if the later one had never been chosen.
    output->setValueNotifyingHost (0.75f);
    files.load (file);
    files.load (other);
    ASSERT_NE (openAlert(), nullptr);
    closeModal();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! files.isWorking(); }));
    EXPECT_NEAR (output->getValue(), 0.25f, 1.0e-4f);
}
//==============================================================================
namespace
{
/** Runs the message loop until every save and load of `files` is answered; false after 20 s. */
bool answered (StateFiles& files)
{
    return pumpUntil ([&files]
                      { return ! files.isWorking(); },
                      20000);
}

/** The document a state file holds, read as the processor reads it; null when it holds none. */
std::unique_ptr<juce::XmlElement> documentIn (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return nullptr;
    return StateDocument::fromBinary (bytes.getData(), (int) bytes.getSize());
}

/** The value a state document holds for a parameter (as the parameter shows it, not
    normalised), or NaN. */
double savedValue (const juce::XmlElement& document, const juce::String& id)
{
    for (auto* parameter : document.getChildWithTagNameIterator ("PARAM"))
        if (parameter->getStringAttribute ("id") == id)
            return parameter->getDoubleAttribute ("value");
    return std::numeric_limits<double>::quiet_NaN();
}

/** The block of a state document that stands in slot `id`, or null. */
const juce::XmlElement* savedBlock (const juce::XmlElement& document, int id)
{
    if (auto* chain = document.getChildByName ("Chain"))
        for (auto* block : chain->getChildIterator())
            if (block->getIntAttribute ("slot", -1) == id)
                return block;
    return nullptr;
}

/** A normalised value as the parameter shows it. */
double shownValue (juce::AudioProcessorParameter& parameter, float normalised)
{
    return dynamic_cast<juce::RangedAudioParameter&> (parameter).convertFrom0to1 (normalised);
}
} // namespace

// The state saved is the one of the moment the save was asked for, though its block files are
// embedded later on the save thread: a knob turned and a file loaded after asking stay out.
TEST_F (StandaloneWindowTest, ASaveHoldsWhatPlayedWhenItWasAsked)
{
    auto& shown = openWindow();
    auto* processor = dynamic_cast<KragmoorProcessor*> (shown.getAudioProcessor());
    ASSERT_NE (processor, nullptr);
    auto* output = outputOf (shown);
    ASSERT_NE (output, nullptr);

    const auto home = PlatformFolders::profile();
    const auto first = writeImpulseResponse (home.getChildFile ("Cabs/first.wav"), 48000.0, 256);
    const auto second = writeImpulseResponse (home.getChildFile ("Cabs/second.wav"), 48000.0, 512);
    const int cab = processor->addBlock ((int) kgm::BlockType::cab, 0);
    ASSERT_GE (cab, 0);
    processor->loadIntoBlock (cab, first);
    ASSERT_TRUE (waitForLoads (*processor));
    output->setValueNotifyingHost (0.25f);

    // The save thread is held, so that it takes its turn only after the changes below.
    auto& files = Access::stateFiles (shown);
    auto release = std::make_shared<juce::WaitableEvent> (true);
    FilesAccess::holdSaves (files, release);
    const auto file = home.getChildFile ("Set 2");
    files.save (file);

    output->setValueNotifyingHost (0.75f);
    processor->loadIntoBlock (cab, second);
    ASSERT_TRUE (waitForLoads (*processor));
    release->signal();
    ASSERT_TRUE (answered (files));
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";

    const auto document = documentIn (file);
    ASSERT_NE (document, nullptr);
    EXPECT_NEAR (savedValue (*document, "output"), shownValue (*output, 0.25f), 1.0e-3);
    const auto* block = savedBlock (*document, cab);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->getStringAttribute ("file"), first.getFullPathName());
    juce::MemoryBlock firstBytes;
    ASSERT_TRUE (first.loadFileAsData (firstBytes));
    EXPECT_EQ (decodeEmbeddedFile (juce::ValueTree::fromXml (*block)), firstBytes);

    // And loaded back by the program.
    files.load (file);
    ASSERT_TRUE (answered (files));
    ASSERT_TRUE (waitForLoads (*processor));
    EXPECT_NEAR (output->getValue(), 0.25f, 1.0e-4f);
    const auto loaded = processor->engine.getBlock (cab);
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->file, first.getFullPathName());
}

// A save that runs out of room (a full disk; here a file-size limit that holds only while the
// save is written) gets the alert, and the state saved before keeps its bytes, with no part or
// temporary file left beside it: cut off at the start, in the middle and one byte short.
TEST_F (StandaloneWindowTest, ASaveThatRunsOutOfRoomKeepsTheEarlierFileAndGetsTheAlert)
{
    auto& shown = openWindow();
    auto* processor = dynamic_cast<KragmoorProcessor*> (shown.getAudioProcessor());
    ASSERT_NE (processor, nullptr);
    auto* output = outputOf (shown);
    ASSERT_NE (output, nullptr);
    auto& files = Access::stateFiles (shown);

    // A cabinet with a response of one second of decaying noise, which the state embeds
    // (compressed, so noise keeps it large).
    const auto home = PlatformFolders::profile();
    juce::AudioBuffer<float> response (2, 48000);
    juce::Random noise (3);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (channel, i, (noise.nextFloat() * 2.0f - 1.0f) * std::pow (0.9999f, (float) i));

    const int cab = processor->addBlock ((int) kgm::BlockType::cab, 0);
    ASSERT_GE (cab, 0);
    processor->loadIntoBlock (cab, writeWav (home.getChildFile ("Cabs/noise.wav"), response, 48000.0));
    ASSERT_TRUE (waitForLoads (*processor));

    const auto folder = home.getChildFile ("States");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Set 3");
    output->setValueNotifyingHost (0.25f);
    files.save (file);
    ASSERT_TRUE (answered (files));
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";
    const auto earlier = bytesIn (file);

    // The size of the state to come.
    output->setValueNotifyingHost (0.75f);
    const auto sizer = home.getChildFile ("Set 3, size");
    files.save (sizer);
    ASSERT_TRUE (answered (files));
    const auto whole = sizer.getSize();
    ASSERT_GT (whole, 100000);

    for (const auto limit : { (juce::int64) 0, whole / 2, whole - 1 })
    {
        SCOPED_TRACE (limit);
        const auto names = namesIn (folder);

        {
            const ScopedFileSizeLimit full (limit);
            ASSERT_TRUE (full.isSet());
            files.save (file);
            ASSERT_TRUE (answered (files));
        }

        auto* box = openAlert();
        ASSERT_NE (box, nullptr) << "the failure went unreported";
        EXPECT_TRUE (drawnText (*box).contains (utf8 (wordsOf ("de").saveError))) << drawnText (*box);
        closeModal();

        EXPECT_EQ (bytesIn (file), earlier);
        EXPECT_EQ (namesIn (folder), names);
    }

    // With room again, the save goes through.
    files.save (file);
    ASSERT_TRUE (answered (files));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";
    const auto document = documentIn (file);
    ASSERT_NE (document, nullptr);
    EXPECT_NEAR (savedValue (*document, "output"), shownValue (*output, 0.75f), 1.0e-3);
}

// Of a load and a reset, the newer wins: a state still being read when the player resets
// stays out of the new processor; a load after the reset goes in.
TEST_F (StandaloneWindowTest, AResetOvertakesALoadStillBeingRead)
{
    auto& shown = openWindow();
    auto& files = Access::stateFiles (shown);
    outputOf (shown)->setValueNotifyingHost (0.25f);
    const auto file = PlatformFolders::profile().getChildFile ("Set 3");
    files.save (file);
    ASSERT_TRUE (answered (files));

    auto stall = std::make_shared<ReadStall>();
    FilesAccess::stallReads (files, stall);
    files.load (file);
    ASSERT_TRUE (stall->started.wait (kgmtest::eventWaitMilliseconds));

    Access::choose (shown, 4); // reset
    auto* output = outputOf (shown);
    ASSERT_NE (output, nullptr);
    EXPECT_FALSE (files.isWorking());

    // The read ends and its answer arrives, to go nowhere.
    stall->release.signal();
    ASSERT_TRUE (pumpUntil ([]
                            { return threadsNamed ("Kragmoor Load").isEmpty(); },
                            20000));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (stall->ended);
    EXPECT_NEAR (output->getValue(), output->getDefaultValue(), 1.0e-4f);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";

    files.load (file);
    ASSERT_TRUE (answered (files));
    EXPECT_NEAR (output->getValue(), 0.25f, 1.0e-4f);
}

// A state file is asked for when the player chooses it, not when its read ends: a knob turned
// or a preset chosen while the file is read stays, and a file that turns out to hold no state
// changes nothing and keeps no later state waiting.
TEST_F (StandaloneWindowTest, AKnobTurnedOrAPresetChosenWhileAStateFileIsReadStays)
{
    auto& shown = openWindow();
    auto* processor = dynamic_cast<KragmoorProcessor*> (shown.getAudioProcessor());
    ASSERT_NE (processor, nullptr);
    auto& files = Access::stateFiles (shown);
    const auto home = PlatformFolders::profile();

    const auto set = [processor] (const char* id, float value)
    { setParameter (*processor, id, value); };
    const auto valueOf = [processor] (const char* id)
    { return parameterValue (*processor, id); };

    // The state file: output at -3 dB, gate at -60 dB. A preset: gate at -40 dB.
    set ("output", -3.0f);
    set ("gate", -60.0f);
    const auto file = home.getChildFile ("Set 5");
    files.save (file);
    ASSERT_TRUE (answered (files));

    set ("gate", -40.0f);
    const auto preset = home.getChildFile ("Presets/Lead.krag");
    ASSERT_EQ (savePresetAndWait (*processor, preset), "");

    const auto notes = home.getChildFile ("notes.state");
    ASSERT_TRUE (notes.replaceWithText ("no state"));

    struct Case
    {
        const char* label;
        juce::File chosen;
        std::function<void()> meanwhile;
        float output, gate;
        bool alert, presetStays;
    };

    const Case cases[] = {
        { "a knob turned", file, [&]
          { set ("output", -12.0f); },
          -12.0f,
          -60.0f,
          false,
          false },
        { "a preset chosen", file, [&]
          { ASSERT_TRUE (loadPresetAndWait (*processor, preset)); },
          -3.0f,
          -40.0f,
          false,
          true },
        { "a knob turned, the file no state", notes, [&]
          { set ("output", -12.0f); },
          -12.0f,
          -100.0f,
          true,
          false },
    };

    auto stall = std::make_shared<ReadStall>();
    FilesAccess::stallReads (files, stall);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        processor->newPreset();
        ASSERT_EQ (valueOf ("gate"), -100.0f);

        stall->release.reset();
        files.load (c.chosen);
        ASSERT_TRUE (stall->started.wait (kgmtest::eventWaitMilliseconds));
        stall->started.reset();
        c.meanwhile();

        stall->release.signal();

        if (c.alert)
        {
            ASSERT_NE (openAlert(), nullptr);
            closeModal();
        }

        ASSERT_TRUE (answered (files));
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";

        EXPECT_EQ (valueOf ("output"), c.output);
        EXPECT_EQ (valueOf ("gate"), c.gate);

        // A preset stands as it was put in place, under its own name.
        EXPECT_EQ (processor->getView().preset, c.presetStays ? preset.getFullPathName() : juce::String());

        if (c.presetStays)
        {
            EXPECT_EQ (processor->getStatus(), i18n::trFormat ("Preset geladen: {0}", { "Lead" }));
        }
    }

    // A read that a preset overtook while its disk stalls is given up without a word.
    FilesAccess::setStallLimit (files, 200);
    stall->release.reset();
    files.load (file);
    ASSERT_TRUE (stall->started.wait (kgmtest::eventWaitMilliseconds));
    ASSERT_TRUE (loadPresetAndWait (*processor, preset));
    ASSERT_TRUE (answered (files));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";
    stall->release.signal();

    // Later states come as ever.
    files.load (file);
    ASSERT_TRUE (answered (files));
    EXPECT_EQ (valueOf ("output"), -3.0f);
    EXPECT_EQ (valueOf ("gate"), -60.0f);
}

// A damaged state file chosen while a preset loads overtakes the preset, whose read stops;
// when the file fails, its alert says so and the preset comes back, read again: the window
// shows its name and the status that it is loaded.
TEST_F (StandaloneWindowTest, AStateFileThatFailsWhileAPresetLoadsBringsThePresetBack)
{
    auto& shown = openWindow();
    auto* processor = dynamic_cast<KragmoorProcessor*> (shown.getAudioProcessor());
    ASSERT_NE (processor, nullptr);
    auto& files = Access::stateFiles (shown);
    const auto home = PlatformFolders::profile();
    const auto gate = [processor]
    { return parameterValue (*processor, "gate"); };

    setParameter (*processor, "gate", -40.0f);
    const auto preset = home.getChildFile ("Presets/Lead.krag");
    ASSERT_EQ (savePresetAndWait (*processor, preset), "");
    processor->newPreset();
    ASSERT_EQ (gate(), -100.0f);

    const auto damaged = home.getChildFile ("damaged.state");
    ASSERT_TRUE (damaged.replaceWithText ("VC2! cut short"));

    {
        // The preset's read waits until the file has failed.
        PresetWorkerHold held (*processor);
        ASSERT_TRUE (held.waitUntilHolding());
        processor->loadPreset (preset);
        files.load (damaged);

        auto* box = openAlert();
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (drawnText (*box).contains (utf8 (wordsOf ("de").notAState))) << drawnText (*box);
        closeModal();
        EXPECT_EQ (gate(), -100.0f);
    }

    ASSERT_TRUE (pumpUntil ([&]
                            { return ! processor->isLoadingPreset() && ! files.isWorking(); }));
    EXPECT_EQ (gate(), -40.0f);
    EXPECT_EQ (processor->getView().preset, preset.getFullPathName());
    EXPECT_EQ (processor->getStatus(), i18n::trFormat ("Preset geladen: {0}", { "Lead" }));
    EXPECT_FALSE (processor->statusIsError.load());

    auto* editor = dynamic_cast<KragmoorEditor*> (processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (pumpUntil ([editor]
                            { return KragmoorEditorTestAccess::presetButton (*editor).getButtonText() == juce::String::fromUTF8 ("◆ Lead"); }))
        << KragmoorEditorTestAccess::presetButton (*editor).getButtonText();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

// Closing writes every save asked for, also those asked for while a read stalls (a read
// blocked in the kernel ignores every request to stop), and does not wait for the read.
TEST_F (StandaloneWindowTest, ClosingWritesEverySaveAskedForAndNeverWaitsForARead)
{
    auto& shown = openWindow();
    auto& files = Access::stateFiles (shown);
    auto* output = outputOf (shown);
    ASSERT_NE (output, nullptr);
    const auto home = PlatformFolders::profile();
    const auto notes = home.getChildFile ("notes.state");
    ASSERT_TRUE (notes.replaceWithText ("no state"));

    auto stall = std::make_shared<ReadStall>();
    FilesAccess::stallReads (files, stall);
    files.load (notes);
    ASSERT_TRUE (stall->started.wait (kgmtest::eventWaitMilliseconds));

    const float values[] = { 0.2f, 0.4f, 0.6f };
    std::vector<double> expected;

    for (int i = 0; i < 3; ++i)
    {
        output->setValueNotifyingHost (values[i]);
        expected.push_back (shownValue (*output, values[i]));
        files.save (home.getChildFile ("Set " + juce::String (10 + i)));
    }

    window.reset();
    EXPECT_FALSE (stall->ended) << "closing waited for the read";

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto document = documentIn (home.getChildFile ("Set " + juce::String (10 + i)));
        ASSERT_NE (document, nullptr) << "a save asked for was lost";
        EXPECT_NEAR (savedValue (*document, "output"), expected[(size_t) i], 1.0e-3);
    }

    stall->release.signal();
}

// A file that holds no state of this program is refused with the alert that says so: another
// program's state in the framework's binary form (which the processor passes by without a
// word), a header that claims more than the file holds, text, nothing.
TEST_F (StandaloneWindowTest, AFileThatHoldsNoStateOfThisProgramGetsTheAlert)
{
    const auto binary = [] (const juce::String& text, juce::uint32 statedLength)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) statedLength);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    juce::MemoryBlock otherProgram;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<OtherPluginState gain=\"0.5\"/>"), otherProgram);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "another program's state", otherProgram },
        { "a header claiming 2 GB", binary ("<a/>", 0x80000000u) },
        { "a header claiming 2 GB before this program's element", binary ("<Kragmoor/>", 0x80000000u) },
        { "a header claiming one byte more", binary ("<Kragmoor/>", 13) },
        { "text", juce::MemoryBlock ("<Kragmoor/>", 11) },
        { "nothing", juce::MemoryBlock() },
    };

    auto& shown = openWindow();
    auto& files = Access::stateFiles (shown);
    auto* output = outputOf (shown);
    output->setValueNotifyingHost (0.25f);
    const auto file = PlatformFolders::profile().getChildFile ("Other.state");

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (test.bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (test.bytes.getData(), test.bytes.getSize()));
        files.load (file);
        auto* box = openAlert();
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (drawnText (*box).contains (utf8 (wordsOf ("de").notAState))) << drawnText (*box);
        closeModal();
        EXPECT_FALSE (files.isWorking());
        EXPECT_NEAR (output->getValue(), 0.25f, 1.0e-4f);
    }

    // This program's element under a header that tells its length truly is a state.
    const auto own = binary ("<Kragmoor/>", 11);
    ASSERT_TRUE (file.replaceWithData (own.getData(), own.getSize()));
    files.load (file);
    ASSERT_TRUE (answered (files));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no alert";
}

// A named pipe or a device is no file to read a state from: the alert comes at once (opening
// a pipe for reading would wait for a writer, /dev/zero never ends). A read that gives nothing
// for a while counts as unreadable too; the window goes on without it.
TEST_F (StandaloneWindowTest, APipeADeviceOrAStalledReadGetsTheAlert)
{
    const auto home = PlatformFolders::profile();
    const auto pipe = home.getChildFile ("pipe.state");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = home.getChildFile ("zero.state");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));

    auto& shown = openWindow();
    auto& files = Access::stateFiles (shown);
    auto* output = outputOf (shown);
    output->setValueNotifyingHost (0.25f);
    const auto cannotRead = utf8 (wordsOf ("de").loadError);

    for (const auto& file : { pipe, zero, juce::File ("/dev/zero"), home })
    {
        SCOPED_TRACE (file.getFullPathName());
        files.load (file);
        auto* box = openAlert();
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (drawnText (*box).contains (cannotRead)) << drawnText (*box);
        closeModal();
        EXPECT_FALSE (files.isWorking());
    }

    const auto good = home.getChildFile ("Set 4");
    files.save (good);
    ASSERT_TRUE (answered (files));

    auto stall = std::make_shared<ReadStall>();
    FilesAccess::stallReads (files, stall);
    FilesAccess::setStallLimit (files, 200);
    output->setValueNotifyingHost (0.75f);
    files.load (good);
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (drawnText (*box).contains (cannotRead)) << drawnText (*box);
    closeModal();
    EXPECT_FALSE (files.isWorking());
    EXPECT_FALSE (stall->ended);

    // The stalled read ends at last: too late, nothing changes.
    stall->release.signal();
    ASSERT_TRUE (pumpUntil ([]
                            { return threadsNamed ("Kragmoor Load").isEmpty(); },
                            20000));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_NEAR (output->getValue(), 0.75f, 1.0e-4f);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

// The window's place goes into the settings as it closes. Once its display is lost, the
// framework reads its bounds from the broken connection as zeros: the place written is then the
// last one known before, also one it was moved to just before.
TEST_F (StandaloneWindowTest, ThePlaceWrittenIsTheLastOneKnownWhileTheDisplayHeld)
{
    const struct
    {
        const char* display;
        bool lost;
        juce::Point<int> written;
    } cases[] = {
        { "held", false, { 0, 0 } },
        { "lost", true, { 210, 130 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.display);
        settings.clear();

        auto& shown = openWindow();
        shown.setTopLeftPosition (210, 130);

        if (c.lost)
            shown.displayWasLost();

        // The bounds a broken connection gives, or a move to the corner while it holds.
        shown.setTopLeftPosition (0, 0);
        pumpMessages (20);
        window.reset();

        EXPECT_EQ (juce::Point<int> (settings.getIntValue ("windowX", -1), settings.getIntValue ("windowY", -1)), c.written);
    }
}

// The audio settings dialog shows the window's devices until it goes. Should the window close
// with it still open (the display went, and with it the message loop that would have closed
// it), the dialog goes first, before the devices it listens to.
TEST_F (StandaloneWindowTest, ClosingWithTheSettingsDialogOpenClosesTheDialogFirst)
{
    auto& shown = openWindow();
    ASSERT_EQ (FakeAudioDeviceType::useIn (shown.getDeviceManager()), "");

    Access::choose (shown, 1);
    const juce::Component::SafePointer<juce::Component> dialog (modalWindow());
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (StandaloneTexts::isSettingsDialog (*dialog));

    // No message runs in between, as after the loop has ended.
    window.reset();
    EXPECT_EQ (dialog, nullptr);
}
} // namespace kgmtest
