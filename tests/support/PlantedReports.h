#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace kgmtest
{
/** The faults that a sanitizer build's standalone program commits while it runs, for the
    suite's own tests (PlantedReports.cpp): starts what KGM_PLANT_SANITIZER_REPORT asks for
    three seconds from now, and returns it; null when it names no such fault. Call on the
    message thread as the window shows; the object must go before `devices` does. */
[[nodiscard]] std::unique_ptr<juce::Timer> plantLateReports (juce::AudioDeviceManager& devices);
} // namespace kgmtest
