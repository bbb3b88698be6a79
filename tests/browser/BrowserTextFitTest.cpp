/*
 * Checks, in each of four languages, that the file browser shows its texts whole. SetUp builds a
 * folder with one model, two impulse responses, a user folder and favourites. The test then opens
 * the browser on it at the editor's size and audits the files view with and without a selected
 * block, six context menus, the favourites view and the name dialog for a new favourite folder.
 * Each state reports its faults with the language and the state's name and saves a snapshot. SetUp
 * runs before open(), and TearDown restores German once the browser is gone.
 */
#include "FileBrowserTestSupport.h"
#include "browser/Favorites.h"
#include "browser/FileBrowserMenus.h"
#include "browser/Places.h"
#include "editor/VelmiraLookAndFeel.h"
#include "processor/ProcessorTestSupport.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"
#include "support/InterfaceTexts.h"
#include "support/Snapshot.h"
#include "support/TextAudit.h"

#include <gtest/gtest.h>

namespace
{
using namespace kgmtest;

/** The file browser at the editor's size and in its look, in one language, over a folder of
    captures with a user folder and favourites. */
class BrowserTextFit : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // Set before anything is built, so the known texts and the browser made in open() both use
        // this language.
        i18n::setLanguage (GetParam());
        options.knownTexts = interfaceTexts();

        // Emptied so that folders, hidden places, a preset folder or favourites saved by earlier
        // tests do not show up in the views.
        for (auto* key : { "folders", "hiddenPlaces", "presetFolder", "favorites" })
            saveStringList (key, {});

        folder = TestEnvironment::home().getChildFile ("Captures");
        // Removed first, so every language starts from the same tree.
        folder.deleteRecursively();
        amp = copyModel ("lstm.nam", folder, "Plexi.nam");
        writeImpulseResponse (folder.getChildFile ("Room.wav"));
        writeImpulseResponse (folder.getChildFile ("Live/Hall.wav"));
        addUserFolder (folder);
        // Gone.nam is never written, so one favourite in the Live folder names a file that does
        // not exist.
        saveFavorites ({ "", { { "Live", {}, { amp.getFullPathName(), folder.getChildFile ("Gone.nam").getFullPathName() } } }, { amp.getFullPathName() } });
    }

    void TearDown() override
    {
        // The look and feel is detached before the browser is destroyed.
        if (browser != nullptr)
            browser->setLookAndFeel (nullptr);
        browser.reset();
        i18n::setLanguage ("de");
    }

    FileBrowser& open()
    {
        browser = std::make_unique<FileBrowser> (processor);
        browser->setBounds (0, 0, 306, 662);
        browser->setLookAndFeel (&lookAndFeel);
        browser->setRoot (folder);
        // EXPECT rather than ASSERT: if the scan times out, the test still goes on and audits what
        // is shown.
        EXPECT_TRUE (waitForScan (*browser));
        return *browser;
    }

    /** The folder line shows a path, which may be squeezed: it is the user's, not the interface's. */
    void expectWholeTexts (const char* state)
    {
        auto audit = options;
        // Label 2 is treated as user text, so a shortened path there does not count as a fault.
        audit.userTexts.add (&labelOf (*browser, 2));
        const auto faults = findTextFaults (*browser, audit);
        EXPECT_TRUE (faults.isEmpty()) << GetParam() << ", " << state << ":\n  " << faults.joinIntoString ("\n  ");
        saveSnapshot (renderOnBackground (*browser), juce::String ("text-") + GetParam() + "-browser-" + state);
    }

    juce::StringArray auditMenu (juce::PopupMenu menu)
    {
        // The menu opens asynchronously. Its window is found as the one open besides the browser
        // and audited once it appears.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (browser.get()));
        juce::StringArray faults;
        if (pumpUntil ([&]
                       { return openWindowBesides (*browser) != nullptr; }))
            faults = findTextFaults (*openWindowBesides (*browser), options);
        else
            faults.add ("the menu did not open");

        // The test waits until the window has closed, so the next menu's window is not mistaken
        // for this one.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([&]
                   { return openWindowBesides (*browser) == nullptr; });
        return faults;
    }

    KragmoorProcessor processor;
    VelmiraLookAndFeel lookAndFeel;
    std::unique_ptr<FileBrowser> browser;
    TextAuditOptions options;
    juce::File folder, amp;
};

TEST_P (BrowserTextFit, BothViewsTheirMenusAndTheNameDialogShowTheirTextsWhole)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display";

    auto& b = open();
    b.addToDesktop (0);
    b.setVisible (true);

    // The target line names a block, or, for a block that takes no file, where files go.
    b.updateTargetLabel();
    b.revealFile (amp);
    expectWholeTexts ("files");

    // With no selected block, the target line has to name where files go instead.
    processor.editView ([] (auto& view)
                        { view.selected = -1; });
    b.updateTargetLabel();
    expectWholeTexts ("files-no-block");

    const auto favorites = loadFavorites();
    const std::pair<juce::PopupMenu, const char*> menus[] = {
        { FileBrowserMenus::makePresetMenu(), "presets" },
        { FileBrowserMenus::makePlaceMenu (true), "user folder" },
        { FileBrowserMenus::makePlaceMenu (false), "system place" },
        { FileBrowserMenus::makeFileMenu (amp, listFavoriteFolders (favorites)), "file" },
        { FileBrowserMenus::makeFavoriteMenu ({}, {}, {}, listFavoriteFolders (favorites)), "favourites" },
        { FileBrowserMenus::makeFavoriteMenu (favorites.folders[0], { 0 }, amp.getFullPathName(), listFavoriteFolders (favorites)), "reference" },
    };

    for (const auto& [menu, name] : menus)
    {
        const auto faults = auditMenu (menu);
        EXPECT_TRUE (faults.isEmpty()) << GetParam() << ", " << name << " menu:\n  " << faults.joinIntoString ("\n  ");
    }

    // The favourites view, and its button's name dialog.
    b.listBoxItemClicked (0, clickOn (placesListOf (b), juce::ModifierKeys::leftButtonModifier));
    expectWholeTexts ("favourites");

    // The dialog is modal, so the test finds it through the currently modal component.
    buttonOf (b, i18n::tr ("+ Favoriten-Ordner"))->triggerClick();
    juce::AlertWindow* dialog = nullptr;
    ASSERT_TRUE (pumpUntil ([&]
                            { return (dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }));
    const auto faults = findTextFaults (*dialog, options);
    EXPECT_TRUE (faults.isEmpty()) << GetParam() << ", name dialog:\n  " << faults.joinIntoString ("\n  ");
    saveSnapshot (renderOnBackground (*dialog), juce::String ("text-") + GetParam() + "-browser-dialog");
    // The dialog is answered so that no modal window outlives the test.
    ASSERT_TRUE (answerNameDialog (i18n::tr ("Neuer Favoriten-Ordner"), "", 0));
}

/** The language code as the test's name. */
std::string languageName (const ::testing::TestParamInfo<const char*>& param)
{
    // The code becomes the test's suffix, e.g. Languages/BrowserTextFit.BothViews…/fr.
    return param.param;
}

// Each of the four codes runs the whole test once.
INSTANTIATE_TEST_SUITE_P (Languages, BrowserTextFit, ::testing::Values ("de", "en", "es", "fr"), languageName);
} // namespace
