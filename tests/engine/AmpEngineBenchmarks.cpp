// Cost of the whole engine (kgm::AmpEngine::process) per host block of 128 and 512 samples:
// input stage, chain and output stage, with the gate and the limiter on.
//
// Chains: 24 equaliser blocks with all eight bands on; and a typical chain of an amp, a cab
// (a half-second stereo impulse response), an equaliser, a delay and a reverb, with the
// A1 standard model, the A2 model at full size and at its smallest size. The typical chain
// also runs behind a 44.1 kHz host, through the resampling pair.
//
// Counter "realtime_x" is the real-time factor: seconds of audio processed per second.

#include "engine/AmpEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
enum Chain
{
    equalisers = 0,
    a1Standard,
    a2Full,
    a2Small
};

juce::File modelFile (const char* name)
{
    return juce::File (KGM_SOURCE_DIR).getChildFile ("tests/data/nam").getChildFile (name);
}

/** The message thread that delivers background loads: this benchmark's main thread. */
void startJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

juce::File impulseResponse()
{
    static const auto file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kragmoor-bench-cab.wav");
        std::mt19937 random (11);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        juce::AudioBuffer<float> ir (2, 24000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < ir.getNumSamples(); ++i)
                ir.setSample (c, i, 0.2f * value (random) * std::exp (-8.0f * (float) i / 24000.0f));

        f.deleteFile();
        juce::WavAudioFormat wav;
        auto stream = f.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
        return f;
    }();

    return file;
}

void waitForLoad (kgm::AmpEngine& engine, int id)
{
    for (int i = 0; i < 6000 && engine.isLoading (id); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

void buildChain (kgm::AmpEngine& engine, Chain chain)
{
    if (chain == equalisers)
    {
        for (int i = 0; i < 24; ++i)
        {
            const auto id = engine.addBlock (kgm::BlockType::eq, kgm::Lane::front, -1);
            auto eq = kgm::EqSettings::parametric();
            for (auto& band : eq.bands)
            {
                band.on = true;
                band.gain = 3.0f;
            }
            engine.setEq (id, eq);
        }
        return;
    }

    const auto amp = engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
    const auto cab = engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);
    const auto eq = engine.addBlock (kgm::BlockType::eq, kgm::Lane::front, -1);
    engine.addBlock (kgm::BlockType::delay, kgm::Lane::back, -1);
    engine.addBlock (kgm::BlockType::reverb, kgm::Lane::back, -1);

    auto bands = kgm::EqSettings::parametric();
    bands.bands[0].on = true; // low cut
    bands.bands[3].on = true; // a bell
    bands.bands[3].gain = 4.0f;
    bands.bands[7].on = true; // high cut
    engine.setEq (eq, bands);

    engine.setQuality (amp, chain == a2Small ? 0.0f : 1.0f);
    engine.loadFile (amp, modelFile (chain == a1Standard ? "wavenet_a1_standard.nam" : "A2.nam"));
    engine.loadFile (cab, impulseResponse());
    waitForLoad (engine, amp);
    waitForLoad (engine, cab);
}

void engineBlock (benchmark::State& state)
{
    startJuce();

    const auto chain = (Chain) state.range (0);
    const auto block = (int) state.range (1);
    const auto hostRate = (double) state.range (2);

    kgm::AmpEngine engine;
    engine.prepare (hostRate, block);
    buildChain (engine, chain);

    kgm::Settings settings;
    settings.gate = -70.0f;
    settings.limiter = -1.0f;

    // A guitar-like test signal, one second long, played in a loop.
    const auto length = (int) hostRate;
    std::vector<float> input ((size_t) length);
    for (int i = 0; i < length; ++i)
        input[(size_t) i] = (float) (0.3 * std::sin (2.0 * M_PI * 110.0 * i / hostRate) + 0.05 * std::sin (2.0 * M_PI * 1000.0 * i / hostRate));

    std::vector<float> left ((size_t) block), right ((size_t) block);
    float* outputs[] = { left.data(), right.data() };
    int position = 0;

    for (auto _ : state)
    {
        if (position + block > length)
            position = 0;

        const float* inputs[] = { input.data() + position };
        engine.process (inputs, 1, outputs, 2, block, settings);
        benchmark::DoNotOptimize (left.data());
        position += block;
    }

    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * block / hostRate, benchmark::Counter::kIsRate);
}

void chainArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "chain", "block", "host" });

    for (const auto block : { 128, 512 })
    {
        b->Args ({ equalisers, block, 48000 });

        for (const auto chain : { a1Standard, a2Full, a2Small })
            b->Args ({ chain, block, 48000 });

        for (const auto chain : { a1Standard, a2Full, a2Small })
            b->Args ({ chain, block, 44100 });
    }
}
} // namespace

BENCHMARK (engineBlock)->Apply (chainArguments)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
