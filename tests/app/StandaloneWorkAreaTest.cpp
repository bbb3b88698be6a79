// The standalone program's window, its frame and title bar included, lies inside the work area
// the desktop publishes: with a panel at the foot of the screen or a dock at its side in every
// column state, and after a panel comes while the window is open. CTest runs these once more on laptop and
// netbook screens and under a window manager with margins (tests/app/CMakeLists.txt).

#include "StandaloneTestSupport.h"

#include "editor/DesktopPanel.h"
#include "editor/KragmoorEditor.h"
#include "editor/PopupPlacement.h"
#include "editor/ScreenArea.h"

#include <X11/Xlib.h>

namespace kgmtest
{
namespace
{
using PopupPlacement::frameworkSeesTheWorkArea;
using PopupPlacement::workArea;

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
    ASSERT_TRUE (pumpUntil (frameworkSeesTheWorkArea)) << workArea().toString();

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

TEST_F (StandaloneWorkArea, TheWindowLiesWhollyInsideBesideADockInEveryColumnState)
{
    // A dock of 48 pixels at the left or the right side of the screen: on a netbook's 1024
    // pixels even the smallest scale is too wide for the TONE3000 column there, and the column
    // narrows so that nothing of the window lies off the screen.
    for (const auto edge : { DesktopPanel::Edge::left, DesktopPanel::Edge::right })
    {
        const DesktopPanel dock (edge, 48);
        ASSERT_TRUE (dock.isShown());
        ASSERT_TRUE (pumpUntil (frameworkSeesTheWorkArea)) << workArea().toString();

        auto& shown = openWindow();

        for (const int column : { -1, 0, 1, 0, 1, -1 })
        {
            const auto step = "column " + juce::String (column) + " beside a dock at the " + (edge == DesktopPanel::Edge::left ? "left" : "right")
                              + " in " + workArea().toString();
            SCOPED_TRACE (step);
            showColumn (shown, column);

            const auto inside = [&shown]
            { return workArea().contains (ScreenArea::windowAreaOf (shown)); };
            pumpUntil (inside);
            EXPECT_TRUE (inside()) << "the window covers " << ScreenArea::windowAreaOf (shown).toString();

            // Never below the smallest scale.
            auto* editor = editorOf (shown);
            ASSERT_NE (editor, nullptr);
            EXPECT_GE (editor->getWidth(), EditorSizeRules::smallestScale * editor->designWidth() - 1.0e-9) << editor->getBounds().toString();
            EXPECT_GE (editor->getHeight(), EditorSizeRules (editor->designWidth(), KragmoorEditor::designHeight, 1, 1).getMinimumHeight());
        }

        window.reset();
        pumpMessages (20);
    }
}

namespace
{
/** The rows of the dialog's lists of output and input channels (pairs of channels). */
int channelRowsOf (juce::Component& dialog)
{
    int rows = 0;
    for (auto* list : allOf<juce::ListBox> (dialog))
        if (auto* model = list->getModel(); model != nullptr && juce::String (typeid (*list).name()).contains ("ChannelSelector"))
            rows += model->getNumRows();
    return rows;
}

/** Makes the device of that name the current one. */
void useDevice (juce::AudioDeviceManager& devices, const char* name)
{
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = name;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
}

/** The area that the outermost window around a component's native window covers on the screen,
    as the X server reports it: under a window manager its frame (title bar and borders
    included), else the window itself; empty when it has no native window. Read on a
    connection of the test's own, not through the framework. */
juce::Rectangle<int> outermostWindowArea (const juce::Component& component)
{
    static Display* const display = XOpenDisplay (nullptr);
    const auto* peer = component.getPeer();
    if (display == nullptr || peer == nullptr)
        return {};

    auto window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    for (;;)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            XFree (children);
        if (parent == root || parent == 0)
            break;
        window = parent;
    }

    XWindowAttributes attributes {};
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes (display, window, &attributes) == 0
        || ! XTranslateCoordinates (display, window, attributes.root, 0, 0, &x, &y, &child))
        return {};

    return { x, y, attributes.width, attributes.height };
}

/** Whether the dialog, its frame included, lies inside the work area. */
bool dialogInside (juce::Component& dialog)
{
    return workArea().contains (ScreenArea::windowAreaOf (dialog));
}

/** Whether every control of the device selector can be brought into sight in the dialog:
    the topmost and the lowest, each after scrolling the dialog's content to its end where it
    scrolls, lie inside the dialog's content area and the work area. */
::testing::AssertionResult everyControlInReach (juce::DialogWindow& dialog)
{
    const auto selectors = allOf<juce::AudioDeviceSelectorComponent> (dialog);
    if (selectors.empty() || selectors.front()->getNumChildComponents() == 0)
        return ::testing::AssertionFailure() << "no device selector with controls";

    auto* selector = selectors.front();
    juce::Component *topmost = nullptr, *lowest = nullptr;
    for (auto* control : selector->getChildren())
    {
        if (! control->isVisible())
            continue;
        if (topmost == nullptr || control->getY() < topmost->getY())
            topmost = control;
        if (lowest == nullptr || control->getBottom() > lowest->getBottom())
            lowest = control;
    }

    auto* content = dialog.getContentComponent();
    auto* scroller = selector->findParentComponentOfClass<juce::Viewport>();

    for (auto* control : { topmost, lowest })
    {
        if (scroller != nullptr)
            scroller->setViewPosition (0, control == topmost ? 0 : scroller->getViewedComponent()->getHeight());

        const auto shown = control->getScreenBounds();
        if (! content->getScreenBounds().contains (shown) || ! workArea().contains (shown)
            || (scroller != nullptr && ! scroller->getScreenBounds().contains (shown)))
            return ::testing::AssertionFailure() << "a control at " << shown.toString() << " is out of reach in the dialog's content at "
                                                 << content->getScreenBounds().toString() << " in " << workArea().toString();
    }

    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (StandaloneWorkArea, TheAudioSettingsDialogLiesInsideTheWorkAreaAndStaysInsideAsItGrows)
{
    const struct
    {
        DesktopPanel::Edge edge;
        int thickness; // 0: what leaves a work area of 440 pixels, lower than the dialog (and
                       // above half the screen, which the desktop's work area must be)
        const char* name;
    } panels[] = { { DesktopPanel::Edge::bottom, 40, "a panel at the bottom" },
                   { DesktopPanel::Edge::top, 40, "a panel at the top" },
                   { DesktopPanel::Edge::bottom, 0, "a panel that leaves 440 pixels" } };

    for (const auto& [edge, thickness, name] : panels)
    {
        // A screen of more than 880 pixels keeps a work area of more than 440 (CTest runs this
        // on laptop and netbook screens too).
        if (thickness == 0 && DesktopPanel::screenArea().getHeight() > 880)
            continue;

        const DesktopPanel panel (edge, thickness > 0 ? thickness : DesktopPanel::screenArea().getHeight() - 440);
        ASSERT_TRUE (panel.isShown());
        ASSERT_TRUE (pumpUntil (frameworkSeesTheWorkArea)) << workArea().toString();
        SCOPED_TRACE (juce::String (name) + " of " + DesktopPanel::screenArea().toString());

        auto& shown = openWindow();
        auto& devices = shown.getDeviceManager();
        ASSERT_EQ (FakeAudioDeviceType::useIn (devices), "");
        useDevice (devices, FakeAudioDeviceType::largeDeviceName);

        StandaloneWindowTestAccess::choose (shown, 1);
        auto* dialog = dynamic_cast<juce::DialogWindow*> (modalWindow());
        ASSERT_NE (dialog, nullptr);

        // The device's lists fill the dialog after it opened (eight pairs of channels each way);
        // the smaller device's lists (two pairs) make it lower, the larger's taller again.
        const struct
        {
            const char* device;
            int rows;
        } steps[] = { { nullptr, 16 }, { FakeAudioDeviceType::deviceName, 4 }, { FakeAudioDeviceType::largeDeviceName, 16 } };

        for (const auto& [device, rows] : steps)
        {
            if (device != nullptr)
                useDevice (devices, device);

            EXPECT_TRUE (pumpUntil ([dialog, rows = rows]
                                    { return channelRowsOf (*dialog) == rows && dialogInside (*dialog); },
                                    5000))
                << rows << " rows; the dialog covers " << ScreenArea::windowAreaOf (*dialog).toString() << " in " << workArea().toString();
            EXPECT_TRUE (everyControlInReach (*dialog)) << rows << " rows";
        }

        // Lower than its content, the dialog scrolls it.
        if (thickness == 0)
        {
            const auto selectors = allOf<juce::AudioDeviceSelectorComponent> (*dialog);
            ASSERT_FALSE (selectors.empty());
            auto* scroller = selectors.front()->findParentComponentOfClass<juce::Viewport>();
            ASSERT_NE (scroller, nullptr);
            EXPECT_GT (scroller->getViewedComponent()->getHeight(), scroller->getViewHeight());
            EXPECT_TRUE (scroller->getVerticalScrollBar().isVisible());
        }

        closeDialogThenWindow();
    }
}

// The framework centres the dialog before the window manager has framed it, so that its title
// bar was left out: on a netbook with a panel the frame ended 8 pixels below the work area and
// stayed there. Once framed, with nothing else changing (its lists stay as they are), the frame
// lies inside, as the X server reports it; on a bare X server its window does.
TEST_F (StandaloneWorkArea, TheAudioSettingsDialogsFrameLiesInsideOnceTheWindowManagerFramedIt)
{
    for (const auto edge : { DesktopPanel::Edge::bottom, DesktopPanel::Edge::top })
    {
        const DesktopPanel panel (edge, 40);
        ASSERT_TRUE (panel.isShown());
        ASSERT_TRUE (pumpUntil (frameworkSeesTheWorkArea)) << workArea().toString();
        SCOPED_TRACE (juce::String ("a panel at the ") + DesktopPanel::nameOf (edge) + " of " + DesktopPanel::screenArea().toString());

        auto& shown = openWindow();
        auto& devices = shown.getDeviceManager();
        ASSERT_EQ (FakeAudioDeviceType::useIn (devices), "");
        useDevice (devices, FakeAudioDeviceType::largeDeviceName);
        pumpPostedMessages();

        StandaloneWindowTestAccess::choose (shown, 1);
        auto* dialog = dynamic_cast<juce::DialogWindow*> (modalWindow());
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (pumpUntil ([dialog]
                                { return channelRowsOf (*dialog) == 16; }));

        const auto framed = [dialog]
        {
            auto* peer = dialog->getPeer();
            return ! DesktopPanel::hasWindowManager() || (peer != nullptr && peer->getFrameSizeIfPresent());
        };
        // As the X server reports it, and as the framework sees it once it has heard.
        const auto inside = [dialog]
        {
            const auto area = outermostWindowArea (*dialog);
            return ! area.isEmpty() && workArea().contains (area) && dialogInside (*dialog);
        };

        EXPECT_TRUE (pumpUntil ([&]
                                { return framed() && inside(); },
                                10000))
            << "the dialog's outermost window covers " << outermostWindowArea (*dialog).toString() << ", its frame as the framework sees it "
            << ScreenArea::windowAreaOf (*dialog).toString() << " in " << workArea().toString();
        EXPECT_EQ (channelRowsOf (*dialog), 16);
        EXPECT_TRUE (everyControlInReach (*dialog));

        closeDialogThenWindow();
    }
}

TEST_F (StandaloneWorkArea, TheWindowMovesOutFromUnderAPanelThatComes)
{
    ASSERT_TRUE (pumpUntil (frameworkSeesTheWorkArea));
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
