// The standalone program's window, its frame and title bar included, lies inside the work area
// the desktop publishes: with a panel at the foot of the screen in every column state, and
// after a panel comes while the window is open. CTest runs these once more on laptop and
// netbook screens and under a window manager with margins (tests/app/CMakeLists.txt).

#include "StandaloneTestSupport.h"

#include "editor/DesktopPanel.h"
#include "editor/KragmoorEditor.h"
#include "editor/ScreenArea.h"

namespace kgmtest
{
namespace
{
/** The work area the desktop publishes now, on the screen; the whole screen without one. */
juce::Rectangle<int> workArea()
{
    const auto screen = DesktopPanel::screenArea();
    return DesktopPanel::publishedWorkArea().value_or (screen).getIntersection (screen);
}

/** Whether the framework's main display has taken the published work area as its user area. */
bool frameworkSeesTheWorkArea()
{
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return main != nullptr && main->userArea == workArea();
}

/** Whether the window lies inside the work area, its frame included. A window that is higher
    (or wider) than the work area even at the smallest scale starts at its top (or left) edge
    and lies inside it in the other direction. */
::testing::AssertionResult liesInsideTheWorkArea (StandaloneWindow& window)
{
    const auto frame = ScreenArea::windowAreaOf (window);
    const auto area = workArea();

    if (area.contains (frame))
        return ::testing::AssertionSuccess();

    const auto* processor = window.getAudioProcessor();
    const auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
    // The height the size rules give the editor in a room too small for it.
    const auto smallestHeight = EditorSizeRules (1240, KragmoorEditor::designHeight, 1, 1).getMinimumHeight();

    const auto keptAlong = [] (juce::Range<int> covered, juce::Range<int> room)
    { return covered.getLength() > room.getLength() ? covered.getStart() == room.getStart() : room.contains (covered); };

    if (editor != nullptr && editor->getHeight() == smallestHeight
        && keptAlong (frame.getHorizontalRange(), area.getHorizontalRange()) && keptAlong (frame.getVerticalRange(), area.getVerticalRange()))
        return ::testing::AssertionSuccess() << "at the smallest scale, larger than the work area";

    return ::testing::AssertionFailure() << "the window covers " << frame.toString() << ", the work area is " << area.toString()
                                         << (editor != nullptr ? ", the editor is " + editor->getBounds().toString() : juce::String());
}
} // namespace

class StandaloneWorkArea : public StandaloneWindowTest
{
protected:
    KragmoorEditor* editorOf (StandaloneWindow& shown)
    {
        auto* processor = shown.getAudioProcessor();
        return processor != nullptr ? dynamic_cast<KragmoorEditor*> (processor->getActiveEditor()) : nullptr;
    }

    /** Opens the browser column on a tab (0 files, 1 TONE3000) or closes it (-1). */
    void showColumn (StandaloneWindow& shown, int column)
    {
        auto* editor = editorOf (shown);
        ASSERT_NE (editor, nullptr);
        auto* processor = dynamic_cast<KragmoorProcessor*> (shown.getAudioProcessor());
        ASSERT_NE (processor, nullptr);

        processor->editView ([column] (auto& view)
                             { view.browserTab = juce::jmax (0, column); });
        editor->setBrowserOpen (column >= 0);
    }
};

TEST_F (StandaloneWorkArea, TheWindowLiesInsideInEveryColumnState)
{
    const DesktopPanel panel (DesktopPanel::Edge::bottom, 40);
    ASSERT_TRUE (panel.isShown());
    ASSERT_TRUE (pumpUntil (frameworkSeesTheWorkArea, 10000)) << workArea().toString();

    auto& shown = openWindow();

    for (const int column : { -1, 0, 1, -1 })
    {
        SCOPED_TRACE ("column " + juce::String (column) + " on " + DesktopPanel::screenArea().toString());
        showColumn (shown, column);

        // A window manager moves and frames the window in its own time.
        pumpUntil ([&shown]
                   { return static_cast<bool> (liesInsideTheWorkArea (shown)); });
        EXPECT_TRUE (liesInsideTheWorkArea (shown));

        // The window is no smaller than it needs to be: it fills the work area's height or
        // width where its design does not fit.
        const auto frame = ScreenArea::windowAreaOf (shown);
        auto* editor = editorOf (shown);
        ASSERT_NE (editor, nullptr);
        if (editor->getHeight() < KragmoorEditor::designHeight)
        {
            EXPECT_TRUE (frame.getHeight() >= workArea().getHeight() - 2 || frame.getWidth() >= workArea().getWidth() - 2)
                << frame.toString() << " in " << workArea().toString();
        }
    }
}

TEST_F (StandaloneWorkArea, TheWindowMovesOutFromUnderAPanelThatComes)
{
    ASSERT_TRUE (pumpUntil (frameworkSeesTheWorkArea, 10000));
    auto& shown = openWindow();
    pumpUntil ([&shown]
               { return static_cast<bool> (liesInsideTheWorkArea (shown)); });
    ASSERT_TRUE (liesInsideTheWorkArea (shown));

    const DesktopPanel top (DesktopPanel::Edge::top, 60);
    ASSERT_TRUE (top.isShown());
    EXPECT_TRUE (pumpUntil ([&shown]
                            { return static_cast<bool> (liesInsideTheWorkArea (shown)); },
                            10000))
        << liesInsideTheWorkArea (shown).message();

    const DesktopPanel bottom (DesktopPanel::Edge::bottom, 60);
    ASSERT_TRUE (bottom.isShown());
    EXPECT_TRUE (pumpUntil ([&shown]
                            { return static_cast<bool> (liesInsideTheWorkArea (shown)); },
                            10000))
        << liesInsideTheWorkArea (shown).message();
}
} // namespace kgmtest
