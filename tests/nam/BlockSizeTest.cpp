// The output must not depend on how the host cuts the signal into blocks: every model, reset
// and run with blocks of 1, 37, 64 and 4096 samples, matches the reference output (made with
// blocks of 64).

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct BlockCase
{
    const char* model;
    const char* reference;
};

const BlockCase blockCases[] = {
    { "A2.nam", "A2.f32" },
    { "convnet_bn.nam", "convnet_bn.f32" },
    { "linear_100.nam", "linear_100.f32" },
    { "lstm.nam", "lstm.f32" },
    { "slimmable_container.nam", "slimmable_container.f32" },
    { "slimmable_wavenet.nam", "slimmable_wavenet.f32" },
    { "wavenet.nam", "wavenet.f32" },
    { "wavenet_a1_standard.nam", "wavenet_a1_standard.f32" },
    { "wavenet_a2_max.nam", "wavenet_a2_max.f32" },
    { "wavenet_condition_dsp.nam", "wavenet_condition_dsp.f32" },
    { "wavenet_posthead.nam", "wavenet_posthead.f32" },
};

void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.model;
}

class BlockSizeTest : public ::testing::TestWithParam<std::tuple<BlockCase, int>>
{
};

TEST_P (BlockSizeTest, OutputDoesNotDependOnTheBlockSize)
{
    const auto& [c, blockSize] = GetParam();
    auto model = namtest::load (c.model);
    const auto output = namtest::render (*model, namtest::referenceInput(), blockSize);
    EXPECT_LE (namtest::relativeError (output, namtest::referenceOutput (c.reference)), 1e-5);
}

INSTANTIATE_TEST_SUITE_P (Models,
                          BlockSizeTest,
                          ::testing::Combine (::testing::ValuesIn (blockCases), ::testing::Values (1, 37, 64, 4096)),
                          [] (const auto& test)
                          {
                              std::string name = std::get<0> (test.param).model;
                              name = name.substr (0, name.size() - 4);
                              return name + "_block" + std::to_string (std::get<1> (test.param));
                          });

TEST (BlockSize, BlocksLongerThanTheResetsAreProcessedInPieces)
{
    // A host that breaks its promise gets the same output, not a crash.
    auto model = namtest::load ("wavenet.nam");
    model->reset (48000.0, 64);
    const auto output = namtest::run (*model, namtest::referenceInput(), 1000);
    EXPECT_LE (namtest::relativeError (output, namtest::referenceOutput ("wavenet.f32")), 1e-5);
}
} // namespace
