// Pictures of the window for a look at its texts in the four interface languages:
//
//     kragmoor_screenshots FOLDER [--gtest_filter=...]
//
// writes into FOLDER, for each language code L (de, en, es, fr):
//
//     L-window-closed.png        the main window with the browser column closed,
//     L-window-files.png         on the file browser,
//     L-window-tone3000.png      on TONE3000;
//     L-long-chain-smallest.png  a chain of 24 blocks, scrolled to a selected block at the
//     L-long-chain-largest.png   back, in the smallest and the largest window;
//     L-screen-WxH-closed.png    the standalone program's window (title bar and notice
//     L-screen-WxH-files.png     included) on a screen of W x H pixels, for 1366x768,
//     L-screen-WxH-tone3000.png  1280x720 and 1024x600, in each column state;
//     L-screen-WxH-panel-*.png   the same on a laptop's 1366x768 screen whose desktop has a
//                                panel 40 pixels high at its foot (drawn dark);
//     L-screen-WxH-dock-*.png    and on a netbook's 1024x600 screen with a dock 48 pixels
//                                wide at its left or its right side;
//     L-eq-simple.png            the equaliser panel at twice its size: an amplifier's knobs,
//     L-eq-parametric.png        the amplifier's four bands,
//     L-eq-block.png             an equaliser block's eight bands;
//     L-chooser-capture.png      the capture chooser,
//     L-chooser-save.png         the preset-save chooser,
//     L-chooser-new-folder.png   and its box that names a new folder;
//     L-standalone-*.png         the standalone program's window, its Options menu, audio
//                                settings dialog and state choosers (see
//                                tests/app/StandaloneScreenshots.cpp, built in with the
//                                standalone program).
//
// The windows open as in the editor tests (EditorTestSupport.h), in a private home with a few
// captures and presets, and with the TONE3000 service unreachable. The program needs a display;
// without one run it under Xvfb (see docs/testing.md). It is built with the tests and not run by
// CTest.

#include "ChooserTestSupport.h"
#include "EditorTestSupport.h"

#include "services/SharedSettings.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The standalone program's own window, as the framework's standalone wrapper builds it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#if KGM_SCREENSHOTS_OF_THE_PROGRAM_WINDOW
    #include "app/StandaloneWindow.h"
#endif

#include <cstdio>
#include <cstdlib>

#if JUCE_LINUX
    #include <X11/Xlib.h>
#endif

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
namespace
{
/** Writes a picture of a component at `scale` times its size, on the window's background
    (a panel draws only parts of its area). */
void picture (juce::Component& component, const juce::String& name, float scale = 1.0f)
{
    saveSnapshot (onBackground (component.createComponentSnapshot (component.getLocalBounds(), true, scale)), name);
}

/** The standalone program's window (its Options button and banner in the interface language);
    JUCE's plain one where the program is not built. */
std::unique_ptr<juce::StandaloneFilterWindow> makeProgramWindow()
{
#if KGM_SCREENSHOTS_OF_THE_PROGRAM_WINDOW
    return std::make_unique<StandaloneWindow> ("NAM Kragmoor", nullptr);
#else
    return std::make_unique<juce::StandaloneFilterWindow> ("NAM Kragmoor", juce::Colours::black, nullptr, false);
#endif
}

/** Writes a picture of a screen of the display's size with the window where it stands on it
    (pictureOfScreen). */
void screenPicture (juce::Component& window, juce::Rectangle<int> display, juce::Rectangle<int> userArea, const juce::String& name)
{
    saveSnapshot (pictureOfScreen ({ &window }, display, userArea), name);
}
} // namespace

/** A window with a capture in its amplifier and a response in its cabinet, in one language. */
class Screenshots : public EditorTest
    , public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();

        captures = TestEnvironment::home().getChildFile ("Captures");
        captures.deleteRecursively();
        const auto lead = copyModel ("lstm.nam", captures, "Plexi Lead.nam");
        copyModel ("lstm.nam", captures, "Clean Twin.nam");
        copyModel ("linear_100.nam", captures, "Crunch 800.NAM");
        const auto cabinet = writeImpulseResponse (captures.getChildFile ("Greenback 4x12.wav"));
        writeImpulseResponse (captures.getChildFile ("Cabinets/V30 2x12.wav"));

        for (auto* name : { "Blues", "Rhythm" })
            ASSERT_EQ (savePresetAndWait (processor, getPresetFolder().getChildFile (juce::String (name) + ".krag")), "");
        getPresetFolder().getChildFile ("Live").createDirectory();

        processor.loadIntoBlock (firstOfType (processor, kgm::BlockType::amp), lead);
        processor.loadIntoBlock (firstOfType (processor, kgm::BlockType::cab), cabinet);
        ASSERT_TRUE (waitForLoads (processor));

        i18n::setLanguage (GetParam());
        pumpMessages (1);
    }

    /** A new window on the given column state, the amplifier selected. */
    KragmoorEditor& openWindow (bool column, int tab)
    {
        editor.reset();
        const auto amp = firstOfType (processor, kgm::BlockType::amp);
        processor.editView ([&] (auto& view)
                            {
                                view.browser = column;
                                view.browserTab = tab;
                                view.browserRoot = captures.getFullPathName();
                                view.selected = amp; });

        auto& window = openEditor();
        window.updateInfo();
        return window;
    }

    /** The chooser that is open, once its list is read. */
    static juce::FileChooserDialogBox* listedChooser()
    {
        if (! pumpUntil ([]
                         { return openChooserDialog() != nullptr; }))
            return nullptr;

        auto* dialog = openChooserDialog();
        for (auto* browser : allOf<juce::FileBrowserComponent> (*dialog))
            pumpUntil ([browser]
                       { return ! browser->getDisplayComponent()->directoryContentsList.isStillLoading(); });

        // The rows take their files on the next messages.
        pumpMessages (200);
        return dialog;
    }

    juce::String name (const juce::String& what) const { return juce::String (GetParam()) + "-" + what; }

    juce::File captures;
};

TEST_P (Screenshots, MainWindowInEachColumnState)
{
    const struct
    {
        bool column;
        int tab;
        const char* name;
    } states[] = { { false, 0, "window-closed" }, { true, 0, "window-files" }, { true, 1, "window-tone3000" } };

    for (const auto& state : states)
    {
        auto& window = openWindow (state.column, state.tab);

        // The file list fills, and the TONE3000 panel gives up on the unreachable service.
        pumpMessages (state.tab == 1 ? 3000 : 600);
        snapshot (window, name (state.name));
    }
}

TEST_P (Screenshots, LongChain)
{
    // Six blocks in each lane: the amplifier and cabinet of the set-up at the front, two more
    // captures in the branches.
    const kgm::BlockType rest[] = { kgm::BlockType::eq, kgm::BlockType::delay, kgm::BlockType::reverb, kgm::BlockType::cab };
    const juce::File branchCaptures[] = { captures.getChildFile ("Clean Twin.nam"), captures.getChildFile ("Crunch 800.NAM") };
    for (int lane = 0; lane < 4; ++lane)
    {
        const int already = lane == 0 ? (int) processor.engine.getBlocks().size() : 0;
        for (int i = already; i < 6; ++i)
        {
            const bool capture = (lane == 1 || lane == 2) && i == 0;
            const int id = processor.engine.addBlock (capture ? kgm::BlockType::amp : rest[(lane + i) % 4], (kgm::Lane) lane, -1);
            if (capture)
                processor.loadIntoBlock (id, branchCaptures[lane - 1]);
        }
    }
    ASSERT_EQ (processor.engine.getBlocks().size(), 24u);
    ASSERT_TRUE (waitForLoads (processor));
    const int selected = processor.engine.getBlocks()[20].id; // the back lane's third block

    for (const bool largest : { false, true })
    {
        auto& window = openWindow (false, 0);
        const auto& limits = *window.getConstrainer();
        if (largest)
            window.setSize (limits.getMaximumWidth(), limits.getMaximumHeight());
        else
            window.setSize (limits.getMinimumWidth(), limits.getMinimumHeight());

        processor.selectBlock (selected);
        pumpMessages (300);
        snapshot (window, name (largest ? "long-chain-largest" : "long-chain-smallest"));
    }
}

TEST_P (Screenshots, StandaloneWindowOnSmallScreens)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    const struct
    {
        juce::Rectangle<int> display, userArea;
        const char* panel;
    } screens[] = { { { 0, 0, 1366, 768 }, { 0, 0, 1366, 768 }, "" },
                    { { 0, 0, 1280, 720 }, { 0, 0, 1280, 720 }, "" },
                    { { 0, 0, 1024, 600 }, { 0, 0, 1024, 600 }, "" },
                    { { 0, 0, 1366, 768 }, { 0, 0, 1366, 728 }, "-panel" },
                    { { 0, 0, 1024, 600 }, { 48, 0, 976, 600 }, "-dock-left" },
                    { { 0, 0, 1024, 600 }, { 0, 0, 976, 600 }, "-dock-right" } };

    for (const auto& [display, userArea, panel] : screens)
    {
        const ScreenArea::ScopedOverride screenOfThesePictures ({ userArea });

        // The program's window makes a processor of its own: it gets this one's chain.
        const auto programWindow = makeProgramWindow();
        auto& window = *programWindow;
        window.setVisible (true);
        auto* own = dynamic_cast<KragmoorProcessor*> (window.getAudioProcessor());
        ASSERT_NE (own, nullptr);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        own->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (waitForLoads (*own));

        auto* shown = dynamic_cast<KragmoorEditor*> (own->getActiveEditor());
        ASSERT_NE (shown, nullptr);
        const auto size = juce::String (display.getWidth()) + "x" + juce::String (display.getHeight()) + panel;

        for (const int column : { -1, 0, 1 })
        {
            own->editView ([&] (auto& view)
                           {
                               view.browserTab = juce::jmax (0, column);
                               view.browserRoot = captures.getFullPathName();
                               view.selected = firstOfType (*own, kgm::BlockType::amp); });
            shown->setBrowserOpen (column >= 0);
            shown->updateInfo();
            pumpMessages (column == 1 ? 3000 : 600);

            // A tip that the pointer resting on the window brought up is no part of the picture.
            for (auto* child : shown->getChildren())
                if (auto* tips = dynamic_cast<juce::TooltipWindow*> (child))
                    tips->hideTip();

            screenPicture (window, display, userArea, name ("screen-" + size + (column < 0 ? "-closed" : column == 0 ? "-files"
                                                                                                                     : "-tone3000")));
        }
    }
}

TEST_P (Screenshots, EqualiserPanels)
{
    auto& window = openWindow (false, 0);
    const auto amp = firstOfType (processor, kgm::BlockType::amp);

    processor.engine.setEqSimple (amp, true);
    window.updateInfo();
    picture (Access::eq (window), name ("eq-simple"), 2.0f);

    processor.engine.setEqSimple (amp, false);
    window.updateInfo();
    picture (Access::eq (window), name ("eq-parametric"), 2.0f);

    const int eq = processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::back);
    processor.editView ([eq] (auto& view)
                        { view.selected = eq; });
    window.updateInfo();
    picture (Access::eq (window), name ("eq-block"), 2.0f);
}

TEST_P (Screenshots, FileChoosers)
{
    auto& window = openWindow (false, 0);

    Access::chooseFile (window);
    auto* dialog = listedChooser();
    ASSERT_NE (dialog, nullptr);
    picture (*dialog, name ("chooser-capture"));
    dialog->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooserDialog() == nullptr; }));

    Access::savePresetAs (window);
    dialog = listedChooser();
    ASSERT_NE (dialog, nullptr);
    picture (*dialog, name ("chooser-save"));

    // The box that names a new folder, from the save chooser's third button.
    const auto buttons = allOf<juce::TextButton> (*dialog->getContentComponent());
    ASSERT_EQ (buttons.size(), 3u);
    buttons[2]->triggerClick();
    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE (pumpUntil ([&box]
                            {
                                box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
                                return box != nullptr; }));
    picture (*box, name ("chooser-new-folder"));
    box->exitModalState (0);
    pumpMessages (50);
    dialog->exitModalState (0);
    pumpMessages (50);
}

INSTANTIATE_TEST_SUITE_P (Languages, Screenshots, ::testing::Values ("de", "en", "es", "fr"), [] (const auto& testInfo)
                          { return std::string (testInfo.param); });
} // namespace kgmtest

#if JUCE_LINUX
namespace
{
/** As in the test programs (TestMain.cpp): carry on past the errors that a bare X server
    without a window manager reports for some window properties. */
int carryOnPastXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace
#endif

int main (int argc, char** argv)
{
    // Takes the --gtest_ options out of the arguments.
    ::testing::InitGoogleTest (&argc, argv);

    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kragmoor_screenshots FOLDER [--gtest_filter=...]\n");
        return 2;
    }

    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        std::fprintf (stderr, "kragmoor_screenshots needs a display; without one run it as\n"
                              "    tests/support/own-display.sh kragmoor_screenshots FOLDER\n");
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot make the folder %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // The pictures go where the editor tests' snapshot helper writes them.
    ::setenv ("KGM_SNAPSHOT_DIR", folder.getFullPathName().toRawUTF8(), 1);

#if JUCE_LINUX
    XSetErrorHandler (carryOnPastXErrors);
#endif

    kgmtest::TestEnvironment::setUp();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    kgmtest::TestEnvironment::tearDown();

    std::printf ("%d pictures in %s\n", folder.getNumberOfChildFiles (juce::File::findFiles, "*.png"), folder.getFullPathName().toRawUTF8());
    return result;
}
