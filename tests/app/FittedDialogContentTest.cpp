// A dialog whose content grows after it was placed, or is higher than its display's user
// area, keeps inside that area (app/FittedDialogContent.h), on displays of the test's own size.

#include "app/FittedDialogContent.h"
#include "editor/DisplayAtoms.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace kgmtest
{
namespace
{
::testing::AssertionResult liesInside (juce::Component& dialog, juce::Rectangle<int> area)
{
    const auto covered = ScreenArea::windowAreaOf (dialog);
    if (area.contains (covered))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the dialog covers " << covered.toString() << ", the area is " << area.toString();
}
/** A dialog with a plain content, on displays the tests give. */
class FittedDialogContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << needsDisplay;
    }

    void TearDown() override
    {
        const juce::Component::SafePointer<juce::Component> closing (dialog);
        if (dialog != nullptr)
            dialog->exitModalState (0);
        EXPECT_TRUE (pumpUntil ([&closing]
                                { return closing == nullptr; }));
    }

    /** Opens the dialog with its content of 500 x 300 pixels, its top at `top`. */
    juce::DialogWindow& openDialog (int top)
    {
        auto plain = std::make_unique<juce::Component>();
        plain->setSize (500, 300);
        content = plain.get();

        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned (plain.release());
        options.dialogTitle = "Dialog";
        options.resizable = false;
        dialog = options.launchAsync();
        dialog->setTopLeftPosition (200, top);
        return *dialog;
    }

    juce::Component::SafePointer<juce::DialogWindow> dialog;
    juce::Component::SafePointer<juce::Component> content;
};
} // namespace

TEST_F (FittedDialogContentTest, KeepsTheDialogInsideAsItsContentGrowsAndScrollsWhatIsHigherThanTheArea)
{
    const juce::Rectangle<int> netbook (0, 0, 1024, 560);
    const ScreenArea::ScopedOverride screen ({ netbook });
    FittedDialogContent::fit (openDialog (200));
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (liesInside (*dialog, netbook));
    const auto titleBar = dialog->getHeight() - dialog->getContentComponent()->getHeight();

    // Its content grows after it was placed: it moves up as far as it needs to.
    content->setSize (500, 480);
    EXPECT_EQ (dialog->getContentComponent()->getHeight(), 480);
    EXPECT_TRUE (liesInside (*dialog, netbook));
    EXPECT_EQ (ScreenArea::windowAreaOf (*dialog).getBottom(), netbook.getBottom());

    // Higher than the area: as high as the area, the content scrolls in it.
    content->setSize (500, 900);
    EXPECT_TRUE (liesInside (*dialog, netbook));
    EXPECT_EQ (dialog->getHeight(), netbook.getHeight());
    auto* scroller = content->findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE (scroller, nullptr);
    EXPECT_EQ (scroller->getViewHeight(), netbook.getHeight() - titleBar);
    EXPECT_TRUE (scroller->getVerticalScrollBar().isVisible());
    EXPECT_EQ (scroller->getViewWidth(), 500);

    // Lower again: its whole content shows.
    content->setSize (500, 350);
    EXPECT_EQ (dialog->getContentComponent()->getHeight(), 350);
    EXPECT_EQ (dialog->getContentComponent()->getWidth(), 500);
    EXPECT_FALSE (scroller->getVerticalScrollBar().isVisible());
}

TEST_F (FittedDialogContentTest, FollowsTheAreaWhenAPanelComes)
{
    auto wholeScreen = std::make_unique<ScreenArea::ScopedOverride> (std::vector<juce::Rectangle<int>> { { 0, 0, 1024, 600 } });
    FittedDialogContent::fit (openDialog (50));
    content->setSize (500, 520);
    ASSERT_TRUE (liesInside (*dialog, { 0, 0, 1024, 600 }));

    // A panel of 200 pixels comes at the top: the dialog moves below it and gets lower.
    wholeScreen.reset();
    const juce::Rectangle<int> belowThePanel (0, 200, 1024, 400);
    const ScreenArea::ScopedOverride withAPanel ({ belowThePanel });
    EXPECT_TRUE (pumpUntil ([this, belowThePanel]
                            { return static_cast<bool> (liesInside (*dialog, belowThePanel)); },
                            5000))
        << liesInside (*dialog, belowThePanel).message();
    EXPECT_EQ (dialog->getHeight(), 400);
}

TEST_F (FittedDialogContentTest, ADialogCutShortByItsDisplayShowsItsWholeContentScrolling)
{
    const juce::Rectangle<int> low (0, 0, 1024, 400);
    const ScreenArea::ScopedOverride screen ({ low });

    // A dialog whose content was cut to 300 pixels while a child reaches down to 450.
    auto& shown = openDialog (20);
    juce::Component child;
    child.setBounds (0, 400, 500, 50);
    content->addAndMakeVisible (child);

    FittedDialogContent::fit (shown);
    EXPECT_EQ (content->getHeight(), 450);
    EXPECT_TRUE (liesInside (*dialog, low));
    auto* scroller = content->findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE (scroller, nullptr);
    scroller->setViewPosition (0, 450);
    EXPECT_TRUE (scroller->getScreenBounds().contains (child.getScreenBounds())) << child.getScreenBounds().toString();

    content->removeChildComponent (&child);
}

TEST (FittedDialogContent, ShowsTheWholeContentWhereItFitsElseWhatTheRoomLeaves)
{
    EXPECT_EQ (FittedDialogContent::shownHeight (500, 30, 0), 500);    // no display known
    EXPECT_EQ (FittedDialogContent::shownHeight (500, 30, 600), 500);  // fits
    EXPECT_EQ (FittedDialogContent::shownHeight (500, 30, 530), 500);  // exactly
    EXPECT_EQ (FittedDialogContent::shownHeight (500, 30, 529), 499);  // one pixel lower
    EXPECT_EQ (FittedDialogContent::shownHeight (500, 30, 100), FittedDialogContent::minimumHeight);
    EXPECT_EQ (FittedDialogContent::shownHeight (80, 30, 100), 80);
}
} // namespace kgmtest
