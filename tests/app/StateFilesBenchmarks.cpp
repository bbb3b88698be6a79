// The message thread's part of the standalone program's "save current state" with a chain of 24
// cabinet blocks, each holding a one-second stereo impulse response: StateFiles::save() copies
// the state and hands it to the save thread, which embeds the files and writes. For comparison,
// the processor's getStateInformation() with the files embedded, which the message thread once
// did itself. Run by hand:
//
//   cmake --build build --target standalone_benchmarks
//   build/tests/app/standalone_benchmarks

#include "app/StateFiles.h"
#include "processor/KragmoorProcessor.h"
#include "support/MessagePump.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace
{
constexpr int numCabs = 24;

/** Writes a one-second stereo impulse response at 48 kHz in 24 bits: decaying noise, which
    compresses about as little as a measured one. */
juce::File writeCab (const juce::File& file, int seed)
{
    juce::AudioBuffer<float> buffer (2, 48000);
    juce::Random random (seed);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 6000.0f));

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));

    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    return file;
}

/** A processor whose chain is 24 cabinet blocks, each with a file of its own, in a scratch
    folder that goes with it. */
struct FullChain
{
    FullChain()
    {
        folder.createDirectory();

        for (const auto& block : processor->engine.getBlocks())
            processor->removeBlock (block.id);

        for (int i = 0; i < numCabs; ++i)
        {
            const int id = processor->addBlock ((int) kgm::BlockType::cab, i % 4);

            if (id >= 0)
                processor->loadIntoBlock (id, writeCab (folder.getChildFile ("Cab " + juce::String (i) + ".wav"), i + 1));
        }

        kgmtest::pumpUntil ([this]
                            {
                                for (const auto& block : processor->engine.getBlocks())
                                    if (processor->engine.isLoading (block.id))
                                        return false;
                                return true; },
                            120000);
    }

    ~FullChain()
    {
        processor.reset();
        folder.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kgm-state-files-bench", {});
    std::unique_ptr<KragmoorProcessor> processor = std::make_unique<KragmoorProcessor>();
};

void checkChain (benchmark::State& state, FullChain& chain)
{
    int withFiles = 0;

    for (const auto& block : chain.processor->engine.getBlocks())
        if (block.type == kgm::BlockType::cab && block.file.isNotEmpty())
            ++withFiles;

    if (withFiles != numCabs)
        state.SkipWithError ("the chain does not hold 24 cabinets with files");
}

/** StateFiles::save() on the message thread; the writing between two calls is not counted. */
void messageThreadPartOfASave (benchmark::State& state)
{
    FullChain chain;
    checkChain (state, chain);
    juce::Component window;
    StateFiles files ([&chain]
                      { return chain.processor.get(); },
                      nullptr,
                      window);
    const auto file = chain.folder.getChildFile ("Set.state");

    for (auto _ : state)
    {
        files.save (file);

        state.PauseTiming();
        if (! kgmtest::pumpUntil ([&files]
                                  { return ! files.isWorking(); },
                                  120000))
            state.SkipWithError ("the save was not answered");
        state.ResumeTiming();
    }

    state.counters["file_MB"] = (double) file.getSize() / 1.0e6;
}

/** The whole state with its files embedded, as the message thread once took it for a save. */
void wholeStateWithFilesEmbedded (benchmark::State& state)
{
    FullChain chain;
    checkChain (state, chain);

    for (auto _ : state)
    {
        juce::MemoryBlock bytes;
        chain.processor->getStateInformation (bytes);
        benchmark::DoNotOptimize (bytes.getData());
    }
}
} // namespace

BENCHMARK (messageThreadPartOfASave)->Unit (benchmark::kMillisecond)->Iterations (20)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (wholeStateWithFilesEmbedded)->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5)->ReportAggregatesOnly (true);
