// Pictures of the standalone program's window for kragmoor_screenshots (its main and the other
// pictures are in tests/editor/Screenshots.cpp). For each language code L:
//
//     L-standalone-window.png    the window with its Options button and the banner of a muted
//                                input,
//     L-standalone-options.png   its Options menu, at twice its size,
//     L-standalone-audio.png     the audio settings dialog, with a test device of two inputs
//                                and two outputs,
//     L-standalone-audio-1024x600-*.png  the program's window and that dialog on a netbook's
//                                screen with a panel 40 pixels high at its foot or top, and
//                                with one that leaves 440 pixels, lower than the dialog with
//                                a device of sixteen channels (the dialog scrolls),
//     L-standalone-save.png      the chooser that saves the state,
//     L-standalone-load.png      and the one that loads it.

#include "StandaloneTestSupport.h"

#include "editor/ScreenArea.h"

#include "services/PlatformFolders.h"
#include "support/Snapshot.h"

using Access = StandaloneWindowTestAccess;

namespace kgmtest
{
class StandaloneScreenshots : public StandaloneWindowTest
    , public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        StandaloneWindowTest::SetUp();
        if (! IsSkipped())
            useLanguage (GetParam());
    }

    void picture (juce::Component& component, const char* what, float scale = 1.0f) const
    {
        saveSnapshot (component.createComponentSnapshot (component.getLocalBounds(), true, scale), juce::String (GetParam()) + "-standalone-" + what);
    }
};

TEST_P (StandaloneScreenshots, WindowMenuDialogAndChoosers)
{
    // A few saved states in the documents folder, where the choosers start.
    const auto documents = PlatformFolders::documents();
    ASSERT_TRUE (documents.getChildFile ("Gigs").createDirectory());
    for (auto* name : { "Friday.state", "Rehearsal.state" })
        ASSERT_TRUE (documents.getChildFile (name).replaceWithText ("state"));

    auto& shown = openWindow();
    ASSERT_EQ (FakeAudioDeviceType::useIn (shown.getDeviceManager()), "");
    pumpMessages (300);
    picture (shown, "window");

    Access::optionsButton (shown)->triggerClick();
    juce::Component* menu = nullptr;
    ASSERT_TRUE (pumpUntil ([&menu]
                            { return (menu = desktopWindow ("MenuWindow")) != nullptr; }));
    pumpMessages (100);
    picture (*menu, "options", 2.0f);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([]
               { return desktopWindow ("MenuWindow") == nullptr; });

    Access::choose (shown, 1);
    auto* dialog = modalWindow();
    ASSERT_NE (dialog, nullptr);
    pumpMessages (100);
    picture (*dialog, "audio");
    closeModal();

    const struct
    {
        int command;
        const char* name;
    } choosers[] = { { 2, "save" }, { 3, "load" } };

    for (const auto& chooser : choosers)
    {
        Access::choose (shown, chooser.command);
        ASSERT_TRUE (pumpUntil ([]
                                { return openChooserDialog() != nullptr; }));
        pumpMessages (300);
        picture (*openChooserDialog(), chooser.name);
        closeModal();
    }
}

TEST_P (StandaloneScreenshots, AudioSettingsOnANetbook)
{
    const juce::Rectangle<int> display (0, 0, 1024, 600);
    const struct
    {
        juce::Rectangle<int> userArea;
        const char* device;
        const char* name;
    } screens[] = { { { 0, 0, 1024, 560 }, FakeAudioDeviceType::deviceName, "panel-bottom" },
                    { { 0, 40, 1024, 560 }, FakeAudioDeviceType::deviceName, "panel-top" },
                    { { 0, 0, 1024, 440 }, FakeAudioDeviceType::largeDeviceName, "low" } };

    for (const auto& [userArea, device, name] : screens)
    {
        const ScreenArea::ScopedOverride netbook ({ userArea });
        auto& shown = openWindow();
        auto& devices = shown.getDeviceManager();
        ASSERT_EQ (FakeAudioDeviceType::useIn (devices), "");
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = setup.inputDeviceName = device;
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");

        Access::choose (shown, 1);
        auto* dialog = modalWindow();
        ASSERT_NE (dialog, nullptr);
        pumpMessages (300);
        saveSnapshot (pictureOfScreen ({ &shown, dialog }, display, userArea), juce::String (GetParam()) + "-standalone-audio-1024x600-" + name);

        closeDialogThenWindow();
    }
}

INSTANTIATE_TEST_SUITE_P (Languages, StandaloneScreenshots, ::testing::Values ("de", "en", "es", "fr"), [] (const auto& testInfo)
                          { return std::string (testInfo.param); });
} // namespace kgmtest
