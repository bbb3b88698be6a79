/*
 * Tests for ExtensionChooser: its Filter, which decides which files and folders a chooser lists,
 * and the dialog that launchAsync opens and that answers once, through a callback, with the chosen
 * file or with an empty File on cancel. The fixture rebuilds a folder of mixed-case captures,
 * other files and one subfolder before each test. A test opens a chooser, pumps messages until the
 * list has read the folder or the callback has run, then inspects the browser, dialog or result.
 * Some tests drive real keys and clicks through the fake pointer and keyboard. A parameterised
 * suite repeats the dialog checks in each interface language.
 */
#include "editor/ExtensionChooser.h"
#include "ChooserFocus.h"
#include "ChooserTestSupport.h"
#include "DisplayAtoms.h"
#include "services/Translation.h"
#include "support/MessagePump.h"
#include "support/RawFileName.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using kgmtest::utf8;

// Matching ignores letter case but needs the whole last extension: "/c/nam" has no extension at
// all, and "lead.nam.bak" ends in .bak, so neither is listed.
TEST (ExtensionChooser, TheFilterMatchesExtensionsInAnyLetterCase)
{
    const ExtensionChooser::Filter filter ({ "nam", "krag" });

    const struct
    {
        const char* path;
        bool listed;
    } cases[] = {
        { "/c/lead.nam", true },
        { "/c/Lead.NAM", true },
        { "/c/Amp.Nam", true },
        { "/c/Song.Krag", true },
        { "/c/cab.wav", false },
        { "/c/nam", false },
        { "/c/lead.nam.bak", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (filter.isFileSuitable (juce::File (c.path)), c.listed) << c.path;

    // A folder is offered for browsing even when its name ends in a listed extension, so its
    // matching must not depend on the file rule.
    EXPECT_TRUE (filter.isDirectorySuitable (juce::File ("/c/Sub.NAM")));
}

TEST (ExtensionChooser, WithoutExtensionsTheFilterListsEveryFile)
{
    // An empty extension list switches extension matching off: files with no extension and hidden
    // dot-files are listed too.
    const ExtensionChooser::Filter filter ({});

    for (auto* path : { "/c/Friday", "/c/set.state", "/c/.hidden", "/c/lead.nam" })
        EXPECT_TRUE (filter.isFileSuitable (juce::File (path))) << path;
}

// Every filter, including the empty one, hides what these cases show as the leftover of a write: a
// name followed by a dot, twelve lowercase hexadecimal digits and ".part".
TEST (ExtensionChooser, NoFilterListsThePartFileOfAWrite)
{
    // The extensions of the program's choosers: captures, responses, presets, state files.
    const juce::StringArray kinds[] = { { "nam" }, { "wav", "aif", "aiff", "flac" }, { "krag" }, {} };

    for (const auto& extensions : kinds)
    {
        const ExtensionChooser::Filter filter (extensions);
        // The part before the digits may carry an extension in any case, or none ("Friday."), and
        // may contain spaces; the hidden names here differ only in those ways.
        for (auto* path : { "/c/Lead.nam.0123456789ab.part", "/c/Room.WAV.fedcba987654.part", "/c/Mein Sound.krag.00aa11bb22cc.part", "/c/Friday.0123456789ab.part" })
            EXPECT_FALSE (filter.isFileSuitable (juce::File (path))) << path << " for " << extensions.joinIntoString (",");
    }

    // Names that only look alike are the user's own.
    const ExtensionChooser::Filter everyFile ({});
    // ".part" alone, a word in place of the digits, and uppercase digits all fail that pattern, so
    // even the empty filter leaves these files listed.
    for (auto* path : { "/c/Friday.part", "/c/Friday.download.part", "/c/Friday.0123456789AB.part" })
        EXPECT_TRUE (everyFile.isFileSuitable (juce::File (path))) << path;
}

// Fixture shared by the dialog tests. result starts as "/unset" so that a callback that answered
// with an empty File can be told apart from one that never ran; calls counts callback runs.
class ExtensionChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a display no dialog can open; skipping in SetUp skips the test body too.
        if (! kgmtest::displayAvailable())
            GTEST_SKIP() << kgmtest::needsDisplay;

        // Deleting first clears what earlier tests left, such as Friday, Mine.krag or the "live"
        // folder, so every test starts with the same five files and one folder.
        folder.deleteRecursively();
        folder.createDirectory();
        // Three spellings of .nam check the case rule in a real listing; d.wav and e.txt must be
        // dropped by a "nam" filter but appear with no extensions.
        for (auto* name : { "a.nam", "B.NAM", "c.Nam", "d.wav", "e.txt" })
            folder.getChildFile (name).replaceWithText ("x");
        folder.getChildFile ("sub").createDirectory();
    }

    /** The names the open dialog lists, once it has read the folder. */
    juce::StringArray listed (ExtensionChooser& chooser)
    {
        // The list reads the folder in the background, so its entries are complete only once
        // isStillLoading is false; after 10000 ms the expectation fails and whatever has been read
        // is returned.
        auto& list = chooser.browser()->getDisplayComponent()->directoryContentsList;
        EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! list.isStillLoading(); },
                                         10000));

        juce::StringArray names;
        for (int i = 0; i < list.getNumFiles(); ++i)
            names.add (list.getFile (i).getFileName());
        // The sort ignores case, so "B.NAM" falls between "a.nam" and "c.Nam"; the expected
        // strings in the tests depend on this order.
        names.sort (true);
        return names;
    }

    juce::File folder = kgmtest::TestEnvironment::root().getChildFile ("choose");
    juce::File result { "/unset" };
    int calls = 0;
};

TEST_F (ExtensionChooserTest, ListsEveryCaseOfTheExtensionAndReturnsTheChoice)
{
    // With the "nam" filter in open mode the list holds the three captures and the subfolder, but
    // neither d.wav nor e.txt.
    ExtensionChooser chooser ("Pick", folder, { "nam" }, ExtensionChooser::Mode::open);
    chooser.launchAsync ([this] (const juce::File& file)
                         {
                             result = file;
                             ++calls; });

    ASSERT_NE (chooser.dialog(), nullptr);
    // launchAsync makes the dialog modal before any message is pumped.
    EXPECT_TRUE (chooser.dialog()->isCurrentlyModal (false));
    EXPECT_EQ (listed (chooser).joinIntoString ("|"), "a.nam|B.NAM|c.Nam|sub");

    chooser.browser()->getDisplayComponent()->setSelectedFile (folder.getChildFile ("c.Nam"));
    // A modal result of 1 accepts the marked file as the action button would; the callback arrives
    // only through the message loop, so the test pumps until it has run.
    chooser.dialog()->exitModalState (1);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return calls > 0; }));
    EXPECT_EQ (result, folder.getChildFile ("c.Nam"));
    // The answer comes exactly once.
    EXPECT_EQ (calls, 1);
}

TEST_F (ExtensionChooserTest, ACancelledDialogGivesNoFile)
{
    ExtensionChooser chooser ("Save", folder.getChildFile ("Mine.krag"), { "krag" }, ExtensionChooser::Mode::save);
    chooser.launchAsync ([this] (const juce::File& file)
                         {
                             result = file;
                             ++calls; });

    EXPECT_TRUE (chooser.browser()->isSaveMode());
    // In save mode the suggested file is selected although Mine.krag does not exist yet.
    EXPECT_EQ (chooser.browser()->getSelectedFile (0), folder.getChildFile ("Mine.krag"));

    // A modal result of 0 cancels: the callback still runs, and replaces "/unset" with an empty
    // File.
    chooser.dialog()->exitModalState (0);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return calls > 0; }));
    EXPECT_EQ (result, juce::File());
}

TEST_F (ExtensionChooserTest, AFolderChooserListsFoldersAndAnswersWithTheMarkedOrShownFolder)
{
    ExtensionChooser chooser ("Folder", folder, {}, ExtensionChooser::Mode::folder);
    chooser.launchAsync ([this] (const juce::File& file)
                         {
                             result = file;
                             ++calls; });

    EXPECT_FALSE (chooser.browser()->isSaveMode());
    // A folder chooser lists folders only, so none of the five files appears.
    EXPECT_EQ (listed (chooser).joinIntoString ("|"), "sub");

    // Nothing marked: the folder on show.
    chooser.dialog()->exitModalState (1);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return calls > 0; }));
    // With nothing marked, the answer is the browser's root, the folder that was passed in.
    EXPECT_EQ (result, folder);
}

// A start is split into the folder to show and the name to put in the name box. A missing path
// falls back to its nearest existing ancestor with an empty name: "Kragmoor/Presets" is two levels
// deep and gives the test folder. An existing folder becomes the root itself, and an existing file
// or a save name gives its parent and its file name.
TEST_F (ExtensionChooserTest, AStartThatDoesNotExistOpensItsNearestParentWithNoNameGiven)
{
    const auto missing = folder.getChildFile ("Kragmoor/Presets");

    struct Case
    {
        const char* what;
        juce::File start;
        ExtensionChooser::Mode mode;
        juce::File root;
        juce::String name;
    };

    const Case cases[] = {
        { "open, missing folder", missing, ExtensionChooser::Mode::open, folder, "" },
        { "folder, missing folder", missing, ExtensionChooser::Mode::folder, folder, "" },
        { "open, existing folder", folder.getChildFile ("sub"), ExtensionChooser::Mode::open, folder.getChildFile ("sub"), "" },
        { "open, existing file", folder.getChildFile ("a.nam"), ExtensionChooser::Mode::open, folder, "a.nam" },
        { "save, new file in an existing folder", folder.getChildFile ("Mine.krag"), ExtensionChooser::Mode::save, folder, "Mine.krag" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExtensionChooser chooser ("Pick", c.start, { "nam" }, c.mode);
        chooser.launchAsync ([] (const juce::File&) {});

        ASSERT_NE (chooser.browser(), nullptr);
        EXPECT_EQ (chooser.browser()->getRoot(), c.root);

        juce::String nameBox = "<none>";
        for (auto* label : kgmtest::allOf<juce::Label> (*chooser.browser()))
            if (auto* box = dynamic_cast<juce::TextEditor*> (label->getAttachedComponent()))
                nameBox = box->getText();
        EXPECT_EQ (nameBox, c.name);

        // Each case is cancelled and pumped before its chooser goes out of scope, so no dialog is
        // open when the next one starts.
        chooser.dialog()->exitModalState (0);
        kgmtest::pumpMessages (20);
    }

    // Nothing was made on the way.
    EXPECT_FALSE (folder.getChildFile ("Kragmoor").exists());
}

// Entries whose names are raw, non-UTF-8 bytes must be skipped without stopping the listing: each
// mode expects the same names it would give without them, the odd folder included.
TEST_F (ExtensionChooserTest, NamesThatAreNotUtf8ArePassedByAndTheRestListed)
{
    // Beside the captures, a capture and a folder named as archives made on other systems
    // name them: their bytes are not UTF-8.
    const kgmtest::EntryNamedByBytes oddCapture (folder, kgmtest::nameThatIsNotUtf8 (".nam"));
    const kgmtest::EntryNamedByBytes oddFolder (folder, kgmtest::nameThatIsNotUtf8 (""), kgmtest::EntryNamedByBytes::Kind::folder);
    ASSERT_TRUE (oddCapture.exists() && oddFolder.exists());

    const struct
    {
        ExtensionChooser::Mode mode;
        const char* listed;
    } cases[] = {
        { ExtensionChooser::Mode::open, "a.nam|B.NAM|c.Nam|sub" },
        { ExtensionChooser::Mode::save, "a.nam|B.NAM|c.Nam|sub" },
        { ExtensionChooser::Mode::folder, "sub" },
    };

    for (const auto& c : cases)
    {
        const auto isFolderChooser = c.mode == ExtensionChooser::Mode::folder;
        // A save chooser needs a file name to start from, and a folder chooser gets no extensions.
        ExtensionChooser chooser ("Pick",
                                  c.mode == ExtensionChooser::Mode::save ? folder.getChildFile ("Mine.nam") : folder,
                                  isFolderChooser ? juce::StringArray() : juce::StringArray ("nam"),
                                  c.mode);
        chooser.launchAsync ([] (const juce::File&) {});
        EXPECT_EQ (listed (chooser).joinIntoString ("|"), c.listed);
    }
}

// With no extensions both choosers list the plain state file Friday and every other file, yet hide
// both .part files, including the one that follows a capture's name.
TEST_F (ExtensionChooserTest, TheStateChoosersListNoPartFileOfAWrite)
{
    // A state file, and what a save of it cut short left beside it.
    ASSERT_TRUE (folder.getChildFile ("Friday").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("Friday.0123456789ab.part").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("a.nam.fedcba987654.part").replaceWithText ("x"));

    for (const auto mode : { ExtensionChooser::Mode::open, ExtensionChooser::Mode::save })
    {
        ExtensionChooser chooser ("State", mode == ExtensionChooser::Mode::save ? folder.getChildFile ("Saturday") : folder, {}, mode);
        chooser.launchAsync ([] (const juce::File&) {});
        EXPECT_EQ (listed (chooser).joinIntoString ("|"), "a.nam|B.NAM|c.Nam|d.wav|e.txt|Friday|sub");
    }
}

// Escape cancels the dialog wherever the keyboard focus is in it, as its Cancel button does,
// in every kind of chooser. The text boxes took the key for themselves and kept the dialog
// open however often it was pressed.
TEST_F (ExtensionChooserTest, EscapeCancelsWhereverTheFocusIs)
{
    // Focus changes and key routing must come from the window system, so real input is
    // synthesised; the failure message ties a closed fake to a missing XTEST extension.
    kgmtest::FakePointer pointer;
    kgmtest::FakeKeyboard keyboard;
    ASSERT_TRUE (pointer.isOpen() && keyboard.isOpen()) << "the display has no XTEST extension";

    const struct
    {
        const char* what;
        ExtensionChooser::Mode mode;
        juce::File start;
        juce::StringArray extensions;
    } kinds[] = {
        { "open", ExtensionChooser::Mode::open, folder, { "nam" } },
        { "save", ExtensionChooser::Mode::save, folder.getChildFile ("Mine.nam"), { "nam" } },
        { "folder", ExtensionChooser::Mode::folder, folder, {} },
    };

    for (const auto& kind : kinds)
    {
        // Every focus case is tried in every kind of chooser, each with a new chooser and calls
        // reset to zero, so one combination cannot answer for another.
        for (const auto& state : kgmtest::chooserFocusCases)
        {
            SCOPED_TRACE (juce::String (kind.what) + " chooser, focus in " + state.what);
            ExtensionChooser chooser ("Pick", kind.start, kind.extensions, kind.mode);
            calls = 0;
            chooser.launchAsync ([this] (const juce::File& file)
                                 {
                                     result = file;
                                     ++calls; });

            // bringFocus gives the component that holds the focus, or null if it could not be
            // focused.
            auto* focused = kgmtest::bringFocus (*chooser.dialog(), state.focus, pointer, keyboard);
            ASSERT_NE (focused, nullptr);
            // The listener on the focused part counts the Escapes that reach it: exactly one shows
            // the key went there first and the dialog still closed.
            kgmtest::KeysSeen seen;
            focused->addKeyListener (&seen);
            keyboard.pressEscape();

            ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                             { return calls > 0; }))
                << "the dialog is still open";
            EXPECT_EQ (seen.escapes, 1) << "the key did not go to the part with the focus";
            EXPECT_EQ (result, juce::File());
            EXPECT_FALSE (chooser.dialog()->isVisible());
            // After the cancel no part of the dialog may stay modal, or later input would be
            // blocked.
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "a part of the dialog stays modal";
        }
    }
}

// A save chooser opens with its suggested name selected in the name box, which takes the keys
// at once: what the player types replaces the name, and Return takes it.
TEST_F (ExtensionChooserTest, ASaveChoosersNameBoxTakesTheKeysAtOnce)
{
    kgmtest::FakeKeyboard keyboard;
    ASSERT_TRUE (keyboard.isOpen()) << "the display has no XTEST extension";

    ExtensionChooser chooser ("Save", folder.getChildFile ("Mine.krag"), { "krag" }, ExtensionChooser::Mode::save);
    chooser.launchAsync ([this] (const juce::File& file)
                         {
                             result = file;
                             ++calls; });

    // typeAtOnce types without first clicking the name box; a non-null result means the typed text
    // replaced the selected suggestion.
    ASSERT_NE (kgmtest::typeAtOnce (*chooser.dialog(), *chooser.browser(), keyboard, "gig"), nullptr);

    keyboard.pressReturn();
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return calls > 0; }));
    // The answer is the typed name as it stands, with no extension added from the filter.
    EXPECT_EQ (result, folder.getChildFile ("gig"));
}

// The list marks the suggested file once it has read the folder, which wrote that name into
// the name box again: a name typed before then was lost. Here the file comes only after the
// name was typed, and the list reads the folder again.
TEST_F (ExtensionChooserTest, ANameTypedBeforeTheListMarksTheSuggestedFileStays)
{
    kgmtest::FakeKeyboard keyboard;
    ASSERT_TRUE (keyboard.isOpen()) << "the display has no XTEST extension";

    const auto suggested = folder.getChildFile ("Mine.krag");
    ExtensionChooser chooser ("Save", suggested, { "krag" }, ExtensionChooser::Mode::save);
    chooser.launchAsync ([] (const juce::File&) {});
    // Waiting for the first read makes sure the list has finished marking the suggestion before
    // typing starts.
    listed (chooser);

    auto* nameBox = kgmtest::typeAtOnce (*chooser.dialog(), *chooser.browser(), keyboard, "gig");
    ASSERT_NE (nameBox, nullptr);

    // Creating the suggested file and refreshing makes the list read again and find Mine.krag, the
    // step that could write the suggestion back over the typed name.
    ASSERT_TRUE (suggested.replaceWithText ("x"));
    chooser.browser()->refresh();
    EXPECT_TRUE (listed (chooser).contains ("Mine.krag"));
    // The marking happens in posted messages, so they are run before checking that both the name
    // box and the selection still hold "gig".
    ASSERT_TRUE (kgmtest::pumpPostedMessages());
    EXPECT_EQ (nameBox->getText(), "gig");
    EXPECT_EQ (chooser.browser()->getSelectedFile (0).getFullPathName(), folder.getChildFile ("gig").getFullPathName());
}

//==============================================================================
class ChooserLanguageTest : public ExtensionChooserTest
    , public ::testing::WithParamInterface<kgmtest::ChooserWords>
{
protected:
    void SetUp() override
    {
        ExtensionChooserTest::SetUp();
        // The base SetUp runs first for the folder and display check; the language comes from the
        // test parameter.
        i18n::setLanguage (GetParam().language);
    }

    // German is restored so later tests start from the same language.
    void TearDown() override { i18n::setLanguage ("de"); }
};

// The three kinds differ in the action button's word, the name label's word, and the new-folder
// button, which only save mode has (an empty string elsewhere).
TEST_P (ChooserLanguageTest, EveryTextOfTheDialogIsInTheInterfaceLanguage)
{
    const auto& words = GetParam();

    const struct
    {
        ExtensionChooser::Mode mode;
        const char* action;
        const char* newFolder;
        const char* nameLabel;
    } kinds[] = {
        { ExtensionChooser::Mode::open, words.open, "", words.fileLabel },
        { ExtensionChooser::Mode::save, words.save, words.newFolder, words.fileLabel },
        { ExtensionChooser::Mode::folder, words.open, "", words.folderLabel },
    };

    for (const auto& kind : kinds)
    {
        ExtensionChooser chooser ("Title", kind.mode == ExtensionChooser::Mode::save ? folder.getChildFile ("Mine.krag") : folder, { "nam" }, kind.mode);
        chooser.launchAsync ([] (const juce::File&) {});
        // The open chooser dialog found on the desktop must be this chooser's dialog, not a
        // leftover from another case.
        ASSERT_EQ (kgmtest::openChooserDialog(), chooser.dialog());

        const auto texts = kgmtest::textsOf (*chooser.dialog());
        SCOPED_TRACE (juce::String (words.language) + " " + texts.action);
        EXPECT_EQ (texts.title, "Title");
        kgmtest::expectDialogWords (texts, words, kind.action, kind.newFolder, kind.nameLabel);
    }
}

TEST_P (ChooserLanguageTest, TheNameBoxLeavesItsLabelTheWholeText)
{
    for (const auto mode : { ExtensionChooser::Mode::open, ExtensionChooser::Mode::folder })
    {
        ExtensionChooser chooser ("Title", folder, { "nam" }, mode);
        chooser.launchAsync ([] (const juce::File&) {});

        auto* browser = chooser.browser();
        const auto boxes = kgmtest::allOf<juce::ComboBox> (*browser);
        ASSERT_EQ (boxes.size(), 1u);

        for (auto* label : kgmtest::allOf<juce::Label> (*browser))
        {
            auto* nameBox = label->getAttachedComponent();
            if (nameBox == nullptr)
                continue;

            // As wide as its text needs, and no further left than the path box above it.
            auto& look = label->getLookAndFeel();
            // The width is the label text's width rounded to whole pixels plus the label border,
            // so a longer word in another language widens the label rather than being cut.
            const int needed = juce::roundToInt (look.getLabelFont (*label).getStringWidthFloat (label->getText()) + 0.5f)
                               + look.getLabelBorderSize (*label).getLeftAndRight();
            EXPECT_EQ (label->getWidth(), needed) << label->getText();
            EXPECT_GE (label->getX(), boxes[0]->getX()) << label->getText();
            // The label ends exactly where the name box begins, so the box gives up its width to
            // the label.
            EXPECT_EQ (label->getRight(), nameBox->getX()) << label->getText();
        }
    }
}

TEST_P (ChooserLanguageTest, TheNewFolderBoxAsksInTheInterfaceLanguage)
{
    const auto& words = GetParam();
    ExtensionChooser chooser ("Title", folder.getChildFile ("Mine.krag"), { "krag" }, ExtensionChooser::Mode::save);
    chooser.launchAsync ([] (const juce::File&) {});

    auto buttons = kgmtest::allOf<juce::TextButton> (*chooser.dialog()->getContentComponent());
    // Save mode has three text buttons; the third opens the question for a new folder's name.
    ASSERT_EQ (buttons.size(), 3u);
    buttons[2]->triggerClick();

    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE (kgmtest::pumpUntil ([&box]
                                     {
                                         box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
                                         return box != nullptr; }));

    // The rows are picked by i18n::currentLanguage(), so their order must match its numbering:
    // German, English, Spanish, French.
    const std::vector<std::pair<const char*, const char*>> expected[] = {
        { { "Neuer Ordner", "Bitte einen Namen für den Ordner eingeben" }, { "Ordner anlegen", "Abbrechen" } },
        { { "New folder", "Please enter a name for the folder" }, { "Create folder", "Cancel" } },
        { { "Carpeta nueva", "Escribe un nombre para la carpeta" }, { "Crear carpeta", "Cancelar" } },
        { { "Nouveau dossier", "Saisissez un nom pour le dossier" }, { "Créer le dossier", "Annuler" } },
    };
    const auto& texts = expected[i18n::currentLanguage()];

    EXPECT_EQ (box->getName(), utf8 (texts[0].first));
    // The description is the title, ". " and then the prompt.
    EXPECT_EQ (box->getDescription(), utf8 (texts[0].first) + ". " + utf8 (texts[0].second));

    juce::StringArray buttonTexts;
    for (auto* button : kgmtest::allOf<juce::TextButton> (*box))
        buttonTexts.add (button->getButtonText());
    EXPECT_EQ (buttonTexts.joinIntoString ("|"), utf8 (texts[1].first) + "|" + utf8 (texts[1].second)) << words.language;

    // Closing the question and pumping leaves the chooser alone on screen before it is destroyed.
    box->exitModalState (0);
    kgmtest::pumpMessages (20);
}

// The question for a new folder's name takes the keys as soon as it opens: a name typed at
// once went nowhere, the question's first button had the focus.
TEST_P (ChooserLanguageTest, ANameTypedAtOnceNamesTheNewFolder)
{
    kgmtest::FakePointer pointer;
    kgmtest::FakeKeyboard keyboard;
    ASSERT_TRUE (pointer.isOpen() && keyboard.isOpen()) << "the display has no XTEST extension";

    ExtensionChooser chooser ("Title", folder.getChildFile ("Mine.krag"), { "krag" }, ExtensionChooser::Mode::save);
    chooser.launchAsync ([] (const juce::File&) {});
    // The dialog window must own the keyboard before the click, or the question could open without
    // the keys.
    ASSERT_TRUE (kgmtest::windowTakesTheKeys (*chooser.dialog()));

    const auto buttons = kgmtest::allOf<juce::TextButton> (*chooser.dialog()->getContentComponent());
    ASSERT_EQ (buttons.size(), 3u);
    pointer.moveTo (buttons[2]->getScreenBounds().getCentre());
    pointer.click (1);

    juce::AlertWindow* question = nullptr;
    ASSERT_TRUE (kgmtest::pumpUntil ([&question]
                                     {
                                         question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
                                         return question != nullptr; }));
    // The question is both the window and the place to type in, so "live" must go into its text
    // box without a click.
    ASSERT_NE (kgmtest::typeAtOnce (*question, *question, keyboard, "live"), nullptr);

    keyboard.pressReturn();
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return folder.getChildFile ("live").isDirectory(); }));
    // Once the folder exists the question must close and hand the keys back to the chooser dialog.
    ASSERT_TRUE (kgmtest::pumpUntil ([&chooser]
                                     { return kgmtest::openChooserDialog() == chooser.dialog(); }))
        << "the question is still open";
}

// Each instance is named by its language code.
INSTANTIATE_TEST_SUITE_P (Languages, ChooserLanguageTest, ::testing::ValuesIn (kgmtest::chooserWords), [] (const auto& testInfo)
                          { return std::string (testInfo.param.language); });

//==============================================================================
TEST (ChooserLookAndFeel, SizesTakeTheirUnitsFromTheInterfaceLanguage)
{
    // Below 1024 bytes a whole count with a language's byte word, in French singular or plural;
    // from 1024 one decimal with K, M or G. 5 * 1024 * 1024 + 200 * 1024 bytes is about 5.195 MB
    // and shows as 5.2, and 3 << 30 bytes is exactly 3.0 GB.
    const struct
    {
        juce::int64 bytes;
        const char* german;
        const char* french;
    } cases[] = {
        { 0, "0 Byte", "0 octets" },
        { 1, "1 Byte", "1 octet" },
        { 1023, "1023 Byte", "1023 octets" },
        { 1024, "1.0 KB", "1.0 Ko" },
        { 1536, "1.5 KB", "1.5 Ko" },
        { 5 * 1024 * 1024 + 200 * 1024, "5.2 MB", "5.2 Mo" },
        { (juce::int64) 3 << 30, "3.0 GB", "3.0 Go" },
    };

    for (const auto& c : cases)
    {
        i18n::setLanguage ("de");
        EXPECT_EQ (ChooserLookAndFeel::sizeText (c.bytes), utf8 (c.german));
        i18n::setLanguage ("fr");
        EXPECT_EQ (ChooserLookAndFeel::sizeText (c.bytes), utf8 (c.french));
    }

    i18n::setLanguage ("en");
    EXPECT_EQ (ChooserLookAndFeel::sizeText (1), "1 byte");
    EXPECT_EQ (ChooserLookAndFeel::sizeText (700), "700 bytes");
    i18n::setLanguage ("es");
    EXPECT_EQ (ChooserLookAndFeel::sizeText (2048), "2.0 KB");
}

TEST (ChooserLookAndFeel, DatesAreNumbersInEveryLanguage)
{
    // juce::Time counts months from zero, so 2 is March; the text keeps hours and minutes only, so
    // 14:03:59 shows as 14:03 rather than 14:04.
    const juce::Time time (2024, 2, 5, 14, 3, 59, 0, true); // 5 March 2024, local time

    for (auto* language : { "de", "en", "es", "fr" })
    {
        i18n::setLanguage (language);
        EXPECT_EQ (ChooserLookAndFeel::timeText (time), "2024-03-05 14:03") << language;
    }
}

TEST_F (ExtensionChooserTest, ARowShowsItsSizeAndDateInTheInterfaceLanguage)
{
    i18n::setLanguage ("fr");
    const auto file = folder.getChildFile ("a.nam");
    // 3072 zero bytes are exactly 3 KB, which the French row must show as "3.0 Ko".
    ASSERT_TRUE (file.replaceWithData (juce::HeapBlock<char> (3072, true).get(), 3072));
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2024, 2, 5, 14, 3, 0, 0, true)));

    ExtensionChooser chooser ("Pick", folder, { "nam" }, ExtensionChooser::Mode::open);
    chooser.launchAsync ([] (const juce::File&) {});
    listed (chooser);

    auto& display = *chooser.browser()->getDisplayComponent();
    int index = -1;
    for (int i = 0; i < display.directoryContentsList.getNumFiles(); ++i)
        if (display.directoryContentsList.getFile (i) == file)
            index = i;
    ASSERT_GE (index, 0);

    // The chooser's row, whatever texts the list hands it, against the framework's own row
    // drawn with the French size and the date in numbers.
    const auto row = [&] (juce::LookAndFeel& look, const juce::String& size, const juce::String& date)
    {
        juce::Image image (juce::Image::ARGB, 560, 22, true);
        juce::Graphics g (image);
        look.drawFileBrowserRow (g, 560, 22, file, "a.nam", nullptr, size, date, false, false, index, display);
        return image;
    };

    ChooserLookAndFeel chooserLook;
    juce::LookAndFeel_V4 plain;
    const auto drawn = row (chooserLook, "3 KB", "05 Mar '24 14:03");
    const auto wanted = row (plain, utf8 ("3.0 Ko"), "2024-03-05 14:03");
    const auto english = row (plain, "3 KB", "05 Mar '24 14:03");

    // The comparison goes pixel by pixel and relies on the images being the same size.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // The chooser's look must ignore the texts it is handed and draw the French size and the
    // numeric date, so it equals the plain look given those texts and differs from the plain look
    // given the English ones.
    EXPECT_TRUE (same (drawn, wanted));
    EXPECT_FALSE (same (drawn, english));
    // German is restored for later tests.
    i18n::setLanguage ("de");
}

// Destroying a chooser while its dialog is open must remove the dialog window and drop the answer:
// the callback never runs.
TEST_F (ExtensionChooserTest, AChooserThatGoesTakesItsDialogAndItsAnswerWithIt)
{
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    {
        ExtensionChooser chooser ("Pick", folder, { "nam" }, ExtensionChooser::Mode::open);
        chooser.launchAsync ([this] (const juce::File&)
                             { ++calls; });
        EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    }

    // Pumping gives any deferred window removal time to finish before the window count is checked.
    kgmtest::pumpMessages (100);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    EXPECT_EQ (calls, 0);
}
} // namespace
