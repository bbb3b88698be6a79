// Prewarm counts, what prewarm does, and that a reset clears every history.

#include "ModelTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <random>

namespace
{
struct PrewarmCase
{
    const char* model;
    int samples;
};

// The first five are the format's own examples; the others follow from the rules: the LSTM
// prewarms half a second at its 48 kHz, the ConvNet 1 + (1 + 2 + 4), the Linear model not at
// all, the post-stack head model 1 + (2 + 4) + (16 + 3 * 2) + (2 + 1).
const PrewarmCase prewarmCases[] = {
    { "wavenet.nam", 23 },
    { "wavenet_a1_standard.nam", 4093 },
    { "wavenet_a2_max.nam", 31 },
    { "wavenet_condition_dsp.nam", 45 },
    { "A2.nam", 6347 },
    { "lstm.nam", 24000 },
    { "convnet_bn.nam", 8 },
    { "linear_100.nam", 0 },
    { "wavenet_posthead.nam", 32 },
};

void PrintTo (const PrewarmCase& c, std::ostream* os)
{
    *os << c.model;
}

class PrewarmCountTest : public ::testing::TestWithParam<PrewarmCase>
{
};

TEST_P (PrewarmCountTest, MatchesTheFormat)
{
    EXPECT_EQ (namtest::load (GetParam().model)->prewarmSamples(), GetParam().samples);
}

INSTANTIATE_TEST_SUITE_P (Models, PrewarmCountTest, ::testing::ValuesIn (prewarmCases), [] (const auto& test)
                          {
    std::string name = test.param.model;
    return name.substr (0, name.size() - 4); });

TEST (Prewarm, AnLstmWithoutRatePrewarmsOneSample)
{
    std::ifstream in (namtest::modelPath ("lstm.nam"));
    auto root = nlohmann::json::parse (in);
    root.erase ("sample_rate");
    const auto model = nam::loadModel (namtest::writeTemporary ("lstm_no_rate.nam", root.dump()));
    EXPECT_EQ (model->expectedSampleRate(), -1.0);
    EXPECT_EQ (model->prewarmSamples(), 1);
}

// Silence in, after a prewarm, gives the settled output from the first sample on; without
// the prewarm the output still moves while the histories fill.
TEST (Prewarm, SettlesTheModelAndCanBeTurnedOff)
{
    const std::vector<float> silence (4096, 0.0f);
    for (const bool prewarm : { true, false })
    {
        auto model = namtest::load ("wavenet_a1_standard.nam");
        model->setPrewarmOnReset (prewarm);
        model->reset (48000.0, 64);
        const auto output = namtest::run (*model, silence, 64);
        const auto [lowest, highest] = std::minmax_element (output.begin(), output.end());
        const float settled = output.back();
        if (prewarm)
            EXPECT_NEAR (*highest - *lowest, 0.0f, 1e-6f * std::max (1.0f, std::abs (settled)));
        else
            EXPECT_GT (*highest - *lowest, 1e-4f);
    }
}

TEST (Prewarm, CanBeCalledAfterAResetWithoutIt)
{
    auto model = namtest::load ("A2.nam");
    model->setPrewarmOnReset (false);
    model->reset (48000.0, 64);
    model->prewarm();
    const auto output = namtest::run (*model, namtest::referenceInput(), 64);
    EXPECT_LE (namtest::relativeError (output, namtest::referenceOutput ("A2.f32")), 1e-5);
}

class ResetTest : public ::testing::TestWithParam<const char*>
{
};

// Whatever ran before, a reset without prewarm leaves the model exactly as a fresh one.
TEST_P (ResetTest, ZeroesEveryHistory)
{
    std::vector<float> noise (3000);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> amplitude (-1.0f, 1.0f);
    for (auto& x : noise)
        x = amplitude (random);
    const std::vector<float> input (namtest::referenceInput().begin(), namtest::referenceInput().begin() + 8192);

    auto fresh = namtest::load (GetParam());
    fresh->setPrewarmOnReset (false);
    fresh->reset (48000.0, 64);
    const auto expected = namtest::run (*fresh, input, 64);

    auto used = namtest::load (GetParam());
    used->setPrewarmOnReset (false);
    used->reset (48000.0, 64);
    (void) namtest::run (*used, noise, 64);
    used->reset (48000.0, 64);
    EXPECT_EQ (namtest::run (*used, input, 64), expected);
}

INSTANTIATE_TEST_SUITE_P (Models,
                          ResetTest,
                          ::testing::Values ("wavenet.nam", "wavenet_a2_max.nam", "wavenet_condition_dsp.nam", "wavenet_posthead.nam", "A2.nam", "convnet_bn.nam", "linear_100.nam", "slimmable_wavenet.nam"),
                          [] (const auto& test)
                          {
                              std::string name = test.param;
                              return name.substr (0, name.size() - 4);
                          });

TEST (Reset, ThenPrewarmGivesTheReferenceOutputAgain)
{
    auto model = namtest::load ("wavenet_a1_standard.nam");
    (void) namtest::render (*model, namtest::referenceInput(), 64);
    const auto again = namtest::render (*model, namtest::referenceInput(), 64);
    EXPECT_LE (namtest::relativeError (again, namtest::referenceOutput ("wavenet_a1_standard.f32")), 1e-5);
}
} // namespace
