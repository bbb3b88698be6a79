#pragma once

#include "app/StandaloneTexts.h"
#include "app/StateFiles.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** The standalone program's window: the framework's window around the editor, in the
    interface language.

    The framework's window offers an "Options" menu (audio settings, saving and loading the
    state, a reset), a banner while the input is muted, and the audio settings dialog. This
    window shows its own Options menu with the same commands in the interface language, saves
    and loads the state through the program's own choosers (StateFiles), and sets the texts
    the framework does not translate (StandaloneTexts). A change of the language changes the
    button and the banner at once; the menu, the choosers and the dialog follow at their next
    opening. The audio settings dialog keeps inside the work area of its display, also as it
    grows, and scrolls where it is higher than that (FittedDialogContent). The place the window
    writes into the settings as it goes is the last one it had while its display held
    (displayWasLost()). Message thread.
*/
class StandaloneWindow : public juce::StandaloneFilterWindow
    , private juce::ChangeListener
    , private juce::ComponentListener
    , private juce::AsyncUpdater
{
public:
    /** A window titled `title`, keeping its audio setup and state in `settings` (not owned,
        may be null; it must outlive the window). */
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    /** Tells the player in an alert that the settings file `file` was damaged and the program
        started with the default settings: set aside as `keptAs`, or (`keptAs` empty) left where
        it is, with the settings of this run not saved. */
    void tellOfDamagedSettings (const juce::File& file, const juce::File& keptAs);

    /** Tells the player in an alert that what stands under the settings file's name, `file`,
        is no file the program can read and write over (a folder, a named pipe, a device, a file
        the player may not read): the program started with the default settings, and what this
        run changes is not saved. */
    void tellOfUnkeptSettings (const juce::File& file);

    /** Tells the window that the connection to its display broke. The framework reads the
        window's bounds from a broken connection as zeros, and writes its place into the
        settings as it goes: the place written is then the last one known before. Makes no X
        call, so Xlib may call it from inside. */
    void displayWasLost() noexcept { displayLost = true; }

    //==============================================================================
    /** @internal */
    void resized() override;

    /** @internal */
    void moved() override;

    /** @internal Asks the program to end. The program keeps the state as it ends, whichever
        way it ends (StandaloneApp::shutdown()), so the framework's own keeping of it here
        would copy the state and its files twice. */
    void closeButtonPressed() override;

private:
    friend struct StandaloneWindowTestAccess;

    /** The Options menu's commands, with the framework's numbers. */
    enum Command
    {
        audioSettings = 1,
        saveState,
        loadState,
        resetState
    };

    [[nodiscard]] juce::PopupMenu createOptionsMenu() const;
    void optionsMenuChosen (int command);
    void showAudioSettings();
    void adoptSettingsDialog();
    void retranslate();
    void showSettingsAlert (const juce::String& title, const juce::String& message);

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void handleAsyncUpdate() override;

    StateFiles stateFiles;
    juce::Component::SafePointer<juce::TextButton> menuButton;
    juce::Component::SafePointer<juce::Component> banner;         // the banner we lay out
    juce::Component::SafePointer<juce::Component> settingsDialog; // while it is open
    juce::Point<int> knownPlace;                                  // as last known while the display held
    bool displayLost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
