#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace kgmtest
{
/** An audio device type with a device of four inputs and four outputs, so that the audio
    settings dialog shows every row (rates, buffer sizes, channels, the test tone) on a machine
    without a sound card, and a larger one of sixteen, whose channel lists make the dialog
    taller. Their channels have the names the framework gives the channels of an ALSA device
    ("channel 1" ...). The devices never call their callback's audio method. Message thread. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Kragmoor Test";
    static constexpr const char* deviceName = "Test Interface";
    static constexpr const char* largeDeviceName = "Test Interface 16";

    FakeAudioDeviceType();

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** Adds the type to `devices` and opens its device of four channels, at 48 kHz with 256
        samples; returns the manager's error, empty when the device is open. */
    [[nodiscard]] static juce::String useIn (juce::AudioDeviceManager& devices);
};
} // namespace kgmtest
