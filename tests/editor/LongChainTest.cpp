// A chain of 24 blocks in the window: every tile can be brought into view and used, in the
// smallest and the largest window.

#include "BlockBarTestSupport.h"
#include "EditorTestSupport.h"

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
                   { return visibleTileArea (bar(), id).getWidth() == 84; },
                   3000);
        return shownWhole (id);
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

TEST_F (LongChainTest, EverySelectedTileIsShownWholeInTheSmallestAndTheLargestWindow)
{
    for (const auto size : { WindowSize::smallest, WindowSize::largest })
    {
        openWindow (size);

        for (const auto& counts : longChains)
        {
            fillChain (processor, counts);
            const auto ids = chainIds();
            const auto where = juce::String (nameOf (size)) + ", " + counts.toString();

            // The processor's selection, from the last block to the first.
            for (auto it = ids.rbegin(); it != ids.rend(); ++it)
            {
                processor.selectBlock (*it);
                EXPECT_TRUE (shownWholeSoon (*it)) << where;
            }

            // The arrow keys, to the last block.
            for (size_t i = 1; i < ids.size(); ++i)
            {
                ASSERT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
                EXPECT_TRUE (shownWholeSoon (ids[i])) << where;
            }
        }
    }
}

TEST_F (LongChainTest, AFileDroppedOnTheLastTileLoadsIntoIt)
{
    const auto folder = TestEnvironment::root().getChildFile ("files").getChildFile ("long");
    const auto model = copyModel ("linear_100.nam", folder, "Last.nam");

    for (const auto size : { WindowSize::smallest, WindowSize::largest })
    {
        auto& window = openWindow (size);

        for (const auto& counts : longChains)
        {
            const auto where = juce::String (nameOf (size)) + ", " + counts.toString();

            // 23 blocks, then an amplifier at the end of the chain's last lane.
            auto fewer = counts;
            const int lastLane = counts.back > 0 ? 3 : (counts.branchB > 0 ? 2 : (counts.branchA > 0 ? 1 : 0));
            (lastLane == 3 ? fewer.back : lastLane == 2 ? fewer.branchB : lastLane == 1 ? fewer.branchA : fewer.front) -= 1;
            fillChain (processor, fewer);
            const int last = processor.engine.addBlock (kgm::BlockType::amp, (kgm::Lane) lastLane, -1);
            ASSERT_GE (last, 0) << where;
            ASSERT_EQ (processor.engine.getBlocks().size(), 24u);

            // The chain's first block is selected, an amplifier too, and shown.
            const int first = chainIds().front();
            ASSERT_EQ (kgmtest::blockWithId (processor, first).type, kgm::BlockType::amp);
            processor.selectBlock (first);
            ASSERT_TRUE (shownWholeSoon (first)) << where;

            // Files dragged to the bar's right end make it follow to the chain's end.
            const juce::StringArray files { model.getFullPathName() };
            const auto barEnd = window.getLocalPoint (&bar(), juce::Point<int> (bar().getWidth() - 4, 87));
            window.fileDragEnter (files, barEnd.x, barEnd.y);
            window.fileDragMove (files, barEnd.x, barEnd.y);
            ASSERT_TRUE (pumpUntil ([&]
                                    { return visibleTileArea (bar(), last).getWidth() == 84; }))
                << where;

            const auto onLast = window.getLocalPoint (&bar(), visibleTileArea (bar(), last).getCentre());
            window.filesDropped (files, onLast.x, onLast.y);
            ASSERT_TRUE (waitForLoads (processor));
            EXPECT_EQ (kgmtest::blockWithId (processor, last).file, model.getFullPathName()) << where;
            EXPECT_TRUE (kgmtest::blockWithId (processor, first).file.isEmpty()) << where;
            EXPECT_TRUE (shownWholeSoon (last)) << where;
        }
    }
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
} // namespace kgmtest
