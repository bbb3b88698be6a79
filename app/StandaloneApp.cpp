// The standalone program: one StandaloneWindow, whose settings file is the one the framework's
// own standalone application keeps ("~/.config/NAM Kragmoor.settings"), so the audio setup and
// the state of earlier runs stay; it is checked before anything reads it, and written whole or
// not at all in the background (StandaloneSettings). The framework's application is left out
// (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP, app/CMakeLists.txt) because its window cannot be
// told to speak the interface language.

#include "app/StandaloneSettings.h"
#include "app/StandaloneWindow.h"
#include "services/BackgroundWriter.h"
#include "services/PlatformFolders.h"
#include "services/UntrustedText.h"

#include <cstdlib>
#include <cstring>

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
        settings = std::make_unique<StandaloneSettings> (options);
        window = std::make_unique<StandaloneWindow> (getApplicationName(), &settings->values());
        window->setVisible (true);

        if (settings->wasDamaged())
            window->tellOfDamagedSettings (options.getDefaultFile(), settings->setAsideFile());
        else if (settings->unkeptFile() != juce::File())
            window->tellOfUnkeptSettings (settings->unkeptFile());
    }

    void shutdown() override
    {
        // Out of sight at once: the window still writes the states the player asked to save.
        if (window != nullptr)
            window->setVisible (false);

        window = nullptr;

        if (settings != nullptr)
            settings->save();

        // Every file asked to be written (these settings, the shared ones) is on the disk
        // before the program ends; the state files wait for their own thread above.
        BackgroundWriter::instance().waitUntilWritten();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // An open dialog is closed first; the request comes again once it is gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
            return;
        }

        quit();
    }

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<StandaloneSettings> settings; // made at the start, after HOME was mended
    std::unique_ptr<StandaloneWindow> window;     // after the settings, which it uses
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
