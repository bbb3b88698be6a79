/*
 * Unit tests for the TONE3000 panel's Grid and Detail components, driven directly through
 * synthetic mouse events from mouseAt and read back through component snapshots. GridTest fills a
 * 320-pixel-wide grid with seven plain tones and checks card geometry, hit-testing, hover, picking
 * and painted colours. DetailTest builds a Detail on a real KragmoorProcessor with German set
 * first. It then checks header height, description cutting, row hit-testing, the marking of the
 * row whose file a block has loaded, and the two buttons.
 */
#include "PanelTestSupport.h"
#include "support/EngineAccess.h"
#include "tone3000/Library.h"

namespace
{
using paneltest::mouseAt;
using paneltest::utf8;

/** True when the colours differ by at most 3 in every channel (premultiplied pixels round). */
bool closeTo (juce::Colour actual, juce::Colour expected)
{
    return std::abs (actual.getAlpha() - expected.getAlpha()) <= 3 && std::abs (actual.getRed() - expected.getRed()) <= 3
           && std::abs (actual.getGreen() - expected.getGreen()) <= 3 && std::abs (actual.getBlue() - expected.getBlue()) <= 3;
}

// Only id, title, format and gear are set; the tests need nothing more to lay out and pick cards.
t3k::Tone toneNumbered (int id)
{
    t3k::Tone tone;
    tone.id = id;
    tone.title = "Tone " + juce::String (id);
    tone.format = "nam";
    tone.gear = "amp";
    return tone;
}

//==============================================================================
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int id = 1; id <= 7; ++id)
            grid.tones.add (toneNumbered (id));

        // At 320 pixels, three cards of 100 and two gaps of 10 fill the width exactly.
        grid.setSize (320, 700);
    }

    Tone3000Panel::Grid grid { nullptr };
};

TEST_F (GridTest, CardsStandInThreeColumnsWithGapsThatHitNothing)
{
    // Each card is 100 wide and 160 tall, so card 4 (row 1, column 1) starts one card plus one gap
    // in from each edge: x 110, y 170.
    EXPECT_EQ (grid.cardSide(), 100);
    EXPECT_EQ (grid.cardBounds (4), juce::Rectangle<int> (110, 170, 100, 160));

    // Cards are numbered row by row, three to a row. Points on the last pixel of a card still hit
    // it, while points in the 10-pixel gaps, past the seventh tone or left of the grid hit nothing
    // (-1).
    const struct
    {
        juce::Point<int> point;
        int card;
    } cases[] = {
        { { 0, 0 }, 0 },
        { { 99, 159 }, 0 },
        { { 100, 10 }, -1 },
        { { 109, 200 }, -1 },
        { { 110, 170 }, 4 },
        { { 209, 329 }, 4 },
        { { 210, 200 }, -1 },
        { { 50, 165 }, -1 },
        { { 220, 200 }, 5 },
        { { 10, 345 }, 6 },
        { { 220, 345 }, -1 },
        { { 120, 345 }, -1 }, // card 7 does not exist
        { { -1, 5 }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (grid.indexAt (c.point), c.card) << c.point.toString();
}

TEST_F (GridTest, AGridTooNarrowForCardsHitsNothing)
{
    // At 22 pixels the two gaps leave at most 2 pixels for three cards, so no card has a positive
    // side and nothing can be hit.
    grid.setSize (22, 700);
    EXPECT_LE (grid.cardSide(), 0);
    EXPECT_EQ (grid.indexAt ({ 0, 0 }), -1);

    grid.setSize (320, 700);
    // With no tones, even a point inside where card 0 would stand hits nothing.
    grid.tones.clear();
    EXPECT_EQ (grid.indexAt ({ 5, 5 }), -1);
}

TEST_F (GridTest, ThePointerMarksTheCardUnderItAndAClickPicksACopyOfIt)
{
    juce::Array<int> picked;
    grid.onPick = [&] (const t3k::Tone& tone)
    { picked.add (tone.id); };

    // Hover follows indexAt: a gap clears it just as leaving the grid does.
    grid.mouseMove (mouseAt (grid, { 120, 180 }));
    EXPECT_EQ (grid.hovered, 4);
    grid.mouseMove (mouseAt (grid, { 105, 180 })); // the gap between cards
    EXPECT_EQ (grid.hovered, -1);
    grid.mouseMove (mouseAt (grid, { 5, 5 }));
    EXPECT_EQ (grid.hovered, 0);
    grid.mouseExit (mouseAt (grid, { 5, 5 }));
    EXPECT_EQ (grid.hovered, -1);

    // The gap click is dropped, (230, 10) is card 2 and (10, 345) is card 6, so the picked ids are
    // the tones numbered 3 and 7.
    grid.mouseUp (mouseAt (grid, { 105, 180 })); // between cards
    grid.mouseUp (mouseAt (grid, { 230, 10 }));
    grid.mouseUp (mouseAt (grid, { 10, 345 }));
    EXPECT_EQ (picked, juce::Array<int> ({ 3, 7 }));

    grid.onPick = nullptr;
    // With onPick cleared a click on a card must not crash.
    grid.mouseUp (mouseAt (grid, { 10, 10 })); // nobody listens: nothing happens
}

TEST_F (GridTest, AnEmptyGridShowsItsMessageAndCardsShowTheirColours)
{
    // Each call takes a fresh snapshot, so it reflects the grid's current state.
    const auto pixel = [this] (int x, int y)
    { return grid.createComponentSnapshot (grid.getLocalBounds()).getPixelAt (x, y); };

    grid.hovered = 1;
    // Card 0 plain, card 1 hovered: the strip below the picture shows the card's own fill.
    EXPECT_EQ (pixel (3, 100), juce::Colour (0xff0a2147));
    EXPECT_EQ (pixel (113, 100), juce::Colour (0xff12386e));
    // Gaps are left unpainted, so the snapshot stays fully transparent there.
    EXPECT_EQ (pixel (105, 100).getAlpha(), 0); // the gap

    grid.tones.clear();
    grid.message = "Diese Liste ist leer.";
    const auto snapshot = grid.createComponentSnapshot (grid.getLocalBounds());
    bool text = false;

    // Scans a band near the top for any painted pixel, which shows the message is drawn once there
    // are no cards.
    for (int y = 20; y < 40 && ! text; ++y)
        for (int x = 16; x < 304 && ! text; ++x)
            text = snapshot.getPixelAt (x, y).getAlpha() > 0;

    EXPECT_TRUE (text);
}

//==============================================================================
class DetailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        detail.tone = toneNumbered (42);
        // An http address so the page button has something valid to open.
        detail.tone.url = "https://example.org/t/42";
        detail.setSize (400, 600);
    }

    // First: the detail translates its buttons when it is made.
    struct German
    {
        // Members are built in declaration order, so this runs before detail below is constructed
        // and its button texts come out German.
        German() { i18n::setLanguage ("de"); }
    } german;

    KragmoorProcessor processor;
    Tone3000Panel::Detail detail { nullptr, &processor };
};

TEST_F (DetailTest, TheHeaderFollowsTheDescription)
{
    // An empty or whitespace-only description adds nothing to the 242-pixel header, while one line
    // adds a little over 12 pixels. Longer text and a narrower width add more.
    EXPECT_EQ (detail.headerHeight (400), 242);
    detail.tone.description = " \n\t ";
    EXPECT_EQ (detail.headerHeight (400), 242);

    detail.tone.description = "A bright plexi.";
    const auto oneLine = detail.headerHeight (400);
    EXPECT_GT (oneLine, 254);
    EXPECT_LT (oneLine, 254 + 30);

    detail.tone.description = juce::String::repeatedString ("word ", 100);
    EXPECT_GT (detail.headerHeight (400), oneLine + 40);
    EXPECT_GT (detail.headerHeight (200), detail.headerHeight (400));
}

TEST_F (DetailTest, ALongDescriptionIsCutAfterSevenHundredCharacters)
{
    // After trimming, the text is 695 a's, five spaces and six b's (706 characters). Cutting at
    // 700 leaves the a's and the spaces, and the spaces do not appear before the ellipsis.
    detail.tone.description = "  " + juce::String::repeatedString ("a", 695) + "     bbbbbb";
    EXPECT_EQ (detail.descriptionText(), juce::String::repeatedString ("a", 695) + utf8 ("…"));

    // Trimmed to exactly 700 characters, nothing is cut and no ellipsis is added.
    detail.tone.description = juce::String::repeatedString ("c", 700) + "  ";
    EXPECT_EQ (detail.descriptionText(), juce::String::repeatedString ("c", 700));

    // One character over the limit is enough to cut and append the ellipsis.
    detail.tone.description = juce::String::repeatedString ("d", 701);
    EXPECT_EQ (detail.descriptionText(), juce::String::repeatedString ("d", 700) + utf8 ("…"));
}

TEST_F (DetailTest, RowsAreTwentyEightPixelsHighThirtyApart)
{
    for (int id : { 1, 2, 3 })
        detail.models.add ({ id, "Model " + juce::String (id), {}, {} });

    const struct
    {
        juce::Point<int> point;
        int row;
    } cases[] = {
        { { 0, 242 }, 0 },
        { { 399, 269 }, 0 },
        { { 10, 270 }, -1 },
        { { 10, 272 }, 1 },
        { { 10, 329 }, 2 },
        { { 10, 331 }, -1 },
        { { 10, 332 }, -1 },
        { { 400, 250 }, -1 },
        { { -1, 250 }, -1 },
        { { 10, 241 }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detail.rowAt (c.point), c.row) << c.point.toString();

    detail.mouseMove (mouseAt (detail, { 10, 280 }));
    EXPECT_EQ (detail.hoveredRow, 1);
    detail.mouseExit (mouseAt (detail, { 10, 280 }));
    EXPECT_EQ (detail.hoveredRow, -1);

    juce::Array<int> picked;
    detail.onPick = [&] (const t3k::Model& model)
    { picked.add (model.id); };
    detail.loadingRow = 2;
    detail.mouseUp (mouseAt (detail, { 10, 320 })); // a loading row can be picked again
    detail.mouseUp (mouseAt (detail, { 10, 271 }));
    // The click at 320 picks model 3 although row 2 is loading, and the click at 271 falls in a
    // gap.
    EXPECT_EQ (picked, juce::Array<int> ({ 3 }));
}

TEST_F (DetailTest, TheRowOfTheSelectedBlocksFileIsMarkedEvenUnderThePointer)
{
    for (int id : { 1, 2, 3 })
        detail.models.add ({ id, "Model " + juce::String (id), {}, "1.2 MB" });

    const auto selected = processor.getSelectedBlock();
    ASSERT_GE (selected, 0);

    // The path is upper-cased, yet row 0 still counts as current, so matching a block's file to a
    // row ignores letter case.
    for (auto& block : kgm::AmpEngineTestAccess::blocks (processor.engine))
        if (block.id == selected)
            block.file = t3k::downloadTarget (detail.tone, detail.models[0]).getFullPathName().toUpperCase();

    detail.hoveredRow = 0;
    // Samples the middle of each row, 14 pixels below its top.
    const auto rowColour = [this] (int row)
    { return detail.createComponentSnapshot (detail.getLocalBounds()).getPixelAt (3, 242 + 30 * row + 14); };

    // Row 0 is hovered and current at once, and the current colour wins.
    EXPECT_TRUE (closeTo (rowColour (0), juce::Colour (0x592aa7ff))) << rowColour (0).toString(); // current, not hover

    detail.hoveredRow = 1;
    EXPECT_TRUE (closeTo (rowColour (1), juce::Colour (0xff12386e))) << rowColour (1).toString();
    EXPECT_TRUE (closeTo (rowColour (2), juce::Colour (0xb20a2147))) << rowColour (2).toString();

    // No selected block: no row is current.
    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    EXPECT_TRUE (closeTo (rowColour (0), juce::Colour (0xb20a2147))) << rowColour (0).toString();
}

TEST_F (DetailTest, ThePageButtonOpensOnlyWebAddresses)
{
    const struct
    {
        const char* url;
        bool opened;
    } cases[] = {
        { "https://example.org/t/42", true },
        { "http://example.org/t/43", true },
        { "", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "https://example.org/a b", false },
    };

    for (const auto& c : cases)
    {
        // A fresh stub for each case, so each check sees only that case's opened addresses.
        t3ktest::BrowserStub browser;
        detail.tone.url = c.url;
        paneltest::click (detail.pageButton);
        EXPECT_EQ (browser.openedAddresses(), c.opened ? juce::StringArray (c.url) : juce::StringArray()) << c.url;
    }
}

TEST_F (DetailTest, TheBackButtonCallsBackAndBothButtonsSitAtTheTop)
{
    int backs = 0;
    // Clicking before onBack is set must do nothing, so only the second click counts.
    paneltest::click (detail.backButton);
    detail.onBack = [&]
    { ++backs; };
    paneltest::click (detail.backButton);
    EXPECT_EQ (backs, 1);

    // Back sits at the top left and the page button at the top right, both 26 pixels high.
    EXPECT_EQ (detail.backButton.getBounds(), juce::Rectangle<int> (0, 0, 100, 26));
    EXPECT_EQ (detail.pageButton.getBounds(), juce::Rectangle<int> (230, 0, 170, 26));
    EXPECT_EQ (detail.backButton.getButtonText(), utf8 ("← Zurück"));
    EXPECT_EQ (detail.pageButton.getButtonText(), i18n::tr ("Auf TONE3000 ansehen"));
}
} // namespace
