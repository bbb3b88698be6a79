#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace kgmtest
{
/** An audio device type with one device of four inputs and four outputs, so that the audio
    settings dialog shows every row (rates, buffer sizes, channels, the test tone) on a machine
    without a sound card. Its channels have the names the framework gives the channels of an
    ALSA device ("channel 1" ...). The device never calls its callback's audio method. Message
    thread. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Kragmoor Test";
    static constexpr const char* deviceName = "Test Interface";

    FakeAudioDeviceType();

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** Adds the type to `devices` and opens its device, at 48 kHz with 256 samples; returns
        the manager's error, empty when the device is open. */
    [[nodiscard]] static juce::String useIn (juce::AudioDeviceManager& devices);
};
} // namespace kgmtest
