/*
 * Checks the plugin processor from the outside: what a fresh instance holds (a two-block chain,
 * view defaults, status and host-facing names), its twelve parameters in host order, which bus
 * layouts it accepts, and how processBlock, latency reports and tempo behave once prepared. The
 * audio tests share a fixture that sets one input bus (mono unless asked) and a stereo output,
 * then calls prepareToPlay as a host would. Latency changes are observed through a listener, with
 * messages pumped by the test support so the processor's timer can run.
 */
#include "ProcessorTestSupport.h"
#include "engine/FxParams.h"
#include "services/Translation.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using kgmtest::TestEnvironment;

// A processor that was never prepared: two blocks with ids 0 and 1, the amp first and the cab in
// the front lane, and every view field at its default.
TEST (KragmoorProcessor, NewProcessorHasTheDefaultChainViewAndStatus)
{
    KragmoorProcessor processor;

    ASSERT_EQ (processor.engine.getBlocks().size(), 2u);
    EXPECT_EQ (processor.engine.getBlocks()[0].id, 0);
    EXPECT_EQ (processor.engine.getBlocks()[0].type, kgm::BlockType::amp);
    EXPECT_EQ (processor.engine.getBlocks()[1].id, 1);
    EXPECT_EQ (processor.engine.getBlocks()[1].type, kgm::BlockType::cab);
    EXPECT_EQ (processor.engine.getBlocks()[1].lane, kgm::Lane::front);

    EXPECT_EQ (processor.getView().selected, 0);
    EXPECT_FALSE (processor.getView().browser);
    EXPECT_TRUE (processor.getView().browserRoot.isEmpty());
    EXPECT_EQ (processor.getView().tunerTuning, "Standard (E)");
    EXPECT_EQ (processor.getView().tunerA4, 440.0f);
    EXPECT_TRUE (processor.getView().tunerMute);
    EXPECT_EQ (processor.getView().browserTab, 0);
    EXPECT_EQ (processor.getView().t3kList, 0);
    EXPECT_TRUE (processor.getView().t3kGear.isEmpty());
    EXPECT_TRUE (processor.getView().preset.isEmpty());

    // Compared through i18n::tr, so the check holds for whichever language an earlier test left
    // set.
    EXPECT_EQ (processor.getStatus(), i18n::tr ("Bereit – .nam-Modelle und IRs ins Fenster ziehen oder im Browser wählen"));
    EXPECT_FALSE (processor.statusIsError);
    EXPECT_EQ (processor.getName(), "NAM Kragmoor");
    EXPECT_EQ (processor.getProgramName (5), "Standard");
    EXPECT_EQ (processor.getTailLengthSeconds(), 1.0);
}

TEST (KragmoorProcessor, ParametersInHostOrderWithTheirDefaults)
{
    // The language is set before construction so that the names the processor builds and the
    // expected i18n::tr strings come from the same table.
    i18n::setLanguage ("en");
    KragmoorProcessor processor;
    const auto& parameters = processor.getParameters();

    struct Expected
    {
        const char* id;
        juce::String name;
        float defaultValue;
    };

    // Entry i must match parameters[i], since this order is the host's; a new parameter goes in at
    // its position here, and the count of 12 below must rise with it.
    const Expected expected[] = {
        { "input", i18n::tr ("Eingang"), 0.0f },
        { "gate", "Gate", -100.0f },
        { "output", i18n::tr ("Ausgang"), 0.0f },
        { "normalize", i18n::tr ("Lautheit angleichen"), 1.0f },
        { "calibrate", i18n::tr ("Eingang kalibrieren"), 0.0f },
        { "interface", i18n::tr ("Interface-Pegel"), 12.0f },
        { "levelA", i18n::tr ("Zweig A Pegel"), 0.0f },
        { "panA", i18n::tr ("Zweig A Balance"), 0.0f },
        { "levelB", i18n::tr ("Zweig B Pegel"), 0.0f },
        { "panB", i18n::tr ("Zweig B Balance"), 0.0f },
        { "pan", i18n::tr ("Panorama"), 0.0f },
        { "limiter", "Limiter", 0.0f },
    };

    ASSERT_EQ (parameters.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        // The cast proves that each parameter is ranged, which convertFrom0to1 needs; ASSERT_NE
        // stops this test before a null pointer is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected[i].id);
        // A maximum length of 100 keeps the whole name, so a long translated name is not cut
        // before it is compared.
        EXPECT_EQ (parameter->getName (100), expected[i].name) << expected[i].id;
        // getValue is normalised to 0..1; converting it back must give the default in real units,
        // within 1e-4 for float rounding.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), expected[i].defaultValue, 1.0e-4) << expected[i].id;
        // The raw value in the parameter tree is in real units and must equal the default exactly.
        EXPECT_EQ (processor.parameters.getRawParameterValue (expected[i].id)->load(), expected[i].defaultValue) << expected[i].id;
    }

    // The gate's default of -100 shows the translated off text rather than a number.
    EXPECT_EQ (parameters[1]->getText (parameters[1]->getValue(), 0), i18n::tr ("Aus"));
    // The interface level shows one decimal place and its unit.
    EXPECT_EQ (parameters[5]->getText (parameters[5]->getValue(), 0), "12.0 dBu");
}

TEST (KragmoorProcessor, BusLayouts)
{
    KragmoorProcessor processor;
    using Set = juce::AudioChannelSet;

    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    // Mono or stereo is accepted on either side.
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    // discreteChannels(1) has one channel like mono but is a different set, so the check compares
    // sets, not channel counts.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::discreteChannels (1), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::createLCR(), Set::stereo())));
}

TEST (KragmoorProcessor, SilenceBeforeTheFirstPrepare)
{
    KragmoorProcessor processor;
    // Both channels are filled with 0.5 so that any leftover input would show in the magnitude.
    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // Before prepareToPlay the whole buffer must come back cleared.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}

/** A play head with a tempo or none. */
struct FixedPlayHead : juce::AudioPlayHead
{
    // Left empty, the position carries no tempo, and the processor must use its own default.
    juce::Optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

class ProcessorAudioTest : public ::testing::Test
{
protected:
    void prepare (double rate, int block, const juce::AudioChannelSet& input = juce::AudioChannelSet::mono())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        // The layout must be accepted before preparing, or the test stops here.
        ASSERT_TRUE (processor.setBusesLayout (layout));
        // Rate and block size are set on the processor as a host does, so its getters agree with
        // what prepareToPlay receives.
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
    }

    KragmoorProcessor processor;
    juce::MidiBuffer midi;
};

TEST_F (ProcessorAudioTest, LongBlockAfterPrepareIsProcessedWithoutAllocating)
{
    prepare (48000.0, 512);
    // 4096 samples is eight times the prepared block of 512.
    juce::AudioBuffer<float> buffer (2, 4096);

    // Three rounds: no call after prepare may allocate, whether it is the first one or a later
    // one.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 4096; ++i)
        {
            // Only channel 0 carries signal, since the fixture's input bus is mono.
            buffer.setSample (0, i, 0.25f * std::sin ((float) i * 0.05f));
            buffer.setSample (1, i, 0.0f);
        }

        KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
        // The counter covers only processBlock; filling the buffer above is outside its scope.
        kgmtest::AllocationCounter allocations;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (allocations.count(), 0);
    }

    // An empty default chain passes the mono input to both sides.
    EXPECT_NEAR (buffer.getSample (0, 4000), 0.25f * std::sin (4000.0f * 0.05f), 1.0e-3);
    // The right side must be a copy of the left.
    EXPECT_NEAR (buffer.getSample (1, 4000), buffer.getSample (0, 4000), 1.0e-6);
}

TEST_F (ProcessorAudioTest, StereoInputUsesBothChannels)
{
    prepare (48000.0, 256, juce::AudioChannelSet::stereo());
    juce::AudioBuffer<float> buffer (2, 256);

    // Eight blocks are run and a late sample is read, so the check sees the steady output.
    for (int round = 0; round < 8; ++round)
    {
        for (int i = 0; i < 256; ++i)
        {
            buffer.setSample (0, i, 0.5f);
            buffer.setSample (1, i, 0.0f);
        }
        processor.processBlock (buffer, midi);
    }

    // The engine sums the two inputs to mono: half of the left input.
    EXPECT_NEAR (buffer.getSample (0, 200), 0.25f, 1.0e-3);
}

TEST_F (ProcessorAudioTest, MonoInputUsesOneChannel)
{
    prepare (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    for (int round = 0; round < 8; ++round)
    {
        for (int i = 0; i < 256; ++i)
        {
            buffer.setSample (0, i, 0.5f);
            // If channel 1 were read, the output would be (0.5 + 0.9) / 2 = 0.7 rather than 0.5.
            buffer.setSample (1, i, 0.9f); // not an input: the buffer's spare channel
        }
        processor.processBlock (buffer, midi);
    }

    EXPECT_NEAR (buffer.getSample (0, 200), 0.5f, 1.0e-3);
}

// Counts latency-change notices and records the latency seen at each one; the parameter callback
// is empty because only changes matter here.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyReports = 0;
    int lastLatency = -1;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
        {
            ++latencyReports;
            lastLatency = processor->getLatencySamples();
        }
    }
};

TEST_F (ProcessorAudioTest, LatencyReachesTheHostOnce)
{
    LatencyListener listener;
    processor.addListener (&listener);

    prepare (48000.0, 512);
    // Zero latency at 48 kHz equals the starting value, so nothing is announced.
    EXPECT_EQ (listener.latencyReports, 0); // no latency at 48 kHz with an empty chain

    prepare (44100.0, 512);
    // 44.1 kHz moves the latency, which causes exactly one notice, holding the engine's value.
    EXPECT_EQ (listener.latencyReports, 1);
    EXPECT_GT (listener.lastLatency, 0);
    EXPECT_EQ (listener.lastLatency, processor.engine.latency.load());

    // A model at 44.1 kHz runs through its own resampler and adds latency.
    auto folder = TestEnvironment::root().getChildFile ("models");
    auto model = kgmtest::copyModel ("wavenet.nam", folder, "lead.nam");
    processor.loadIntoBlock (0, model);
    // Loads run off the calling thread; the test waits for them before counting notices.
    ASSERT_TRUE (kgmtest::waitForLoads (processor));

    const int before = listener.latencyReports;
    kgmtest::pumpMessages (350);
    // The processor's timer reports the new latency at most once while messages are pumped.
    EXPECT_LE (listener.latencyReports - before, 1);
    EXPECT_EQ (listener.lastLatency, processor.engine.latency.load());

    const int settled = listener.latencyReports;
    kgmtest::pumpMessages (250);
    // Once the latency has settled, further pumping adds no repeated notice.
    EXPECT_EQ (listener.latencyReports, settled);

    prepare (44100.0, 512);
    // Preparing again with the same rate and block size leaves the latency unchanged, so no notice
    // follows.
    EXPECT_EQ (listener.latencyReports, settled);
    processor.removeListener (&listener);
}

TEST_F (ProcessorAudioTest, TempoComesFromThePlayHeadAboveOneBeatPerMinute)
{
    // A synced delay repeats after one beat: 60 / bpm seconds.
    prepare (48000.0, 480);
    const int delayId = processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::front);
    // A negative id would mean that the block was not added.
    ASSERT_GE (delayId, 0);

    auto echoAfter = [&] (juce::Optional<double> bpm) -> int
    {
        FixedPlayHead playHead;
        playHead.bpm = bpm;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 480);

        // Sync to a quarter note: one echo per beat.
        const int syncIndex = 1;
        // Guards the hard-coded index 1 against a reordering of the delay's parameter list.
        EXPECT_EQ (kgm::fxParams (false)[(size_t) syncIndex].key, "sync");
        // The value stored is the position of "1/4" in the list of divisions, as a float.
        processor.engine.setFxValue (delayId, syncIndex, (float) kgm::syncDivisions().indexOf ("1/4"));

        juce::AudioBuffer<float> buffer (2, 480);
        int firstEcho = -1;
        for (int round = 0; round < 200 && firstEcho < 0; ++round)
        {
            buffer.clear();
            if (round == 0)
                for (int i = 0; i < 48; ++i)
                    buffer.setSample (0, i, std::sin (juce::MathConstants<float>::twoPi * (float) i / 48.0f));

            processor.processBlock (buffer, midi);

            // Samples up to 2000 are skipped to pass the dry burst; the first one above 0.02 is
            // the echo. At 120 bpm a beat is 0.5 s = 24000 samples, at 90 bpm it is 32000, a ratio
            // of 4/3.
            for (int i = 0; i < 480 && firstEcho < 0; ++i)
                if (round * 480 + i > 2000 && std::abs (buffer.getSample (0, i)) > 0.02f)
                    firstEcho = round * 480 + i;
        }

        // Cleared before the local play head goes out of scope, so the processor keeps no pointer
        // to it.
        processor.setPlayHead (nullptr);
        return firstEcho;
    };

    const int at120 = echoAfter ({});
    const int at90 = echoAfter (90.0);
    const int atOne = echoAfter (1.0);
    EXPECT_GT (at120, 0);
    // 1 bpm is not above one beat per minute, so the delay falls back to the same tempo as with no
    // play head.
    EXPECT_EQ (atOne, at120);
    EXPECT_NEAR ((double) at90 / (double) at120, 120.0 / 90.0, 0.02);
}
} // namespace
