// A sideways wheel or a touchpad's sideways swipe (X buttons 6 and 7) scrolls a long chain's
// block bar, through the X server and the framework's windowing layer as a player's does.

#include "BlockBarTestSupport.h"
#include "EditorTestSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
namespace
{
/** A connection to the test's display that presses the pointer's buttons as a device would
    (the XTEST extension). */
class FakePointer
{
public:
    FakePointer()
    {
        display = XOpenDisplay (nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (display != nullptr && ! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        {
            XCloseDisplay (display);
            display = nullptr;
        }
    }

    ~FakePointer()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    [[nodiscard]] bool isOpen() const noexcept { return display != nullptr; }

    void moveTo (juce::Point<int> screenPosition)
    {
        XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime);
        XSync (display, False);
    }

    /** Presses and lets go of a button: 4 and 5 turn a wheel up and down, 6 and 7 push it (or
        swipe a touchpad) left and right. */
    void click (unsigned int button)
    {
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XTestFakeButtonEvent (display, button, False, CurrentTime);
        XSync (display, False);
    }

    FakePointer (const FakePointer&) = delete;
    FakePointer& operator= (const FakePointer&) = delete;

private:
    Display* display = nullptr;
};

class SidewaysWheel : public EditorTest
{
};

TEST_F (SidewaysWheel, ButtonsSixAndSevenScrollALongChainsBar)
{
    if (! displayAvailable())
        GTEST_SKIP() << needsDisplay;

    FakePointer pointer;
    ASSERT_TRUE (pointer.isOpen()) << "the display has no XTEST extension";

    fillChain (processor, { 6, 6, 6, 6 });
    auto& window = openEditor();
    window.setTopLeftPosition (0, 0);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&window]
                            { return window.isShowing() && window.getPeer() != nullptr; }));

    auto& bar = Access::bar (window);
    bar.layoutTiles();
    ASSERT_EQ (bar.getScrollOffset(), 0);

    // The pointer rests over the bar's rows, as a player's hand does.
    pointer.moveTo (bar.getScreenBounds().getCentre());
    pumpMessages (100);

    pointer.click (7);
    ASSERT_TRUE (pumpUntil ([&bar]
                            { return bar.getScrollOffset() > 0; }))
        << "button 7 scrolls toward the chain's end";
    pumpMessages (100);
    const int once = bar.getScrollOffset();

    pointer.click (7);
    ASSERT_TRUE (pumpUntil ([&bar, once]
                            { return bar.getScrollOffset() > once; }));
    pumpMessages (100);
    EXPECT_EQ (bar.getScrollOffset(), 2 * once) << "one step as far as the other";

    pointer.click (6);
    ASSERT_TRUE (pumpUntil ([&bar, once]
                            { return bar.getScrollOffset() == once; }))
        << "button 6 scrolls back by one step: " << bar.getScrollOffset();

    // The upright wheel still scrolls too, as before.
    pointer.click (4);
    EXPECT_TRUE (pumpUntil ([&bar]
                            { return bar.getScrollOffset() == 0; }))
        << bar.getScrollOffset();
}
} // namespace
} // namespace kgmtest
