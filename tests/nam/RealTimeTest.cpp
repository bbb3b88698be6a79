// process() must not allocate (nor, by construction, lock or wait): every example model is
// reset, then run under an allocation counter, with odd block sizes, with blocks longer than
// the reset's, through the one-channel call, and right after a size change.
// Guards against a buffer growing on the audio thread or a temporary Eigen expression.

#include "ModelTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/ProcessMemory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace
{
class RealTimeTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P (RealTimeTest, ProcessAllocatesNothing)
{
    auto model = namtest::load (GetParam());
    model->reset (48000.0, 64);
    const auto& input = namtest::referenceInput();
    std::vector<float> output (input.size());

    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;
    int position = 0;
    for (const int block : { 64, 64, 1, 37, 64, 200, 13, 64 })
    {
        model->process (input.data() + position, output.data() + position, block);
        position += block;
    }
    for (const bool fast : { true, false })
    {
        nam::setFastTanh (fast);
        model->process (input.data() + position, output.data() + position, 64);
        position += 64;
    }
    EXPECT_EQ (allocations.count(), 0);
}

INSTANTIATE_TEST_SUITE_P (Models,
                          RealTimeTest,
                          ::testing::Values ("A2.nam", "convnet_bn.nam", "linear_100.nam", "lstm.nam", "slimmable_container.nam", "slimmable_wavenet.nam", "wavenet.nam", "wavenet_a1_standard.nam", "wavenet_a2_max.nam", "wavenet_condition_dsp.nam", "wavenet_posthead.nam"),
                          [] (const auto& test)
                          {
                              std::string name = test.param;
                              return name.substr (0, name.size() - 4);
                          });

TEST (RealTime, TakingOverANewSizeAllocatesNothing)
{
    auto model = namtest::load ("A2.nam");
    auto& slimmable = dynamic_cast<nam::SlimmableModel&> (*model);
    model->reset (48000.0, 64);
    std::vector<float> input (64, 0.1f), output (64);

    for (const double size : { 0.0, 1.0, 0.25, 0.75 })
    {
        slimmable.setSize (size); // builds the new form here, on the "message" thread
        KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
        kgmtest::AllocationCounter allocations;
        model->process (input.data(), output.data(), 64);
        model->process (input.data(), output.data(), 64);
        EXPECT_EQ (allocations.count(), 0) << "size " << size;
    }
}
// A deep WaveNet of 1024 one-tap layers of 16 channels (16k rows of samples): a reset for
// blocks of 8192 would take gigabytes if every row held several whole blocks; it runs in
// shorter pieces instead, with the same output.
TEST (RealTime, ModelsWithVeryManyRowsRunInShorterPieces)
{
    const int channels = 16, layers = 1024;
    nlohmann::json array = {
        { "input_size", 1 },
        { "condition_size", 1 },
        { "channels", channels },
        { "kernel_size", 1 },
        { "activation", "Tanh" },
        { "head_size", 1 },
        { "head_bias", true },
        { "dilations", std::vector<int> (layers, 1) }
    };
    const long long count = channels + layers * (channels * channels + channels + channels + channels * channels + channels) + channels + 1 + 1;
    std::vector<float> weights (static_cast<std::size_t> (count));
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = 0.01f * static_cast<float> ((i * 7919) % 13) - 0.06f;
    const nlohmann::json root = { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "config", { { "layers", { array } }, { "head_scale", 0.5 } } }, { "weights", weights } };
    const auto path = namtest::writeTemporary ("deep.nam", root.dump());

    const std::vector<float> input (namtest::referenceInput().begin(), namtest::referenceInput().begin() + 8192);
    auto small = nam::loadModel (path);
    small->reset (48000.0, 64);
    const auto expected = namtest::run (*small, input, 64);

    auto large = nam::loadModel (path);
    large->reset (48000.0, 8192);
    EXPECT_EQ (namtest::run (*large, input, 8192), expected);
    EXPECT_LT (kgmtest::statusBytes ("VmHWM"), 1024.0 * 1024 * 1024);
}
} // namespace
