// Real-time factors of the example models: seconds of audio processed per second of time,
// at 48 kHz, one thread, in blocks of 64 and 512 samples, with the accurate tanh and the fast
// approximation, with the best loops for this CPU and with the portable ones.
//
// Counter "RTF" is the real-time factor, against the CPU time of the benchmark thread: on a
// shared machine, time the thread spends waiting for a core does not count against the model.

#include "nam/FastTanh.h"
#include "nam/Kernels.h"
#include "nam/ModelLoader.h"
#include "nam/SlimmableModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace
{
struct BenchModel
{
    const char* label;
    const char* file;
    double size; // below 0: full size
};

const BenchModel models[] = {
    { "A1 standard", "wavenet_a1_standard.nam", -1.0 },
    { "A2 full", "A2.nam", -1.0 },
    { "A2 small", "A2.nam", 0.0 },
    { "LSTM", "lstm.nam", -1.0 },
    { "ConvNet", "convnet_bn.nam", -1.0 },
    { "Linear 100", "linear_100.nam", -1.0 },
    { "WaveNet all features", "wavenet_a2_max.nam", -1.0 },
};

constexpr double sampleRate = 48000.0;

void realTimeFactor (benchmark::State& state)
{
    const auto& m = models[state.range (0)];
    const int block = static_cast<int> (state.range (1));
    const bool fastTanh = state.range (2) != 0;
    const bool portable = state.range (3) != 0;

    nam::kernels::forcePortableKernels (portable);
    auto model = nam::loadModel (std::filesystem::path (KGM_SOURCE_DIR) / "tests" / "data" / "nam" / m.file);
    if (m.size >= 0.0)
        dynamic_cast<nam::SlimmableModel&> (*model).setSize (m.size);
    nam::kernels::forcePortableKernels (false);
    nam::setFastTanh (fastTanh);
    model->reset (sampleRate, block);

    // A guitar-like test signal, one second long, played in a loop.
    std::vector<float> input (48000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float> (0.3 * std::sin (2.0 * M_PI * 110.0 * static_cast<double> (i) / sampleRate) + 0.05 * std::sin (2.0 * M_PI * 1000.0 * static_cast<double> (i) / sampleRate));
    std::vector<float> output (static_cast<std::size_t> (block));

    std::size_t position = 0;
    for (auto _ : state)
    {
        if (position + static_cast<std::size_t> (block) > input.size())
            position = 0;
        model->process (input.data() + position, output.data(), block);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
        position += static_cast<std::size_t> (block);
    }
    nam::setFastTanh (false);

    state.counters["RTF"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / sampleRate, benchmark::Counter::kIsRate);
    state.SetLabel (std::string (m.label) + (fastTanh ? ", fast tanh" : ", tanh") + (portable ? ", portable loops" : ""));
}

void allCases (benchmark::internal::Benchmark* b)
{
    for (int model = 0; model < static_cast<int> (std::size (models)); ++model)
        for (int block : { 64, 512 })
            for (int fast : { 0, 1 })
                for (int portable : { 0, 1 })
                    b->Args ({ model, block, fast, portable });
}
} // namespace

BENCHMARK (realTimeFactor)->Apply (allCases)->ArgNames ({ "model", "block", "fast", "portable" });
