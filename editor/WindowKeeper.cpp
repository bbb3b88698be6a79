#include "editor/WindowKeeper.h"

#include "editor/ScreenArea.h"

WindowKeeper::~WindowKeeper()
{
    stop();
}

void WindowKeeper::follow (juce::Component& heldComponent)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* top = heldComponent.getTopLevelComponent();
    auto* newWindow = top != &heldComponent && top->isOnDesktop() ? top : nullptr;

    if (newWindow != window.getComponent())
    {
        stop();
        window = newWindow;

        if (newWindow != nullptr)
        {
            newWindow->addComponentListener (this);
            lastArea = ScreenArea::windowAreaOf (*newWindow);
        }
    }

    held = newWindow != nullptr ? &heldComponent : nullptr;
}

void WindowKeeper::stop()
{
    if (auto* followed = window.getComponent())
        followed->removeComponentListener (this);

    window = nullptr;
    held = nullptr;
    lastArea = {};
}

juce::Rectangle<int> WindowKeeper::keptWithin (juce::Rectangle<int> area, juce::Rectangle<int> userArea) noexcept
{
    // The left and top edges come last: they win for a window larger than the area.
    const int x = juce::jmax (userArea.getX(), juce::jmin (area.getX(), userArea.getRight() - area.getWidth()));
    const int y = juce::jmax (userArea.getY(), juce::jmin (area.getY(), userArea.getBottom() - area.getHeight()));
    return area.withPosition (x, y);
}

//==============================================================================
void WindowKeeper::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component != window.getComponent())
        return;

    // Each step may change the window again; the nested call then does the whole work, and
    // the steps after it here find nothing left to do.
    if (wasResized)
        wrapAroundHeld();

    if (onWindowChanged != nullptr)
        onWindowChanged();

    if (wasResized)
        keepOnDisplay();

    if (auto* followed = window.getComponent())
        lastArea = ScreenArea::windowAreaOf (*followed);
}

void WindowKeeper::componentBeingDeleted (juce::Component& component)
{
    if (&component == window.getComponent())
        stop();
}

void WindowKeeper::wrapAroundHeld()
{
    auto* resizable = dynamic_cast<juce::ResizableWindow*> (window.getComponent());
    auto* content = resizable != nullptr ? resizable->getContentComponent() : nullptr;

    if (content == nullptr || held == nullptr || ! content->isParentOf (held.getComponent()))
        return;

    // The content holds the component from its top-left corner; whatever lies above or left
    // of it (a notice bar of the window) stays.
    const auto heldArea = content->getLocalArea (held.getComponent(), held->getLocalBounds());
    const int width = heldArea.getRight();
    const int height = heldArea.getBottom();

    if (width > 0 && height > 0 && (content->getWidth() != width || content->getHeight() != height))
        resizable->setContentComponentSize (width, height);
}

void WindowKeeper::keepOnDisplay()
{
    auto* followed = window.getComponent();
    if (followed == nullptr)
        return;

    const auto area = ScreenArea::windowAreaOf (*followed);
    const auto userArea = ScreenArea::userAreaFor (lastArea.isEmpty() ? area : lastArea);
    if (userArea.isEmpty())
        return;

    if (const auto kept = keptWithin (area, userArea); kept != area)
        followed->setTopLeftPosition (followed->getPosition() + (kept.getPosition() - area.getPosition()));
}
