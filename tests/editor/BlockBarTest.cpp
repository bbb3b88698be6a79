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
// Pop-up menus and real drags need windows: these run under a (virtual) display only.
namespace
{
/** The open pop-up menu's window, or nullptr. */
juce::Component* openMenuWindow (const juce::Component& except)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &except && c->isVisible())
            return c;
    return nullptr;
}

/** Chooses `itemId` of the open menu with the keyboard, as the user could. */
bool chooseFromOpenMenu (const juce::Component& except, const juce::PopupMenu& sameMenu, int itemId)
{
    if (! kgmtest::pumpUntil ([&]
                              { return openMenuWindow (except) != nullptr; },
                              3000))
        return false;

    int steps = 0;
    for (juce::PopupMenu::MenuItemIterator it (sameMenu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator || item.isSectionHeader || ! item.isEnabled || item.itemID == 0)
            continue;
        ++steps;
        if (item.itemID == itemId)
            break;
    }

    auto* window = openMenuWindow (except);
    for (int i = 0; i < steps; ++i)
        window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    return true;
}

void sendMouse (juce::ComponentPeer& peer, Point position, juce::ModifierKeys buttons)
{
    juce::ModifierKeys::currentModifiers = buttons;
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                           position.toFloat(),
                           buttons,
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}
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
                                     { return openMenuWindow (*host) != nullptr; },
                                     3000));
    juce::Component::SafePointer<juce::Component> window (openMenuWindow (*host));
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

    host->setTopLeftPosition (0, 0);
    host->addToDesktop (0);
    host->setVisible (true);
    auto* peer = host->getPeer();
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
