// How long a host's save (getStateInformation) waits while a whole state is put in place.
//
// Four host's states of 24 blocks each: amps (a small capture, loaded in the background once
// the state stands), cabs (24 one-second responses at 44.1 kHz, decoded and converted while
// the state is read), delays and reverbs (their lines made while the state is read). Each
// iteration applies one of them on a host's thread (setStateInformation) over a processor
// that holds the state of another kind, so the apply also lets 24 blocks of that kind go;
// meanwhile a second thread saves again and again, until the apply and the loads it started
// are done. The main thread is the message thread, which delivers the background loads.
//
// The saving thread takes turns: a whole save, then only the copy of the whole state that a
// save takes first, which is all of a save that can wait for an apply (the rest, embedding
// the blocks' files and writing the text, takes as long as it takes at any time).
//
// "saveWhileIdle" takes the same saves for a second at a time while nothing is applied, over
// the state of 24 delays: what the machine itself adds (a busy machine preempts the saving
// thread now and then).
//
// Counters: "wait_max_ms" and "wait_typical_ms" the longest and the median copy,
// "save_max_ms" and "save_typical_ms" the same for the whole saves, "saves" how many of
// each were taken during the applies. The time per iteration is the whole apply, the
// reading of the files included.

#include "ProcessorBenchmarkSupport.h"
#include "engine/FxParams.h"
#include "processor/KragmoorProcessor.h"
#include "support/ProcessorAccess.h"
#include "support/ResponseFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace kgmbench;

constexpr int numBlocks = 24;

enum Kind
{
    amps = 0,
    cabs,
    delays,
    reverbs
};

/** The host's state of 24 blocks of one kind, made once. */
const juce::MemoryBlock& stateOf (Kind kind)
{
    static std::array<juce::MemoryBlock, 4> states;
    auto& state = states[(size_t) kind];

    if (! state.isEmpty())
        return state;

    const auto files = benchmarkRoot.getChildFile ("files");
    const auto model = files.getChildFile ("amp.nam");

    if (! model.existsAsFile())
    {
        files.createDirectory();
        juce::File (KGM_SOURCE_DIR).getChildFile ("tests/data/nam/lstm.nam").copyFileTo (model);
    }

    std::vector<kgm::Block> blocks;

    for (int i = 0; i < numBlocks; ++i)
    {
        kgm::Block block;
        block.id = i;
        block.type = kind == amps ? kgm::BlockType::amp : kind == cabs ? kgm::BlockType::cab
                                                      : kind == delays ? kgm::BlockType::delay
                                                                       : kgm::BlockType::reverb;
        block.eq = kgm::defaultEqFor (block.type);

        if (kind == amps)
            block.file = model.getFullPathName();
        else if (kind == cabs)
            block.file = kgmtest::writeNoiseResponse (files.getChildFile ("cab" + juce::String (i) + ".wav"), (unsigned int) i + 1, 44100.0, 44100).getFullPathName();
        else
            block.fx = kgm::defaultFxValues (kind == reverbs);

        blocks.push_back (block);
    }

    KragmoorProcessor source;
    source.engine.setChain (blocks);
    pumpUntil ([&]
               { return ! isLoadingAny (source); });
    source.getStateInformation (state);
    return state;
}

/** Puts a state in place on this thread and waits for the loads it started. */
void apply (KragmoorProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
    pumpUntil ([&]
               { return ! isLoadingAny (processor); });
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[(size_t) std::floor (p * (double) (values.size() - 1))];
}

/** Saves again and again on a thread of its own while it lives, noting how long each took. */
class Saver
{
public:
    explicit Saver (const KragmoorProcessor& p)
        : processor (p)
    {
    }

    ~Saver() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    /** The counters of the saves taken so far (call after stop()). */
    void report (benchmark::State& state) const
    {
        const auto longest = [] (const std::vector<double>& values)
        { return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end()); };

        state.counters["wait_max_ms"] = longest (waits);
        state.counters["wait_typical_ms"] = percentile (waits, 0.5);
        state.counters["save_max_ms"] = longest (saves);
        state.counters["save_typical_ms"] = percentile (saves, 0.5);
        state.counters["saves"] = (double) saves.size();
    }

    void start()
    {
        running = true;
        thread = std::thread ([this]
                              {
                                  using Clock = std::chrono::steady_clock;
                                  const auto since = [] (Clock::time_point start)
                                  { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); };

                                  while (running.load())
                                  {
                                      juce::MemoryBlock saved;
                                      auto start = Clock::now();
                                      const_cast<KragmoorProcessor&> (processor).getStateInformation (saved);
                                      saves.push_back (since (start));

                                      start = Clock::now();
                                      KragmoorProcessorTestAccess::copyWholeState (processor);
                                      waits.push_back (since (start));
                                  } });
    }

private:
    const KragmoorProcessor& processor;
    std::atomic<bool> running { false };
    std::thread thread;
    std::vector<double> waits, saves;
};

void saveDuringApply (benchmark::State& benchmarkState, Kind kind)
{
    const auto& state = stateOf (kind);
    const auto& before = stateOf ((Kind) ((kind + 3) % 4));

    KragmoorProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    Saver saver (processor);

    for (auto _ : benchmarkState)
    {
        benchmarkState.PauseTiming();
        apply (processor, before);
        std::atomic<bool> hostDone { false };
        benchmarkState.ResumeTiming();

        saver.start();
        std::thread host ([&]
                          {
                              processor.setStateInformation (state.getData(), (int) state.getSize());
                              hostDone = true; });

        pumpUntil ([&]
                   { return hostDone.load() && ! isLoadingAny (processor); });
        host.join();
        saver.stop();
    }

    saver.report (benchmarkState);
}

/** The same saves for a second while nothing is applied: what the machine itself adds. */
void saveWhileIdle (benchmark::State& benchmarkState)
{
    KragmoorProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    apply (processor, stateOf (delays));
    Saver saver (processor);

    for (auto _ : benchmarkState)
    {
        saver.start();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        saver.stop();
    }

    saver.report (benchmarkState);
}
} // namespace

BENCHMARK_CAPTURE (saveDuringApply, amps24, amps)->Iterations (6)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (saveDuringApply, cabs24, cabs)->Iterations (6)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (saveDuringApply, delays24, delays)->Iterations (6)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (saveDuringApply, reverbs24, reverbs)->Iterations (6)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (saveWhileIdle)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    return kgmbench::runInPrivateHome (argc, argv);
}
