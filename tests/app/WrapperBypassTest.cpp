// The host's bypass through the built VST3: the wrapper's own bypass parameter (the one a host
// shows as its bypass switch) drives it. Bypassed, the dry input comes out as late as the
// latency the plug-in reports, on every output; a switch fades; nothing allocates.

#include "HostedPlugin.h"
#include "support/AllocationCounter.h"
#include "support/BypassChecks.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace kgmtest::bypass;

/** The plug-in's document for the default chain (an empty amplifier and cabinet) in the
    resampling mode asked for. */
std::unique_ptr<juce::XmlElement> defaultChainDocument (bool lowLatency)
{
    auto root = std::make_unique<juce::XmlElement> ("Kragmoor");
    auto* chain = root->createNewChildElement ("Chain");
    chain->setAttribute ("eqVersion", 2);
    chain->setAttribute ("lowLatency", lowLatency ? 1 : 0);

    int slot = 0;
    for (const auto* type : { "amp", "cab" })
    {
        auto* block = chain->createNewChildElement ("Block");
        block->setAttribute ("slot", slot++);
        block->setAttribute ("type", type);
        block->setAttribute ("lane", 0);
        block->setAttribute ("on", 1);
    }

    return root;
}

class WrapperBypass : public ::testing::TestWithParam<Config>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (plugin.isValid()) << KGM_VST3_BUNDLE;
        const auto& config = GetParam();

        juce::String error;
        instance = plugin.createInstance (error, config.rate, blockSize);
        ASSERT_NE (instance, nullptr) << error;

        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (config.stereoInput ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (instance->setBusesLayout (buses));

        kgmtest::restoreComponentState (*instance, kgmtest::pluginPartFor (*defaultChainDocument (config.lowLatency)));

        bypass = instance->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        prepare();
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    /** Prepares the plug-in and waits until its latency has reached the host (the wrapper
        passes it on through its own message thread, then the host's message loop). The
        instance is released first: the hosting layer prepares an active plug-in again only
        after that, and a run must start from silence (at 192 kHz the bypass fade is longer
        than the lead-in before the impulse). */
    void prepare()
    {
        instance->releaseResources();
        instance->prepareToPlay (GetParam().rate, blockSize);
        EXPECT_TRUE (kgmtest::pumpUntil ([this]
                                         { return kgmtest::componentLatencyOf (*instance) == instance->getLatencySamples(); }))
            << "the host reports a latency of " << instance->getLatencySamples() << ", the plug-in "
            << kgmtest::componentLatencyOf (*instance).value_or (-1);
    }

    /** Runs `input` through every input channel, block by block, with the host's bypass
        switched as `bypassedAt` says, into `out` (two channels as long as the input);
        allocates nothing. */
    void runInto (juce::AudioBuffer<float>& out, const std::vector<float>& input, const std::function<bool (int block)>& bypassedAt)
    {
        runBlocks (buffer, out, input, instance->getTotalNumInputChannels(), bypassedAt, [this] (juce::AudioBuffer<float>& block, bool bypassed)
                   {
                       setBypassed (bypassed);
                       instance->processBlock (block, midi); });
    }

    juce::AudioBuffer<float> run (const std::vector<float>& input, const std::function<bool (int block)>& bypassedAt)
    {
        juce::AudioBuffer<float> out (2, (int) input.size());
        runInto (out, input, bypassedAt);
        return out;
    }

    void setBypassed (bool bypassed)
    {
        const auto value = bypassed ? 1.0f : 0.0f;
        if (bypass->getValue() != value)
            bypass->setValueNotifyingHost (value);
    }

    kgmtest::HostedPlugin plugin;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioProcessorParameter* bypass = nullptr;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

TEST_P (WrapperBypass, AnImpulseComesOutAtTheReportedLatencyOnBothOutputs)
{
    const int latency = instance->getLatencySamples();
    if (GetParam().rate != 48000.0)
    {
        EXPECT_GT (latency, 0); // the resampling pair
    }

    std::vector<float> impulse (impulseLength, 0.0f);
    impulse[impulseAt] = 1.0f;

    for (const bool bypassed : { false, true })
    {
        setBypassed (bypassed);
        prepare(); // from silence, starting as switched
        expectImpulseAtLatency (run (impulse, [bypassed] (int)
                                     { return bypassed; }),
                                latency,
                                bypassed,
                                GetParam().rate);
    }
}

TEST_P (WrapperBypass, ASwitchStepsNoFurtherThanTheSignal)
{
    // The processed sound 36 dB down (the output parameter at its lowest), so a cut between it
    // and the dry sound would jump.
    instance->getParameters()[2]->setValueNotifyingHost (0.0f);

    expectSmoothSwitch (run (switchTestSignal (GetParam().rate), bypassedInTheSwitchTest), GetParam().rate);
}

TEST_P (WrapperBypass, SwitchingAllocatesNothing)
{
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    const auto input = allocationTestSignal (GetParam().rate);
    juce::AudioBuffer<float> out (2, (int) input.size());

    // The first blocks may settle the host's and the wrapper's parameter caches.
    runInto (out, input, [] (int block)
             { return block % 2 == 0; });

    // Made before counting: a std::function of a plain function allocates nothing to call.
    const std::function<bool (int)> switching = switchedEveryThreeBlocks;

    kgmtest::AllocationCounter allocations;
    runInto (out, input, switching);
    EXPECT_EQ (allocations.count(), 0);
}

INSTANTIATE_TEST_SUITE_P (RatesModesAndInputs, WrapperBypass, ratesModesAndInputs(), configName);
} // namespace
