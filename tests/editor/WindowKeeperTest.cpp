#include "editor/WindowKeeper.h"
#include "EditorTestSupport.h"
#include "editor/EditorSizeRules.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The standalone program's own window, as the framework's standalone wrapper builds it around
// the editor (title bar, resizable border, the notice that the input is muted).
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace kgmtest
{
namespace
{
struct KeptCase
{
    juce::Rectangle<int> area;
    juce::Rectangle<int> kept;
};

void PrintTo (const KeptCase& c, std::ostream* out)
{
    *out << c.area.toString();
}

class WindowKeptWithinTest : public ::testing::TestWithParam<KeptCase>
{
};

TEST_P (WindowKeptWithinTest, MovesBackFromTheEdgesItCrossed)
{
    const juce::Rectangle<int> userArea (0, 30, 1600, 970);
    EXPECT_EQ (WindowKeeper::keptWithin (GetParam().area, userArea), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P (Areas,
                          WindowKeptWithinTest,
                          ::testing::Values (KeptCase { { 100, 100, 800, 600 }, { 100, 100, 800, 600 } },
                                             KeptCase { { 179, 61, 1578, 884 }, { 22, 61, 1578, 884 } },
                                             KeptCase { { 900, 500, 800, 600 }, { 800, 400, 800, 600 } },
                                             KeptCase { { -50, 0, 800, 600 }, { 0, 30, 800, 600 } },
                                             KeptCase { { 1700, 1200, 800, 600 }, { 800, 400, 800, 600 } },
                                             // Larger than the area: the top-left corner stays on it.
                                             KeptCase { { 300, 200, 1848, 1100 }, { 0, 30, 1848, 1100 } },
                                             KeptCase { { -300, -200, 1848, 1100 }, { 0, 30, 1848, 1100 } }));

/** The program's window on a display of a given size, built as the standalone program does. */
class StandaloneWindowTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();

        if (! kgmtest::displayAvailable())
            GTEST_SKIP() << kgmtest::needsDisplay;
    }

    void TearDown() override
    {
        window.reset();
        EditorTest::TearDown();
    }

    KragmoorEditor& openWindow()
    {
        window = std::make_unique<juce::StandaloneFilterWindow> ("NAM Kragmoor", juce::Colours::black, nullptr, false);
        window->setVisible (true);
        pumpMessages (5);

        auto* shown = dynamic_cast<KragmoorEditor*> (window->getAudioProcessor()->getActiveEditor());
        EXPECT_NE (shown, nullptr);
        return *shown;
    }

    /** What the window adds around the editor: its border, title bar and notice. */
    juce::Point<int> frameAround (KragmoorEditor& shown) const
    {
        const auto area = ScreenArea::windowAreaOf (*window);
        return { area.getWidth() - shown.getScreenBounds().getWidth(), area.getHeight() - shown.getScreenBounds().getHeight() };
    }

    void expectOnDisplay (juce::Rectangle<int> display, KragmoorEditor& shown, const juce::String& step) const
    {
        const auto area = ScreenArea::windowAreaOf (*window);
        EXPECT_TRUE (display.contains (area)) << step << ": the window at " << area.toString() << " on " << display.toString();

        // The window wraps the editor: nothing of it is cut off, no empty margin.
        const auto inWindow = window->getLocalArea (&shown, shown.getLocalBounds());
        EXPECT_EQ (inWindow.getRight() + window->getContentComponentBorder().getRight(), window->getWidth()) << step;
        EXPECT_EQ (inWindow.getBottom() + window->getContentComponentBorder().getBottom(), window->getHeight()) << step;
    }

    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

/** Drags the editor's corner resizer to a size, through the constrainer as the resizer does. */
void dragCorner (KragmoorEditor& shown, int width, int height)
{
    shown.getConstrainer()->setBoundsForComponent (&shown, shown.getBounds().withSize (width, height), false, false, true, true);
}

/** Closes the column (-1) or opens it on a tab (0 files, 1 TONE3000). */
void showColumn (KragmoorEditor& shown, int column)
{
    if (column >= 0)
        if (auto* processor = dynamic_cast<KragmoorProcessor*> (shown.getAudioProcessor()))
            processor->editView ([column] (auto& view)
                                 { view.browserTab = column; });

    shown.setBrowserOpen (column >= 0);
}
} // namespace

TEST_F (StandaloneWindowTest, OpeningTheColumnKeepsTheWholeWindowOnTheDisplay)
{
    const juce::Rectangle<int> display (0, 0, 1600, 1000);
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& shown = openWindow();

    EXPECT_EQ (shown.getBounds().getWidth(), 1240);
    expectOnDisplay (display, shown, "opened");
    const auto frame = frameAround (shown);

    // The file browser fits at the same scale; the window moves back from the right edge.
    showColumn (shown, 0);
    EXPECT_EQ (shown.getWidth(), 1570);
    expectOnDisplay (display, shown, "files");

    // The TONE3000 column fits only at a lower scale, the window's frame included.
    showColumn (shown, 1);
    EXPECT_EQ (shown.getBounds().withZeroOrigin(), EditorSizeRules (1840, 820, display.getWidth() - frame.x, display.getHeight() - frame.y).sizeForScale (1.0));
    EXPECT_LT (shown.getWidth(), 1840);
    expectOnDisplay (display, shown, "TONE3000");

    showColumn (shown, -1);
    expectOnDisplay (display, shown, "closed");
}

TEST_F (StandaloneWindowTest, OpensSmallerWhereTheDesignAndTheFrameDoNotFit)
{
    const juce::Rectangle<int> display (0, 0, 1280, 800);
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& shown = openWindow();

    const auto frame = frameAround (shown);
    EXPECT_GT (frame.y, 0);
    EXPECT_EQ (shown.getHeight(), juce::roundToInt (shown.getWidth() * 820.0 / 1240.0));
    EXPECT_LE (shown.getHeight(), display.getHeight() - frame.y);
    EXPECT_GE (shown.getHeight(), display.getHeight() - frame.y - 2);
    expectOnDisplay (display, shown, "opened");
}

TEST_F (StandaloneWindowTest, TheCornerResizerKeepsTheWholeWindowOnTheDisplay)
{
    const juce::Rectangle<int> display (0, 0, 1600, 1000);
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& shown = openWindow();

    for (const int column : { -1, 0, 1 })
    {
        showColumn (shown, column);

        for (const auto drag : { juce::Point<int> (1605, 1120), juce::Point<int> (4000, 3000), juce::Point<int> (300, 200), juce::Point<int> (1500, 990) })
        {
            dragCorner (shown, drag.x, drag.y);
            expectOnDisplay (display, shown, juce::String (column) + " dragged to " + drag.toString());
            EXPECT_GE (shown.getWidth(), shown.designWidth() * 3 / 4);
            EXPECT_GE (shown.getHeight(), 615);
        }
    }
}

TEST_F (StandaloneWindowTest, AResizeBelowTheLowerLimitsLeavesNoCroppedWindow)
{
    const juce::Rectangle<int> display (0, 0, 1600, 1000);
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& shown = openWindow();

    // The browser open, the window at its smallest, then the column closed.
    showColumn (shown, 0);
    dragCorner (shown, 300, 200);
    showColumn (shown, -1);
    EXPECT_EQ (shown.getBounds().getWidth(), 930);

    // Sizes that reach the window from outside, as a window manager's resize would.
    for (const auto size : { juce::Point<int> (800, 500), juce::Point<int> (300, 200), juce::Point<int> (5000, 3000), juce::Point<int> (900, 2000) })
    {
        window->setSize (size.x, size.y);
        EXPECT_GE (shown.getWidth(), 930) << size.toString();
        EXPECT_GE (shown.getHeight(), 615) << size.toString();
        expectOnDisplay (display, shown, "resized to " + size.toString());
    }
}

TEST_F (StandaloneWindowTest, ClosingTheColumnReturnsToTheScaleItHadBefore)
{
    const juce::Rectangle<int> display (0, 0, 1600, 1000);
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& shown = openWindow();
    const auto opened = ScreenArea::windowAreaOf (*window).withZeroOrigin();
    ASSERT_EQ (shown.getWidth(), 1240);

    // The TONE3000 column lowers the scale to fit; closing it brings the design's size back.
    showColumn (shown, 1);
    EXPECT_LT (shown.getWidth(), 1840);
    expectOnDisplay (display, shown, "TONE3000");

    showColumn (shown, -1);
    EXPECT_EQ (shown.getWidth(), 1240);
    EXPECT_EQ (ScreenArea::windowAreaOf (*window).withZeroOrigin(), opened);
    expectOnDisplay (display, shown, "closed");
}

//==============================================================================
/** The program's window on the small screens of laptops and netbooks. */
class StandaloneOnASmallScreenTest : public StandaloneWindowTest
    , public ::testing::WithParamInterface<juce::Rectangle<int>>
{
};

TEST_P (StandaloneOnASmallScreenTest, TheWholeWindowStaysOnTheScreenInEveryColumnState)
{
    const auto display = GetParam();
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& shown = openWindow();
    expectOnDisplay (display, shown, "opened");
    const auto frame = frameAround (shown);
    const auto closedSize = shown.getBounds().withZeroOrigin();

    // Every column state from every other, each at the largest size that fits with the frame.
    for (const int column : { 1, -1, 0, 1, 0, -1 })
    {
        showColumn (shown, column);
        const auto step = "column " + juce::String (column);
        expectOnDisplay (display, shown, step);

        const EditorSizeRules rules (shown.designWidth(), 820, display.getWidth() - frame.x, display.getHeight() - frame.y);
        EXPECT_TRUE (rules.allows (shown.getWidth(), shown.getHeight())) << step << ": " << shown.getBounds().toString();
        EXPECT_TRUE (shown.getWidth() >= rules.getMaximumWidth() - 1 || shown.getHeight() >= rules.getMaximumHeight() - 1) << step << ": " << shown.getBounds().toString();
        EXPECT_GE ((double) shown.getWidth() / shown.designWidth(), EditorSizeRules::smallestScale - 0.001) << step;
    }

    // Closed again at the size it opened with.
    EXPECT_EQ (shown.getBounds().withZeroOrigin(), closedSize);
}

TEST_P (StandaloneOnASmallScreenTest, TheCornerResizerKeepsTheWholeWindowOnTheScreen)
{
    const auto display = GetParam();
    const ScreenArea::ScopedOverride screenOfThisTest ({ display });
    auto& shown = openWindow();

    for (const int column : { -1, 0, 1 })
    {
        showColumn (shown, column);

        for (const auto drag : { juce::Point<int> (4000, 3000), juce::Point<int> (300, 200), juce::Point<int> (display.getWidth(), display.getHeight()), juce::Point<int> (1000, 600) })
        {
            dragCorner (shown, drag.x, drag.y);
            expectOnDisplay (display, shown, juce::String (column) + " dragged to " + drag.toString());
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Screens,
                          StandaloneOnASmallScreenTest,
                          ::testing::Values (juce::Rectangle<int> (0, 0, 1366, 768),
                                             juce::Rectangle<int> (0, 0, 1280, 720),
                                             juce::Rectangle<int> (0, 0, 1024, 600)),
                          displayTestName);

TEST_F (StandaloneWindowTest, KeepsToTheDisplayItStandsOn)
{
    const juce::Rectangle<int> left (0, 0, 1600, 1000);
    const juce::Rectangle<int> right (1600, 0, 1920, 1080);
    const ScreenArea::ScopedOverride screenOfThisTest ({ left, right });
    auto& shown = openWindow();

    window->setTopLeftPosition (right.getRight() - window->getWidth() - 20, 100);
    showColumn (shown, 0);
    expectOnDisplay (right, shown, "files on the right display");
    showColumn (shown, 1);
    expectOnDisplay (right, shown, "TONE3000 on the right display");

    // Grown over the left display's right edge, the window stays on the left one.
    showColumn (shown, -1);
    window->setTopLeftPosition (left.getRight() - window->getWidth() - 10, 50);
    showColumn (shown, 0);
    expectOnDisplay (left, shown, "files on the left display");
}
} // namespace kgmtest
