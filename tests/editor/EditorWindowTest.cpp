/*
 * Checks how the editor window sizes, scales and lays itself out, and how it stays bound to the
 * processor, through the fixture's processor and editor. Each column state has a design width
 * (1240 closed, 1570 with the files column, 1840 with the TONE3000 column) over a design height of
 * 820. The content keeps those design bounds and is scaled as a whole to the window, while the
 * constrainer takes its limits from EditorSizeRules for the design width and the display. Tests
 * set the view through processor.editView before openEditor, and move between column states with
 * showColumn. The helpers in the anonymous namespaces check the same rules after every step.
 */
#include "EditorTestSupport.h"
#include "editor/EditorSizeRules.h"

#include "tone3000/CaptureInfo.h"

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
using EditorWindowTest = EditorTest;

namespace
{
// The x scale of the component's affine transform. The content keeps its 1240x820 design bounds
// and is drawn at this factor, so a window 930 wide over the closed design reads 0.75.
float scaleOf (juce::Component& component)
{
    return component.getTransform().mat00;
}
} // namespace

// One column state as the window opens at scale 1, with the width limits its constrainer should
// have. The cases show the lower limit as three quarters of the design in whole pixels (1177 for
// the 1570 design, whose three quarters is 1177.5) and the upper one as twice the design.
struct ColumnCase
{
    // Whether the view asks for the column when the window opens.
    bool open;
    // The column's tab: 0 for files and 1 for TONE3000, as the panel checks at the end of the test
    // read it.
    int tab;
    // The design width of that state, which is also the window's width at scale 1.
    int width;
    int minimumWidth;
    int maximumWidth;
};

// Parameterised over ColumnCase, on the fixture's 3840x2160 screen, which holds every design at
// twice its size.
class EditorColumnTest : public EditorTest
    , public ::testing::WithParamInterface<ColumnCase>
{
};

TEST_P (EditorColumnTest, OpensAtTheDesignSizeWithItsLimits)
{
    const auto& expected = GetParam();
    // The view is set before the window exists, because the window reads the column state when it
    // is built.
    processor.editView ([&] (auto& view)
                        { view.browser = expected.open; view.browserTab = expected.tab; });

    auto& window = openEditor();
    EXPECT_EQ (window.getWidth(), expected.width);
    // The height does not depend on the column, since every design is 820 high.
    EXPECT_EQ (window.getHeight(), 820);
    EXPECT_FLOAT_EQ (scaleOf (Access::content (window)), 1.0f);

    auto* limits = window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), expected.minimumWidth);
    EXPECT_EQ (limits->getMaximumWidth(), expected.maximumWidth);
    EXPECT_EQ (limits->getMinimumHeight(), 615);
    EXPECT_EQ (limits->getMaximumHeight(), 1640);
    // A ratio of design width to 820 keeps resizing uniform, so the height always follows the
    // width at the same scale.
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), expected.width / 820.0);
    EXPECT_TRUE (window.isResizable());

    // Only the panel of the shown tab is created; the other pointer stays null.
    EXPECT_EQ (Access::files (window) != nullptr, expected.open && expected.tab == 0);
    EXPECT_EQ (Access::catalogue (window) != nullptr, expected.open && expected.tab == 1);
    // The tab buttons show whenever the column is open, whichever tab is chosen.
    EXPECT_EQ (Access::filesTab (window).isVisible(), expected.open);
    EXPECT_EQ (Access::browserButton (window).getToggleState(), expected.open);
}

// Both closed cases give the same sizes, because a closed column ignores the stored tab.
INSTANTIATE_TEST_SUITE_P (Columns,
                          EditorColumnTest,
                          ::testing::Values (ColumnCase { false, 0, 1240, 930, 2480 },
                                             ColumnCase { false, 1, 1240, 930, 2480 },
                                             ColumnCase { true, 0, 1570, 1177, 3140 },
                                             ColumnCase { true, 1, 1840, 1380, 3680 }));

TEST_F (EditorWindowTest, ScalesTheWholeDesignToTheWindowWidth)
{
    auto& window = openEditor();

    // The smallest size the closed design allows: 1240 * 0.75 = 930 and 820 * 0.75 = 615.
    window.setSize (930, 615);
    EXPECT_FLOAT_EQ (scaleOf (Access::content (window)), 0.75f);
    EXPECT_EQ (Access::content (window).getBounds(), juce::Rectangle<int> (0, 0, 1240, 820));

    // The block bar's bottom-right corner lands inside the smallest window.
    const auto corner = window.getLocalPoint (&Access::content (window), juce::Point<float> (1224.0f, 806.0f));
    // Traced through the 0.75 transform: 1224 * 0.75 = 918 and 806 * 0.75 = 604.5, both inside
    // 930x615.
    EXPECT_NEAR (corner.x, 918.0f, 0.01f);
    EXPECT_NEAR (corner.y, 604.5f, 0.01f);
}

TEST_F (EditorWindowTest, OpeningAndClosingTheColumnKeepsTheScale)
{
    auto& window = openEditor();
    // Scale 1.5: 1240 * 1.5 = 1860 and 820 * 1.5 = 1230.
    window.setSize (1860, 1230);

    window.setBrowserOpen (true);
    // The files column is added at the current scale: 1570 * 1.5 = 2355, while the height stays
    // 1230.
    EXPECT_EQ (window.getWidth(), 2355);
    EXPECT_EQ (window.getHeight(), 1230);
    EXPECT_FLOAT_EQ (scaleOf (Access::content (window)), 1.5f);
    EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), 1177);

    // The tab changes in the view alone; the second setBrowserOpen (true) reads it and switches
    // the open column over.
    processor.editView ([&] (auto& view)
                        { view.browserTab = 1; });
    window.setBrowserOpen (true);
    // 1840 * 1.5 = 2760. The files panel is destroyed when the column switches to the TONE3000
    // tab.
    EXPECT_EQ (window.getWidth(), 2760);
    EXPECT_EQ (window.getHeight(), 1230);
    EXPECT_NE (Access::catalogue (window), nullptr);
    EXPECT_EQ (Access::files (window), nullptr);

    window.setBrowserOpen (false);
    EXPECT_EQ (window.getWidth(), 1860);
    EXPECT_EQ (window.getHeight(), 1230);
    EXPECT_EQ (Access::catalogue (window), nullptr);
    // Closing clears the view's browser flag but keeps the tab, so reopening shows the TONE3000
    // column again.
    EXPECT_FALSE (processor.getView().browser);
    EXPECT_EQ (processor.getView().browserTab, 1);
}

//==============================================================================
// The window on displays of given sizes.

namespace
{
/** Drags the corner resizer to a size, through the constrainer as the resizer does. */
void dragCorner (KragmoorEditor& window, int width, int height)
{
    // Stretches only the bottom and right edges. The constrainer applies its limits and the aspect
    // ratio, so the resulting bounds can differ from the size asked for.
    window.getConstrainer()->setBoundsForComponent (&window, window.getBounds().withSize (width, height), false, false, true, true);
}

/** The column the window shows now, as the design width it asks for with the column whole. */
int shownDesignWidth (KragmoorEditor& window)
{
    // Derived from which panel exists: the column counts as open when either panel does, and as
    // tab 1 when the catalogue exists. designWidthFor gives the full width of that column, before
    // any narrowing.
    return KragmoorEditor::designWidthFor (Access::files (window) != nullptr || Access::catalogue (window) != nullptr,
                                           Access::catalogue (window) != nullptr ? 1 : 0);
}

/** The width of a window of a design that wide at the smallest scale. */
int smallestWidthOf (int designWidth)
{
    // Built on a display of one pixel, so the rules' minimum is the width at their smallest scale.
    // That minimum is the value compared with real displays below.
    return EditorSizeRules (designWidth, 820, 1, 1).getMinimumWidth();
}

/** The design width is the column's; the TONE3000 column is narrower only on a display too
    narrow for it at the smallest scale, and then as wide as still fits. */
void expectTheColumnsWidth (KragmoorEditor& window, juce::Rectangle<int> display, const juce::String& step)
{
    // The width of the shown column, compared with the design width the window actually uses,
    // which may be narrower.
    const int wholeWidth = shownDesignWidth (window);
    const int designWidth = window.designWidth();

    // Whether a design that wide fits the display at the smallest scale, in whole pixels no
    // narrower than that scale makes it.
    const auto fitsAtTheSmallestScale = [&display] (int width)
    { return smallestWidthOf (width) <= display.getWidth() && smallestWidthOf (width) >= EditorSizeRules::smallestScale * width - 1.0e-9; };

    // Only the TONE3000 column narrows. With the files column or none, the design width must equal
    // the full one.
    if (Access::catalogue (window) != nullptr && ! fitsAtTheSmallestScale (wholeWidth))
    {
        EXPECT_LT (designWidth, wholeWidth) << step;
        EXPECT_GE (designWidth, 1240 + KragmoorEditor::narrowestCatalogueColumn) << step;
        EXPECT_TRUE (fitsAtTheSmallestScale (designWidth)) << step;
        // Every width between the narrowed and the full one must fail to fit, so the window takes
        // the widest column that still fits.
        for (int wider = designWidth + 1; wider < wholeWidth; ++wider)
            EXPECT_FALSE (fitsAtTheSmallestScale (wider)) << step << ": " << wider;
    }
    else
    {
        EXPECT_EQ (designWidth, wholeWidth) << step;
    }
}

/** The limits, the aspect ratio and the size are those of the column shown and the display;
    the whole window lies within the display (every display here holds the design at its
    smallest scale, the TONE3000 column narrowed where it must be). */
void expectFitsItsColumnAndDisplay (KragmoorEditor& window, juce::Rectangle<int> display, const juce::String& step)
{
    // Runs first, because everything after it derives from window.designWidth(), which this check
    // has just validated.
    expectTheColumnsWidth (window, display, step);
    const int designWidth = window.designWidth();

    // The rules are built from the narrowed design width and the display, so the expected limits
    // are exactly those the window should have given itself.
    const EditorSizeRules rules (designWidth, 820, display.getWidth(), display.getHeight());
    auto* limits = window.getConstrainer();
    EXPECT_EQ (limits->getMinimumWidth(), rules.getMinimumWidth()) << step;
    EXPECT_EQ (limits->getMinimumHeight(), rules.getMinimumHeight()) << step;
    EXPECT_EQ (limits->getMaximumWidth(), rules.getMaximumWidth()) << step;
    EXPECT_EQ (limits->getMaximumHeight(), rules.getMaximumHeight()) << step;
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), designWidth / 820.0) << step;

    EXPECT_TRUE (rules.allows (window.getWidth(), window.getHeight())) << step << ": " << window.getBounds().toString();
    // One side is rounded from the other, so the height may differ from the exact ratio by up to a
    // pixel.
    EXPECT_NEAR (window.getHeight(), window.getWidth() * 820.0 / designWidth, 1.0) << step << ": " << window.getBounds().toString();
    // The scale follows the width, not the height, so it is compared with width over design width.
    EXPECT_FLOAT_EQ (scaleOf (Access::content (window)), (float) window.getWidth() / (float) designWidth) << step;

    // Only the size is compared, not the position, because some displays here start at x 48 or
    // 1366.
    EXPECT_LE (window.getWidth(), display.getWidth()) << step << ": " << window.getBounds().toString();
    EXPECT_LE (window.getHeight(), display.getHeight()) << step << ": " << window.getBounds().toString();
}

/** The window at its lower limits on the display: at the lower height and as wide as the
    aspect ratio makes that (the width limit, or the pixel above it where the ratio rounds up). */
void expectSmallest (KragmoorEditor& window, juce::Rectangle<int> display, const juce::String& step)
{
    const EditorSizeRules rules (window.designWidth(), 820, display.getWidth(), display.getHeight());
    // The height lands exactly on the lower limit. The width comes from it through the ratio and
    // can round one pixel above its own limit.
    EXPECT_EQ (window.getHeight(), rules.getMinimumHeight()) << step;
    EXPECT_GE (window.getWidth(), rules.getMinimumWidth()) << step;
    EXPECT_LE (window.getWidth(), rules.getMinimumWidth() + 1) << step;
}

void showColumn (KragmoorProcessor& processor, KragmoorEditor& window, int column)
{
    // A negative column closes the column and leaves the stored tab as it is.
    if (column < 0)
    {
        window.setBrowserOpen (false);
        return;
    }

    // The tab goes into the view before the column opens, because setBrowserOpen reads it from
    // there.
    processor.editView ([column] (auto& view)
                        { view.browserTab = column; });
    window.setBrowserOpen (true);
}
} // namespace

// One display size with one column state, the window's size as it opens there, and the upper
// limits of its constrainer.
struct DisplayCase
{
    // The display's size; the display always starts at the origin.
    int displayWidth, displayHeight;
    int column; // -1 closed, 0 files, 1 TONE3000
    // The window's expected size as it opens.
    int width, height;
    // The constrainer's expected upper limits on that display.
    int maximumWidth, maximumHeight;
};

// Gives failure messages a readable name for the case instead of the raw bytes of the struct.
void PrintTo (const DisplayCase& c, std::ostream* out)
{
    *out << "column " << c.column << " on " << c.displayWidth << "x" << c.displayHeight;
}

class EditorDisplayTest : public EditorTest
    , public ::testing::WithParamInterface<DisplayCase>
{
};

TEST_P (EditorDisplayTest, OpensAtTheDesignSizeWhereItFitsElseAsLargeAsFits)
{
    const auto& expected = GetParam();
    // This display override is declared after the fixture's, and replaces the fixture's large
    // screen for this test.
    const ScreenArea::ScopedOverride display ({ { 0, 0, expected.displayWidth, expected.displayHeight } });
    processor.editView ([&] (auto& view)
                        {
                            view.browser = expected.column >= 0;
                            // A closed column still stores tab 0, so the jmax keeps that case's -1
                            // out of the view.
                            view.browserTab = juce::jmax (0, expected.column); });

    auto& window = openEditor();
    EXPECT_EQ (window.getWidth(), expected.width);
    EXPECT_EQ (window.getHeight(), expected.height);
    // On 2560x1440 with the column closed, the height limits: 1440 * 1240 / 820 = 2177.6, so 2177
    // wide. With the files column the width limits instead: 2560 * 820 / 1570 = 1337.1, so 1337
    // high.
    EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), expected.maximumWidth);
    EXPECT_EQ (window.getConstrainer()->getMaximumHeight(), expected.maximumHeight);
    expectFitsItsColumnAndDisplay (window, { 0, 0, expected.displayWidth, expected.displayHeight }, "opened");
}

// Upper limits: the largest size of the column's aspect ratio within the display, at most
// twice the design; a display smaller than the lower limits holds the window at the one size
// of that ratio that fits it (its height, and the width rounded from it).
INSTANTIATE_TEST_SUITE_P (Displays,
                          EditorDisplayTest,
                          ::testing::Values (DisplayCase { 2560, 1440, -1, 1240, 820, 2177, 1440 },
                                             DisplayCase { 2560, 1440, 0, 1570, 820, 2560, 1337 },
                                             DisplayCase { 2560, 1440, 1, 1840, 820, 2560, 1140 },
                                             DisplayCase { 1600, 1000, -1, 1240, 820, 1512, 1000 },
                                             DisplayCase { 1600, 1000, 0, 1570, 820, 1600, 835 },
                                             DisplayCase { 1600, 1000, 1, 1600, 713, 1600, 713 },
                                             DisplayCase { 1366, 768, -1, 1161, 768, 1161, 768 },
                                             DisplayCase { 1366, 768, 0, 1365, 713, 1366, 713 },
                                             DisplayCase { 1366, 768, 1, 1364, 608, 1364, 608 },
                                             DisplayCase { 1280, 720, -1, 1088, 719, 1088, 720 },
                                             DisplayCase { 1280, 720, 0, 1279, 668, 1280, 668 },
                                             DisplayCase { 1280, 720, 1, 1279, 570, 1279, 570 },
                                             DisplayCase { 1024, 600, -1, 907, 600, 907, 600 },
                                             DisplayCase { 1024, 600, 0, 1022, 534, 1022, 534 },
                                             DisplayCase { 1024, 600, 1, 1023, 456, 1023, 456 }));

TEST_F (EditorWindowTest, TheColumnKeepsTheScaleWhereTheWindowFitsAndLowersItWhereItWouldNot)
{
    const juce::Rectangle<int> display (0, 0, 1600, 1000);
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& window = openEditor();
    // Slightly above scale 1: 1248 / 1240 = 1.0065.
    window.setSize (1248, 825);

    showColumn (processor, window, 0);
    // The files column is added at that scale: 1570 * 1248 / 1240 = 1580.1, so 1580 wide, while
    // the height stays 825.
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1580, 825));

    // 1852 pixels would not fit: the largest scale that does.
    showColumn (processor, window, 1);
    // 1600 * 820 / 1840 = 713.0: the full display width, at a scale lower than the window had.
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1600, 713));
    expectFitsItsColumnAndDisplay (window, display, "TONE3000");

    // Closed, or back on the files tab, the window returns to the scale it had before.
    showColumn (processor, window, -1);
    // The window remembers the scale it had before the column lowered it, and returns to that
    // scale rather than to the lowered one.
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1248, 825));
    expectFitsItsColumnAndDisplay (window, display, "closed");

    showColumn (processor, window, 1);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1600, 713));
    showColumn (processor, window, 0);
    // The files column fits at the remembered scale again, so it returns to 1580x825, not to the
    // lowered scale.
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1580, 825));
    expectFitsItsColumnAndDisplay (window, display, "files");
}

TEST_F (EditorWindowTest, AfterTheCornerWasDraggedTheColumnKeepsTheNewScale)
{
    const juce::Rectangle<int> display (0, 0, 1600, 1000);
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& window = openEditor();

    showColumn (processor, window, 1);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1600, 713));

    // The player made the lowered window smaller still: that is the scale to keep now.
    dragCorner (window, 1472, 656);
    // Both sides are 0.8 of the TONE3000 design: 1840 * 0.8 = 1472 and 820 * 0.8 = 656.
    ASSERT_EQ (window.getBounds(), juce::Rectangle<int> (1472, 656));
    showColumn (processor, window, -1);
    // A drag replaces the remembered scale: 1240 * 0.8 = 992 at the same height.
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (992, 656));
}

TEST_F (EditorWindowTest, OnASmallScreenClosingTheColumnReturnsToTheScaleBeforeIt)
{
    const juce::Rectangle<int> display (0, 0, 1024, 600);
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& window = openEditor();
    // 600 * 1240 / 820 = 907.3: the closed design at full height is narrower than the display.
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (907, 600));

    showColumn (processor, window, 1);
    // Both columns lower the scale below the closed one, to about 0.556 here and 534 / 820 = 0.651
    // with the files column.
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1023, 456));
    showColumn (processor, window, 0);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1022, 534));
    showColumn (processor, window, -1);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (907, 600));
}

TEST_F (EditorWindowTest, BesideADockOnANetbookTheTone3000ColumnGivesWayInsteadOfTheScreen)
{
    // 1024 x 600 less a dock of 48 pixels, at the left or the right: 0.55 of the 1840-pixel
    // design (1012) would not fit 976; the column narrows to 534 (0.55 * 1774 = 975.7).
    for (const auto workArea : { juce::Rectangle<int> (48, 0, 976, 600), juce::Rectangle<int> (0, 0, 976, 600) })
    {
        const ScreenArea::ScopedOverride netbook ({ workArea });
        // The window is rebuilt under each work area, so that it opens there rather than keeping
        // its size from the previous one.
        editor.reset();
        processor.editView ([] (auto& view)
                            { view.browser = false; });
        auto& window = openEditor();
        const auto closed = window.getBounds();
        EXPECT_EQ (closed, juce::Rectangle<int> (907, 600)) << workArea.toString();

        for (const int column : { 0, 1, -1, 1, 0 })
        {
            const auto step = workArea.toString() + ", column " + juce::String (column);
            showColumn (processor, window, column);
            expectFitsItsColumnAndDisplay (window, workArea, step);

            if (column == 1)
            {
                // The narrowed design is the 1240 main part plus a 534-pixel column.
                EXPECT_EQ (window.designWidth(), 1774) << step;
                // 976 * 820 / 1774 = 451.1, so 451 high, filling the work area's width.
                EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (976, 451)) << step;
                EXPECT_FLOAT_EQ (scaleOf (Access::content (window)), 976.0f / 1774.0f) << step;

                // The column's tabs and panel and the window's right part laid out in it.
                const int c = 534;
                // The panel is c - 24 = 510 wide, and each tab takes half of it less a 6-pixel
                // gap: (510 - 6) / 2 = 252, and the second tab starts at 16 + 252 + 6 = 274.
                EXPECT_EQ (Access::catalogueTab (window).getBounds(), juce::Rectangle<int> (274, 110, 252, 28)) << step;
                ASSERT_NE (Access::catalogue (window), nullptr);
                EXPECT_EQ (Access::catalogue (window)->getBounds(), juce::Rectangle<int> (16, 144, c - 24, 662)) << step;
                // Everything right of the column moves left with it, starting at c + 16 = 550.
                EXPECT_EQ (Access::bar (window).getBounds(), juce::Rectangle<int> (c + 16, 110, 1208, 156)) << step;
                EXPECT_EQ (Access::content (window).bottomFrame, juce::Rectangle<int> (c + 16, 750, 1208, 56)) << step;
                // The content still has design bounds, 1774 wide, so the narrowing changes the
                // design and not just the scale.
                EXPECT_EQ (Access::content (window).getBounds(), juce::Rectangle<int> (0, 0, 1774, 820)) << step;
            }
        }

        // Closed again at the scale it had.
        showColumn (processor, window, -1);
        EXPECT_EQ (window.getBounds(), closed) << workArea.toString();
    }
}

TEST_F (EditorWindowTest, TheTone3000ColumnWidensAgainWhenTheDockGoes)
{
    // Held in a unique_ptr so that the test can drop this override while the window is open.
    auto netbook = std::make_unique<ScreenArea::ScopedOverride> (std::vector<juce::Rectangle<int>> { { 48, 0, 976, 600 } });
    processor.editView ([] (auto& view)
                        { view.browser = true; view.browserTab = 1; });
    auto& window = openEditor();
    ASSERT_EQ (window.designWidth(), 1774);
    ASSERT_EQ (window.getBounds(), juce::Rectangle<int> (976, 451));

    // The dock goes: the whole screen is the work area, and the window finds it on its own.
    netbook.reset();
    const ScreenArea::ScopedOverride wholeScreen ({ { 0, 0, 1024, 600 } });
    // Nothing here tells the window that the area changed: it has to notice through the message
    // loop, within five seconds.
    EXPECT_TRUE (pumpUntil ([&window]
                            { return window.designWidth() == 1840; },
                            5000));
    expectFitsItsColumnAndDisplay (window, { 0, 0, 1024, 600 }, "without the dock");
    // At full width the column's panel is 600 - 24 = 576 wide again.
    EXPECT_EQ (Access::catalogue (window)->getBounds(), juce::Rectangle<int> (16, 144, 576, 662));
    EXPECT_EQ (Access::content (window).getBounds(), juce::Rectangle<int> (0, 0, 1840, 820));

    // A dock that comes narrows it again.
    const ScreenArea::ScopedOverride dockAtTheRight ({ { 0, 0, 976, 600 } });
    // The newer override is the one in force, so the work area shrinks to 976 and the column
    // narrows back to 534.
    EXPECT_TRUE (pumpUntil ([&window]
                            { return window.designWidth() == 1774; },
                            5000));
    expectFitsItsColumnAndDisplay (window, { 0, 0, 976, 600 }, "with a dock at the right");
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (976, 451));
}

//==============================================================================
class EditorCornerTest : public EditorTest
    , public ::testing::WithParamInterface<juce::Rectangle<int>>
{
};

TEST_P (EditorCornerTest, TheCornerResizerStaysWithinTheDisplayAndAboveTheLowerLimits)
{
    const auto display = GetParam();
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& window = openEditor();

    // Every column state is checked on the same window, so each one starts from wherever the
    // previous drags left it.
    for (const int column : { -1, 0, 1 })
    {
        showColumn (processor, window, column);
        expectFitsItsColumnAndDisplay (window, display, juce::String (column) + " shown");

        // Sizes above the upper limits, far beyond them, too wide, too tall, below the lower
        // limits and in between. The last one lies below every lower limit.
        const juce::Point<int> drags[] = { { 1605, 1120 }, { 4000, 3000 }, { 2400, 700 }, { 900, 1400 }, { 800, 500 }, { 1300, 900 }, { 300, 200 } };
        for (const auto drag : drags)
        {
            dragCorner (window, drag.x, drag.y);
            expectFitsItsColumnAndDisplay (window, display, juce::String (column) + " dragged to " + drag.toString());
        }

        // The last drag went below the lower limits: the window stops at them, scaled.
        expectSmallest (window, display, juce::String (column));
        const EditorSizeRules rules (window.designWidth(), 820, display.getWidth(), display.getHeight());
        // Where the display holds three quarters of the design, the lower limit is that scale.
        // Otherwise it is the minimum height over 820. The tolerance allows for rounding to whole
        // pixels.
        EXPECT_NEAR (scaleOf (Access::content (window)), juce::jmin (0.75, rules.getMinimumHeight() / 820.0), 0.002) << column;
        // However small the display, the scale never goes below the rules' smallest scale.
        EXPECT_GE (scaleOf (Access::content (window)), EditorSizeRules::smallestScale - 0.001) << column;
    }
}

// displayTestName turns each rectangle into the test's name, and the 1366-origin display gets the
// offset in its name.
INSTANTIATE_TEST_SUITE_P (Displays,
                          EditorCornerTest,
                          ::testing::Values (juce::Rectangle<int> (0, 0, 1600, 1000),
                                             juce::Rectangle<int> (0, 0, 1366, 768),
                                             juce::Rectangle<int> (0, 0, 1280, 720),
                                             juce::Rectangle<int> (0, 0, 1024, 600),
                                             juce::Rectangle<int> (1366, 0, 1280, 720),
                                             // A netbook with a dock of 48 pixels at its left or right.
                                             juce::Rectangle<int> (48, 0, 976, 600),
                                             juce::Rectangle<int> (0, 0, 976, 600)),
                          displayTestName);

TEST_F (EditorWindowTest, EverySequenceOfColumnsKeepsTheLimitsOfTheColumnShown)
{
    // A display that holds every column at scale 1 but not the TONE3000 column at the largest
    // sizes.
    const juce::Rectangle<int> display (0, 0, 1600, 1000);
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& window = openEditor();

    // Every sequence of three column states, each from the smallest, the largest and the
    // design's size, with the corner dragged far below the lower limits after each step.
    for (int sequence = 0; sequence < 27; ++sequence)
    {
        // Each sequence starts from three sizes: the smallest, the largest the constrainer allows,
        // and the design size of the current column.
        for (const int start : { 0, 1, 2 })
        {
            if (start == 0)
                dragCorner (window, 300, 200);
            else if (start == 1)
                dragCorner (window, 5000, 5000);
            else
                window.setSize (window.designWidth(), 820);

            // The sequence number is read as three base-3 digits, least significant first.
            for (int step = 0, code = sequence; step < 3; ++step, code /= 3)
            {
                // Digits 0, 1 and 2 map to closed, files and TONE3000. Sequence 5 has digits 2, 1,
                // 0, so it shows TONE3000, then files, then closed.
                const int column = code % 3 - 1;
                const auto name = "sequence " + juce::String (sequence) + " from " + juce::String (start) + ", step " + juce::String (step);
                showColumn (processor, window, column);
                expectFitsItsColumnAndDisplay (window, display, name);

                // Saved, then restored after the drags, so that the next step starts from the size
                // the column chose and not from the smallest.
                const auto size = window.getBounds();
                for (const juce::Point<int> drag : { juce::Point<int> (800, 500), juce::Point<int> (300, 200) })
                {
                    dragCorner (window, drag.x, drag.y);
                    expectSmallest (window, display, name + ", dragged to " + drag.toString());
                }

                window.setSize (size.getWidth(), size.getHeight());
            }
        }
    }
}

TEST_F (EditorWindowTest, RandomColumnsAndDragsOnDisplaysOfEverySize)
{
    // A fixed seed, so every run makes the same 60 steps on each display.
    juce::Random random (18);

    for (const auto display : { juce::Rectangle<int> (0, 0, 1600, 1000), juce::Rectangle<int> (0, 0, 1366, 768), juce::Rectangle<int> (0, 0, 1280, 720), juce::Rectangle<int> (0, 0, 1024, 600), juce::Rectangle<int> (48, 0, 976, 600), juce::Rectangle<int> (0, 0, 2560, 1440) })
    {
        const ScreenArea::ScopedOverride screenOfThisTest ({ display });
        // The window is rebuilt, closed, under each display, so its opening size is checked there
        // as well.
        editor.reset();
        processor.editView ([] (auto& view)
                            { view.browser = false; });
        auto& window = openEditor();
        expectFitsItsColumnAndDisplay (window, display, "opened on " + display.toString());

        for (int step = 0; step < 60; ++step)
        {
            const int action = random.nextInt (5);
            const auto name = display.toString() + " step " + juce::String (step) + " action " + juce::String (action);

            // Actions 0 to 2 show a column state, 3 drags to a random size of 200 to 4199 by 150
            // to 2449, and 4 toggles the column.
            if (action < 3)
                showColumn (processor, window, action - 1);
            else if (action == 3)
                dragCorner (window, 200 + random.nextInt (4000), 150 + random.nextInt (2300));
            else
                window.setBrowserOpen (Access::files (window) == nullptr && Access::catalogue (window) == nullptr);

            expectFitsItsColumnAndDisplay (window, display, name);
        }
    }
}

TEST_F (EditorWindowTest, LaysOutTheColumnAndTheRowsInDesignPixels)
{
    auto& window = openEditor();
    // The files column is 330 design pixels wide: its panel is 330 - 24 = 306, its tabs (306 - 6)
    // / 2 = 150, and the bar starts at 330 + 16 = 346.
    window.setBrowserOpen (true);

    EXPECT_EQ (Access::filesTab (window).getBounds(), juce::Rectangle<int> (16, 110, 150, 28));
    EXPECT_EQ (Access::catalogueTab (window).getBounds(), juce::Rectangle<int> (172, 110, 150, 28));
    ASSERT_NE (Access::files (window), nullptr);
    EXPECT_EQ (Access::files (window)->getBounds(), juce::Rectangle<int> (16, 144, 306, 662));
    // The window's right part keeps its 1208-pixel width beside either column.
    EXPECT_EQ (Access::bar (window).getBounds(), juce::Rectangle<int> (346, 110, 1208, 156));
    EXPECT_EQ (Access::content (window).mainFrame, juce::Rectangle<int> (346, 274, 1208, 468));
    EXPECT_EQ (Access::eq (window).getBounds(), juce::Rectangle<int> (686, 304, 854, 426));
    EXPECT_EQ (Access::fx (window).getBounds(), juce::Rectangle<int> (686, 312, 854, 418));

    processor.editView ([&] (auto& view)
                        { view.browserTab = 1; });
    window.setBrowserOpen (true);
    // The TONE3000 column is 600 wide: panel 576, tabs (576 - 6) / 2 = 285, the second at 16 + 285
    // + 6 = 307.
    EXPECT_EQ (Access::filesTab (window).getBounds(), juce::Rectangle<int> (16, 110, 285, 28));
    EXPECT_EQ (Access::catalogueTab (window).getBounds(), juce::Rectangle<int> (307, 110, 285, 28));
    ASSERT_NE (Access::catalogue (window), nullptr);
    EXPECT_EQ (Access::catalogue (window)->getBounds(), juce::Rectangle<int> (16, 144, 576, 662));
    // The snapshot and the branch row are taken with an eq block on branch B, after the window has
    // been refreshed through updateInfo.
    processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::branchB);
    window.updateInfo();
    snapshot (window, "editor-catalogue");

    // The branch row: the level controls have labels, the balance controls none.
    const int c = 600;
    // Each pair is a knob's x, with c the column's width, and its width. The level knobs are 96
    // wide and the balance knobs 76.
    const std::pair<int, int> expected[] = { { c + 662, 96 }, { c + 762, 76 }, { c + 920, 96 }, { c + 1020, 76 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (Access::branchKnob (window, i).getX(), expected[i].first) << i;
        EXPECT_EQ (Access::branchKnob (window, i).getWidth(), expected[i].second) << i;
    }
    // Each label sits left of its knob: c + 590 + 66 = c + 656, 6 pixels before the knob at c +
    // 662.
    EXPECT_EQ (Access::branchLabel (window, 0).getBounds(), juce::Rectangle<int> (c + 590, 763, 66, 30));
    EXPECT_EQ (Access::branchLabel (window, 2).getBounds(), juce::Rectangle<int> (c + 848, 763, 66, 30));
    EXPECT_TRUE (Access::branchLabel (window, 1).getBounds().isEmpty());
    EXPECT_TRUE (Access::branchLabel (window, 3).getBounds().isEmpty());
    EXPECT_TRUE (Access::branchLabel (window, 1).getText().isEmpty());
}

TEST_F (EditorWindowTest, KnobsAndTogglesAreBoundToTheirParameters)
{
    auto& window = openEditor();

    struct Binding
    {
        juce::Slider* slider;
        const char* parameter;
    };
    // Every slider that is bound to a parameter, with the parameter's id.
    const Binding sliders[] = {
        { &Access::knob (window, 0), "input" },
        { &Access::knob (window, 1), "gate" },
        { &Access::knob (window, 2), "pan" },
        { &Access::knob (window, 3), "limiter" },
        { &Access::knob (window, 4), "output" },
        { &Access::branchKnob (window, 0), "levelA" },
        { &Access::branchKnob (window, 1), "panA" },
        { &Access::branchKnob (window, 2), "levelB" },
        { &Access::branchKnob (window, 3), "panB" },
        { &Access::interfaceSlider (window), "interface" },
    };

    for (const auto& binding : sliders)
    {
        auto* parameter = processor.parameters.getParameter (binding.parameter);
        ASSERT_NE (parameter, nullptr) << binding.parameter;
        const auto range = processor.parameters.getParameterRange (binding.parameter);

        // The slider takes its range from the parameter.
        EXPECT_DOUBLE_EQ (binding.slider->getMinimum(), range.start) << binding.parameter;
        EXPECT_DOUBLE_EQ (binding.slider->getMaximum(), range.end) << binding.parameter;

        // Slider to parameter.
        const auto middle = range.convertFrom0to1 (0.5f);
        binding.slider->setValue (middle, juce::sendNotificationSync);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (binding.parameter)->load(), middle, range.interval) << binding.parameter;

        // Parameter to slider.
        parameter->setValueNotifyingHost (0.25f);
        // A change from the parameter may reach the slider only through the message loop, so the
        // test pumps until it shows.
        pumpUntil ([&]
                   { return std::abs (binding.slider->getValue() - range.convertFrom0to1 (0.25f)) <= range.interval; });
        EXPECT_NEAR (binding.slider->getValue(), range.convertFrom0to1 (0.25f), range.interval) << binding.parameter;
    }

    // Only the input and output knobs are checked for their style.
    for (auto* knob : { &Access::knob (window, 0), &Access::knob (window, 4) })
    {
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob->isTextBoxEditable());
        // The rotary track runs from 1.25 pi to 2.75 pi, a sweep of 1.5 pi, or 270 degrees.
        EXPECT_FLOAT_EQ (knob->getRotaryParameters().startAngleRadians, juce::MathConstants<float>::pi * 1.25f);
        EXPECT_FLOAT_EQ (knob->getRotaryParameters().endAngleRadians, juce::MathConstants<float>::pi * 2.75f);
    }

    auto& normalize = Access::normalizeButton (window);
    // Compared with the state before the click, so the test holds whatever the parameter's default
    // is.
    const bool before = processor.parameters.getRawParameterValue ("normalize")->load() > 0.5f;
    normalize.triggerClick();
    pumpUntil ([&]
               { return (processor.parameters.getRawParameterValue ("normalize")->load() > 0.5f) != before; });
    EXPECT_NE (processor.parameters.getRawParameterValue ("normalize")->load() > 0.5f, before);
    EXPECT_NE (normalize.getToggleState(), before);
}

TEST_F (EditorWindowTest, InterfaceLevelFollowsTheCalibrateToggle)
{
    auto& window = openEditor();
    auto& interfaceLevel = Access::interfaceSlider (window);
    // The interface level is disabled while the calibrate parameter is off, as it is at the start.
    EXPECT_FALSE (interfaceLevel.isEnabled());

    processor.parameters.getParameter ("calibrate")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (pumpUntil ([&]
                            { return interfaceLevel.isEnabled(); }));

    processor.parameters.getParameter ("calibrate")->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (pumpUntil ([&]
                            { return ! interfaceLevel.isEnabled(); }));
}

TEST_F (EditorWindowTest, FollowsTheProcessorAndThePictureNotifier)
{
    auto& window = openEditor();
    const int amp = processor.getSelectedBlock();
    ASSERT_GE (amp, 0);

    // An edit that sends no change message shows after the next picture notification.
    processor.engine.setInputGain (amp, 4.5f);
    pumpMessages (50);
    // Fifty messages pumped and nothing shows yet, so the window keeps its old value until a
    // notification comes.
    EXPECT_DOUBLE_EQ (Access::blockInput (window).getValue(), 0.0);

    // Any picture notification makes the window read the engine again.
    t3k::pictureNotifier().sendChangeMessage();
    EXPECT_TRUE (pumpUntil ([&]
                            { return Access::blockInput (window).getValue() == 4.5; }));

    // The status reaches the window as text together with its error flag.
    processor.setStatus ("Ein Fehler", true);
    EXPECT_TRUE (pumpUntil ([&]
                            { return Access::content (window).statusText == "Ein Fehler"; }));
    EXPECT_TRUE (Access::content (window).statusIsError);
}

TEST_F (EditorWindowTest, CreatedAndDestroyedRepeatedlyLeavesNoListenerBehind)
{
    for (int round = 0; round < 12; ++round)
    {
        // The browser is open in rounds not divisible by 3, the tab alternates, and rounds 1, 5
        // and 9 also open the tuner.
        processor.editView ([&] (auto& view)
                            { view.browser = round % 3 != 0; view.browserTab = round % 2; });

        auto window = std::make_unique<KragmoorEditor> (processor);
        if (round % 4 == 1)
            window->setTunerOpen (true);

        processor.setStatus ("Runde " + juce::String (round), false);
        pumpMessages (5);
        // The window is destroyed while the processor still lives, with messages possibly still
        // pending.
        window.reset();

        // Messages that arrive after the window went must find no listener of it.
        processor.sendChangeMessage();
        i18n::broadcaster().sendChangeMessage();
        t3k::pictureNotifier().sendChangeMessage();
        pumpMessages (5);
    }

    // The test has no expectation of its own: it passes when the sends after each reset reach no
    // destroyed window.
    SUCCEED();
}

TEST_F (EditorWindowTest, TheHostGetsTheEditorFromTheProcessor)
{
    // Closed by default, so the window opens at the closed design's width.
    std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditor());
    ASSERT_NE (dynamic_cast<KragmoorEditor*> (window.get()), nullptr);
    EXPECT_EQ (window->getWidth(), 1240);
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (EditorWindowTest, HeaderTitleBandAndStatusArea)
{
    // A short title gets a band of 208 pixels.
    const auto band = EditorContent::titleBand (100.0f);
    // The left rule starts at 120 and is 46 wide, and the text follows 8 pixels later: 120 + 46 +
    // 8 = 174.
    EXPECT_FLOAT_EQ (band.textX, 174.0f);
    EXPECT_EQ (band.leftRule, juce::Rectangle<float> (120.0f, 66.0f, 46.0f, 1.0f));
    // The right rule starts 8 pixels after the text: 174 + 100 + 8 = 282. In all, 46 + 8 + 100 + 8
    // + 46 = 208.
    EXPECT_EQ (band.rightRule, juce::Rectangle<float> (282.0f, 66.0f, 46.0f, 1.0f));

    const auto wide = EditorContent::titleBand (300.0f);
    // The band still starts at 120, but the rules shrink to 24: 120 + 24 + 8 = 152.
    EXPECT_FLOAT_EQ (wide.textX, 152.0f);
    EXPECT_FLOAT_EQ (wide.leftRule.getWidth(), 24.0f);

    auto& window = openEditor();
    auto& content = Access::content (window);
    EXPECT_NE (content.badge, nullptr);
    EXPECT_EQ (content.chainFrame, juce::Rectangle<int> (16, 110, 1208, 156));
    // The status line leaves the block bar's heading room for its whole German text.
    EXPECT_EQ (EditorContent::statusArea (content.chainFrame), juce::Rectangle<int> (714, 115, 496, 18));
    EXPECT_EQ (content.bottomFrame, juce::Rectangle<int> (16, 750, 1208, 56));
    snapshot (window, "editor");
}

TEST_F (EditorWindowTest, PaintsTheStatusInItsColourAndTheDropHighlight)
{
    auto& window = openEditor();
    auto& content = Access::content (window);
    const auto statusArea = EditorContent::statusArea (content.chainFrame);

    processor.setStatus ("FEHLER FEHLER FEHLER", true);
    pumpUntil ([&]
               { return content.statusIsError; });
    auto image = content.createComponentSnapshot (content.getLocalBounds());
    // More than 20 pixels in the error colour shows that the text is painted in it.
    EXPECT_GT (countPixels (image, statusArea, juce::Colour (0xffff7a6a)), 20);

    processor.setStatus ("NORMAL NORMAL NORMAL", false);
    pumpUntil ([&]
               { return ! content.statusIsError; });
    image = content.createComponentSnapshot (content.getLocalBounds());
    // The normal status must show none of the error colour and some of its own.
    EXPECT_EQ (countPixels (image, statusArea, juce::Colour (0xffff7a6a)), 0);
    EXPECT_GT (countPixels (image, statusArea, juce::Colour (0xffa9bbd6)), 20);

    // The highlight outlines the block-bar frame; the bar itself may cover its inside.
    const juce::Rectangle<int> leftEdge (content.chainFrame.getX() - 4, content.chainFrame.getCentreY() - 10, 2, 20);
    const juce::StringArray files { "/tmp/a.nam" };
    // Before the drag no pixel of the strip has the highlight colour; after it, at least 15 of its
    // 40 pixels do.
    EXPECT_EQ (countPixels (image, leftEdge, juce::Colour (0xff2aa7ff), 30), 0);
    // A file name alone starts the hover; the position lies in the header, away from the frame.
    window.fileDragEnter (files, 10, 10);
    EXPECT_TRUE (content.dropHover);
    image = content.createComponentSnapshot (content.getLocalBounds());
    EXPECT_GE (countPixels (image, leftEdge, juce::Colour (0xff2aa7ff), 30), 15);
    snapshot (window, "editor-drop");

    window.fileDragExit (files);
    EXPECT_FALSE (content.dropHover);
}

TEST_F (EditorWindowTest, NoHeaderTextSitsUnderAControlInAnyLanguage)
{
    struct Column
    {
        bool open;
        int tab;
        const char* name;
    };

    for (auto* language : { "de", "en", "es", "fr" })
    {
        for (const auto column : { Column { false, 0, "" }, Column { true, 0, "-files" }, Column { true, 1, "-catalogue" } })
        {
            // The window goes first, and the language is set while none is open, so the new window
            // is built in that language.
            editor.reset();
            i18n::setLanguage (language);
            // Lets the language change go out before the window opens.
            pumpMessages (1);
            processor.editView ([&] (auto& view)
                                {
                                    view.browser = column.open;
                                    view.browserTab = column.tab;
                                });

            auto& window = openEditor();
            auto& content = Access::content (window);

            // The content's own painting (the texts of the header) without the controls on it.
            juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
            {
                juce::Graphics g (image);
                content.paint (g);
            }

            for (auto* child : content.getChildren())
            {
                // The maker's link lies over the badge, the wordmark and the title on purpose.
                if (! child->isVisible() || child == &Access::makerLink (window) || child->getY() >= content.chainFrame.getY())
                    continue;

                int textPixels = 0;
                const auto area = child->getBounds().getIntersection (image.getBounds());
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x)
                        if (const auto pixel = image.getPixelAt (x, y); pixel.getRed() + pixel.getGreen() + pixel.getBlue() > 300)
                            ++textPixels;

                EXPECT_EQ (textPixels, 0) << language << column.name << ": text under " << child->getBounds().toString();
            }

            // The subtitle ends above the chain frame, so no control of the block bar covers it.
            EXPECT_LE (EditorContent::subtitleArea().getBottom(), content.chainFrame.getY());

            // The block bar's heading shares its row with the status line, which lies under the
            // bar: the heading stays out of the status line's area.
            auto& bar = Access::bar (window);
            // The bar is painted alone into a transparent image, so any pixel with alpha counts as
            // painted.
            juce::Image barImage (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
            {
                juce::Graphics g (barImage);
                bar.paint (g);
            }

            // Moves the status area into the bar's own coordinates by taking off the chain frame's
            // origin.
            const auto statusInBar = EditorContent::statusArea (content.chainFrame) - content.chainFrame.getPosition();
            int headingPixels = 0;
            for (int y = statusInBar.getY(); y < statusInBar.getBottom(); ++y)
                for (int x = statusInBar.getX(); x < statusInBar.getRight(); ++x)
                    if (barImage.getPixelAt (x, y).getAlpha() > 0)
                        ++headingPixels;

            EXPECT_EQ (headingPixels, 0) << language << column.name << ": the bar's heading runs into the status line";
            snapshot (window, juce::String ("editor-header-") + language + column.name);
        }
    }
}

TEST_F (EditorWindowTest, FramesWithoutSizeAreNotDrawn)
{
    // A content of its own, without a window, so only the frames given below affect its painting.
    EditorContent content;
    content.setBounds (0, 0, 400, 300);
    // A frame of zero width and another of zero height.
    content.mainFrame = { 20, 20, 0, 200 };
    content.chainFrame = { 20, 20, 300, 0 };
    const auto plain = content.createComponentSnapshot (content.getLocalBounds());

    content.bottomFrame = { 20, 150, 300, 100 };
    const auto framed = content.createComponentSnapshot (content.getLocalBounds());

    // Only the bottom frame's outline adds the track colour.
    EXPECT_EQ (countPixels (plain, { 20, 150, 300, 100 }, juce::Colour (0xff1d3b66), 6), 0);
    // An outline around 300x100 has about 800 pixels, so more than 200 in the track colour shows
    // the bottom frame is drawn, and none in the plain image shows the empty frames are not.
    EXPECT_GT (countPixels (framed, { 20, 150, 300, 100 }, juce::Colour (0xff1d3b66), 6), 200);
}
} // namespace kgmtest
