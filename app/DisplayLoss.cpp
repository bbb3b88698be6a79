// The framework's connection to the display is reached through its X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/DisplayLoss.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
::Display* frameworkDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

void connectionBroke (::Display*, void* watcher)
{
    static_cast<DisplayLoss*> (watcher)->connectionBroke();
}

void connectionBrokeUnwatched (::Display*, void*) {}
} // namespace

DisplayLoss::DisplayLoss (std::function<void()> onLossToCall)
    : onLoss (std::move (onLossToCall))
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* connection = frameworkDisplay())
    {
        display = connection;
        XSetIOErrorExitHandler (connection, ::connectionBroke, this);
    }
}

DisplayLoss::~DisplayLoss()
{
    // The framework may have closed the connection by now: only its own is touched.
    if (display != nullptr && frameworkDisplay() == display)
        XSetIOErrorExitHandler (static_cast<::Display*> (display), ::connectionBrokeUnwatched, nullptr);
}

void DisplayLoss::connectionBroke()
{
    if (onLoss != nullptr)
        onLoss();
}
