#pragma once

#include "browser/FileBrowser.h"
#include "browser/Tone3000Panel.h"
#include "editor/BlockBar.h"
#include "editor/ChosenScale.h"
#include "editor/EditorContent.h"
#include "editor/EditorSizeRules.h"
#include "editor/EqPanel.h"
#include "editor/ExtensionChooser.h"
#include "editor/FolderMaker.h"
#include "editor/FxPanel.h"
#include "editor/LevelMeter.h"
#include "editor/MakerLink.h"
#include "editor/MenuButton.h"
#include "editor/PresetScanner.h"
#include "editor/ScreenArea.h"
#include "editor/SlotView.h"
#include "editor/TunerPanel.h"
#include "editor/VelmiraLookAndFeel.h"
#include "editor/WindowKeeper.h"
#include "processor/KragmoorProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The plug-in window of one processor instance.

    It owns every control of the interface: the header with the five main knobs, the meters,
    the menu and preset buttons; the block bar; the selected block's card and controls; the
    equaliser and effects panels; the bottom row with the loudness and calibration toggles, the
    interface level and the branch controls; and, created on demand, the tuner overlay and the
    browser column with the file browser or the TONE3000 panel.

    All children live in one content component laid out in a design space of 1240 x 820 pixels,
    widened on the left by the browser column (330 pixels for the file browser, 600 for the
    TONE3000 panel), and scaled as a whole to the window's width; the window keeps the design
    space's aspect ratio and never asks for more room than the display it stands on has: where
    the design's size does not fit, the scale is lowered, below the lower resize limits too
    where the display is smaller than they are (EditorSizeRules). Where even the smallest scale
    is too wide for the TONE3000 column (a netbook's screen with a dock at its side), the column
    gets narrower instead, down to narrowestCatalogueColumn.

    The editor follows the processor's change messages, the language notifier and the capture
    picture notifier, and refreshes everything that depends on the chain in updateInfo().
    Everything here runs on the message thread; the processor must outlive the editor.
*/
class KragmoorEditor : public juce::AudioProcessorEditor
    , public juce::FileDragAndDropTarget
    , public juce::DragAndDropContainer
    , public juce::ChangeListener
    , private juce::Timer
{
public:
    /** The component that holds and paints the window in its design space. */
    using Content = EditorContent;

    /** Builds the window for `processor`, which it keeps for its whole life. */
    explicit KragmoorEditor (KragmoorProcessor& processor);

    /** Removes the listeners, closes the tuner and the browser panels, then clears the look
        and feel before the components go. */
    ~KragmoorEditor() override;

    //==============================================================================
    /** The design space's height in pixels. */
    static constexpr int designHeight = 820;

    /** The narrowest the TONE3000 column gets on a screen too narrow for its 600 pixels at
        the smallest scale: its panel's rows, its grid of three tones a row and a tone's page
        still show their texts whole there in every interface language. A 1024-pixel screen
        leaves the column at least that much beside a dock up to 80 pixels wide. */
    static constexpr int narrowestCatalogueColumn = 460;

    /** The design width for a browser column that is open or closed on a tab (0 files,
        1 TONE3000), with the column at its full width: 1240, 1570 or 1840. */
    [[nodiscard]] static int designWidthFor (bool browserOpen, int browserTab) noexcept;

    /** The design width of the window as it is laid out now: the column shown, the TONE3000
        column as wide as the display the window stands on allows. */
    [[nodiscard]] int designWidth() const noexcept;

    //==============================================================================
    /** Opens or closes the browser column on the processor's current tab, keeping the window's
        scale where the new width fits the display, else at the largest scale that fits it. A
        scale lowered that way is asked for again at the next change of column, unless the
        window's size changed in between. */
    void setBrowserOpen (bool open);

    /** Opens or closes the tuner overlay. */
    void setTunerOpen (bool open);

    /** Brings the block bar, the card, the block controls, the panels, the browser panels'
        target lines and the status line up to date with the chain and the selection. */
    void updateInfo();

    /** Gives every text and tooltip its value in the current language and rebuilds an open
        browser panel and tuner in it; the status line is the processor's to translate. */
    void retranslate();

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    bool keyPressed (const juce::KeyPress&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void parentHierarchyChanged() override;
    /** @internal */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** @internal */
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    /** @internal */
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    /** @internal */
    void fileDragExit (const juce::StringArray& files) override;
    /** @internal */
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** @internal */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    friend struct KragmoorEditorTestAccess;

    /** A header or branch knob: a slider bound to one parameter, with its label. */
    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    //==============================================================================
    void timerCallback() override;

    // Construction
    void addKnob (Knob& knob, const juce::String& parameterId);
    void addBlockSlider (juce::Slider& slider, juce::Label& label);
    void addButton (juce::Button& button, std::function<void()> onClick);
    void addToggle (juce::Button& button, const juce::String& parameterId, std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment);
    /** The room for the editor on the display the window stands on (ScreenArea): its user
        area less what the standalone program's window adds around the editor, in the editor's
        pixels, at the origin; empty where no display is known. */
    [[nodiscard]] juce::Rectangle<int> roomOnScreen() const;
    /** Gives the TONE3000 column the width the room allows (EditorSizeRules::columnWidthFor);
        true when that changed the width of the column shown. */
    bool fitColumnToRoom (juce::Rectangle<int> room);

    struct RoomLimits
    {
        EditorSizeRules rules; ///< the sizes the window may take now
        bool columnChanged;    ///< the width of the TONE3000 column shown changed
    };

    /** Fits the column to the room on screen (roomOnScreen()) and gives the window the sizes it
        may take there: the design's limits for the current column, capped to the room. */
    RoomLimits limitToRoom();
    void fitToScreen();

    // Commands
    void selectNeighbourBlock (int delta);
    void toggleSelectedBlock();
    void chooseFile();
    void openCatalogFor (int blockId);
    void showFilesTab();
    void showCatalogueTab();
    [[nodiscard]] std::function<void()> browserCloseRequest();
    [[nodiscard]] std::function<void()> tunerCloseRequest();
    [[nodiscard]] std::optional<kgm::Block> selectedBlock() const;
    [[nodiscard]] bool isBrowserOpen() const noexcept;
    void showBrowserTab (int tab);
    [[nodiscard]] int targetTileAt (int x, int y);
    void dropFolder (const juce::File& folder);
    void dropFile (const juce::File& file, int targetId);

    // Main menu
    void showMenu();
    [[nodiscard]] juce::PopupMenu createMainMenu() const;
    void mainMenuChosen (int itemId);
    void languageChosen (const juce::String& setting);

    /** What a change to the shared settings reports to: the status line says when it could not
        be written (and no longer once a later write of its key worked), and an open file
        browser then shows its places as stored. */
    SettingsReport unsavedSettings();

    // Presets
    void showPresetMenu();
    void openPresetMenu (std::vector<juce::File> files, bool stillScanning = false);
    void presetsScanned();
    void presetMenuWaitEnded();
    void endPresetMenuWait (std::optional<std::vector<juce::File>> files, bool stillScanning);
    /** The presets menu for a scan's files (all it found, sorted): the first 80, a line that
        says when there are more or the folder was too large to search whole (`searchedWhole`
        false: the last completed scan's answer, which also stands while a new scan runs), and
        one while `stillScanning` of a folder searched whole last time. */
    [[nodiscard]] juce::PopupMenu createPresetMenu (const std::vector<juce::File>& files, bool stillScanning = false, bool searchedWhole = true) const;
    void presetMenuChosen (int itemId, const std::vector<juce::File>& files);
    void savePresetAs();
    [[nodiscard]] juce::File presetSaveStartFile() const;
    void openPresetSaveChooser (const juce::File& start);
    void savePresetTo (const juce::File& chosen);
    void askBeforeReplacing (const juce::File& file);
    void writePreset (const juce::File& file);
    void presetWritten (bool saved, const juce::String& error);
    void confirmNewPreset();
    void updatePresetButton();

    // Refresh
    void updateBlockControls (const kgm::Block* block);

    /** Calls onEnd once, a given time after start(), unless started again, stopped or
        destroyed first. A member, so that a wait under way goes with the window: a timer that
        deletes itself when it fires outlives it, and is never freed when the message loop
        ends first. Message thread. */
    class PresetMenuWait : private juce::Timer
    {
    public:
        std::function<void()> onEnd;

        void start (int milliseconds) { startTimer (milliseconds); }
        void stop() { stopTimer(); }

    private:
        void timerCallback() override
        {
            stopTimer();

            if (onEnd != nullptr)
                onEnd();
        }
    };

    //==============================================================================
    KragmoorProcessor& audioProcessor;
    VelmiraLookAndFeel lookAndFeel;
    Content content;
    juce::TooltipWindow tooltipWindow { this, 600 };
    std::unique_ptr<ExtensionChooser> chooser;
    PresetScanner presetScanner;
    FolderMaker folderMaker;       // makes the preset folder before it is shown or saved into
    bool presetMenuWaits = false;  // the presets menu opens when the scan it waits for delivers
    PresetMenuWait presetMenuWait; // ends that wait when the scan is late
    MakerLink makerLink;
    juce::Label versionLabel;
    juce::TextButton browserButton;
    juce::TextButton tunerButton;
    MenuButton menuButton;
    juce::TextButton presetButton;
    juce::TextButton newButton;
    juce::TextButton saveButton;
    std::unique_ptr<TunerPanel> tunerPanel;
    std::unique_ptr<FileBrowser> fileBrowser;
    std::unique_ptr<Tone3000Panel> tone3000Panel;
    juce::TextButton filesTab;
    juce::TextButton catalogueTab;
    Knob knobs[5];
    LevelMeter inputMeter;
    LevelMeter outputMeter;
    juce::Label inLabel;
    juce::Label outLabel;
    BlockBar blockBar;
    SlotView slotView;
    juce::TextButton loadButton;
    juce::TextButton previousButton;
    juce::TextButton nextButton;
    juce::TextButton unloadButton;
    juce::TextButton onOffButton;
    juce::Slider blockInputSlider, blockLevelSlider, qualitySlider;
    juce::Label blockInputLabel, blockLevelLabel, qualityLabel;
    EqPanel eqPanel;
    FxPanel fxPanel;
    int shownBlockId = -2;
    juce::String revealedPath;
    juce::TextButton normalizeButton, calibrateButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> normalizeAttachment, calibrateAttachment;
    juce::Slider interfaceSlider;
    juce::Label interfaceLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> interfaceAttachment;
    Knob branchKnobs[4];
    WindowKeeper windowKeeper;     // the standalone program's window only
    ScreenArea::Watch screenWatch; // a change of the displays' room refits the window
    ChosenScale chosenScale;       // the scale a column lowered, asked for again at the next change
    int catalogueWidth;            // the TONE3000 column's width on the display the window stands on

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KragmoorEditor)
};
