/*
 * Runs once for each language in chooserWords. Each run opens the five file choosers of the editor
 * window the way a player does: capture and impulse response for a block, loading and saving a
 * preset, and the folder of the file browser. It then reads every text in the modal dialog and
 * checks it against that language's words. Only one chooser is open at a time. Each dialog is
 * closed, and the test waits for it to go, before the next kind is opened.
 */
#include "ChooserTestSupport.h"
#include "EditorTestSupport.h"

#include <functional>

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
class ChooserTextsTest : public EditorTest
    , public ::testing::WithParamInterface<ChooserWords>
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();

        // Choosers open real windows, so without a display the test is reported as skipped rather
        // than failed.
        if (! kgmtest::displayAvailable())
            GTEST_SKIP() << kgmtest::needsDisplay;
    }
};

// Each chooser of the window, opened as a player opens it, shows every text in the interface
// language: the capture and impulse-response choosers of a block, loading and saving a preset,
// and the folder chooser of the file browser.
TEST_P (ChooserTextsTest, EveryChooserOfTheWindowSpeaksTheInterfaceLanguage)
{
    const auto& words = GetParam();
    i18n::setLanguage (words.language);
    // One pass of the message loop lets anything queued by the language change run before the
    // editor is built.
    pumpMessages (1);

    // The browser panel is shown on its first tab, so the files component the folder chooser needs
    // exists; this is asserted below.
    processor.editView ([] (auto& view)
                        { view.browser = true; view.browserTab = 0; });
    auto& window = openEditor();
    ASSERT_NE (Access::files (window), nullptr);

    // Selecting the first block of a type makes chooseFile open that block's chooser: a capture
    // chooser for an amp, an impulse-response chooser for a cab.
    const auto select = [this] (kgm::BlockType type)
    {
        const int id = firstOfType (processor, type);
        processor.editView ([id] (auto& view)
                            { view.selected = id; });
    };

    // Finds the folder button by its translated label. With no such button the folder kind opens
    // nothing, and the wait for a dialog fails.
    const auto addFolderButton = [&window]() -> juce::TextButton*
    {
        for (auto* button : allOf<juce::TextButton> (*Access::files (window)))
            if (button->getButtonText() == i18n::tr ("+ Ordner"))
                return button;
        return nullptr;
    };

    // Titles are German keys passed through i18n::tr. The words for the action, the new-folder
    // button and the name label differ by kind; only saving a preset shows a new-folder button.
    const struct
    {
        const char* name;
        std::function<void()> open;
        const char* title;
        const char* action;
        const char* newFolder;
        const char* nameLabel;
    } kinds[] = {
        { "capture", [&]
          { select (kgm::BlockType::amp); Access::chooseFile (window); },
          "NAM-Modell wählen",
          words.open,
          "",
          words.fileLabel },
        { "impulse response", [&]
          { select (kgm::BlockType::cab); Access::chooseFile (window); },
          "Boxen-IR wählen",
          words.open,
          "",
          words.fileLabel },
        { "preset to load", [&]
          { Access::choosePresetMenuItem (window, 1, {}); },
          "Preset laden",
          words.open,
          "",
          words.fileLabel },
        { "preset to save", [&]
          { Access::savePresetAs (window); },
          "Preset speichern",
          words.save,
          words.newFolder,
          words.fileLabel },
        { "folder", [&]
          {
              if (auto* button = addFolderButton())
                  button->triggerClick();
          },
          "Ordner mit Modellen oder IRs",
          words.open,
          "",
          words.folderLabel },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (juce::String (words.language) + ", " + kind.name);
        kind.open();
        ASSERT_TRUE (pumpUntil ([]
                                { return openChooserDialog() != nullptr; }));

        auto& dialog = *openChooserDialog();
        const auto texts = textsOf (dialog);
        EXPECT_EQ (texts.title, i18n::tr (kind.title));
        expectDialogWords (texts, words, kind.action, kind.newFolder, kind.nameLabel);

        // The dialog is closed, and the test waits until no chooser is modal. Otherwise
        // openChooserDialog could return this dialog again for the next kind.
        dialog.exitModalState (0);
        ASSERT_TRUE (pumpUntil ([]
                                { return openChooserDialog() == nullptr; }));
    }
}

// Each instance is named by its language code, so "de", "en", "es" and "fr" appear in the test
// names.
INSTANTIATE_TEST_SUITE_P (Languages, ChooserTextsTest, ::testing::ValuesIn (chooserWords), [] (const auto& testInfo)
                          { return std::string (testInfo.param.language); });
} // namespace kgmtest
