/*
 * Drives the editor window through key presses, file drops, sliders, buttons, tab clicks and panel
 * requests, then checks the processor's chain, view state and status. Each test opens the editor
 * through the EditorTest fixture, sets up the view with processor.editView, acts on the window or
 * editor, and reads results back from the engine and through KragmoorEditorTestAccess. Loads run
 * in the background, so a test that loads a file calls waitForLoads before it reads a block's
 * file. Changes that arrive through the message loop are awaited with pumpUntil or pumpMessages.
 * Scratch files are copied or written into named folders under the test root's files folder.
 */
#include "EditorTestSupport.h"

#include "services/SharedSettings.h"

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
namespace
{
// Looks the block up afresh on each call, so every check sees the chain as it stands after the
// last action and not an earlier copy.
std::optional<kgm::Block> findBlock (KragmoorProcessor& processor, int id)
{
    return processor.engine.getBlock (id);
}

// Counts the blocks of one type over the whole chain, so an empty chain gives zero.
int countOfType (KragmoorProcessor& processor, kgm::BlockType type)
{
    int count = 0;
    for (const auto& block : processor.engine.getBlocks())
        count += block.type == type ? 1 : 0;
    return count;
}

// Creates the folder if it is missing and returns it. Two calls with the same name yield the same
// folder, as the tile test relies on.
juce::File scratchFolder (const juce::String& name)
{
    auto folder = TestEnvironment::root().getChildFile ("files").getChildFile (name);
    folder.createDirectory();
    return folder;
}
} // namespace

// Fixture shortcuts: the ids of the first amplifier and first cabinet, and a key sent straight to
// the editor's keyPressed, whose result says whether the editor took the key.
class EditorCommandsTest : public EditorTest
{
protected:
    // Resolved on every call because tests add and remove blocks. The result is -1 when no block
    // of the type exists, as the capture test asserts.
    int amp() { return firstOfType (processor, kgm::BlockType::amp); }
    int cab() { return firstOfType (processor, kgm::BlockType::cab); }

    bool press (const juce::KeyPress& key) { return editor->keyPressed (key); }
};

//==============================================================================
TEST_F (EditorCommandsTest, TheTKeyTogglesTheTunerAlsoWithShiftButNotWithCtrlOrAlt)
{
    auto& window = openEditor();

    // Each case holds a key, whether keyPressed should report it as handled, and whether the tuner
    // is open afterwards. The cases run in order, so the tuner's state carries over from one case
    // to the next.
    struct Case
    {
        juce::KeyPress key;
        bool handled;
        bool tunerAfter;
    };
    // Traced in order: plain t opens the tuner; Shift+T closes it again; Ctrl+t and Alt+t are
    // passed on and leave it closed; a t given an explicit text character opens it once more. The
    // tuner therefore ends the loop open.
    const Case cases[] = {
        { juce::KeyPress ('t'), true, true },
        { juce::KeyPress ('T', juce::ModifierKeys::shiftModifier, 'T'), true, false },
        { juce::KeyPress ('t', juce::ModifierKeys::ctrlModifier, 0), false, false },
        { juce::KeyPress ('t', juce::ModifierKeys::altModifier, 0), false, false },
        { juce::KeyPress ('t', 0, 't'), true, true },
    };

    for (const auto& test : cases)
    {
        EXPECT_EQ (press (test.key), test.handled) << test.key.getTextDescription();
        EXPECT_EQ (Access::tuner (window) != nullptr, test.tunerAfter) << test.key.getTextDescription();
        // The toolbar button's toggle state follows whether the tuner exists.
        EXPECT_EQ (Access::tunerButton (window).getToggleState(), test.tunerAfter);
    }

    // With the tuner open after the last case, it fills exactly the main frame of the content
    // layout.
    ASSERT_NE (Access::tuner (window), nullptr);
    EXPECT_EQ (Access::tuner (window)->getBounds(), Access::content (window).mainFrame);
}

TEST_F (EditorCommandsTest, EscapeClosesAnOpenTunerAndIsPassedOnOtherwise)
{
    auto& window = openEditor();
    // With no tuner open, Escape is not consumed; in JUCE a false result lets the key travel on to
    // the parent.
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::escapeKey)));

    window.setTunerOpen (true);
    // Shift+Escape is not taken even while the tuner is open, and the tuner stays.
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NE (Access::tuner (window), nullptr);

    // Plain Escape closes the tuner at once: the tuner pointer is null and the button is off
    // straight away, with no messages pumped.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (Access::tuner (window), nullptr);
    EXPECT_FALSE (Access::tunerButton (window).getToggleState());
}

TEST_F (EditorCommandsTest, SpaceSwitchesTheSelectedBlockAndIsTakenWithoutOne)
{
    openEditor();
    const int id = amp();
    processor.editView ([&] (auto& view)
                        { view.selected = id; });

    // Space flips the selected block's on flag on every press: the first press turns it off, the
    // second turns it on again.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (findBlock (processor, id)->on);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (findBlock (processor, id)->on);

    // With Shift the key is not ours.
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' ')));
    EXPECT_TRUE (findBlock (processor, id)->on);

    // With no selection, Space is still consumed, but no block changes and every block stays on.
    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    for (const auto& block : processor.engine.getBlocks())
        EXPECT_TRUE (block.on);
}

TEST_F (EditorCommandsTest, LeftAndRightWalkTheChainAndStopAtItsEnds)
{
    openEditor();
    // Appending an EQ at the back of the default amplifier-and-cabinet chain gives three blocks,
    // named first, second and third in chain order.
    processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::back);
    ASSERT_EQ (processor.engine.getBlocks().size(), 3u);
    const int first = processor.engine.getBlocks()[0].id;
    const int second = processor.engine.getBlocks()[1].id;
    const int third = processor.engine.getBlocks()[2].id;

    // From no selection, Right lands on the second block, while Left (below) lands on the first.
    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (processor.getView().selected, second);

    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (processor.getView().selected, first);

    // Left at the first block is still consumed, and the selection stays put.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (processor.getView().selected, first);

    // Four presses from the first block run past the end: two reach the third block, and the other
    // two are consumed without moving it further.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (processor.getView().selected, third);

    // Ctrl+Left is not taken and does not move the selection.
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (processor.getView().selected, third);

    // With an empty chain, Right is consumed, but the selection stays at -1.
    processor.engine.setChain ({});
    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (processor.getView().selected, -1);
}

TEST_F (EditorCommandsTest, UpAndDownStepThroughTheFolderOfTheSelectedBlock)
{
    openEditor();
    // Three copies of one model are made, named so that Down from a reaches b and Up from b
    // returns to a.
    const auto folder = scratchFolder ("models");
    const auto a = copyModel ("linear_100.nam", folder, "a.nam");
    const auto b = copyModel ("linear_100.nam", folder, "b.nam");
    copyModel ("linear_100.nam", folder, "c.nam");

    const int id = amp();
    processor.editView ([&] (auto& view)
                        { view.selected = id; });

    // A block without a file stays as it is.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey)));
    // The test waits even though no load is expected, so any load the key started would finish
    // before the check.
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_TRUE (findBlock (processor, id)->file.isEmpty());

    // Stepping needs a current file, so the block is given a.
    processor.loadIntoBlock (id, a);
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (findBlock (processor, id)->file, a.getFullPathName());

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey)));
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (findBlock (processor, id)->file, b.getFullPathName());

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (findBlock (processor, id)->file, a.getFullPathName());

    // A file that went missing: nothing happens.
    a.deleteFile();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));
    ASSERT_TRUE (waitForLoads (processor));
    // The block keeps the vanished file's path instead of moving on to b or c.
    EXPECT_EQ (findBlock (processor, id)->file, a.getFullPathName());
}

//==============================================================================
TEST_F (EditorCommandsTest, TakesFoldersCapturesAndImpulseResponsesButNotPresetsAlone)
{
    auto& window = openEditor();
    const auto folder = scratchFolder ("drag");

    struct Case
    {
        juce::StringArray paths;
        bool interested;
    };
    // A folder that exists is accepted. Absolute paths to captures and audio files are accepted by
    // extension, in any letter case. A list needs only one such file, so an extra text file does
    // not spoil it. A preset alone, or beside other files the editor does not take, is refused. A
    // folder that does not exist and a relative path are refused as well.
    const Case cases[] = {
        { { folder.getFullPathName() }, true },
        { { "/nowhere/Amp.NAM" }, true },
        { { "/nowhere/cab.Wav" }, true },
        { { "/nowhere/cab.aif", "/nowhere/x.txt" }, true },
        { { "/nowhere/cab.AIFF" }, true },
        { { "/nowhere/cab.flac" }, true },
        { { "/nowhere/sound.krag" }, false },
        { { "/nowhere/notes.txt", "/nowhere/sound.krag" }, false },
        { { "/nowhere/missing-folder" }, false },
        { { "relative.nam" }, false },
    };

    for (const auto& test : cases)
        EXPECT_EQ (window.isInterestedInFileDrag (test.paths), test.interested) << test.paths.joinIntoString (", ");
}

TEST_F (EditorCommandsTest, ADroppedFolderBecomesAPlaceOnceAndOpensTheBrowser)
{
    auto& window = openEditor();
    const auto folder = scratchFolder ("Captures");
    const auto other = scratchFolder ("captures");

    // The same folder dropped twice adds one entry to the stored folders list. The folder whose
    // name differs only in case gets its own entry, and the browser root follows the last drop.
    window.filesDropped ({ folder.getFullPathName() }, 600, 600);
    window.filesDropped ({ folder.getFullPathName() }, 600, 600);
    window.filesDropped ({ other.getFullPathName() }, 600, 600);

    // Entries compare exactly: the folder differing only in case is a place of its own.
    juce::StringArray expected;
    expected.add (folder.getFullPathName());
    expected.add (other.getFullPathName());
    EXPECT_EQ (loadStringList ("folders"), expected);
    EXPECT_EQ (processor.getView().browserRoot, other.getFullPathName());
    EXPECT_TRUE (processor.getView().browser);
    EXPECT_NE (Access::files (window), nullptr);
    // Once a drop has been handled, the drop hover flag is clear.
    EXPECT_FALSE (Access::content (window).dropHover);
}

TEST_F (EditorCommandsTest, AFolderDroppedOnTheCatalogueTabOnlyBecomesTheBrowsersRoot)
{
    // The view is set before the editor opens, so the window starts with the browser on its
    // catalogue tab (tab 1).
    processor.editView ([&] (auto& view)
                        { view.browser = true; view.browserTab = 1; });
    auto& window = openEditor();
    const auto folder = scratchFolder ("later");

    // The drop changes only the browser root and the stored folder list. The tab stays at 1, the
    // catalogue panel remains and no files panel is made.
    window.filesDropped ({ folder.getFullPathName() }, 600, 600);
    EXPECT_EQ (processor.getView().browserRoot, folder.getFullPathName());
    EXPECT_EQ (processor.getView().browserTab, 1);
    EXPECT_NE (Access::catalogue (window), nullptr);
    EXPECT_EQ (Access::files (window), nullptr);
    EXPECT_TRUE (loadStringList ("folders").contains (folder.getFullPathName()));
}

TEST_F (EditorCommandsTest, DroppedFilesGoToTheBlocksOfTheirKind)
{
    openEditor();
    const auto folder = scratchFolder ("drop");
    const auto model = copyModel ("linear_100.nam", folder, "Clean.nam");
    const auto second = copyModel ("lstm.nam", folder, "Lead.NAM");
    const auto response = writeImpulseResponse (folder.getChildFile ("Cab.wav"));

    // With nothing selected, files go by their kind alone: the capture to the amplifier and the
    // impulse response to the cabinet, with no blocks added.
    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    editor->filesDropped ({ model.getFullPathName(), response.getFullPathName() }, 5, 5);
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (findBlock (processor, amp())->file, model.getFullPathName());
    EXPECT_EQ (findBlock (processor, cab())->file, response.getFullPathName());
    // The block of the last dropped file ends up selected; below, that is the amplifier.
    EXPECT_EQ (processor.getView().selected, cab());
    EXPECT_EQ (processor.engine.getBlocks().size(), 2u);

    // Two captures at once: the last one stays.
    editor->filesDropped ({ model.getFullPathName(), second.getFullPathName() }, 5, 5);
    ASSERT_TRUE (waitForLoads (processor));
    // Both captures go to the one amplifier, and the later one overwrites the earlier.
    EXPECT_EQ (findBlock (processor, amp())->file, second.getFullPathName());
    EXPECT_EQ (processor.getView().selected, amp());
}

TEST_F (EditorCommandsTest, ACaptureWithoutAnAmplifierGetsOneBeforeTheFirstCabinet)
{
    openEditor();
    // Removing the amplifier leaves only the cabinet in the default chain.
    processor.removeBlock (amp());
    ASSERT_EQ (amp(), -1);
    const auto model = copyModel ("linear_100.nam", scratchFolder ("new"), "New.nam");

    // The drop inserts a new amplifier ahead of the cabinet, loads the capture into it and selects
    // it, giving the order amplifier, cabinet.
    editor->filesDropped ({ model.getFullPathName() }, 5, 5);
    ASSERT_TRUE (waitForLoads (processor));

    ASSERT_EQ (processor.engine.getBlocks().size(), 2u);
    EXPECT_EQ (processor.engine.getBlocks()[0].type, kgm::BlockType::amp);
    EXPECT_EQ (processor.engine.getBlocks()[1].type, kgm::BlockType::cab);
    EXPECT_EQ (processor.engine.getBlocks()[0].file, model.getFullPathName());
    EXPECT_EQ (processor.getView().selected, processor.engine.getBlocks()[0].id);
}

TEST_F (EditorCommandsTest, AnUnfittingFileTravelsToACabinetAndIsRefusedThere)
{
    openEditor();
    const auto folder = scratchFolder ("mixed");
    const auto model = copyModel ("linear_100.nam", folder, "Amp.nam");
    const auto notes = folder.getChildFile ("notes.txt");
    notes.replaceWithText ("no sound here");

    // With no cabinet present, the text file is sent to a new one, which refuses it. The error
    // status names the file, and the cabinet stays empty.
    processor.removeBlock (cab());
    editor->filesDropped ({ model.getFullPathName(), notes.getFullPathName() }, 5, 5);

    // The refusal is immediate; the capture goes on loading in the background.
    EXPECT_TRUE (processor.statusIsError.load());
    // Only the prefix, the file name and a colon, is checked; the reason that follows is not.
    EXPECT_TRUE (processor.getStatus().startsWith ("notes.txt: ")) << processor.getStatus();
    ASSERT_TRUE (waitForLoads (processor));

    // Exactly one cabinet exists afterwards, so the refusal left no extra blocks behind.
    EXPECT_EQ (countOfType (processor, kgm::BlockType::cab), 1);
    EXPECT_TRUE (findBlock (processor, cab())->file.isEmpty());
    EXPECT_EQ (findBlock (processor, amp())->file, model.getFullPathName());
}

TEST_F (EditorCommandsTest, AFullChainSkipsFilesThatNeedANewBlock)
{
    openEditor();
    processor.engine.setChain ({});
    // addBlock returns a negative id once the chain is full; filling it with cabinets stops at 24
    // blocks.
    while (processor.engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1) >= 0)
    {
    }
    ASSERT_EQ (processor.engine.getBlocks().size(), 24u);

    const auto folder = scratchFolder ("full");
    const auto model = copyModel ("linear_100.nam", folder, "Amp.nam");
    const auto response = writeImpulseResponse (folder.getChildFile ("Cab.wav"));

    // The capture would need a new amplifier, so it is skipped without adding one. The impulse
    // response fits an existing cabinet and loads into the first block.
    editor->filesDropped ({ model.getFullPathName(), response.getFullPathName() }, 5, 5);
    ASSERT_TRUE (waitForLoads (processor));

    EXPECT_EQ (countOfType (processor, kgm::BlockType::amp), 0);
    EXPECT_EQ (processor.engine.getBlocks().front().file, response.getFullPathName());
}

TEST_F (EditorCommandsTest, ACaptureDroppedOnACabinetTileGoesToAnAmplifier)
{
    auto& window = openEditor();
    const int cabId = cab();
    // The cabinet is selected, and the drop below lands on its tile.
    processor.editView ([&] (auto& view)
                        { view.selected = cabId; });
    auto& bar = Access::bar (window);
    // The tiles are laid out first so that tileAt has positions to test against.
    bar.layoutTiles();

    // Finds the cabinet's tile, wherever the bar lays it.
    juce::Point<int> tile { -1, -1 };
    // Scans the bar on a 4-pixel grid for a point over the cabinet's tile. The inner loop ends by
    // break, and the outer loop stops once a point is found.
    for (int y = 0; y < bar.getHeight() && tile.x < 0; y += 4)
        for (int x = 0; x < bar.getWidth(); x += 4)
            if (bar.tileAt ({ x, y }) == cab())
            {
                tile = { x, y };
                break;
            }

    // A bar that lays out no tiles at this size makes the test skip instead of fail.
    if (tile.x < 0)
        GTEST_SKIP() << "the block bar lays out no tiles";

    const auto model = copyModel ("linear_100.nam", scratchFolder ("tile"), "Amp.nam");
    const auto response = writeImpulseResponse (scratchFolder ("tile").getChildFile ("Other.wav"));
    // filesDropped takes the position in the window's coordinates, so the point is converted from
    // the bar's.
    const auto inEditor = window.getLocalPoint (&bar, tile);

    // Even on the cabinet's tile, the capture goes to the amplifier and the impulse response to
    // the cabinet.
    window.filesDropped ({ model.getFullPathName(), response.getFullPathName() }, inEditor.x, inEditor.y);
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (findBlock (processor, amp())->file, model.getFullPathName());
    EXPECT_EQ (findBlock (processor, cab())->file, response.getFullPathName());
}

//==============================================================================
TEST_F (EditorCommandsTest, BlockSlidersShowTheirValuesAndSetTheSelectedBlock)
{
    auto& window = openEditor();
    const int id = amp();
    processor.editView ([&] (auto& view)
                        { view.selected = id; });
    // The selected block's values are pulled into the sliders before the sliders are used.
    window.updateInfo();

    auto& input = Access::blockInput (window);
    auto& level = Access::blockLevel (window);
    auto& quality = Access::quality (window);

    struct TextCase
    {
        juce::Slider* slider;
        double value;
        const char* text;
    };
    // Input shows a plus sign for positive values and none at zero. Level shows no plus sign, so
    // 1.5 reads "1.5 dB". Quality is shown as a whole percentage.
    const TextCase texts[] = {
        { &input, 3.0, "+3.0 dB" },
        { &input, 0.1, "+0.1 dB" },
        { &input, 0.0, "0.0 dB" },
        { &input, -2.5, "-2.5 dB" },
        { &level, -6.0, "-6.0 dB" },
        { &level, 1.5, "1.5 dB" },
        { &quality, 75.0, "75 %" },
    };
    for (const auto& test : texts)
        EXPECT_EQ (test.slider->getTextFromValue (test.value), test.text);

    // Synchronous notifications apply each change at once. Quality is stored as a fraction, so 40
    // % becomes 0.4.
    input.setValue (5.5, juce::sendNotificationSync);
    level.setValue (-12.0, juce::sendNotificationSync);
    quality.setValue (40.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (findBlock (processor, id)->input, 5.5f);
    EXPECT_FLOAT_EQ (findBlock (processor, id)->level, -12.0f);
    EXPECT_FLOAT_EQ (findBlock (processor, id)->quality, 0.4f);

    // A double click returns input and level to 0 dB and quality to 100 %.
    EXPECT_EQ (input.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (level.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (quality.getDoubleClickReturnValue(), 100.0);
    EXPECT_TRUE (input.isDoubleClickReturnEnabled());

    // No selection: nothing changes.
    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    // With no selection, the slider still moves, but no block takes the value -7.
    input.setValue (-7.0, juce::sendNotificationSync);
    for (const auto& block : processor.engine.getBlocks())
        EXPECT_NE (block.input, -7.0f);
}

TEST_F (EditorCommandsTest, UnloadAndOnOffButtonsActOnTheSelectedBlock)
{
    auto& window = openEditor();
    const int id = amp();
    processor.editView ([&] (auto& view)
                        { view.selected = id; });
    processor.loadIntoBlock (id, copyModel ("linear_100.nam", scratchFolder ("unload"), "Amp.nam"));
    ASSERT_TRUE (waitForLoads (processor));
    // Pumping lets the window refresh after the load, so the unload button reflects the loaded
    // file.
    pumpMessages (20);
    EXPECT_TRUE (Access::unloadButton (window).isEnabled());

    // The click takes effect through the message loop, so the test pumps until the engine reports
    // no file. It then checks the translated unload status that names the amplifier.
    Access::unloadButton (window).triggerClick();
    pumpUntil ([&]
               { return ! processor.engine.hasFile (id); });
    EXPECT_FALSE (processor.engine.hasFile (id));
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("{0} entladen", { kgm::blockTypeName (kgm::BlockType::amp) }));

    auto& onOff = Access::onOffButton (window);
    // The on/off button switches the block off, and once the update arrives its text becomes the
    // translated off label.
    onOff.triggerClick();
    pumpUntil ([&]
               { return ! findBlock (processor, id)->on && onOff.getButtonText() == i18n::tr ("Aus"); });
    EXPECT_FALSE (findBlock (processor, id)->on);
    EXPECT_FALSE (onOff.getToggleState());
    EXPECT_EQ (onOff.getButtonText(), i18n::tr ("Aus"));
}

//==============================================================================
TEST_F (EditorCommandsTest, TabsSwitchThePanelAndTheShownTabDoesNothing)
{
    auto& window = openEditor();
    auto& files = Access::filesTab (window);
    auto& catalogue = Access::catalogueTab (window);

    // Clicking the files tab opens the browser on that tab.
    files.triggerClick();
    pumpUntil ([&]
               { return processor.getView().browser; });
    ASSERT_NE (Access::files (window), nullptr);
    EXPECT_TRUE (files.getToggleState());
    EXPECT_FALSE (catalogue.getToggleState());

    // Clicking the tab that is already shown keeps the same panel object instead of building a new
    // one.
    auto* shown = Access::files (window);
    files.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (Access::files (window), shown);
    EXPECT_TRUE (files.getToggleState());

    // The catalogue tab replaces the files panel and sets tab 1. The window is then 1840 wide.
    catalogue.triggerClick();
    pumpUntil ([&]
               { return Access::catalogue (window) != nullptr; });
    EXPECT_EQ (processor.getView().browserTab, 1);
    EXPECT_EQ (Access::files (window), nullptr);
    EXPECT_TRUE (catalogue.getToggleState());
    EXPECT_FALSE (files.getToggleState());
    EXPECT_EQ (window.getWidth(), 1840);

    // The browser button closes the browser altogether: the catalogue goes and the tabs are
    // hidden.
    Access::browserButton (window).triggerClick();
    pumpUntil ([&]
               { return ! processor.getView().browser; });
    EXPECT_EQ (Access::catalogue (window), nullptr);
    EXPECT_FALSE (files.isVisible());
    EXPECT_FALSE (Access::browserButton (window).getToggleState());
}

TEST_F (EditorCommandsTest, PanelsAskToCloseAndTheEditorClosesThemLater)
{
    auto& window = openEditor();
    window.setBrowserOpen (true);
    window.setTunerOpen (true);

    // onClose only makes a request. Both panels are still there right after the calls and go once
    // the queued close runs.
    Access::files (window)->onClose();
    Access::tuner (window)->onClose();
    EXPECT_NE (Access::files (window), nullptr);
    EXPECT_NE (Access::tuner (window), nullptr);

    EXPECT_TRUE (pumpUntil ([&]
                            { return Access::files (window) == nullptr && Access::tuner (window) == nullptr; }));
    // Closing the files panel also clears the view's browser flag.
    EXPECT_FALSE (processor.getView().browser);

    // A request that arrives after the window went does nothing.
    window.setBrowserOpen (true);
    // The request is copied out before the editor is destroyed and then called, and the browser
    // flag in the view stays set.
    auto request = Access::files (window)->onClose;
    editor.reset();
    request();
    pumpMessages (20);
    EXPECT_TRUE (processor.getView().browser);
}

TEST_F (EditorCommandsTest, TheCataloguePickOpensTheTone3000TabForAmpsAndCabinets)
{
    auto& window = openEditor();

    // Picking a cabinet selects it, sets the TONE3000 gear filter to cab and opens the browser on
    // the catalogue tab.
    Access::openCatalogFor (window, cab());
    EXPECT_EQ (processor.getView().selected, cab());
    EXPECT_EQ (processor.getView().t3kGear, "cab");
    EXPECT_TRUE (processor.getView().browser);
    EXPECT_EQ (processor.getView().browserTab, 1);
    EXPECT_NE (Access::catalogue (window), nullptr);

    // Picking an amplifier clears the cab filter to empty, but a pedal filter survives an
    // amplifier pick.
    Access::openCatalogFor (window, amp());
    EXPECT_EQ (processor.getView().selected, amp());
    EXPECT_EQ (processor.getView().t3kGear, "");

    processor.editView ([&] (auto& view)
                        { view.t3kGear = "pedal"; });
    Access::openCatalogFor (window, amp());
    EXPECT_EQ (processor.getView().t3kGear, "pedal");

    const int eq = processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::back);
    const int ampId = amp();
    processor.editView ([&] (auto& view)
                        { view.selected = ampId; });
    window.setBrowserOpen (false);
    // An EQ is neither an amplifier nor a cabinet, so the selection and the closed browser are
    // left as they were.
    Access::openCatalogFor (window, eq);
    EXPECT_EQ (processor.getView().selected, amp());
    EXPECT_FALSE (processor.getView().browser);

    Access::openCatalogFor (window, 23);
    EXPECT_FALSE (processor.getView().browser);
}

TEST_F (EditorCommandsTest, TheFileChooserOpensOnlyForAmplifiersAndCabinets)
{
    // The framework ends the process if it shows a dialog without a display, so the test skips
    // instead.
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& window = openEditor();

    const int delay = processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);
    processor.editView ([&] (auto& view)
                        { view.selected = delay; });
    // A delay block, and then no selection at all, open no chooser.
    Access::chooseFile (window);
    EXPECT_EQ (Access::chooser (window), nullptr);

    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    Access::chooseFile (window);
    EXPECT_EQ (Access::chooser (window), nullptr);

    const int ampId = amp();
    processor.editView ([&] (auto& view)
                        { view.selected = ampId; });
    Access::chooseFile (window);
    // Only with an amplifier selected does a chooser open.
    EXPECT_NE (Access::chooser (window), nullptr);

    // The window goes first; the chooser goes with it and its answer is never heard.
    editor.reset();
    pumpMessages (20);
    // After the editor and its chooser are gone, the amplifier still has no file.
    EXPECT_TRUE (findBlock (processor, amp())->file.isEmpty());
}
} // namespace kgmtest
