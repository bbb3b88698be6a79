#include "FakeAudioDevice.h"

namespace kgmtest
{
namespace
{
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const juce::String& deviceName, int channelCount)
        : juce::AudioIODevice (deviceName, FakeAudioDeviceType::typeName)
    {
        // Named as the framework names the channels of an ALSA device.
        for (int i = 1; i <= channelCount; ++i)
            channels.add ("channel " + juce::String (i));
    }

    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return channels; }
    juce::StringArray getInputChannelNames() override { return channels; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 256, 512 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double sampleRate, int bufferSize) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        // A rate or buffer size of zero or less falls back to 48 kHz or to the default of 256
        // samples, so the getters never report an unusable value.
        rate = sampleRate > 0.0 ? sampleRate : 48000.0;
        blockSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // A second start while a callback is held is ignored, so each callback gets exactly one
        // audioDeviceAboutToStart before its audioDeviceStopped.
        if (newCallback != nullptr && callback == nullptr)
        {
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        // std::exchange clears the member before notifying, so stop after stop, or close and then
        // the destructor, calls audioDeviceStopped no more than once.
        if (auto* stopped = std::exchange (callback, nullptr))
            stopped->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::StringArray channels;
    juce::BigInteger activeInputs, activeOutputs;
    double rate = 48000.0;
    int blockSize = 256;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};
} // namespace

FakeAudioDeviceType::FakeAudioDeviceType()
    : juce::AudioIODeviceType (typeName)
{
}

juce::StringArray FakeAudioDeviceType::getDeviceNames (bool) const
{
    return { deviceName, largeDeviceName };
}

int FakeAudioDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int FakeAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // A device whose name is neither of the two gives -1 through indexOf, as does null.
    return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
}

juce::AudioIODevice* FakeAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    // One device serves both directions; the output's name chooses it where both are given.
    const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;

    if (name == deviceName)
        return std::make_unique<FakeAudioDevice> (name, 4).release();
    if (name == largeDeviceName)
        return std::make_unique<FakeAudioDevice> (name, 16).release();

    // Any other name, the empty one included, gives no device.
    return nullptr;
}

juce::String FakeAudioDeviceType::useIn (juce::AudioDeviceManager& devices)
{
    devices.addAudioDeviceType (std::make_unique<FakeAudioDeviceType>());
    devices.setCurrentAudioDeviceType (typeName, true);

    // The setup is read back, so the device names the switch chose stay; only rate and block size
    // change.
    auto setup = devices.getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    return devices.setAudioDeviceSetup (setup, true);
}
} // namespace kgmtest
