// A chain of 24 blocks in the window: every tile can be brought into view and used, in the
// smallest and the largest window.

#include "BlockBarTestSupport.h"
#include "EditorTestSupport.h"
#include "editor/BlockMenus.h"

#include <iterator>
#include <string>
#include <tuple>

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
namespace
{
enum class WindowSize
{
    smallest,
    largest
};

const char* nameOf (WindowSize size)
{
    return size == WindowSize::smallest ? "smallest window" : "largest window";
}
} // namespace

class LongChainTest : public EditorTest
{
protected:
    /** Opens the window at the smallest or largest size its limits allow. */
    KragmoorEditor& openWindow (WindowSize size)
    {
        auto& window = openEditor();
        const auto& limits = *window.getConstrainer();
        if (size == WindowSize::smallest)
            window.setSize (limits.getMinimumWidth(), limits.getMinimumHeight());
        else
            window.setSize (limits.getMaximumWidth(), limits.getMaximumHeight());
        return window;
    }

    BlockBar& bar() { return Access::bar (*editor); }

    /** Whether the selected block's tile is seen whole on the bar and lies inside the window. */
    ::testing::AssertionResult shownWhole (int id)
    {
        if (auto onBar = selectedTileShownWhole (bar(), id); ! onBar)
            return onBar;

        const auto area = editor->getLocalArea (&bar(), visibleTileArea (bar(), id));
        if (! editor->getLocalBounds().contains (area))
            return ::testing::AssertionFailure() << "tile " << id << " lies outside the window at " << area.toString();

        return ::testing::AssertionSuccess();
    }

    /** Waits for the window's refresh after a change of the processor. */
    ::testing::AssertionResult shownWholeSoon (int id)
    {
        pumpUntil ([&]
                   { return visibleTileArea (bar(), id).getWidth() == 84; });
        return shownWhole (id);
    }

    /** Puts the window on the screen for the framework's own mouse path; returns its peer. */
    juce::ComponentPeer* showOnScreen (KragmoorEditor& window)
    {
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (0);
        window.setVisible (true);
        return window.getPeer();
    }

    /** A mouse event at a point of the bar, through the window's peer. */
    void mouseAt (juce::ComponentPeer& peer, juce::Point<int> inBar, juce::ModifierKeys buttons)
    {
        sendMouse (peer, editor->getLocalPoint (&bar(), inBar), buttons);
    }

    /** A press and release of the left button at a point of the bar. */
    void clickAt (juce::ComponentPeer& peer, juce::Point<int> inBar)
    {
        mouseAt (peer, inBar, juce::ModifierKeys::leftButtonModifier);
        mouseAt (peer, inBar, {});
    }

    /** One notch of the mouse wheel over the middle of the bar, down (toward the rows' end)
        or up. */
    void wheelNotch (juce::ComponentPeer& peer, bool down)
    {
        const juce::MouseWheelDetails notch { 0.0f, (down ? -50.0f : 50.0f) / 256.0f, false, false, false };
        peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, editor->getLocalPoint (&bar(), juce::Point<int> (600, 87)).toFloat(), juce::Time::currentTimeMillis(), notch);
    }

    /** The rows' largest offset for the chain as it stands. */
    int endOffset()
    {
        return BlockBarLayout::compute (processor.engine.getBlocks(), bar().getWidth(), bar().getHeight()).contentWidth - bar().getWidth();
    }

    /** A lane's add button where the bar shows it now. */
    juce::Rectangle<int> addButtonShown (int lane)
    {
        const auto button = BlockBarLayout::compute (processor.engine.getBlocks(), bar().getWidth(), bar().getHeight()).addButtons[(size_t) lane].bounds;
        return button.translated (-bar().getScrollOffset(), 0);
    }

    /** Whether a lane's add button is seen whole on the bar, inside the frame's border. */
    ::testing::AssertionResult addButtonShownWhole (int lane)
    {
        const auto shown = addButtonShown (lane);
        if (! bar().getLocalBounds().reduced (2, 0).contains (shown))
            return ::testing::AssertionFailure() << "lane " << lane << "'s add button lies at " << shown.toString() << " on a bar " << bar().getWidth() << " wide";
        return ::testing::AssertionSuccess();
    }

    /** The chain's block ids in chain order. */
    std::vector<int> chainIds()
    {
        std::vector<int> ids;
        for (const auto& block : processor.engine.getBlocks())
            ids.push_back (block.id);
        return ids;
    }
};

//==============================================================================
// One window size and one long chain per case: the walk through all 24 tiles of every chain
// in both windows takes minutes in a sanitizer build.

class LongChainCase : public LongChainTest
    , public ::testing::WithParamInterface<std::tuple<WindowSize, size_t>>
{
protected:
    WindowSize windowSize() const { return std::get<0> (GetParam()); }
    const LaneCounts& counts() const { return longChains[std::get<1> (GetParam())]; }
    juce::String where() const { return juce::String (nameOf (windowSize())) + ", " + counts().toString(); }
};

INSTANTIATE_TEST_SUITE_P (Chains,
                          LongChainCase,
                          ::testing::Combine (::testing::Values (WindowSize::smallest, WindowSize::largest),
                                              ::testing::Range ((size_t) 0, std::size (longChains))),
                          [] (const auto& testInfo)
                          {
                              const auto& laneCounts = longChains[std::get<1> (testInfo.param)];
                              return std::string (std::get<0> (testInfo.param) == WindowSize::smallest ? "smallest" : "largest")
                                     + "Window_" + std::to_string (laneCounts.front) + "_" + std::to_string (laneCounts.branchA)
                                     + "_" + std::to_string (laneCounts.branchB) + "_" + std::to_string (laneCounts.back);
                          });

TEST_P (LongChainCase, EverySelectedTileIsShownWhole)
{
    openWindow (windowSize());
    fillChain (processor, counts());
    const auto ids = chainIds();

    // The processor's selection, from the last block to the first.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
    {
        processor.selectBlock (*it);
        EXPECT_TRUE (shownWholeSoon (*it)) << where();
    }

    // The arrow keys, to the last block.
    for (size_t i = 1; i < ids.size(); ++i)
    {
        ASSERT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
        EXPECT_TRUE (shownWholeSoon (ids[i])) << where();
    }
}

TEST_P (LongChainCase, AFileDroppedOnTheLastTileLoadsIntoIt)
{
    const auto folder = TestEnvironment::root().getChildFile ("files").getChildFile ("long");
    const auto model = copyModel ("linear_100.nam", folder, "Last.nam");
    auto& window = openWindow (windowSize());

    // 23 blocks, then an amplifier at the end of the chain's last lane.
    const auto& full = counts();
    auto fewer = full;
    const int lastLane = full.back > 0 ? 3 : (full.branchB > 0 ? 2 : (full.branchA > 0 ? 1 : 0));
    (lastLane == 3 ? fewer.back : lastLane == 2 ? fewer.branchB : lastLane == 1 ? fewer.branchA : fewer.front) -= 1;
    fillChain (processor, fewer);
    const int last = processor.engine.addBlock (kgm::BlockType::amp, (kgm::Lane) lastLane, -1);
    ASSERT_GE (last, 0) << where();
    ASSERT_EQ (processor.engine.getBlocks().size(), 24u);

    // The chain's first block is selected, an amplifier too, and shown.
    const int first = chainIds().front();
    ASSERT_EQ (kgmtest::blockWithId (processor, first).type, kgm::BlockType::amp);
    processor.selectBlock (first);
    ASSERT_TRUE (shownWholeSoon (first)) << where();

    // Files dragged to the bar's right end make it follow to the chain's end.
    const juce::StringArray files { model.getFullPathName() };
    const auto barEnd = window.getLocalPoint (&bar(), juce::Point<int> (bar().getWidth() - 4, 87));
    window.fileDragEnter (files, barEnd.x, barEnd.y);
    window.fileDragMove (files, barEnd.x, barEnd.y);
    ASSERT_TRUE (pumpUntil ([&]
                            { return visibleTileArea (bar(), last).getWidth() == 84; }))
        << where();

    const auto onLast = window.getLocalPoint (&bar(), visibleTileArea (bar(), last).getCentre());
    window.filesDropped (files, onLast.x, onLast.y);
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (kgmtest::blockWithId (processor, last).file, model.getFullPathName()) << where();
    EXPECT_TRUE (kgmtest::blockWithId (processor, first).file.isEmpty()) << where();
    EXPECT_TRUE (shownWholeSoon (last)) << where();
}

TEST_F (LongChainTest, TheBarStopsFollowingFilesThatLeaveOrRestInItsMiddle)
{
    auto& window = openWindow (WindowSize::smallest);
    fillChain (processor, { 24, 0, 0, 0 });
    pumpMessages (50);
    ASSERT_EQ (bar().getScrollOffset(), 0);

    const juce::StringArray files { "/nowhere/Lead.nam" };
    const auto barEnd = window.getLocalPoint (&bar(), juce::Point<int> (bar().getWidth() - 4, 87));
    const auto barMiddle = window.getLocalPoint (&bar(), juce::Point<int> (600, 87));

    window.fileDragEnter (files, barEnd.x, barEnd.y);
    window.fileDragMove (files, barEnd.x, barEnd.y);
    ASSERT_TRUE (pumpUntil ([&]
                            { return bar().getScrollOffset() > 200; }));

    window.fileDragMove (files, barMiddle.x, barMiddle.y);
    auto offset = bar().getScrollOffset();
    pumpMessages (150);
    EXPECT_EQ (bar().getScrollOffset(), offset);

    window.fileDragMove (files, barEnd.x, barEnd.y);
    ASSERT_TRUE (pumpUntil ([&]
                            { return bar().getScrollOffset() > offset; }));
    window.fileDragExit (files);
    offset = bar().getScrollOffset();
    pumpMessages (150);
    EXPECT_EQ (bar().getScrollOffset(), offset);
}

//==============================================================================
// Through the framework's own mouse path: the window on the screen, events from its peer.

TEST_F (LongChainTest, AChainBuiltWithTheAddButtonsKeepsTheLanesAddButtonInViewAfterEachAdd)
{
    if (! displayAvailable())
        GTEST_SKIP() << needsDisplay;

    // The front lane in the smallest window, the back lane in the largest, from half a chain
    // that fits the bar to a full one that runs past its right edge.
    for (const auto& [size, lane] : { std::pair { WindowSize::smallest, 0 }, std::pair { WindowSize::largest, 3 } })
    {
        auto& window = openWindow (size);
        auto* peer = showOnScreen (window);
        ASSERT_NE (peer, nullptr);
        fillChain (processor, lane == 0 ? LaneCounts { 12, 0, 0, 0 } : LaneCounts { 0, 0, 0, 12 });
        pumpMessages (20);

        // The player brings the lane's add button into view once, with the wheel.
        for (int notch = 0; notch < 100 && ! addButtonShownWhole (lane); ++notch)
            wheelNotch (*peer, true);

        // Each add by the lane's button, as a player builds a chain: the button stays in view
        // beside the new tile, so the next add needs no scrolling.
        while (processor.engine.getBlocks().size() < 24)
        {
            const auto count = processor.engine.getBlocks().size();
            const auto where = juce::String (nameOf (size)) + ", lane " + juce::String (lane) + ", block " + juce::String ((int) count + 1);
            ASSERT_TRUE (addButtonShownWhole (lane)) << where;

            clickAt (*peer, addButtonShown (lane).getCentre());
            ASSERT_TRUE (chooseFromOpenMenu (window, BlockMenus::createAddMenu ((kgm::Lane) lane), 3)) << where;
            ASSERT_TRUE (pumpUntil ([&]
                                    { return processor.engine.getBlocks().size() == count + 1; }))
                << where;

            const int added = laneIds (processor, (kgm::Lane) lane).back();
            EXPECT_EQ (processor.getSelectedBlock(), added) << where;
            const int width = BlockBarLayout::tileWidthFor ((int) count + 1, bar().getWidth());
            pumpUntil ([&]
                       { return visibleTileArea (bar(), added).getWidth() == width; });
            EXPECT_TRUE (selectedTileShownWhole (bar(), added, width)) << where;

            // A player's next click on the button, not the second of a double click.
            pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 100);
        }

        EXPECT_TRUE (addButtonShownWhole (lane)) << nameOf (size);
        editor.reset();
        pumpMessages (20);
    }
}

TEST_F (LongChainTest, AnAddToAFullChainLeavesTheRowsWhereTheyWereAndItsErrorGoesOnceThereIsRoom)
{
    if (! displayAvailable())
        GTEST_SKIP() << needsDisplay;

    const auto chainFull = i18n::trFormat ("Mehr als {0} Blöcke gehen nicht", { "24" });

    for (const auto size : { WindowSize::smallest, WindowSize::largest })
    {
        auto& window = openWindow (size);
        auto* peer = showOnScreen (window);
        ASSERT_NE (peer, nullptr);

        // A full back lane with its first block selected, scrolled to the lane's add button.
        fillChain (processor, { 0, 0, 0, 24 });
        processor.selectBlock (chainIds().front());
        pumpMessages (20);
        for (int notch = 0; notch < 100 && ! addButtonShownWhole (3); ++notch)
            wheelNotch (*peer, true);
        ASSERT_TRUE (addButtonShownWhole (3)) << nameOf (size);
        const int offset = bar().getScrollOffset();
        ASSERT_GT (offset, 0) << nameOf (size);

        // The 25th block finds no room: the error says so, and the rows stay where they were,
        // the button under the pointer.
        clickAt (*peer, addButtonShown (3).getCentre());
        ASSERT_TRUE (chooseFromOpenMenu (window, BlockMenus::createAddMenu (kgm::Lane::back), 3)) << nameOf (size);
        ASSERT_TRUE (pumpUntil ([&]
                                { return processor.getStatus() == chainFull; }))
            << nameOf (size);
        pumpMessages (50);
        EXPECT_TRUE (processor.statusIsError.load()) << nameOf (size);
        EXPECT_EQ (processor.engine.getBlocks().size(), 24u) << nameOf (size);
        EXPECT_EQ (processor.getSelectedBlock(), chainIds().front()) << nameOf (size);
        EXPECT_EQ (bar().getScrollOffset(), offset) << nameOf (size);
        EXPECT_TRUE (addButtonShownWhole (3)) << nameOf (size);

        // A block removed makes room: the error goes, and no later add brings it back.
        processor.removeBlock (chainIds().back());
        EXPECT_TRUE (pumpUntil ([&]
                                { return processor.getStatus() != chainFull; }))
            << nameOf (size);
        EXPECT_FALSE (processor.statusIsError.load()) << nameOf (size);

        pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 100);
        for (int notch = 0; notch < 100 && ! addButtonShownWhole (3); ++notch)
            wheelNotch (*peer, true);
        ASSERT_TRUE (addButtonShownWhole (3)) << nameOf (size);
        clickAt (*peer, addButtonShown (3).getCentre());
        ASSERT_TRUE (chooseFromOpenMenu (window, BlockMenus::createAddMenu (kgm::Lane::back), 3)) << nameOf (size);
        ASSERT_TRUE (pumpUntil ([&]
                                { return processor.engine.getBlocks().size() == 24u; }))
            << nameOf (size);
        pumpMessages (20);
        EXPECT_NE (processor.getStatus(), chainFull) << nameOf (size);
        EXPECT_FALSE (processor.statusIsError.load()) << nameOf (size);
        EXPECT_EQ (processor.getSelectedBlock(), laneIds (processor, kgm::Lane::back).back()) << nameOf (size);

        editor.reset();
        pumpMessages (20);
    }
}

TEST_F (LongChainTest, ANewChainStartsAtTheLeftUnlessItsSelectedBlockLiesFurtherOn)
{
    if (! displayAvailable())
        GTEST_SKIP() << needsDisplay;

    // Two presets, each opening on its first amplifier: 12 blocks in each branch, and 24 in
    // front; and a state of 24 front blocks with the last one selected.
    const auto presets = TestEnvironment::root().getChildFile ("long presets");
    const auto branches = presets.getChildFile ("12 12.krag");
    const auto front = presets.getChildFile ("L24 front.krag");
    fillChain (processor, { 0, 12, 12, 0 });
    ASSERT_EQ (savePresetAndWait (processor, branches), "");
    fillChain (processor, { 24, 0, 0, 0 });
    ASSERT_EQ (savePresetAndWait (processor, front), "");
    processor.selectBlock (chainIds().back());
    juce::MemoryBlock lastSelected;
    processor.getStateInformation (lastSelected);

    for (const auto size : { WindowSize::smallest, WindowSize::largest })
    {
        auto& window = openWindow (size);
        auto* peer = showOnScreen (window);
        ASSERT_NE (peer, nullptr);

        // The chain of 24 front blocks, scrolled to its end with the wheel.
        const auto toTheEnd = [&]
        {
            for (int notch = 0; notch < 100 && bar().getScrollOffset() < endOffset(); ++notch)
                wheelNotch (*peer, true);
            return bar().getScrollOffset() == endOffset() && endOffset() > 0;
        };

        struct Step
        {
            const char* what;
            std::function<void()> load;
            bool selectedFurtherOn; // the selected block lies past the bar's width
        };

        const Step steps[] = {
            { "a preset of another shape", [&]
              { ASSERT_TRUE (loadPresetAndWait (processor, branches)); },
              false },
            { "a preset of the same shape", [&]
              { ASSERT_TRUE (loadPresetAndWait (processor, front)); },
              false },
            { "a state whose selected block is the last", [&]
              { processor.setStateInformation (lastSelected.getData(), (int) lastSelected.getSize()); },
              true },
            { "a new preset", [&]
              {
                  processor.newPreset();
                  ASSERT_TRUE (pumpUntil ([&]
                                          { return ! processor.isLoadingPreset(); }));
              },
              false },
        };

        for (const auto& step : steps)
        {
            const auto where = juce::String (nameOf (size)) + ", " + step.what;
            ASSERT_TRUE (loadPresetAndWait (processor, front)) << where;
            processor.selectBlock (chainIds().front());
            pumpMessages (20);
            ASSERT_TRUE (toTheEnd()) << where;

            step.load();
            const auto selected = processor.getSelectedBlock();
            ASSERT_GE (selected, 0) << where;
            ASSERT_TRUE (pumpUntil ([&]
                                    { return ! visibleTileArea (bar(), selected).isEmpty(); }))
                << where;
            pumpMessages (20);

            // From the left end, as little as shows the selected tile whole.
            const auto tile = BlockBarLayout::compute (processor.engine.getBlocks(), bar().getWidth(), bar().getHeight()).findTileWithId (selected)->bounds;
            const int expected = juce::jmax (0, tile.getRight() + BlockBarScroll::revealMargin - bar().getWidth());
            EXPECT_EQ (bar().getScrollOffset(), expected) << where;
            EXPECT_EQ (expected > 0, step.selectedFurtherOn) << where;
            EXPECT_EQ (visibleTileArea (bar(), selected).getWidth(), tile.getWidth()) << where;
        }

        editor.reset();
        pumpMessages (20);
    }
}

TEST_F (LongChainTest, TheDraggedTilesPictureIsAsLargeAsTheTileOnTheScreen)
{
    if (! displayAvailable())
        GTEST_SKIP() << needsDisplay;

    for (const auto size : { WindowSize::smallest, WindowSize::largest })
    {
        auto& window = openWindow (size);
        auto* peer = showOnScreen (window);
        ASSERT_NE (peer, nullptr);
        fillChain (processor, { 24, 0, 0, 0 });
        const int dragged = chainIds()[1];
        processor.selectBlock (dragged);
        ASSERT_TRUE (shownWholeSoon (dragged));

        // The tile as the screen shows it: the window scales the design.
        const auto tile = visibleTileArea (bar(), dragged);
        const auto onScreen = window.getLocalArea (&bar(), tile.toFloat());
        const auto scale = (double) window.getWidth() / (double) window.designWidth();
        EXPECT_NEAR (onScreen.getWidth(), 84.0 * scale, 1.0) << nameOf (size);

        mouseAt (*peer, tile.getCentre(), juce::ModifierKeys::leftButtonModifier);
        mouseAt (*peer, tile.getCentre() + juce::Point<int> (10, 0), juce::ModifierKeys::leftButtonModifier);
        ASSERT_TRUE (window.isDragAndDropActive()) << nameOf (size);

        juce::Component* picture = nullptr;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (juce::String (typeid (*desktop.getComponent (i)).name()).contains ("DragImageComponent"))
                picture = desktop.getComponent (i);

        ASSERT_NE (picture, nullptr) << nameOf (size);
        EXPECT_NEAR (picture->getWidth(), onScreen.getWidth(), 1.5) << nameOf (size);
        EXPECT_NEAR (picture->getHeight(), onScreen.getHeight(), 1.5) << nameOf (size);

        // Released where it was picked up: the chain stays as it was.
        const auto before = chainIds();
        mouseAt (*peer, tile.getCentre(), {});
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! window.isDragAndDropActive(); }));
        EXPECT_EQ (chainIds(), before) << nameOf (size);

        // The picture fades out in a window of its own: gone before the next window.
        pumpMessages (400);
        editor.reset();
        pumpMessages (20);
    }
}
} // namespace kgmtest
