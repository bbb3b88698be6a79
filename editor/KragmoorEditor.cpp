#include "editor/KragmoorEditor.h"

#include "browser/PathCompare.h"
#include "editor/BlockCard.h"
#include "editor/MainMenu.h"
#include "editor/PresetList.h"
#include "editor/RelinkRequest.h"
#include "editor/ScreenArea.h"
#include "processor/FolderStepping.h"
#include "processor/StateValues.h"
#include "services/PlatformFolders.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"
#include "tone3000/CaptureInfo.h"

#include <optional>

namespace
{
constexpr int baseWidth = 1240;
constexpr int filesColumnWidth = 330;
constexpr int catalogueColumnWidth = 600;
constexpr juce::uint32 tabOnColour = 0xff2185cc; // the accent darkened to 0.8
constexpr juce::uint32 dimTextColour = 0xffa9bbd6;

// The longest the presets menu waits for its scan before it opens with what that has found.
constexpr int presetMenuWaitMilliseconds = 400;

const char* const knobParameters[] = { "input", "gate", "pan", "limiter", "output" };
const char* const branchParameters[] = { "levelA", "panA", "levelB", "panB" };

/** The file a block path names, or none for an empty or relative path. */
juce::File fileOf (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool isExistingFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

juce::String signedDecibels (double value)
{
    return (value > 0.05 ? "+" : "") + juce::String (value, 1) + " dB";
}
} // namespace

//==============================================================================
KragmoorEditor::KragmoorEditor (KragmoorProcessor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow)
    , audioProcessor (processorToShow)
    , inputMeter (&processorToShow.engine.inputPeak)
    , outputMeter (&processorToShow.engine.outputPeak)
    , blockBar (processorToShow)
    , eqPanel (processorToShow)
    , fxPanel (processorToShow)
    , catalogueWidth (catalogueColumnWidth)
{
    // 1. The content has parsed the badge in its constructor.
    // 2. Look and feel, content, keyboard.
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);
    setWantsKeyboardFocus (true);

    // 3. to 7. Header buttons and the browser column's tabs.
    content.addAndMakeVisible (makerLink);

    versionLabel.setJustificationType (juce::Justification::centredRight);
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (dimTextColour));
    content.addAndMakeVisible (versionLabel);

    browserButton.setClickingTogglesState (false);
    addButton (browserButton, [this]
               { setBrowserOpen (! isBrowserOpen()); });
    addButton (tunerButton, [this]
               { setTunerOpen (tunerPanel == nullptr); });

    for (auto* tab : { &filesTab, &catalogueTab })
    {
        tab->setClickingTogglesState (false);
        tab->setColour (juce::TextButton::buttonOnColourId, juce::Colour (tabOnColour));
        content.addChildComponent (*tab);
    }
    filesTab.onClick = [this]
    { showFilesTab(); };
    catalogueTab.onClick = [this]
    { showCatalogueTab(); };

    addButton (menuButton, [this]
               { showMenu(); });
    addButton (presetButton, [this]
               { showPresetMenu(); });
    addButton (newButton, [this]
               { confirmNewPreset(); });
    addButton (saveButton, [this]
               { savePresetAs(); });

    // 8. The five header knobs.
    for (int i = 0; i < 5; ++i)
        addKnob (knobs[i], knobParameters[i]);

    // 9. Meters and their labels.
    content.addAndMakeVisible (inputMeter);
    content.addAndMakeVisible (outputMeter);
    for (auto* label : { &inLabel, &outLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (dimTextColour));
        label->setBorderSize ({});
        label->setInterceptsMouseClicks (false, false);
        content.addAndMakeVisible (*label);
    }

    // 10. Block bar and card.
    content.addAndMakeVisible (blockBar);
    content.addAndMakeVisible (slotView);

    // 11. The selected block's buttons.
    addButton (loadButton, [this]
               { chooseFile(); });
    addButton (previousButton, [this]
               { audioProcessor.stepFile (audioProcessor.getSelectedBlock(), -1); });
    addButton (nextButton, [this]
               { audioProcessor.stepFile (audioProcessor.getSelectedBlock(), 1); });
    addButton (unloadButton, [this]
               {
                   if (const int id = audioProcessor.getSelectedBlock(); id >= 0)
                       audioProcessor.loadIntoBlock (id, {}); });
    onOffButton.setClickingTogglesState (false);
    addButton (onOffButton, [this]
               { toggleSelectedBlock(); });

    // 12. The selected block's sliders.
    addBlockSlider (blockInputSlider, blockInputLabel);
    addBlockSlider (blockLevelSlider, blockLevelLabel);
    addBlockSlider (qualitySlider, qualityLabel);

    blockInputSlider.setRange (StateValues::blockInput.minimum, StateValues::blockInput.maximum, 0.1);
    blockInputSlider.setDoubleClickReturnValue (true, 0.0);
    blockInputSlider.textFromValueFunction = [] (double value)
    { return signedDecibels (value); };
    blockInputSlider.onValueChange = [this]
    { audioProcessor.engine.setInputGain (audioProcessor.getSelectedBlock(), (float) blockInputSlider.getValue()); };

    blockLevelSlider.setRange (StateValues::blockLevel.minimum, StateValues::blockLevel.maximum, 0.1);
    blockLevelSlider.setDoubleClickReturnValue (true, 0.0);
    blockLevelSlider.textFromValueFunction = [] (double value)
    { return juce::String (value, 1) + " dB"; };
    blockLevelSlider.onValueChange = [this]
    { audioProcessor.engine.setLevel (audioProcessor.getSelectedBlock(), (float) blockLevelSlider.getValue()); };

    qualitySlider.setRange (0.0, 100.0, 1.0);
    qualitySlider.setDoubleClickReturnValue (true, 100.0);
    qualitySlider.textFromValueFunction = [] (double value)
    { return juce::String (juce::roundToInt (value)) + " %"; };
    qualitySlider.onValueChange = [this]
    { audioProcessor.engine.setQuality (audioProcessor.getSelectedBlock(), juce::jlimit (0.0f, 1.0f, (float) qualitySlider.getValue() / 100.0f)); };

    for (auto* slider : { &blockInputSlider, &blockLevelSlider, &qualitySlider })
        slider->updateText();

    // 13. The block's panels.
    content.addAndMakeVisible (eqPanel);
    content.addChildComponent (fxPanel);

    // 14. to 16. The bottom row.
    addToggle (normalizeButton, "normalize", normalizeAttachment);
    addToggle (calibrateButton, "calibrate", calibrateAttachment);

    interfaceSlider.setSliderStyle (juce::Slider::LinearBar);
    interfaceSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 0, 0);
    content.addAndMakeVisible (interfaceSlider);
    interfaceLabel.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (interfaceLabel);
    interfaceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (audioProcessor.parameters, "interface", interfaceSlider);

    for (int i = 0; i < 4; ++i)
    {
        auto& knob = branchKnobs[i];
        knob.slider.setSliderStyle (juce::Slider::LinearBar);
        knob.slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 0, 0);
        content.addChildComponent (knob.slider);
        knob.label.setJustificationType (juce::Justification::centredRight);
        content.addChildComponent (knob.label);
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (audioProcessor.parameters, branchParameters[i], knob.slider);
    }

    // 17. Texts, then every child takes up the look and feel; a new window starts with the
    // ready text.
    retranslate();
    audioProcessor.resetStatus();
    content.sendLookAndFeelChange();

    // 18. and 19. Listeners and the block bar's catalogue command.
    audioProcessor.addChangeListener (this);
    i18n::broadcaster().addChangeListener (this);
    t3k::pictureNotifier().addChangeListener (this);

    blockBar.onCatalogPick = [this] (int blockId)
    { openCatalogFor (blockId); };

    // 20. A column left open in this instance opens again.
    if (audioProcessor.getView().browser)
        setBrowserOpen (true);

    // 21. Size rules: the design's size, where it fits the display.
    setResizable (true, true);
    const auto rules = limitToRoom().rules;
    const auto size = rules.sizeForScale (1.0);
    setSize (size.getWidth(), size.getHeight());

    // In the standalone program the window keeps to its display; the editor follows the room
    // there.
    windowKeeper.onWindowChanged = [this]
    { fitToScreen(); };

    // A panel of the desktop that comes or grows takes room from the window: the window
    // shrinks where it no longer fits, and the standalone program's moves out from under it.
    screenWatch.onChange = [this]
    {
        fitToScreen();
        windowKeeper.keepOnDisplay();
    };

    // 22.
    updateInfo();
    startTimer (125);

    // The presets menu shows the list of the last scan at once; the first is made now.
    presetScanner.onScanned = [this]
    { presetsScanned(); };
    presetMenuWait.onEnd = [this]
    { presetMenuWaitEnded(); };
    presetScanner.rescan (getPresetFolder());
}

KragmoorEditor::~KragmoorEditor()
{
    stopTimer();
    windowKeeper.stop();

    audioProcessor.removeChangeListener (this);
    i18n::broadcaster().removeChangeListener (this);
    t3k::pictureNotifier().removeChangeListener (this);

    // Closing the tuner switches the engine's tuner feed off.
    tunerPanel.reset();
    fileBrowser.reset();
    tone3000Panel.reset();
    chooser.reset();

    setLookAndFeel (nullptr);
}

//==============================================================================
int KragmoorEditor::designWidthFor (bool browserOpen, int browserTab) noexcept
{
    if (! browserOpen)
        return baseWidth;

    return baseWidth + (browserTab == 1 ? catalogueColumnWidth : filesColumnWidth);
}

int KragmoorEditor::designWidth() const noexcept
{
    // From the panels this window shows, which a restore on another thread cannot change.
    if (tone3000Panel != nullptr)
        return baseWidth + catalogueWidth;

    return designWidthFor (isBrowserOpen(), 0);
}

bool KragmoorEditor::isBrowserOpen() const noexcept
{
    return fileBrowser != nullptr || tone3000Panel != nullptr;
}

juce::Rectangle<int> KragmoorEditor::roomOnScreen() const
{
    const auto window = ScreenArea::windowAreaOf (*this);
    const auto userArea = ScreenArea::userAreaFor (window);
    if (userArea.isEmpty())
        return {};

    // What the standalone program's window adds around the editor (its frame, title bar and
    // notice bar) stays the same at any size of the editor. A host's window is the host's.
    const auto editorArea = getScreenBounds();
    int addedWidth = 0;
    int addedHeight = 0;

    if (dynamic_cast<const juce::ResizableWindow*> (getTopLevelComponent()) != nullptr)
    {
        addedWidth = juce::jmax (0, window.getWidth() - editorArea.getWidth());
        addedHeight = juce::jmax (0, window.getHeight() - editorArea.getHeight());
    }

    // Screen pixels per editor pixel: a host may scale its plug-in windows.
    const double screenScale = getWidth() > 0 && editorArea.getWidth() > 0 ? (double) editorArea.getWidth() / (double) getWidth() : 1.0;

    // At least a pixel: a display smaller than the frame still caps the window.
    const int roomWidth = juce::jmax (1, (int) ((userArea.getWidth() - addedWidth) / screenScale));
    const int roomHeight = juce::jmax (1, (int) ((userArea.getHeight() - addedHeight) / screenScale));
    return { roomWidth, roomHeight };
}

bool KragmoorEditor::fitColumnToRoom (juce::Rectangle<int> room)
{
    const auto width = EditorSizeRules::columnWidthFor (baseWidth, designHeight, catalogueColumnWidth, narrowestCatalogueColumn, room.getWidth());
    if (width == catalogueWidth)
        return false;

    catalogueWidth = width;
    return tone3000Panel != nullptr;
}

KragmoorEditor::RoomLimits KragmoorEditor::limitToRoom()
{
    const auto room = roomOnScreen();
    const bool columnChanged = fitColumnToRoom (room);
    const EditorSizeRules rules { designWidth(), designHeight, room.getWidth(), room.getHeight() };

    // The framework's constrainer, which the corner resizer and the host use, gets the numbers
    // directly: the editor's setResizeLimits would also rebuild the corner resizer, which may
    // be in the middle of a drag when the display's room changes.
    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio (rules.getAspectRatio());
        limits->setSizeLimits (rules.getMinimumWidth(), rules.getMinimumHeight(), rules.getMaximumWidth(), rules.getMaximumHeight());
    }

    return { rules, columnChanged };
}

void KragmoorEditor::fitToScreen()
{
    // The scale of the design as it is laid out now, before the column may change its width.
    const int laidOutWidth = content.getWidth() > 0 ? content.getWidth() : designWidth();
    const auto [rules, columnChanged] = limitToRoom();

    // A window that no longer fits (the room shrank, or the editor just entered a window
    // with a frame) goes to the largest scale that fits; one that fits keeps its size. A
    // column of another width keeps the scale as far as it fits.
    if (getWidth() > 0 && (columnChanged || ! rules.allows (getWidth(), getHeight())))
    {
        const auto size = rules.sizeForScale ((double) getWidth() / (double) laidOutWidth);
        setSize (size.getWidth(), size.getHeight());
    }

    if (columnChanged)
        resized();
}

//==============================================================================
void KragmoorEditor::addKnob (Knob& knob, const juce::String& parameterId)
{
    addBlockSlider (knob.slider, knob.label);
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (audioProcessor.parameters, parameterId, knob.slider);
}

void KragmoorEditor::addBlockSlider (juce::Slider& slider, juce::Label& label)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 18);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    content.addAndMakeVisible (slider);

    label.setJustificationType (juce::Justification::centred);
    content.addAndMakeVisible (label);
}

void KragmoorEditor::addButton (juce::Button& button, std::function<void()> onClick)
{
    button.onClick = std::move (onClick);
    content.addAndMakeVisible (button);
}

void KragmoorEditor::addToggle (juce::Button& button, const juce::String& parameterId, std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment)
{
    button.setClickingTogglesState (true);
    content.addAndMakeVisible (button);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (audioProcessor.parameters, parameterId, button);
}

//==============================================================================
void KragmoorEditor::paint (juce::Graphics&)
{
    // The content and the children draw everything.
}

void KragmoorEditor::resized()
{
    const int width = designWidth();
    const int c = width - baseWidth;

    content.setBounds (0, 0, width, designHeight);

    // A window without width has nothing to show; a zero scale has no inverse.
    if (getWidth() > 0)
        content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) width));

    // Browser column.
    if (c > 0)
    {
        const int half = (c - 24) / 2;
        filesTab.setBounds (16, 110, juce::jmax (0, half - 3), 28);
        catalogueTab.setBounds (half + 19, 110, juce::jmax (0, c - 27 - half), 28);

        if (fileBrowser != nullptr)
            fileBrowser->setBounds (16, 144, c - 24, 662);
        if (tone3000Panel != nullptr)
            tone3000Panel->setBounds (16, 144, c - 24, 662);
    }

    // Header.
    makerLink.setBounds (18, 8, 330, 92);
    versionLabel.setBounds (c + 364, 36, 176, 18);
    menuButton.setBounds (c + 550, 30, 38, 30);
    tunerButton.setBounds (c + 596, 30, 116, 30);
    browserButton.setBounds (c + 720, 30, 112, 30);
    // The preset row spans the menu, tuner and browser buttons above it. "Nouveau" and
    // "Enregistrer …" need more than the presets button gives away, which keeps "◆ Presets".
    presetButton.setBounds (c + 550, 68, 94, 26);
    newButton.setBounds (c + 650, 68, 72, 26);
    saveButton.setBounds (c + 728, 68, 104, 26);

    // A knob takes its label's whole column, so "Désactivé" fits under it.
    for (int i = 0; i < 5; ++i)
    {
        knobs[i].label.setBounds (c + 848 + 66 * i, 6, 66, 16);
        knobs[i].slider.setBounds (c + 848 + 66 * i, 22, 66, 80);
    }

    inputMeter.setBounds (c + 1190, 16, 12, 72);
    outputMeter.setBounds (c + 1212, 16, 12, 72);
    inLabel.setBounds (c + 1184, 89, 24, 12);
    outLabel.setBounds (c + 1206, 89, 24, 12);

    // Main area.
    content.browserWidth = c;
    content.chainFrame = { c + 16, 110, width - c - 32, 156 };
    content.mainFrame = { c + 16, 274, width - c - 32, 468 };
    blockBar.setBounds (content.chainFrame);
    slotView.setBounds (c + 30, 304, 306, 156);

    juce::Label* blockLabels[] = { &blockInputLabel, &blockLevelLabel, &qualityLabel };
    juce::Slider* blockSliders[] = { &blockInputSlider, &blockLevelSlider, &qualitySlider };
    for (int i = 0; i < 3; ++i)
    {
        blockLabels[i]->setBounds (c + 30 + 74 * i, 470, 74, 16);
        blockSliders[i]->setBounds (c + 29 + 74 * i, 488, 76, 104);
    }

    onOffButton.setBounds (c + 254, 514, 82, 36); // room for "Encendido"; right edge with the card's
    loadButton.setBounds (c + 30, 610, 110, 32);
    previousButton.setBounds (c + 146, 610, 40, 32);
    nextButton.setBounds (c + 190, 610, 40, 32);
    unloadButton.setBounds (c + 236, 610, 100, 32);

    const juce::Rectangle<int> eqArea (content.mainFrame.getX() + 340, 304, content.mainFrame.getWidth() - 354, 426);
    eqPanel.setBounds (eqArea);
    fxPanel.setBounds (eqArea.withTrimmedTop (8));

    if (tunerPanel != nullptr)
    {
        tunerPanel->setBounds (content.mainFrame);
        tunerPanel->toFront (false);
    }

    // Bottom row.
    content.bottomFrame = { c + 16, 750, width - c - 32, 56 };
    normalizeButton.setBounds (c + 30, 763, 170, 30);
    calibrateButton.setBounds (c + 208, 763, 170, 30);
    interfaceLabel.setBounds (c + 382, 763, 76, 30);
    interfaceSlider.setBounds (c + 464, 763, 110, 30);

    // The branch row: pieces taken from the left, each no wider than what remains.
    juce::Rectangle<int> row (c + 590, 763, 620, 30);
    for (int branch = 0; branch < 2; ++branch)
    {
        branchKnobs[branch * 2].label.setBounds (row.removeFromLeft (66));
        row.removeFromLeft (6);
        branchKnobs[branch * 2].slider.setBounds (row.removeFromLeft (96));
        row.removeFromLeft (4);
        branchKnobs[branch * 2 + 1].slider.setBounds (row.removeFromLeft (76));
        row.removeFromLeft (10);
    }
}

void KragmoorEditor::parentHierarchyChanged()
{
    // The standalone program's window is followed from the moment the editor sits in it.
    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        windowKeeper.follow (*this);

    // A new window may add a frame, or stand on another display.
    fitToScreen();
}

//==============================================================================
void KragmoorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &i18n::broadcaster())
    {
        retranslate();
        audioProcessor.retranslateStatus();
    }
    else if (source == &t3k::pictureNotifier())
    {
        updateInfo();
        blockBar.repaint();
    }
    else
    {
        updateInfo();
    }
}

void KragmoorEditor::timerCallback()
{
    const bool calibrating = calibrateButton.getToggleState();

    if (interfaceSlider.isEnabled() != calibrating)
        interfaceSlider.setEnabled (calibrating);
}

//==============================================================================
bool KragmoorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const int code = key.getKeyCode();

    auto character = key.getTextCharacter();
    if (character == 0)
        character = (juce::juce_wchar) code;

    if (juce::CharacterFunctions::toLowerCase (character) == 't' && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
    {
        setTunerOpen (tunerPanel == nullptr);
        return true;
    }

    const bool plain = ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown();

    if (code == juce::KeyPress::escapeKey)
    {
        if (! plain || tunerPanel == nullptr)
            return false;

        setTunerOpen (false);
        return true;
    }

    const bool navigation = code == juce::KeyPress::spaceKey || code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
                            || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;

    if (! navigation || ! plain)
        return false;

    if (code == juce::KeyPress::spaceKey)
        toggleSelectedBlock();
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        selectNeighbourBlock (code == juce::KeyPress::leftKey ? -1 : 1);
    else
        audioProcessor.stepFile (audioProcessor.getSelectedBlock(), code == juce::KeyPress::upKey ? -1 : 1);

    return true;
}

std::optional<kgm::Block> KragmoorEditor::selectedBlock() const
{
    return audioProcessor.engine.getBlock (audioProcessor.getView().selected);
}

void KragmoorEditor::selectNeighbourBlock (int delta)
{
    const auto blocks = audioProcessor.engine.getBlocks();

    if (blocks.empty())
        return;

    int position = 0;
    const int selectedId = audioProcessor.getSelectedBlock();

    for (int i = 0; i < (int) blocks.size(); ++i)
        if (blocks[(size_t) i].id == selectedId)
            position = i;

    const int next = juce::jlimit (0, (int) blocks.size() - 1, position + delta);
    audioProcessor.selectBlock (blocks[(size_t) next].id);
}

void KragmoorEditor::toggleSelectedBlock()
{
    if (const auto block = selectedBlock())
        audioProcessor.engine.setOn (block->id, ! block->on);
}

//==============================================================================
bool KragmoorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        const auto file = fileOf (path);

        if (file.isDirectory() || isModelFile (file) || isImpulseResponseFile (file))
            return true;
    }

    return false;
}

void KragmoorEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    content.dropHover = true;
    content.repaint();
}

void KragmoorEditor::fileDragMove (const juce::StringArray&, int x, int y)
{
    // Resting near an end of a block bar that scrolls brings its hidden tiles to the pointer.
    blockBar.followDragAt (blockBar.getLocalPoint (this, juce::Point<int> (x, y)));
}

void KragmoorEditor::fileDragExit (const juce::StringArray&)
{
    content.dropHover = false;
    content.repaint();
    blockBar.stopFollowingDrag();
}

void KragmoorEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    content.dropHover = false;
    content.repaint();
    blockBar.stopFollowingDrag();

    const int target = targetTileAt (x, y);

    for (const auto& path : files)
    {
        // Dropped paths are absolute; anything else names no file on this machine.
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        if (file.isDirectory())
            dropFolder (file);
        else
            dropFile (file, target);
    }
}

int KragmoorEditor::targetTileAt (int x, int y)
{
    // Through the content's scale into the bar's own pixels.
    return blockBar.tileAt (blockBar.getLocalPoint (this, juce::Point<int> (x, y)));
}

void KragmoorEditor::dropFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    addUserFolder (folder, unsavedSettings());

    audioProcessor.editView ([&path] (auto& view)
                             { view.browserRoot = path; });

    if (! isBrowserOpen())
        setBrowserOpen (true);
    else if (fileBrowser != nullptr)
        fileBrowser->setRoot (folder);
}

void KragmoorEditor::dropFile (const juce::File& file, int targetId)
{
    int id = -1;

    if (const auto block = audioProcessor.engine.getBlock (targetId))
        if ((block->type == kgm::BlockType::amp && isModelFile (file)) || (block->type == kgm::BlockType::cab && isImpulseResponseFile (file)))
            id = block->id;

    if (id < 0)
        id = audioProcessor.blockForFile (file);

    // A full chain takes no new block: the file is skipped, the others still load.
    if (id < 0)
        return;

    audioProcessor.editView ([id] (auto& view)
                             { view.selected = id; });
    audioProcessor.loadIntoBlock (id, file);
}

//==============================================================================
void KragmoorEditor::chooseFile()
{
    const auto block = selectedBlock();

    if (! block.has_value() || (block->type != kgm::BlockType::amp && block->type != kgm::BlockType::cab))
        return;

    const bool amplifier = block->type == kgm::BlockType::amp;
    const int blockId = block->id;
    const auto start = isExistingFile (block->file) ? juce::File (block->file).getParentDirectory() : PlatformFolders::profile();

    chooser = std::make_unique<ExtensionChooser> (amplifier ? i18n::tr ("NAM-Modell wählen") : i18n::tr ("Boxen-IR wählen"),
                                                  start,
                                                  RelinkRequest::extensionsFor (block->type),
                                                  ExtensionChooser::Mode::open);

    chooser->launchAsync ([safe = juce::Component::SafePointer<KragmoorEditor> (this), blockId] (const juce::File& file)
                          {
                              if (safe != nullptr && file.getFullPathName().isNotEmpty())
                                  safe->audioProcessor.loadIntoBlock (blockId, file); });
}

std::function<void()> KragmoorEditor::browserCloseRequest()
{
    // Posted, so a panel is never deleted from inside its own button's handler.
    return [safe = juce::Component::SafePointer<KragmoorEditor> (this)]
    {
        juce::MessageManager::callAsync ([safe]
                                         {
                                             if (safe != nullptr)
                                                 safe->setBrowserOpen (false); });
    };
}

std::function<void()> KragmoorEditor::tunerCloseRequest()
{
    return [safe = juce::Component::SafePointer<KragmoorEditor> (this)]
    {
        juce::MessageManager::callAsync ([safe]
                                         {
                                             if (safe != nullptr)
                                                 safe->setTunerOpen (false); });
    };
}

void KragmoorEditor::showFilesTab()
{
    if (fileBrowser != nullptr)
        return;

    showBrowserTab (0);
}

void KragmoorEditor::showCatalogueTab()
{
    if (tone3000Panel != nullptr)
        return;

    showBrowserTab (1);
}

void KragmoorEditor::showBrowserTab (int tab)
{
    audioProcessor.editView ([tab] (auto& view)
                             { view.browserTab = tab; });
    setBrowserOpen (true);
}

void KragmoorEditor::setBrowserOpen (bool open)
{
    // The scale of the design as it is laid out now (the tab may already have changed), or the
    // one the player had before a column held the window lower.
    const int laidOutWidth = content.getWidth() > 0 ? content.getWidth() : designWidth();
    const bool hadWidth = getWidth() > 0;
    const double scale = chosenScale.scaleToKeep (getLocalBounds(), laidOutWidth);

    int tab = 0;
    audioProcessor.editView ([open, &tab] (auto& view)
                             {
                                 view.browser = open;
                                 tab = view.browserTab; });

    const bool showFiles = open && tab == 0;
    const bool showCatalogue = open && tab == 1;

    if (showFiles)
    {
        if (fileBrowser == nullptr)
        {
            fileBrowser = std::make_unique<FileBrowser> (audioProcessor);
            fileBrowser->onClose = browserCloseRequest();
            content.addAndMakeVisible (*fileBrowser);

            if (const auto block = selectedBlock(); block.has_value() && isExistingFile (block->file))
                fileBrowser->revealFile (juce::File (block->file));
        }

        if (tone3000Panel != nullptr)
        {
            content.removeChildComponent (tone3000Panel.get());
            tone3000Panel.reset();
        }
    }
    else
    {
        if (fileBrowser != nullptr)
        {
            content.removeChildComponent (fileBrowser.get());
            fileBrowser.reset();
        }

        if (showCatalogue && tone3000Panel == nullptr)
        {
            tone3000Panel = std::make_unique<Tone3000Panel> (audioProcessor);
            tone3000Panel->onClose = browserCloseRequest();
            content.addAndMakeVisible (*tone3000Panel);
        }
        else if (! showCatalogue && tone3000Panel != nullptr)
        {
            content.removeChildComponent (tone3000Panel.get());
            tone3000Panel.reset();
        }
    }

    browserButton.setToggleState (open, juce::dontSendNotification);
    filesTab.setVisible (open);
    catalogueTab.setVisible (open);
    filesTab.setToggleState (fileBrowser != nullptr, juce::dontSendNotification);
    catalogueTab.setToggleState (tone3000Panel != nullptr, juce::dontSendNotification);

    const auto rules = limitToRoom().rules;

    if (hadWidth)
    {
        const auto size = rules.sizeForScale (scale);
        setSize (size.getWidth(), size.getHeight());
        chosenScale.noteChange (scale, getLocalBounds(), designWidth());
    }

    resized();
    updateInfo();
}

void KragmoorEditor::setTunerOpen (bool open)
{
    if (open && tunerPanel == nullptr)
    {
        tunerPanel = std::make_unique<TunerPanel> (audioProcessor);
        tunerPanel->onClose = tunerCloseRequest();
        content.addAndMakeVisible (*tunerPanel);
    }
    else if (! open && tunerPanel != nullptr)
    {
        content.removeChildComponent (tunerPanel.get());
        tunerPanel.reset();
    }

    tunerButton.setToggleState (open, juce::dontSendNotification);
    resized();

    // After a click on a panel the shortcuts keep working.
    if (isShowing())
        grabKeyboardFocus();
}

void KragmoorEditor::openCatalogFor (int blockId)
{
    const auto block = audioProcessor.engine.getBlock (blockId);

    if (! block.has_value() || (block->type != kgm::BlockType::amp && block->type != kgm::BlockType::cab))
        return;

    const bool cabinet = block->type == kgm::BlockType::cab;
    audioProcessor.selectBlock (blockId);

    audioProcessor.editView ([cabinet] (auto& view)
                             {
                                 if (cabinet)
                                     view.t3kGear = "cab";
                                 else if (view.t3kGear == "cab")
                                     view.t3kGear.clear(); });

    if (tone3000Panel == nullptr)
        showBrowserTab (1);

    if (tone3000Panel != nullptr)
        tone3000Panel->pickForSelectedBlock();
}

//==============================================================================
void KragmoorEditor::showMenu()
{
    createMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                    [safe = juce::Component::SafePointer<KragmoorEditor> (this)] (int result)
                                    {
                                        if (safe != nullptr && result != 0)
                                            safe->mainMenuChosen (result);
                                    });
}

juce::PopupMenu KragmoorEditor::createMainMenu() const
{
    MainMenu::State state;
    state.languageSetting = i18n::languageSetting();
    state.systemLanguage = i18n::systemLanguage();
    state.browserOpen = isBrowserOpen();
    state.browserTab = isBrowserOpen() ? (tone3000Panel != nullptr ? 1 : 0) : audioProcessor.getView().browserTab;
    state.tunerOpen = tunerPanel != nullptr;
    // Before a host has told its rate, the engine's own rate of its last prepare stands in.
    state.sampleRate = audioProcessor.getSampleRate() > 0.0 ? audioProcessor.getSampleRate() : audioProcessor.engine.hostRate.load();
    state.lowLatency = audioProcessor.engine.isLowLatency();
    return MainMenu::create (state);
}

void KragmoorEditor::mainMenuChosen (int itemId)
{
    switch (itemId)
    {
        case MainMenu::automaticLanguage:
            languageChosen ("auto");
            break;

        case MainMenu::browser:
            setBrowserOpen (! isBrowserOpen());
            break;

        case MainMenu::tuner:
            setTunerOpen (tunerPanel == nullptr);
            break;

        case MainMenu::catalogue:
            if (tone3000Panel != nullptr)
                setBrowserOpen (false);
            else
                showBrowserTab (1);
            break;

        case MainMenu::shortcuts:
            MainMenu::showShortcutHelp (this);
            break;

        case MainMenu::website:
            (void) MakerLink::openSite();
            break;

        case MainMenu::lowLatency:
            audioProcessor.engine.setLowLatency (! audioProcessor.engine.isLowLatency());
            updateInfo();
            break;

        default:
            if (const int position = itemId - MainMenu::firstLanguage; position >= 0 && position < (int) std::size (MainMenu::languageOrder))
                languageChosen (i18n::languageCode (MainMenu::languageOrder[position]));
            break;
    }
}

void KragmoorEditor::languageChosen (const juce::String& setting)
{
    // The language changes for this run either way; the status line tells, in the new
    // language, when it will not be kept.
    i18n::setLanguage (setting, unsavedSettings());
}

SettingsReport KragmoorEditor::unsavedSettings()
{
    // The status reaches the processor also when the window is closed by then.
    return [safeThis = juce::Component::SafePointer<KragmoorEditor> (this), owner = juce::WeakReference<KragmoorProcessor> (&audioProcessor)] (const SettingsOutcome& outcome)
    {
        if (owner != nullptr)
            owner->showSettingsOutcome (outcome);

        if (! outcome.written && safeThis != nullptr && safeThis->fileBrowser != nullptr)
            safeThis->fileBrowser->rebuildPlaces();
    };
}

//==============================================================================
void KragmoorEditor::showPresetMenu()
{
    // The folder is never listed here. The menu opens when the scan it asks for delivers, so
    // that a preset copied into the folder since the last scan is there, and it never says
    // there are no presets before it has looked; but it waits not long: on a stalled disk it
    // then opens with what the last scan and this one have found so far, and says that it is
    // still looking.
    presetScanner.rescan (getPresetFolder());

    // A wait under way starts again: its end is this one's.
    presetMenuWaits = true;
    presetMenuWait.start (presetMenuWaitMilliseconds);
}

void KragmoorEditor::presetsScanned()
{
    // A list of another folder (the preset folder changed meanwhile) is not shown.
    if (presetMenuWaits && ! presetScanner.isScanPending())
        endPresetMenuWait (presetScanner.latest (getPresetFolder()), false);
}

void KragmoorEditor::presetMenuWaitEnded()
{
    if (presetMenuWaits)
        endPresetMenuWait (presetScanner.foundSoFar (getPresetFolder()), presetScanner.isScanPending());
}

void KragmoorEditor::endPresetMenuWait (std::optional<std::vector<juce::File>> files, bool stillScanning)
{
    presetMenuWaits = false;
    presetMenuWait.stop();

    // A menu or dialog opened meanwhile was the later choice: the presets menu stays closed.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    if (files.has_value())
        openPresetMenu (std::move (*files), stillScanning);
}

void KragmoorEditor::openPresetMenu (std::vector<juce::File> files, bool stillScanning)
{
    presetMenuWaits = false;

    // The list is the last completed scan's, or one that is still growing. A folder the last
    // scan found too large to search whole says so while a new scan runs too: each opening
    // scans again, and a large folder's scan outlasts the menu's wait.
    auto menu = createPresetMenu (files, stillScanning, presetScanner.searchedWhole (getPresetFolder()));

    if ((int) files.size() > PresetList::maximumEntries)
        files.resize ((size_t) PresetList::maximumEntries);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton), [safe = juce::Component::SafePointer<KragmoorEditor> (this), files] (int result)
                        {
                            if (safe != nullptr && result != 0)
                                safe->presetMenuChosen (result, files); });
}

juce::PopupMenu KragmoorEditor::createPresetMenu (const std::vector<juce::File>& files, bool stillScanning, bool searchedWhole) const
{
    const auto folder = getPresetFolder();
    const auto preset = audioProcessor.getView().preset;
    const auto current = juce::File::isAbsolutePath (preset) ? preset : juce::String();

    juce::PopupMenu menu;
    menu.addSectionHeader (i18n::tr ("Presets"));

    const int count = juce::jmin ((int) files.size(), PresetList::maximumEntries);

    for (int i = 0; i < count; ++i)
    {
        const auto& file = files[(size_t) i];
        const bool ticked = current.isNotEmpty() && PresetList::isSamePath (file.getFullPathName(), current);
        menu.addItem (100 + i, PresetList::entryText (folder, file), true, ticked);
    }

    // A list cut to the menu's length says so; so does one of a folder too large to search
    // whole, which lists nothing when no preset came before the bound.
    if ((int) files.size() > count)
        menu.addItem (97, i18n::trFormat ("Es gibt mehr Presets, als das Menü zeigt (die ersten {0})", { juce::String (count) }), false, false);
    else if (! searchedWhole && count == 0)
        menu.addItem (95, i18n::tr ("Ordner zu groß zum Durchsuchen: keine Presets aufgelistet"), false, false);
    else if (! searchedWhole)
        menu.addItem (96, i18n::tr ("Ordner zu groß: nicht überall nach Presets gesucht"), false, false);

    // While the scan runs, the list may not be all: it never says there are none. A new scan
    // of a folder too large to search whole would stop at the same bound: the line above says
    // what it will find.
    if (stillScanning && searchedWhole)
        menu.addItem (98, i18n::tr ("Presets werden noch gesucht …"), false, false);
    else if (count == 0 && searchedWhole)
        menu.addItem (99, i18n::tr ("Noch keine Presets – mit „Speichern …“ anlegen"), false, false);

    menu.addSeparator();
    menu.addItem (1, i18n::tr ("Andere Datei laden …"));
    menu.addItem (2, i18n::tr ("Preset-Ordner im Browser zeigen"));
    return menu;
}

void KragmoorEditor::presetMenuChosen (int itemId, const std::vector<juce::File>& files)
{
    if (itemId >= 100 && itemId - 100 < (int) files.size())
    {
        // The processor loads in the background and reports on the status line.
        audioProcessor.loadPreset (files[(size_t) (itemId - 100)]);
        return;
    }

    const auto folder = getPresetFolder();

    if (itemId == 1)
    {
        chooser = std::make_unique<ExtensionChooser> (i18n::tr ("Preset laden"), folder, juce::StringArray (PresetList::extension()), ExtensionChooser::Mode::open);
        chooser->launchAsync ([safe = juce::Component::SafePointer<KragmoorEditor> (this)] (const juce::File& file)
                              {
                                  if (safe != nullptr && file.getFullPathName().isNotEmpty())
                                      safe->audioProcessor.loadPreset (file); });
    }
    else if (itemId == 2)
    {
        // The folder is made first, in the background. The browser opens even when it could
        // not be made; it then keeps its folder.
        folderMaker.make (folder, [safe = juce::Component::SafePointer<KragmoorEditor> (this), folder]
                          {
                              if (safe == nullptr)
                                  return;

                              safe->showBrowserTab (0);

                              if (safe->fileBrowser != nullptr)
                                  safe->fileBrowser->setRoot (folder); });
    }
}

juce::File KragmoorEditor::presetSaveStartFile() const
{
    if (const auto preset = audioProcessor.getView().preset; juce::File::isAbsolutePath (preset))
        return juce::File (preset);

    return getPresetFolder().getChildFile (i18n::tr ("Mein Sound") + "." + PresetList::extension());
}

void KragmoorEditor::savePresetAs()
{
    const auto start = presetSaveStartFile();

    if (juce::File::isAbsolutePath (audioProcessor.getView().preset))
    {
        openPresetSaveChooser (start);
        return;
    }

    // The preset folder is made before its chooser opens, in the background. A menu or dialog
    // opened meanwhile was the later choice: the chooser then stays closed.
    folderMaker.make (start.getParentDirectory(), [safe = juce::Component::SafePointer<KragmoorEditor> (this), start]
                      {
                          if (safe != nullptr && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
                              safe->openPresetSaveChooser (start); });
}

void KragmoorEditor::openPresetSaveChooser (const juce::File& start)
{
    // The chooser does not warn: it would judge the name as typed, before ".krag" is added.
    chooser = std::make_unique<ExtensionChooser> (i18n::tr ("Preset speichern"), start, juce::StringArray (PresetList::extension()), ExtensionChooser::Mode::save);
    chooser->launchAsync ([safe = juce::Component::SafePointer<KragmoorEditor> (this)] (const juce::File& file)
                          {
                              if (safe != nullptr && file.getFullPathName().isNotEmpty())
                                  safe->savePresetTo (file); });
}

void KragmoorEditor::savePresetTo (const juce::File& chosen)
{
    const auto file = PresetList::withPresetExtension (chosen);

    if (file.existsAsFile())
        askBeforeReplacing (file);
    else
        writePreset (file);
}

void KragmoorEditor::askBeforeReplacing (const juce::File& file)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (i18n::tr ("Preset ersetzen"))
                             .withMessage (i18n::trFormat ("„{0}“ gibt es in diesem Ordner schon. Ersetzen?", { file.getFileName() }))
                             .withButton (i18n::tr ("Ersetzen"))
                             .withButton (i18n::tr ("Abbrechen"))
                             .withAssociatedComponent (this);

    juce::AlertWindow::showAsync (options, [safe = juce::Component::SafePointer<KragmoorEditor> (this), file] (int result)
                                  {
                                      if (safe != nullptr && result != 0)
                                          safe->writePreset (file); });
}

void KragmoorEditor::writePreset (const juce::File& file)
{
    // Written in the background; the answer comes back on the message thread.
    audioProcessor.savePreset (file, [safe = juce::Component::SafePointer<KragmoorEditor> (this)] (bool saved, const juce::String& error)
                               {
                                   if (safe != nullptr)
                                       safe->presetWritten (saved, error); });
}

void KragmoorEditor::presetWritten (bool saved, const juce::String& error)
{
    if (! saved)
        audioProcessor.setStatus (error, true);

    // A new preset shows in the browser and in the presets menu at once.
    if (fileBrowser != nullptr)
        fileBrowser->contents.refresh();

    presetScanner.rescan (getPresetFolder());
}

void KragmoorEditor::confirmNewPreset()
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle (i18n::tr ("Neues Preset"))
                             .withMessage (i18n::tr ("Kette und Regler auf Anfang setzen? Nicht gespeicherte Änderungen gehen verloren."))
                             .withButton (i18n::tr ("Neu"))
                             .withButton (i18n::tr ("Abbrechen"))
                             .withAssociatedComponent (this);

    juce::AlertWindow::showAsync (options, [safe = juce::Component::SafePointer<KragmoorEditor> (this)] (int result)
                                  {
                                      if (safe != nullptr && result != 0)
                                          safe->audioProcessor.newPreset(); });
}

void KragmoorEditor::updatePresetButton()
{
    presetButton.setButtonText (PresetList::buttonText (audioProcessor.getView().preset));
}

//==============================================================================
void KragmoorEditor::updateInfo()
{
    // 1. to 3.
    blockBar.layoutTiles();
    blockBar.repaint();
    updatePresetButton();

    if (fileBrowser != nullptr)
        fileBrowser->updateTargetLabel();
    if (tone3000Panel != nullptr)
        tone3000Panel->updateTargetLabel();

    // 4. A copy: the panels below may edit the block list, and so may another thread.
    const auto selection = selectedBlock();
    const kgm::Block* block = selection ? &*selection : nullptr;
    const int id = block != nullptr ? block->id : -1;

    // 5. The panels follow the selection.
    if (id == shownBlockId)
    {
        eqPanel.refresh();
    }
    else
    {
        shownBlockId = id;
        eqPanel.setSlot (id);
        fxPanel.blockId = id;

        if (const int type = block != nullptr ? (int) block->type : (int) kgm::BlockType::eq; type != fxPanel.kind)
        {
            fxPanel.kind = type;
            fxPanel.rebuildControls();
        }
    }

    fxPanel.refreshValues();

    // 6.
    const bool isDelay = block != nullptr && block->type == kgm::BlockType::delay;
    const bool isReverb = block != nullptr && block->type == kgm::BlockType::reverb;
    eqPanel.setVisible (! isDelay && ! isReverb);
    fxPanel.setVisible (isDelay || isReverb);
    content.sectionTitle = isDelay ? i18n::tr ("DELAY") : (isReverb ? i18n::tr ("HALL") : i18n::tr ("EQ DIESES BLOCKS"));

    // 7. The browser marks the selected block's file once per new path.
    const auto path = block != nullptr ? block->file : juce::String();
    if (! (pathsIgnoreCase ? path.equalsIgnoreCase (revealedPath) : path == revealedPath))
    {
        revealedPath = path;

        if (fileBrowser != nullptr && isExistingFile (path))
            fileBrowser->revealFile (juce::File (path));
    }

    // 8. to 10. Heading, card and picture.
    content.blockTitle = BlockCard::heading (block);

    const auto card = BlockCard::describe (audioProcessor.engine, block);
    slotView.setContent (card.title, card.lines, card.badge, card.placeholder);

    if (block == nullptr)
    {
        slotView.setPicture ({});
    }
    else
    {
        const bool fileBlock = block->type == kgm::BlockType::amp || block->type == kgm::BlockType::cab;
        const bool inSlot = block->id >= 0 && block->id < kgm::AmpEngine::maxBlocks;
        const bool showsFile = fileBlock && inSlot && audioProcessor.engine.hasFile (block->id) && ! audioProcessor.engine.isLoading (block->id);

        slotView.setPicture (showsFile ? t3k::readCaptureInfo (fileOf (block->file)).picture() : juce::Image());
    }

    // 11. and 12.
    updateBlockControls (block);

    // 13. and 14.
    content.statusText = audioProcessor.getStatus();
    content.statusIsError = audioProcessor.statusIsError.load();
    content.repaint();
}

void KragmoorEditor::updateBlockControls (const kgm::Block* block)
{
    if (block != nullptr)
    {
        blockInputSlider.setValue (block->input, juce::dontSendNotification);
        blockLevelSlider.setValue (block->level, juce::dontSendNotification);
        qualitySlider.setValue (block->quality * 100.0, juce::dontSendNotification);
        onOffButton.setToggleState (block->on, juce::dontSendNotification);
        onOffButton.setButtonText (block->on ? i18n::tr ("An") : i18n::tr ("Aus"));
    }

    const bool fileBlock = block != nullptr && (block->type == kgm::BlockType::amp || block->type == kgm::BlockType::cab);
    for (auto* button : { &loadButton, &previousButton, &nextButton, &unloadButton })
        button->setVisible (fileBlock);
    unloadButton.setEnabled (fileBlock && audioProcessor.engine.hasFile (block->id));

    for (juce::Component* control : { (juce::Component*) &blockInputSlider, (juce::Component*) &blockInputLabel, (juce::Component*) &blockLevelSlider, (juce::Component*) &blockLevelLabel, (juce::Component*) &onOffButton })
        control->setVisible (block != nullptr);

    const bool sizes = block != nullptr && block->type == kgm::BlockType::amp && audioProcessor.engine.namInfo (block->id).slimmable;
    qualitySlider.setVisible (sizes);
    qualityLabel.setVisible (sizes);

    const auto branchBlocks = audioProcessor.engine.blocksInLane (kgm::Lane::branchB);
    const bool branchB = ! branchBlocks.empty();

    for (auto& knob : branchKnobs)
    {
        knob.slider.setVisible (branchB);
        knob.label.setVisible (branchB);
    }

    calibrateButton.setEnabled (true);
    interfaceSlider.setEnabled (calibrateButton.getToggleState());
}

//==============================================================================
void KragmoorEditor::retranslate()
{
    const auto hint = juce::String::fromUTF8 (" – ") + i18n::tr ("Mausrad, Ziehen; Doppelklick setzt zurück.");

    versionLabel.setText (i18n::trFormat ("Version {0} · Prototyp", { "0.1.6" }), juce::dontSendNotification);

    browserButton.setButtonText (i18n::tr ("Browser"));
    browserButton.setTooltip (i18n::tr ("Browser für Modelle und IRs auf- und zuklappen. Markieren lädt sofort, auch mit ↑ ↓."));
    tunerButton.setButtonText (i18n::tr ("Stimmgerät"));
    tunerButton.setTooltip (i18n::tr ("Gitarre stimmen (Taste T). Der Ausgang ist dabei auf Wunsch stumm."));
    newButton.setButtonText (i18n::tr ("Neu"));
    newButton.setTooltip (i18n::tr ("Neues Preset: ein Verstärker und eine Box, alle Regler auf Anfang"));
    saveButton.setButtonText (i18n::tr ("Speichern …"));
    saveButton.setTooltip (i18n::tr ("Kette und Regler als Preset (.krag) speichern – Captures und IRs stecken mit drin"));
    presetButton.setTooltip (i18n::tr ("Presets aus dem Preset-Ordner laden. Im Browser stehen sie unter „Presets“."));
    filesTab.setButtonText (i18n::tr ("Dateien"));
    filesTab.setTooltip (i18n::tr ("Modelle und IRs auf diesem Rechner"));
    catalogueTab.setButtonText ("TONE3000");
    catalogueTab.setTooltip (i18n::tr ("Captures von TONE3000 mit Bildern: Trending, Neueste, Favoriten – ein Klick lädt sie in den Block"));
    menuButton.setTooltip (i18n::tr ("Einstellungen"));
    inLabel.setText (i18n::tr ("IN"), juce::dontSendNotification);
    outLabel.setText (i18n::tr ("OUT"), juce::dontSendNotification);

    const juce::String knobLabels[] = { i18n::tr ("Eingang"), i18n::tr ("Gate"), i18n::tr ("Panorama"), "Limiter", i18n::tr ("Ausgang") };
    const juce::String knobTips[] = {
        i18n::tr ("Verstärkung vor der Kette – wie heiß die Gitarre in den ersten Verstärker geht"),
        i18n::tr ("Rauschsperre: Schwelle am Eingang, Absenkung am Ende der Kette. Ganz links = aus"),
        i18n::tr ("Panorama der ganzen Kette. Holt auch ein einseitiges Signal in die Mitte (Doppelklick: Mitte)"),
        i18n::tr ("Begrenzt die Spitzen am Ausgang auf diesen Pegel, ohne zusätzliche Latenz. Ganz rechts = aus"),
        i18n::tr ("Ausgangspegel"),
    };

    for (int i = 0; i < 5; ++i)
    {
        knobs[i].label.setText (knobLabels[i], juce::dontSendNotification);
        knobs[i].slider.setTooltip (knobTips[i] + hint);
    }

    // Their value texts hold translated words ("Aus", "Mitte").
    for (auto& knob : knobs)
        knob.slider.updateText();

    loadButton.setButtonText (i18n::tr ("Laden …"));
    loadButton.setTooltip (i18n::tr ("Datei für diesen Block wählen (Verstärker: .nam, Box: .wav/.aif/.flac)"));
    previousButton.setButtonText (juce::String::fromUTF8 ("◀"));
    previousButton.setTooltip (i18n::tr ("Vorige Datei im selben Ordner (Taste ↑)"));
    nextButton.setButtonText (juce::String::fromUTF8 ("▶"));
    nextButton.setTooltip (i18n::tr ("Nächste Datei im selben Ordner (Taste ↓)"));
    unloadButton.setButtonText (i18n::tr ("Entladen"));
    unloadButton.setTooltip (i18n::tr ("Datei aus diesem Block entfernen"));
    onOffButton.setTooltip (i18n::tr ("Block ein/aus (auch: Punkt im Block, Doppelklick auf den Block oder Leertaste)"));

    blockInputLabel.setText (i18n::tr ("Eingang"), juce::dontSendNotification);
    blockInputSlider.setTooltip (i18n::tr ("Eingang dieses Blocks: fährt das Modell stärker oder schwächer an") + hint);
    blockLevelLabel.setText (i18n::tr ("Pegel"), juce::dontSendNotification);
    blockLevelSlider.setTooltip (i18n::tr ("Pegel hinter diesem Block (nach seinem EQ)") + hint);
    qualityLabel.setText (i18n::tr ("Qualität"), juce::dontSendNotification);
    qualitySlider.setTooltip (i18n::tr ("Nur bei A2-Modellen: wählt die Modellgröße. Weniger braucht viel weniger Rechenleistung, klingt aber etwas ungenauer") + hint);

    normalizeButton.setButtonText (i18n::tr ("Lautheit angleichen"));
    normalizeButton.setTooltip (i18n::tr ("Bringt jedes Verstärker-Modell auf -18 dB, wenn die Datei ihre Lautheit kennt – so lassen sich Modelle fair vergleichen."));
    calibrateButton.setButtonText (i18n::tr ("Eingang kalibrieren"));
    calibrateButton.setTooltip (i18n::tr ("Passt den Eingang an den Pegel an, mit dem der erste Verstärker aufgenommen wurde (dBu aus der .nam-Datei). Dazu eintragen, wie viel dBu dein Interface bei 0 dBFS verträgt (Datenblatt, oft 6–20 dBu)."));
    interfaceSlider.setTooltip (i18n::tr ("Eingangspegel deines Interfaces bei 0 dBFS, in dBu – Mausrad, Ziehen, Doppelklick"));
    interfaceLabel.setText (i18n::tr ("Interface:"), juce::dontSendNotification);

    const juce::String branchLabels[] = { i18n::tr ("Zweig A"), {}, i18n::tr ("Zweig B"), {} };
    for (int i = 0; i < 4; ++i)
    {
        branchKnobs[i].label.setText (branchLabels[i], juce::dontSendNotification);
        branchKnobs[i].slider.setTooltip (i % 2 == 0 ? i18n::tr ("Pegel des Zweigs in der Mischung") : i18n::tr ("Balance des Zweigs (links/rechts)"));
    }

    for (auto& knob : branchKnobs)
        knob.slider.updateText();

    eqPanel.retranslate();
    fxPanel.controlHelp();
    blockBar.repaint();

    // Panels translate their texts once when built: build them anew.
    if (fileBrowser != nullptr || tone3000Panel != nullptr)
    {
        if (fileBrowser != nullptr)
            content.removeChildComponent (fileBrowser.get());
        if (tone3000Panel != nullptr)
            content.removeChildComponent (tone3000Panel.get());

        fileBrowser.reset();
        tone3000Panel.reset();
        setBrowserOpen (true);
    }

    if (tunerPanel != nullptr)
    {
        setTunerOpen (false);
        setTunerOpen (true);
    }

    updateInfo();
}
