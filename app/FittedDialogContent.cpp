#include "app/FittedDialogContent.h"

namespace
{
/** While the dialog settles, how often it looks at its frame and place: at most
    maxSettlingLooks times without a frame (without a window manager none ever comes), and
    settledLooks times once the frame is known. */
constexpr int settlingLookMilliseconds = 100;
constexpr int maxSettlingLooks = 50;
constexpr int settledLooks = 10;
} // namespace

void FittedDialogContent::fit (juce::DialogWindow& dialog)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* content = dialog.getContentComponent();
    if (content == nullptr || dynamic_cast<FittedDialogContent*> (content) != nullptr)
        return;

    // A dialog placed on a display lower than its content (the framework's dialogs are made to
    // fit there) has cut its content short of its children: the content gets back the height
    // that holds them, and scrolls instead.
    int childrensBottom = 0;
    for (auto* child : content->getChildren())
        if (child->isVisible())
            childrensBottom = juce::jmax (childrensBottom, child->getBottom());

    if (childrensBottom > content->getHeight())
        content->setSize (content->getWidth(), childrensBottom);

    // The dialog lets go of its content without deleting it; the viewport takes it over, and
    // the dialog owns the new content in its place (and deletes both with itself).
    dialog.setContentNonOwned (content, false);
    auto fitted = std::make_unique<FittedDialogContent> (std::unique_ptr<juce::Component> (content));
    auto& placed = *fitted;
    dialog.setContentOwned (fitted.release(), true);

    placed.keeper.follow (placed);
    placed.fitToDisplay();
    placed.keeper.keepOnDisplay();
    placed.followFrame();
}

FittedDialogContent::FittedDialogContent (std::unique_ptr<juce::Component> content)
{
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    // The size it had in the dialog, until it is fitted there.
    setSize (content->getWidth(), content->getHeight());
    content->addComponentListener (this);
    viewport.setViewedComponent (content.release(), true);

    // Each change of the dialog's size or place is checked against its display; a display
    // whose area changes is checked again.
    keeper.onWindowChanged = [this]
    {
        fitToDisplay();
        followFrame();
    };
    screenWatch.onChange = [this]
    {
        fitToDisplay();
        keeper.keepOnDisplay();
    };
}

FittedDialogContent::~FittedDialogContent()
{
    stopTimer();
    keeper.stop();

    if (auto* content = viewport.getViewedComponent())
        content->removeComponentListener (this);
}

int FittedDialogContent::shownHeight (int contentHeight, int addedHeight, int roomHeight) noexcept
{
    if (roomHeight <= 0)
        return contentHeight;

    return juce::jmin (contentHeight, juce::jmax (minimumHeight, roomHeight - addedHeight));
}

void FittedDialogContent::resized()
{
    viewport.setBounds (getLocalBounds());
}

void FittedDialogContent::fitToDisplay()
{
    auto* content = viewport.getViewedComponent();
    if (content == nullptr || content->getWidth() <= 0 || content->getHeight() <= 0)
        return;

    // What the dialog adds around this component (its title bar and borders, the window
    // manager's frame) stays the same at any height of it.
    int addedHeight = 0;
    int roomHeight = 0;

    if (auto* top = getTopLevelComponent(); top != this && top->isOnDesktop())
    {
        const auto window = ScreenArea::windowAreaOf (*this);
        addedHeight = juce::jmax (0, window.getHeight() - getHeight());
        roomHeight = ScreenArea::userAreaFor (window).getHeight();
    }

    const int height = shownHeight (content->getHeight(), addedHeight, roomHeight);
    const bool scrolls = height < content->getHeight();
    setSize (content->getWidth() + (scrolls ? viewport.getScrollBarThickness() : 0), height);
}

void FittedDialogContent::followFrame()
{
    auto* top = getTopLevelComponent();
    auto* peer = top != this && top->isOnDesktop() ? top->getPeer() : nullptr;
    if (peer == nullptr)
        return;

    // A frame of nothing is one the window manager has not told yet (the framework reads it
    // again when it comes).
    const auto now = peer->getFrameSizeIfPresent();
    const bool known = now && ((*now).getTopAndBottom() > 0 || (*now).getLeftAndRight() > 0);

    // The framework placed the dialog before the window manager framed it, so its title bar
    // may stand outside the area (or the content be higher than the frame leaves room for).
    // The manager frames and places it in its own time, maybe after the framework learnt the
    // frame, and may tell the frame without moving the dialog: while the dialog settles, each
    // look and each move of it fits it again and keeps it inside with its frame.
    if (known && (! frame || *frame != *now))
    {
        frame = now;
        fitToDisplay();
        keeper.keepOnDisplay();
    }
    else if (known && isTimerRunning())
    {
        keeper.keepOnDisplay();
    }

    if (! isTimerRunning() && settlingLooks == 0)
        startTimer (settlingLookMilliseconds);
}

void FittedDialogContent::timerCallback()
{
    ++settlingLooks;
    looksWithFrame += frame ? 1 : 0;
    followFrame();

    if (settlingLooks >= maxSettlingLooks || looksWithFrame >= settledLooks)
        stopTimer();
}

void FittedDialogContent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The content took a new size (its lists changed): the dialog follows, within its display.
    if (wasResized)
        fitToDisplay();
}
