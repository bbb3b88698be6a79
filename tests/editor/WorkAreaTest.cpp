// The displays' user areas are the desktop's work area: the geometry of the framework's patched
// windowing layer (cmake/patches/juce-7.0.5-gui-basics-x11.patch) for one and for several
// monitors, and the real path on the test's X server with panels that come and go.

#include "DesktopPanel.h"
#include "DisplayAtoms.h"
#include "editor/ScreenArea.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>
#include <vector>

namespace juce
{
// Defined in the patched juce_linux_XWindowSystem.cpp: the user areas of displays whose whole
// areas are `totalAreas` on a root window of `rootSize`, from the desktop's work area and the
// struts of its panels (physical pixels).
Array<Rectangle<int>> juce_findUserAreas (const Array<Rectangle<int>>& totalAreas,
                                          Rectangle<int> rootSize,
                                          std::optional<Rectangle<int>> workArea,
                                          const std::vector<std::array<long, 12>>& struts);
} // namespace juce

namespace kgmtest
{
namespace
{
using Area = juce::Rectangle<int>;
using Strut = std::array<long, 12>;

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the first and last pixel along the
// left, right, top and bottom edges.
Strut leftStrut (long width, long firstY, long lastY) { return { width, 0, 0, 0, firstY, lastY, 0, 0, 0, 0, 0, 0 }; }
Strut rightStrut (long width, long firstY, long lastY) { return { 0, width, 0, 0, 0, 0, firstY, lastY, 0, 0, 0, 0 }; }
Strut topStrut (long height, long firstX, long lastX) { return { 0, 0, height, 0, 0, 0, 0, 0, firstX, lastX, 0, 0 }; }
Strut bottomStrut (long height, long firstX, long lastX) { return { 0, 0, 0, height, 0, 0, 0, 0, 0, 0, firstX, lastX }; }

// A laptop's screen, and beside it on the right a larger monitor whose foot lies lower.
const Area laptop (0, 0, 1366, 768);
const Area monitor (1366, 0, 1920, 1080);
const Area bothRoot (0, 0, 3286, 1080);

struct UserAreaCase
{
    const char* name;
    std::vector<Area> displays;
    Area root;
    std::optional<Area> workArea;
    std::vector<Strut> struts;
    std::vector<Area> expected;
};

void PrintTo (const UserAreaCase& test, std::ostream* stream)
{
    *stream << test.name;
}

class UserAreas : public ::testing::TestWithParam<UserAreaCase>
{
};

TEST_P (UserAreas, AreTheWorkAreaOnEachDisplay)
{
    const auto& test = GetParam();
    juce::Array<Area> displays;
    for (const auto& display : test.displays)
        displays.add (display);

    const auto found = juce::juce_findUserAreas (displays, test.root, test.workArea, test.struts);

    ASSERT_EQ (found.size(), (int) test.expected.size());
    for (int i = 0; i < found.size(); ++i)
        EXPECT_EQ (found[i], test.expected[(size_t) i]) << "display " << i << ": " << found[i].toString();
}

INSTANTIATE_TEST_SUITE_P (
    Desktops,
    UserAreas,
    ::testing::Values (
        // One monitor: the published work area, whatever the struts.
        UserAreaCase { "laptopWithABottomPanel", { laptop }, laptop, Area (0, 0, 1366, 728), {}, { Area (0, 0, 1366, 728) } },
        UserAreaCase { "marginsAtTopAndBottom", { laptop }, laptop, Area (0, 24, 1366, 704), {}, { Area (0, 24, 1366, 704) } },
        UserAreaCase { "strutsWithoutAWorkArea", { laptop }, laptop, std::nullopt, { bottomStrut (40, 0, 1365) }, { laptop } },
        UserAreaCase { "nothingPublished", { laptop }, laptop, std::nullopt, {}, { laptop } },
        UserAreaCase { "workAreaBeyondTheScreen", { laptop }, laptop, Area (-100, -100, 5000, 5000), {}, { laptop } },
        UserAreaCase { "workAreaOfLessThanHalf", { laptop }, laptop, Area (0, 0, 1366, 300), {}, { laptop } },
        UserAreaCase { "workAreaOffTheScreen", { laptop }, laptop, Area (2000, 0, 800, 600), {}, { laptop } },

        // Two monitors: what the panels' struts reserve on each; the one work area a window
        // manager publishes for both (here what the lower panel leaves of the root) is wrong
        // for the taller monitor.
        UserAreaCase { "panelAtTheFootOfTheLowerMonitor",
                       { laptop, monitor },
                       bothRoot,
                       Area (0, 0, 3286, 728),
                       { bottomStrut (1080 - 768 + 40, 0, 1365) },
                       { Area (0, 0, 1366, 728), monitor } },
        UserAreaCase { "panelAtTheFootOfTheTallerMonitor",
                       { laptop, monitor },
                       bothRoot,
                       Area (0, 0, 3286, 1040),
                       { bottomStrut (40, 1366, 3285) },
                       { laptop, Area (1366, 0, 1920, 1040) } },
        UserAreaCase { "barAlongTheWholeTop",
                       { laptop, monitor },
                       bothRoot,
                       Area (0, 27, 3286, 1053),
                       { topStrut (27, 0, 3285) },
                       { Area (0, 27, 1366, 741), Area (1366, 27, 1920, 1053) } },
        UserAreaCase { "dockAtTheLeftAndARightPanel",
                       { laptop, monitor },
                       bothRoot,
                       Area (64, 0, 3174, 1080),
                       { leftStrut (64, 0, 767), rightStrut (48, 0, 1079) },
                       { Area (64, 0, 1302, 768), Area (1366, 0, 1872, 1080) } },
        UserAreaCase { "twoPanelsOnOneMonitor",
                       { laptop, monitor },
                       bothRoot,
                       Area (0, 27, 3286, 1013),
                       { topStrut (27, 1366, 3285), bottomStrut (40, 1366, 3285) },
                       { laptop, Area (1366, 27, 1920, 1013) } },
        UserAreaCase { "noStrutsTheWorkAreaOnEach",
                       { laptop, monitor },
                       bothRoot,
                       Area (0, 24, 3286, 1016),
                       {},
                       { Area (0, 24, 1366, 744), Area (1366, 24, 1920, 1016) } },
        UserAreaCase { "strutOfMoreThanHalfAMonitor",
                       { laptop, monitor },
                       bothRoot,
                       std::nullopt,
                       { bottomStrut (1000, 1366, 3285), topStrut (30, 1366, 3285) },
                       { laptop, Area (1366, 30, 1920, 1050) } },
        UserAreaCase { "strutsOfNonsense",
                       { laptop, monitor },
                       bothRoot,
                       std::nullopt,
                       { Strut { -5, LONG_MAX, LONG_MIN, 0, 0, LONG_MAX, LONG_MIN, -1, 5, 1, 0, 0 }, bottomStrut (40, 3000, 100) },
                       { laptop, monitor } }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

//==============================================================================
/** The user area of the framework's main display, once it equals `expected`. */
::testing::AssertionResult mainUserAreaBecomes (Area expected)
{
    const auto mainUserArea = []
    {
        const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return main != nullptr ? main->userArea : Area();
    };

    // The windowing layer reads the displays again when the root's work area changes.
    if (pumpUntil ([&]
                   { return mainUserArea() == expected; },
                   10000))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "the main display's user area is " << mainUserArea().toString() << ", not " << expected.toString();
}

TEST (WorkArea, PanelsThatComeAndGoChangeTheUserArea)
{
    if (! displayAvailable())
        GTEST_SKIP() << needsDisplay;

    const auto screen = DesktopPanel::screenArea();
    const auto before = DesktopPanel::publishedWorkArea().value_or (screen).getIntersection (screen);
    ASSERT_TRUE (mainUserAreaBecomes (before));

    {
        const DesktopPanel bottom (DesktopPanel::Edge::bottom, 40);
        ASSERT_TRUE (bottom.isShown());
        const auto withBottom = DesktopPanel::publishedWorkArea();
        ASSERT_TRUE (withBottom.has_value());
        EXPECT_FALSE (withBottom->intersects (bottom.getStrip()));
        EXPECT_TRUE (mainUserAreaBecomes (withBottom->getIntersection (screen)));
        EXPECT_EQ (ScreenArea::userAreas().front(), withBottom->getIntersection (screen));

        {
            const DesktopPanel left (DesktopPanel::Edge::left, 60);
            ASSERT_TRUE (left.isShown());
            const auto withBoth = DesktopPanel::publishedWorkArea();
            ASSERT_TRUE (withBoth.has_value());
            EXPECT_GE (withBoth->getX(), left.getStrip().getRight());
            EXPECT_TRUE (mainUserAreaBecomes (withBoth->getIntersection (screen)));
        }

        EXPECT_TRUE (mainUserAreaBecomes (withBottom->getIntersection (screen)));
    }

    EXPECT_TRUE (mainUserAreaBecomes (before));
}

TEST (WorkArea, ScreenAreaWatchTellsOfANewPanel)
{
    if (! displayAvailable())
        GTEST_SKIP() << needsDisplay;

    int changes = 0;
    ScreenArea::Watch watch;
    watch.onChange = [&changes]
    { ++changes; };

    pumpMessages (700);
    EXPECT_EQ (changes, 0) << "nothing changed";

    const DesktopPanel top (DesktopPanel::Edge::top, 30);
    ASSERT_TRUE (top.isShown());
    EXPECT_TRUE (pumpUntil ([&changes]
                            { return changes > 0; },
                            10000));
    EXPECT_EQ (ScreenArea::userAreas().front().getY(), top.getStrip().getBottom());
}
} // namespace
} // namespace kgmtest
