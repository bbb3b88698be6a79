#include "BlockBarTestSupport.h"
#include "DisplayAtoms.h"
#include "support/EngineAccess.h"

#include "editor/BlockMenus.h"
#include "editor/BlockTileText.h"
#include "services/Translation.h"
#include "support/Snapshot.h"
#include "tone3000/Library.h"

#include <gtest/gtest.h>

namespace
{
using kgmtest::TestEnvironment;
using Point = juce::Point<int>;

/** A drag description as the bar's tiles carry it. */
juce::DragAndDropTarget::SourceDetails dragOf (juce::Component* source, const juce::String& description, Point position)
{
    return { juce::var (description), source, position };
}

class BlockBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kgmtest::displayAvailable();

        i18n::setLanguage ("de");
        host = std::make_unique<kgmtest::BarHost> (processor);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        host.reset();
        kgmtest::pumpMessages (10);
    }

    BlockBar& bar() { return host->bar; }

    /** The centre of a block's tile, or (-1, -1). */
    Point tileCentre (int id)
    {
        for (int x = 0; x < bar().getWidth(); x += 2)
            for (int y = 0; y < bar().getHeight(); y += 2)
                if (bar().tileAt ({ x, y }) == id)
                {
                    int right = x;
                    while (bar().tileAt ({ right + 1, y }) == id)
                        ++right;
                    int bottom = y;
                    while (bar().tileAt ({ x, bottom + 1 }) == id)
                        ++bottom;
                    return { (x + right) / 2, (y + bottom) / 2 };
                }
        return { -1, -1 };
    }

    /** A point on a tile's dot: 15 pixels in from the tile's left edge, on its centre line. */
    Point dotOf (int id)
    {
        auto centre = tileCentre (id);
        int left = centre.x;
        while (bar().tileAt ({ left - 1, centre.y }) == id)
            --left;
        return { left + 15, centre.y };
    }

    void drop (int id, Point position)
    {
        const auto details = dragOf (&bar(), "block:" + juce::String (id), position);
        ASSERT_TRUE (bar().isInterestedInDragSource (details));
        bar().itemDragMove (details);
        bar().itemDropped (details);
    }

    /** A capture downloaded from the catalogue, with a magenta picture; returns its model. */
    static juce::File makeCatalogueCapture()
    {
        const auto toneFolder = t3k::downloadFolder().getChildFile ("41 Plexi");
        const auto model = kgmtest::copyModel ("lstm.nam", toneFolder, "Plexi #77.nam");
        toneFolder.getChildFile ("capture.json").replaceWithText (R"({"id": 41, "title": "Plexi at Noon"})");

        juce::Image picture (juce::Image::ARGB, 64, 64, true);
        {
            juce::Graphics g (picture);
            g.fillAll (pictureColour);
        }
        juce::FileOutputStream out (toneFolder.getChildFile ("bild.png"));
        juce::PNGImageFormat().writeImageToStream (picture, out);
        return model;
    }

    static inline const juce::Colour pictureColour { 0xffd02090 };

    juce::Image render() { return bar().createComponentSnapshot (bar().getLocalBounds(), true, 1.0f); }

    /** The bar's scroll bar, its only child. */
    juce::ScrollBar& scrollBar()
    {
        auto* scrollBar = dynamic_cast<juce::ScrollBar*> (bar().getChildComponent (0));
        jassert (scrollBar != nullptr);
        return *scrollBar;
    }

    /** A mouse-wheel movement over the middle of the bar. */
    void wheel (float deltaX, float deltaY, juce::ModifierKeys modifiers = {})
    {
        const juce::MouseWheelDetails details { deltaX, deltaY, false, false, false };
        bar().mouseWheelMove (kgmtest::mouseEvent (bar(), { 600, 87 }, modifiers), details);
    }

    /** A drag of `id` resting at a point of the bar. */
    void hoverDrag (int id, Point position) { bar().itemDragMove (dragOf (&bar(), "block:" + juce::String (id), position)); }

    /** The content's width as the layout gives it for the current chain. */
    int contentWidth() { return BlockBarLayout::compute (processor.engine.getBlocks(), bar().getWidth(), bar().getHeight()).contentWidth; }

    ::testing::AssertionResult shownWhole (int id) { return kgmtest::selectedTileShownWhole (bar(), id); }

    /** Shows the bar in a window of its own at the screen's top left, for real mouse events;
        returns the window's peer. */
    juce::ComponentPeer* openWindow()
    {
        host->setTopLeftPosition (0, 0);
        host->addToDesktop (0);
        host->setVisible (true);
        return host->getPeer();
    }

    KragmoorProcessor processor; // amp 0 and cab 1 in the front lane, amp selected
    std::unique_ptr<kgmtest::BarHost> host;
};
} // namespace

//==============================================================================
TEST_F (BlockBarTest, TilesFollowTheChainAfterEachLayout)
{
    EXPECT_EQ (bar().getTitle(), "Blockkette");
    EXPECT_EQ (bar().tileAt ({ 40, 70 }), 0);
    EXPECT_EQ (bar().tileAt ({ 215, 70 }), 1);
    EXPECT_EQ (bar().tileAt ({ 10, 10 }), -1);

    // Engine changes reach the tiles at the next layout, as the editor does on a change.
    processor.engine.addBlock (kgm::BlockType::reverb, kgm::Lane::branchA, -1);
    EXPECT_EQ (bar().tileAt ({ 450, 35 }), -1);
    bar().layoutTiles();
    EXPECT_EQ (bar().tileAt ({ 450, 35 }), 2);

    processor.engine.moveBlock (1, kgm::Lane::front, 0);
    bar().layoutTiles();
    EXPECT_EQ (bar().tileAt ({ 40, 70 }), 1);
    EXPECT_EQ (bar().tileAt ({ 215, 70 }), 0);
}

TEST_F (BlockBarTest, ClickOnATileSelectsIt)
{
    kgmtest::click (bar(), tileCentre (1));
    EXPECT_EQ (processor.getSelectedBlock(), 1);
    EXPECT_TRUE (kgmtest::blockWithId (processor, 1).on);

    kgmtest::click (bar(), tileCentre (0));
    EXPECT_EQ (processor.getSelectedBlock(), 0);

    // Empty space changes nothing.
    kgmtest::click (bar(), { 600, 20 });
    EXPECT_EQ (processor.getSelectedBlock(), 0);
}

TEST_F (BlockBarTest, TheDotSwitchesWithoutSelecting)
{
    kgmtest::click (bar(), dotOf (1));
    EXPECT_FALSE (kgmtest::blockWithId (processor, 1).on);
    EXPECT_EQ (processor.getSelectedBlock(), 0);

    kgmtest::click (bar(), dotOf (1));
    EXPECT_TRUE (kgmtest::blockWithId (processor, 1).on);
}

TEST_F (BlockBarTest, DoubleClickSwitchesOnceOnTheBodyAndTwiceOnTheDot)
{
    kgmtest::doubleClick (bar(), tileCentre (1));
    EXPECT_FALSE (kgmtest::blockWithId (processor, 1).on);
    EXPECT_EQ (processor.getSelectedBlock(), 1);

    kgmtest::doubleClick (bar(), tileCentre (1));
    EXPECT_TRUE (kgmtest::blockWithId (processor, 1).on);

    kgmtest::doubleClick (bar(), dotOf (0));
    EXPECT_TRUE (kgmtest::blockWithId (processor, 0).on);
}

TEST_F (BlockBarTest, OnlyTheBarsOwnTileDragsAreAccepted)
{
    juce::Component elsewhere;
    EXPECT_TRUE (bar().isInterestedInDragSource (dragOf (&bar(), "block:1", {})));
    EXPECT_FALSE (bar().isInterestedInDragSource (dragOf (&bar(), "file:/x.nam", {})));
    EXPECT_FALSE (bar().isInterestedInDragSource (dragOf (&bar(), "Block:1", {})));
    EXPECT_FALSE (bar().isInterestedInDragSource (dragOf (&elsewhere, "block:1", {})));
    EXPECT_FALSE (bar().isInterestedInDragSource (dragOf (nullptr, "block:1", {})));
}

TEST_F (BlockBarTest, DropsMoveBlocksBetweenPlacesAndLanes)
{
    // Front: amp 0, cab 1, eq 2; branch A: delay 3; back: reverb 4.
    processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::front, -1);
    processor.engine.addBlock (kgm::BlockType::delay, kgm::Lane::branchA, -1);
    processor.engine.addBlock (kgm::BlockType::reverb, kgm::Lane::back, -1);
    bar().layoutTiles();

    // Five tiles on the longest path: 168 wide. Front tiles at x 38, 214, 390.
    // Onto its own place: the order stays.
    drop (1, { 250, 87 });
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (processor.getSelectedBlock(), 1);

    // Later in the same lane: past the middle of eq 2 counts the dragged tile too.
    drop (0, { 500, 87 });
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 1, 2, 0 }));
    EXPECT_EQ (processor.getSelectedBlock(), 0);

    // Earlier in the same lane: past the middle of cab 1, now first.
    drop (0, { 130, 87 });
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 1, 0, 2 }));

    // From branch A to the front lane's start, left of the fork.
    drop (3, { 20, 87 });
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 3, 1, 0, 2 }));
    EXPECT_TRUE (kgmtest::laneIds (processor, kgm::Lane::branchA).empty());

    // Into the empty branch B (between fork 785 and join 841), below the midline of the rows.
    drop (2, { 800, 130 });
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::branchB), (std::vector<int> { 2 }));

    // Right of the join goes to the back lane, here past the reverb's middle.
    drop (0, { bar().getWidth() - 10, 20 });
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::back), (std::vector<int> { 4, 0 }));
    EXPECT_EQ (processor.getSelectedBlock(), 0);
}

TEST_F (BlockBarTest, ADropOfAVanishedBlockChangesNothing)
{
    processor.selectBlock (1);
    drop (7, { 20, 87 });
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (processor.getSelectedBlock(), 1);
}

TEST_F (BlockBarTest, TheInsertionMarkerFollowsTheDragAndLeavesWithIt)
{
    const juce::Colour yellow (0xffffcf3f);
    const auto details = dragOf (&bar(), "block:0", { 210, 87 }); // right half of the amp: after it

    bar().itemDragMove (details);
    auto image = render();
    EXPECT_EQ (image.getPixelAt (209, 87), yellow); // marker (208, 62, 4, 50)
    EXPECT_EQ (image.getPixelAt (210, 70), yellow);

    bar().itemDragExit (details);
    image = render();
    EXPECT_NE (image.getPixelAt (209, 87), yellow);
}

//==============================================================================
TEST_F (BlockBarTest, PaintsEveryBlockType)
{
    const auto folder = TestEnvironment::root().getChildFile ("files");

    // Front: amp (A2 model, selected), cab (IR, pre-EQ); A: eq (3 bands), delay (off);
    // B: reverb, cab with a missing file; back: amp from the catalogue with a picture.
    processor.loadIntoBlock (0, kgmtest::copyModel ("A2.nam", folder, "Crunch A2.nam"));
    processor.loadIntoBlock (1, kgmtest::writeImpulseResponse (folder.getChildFile ("Greenback 4x12.wav")));
    processor.engine.setEqOptions (1, true, false, 2.5f);

    const int eq = processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::branchA, -1);
    auto eqSettings = kgm::EqSettings::parametric();
    for (int band : { 1, 3, 5 })
        eqSettings.bands[(size_t) band].on = true;
    processor.engine.setEq (eq, eqSettings);

    const int delay = processor.engine.addBlock (kgm::BlockType::delay, kgm::Lane::branchA, -1);
    processor.engine.setOn (delay, false);
    processor.engine.addBlock (kgm::BlockType::reverb, kgm::Lane::branchB, -1);
    const int missing = processor.engine.addBlock (kgm::BlockType::cab, kgm::Lane::branchB, -1);
    for (auto& block : kgm::AmpEngineTestAccess::blocks (processor.engine))
        if (block.id == missing)
            block.missingFile = "C:\\IRs\\Mesa 4x12 V30.wav";

    const auto model = makeCatalogueCapture();
    const int catalogue = processor.engine.addBlock (kgm::BlockType::amp, kgm::Lane::back, -1);
    processor.loadIntoBlock (catalogue, model);
    ASSERT_TRUE (kgmtest::waitForLoads (processor));

    processor.selectBlock (0);
    bar().layoutTiles();
    const auto image = render();

    kgmtest::saveSnapshot (kgmtest::onBackground (image, 2.0f), "BlockBar");

    // Longest path: 2 front + 2 in a branch + 1 back = 5 tiles of 168.
    struct Row
    {
        int id;
        juce::uint32 stripe;
        bool on;
    };
    const Row rows[] = {
        { 0, 0xffff7a2a, true },
        { 1, 0xff2aa7ff, true },
        { eq, 0xff4fd18b, true },
        { delay, 0xffb07cff, false },
        { catalogue, 0xffff7a2a, true },
    };

    for (const auto& row : rows)
    {
        const auto dot = dotOf (row.id);
        const auto dotColour = image.getPixelAt (dot.x, dot.y);
        if (row.on)
            EXPECT_EQ (dotColour, juce::Colour (row.stripe)) << row.id;
        else
            EXPECT_EQ (dotColour, juce::Colour (0xff061430)) << row.id;
    }

    // The selected tile has a white outline; others a blue one.
    const auto amp = tileCentre (0);
    EXPECT_EQ (image.getPixelAt (amp.x, 64), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (tileCentre (1).x, 64), juce::Colours::white);

    // The catalogue capture shows its picture at the tile's right end.
    const auto pictureSpot = image.getPixelAt (854 + 168 - 23, 87);
    EXPECT_EQ (pictureSpot, pictureColour);

    // Branch B is in use: its connectors are drawn solid, not in the idle colour.
    bool idleColourFound = false;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            idleColourFound = idleColourFound || image.getPixelAt (x, y) == juce::Colour (0xff1d3b66);
    EXPECT_FALSE (idleColourFound);
}

TEST_F (BlockBarTest, ANarrowTileShowsNoPicture)
{
    // Nine tiles on the longest path leave 99 pixels per tile.
    kgmtest::clearChain (processor);
    const int capture = processor.engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
    for (int i = 0; i < 8; ++i)
        processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::front, -1);
    processor.loadIntoBlock (capture, makeCatalogueCapture());
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    bar().layoutTiles();

    const auto image = render();
    for (int x = 38; x < 38 + 99; ++x)
        for (int y = 64; y < 110; ++y)
            ASSERT_NE (image.getPixelAt (x, y), pictureColour) << x << ", " << y;

    EXPECT_EQ (BlockTileText::title (processor.engine, capture), "Plexi at Noon");
}

TEST_F (BlockBarTest, AnEmptyChainShowsTheAddButtonsAndTheParallelHint)
{
    kgmtest::clearChain (processor);
    bar().layoutTiles();
    const auto image = render();
    kgmtest::saveSnapshot (kgmtest::onBackground (image, 2.0f), "BlockBarEmpty");

    // The plus signs of the four add buttons (centres 53/87, 109/51, 109/123, 165/87).
    const Point centres[] = { { 53, 87 }, { 109, 51 }, { 109, 123 }, { 165, 87 } };
    for (const auto& centre : centres)
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colour (0xff8fd0ff)) << centre.toString();

    // The empty branch B is offered with a faint dashed line and the hint beside its button.
    int faint = 0, hint = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getAlpha() > 200 && std::abs (pixel.getBlue() - 0x66) < 6 && std::abs (pixel.getGreen() - 0x3b) < 6)
                ++faint;
            if (x >= 160 && y >= 108 && y < 138 && pixel.getAlpha() > 100)
                ++hint;
        }
    EXPECT_GT (faint, 10);
    EXPECT_GT (hint, 20);
}

TEST_F (BlockBarTest, TilesOfVanishedBlocksAreNeitherPaintedNorActedOn)
{
    const auto cab = tileCentre (1);
    const auto cabDot = dotOf (1);
    processor.engine.removeBlock (1); // no layout since

    const auto image = render();
    EXPECT_EQ (image.getPixelAt (dotOf (0).x, dotOf (0).y), juce::Colour (0xffff7a2a));
    EXPECT_EQ (image.getPixelAt (300, 70).getAlpha(), 0);

    kgmtest::click (bar(), cab);
    kgmtest::click (bar(), cabDot);
    kgmtest::doubleClick (bar(), cab);
    EXPECT_EQ (processor.getSelectedBlock(), 0);
    EXPECT_EQ (processor.engine.getBlocks().size(), 1u);
}

//==============================================================================
// A chain longer than the bar: the rows scroll sideways.

TEST_F (BlockBarTest, AChainThatFitsStaysAsLaidOutAndDoesNotScroll)
{
    // Eleven front tiles at the smallest width still end inside the bar.
    kgmtest::fillChain (processor, { 11, 0, 0, 0 });
    bar().layoutTiles();
    const auto front = kgmtest::laneIds (processor, kgm::Lane::front);

    EXPECT_EQ (bar().getScrollOffset(), 0);
    EXPECT_FALSE (scrollBar().isVisible());
    wheel (0.0f, -1.0f);
    EXPECT_EQ (bar().getScrollOffset(), 0);

    EXPECT_EQ (kgmtest::visibleTileArea (bar(), front.back()), juce::Rectangle<int> (38 + 10 * 92, 64, 84, 46));

    // The output line runs to 4 pixels before the bar's end, as without scrolling.
    const auto image = render();
    EXPECT_EQ (image.getPixelAt (1203, 87), juce::Colour (0xff2f5f9e));
    EXPECT_EQ (image.getPixelAt (1205, 87).getAlpha(), 0);
}

TEST_F (BlockBarTest, TheWheelAndTheScrollBarMoveALongChain)
{
    kgmtest::fillChain (processor, { 6, 6, 6, 6 });
    bar().layoutTiles();
    const int last = kgmtest::laneIds (processor, kgm::Lane::back).back();

    // The rows need 1874 pixels: 666 more than the bar shows.
    ASSERT_EQ (contentWidth(), 1874);
    EXPECT_TRUE (scrollBar().isVisible());
    EXPECT_EQ (bar().getScrollOffset(), 0);
    EXPECT_TRUE (kgmtest::visibleTileArea (bar(), last).isEmpty());

    wheel (0.0f, -0.5f); // down: toward the end
    EXPECT_EQ (bar().getScrollOffset(), 112);
    wheel (0.0f, -0.5f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (bar().getScrollOffset(), 224);
    wheel (-0.5f, 0.0f); // sideways
    EXPECT_EQ (bar().getScrollOffset(), 336);
    wheel (0.0f, 0.5f);
    EXPECT_EQ (bar().getScrollOffset(), 224);
    EXPECT_DOUBLE_EQ (scrollBar().getCurrentRangeStart(), 224.0);

    for (int i = 0; i < 10; ++i)
        wheel (0.0f, -0.5f);
    EXPECT_EQ (bar().getScrollOffset(), 666);

    // The last back tile (at 1254 + 5 * 92 in the rows) is seen whole, and its dot works.
    EXPECT_EQ (kgmtest::visibleTileArea (bar(), last), juce::Rectangle<int> (1714 - 666, 64, 84, 46));
    kgmtest::click (bar(), { 1714 - 666 + 15, 87 });
    EXPECT_FALSE (kgmtest::blockWithId (processor, last).on);

    // Dragging the scroll bar's thumb moves the rows.
    scrollBar().setCurrentRangeStart (100.0, juce::sendNotificationSync);
    EXPECT_EQ (bar().getScrollOffset(), 100);
    EXPECT_EQ (kgmtest::visibleTileArea (bar(), kgmtest::laneIds (processor, kgm::Lane::front)[0]), juce::Rectangle<int> (2, 64, 20, 46));

    // A layout that changes neither the chain nor the selection keeps the rows where they are.
    bar().layoutTiles();
    EXPECT_EQ (bar().getScrollOffset(), 100);
}

TEST_F (BlockBarTest, AClickOnATilePartlyInViewShowsItWholeAndADoubleClickSwitchesThatTile)
{
    kgmtest::fillChain (processor, { 24, 0, 0, 0 });
    bar().layoutTiles();
    const auto front = kgmtest::laneIds (processor, kgm::Lane::front);

    // Tile 12 lies at 1142 .. 1226: the bar shows it up to 1205.
    const int cut = front[12];
    ASSERT_EQ (kgmtest::visibleTileArea (bar(), cut), juce::Rectangle<int> (1142, 64, 64, 46));

    kgmtest::click (bar(), { 1170, 87 });
    EXPECT_EQ (processor.getSelectedBlock(), cut);
    EXPECT_TRUE (shownWhole (cut));
    EXPECT_EQ (bar().getScrollOffset(), 1226 + 14 - 1208);

    // Back to the start. The first press of a double click near the bar's end scrolls tile 12
    // 32 pixels to the left, so the second press lands on tile 13 (at 1202 then): the double
    // click still switches tile 12 and only that one.
    wheel (0.0f, 5.0f);
    processor.selectBlock (front[0]);
    bar().layoutTiles();
    ASSERT_EQ (bar().getScrollOffset(), 0);

    kgmtest::doubleClick (bar(), { 1204, 87 });
    EXPECT_EQ (processor.getSelectedBlock(), cut);
    EXPECT_FALSE (kgmtest::blockWithId (processor, cut).on);
    EXPECT_TRUE (kgmtest::blockWithId (processor, front[13]).on);
    EXPECT_TRUE (shownWhole (cut));
}

TEST_F (BlockBarTest, EveryTileOfALongChainIsShownWholeWhenItsBlockIsSelected)
{
    for (const auto& counts : kgmtest::longChains)
    {
        kgmtest::fillChain (processor, counts);
        bar().layoutTiles();

        // Forward and back again: each selection, as the editor lays the bar out after it.
        auto ids = std::vector<int>();
        for (const auto& block : processor.engine.getBlocks())
            ids.push_back (block.id);
        auto order = ids;
        order.insert (order.end(), ids.rbegin(), ids.rend());

        for (const int id : order)
        {
            processor.selectBlock (id);
            bar().layoutTiles();
            EXPECT_TRUE (shownWhole (id)) << counts.toString();
        }

        // A block added at the end of a lane is selected and comes into view.
        processor.removeBlock (ids.back());
        for (int lane = 0; lane < 4; ++lane)
        {
            wheel (0.0f, lane % 2 == 0 ? 20.0f : -20.0f); // to one end of the rows or the other
            const int added = processor.addBlock ((int) kgm::BlockType::eq, lane);
            ASSERT_GE (added, 0);
            bar().layoutTiles();
            EXPECT_TRUE (shownWhole (added)) << counts.toString() << ", lane " << lane;
            processor.removeBlock (added);
        }
    }
}

TEST_F (BlockBarTest, ATileDragRestingNearAnEdgeScrollsTheRowsUntilTheDragLeaves)
{
    kgmtest::fillChain (processor, { 6, 6, 6, 6 });
    bar().layoutTiles();
    const int dragged = kgmtest::laneIds (processor, kgm::Lane::front)[0];
    const Point rightEdge { bar().getWidth() - 6, 87 };

    // Nothing to follow at the start's side.
    hoverDrag (dragged, { 5, 87 });
    kgmtest::pumpMessages (150);
    EXPECT_EQ (bar().getScrollOffset(), 0);

    // At the right edge the rows follow to their end; the marker comes along.
    hoverDrag (dragged, rightEdge);
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return bar().getScrollOffset() == 666; }));
    const auto image = render();
    EXPECT_EQ (image.getPixelAt (1798 + 4 - 666, 87), juce::Colour (0xffffcf3f)); // after the last back tile

    // Back toward the start, and the drag leaves half way: the rows stop.
    hoverDrag (dragged, { 10, 87 });
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return bar().getScrollOffset() < 500; }));
    bar().itemDragExit (dragOf (&bar(), "block:" + juce::String (dragged), { 10, 87 }));
    const int stopped = bar().getScrollOffset();
    kgmtest::pumpMessages (150);
    EXPECT_EQ (bar().getScrollOffset(), stopped);
    EXPECT_GT (stopped, 0);

    // Dropped at the right edge once the rows have followed: the end of the back lane.
    hoverDrag (dragged, rightEdge);
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return bar().getScrollOffset() == 666; }));
    drop (dragged, rightEdge);
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::back).back(), dragged);
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::back).size(), 7u);
    EXPECT_EQ (processor.getSelectedBlock(), dragged);
    EXPECT_TRUE (shownWhole (dragged));
    kgmtest::pumpMessages (100);
    EXPECT_EQ (bar().getScrollOffset(), 666); // a tile less in front, one more at the back
}

TEST_F (BlockBarTest, FileDropsFindOnlyTilesInView)
{
    kgmtest::fillChain (processor, { 24, 0, 0, 0 });
    bar().layoutTiles();
    const auto front = kgmtest::laneIds (processor, kgm::Lane::front);

    // Tile 1 lies at 130 .. 214 in the rows; scrolled by 300 it is left of the bar, where a
    // point of the bar's coordinates may still fall (over the browser column).
    scrollBar().setCurrentRangeStart (300.0, juce::sendNotificationSync);
    EXPECT_EQ (bar().tileAt ({ 170 - 300, 87 }), -1);
    EXPECT_EQ (bar().tileAt ({ 1, 87 }), -1); // under the frame's border
    EXPECT_EQ (bar().tileAt ({ 2, 87 }), front[2]); // 302 in the rows: tile 2 spans 222 .. 305
    EXPECT_EQ (bar().tileAt ({ 1300 - 300, 87 }), front[13]);
}

//==============================================================================
// Pop-up menus and real drags need windows: these run under a (virtual) display only.
namespace
{
using kgmtest::chooseFromOpenMenu;
using kgmtest::openWindowBesides;
using kgmtest::sendMouse;
} // namespace

TEST_F (BlockBarTest, RightClickSelectsAndItsMenuActsOnTheBlock)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    host->addToDesktop (0);
    host->setVisible (true);

    bar().mouseDown (kgmtest::mouseEvent (bar(), tileCentre (1), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (processor.getSelectedBlock(), 1);
    ASSERT_TRUE (chooseFromOpenMenu (*host, BlockMenus::createBlockMenu (processor, 1), BlockMenus::duplicate));
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return processor.engine.getBlocks().size() == 3; }));
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (processor.getSelectedBlock(), 2);
    EXPECT_EQ (bar().tileAt (tileCentre (2)), 2); // laid out at once

    bar().mouseDown (kgmtest::mouseEvent (bar(), tileCentre (0), juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (*host, BlockMenus::createBlockMenu (processor, 0), BlockMenus::moveToLane + 2));
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return kgmtest::laneIds (processor, kgm::Lane::branchB).size() == 1; }));
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 1, 2 }));

    // The catalogue item hands the block to the editor.
    int picked = -1;
    bar().onCatalogPick = [&] (int id)
    { picked = id; };
    bar().mouseDown (kgmtest::mouseEvent (bar(), tileCentre (1), juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (*host, BlockMenus::createBlockMenu (processor, 1), BlockMenus::pickFromCatalogue));
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return picked == 1; }));

    // A block removed while its menu is open: the answer is ignored.
    bar().mouseDown (kgmtest::mouseEvent (bar(), tileCentre (2), juce::ModifierKeys::rightButtonModifier));
    const auto menu = BlockMenus::createBlockMenu (processor, 2);
    processor.removeBlock (2);
    const auto count = processor.engine.getBlocks().size();
    ASSERT_TRUE (chooseFromOpenMenu (*host, menu, BlockMenus::duplicate));
    kgmtest::pumpMessages (100);
    EXPECT_EQ (processor.engine.getBlocks().size(), count);
}

TEST_F (BlockBarTest, AddButtonsOpenTheirLanesMenu)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    host->addToDesktop (0);
    host->setVisible (true);

    // Branch B's add button: the chain becomes parallel and the new reverb is selected.
    kgmtest::click (bar(), { 460, 123 });
    ASSERT_TRUE (chooseFromOpenMenu (*host, BlockMenus::createAddMenu (kgm::Lane::branchB), 5));
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return kgmtest::laneIds (processor, kgm::Lane::branchB).size() == 1; }));
    EXPECT_EQ (kgmtest::blockWithId (processor, 2).type, kgm::BlockType::reverb);
    EXPECT_EQ (processor.getSelectedBlock(), 2);
    EXPECT_EQ (bar().tileAt ({ 460, 123 }), 2);

    // A bar deleted while its menu is open ignores the answer.
    const auto addButtonA = Point (460 + 15, 51);
    kgmtest::click (bar(), addButtonA);
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return openWindowBesides (*host) != nullptr; }));
    juce::Component::SafePointer<juce::Component> window (openWindowBesides (*host));
    host.reset();
    if (window != nullptr)
    {
        window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }
    kgmtest::pumpMessages (100);
    EXPECT_EQ (processor.engine.getBlocks().size(), 3u);
}

TEST_F (BlockBarTest, DraggingATileMovesItWhereItIsDropped)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto* peer = openWindow();
    ASSERT_NE (peer, nullptr);

    const auto start = tileCentre (0);
    sendMouse (*peer, start, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (processor.getSelectedBlock(), 0);

    // Five pixels are not yet a drag; six are.
    sendMouse (*peer, start + Point (3, 4), juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (host->isDragAndDropActive());
    sendMouse (*peer, start + Point (6, 0), juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (host->isDragAndDropActive());
    EXPECT_EQ (host->getCurrentDragDescription().toString(), "block:0");

    // Over branch B's empty row (between the fork at 433 and the join at 489, below the
    // midline), then released there.
    const Point target { 470, 145 };
    sendMouse (*peer, target, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (render().getPixelAt (445, 120), juce::Colour (0xffffcf3f)); // marker before B's button
    sendMouse (*peer, target, juce::ModifierKeys());

    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return kgmtest::laneIds (processor, kgm::Lane::branchB).size() == 1; }));
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::branchB), (std::vector<int> { 0 }));
    EXPECT_EQ (processor.getSelectedBlock(), 0);
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! host->isDragAndDropActive(); }));
}

TEST_F (BlockBarTest, WithoutAContainerAPressedTileStartsNoDrag)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    BlockBar lone (processor);
    lone.setBounds (0, 0, 1208, 156);
    lone.addToDesktop (0);
    lone.setVisible (true);
    auto* peer = lone.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto start = Point (100, 87);
    sendMouse (*peer, start, juce::ModifierKeys::leftButtonModifier);
    sendMouse (*peer, start + Point (40, 0), juce::ModifierKeys::leftButtonModifier);
    sendMouse (*peer, start + Point (40, 0), juce::ModifierKeys());
    kgmtest::pumpMessages (20);
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 0, 1 }));
}

TEST_F (BlockBarTest, TheRelinkChooserOpensFromTheMenuAndDiesWithTheBar)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    host->addToDesktop (0);
    host->setVisible (true);

    for (auto& block : kgm::AmpEngineTestAccess::blocks (processor.engine))
        if (block.id == 0)
            block.missingFile = TestEnvironment::root().getChildFile ("gone/Lead.nam").getFullPathName();

    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    bar().mouseDown (kgmtest::mouseEvent (bar(), tileCentre (0), juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (chooseFromOpenMenu (*host, BlockMenus::createBlockMenu (processor, 0), BlockMenus::relink));

    // The chooser is the framework's own dialog, a window of this process.
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; }));

    host.reset();
    kgmtest::pumpMessages (50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::front), (std::vector<int> { 0, 1 }));
}

TEST_F (BlockBarTest, EachLanesAddButtonCanBeReachedAndAddsThere)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    host->addToDesktop (0);
    host->setVisible (true);

    // One short of full, so the new block is taken.
    const kgmtest::LaneCounts chains[] = { { 23, 0, 0, 0 }, { 0, 12, 11, 0 }, { 6, 6, 6, 5 }, { 0, 0, 0, 23 } };
    for (const auto& counts : chains)
        for (int lane = 0; lane < 4; ++lane)
        {
            kgmtest::fillChain (processor, counts);
            bar().layoutTiles();
            wheel (0.0f, 20.0f); // back to the start

            // The wheel moves the rows, notch by notch, until the button is in view whole.
            const auto button = BlockBarLayout::compute (processor.engine.getBlocks(), bar().getWidth(), bar().getHeight()).addButtons[(size_t) lane].bounds;
            const auto view = bar().getLocalBounds().reduced (2, 0);
            for (int notch = 0; notch < 100 && ! view.contains (button.translated (-bar().getScrollOffset(), 0)); ++notch)
                wheel (0.0f, -50.0f / 256.0f);
            ASSERT_TRUE (view.contains (button.translated (-bar().getScrollOffset(), 0))) << counts.toString() << ", lane " << lane;

            kgmtest::click (bar(), button.getCentre() - Point (bar().getScrollOffset(), 0));
            ASSERT_TRUE (chooseFromOpenMenu (*host, BlockMenus::createAddMenu ((kgm::Lane) lane), 3));
            ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                             { return processor.engine.getBlocks().size() == 24; }))
                << counts.toString() << ", lane " << lane;

            const auto ids = kgmtest::laneIds (processor, (kgm::Lane) lane);
            ASSERT_EQ ((int) ids.size(), counts[lane] + 1);
            EXPECT_EQ (kgmtest::blockWithId (processor, ids.back()).type, kgm::BlockType::eq);
            EXPECT_EQ (processor.getSelectedBlock(), ids.back());
            EXPECT_TRUE (shownWhole (ids.back())) << counts.toString() << ", lane " << lane;
        }
}

TEST_F (BlockBarTest, TheMenuOfATileThatWasOutOfViewActsOnIt)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    host->addToDesktop (0);
    host->setVisible (true);

    kgmtest::fillChain (processor, { 6, 6, 6, 6 });
    bar().layoutTiles();
    const int last = kgmtest::laneIds (processor, kgm::Lane::back).back();
    ASSERT_TRUE (kgmtest::visibleTileArea (bar(), last).isEmpty());

    for (int i = 0; i < 10; ++i)
        wheel (0.0f, -0.5f);
    const auto area = kgmtest::visibleTileArea (bar(), last);
    ASSERT_FALSE (area.isEmpty());

    bar().mouseDown (kgmtest::mouseEvent (bar(), area.getCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (processor.getSelectedBlock(), last);
    ASSERT_TRUE (chooseFromOpenMenu (*host, BlockMenus::createBlockMenu (processor, last), BlockMenus::toggleOn));
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! kgmtest::blockWithId (processor, last).on; }));
    EXPECT_TRUE (shownWhole (last));
}

TEST_F (BlockBarTest, ATileDraggedToTheBarsEndGoesToTheLastPlaceOfTheBackLane)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto* peer = openWindow();
    ASSERT_NE (peer, nullptr);

    for (const auto& counts : kgmtest::longChains)
    {
        kgmtest::fillChain (processor, counts);
        bar().layoutTiles();
        wheel (0.0f, 20.0f); // back to the start
        const int dragged = processor.engine.getBlocks().front().id;
        const auto backBefore = kgmtest::laneIds (processor, kgm::Lane::back);

        // Press the chain's first tile and pull it to the bar's right end, where the rows
        // follow the drag to their end.
        const auto start = tileCentre (dragged);
        ASSERT_GE (start.x, 0) << counts.toString();
        sendMouse (*peer, start, juce::ModifierKeys::leftButtonModifier);
        sendMouse (*peer, start + Point (8, 0), juce::ModifierKeys::leftButtonModifier);
        ASSERT_TRUE (host->isDragAndDropActive()) << counts.toString();
        sendMouse (*peer, { bar().getWidth() - 6, 87 }, juce::ModifierKeys::leftButtonModifier);

        const int end = contentWidth() - bar().getWidth();
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return bar().getScrollOffset() == end; }))
            << counts.toString();

        // Released over the back lane's add button: after its last tile.
        sendMouse (*peer, { bar().getWidth() - 60, 87 }, juce::ModifierKeys::leftButtonModifier);
        sendMouse (*peer, { bar().getWidth() - 60, 87 }, juce::ModifierKeys());
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! kgmtest::laneIds (processor, kgm::Lane::back).empty()
                                                  && kgmtest::laneIds (processor, kgm::Lane::back).back() == dragged; }))
            << counts.toString();

        auto expected = backBefore;
        expected.erase (std::remove (expected.begin(), expected.end(), dragged), expected.end());
        expected.push_back (dragged);
        EXPECT_EQ (kgmtest::laneIds (processor, kgm::Lane::back), expected) << counts.toString();
        EXPECT_EQ (processor.engine.getBlocks().size(), 24u);
        EXPECT_EQ (processor.getSelectedBlock(), dragged);
        EXPECT_TRUE (shownWhole (dragged)) << counts.toString();
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! host->isDragAndDropActive(); }));

        // The drag picture fades out in a window of its own (150 ms): gone before the display.
        kgmtest::pumpMessages (400);
    }
}
