// Every example model against its stored reference output (tests/data/nam/reference), made
// from the same input with a reset at the model's rate, prewarm and blocks of 64 samples.

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// One row per stored reference: the model file to load, the raw float32 file its output is
// compared with, and the size to set before rendering.
struct ReferenceCase
{
    const char* model;
    const char* reference;
    double size; // set before the reset; below 0: the default (full) size
};

// Both A2 rows load the same file: one at its default size and one at size 0.0, which is checked
// against a reference of its own.
const ReferenceCase referenceCases[] = {
    { "A2.nam", "A2.f32", -1.0 },
    { "A2.nam", "A2_size0.0.f32", 0.0 },
    { "convnet_bn.nam", "convnet_bn.f32", -1.0 },
    { "linear_100.nam", "linear_100.f32", -1.0 },
    { "lstm.nam", "lstm.f32", -1.0 },
    { "slimmable_container.nam", "slimmable_container.f32", -1.0 },
    { "slimmable_wavenet.nam", "slimmable_wavenet.f32", -1.0 },
    { "wavenet.nam", "wavenet.f32", -1.0 },
    { "wavenet_a1_standard.nam", "wavenet_a1_standard.f32", -1.0 },
    { "wavenet_a2_max.nam", "wavenet_a2_max.f32", -1.0 },
    { "wavenet_condition_dsp.nam", "wavenet_condition_dsp.f32", -1.0 },
    { "wavenet_posthead.nam", "wavenet_posthead.f32", -1.0 },
};

// Gives gtest a readable parameter name in failure messages instead of a byte dump of the struct.
void PrintTo (const ReferenceCase& c, std::ostream* os)
{
    *os << c.model << " -> " << c.reference;
}

constexpr double tolerance = 1e-5; // relative to the reference output's peak

// Builds the gtest name from the reference file. It drops the last four characters (".f32") and
// turns every character that is not a letter or digit into an underscore, because gtest names
// allow only those. It then appends the kernel choice, so "A2_size0.0.f32" run with portable
// kernels becomes "A2_size0_0_portable".
std::string caseName (const ReferenceCase& c, bool portable)
{
    std::string name = c.reference;
    name = name.substr (0, name.size() - 4);
    for (auto& ch : name)
        if (! std::isalnum (static_cast<unsigned char> (ch)))
            ch = '_';
    return name + (portable ? "_portable" : "_best");
}

class ReferenceOutputTest : public ::testing::TestWithParam<std::tuple<ReferenceCase, bool>>
{
};

TEST_P (ReferenceOutputTest, MatchesTheReferenceImplementation)
{
    const auto& [c, portable] = GetParam();
    const namtest::ScopedKernels kernels (portable);

    auto model = namtest::load (c.model);
    if (c.size >= 0.0)
    {
        auto* slimmable = dynamic_cast<nam::SlimmableModel*> (model.get());
        // ASSERT ends the test here, so a row that sets a size on a model that is not slimmable
        // fails instead of going through a null pointer.
        ASSERT_NE (slimmable, nullptr);
        slimmable->setSize (c.size);
    }

    const auto output = namtest::render (*model, namtest::referenceInput(), 64);
    EXPECT_LE (namtest::relativeError (output, namtest::referenceOutput (c.reference)), tolerance);
}

// Combine pairs every row with false and true: each reference runs once with the best kernels and
// once with the portable ones, 24 tests from 12 rows.
INSTANTIATE_TEST_SUITE_P (Models,
                          ReferenceOutputTest,
                          ::testing::Combine (::testing::ValuesIn (referenceCases), ::testing::Bool()),
                          [] (const auto& test)
                          { return caseName (std::get<0> (test.param), std::get<1> (test.param)); });
} // namespace
