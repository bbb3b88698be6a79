// The standalone program: one StandaloneWindow, whose settings file is the one the framework's
// own standalone application keeps ("~/.config/NAM Kragmoor.settings"), so the audio setup and
// the state of earlier runs stay; it is checked before anything reads it, and written whole or
// not at all in the background (StandaloneSettings). The framework's application is left out
// (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP, app/CMakeLists.txt) because its window cannot be
// told to speak the interface language.
//
// However the program is asked to end (the close button, Ctrl+C, SIGTERM, SIGHUP, its display
// going away), it ends through shutdown(), which puts the state, the audio setup, the mute and
// the window's place into the settings and writes them before the program ends.

#include "app/DisplayLoss.h"
#include "app/QuitSignals.h"
#include "app/StandaloneSettings.h"
#include "app/StandaloneWindow.h"
#include "services/BackgroundWriter.h"
#include "services/PlatformFolders.h"
#include "services/UntrustedText.h"

#include <cstdlib>
#include <cstring>

#if KGM_PLANTED_REPORTS
 #include "tests/support/PlantedReports.h"
#endif

namespace
{
/** A HOME that names no folder (empty, relative, starting with ~, not UTF-8) counts as unset:
    the program's folders and the framework take the account's home then. This puts that home
    into HOME itself, so that the libraries in the program and the programs the framework
    starts (gsettings for the desktop's theme, xdg-open) do not write at the top of the file
    system or below the working folder either. Called before any thread of the program starts,
    as HOME is read without a lock. */
void mendHome()
{
    const char* home = std::getenv ("HOME");

    if (home != nullptr && home[0] == '/' && isValidUtf8 (home, std::strlen (home)))
        return;

    if (const auto account = PlatformFolders::profile().getFullPathName(); account.startsWithChar ('/'))
        ::setenv ("HOME", account.toRawUTF8(), 1);
}

class StandaloneApp : public juce::JUCEApplication
    , private juce::Timer
{
public:
    StandaloneApp()
    {
        mendHome();

        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // First, so that a signal while the settings are read is heard once the loop runs.
        quitSignals = std::make_unique<QuitSignals> ([this]
                                                     { systemRequestedQuit(); });

        settings = std::make_unique<StandaloneSettings> (options);
        window = std::make_unique<StandaloneWindow> (getApplicationName(), &settings->values());
        window->setVisible (true);

#if KGM_PLANTED_REPORTS
        // A sanitizer build's program commits a fault that the suite's own tests ask for.
        plantedReports = kgmtest::plantLateReports (window->getDeviceManager());
#endif

        // A display that goes while the window shows ends the program with status 1, as the
        // framework ended it; one that goes while the program closes leaves the end asked for.
        // The window keeps the place it had before.
        displayLoss = std::make_unique<DisplayLoss> ([this]
                                                     {
                                                         if (window == nullptr)
                                                             return;

                                                         window->displayWasLost();

                                                         if (window->isVisible())
                                                             setApplicationReturnValue (1); });

        if (settings->wasDamaged())
            window->tellOfDamagedSettings (options.getDefaultFile(), settings->setAsideFile());
        else if (settings->unkeptFile() != juce::File())
            window->tellOfUnkeptSettings (settings->unkeptFile());
    }

    void shutdown() override
    {
        stopTimer();

#if KGM_PLANTED_REPORTS
        plantedReports = nullptr;
#endif

        if (window != nullptr)
        {
            // The state of the moment, as the framework's close button keeps it: every way of
            // ending comes here, also a Ctrl+C the framework took before the program listened.
            window->pluginHolder->savePluginState();

            // Out of sight at once: the window still writes the states the player asked to save.
            window->setVisible (false);
        }

        // The window's place, the audio setup and the mute go into the settings as it goes.
        window = nullptr;

        if (settings != nullptr)
            settings->save();

        // Every file asked to be written (these settings, the shared ones) is on the disk
        // before the program ends; the state files wait for their own thread above. A signal
        // meanwhile is not heard: it cuts nothing short.
        BackgroundWriter::instance().waitUntilWritten();
    }

    void systemRequestedQuit() override
    {
        // An open dialog, menu or alert is closed first; the request comes again once it is
        // gone. One that keeps coming back is left open after a few rounds.
        if (quitRounds < maxQuitRounds && juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            ++quitRounds;

            if (! isTimerRunning())
                startTimer (100);

            return;
        }

        quit();
    }

private:
    void timerCallback() override
    {
        stopTimer();
        systemRequestedQuit();
    }

    static constexpr int maxQuitRounds = 10;

    std::unique_ptr<QuitSignals> quitSignals; // the first made, the last gone: a signal while closing is swallowed
    juce::PropertiesFile::Options options;
    std::unique_ptr<StandaloneSettings> settings; // made at the start, after HOME was mended
    std::unique_ptr<StandaloneWindow> window;     // after the settings, which it uses
    std::unique_ptr<DisplayLoss> displayLoss;     // once the window has a display
#if KGM_PLANTED_REPORTS
    std::unique_ptr<juce::Timer> plantedReports; // before the window goes
#endif
    int quitRounds = 0;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
