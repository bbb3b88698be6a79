// process() must not allocate (nor, by construction, lock or wait): every example model is
// reset, then run under an allocation counter, with odd block sizes, with blocks longer than
// the reset's, through the one-channel call, and right after a size change.
// Guards against a buffer growing on the audio thread or a temporary Eigen expression.

#include "ModelTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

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
        kgmtest::AllocationCounter allocations;
        model->process (input.data(), output.data(), 64);
        model->process (input.data(), output.data(), 64);
        EXPECT_EQ (allocations.count(), 0) << "size " << size;
    }
}
} // namespace
