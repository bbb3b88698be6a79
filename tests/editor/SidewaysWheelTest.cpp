// A sideways wheel or a touchpad's sideways swipe (X buttons 6 and 7) scrolls a long chain's
// block bar, through the X server and the framework's windowing layer as a player's does.

#include "BlockBarTestSupport.h"
#include "EditorTestSupport.h"
#include "support/FakePointer.h"

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
namespace
{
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
