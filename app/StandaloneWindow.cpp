#include "app/StandaloneWindow.h"

#include "app/FittedDialogContent.h"

#include "services/Translation.h"

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                    settings,
                                    false)
    , stateFiles ([this]
                  { return getAudioProcessor(); },
                  settings,
                  *this)
{
    menuButton = StandaloneTexts::findOptionsButton (*this);
    knownPlace = getPosition();

    i18n::broadcaster().addChangeListener (this);
    getDeviceManager().addChangeListener (this);

    retranslate();
}

StandaloneWindow::~StandaloneWindow()
{
    // The framework writes the window's place into the settings after this, from its bounds;
    // those that a broken connection gave are zeros, and the place known before goes back.
    if (displayLost && getPosition() != knownPlace)
        setTopLeftPosition (knownPlace);

    // The settings dialog shows this window's devices until it goes: one still open (the
    // display went, and with it the loop that would have closed it) goes first.
    settingsDialog.deleteAndZero();

    cancelPendingUpdate();
    getDeviceManager().removeChangeListener (this);
    i18n::broadcaster().removeChangeListener (this);

    if (banner != nullptr)
        banner->removeComponentListener (this);
}

void StandaloneWindow::tellOfDamagedSettings (const juce::File& file, const juce::File& keptAs)
{
    const auto message = keptAs != juce::File()
                             ? i18n::trFormat ("Die Einstellungsdatei des Programms war beschädigt und ist nun als {0} aufbewahrt. Es gelten die Grundeinstellungen.", { keptAs.getFullPathName() })
                             : i18n::trFormat ("Die Einstellungsdatei des Programms ({0}) ist beschädigt. Es gelten die Grundeinstellungen; sie werden nicht gespeichert.", { file.getFullPathName() });

    showSettingsAlert (i18n::tr ("Einstellungen zurückgesetzt"), message);
}

void StandaloneWindow::tellOfUnkeptSettings (const juce::File& file)
{
    showSettingsAlert (i18n::tr ("Einstellungen werden nicht gespeichert"),
                       i18n::trFormat ("Die Einstellungsdatei des Programms ({0}) ist keine Datei, die es lesen und ersetzen kann. Es gelten die Grundeinstellungen; Änderungen in diesem Lauf werden nicht gespeichert.", { file.getFullPathName() }));
}

void StandaloneWindow::showSettingsAlert (const juce::String& title, const juce::String& message)
{
    // Modal, so it stays until the player has read it, whatever the window shows meanwhile.
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (title)
                             .withMessage (message)
                             .withButton (i18n::tr ("OK"))
                             .withAssociatedComponent (this);

    juce::AlertWindow::showAsync (options, nullptr);
}

void StandaloneWindow::resized()
{
    juce::StandaloneFilterWindow::resized();

    // The framework gives the button 60 pixels, whatever its text.
    if (menuButton != nullptr)
        menuButton->setSize (juce::jmax (60, menuButton->getBestWidthForHeight (menuButton->getHeight())), menuButton->getHeight());
}

void StandaloneWindow::moved()
{
    juce::StandaloneFilterWindow::moved();

    if (! displayLost)
        knownPlace = getPosition();
}

void StandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

//==============================================================================
juce::PopupMenu StandaloneWindow::createOptionsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, i18n::tr ("Audio-/MIDI-Einstellungen …"));
    menu.addSeparator();
    menu.addItem (saveState, i18n::tr ("Aktuellen Zustand speichern …"));
    menu.addItem (loadState, i18n::tr ("Gespeicherten Zustand laden …"));
    menu.addSeparator();
    menu.addItem (resetState, i18n::tr ("Auf den Grundzustand zurücksetzen"));
    return menu;
}

void StandaloneWindow::optionsMenuChosen (int command)
{
    switch (command)
    {
        case audioSettings:
            showAudioSettings();
            break;
        case saveState:
            stateFiles.askToSave();
            break;
        case loadState:
            stateFiles.askToLoad();
            break;
        case resetState:
            // The newest choice wins: a state still being read stays out of the new processor.
            // A new processor, a new editor and a new banner, which speaks English again.
            stateFiles.overtakeLoads();
            resetToDefaultState();
            retranslate();
            break;
        default:
            break;
    }
}

void StandaloneWindow::showAudioSettings()
{
    getPluginHolder()->showAudioSettingsDialog();
    adoptSettingsDialog();
}

void StandaloneWindow::adoptSettingsDialog()
{
    // The framework has just opened the dialog: it is the modal window on top.
    auto* dialog = juce::Component::getCurrentlyModalComponent();

    if (dialog == nullptr || ! StandaloneTexts::isSettingsDialog (*dialog))
        return;

    settingsDialog = dialog;

    // The framework places it before the device's lists fill it: it keeps inside the work area
    // as it grows, and scrolls where it would be higher than that. (Its content's new parents
    // make the lists' views opaque again: the texts come after.)
    if (auto* window = dynamic_cast<juce::DialogWindow*> (dialog))
        FittedDialogContent::fit (*window);

    StandaloneTexts::translateSettingsDialog (*dialog, getDeviceManager());
}

void StandaloneWindow::retranslate()
{
    if (menuButton != nullptr)
        menuButton->setButtonText (i18n::tr ("Optionen"));

    if (auto* content = getContentComponent())
    {
        const auto found = StandaloneTexts::findBanner (*content);

        if (found.area != banner.getComponent())
        {
            if (banner != nullptr)
                banner->removeComponentListener (this);

            banner = found.area;

            if (banner != nullptr)
                banner->addComponentListener (this);
        }

        // The framework opens the dialog on its click; the texts follow here.
        if (found.button != nullptr)
            found.button->onClick = [safe = juce::Component::SafePointer<StandaloneWindow> (this)]
            {
                if (safe != nullptr)
                    safe->adoptSettingsDialog();
            };

        StandaloneTexts::translateBanner (found);
    }

    resized();
}

//==============================================================================
void StandaloneWindow::buttonClicked (juce::Button*)
{
    createOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menuButton.getComponent()),
                                       [safe = juce::Component::SafePointer<StandaloneWindow> (this)] (int command)
                                       {
                                           if (safe != nullptr)
                                               safe->optionsMenuChosen (command);
                                       });
}

void StandaloneWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &i18n::broadcaster())
    {
        retranslate();
        return;
    }

    // The device selector builds its boxes again on the same message; ours come after it.
    triggerAsyncUpdate();
}

void StandaloneWindow::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The framework has laid the banner out in its own way just before.
    if (wasResized && &component == banner.getComponent())
        if (auto* content = getContentComponent())
            StandaloneTexts::layOutBanner (StandaloneTexts::findBanner (*content));
}

void StandaloneWindow::handleAsyncUpdate()
{
    if (settingsDialog != nullptr)
        StandaloneTexts::translateSettingsDialog (*settingsDialog, getDeviceManager());
}
