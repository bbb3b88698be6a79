// The latency the host reads: prepareToPlay reports it on the host's thread, the processor's
// timer on the message thread whenever a change of the chain moved it. Both write the same
// value of the framework's; run under ThreadSanitizer, a race between them is reported here.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace
{
/** What the host learns: the latency of the processor's last announcement, from any thread. */
struct AnnouncedLatency : juce::AudioProcessorListener
{
    explicit AnnouncedLatency (int initial)
        : latest (initial)
    {
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            latest = processor->getLatencySamples(); // the announcing thread: safe to read
    }

    std::atomic<int> latest;
};

TEST (LatencyReport, EveryPreparedLatencyReachesTheHostWhileTheTimerReportsChanges)
{
    KragmoorProcessor processor;
    AnnouncedLatency announced (processor.getLatencySamples());
    processor.addListener (&announced);

    struct Round
    {
        double rate;
        int block;
        bool lowLatency;
    };

    // Every rate after every other one, with the short and the standard resampling kernel;
    // at 44.1 and 96 kHz the kernel changes the latency.
    std::vector<Round> rounds;
    for (int pass = 0; pass < 2; ++pass)
        for (const double rate : { 44100.0, 48000.0, 96000.0, 48000.0, 44100.0, 96000.0 })
            rounds.push_back ({ rate, pass % 2 == 0 ? 256 : 480, (rounds.size() / 2) % 2 == 1 });

    std::mutex failuresLock;
    juce::StringArray failures;
    auto fail = [&] (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (failuresLock);
        failures.add (text);
    };

    std::atomic<bool> finished { false };

    // The host's thread, as a host that restores a state (which may switch the kernel) and
    // prepares again for another rate.
    std::thread host ([&]
                      {
                          int index = 0;
                          for (const auto& round : rounds)
                          {
                              ++index;
                              processor.engine.setLowLatency (round.lowLatency);

                              // The timer reports the kernel's latency on the message thread.
                              // Nothing here orders this thread after that report (the flag is
                              // lowered before the report is written), so prepareToPlay's own
                              // report below runs against it.
                              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
                              while (processor.engine.latencyChanged.load() && std::chrono::steady_clock::now() < deadline)
                                  std::this_thread::sleep_for (std::chrono::milliseconds (2));

                              if (processor.engine.latencyChanged.load())
                                  fail ("round " + juce::String (index) + ": the timer did not report the kernel's latency within 30 s");

                              processor.prepareToPlay (round.rate, round.block);

                              // What a host reads right after prepareToPlay.
                              const int engineLatency = processor.engine.latency.load();
                              if (processor.getLatencySamples() != engineLatency || announced.latest.load() != engineLatency)
                                  fail ("round " + juce::String (index) + " at " + juce::String (round.rate) + " Hz: reported "
                                        + juce::String (processor.getLatencySamples()) + ", announced " + juce::String (announced.latest.load())
                                        + ", engine " + juce::String (engineLatency));
                          }
                          finished = true; });

    const bool hostFinished = kgmtest::pumpUntil ([&]
                                                  { return finished.load(); },
                                                  300000);
    host.join();
    ASSERT_TRUE (hostFinished);
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");

    // Once the message loop ran, no late report of the timer took the host back to an older
    // latency.
    kgmtest::pumpMessages (350);
    EXPECT_EQ (processor.getLatencySamples(), processor.engine.latency.load());
    EXPECT_EQ (announced.latest.load(), processor.engine.latency.load());

    // The kernel alone, switched on the message thread, reaches the host through the timer.
    processor.prepareToPlay (44100.0, 256);
    const int before = processor.getLatencySamples();
    processor.engine.setLowLatency (! processor.engine.isLowLatency());
    ASSERT_NE (processor.engine.latency.load(), before);
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return announced.latest.load() == processor.engine.latency.load(); },
                                     30000));
    EXPECT_EQ (processor.getLatencySamples(), processor.engine.latency.load());

    processor.removeListener (&announced);
}
} // namespace
