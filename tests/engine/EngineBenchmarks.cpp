// Speed of the engine's DSP components.
//
// Convolution: our zero-latency IrConvolver and juce::dsp::Convolution (zero latency, the same
// one-second stereo impulse response at 48 kHz) in calls of 32, 64, 128 and 512 samples. Each
// call is timed on its own. "mean_us" is the mean cost of a call; "worst_us" is the cost of
// the heaviest call position in the convolver's 4096-sample cycle, taken as the fastest of
// that position's repetitions so that preemption by the system does not count as work;
// "max_us" is the slowest single call seen, preemption included. "typical_us" is the average
// over all positions of their fastest repetition: the mean without preemption, steadier than
// "mean_us" on a busy machine; "worst/typical" compares the heaviest position with it.
//
// Resampling: the 44.1 kHz <-> 48 kHz pair (ResamplingContainer) per 512-sample block with a
// pass-through inner callback, for both kernel half-widths. The host pair (makeResamplerPair)
// at 44.1 to 192 kHz in both modes, in 512-sample blocks: "work_per_audio_s" is the seconds of
// work per second of stereo audio (above 48 kHz the way down runs the widened low-pass).
// A model's own container (kgm::NamResource::Container, mono) at model rates of 44.1 to
// 192 kHz in the 48 kHz chain, in 512-sample chain blocks around a pass-through model: the
// conversion's cost without the model's (above 48 kHz the way back down runs the widened
// low-pass); "wayInOnly" is the same container with the Lanczos way down, for comparison.
//
// Impulse-response conversion: a one-second stereo response at 44.1, 96, 192 or 768 kHz
// converted for a 48 kHz chain (IrRateConverter), as a load does once per file.
//
// Impulse-response files whose frames far exceed their samples: a one-second mono FLAC stream
// coded so that each sample of magnitude m takes 2m + 1 bits, for growing m. The load reads
// such a stream to the end of its first second, so its time follows the file's bytes
// ("file_MB", "MB_per_s").

#include "engine/ImpulseResponse.h"
#include "engine/IrConvolver.h"
#include "engine/IrRateConverter.h"
#include "engine/MeasuredLatency.h"
#include "engine/NamResource.h"
#include "engine/ResamplerPair.h"
#include "engine/ResamplingContainer.h"
#include "support/FlacStreamWriter.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int cycle = 4096; // the convolver's largest block: its work pattern repeats after it
constexpr int measuredCycles = 200;

juce::AudioBuffer<float> oneSecondResponse()
{
    std::mt19937 random (42);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    juce::AudioBuffer<float> ir (2, (int) rate);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i, 0.1f * value (random) * std::exp (-5.0f * (float) i / (float) rate));

    return ir;
}

juce::AudioBuffer<float> noiseInput (int length)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    juce::AudioBuffer<float> x (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            x.setSample (c, i, value (random));

    return x;
}

/** Times every call; keeps per cycle position the fastest repetition. */
class CallTimer
{
public:
    explicit CallTimer (int positionsIn)
        : fastest ((size_t) positionsIn, 1.0e9)
    {
    }

    template <typename Fn>
    double time (int position, Fn&& fn)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        total += seconds;
        ++calls;
        slowest = std::max (slowest, seconds);
        auto& best = fastest[(size_t) position];
        best = std::min (best, seconds);
        return seconds;
    }

    void report (benchmark::State& state) const
    {
        const auto worst = *std::max_element (fastest.begin(), fastest.end());
        const auto mean = total / (double) std::max<long> (calls, 1);
        state.counters["mean_us"] = mean * 1.0e6;
        state.counters["worst_us"] = worst * 1.0e6;
        state.counters["max_us"] = slowest * 1.0e6;
        state.counters["worst/mean"] = worst / mean;

        // The same comparison free of preemption on both sides: the heaviest position
        // against the average of all positions' fastest repetitions.
        double typical = 0.0;
        for (auto t : fastest)
            typical += t;
        typical /= (double) fastest.size();
        state.counters["typical_us"] = typical * 1.0e6;
        state.counters["worst/typical"] = worst / typical;
    }

private:
    std::vector<double> fastest;
    double total = 0.0;
    double slowest = 0.0;
    long calls = 0;
};

void BM_IrConvolver (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto positions = cycle / n;
    kgm::IrConvolver convolver (oneSecondResponse());
    const auto input = noiseInput (cycle);
    juce::AudioBuffer<float> output (2, n);

    auto call = [&] (int position)
    {
        // The engine clears its scratch outputs before each call: part of the cost.
        output.clear();
        convolver.process (input.getReadPointer (0, position * n),
                           input.getReadPointer (1, position * n),
                           output.getWritePointer (0),
                           output.getWritePointer (1),
                           n);
        benchmark::DoNotOptimize (output.getReadPointer (0));
    };

    // Warm up past the response's length, so every stage works on real spectra.
    for (int i = 0; i < 2 * (int) rate / n; ++i)
        call (i % positions);

    CallTimer timer (positions);
    int position = 0;

    for (auto _ : state)
    {
        state.SetIterationTime (timer.time (position, [&]
                                            { call (position); }));
        position = (position + 1) % positions;
    }

    timer.report (state);
    state.SetItemsProcessed (state.iterations() * n);
}

void BM_JuceConvolution (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto positions = cycle / n;
    juce::dsp::Convolution convolution (juce::dsp::Convolution::Latency { 0 });
    convolution.prepare ({ rate, (juce::uint32) n, 2 });

    auto ir = oneSecondResponse();
    convolution.loadImpulseResponse (std::move (ir), rate, juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    const auto input = noiseInput (cycle);
    juce::AudioBuffer<float> buffer (2, n);

    auto call = [&] (int position)
    {
        buffer.copyFrom (0, 0, input, 0, position * n, n);
        buffer.copyFrom (1, 0, input, 1, position * n, n);
        juce::dsp::AudioBlock<float> block (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    // The response is built on JUCE's background thread and installed by process().
    for (int attempt = 0; attempt < 2000 && convolution.getCurrentIRSize() != (int) rate; ++attempt)
    {
        call (0);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    if (convolution.getCurrentIRSize() != (int) rate)
    {
        state.SkipWithError ("the impulse response was not installed");
        return;
    }

    // Past the 50 ms crossfade from the empty engine, and past the response's length.
    for (int i = 0; i < 2 * (int) rate / n; ++i)
        call (i % positions);

    CallTimer timer (positions);
    int position = 0;

    for (auto _ : state)
    {
        state.SetIterationTime (timer.time (position, [&]
                                            { call (position); }));
        position = (position + 1) % positions;
    }

    timer.report (state);
    state.SetItemsProcessed (state.iterations() * n);
}

template <int halfWidth>
void BM_ResamplingPair (benchmark::State& state)
{
    constexpr int block = 512;
    dsp::ResamplingContainer<float, 2, halfWidth> container (48000.0);
    container.prepare (44100.0, block);

    auto input = noiseInput (block);
    juce::AudioBuffer<float> output (2, block);
    const float* in[2] = { input.getReadPointer (0), input.getReadPointer (1) };
    float* out[2] = { output.getWritePointer (0), output.getWritePointer (1) };

    auto passThrough = [] (const float* const* x, float* const* y, int count)
    {
        std::copy (x[0], x[0] + count, y[0]);
        std::copy (x[1], x[1] + count, y[1]);
    };

    for (auto _ : state)
    {
        container.process (in, out, block, passThrough);
        benchmark::DoNotOptimize (out[0]);
    }

    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * block / 44100.0, benchmark::Counter::kIsRate);
}

void BM_HostResamplerPair (benchmark::State& state)
{
    constexpr int block = 512;
    const auto hostRate = (double) state.range (0);
    const auto lowLatency = state.range (1) != 0;
    auto pair = kgm::makeResamplerPair (hostRate, block, lowLatency);

    if (pair == nullptr)
    {
        state.SkipWithError ("no pair at this rate");
        return;
    }

    // In place: the pair gives back the noise, delayed, so every call works on noise.
    auto buffer = noiseInput (block);
    float* io[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    auto passThrough = [] (const float* const* x, float* const* y, int count) noexcept
    {
        std::copy (x[0], x[0] + count, y[0]);
        std::copy (x[1], x[1] + count, y[1]);
    };

    for (auto _ : state)
    {
        pair->process (io, block, passThrough);
        benchmark::DoNotOptimize (io[0]);
    }

    const auto audioSeconds = (double) state.iterations() * block / hostRate;
    state.counters["work_per_audio_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["latency"] = pair->latency;
}

template <typename Container>
void BM_ModelContainer (benchmark::State& state)
{
    constexpr int block = 512;
    const auto modelRate = (double) state.range (0);
    Container container (modelRate);
    container.prepare (rate, block);

    // In place: the container gives back the noise, delayed, so every call works on noise.
    auto buffer = noiseInput (block);
    float* io[1] = { buffer.getWritePointer (0) };

    auto passThrough = [] (const float* const* x, float* const* y, int count) noexcept
    { std::copy (x[0], x[0] + count, y[0]); };

    for (auto _ : state)
    {
        container.process (io, io, block, passThrough);
        benchmark::DoNotOptimize (io[0]);
    }

    const auto audioSeconds = (double) state.iterations() * block / rate;
    state.counters["work_per_audio_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["latency"] = kgm::measuredLatency<Container> (rate, modelRate);
}

void BM_IrRateConversion (benchmark::State& state)
{
    const auto fileRate = (double) state.range (0);
    juce::AudioBuffer<float> response (2, (int) fileRate);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (c, i, (float) (std::exp (-5.0 * i / fileRate) * std::sin (0.01 * i * (c + 1))));

    // With a stop flag, as a load converts.
    const std::atomic<bool> keepGoing { true };

    for (auto _ : state)
    {
        auto converted = kgm::IrRateConverter::convert (response, fileRate, rate, &keepGoing);
        benchmark::DoNotOptimize (converted->getReadPointer (0));
    }
}

void BM_LargeFrameFlacLoad (benchmark::State& state)
{
    const auto magnitude = (std::int32_t) state.range (0);
    std::vector<std::vector<std::int32_t>> samples (1, std::vector<std::int32_t> (48000));
    std::mt19937 random (5);
    std::uniform_int_distribution<std::int32_t> spread (-magnitude, magnitude);

    for (auto& sample : samples[0])
        sample = spread (random);

    const auto bytes = kgmtest::encodeRiceZeroFlac (samples, 16, 48000, 4096);

    for (auto _ : state)
    {
        std::shared_ptr<kgm::IrResource> resource;
        const auto error = kgm::loadImpulseResponse (bytes.data(), bytes.size(), "large.flac", rate, resource);

        if (error.isNotEmpty() || resource == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
    }

    const auto megabytes = (double) bytes.size() / 1.0e6;
    state.counters["file_MB"] = megabytes;
    state.counters["MB_per_s"] = benchmark::Counter (megabytes * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

// Fixed repetitions: measuredCycles passes over the cycle for every call size.
BENCHMARK (BM_IrConvolver)->Arg (32)->Iterations (measuredCycles* cycle / 32)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceConvolution)->Arg (32)->Iterations (measuredCycles* cycle / 32)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_IrConvolver)->Arg (64)->Iterations (measuredCycles* cycle / 64)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceConvolution)->Arg (64)->Iterations (measuredCycles* cycle / 64)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_IrConvolver)->Arg (128)->Iterations (measuredCycles* cycle / 128)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceConvolution)->Arg (128)->Iterations (measuredCycles* cycle / 128)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_IrConvolver)->Arg (512)->Iterations (measuredCycles* cycle / 512)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceConvolution)->Arg (512)->Iterations (measuredCycles* cycle / 512)->UseManualTime()->Unit (benchmark::kMicrosecond);

BENCHMARK_TEMPLATE (BM_ResamplingPair, 12)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_ResamplingPair, 4)->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_HostResamplerPair)
    ->ArgsProduct ({ { 44100, 88200, 96000, 176400, 192000 }, { 0, 1 } })
    ->ArgNames ({ "rate", "lowLatency" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_TEMPLATE (BM_ModelContainer, kgm::NamResource::Container)
    ->ArgsProduct ({ { 44100, 88200, 96000, 192000 } })
    ->ArgNames ({ "modelRate" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_ModelContainer, dsp::ResamplingContainer<float, 1, 12>)
    ->Name ("BM_ModelContainer/wayInOnly")
    ->ArgsProduct ({ { 96000 } })
    ->ArgNames ({ "modelRate" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_IrRateConversion)->Arg (44100)->Arg (96000)->Arg (192000)->Arg (768000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LargeFrameFlacLoad)->Arg (30)->Arg (300)->Arg (3000)->Unit (benchmark::kMillisecond);
