// What a model reports about itself, its channels, and the edges of process().

#include "ModelTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>

namespace
{
// Each has-flag pairs with the value after it. When a flag is false, the model's getter is
// expected to return 0.
struct FactsCase
{
    const char* model;
    // -1.0 where the file states no rate, as for wavenet_a1_standard.
    double rate;
    bool hasLoudness;
    double loudness;
    bool hasInputLevel;
    double inputLevel;
    bool hasOutputLevel;
    double outputLevel;
};

// Values as the files state them (A2's top-level metadata, not its submodels').
const FactsCase factsCases[] = {
    { "lstm.nam", 48000.0, true, -37.8406867980957, true, 18.3, true, 12.3 },
    { "wavenet_a1_standard.nam", -1.0, false, 0.0, false, 0.0, false, 0.0 },
    { "A2.nam", 48000.0, true, -26.383899688720703, true, 14.76, false, 0.0 },
    { "wavenet_a2_max.nam", 48000.0, true, -20.0, false, 0.0, false, 0.0 },
    { "slimmable_wavenet.nam", 48000.0, false, 0.0, false, 0.0, false, 0.0 },
    { "linear_100.nam", 48000.0, false, 0.0, false, 0.0, false, 0.0 },
};

void PrintTo (const FactsCase& c, std::ostream* os)
{
    *os << c.model;
}

class ModelFactsTest : public ::testing::TestWithParam<FactsCase>
{
};

TEST_P (ModelFactsTest, ReportsWhatTheFileStates)
{
    const auto& c = GetParam();
    const auto model = namtest::load (c.model);
    // An exact comparison, so the stated rate must come through unchanged.
    EXPECT_EQ (model->expectedSampleRate(), c.rate);
    EXPECT_EQ (model->hasLoudness(), c.hasLoudness);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which covers values stored as
    // float-printed decimals such as -37.8406867980957.
    EXPECT_DOUBLE_EQ (model->loudness(), c.loudness);
    EXPECT_EQ (model->hasInputLevel(), c.hasInputLevel);
    EXPECT_DOUBLE_EQ (model->inputLevel(), c.inputLevel);
    EXPECT_EQ (model->hasOutputLevel(), c.hasOutputLevel);
    EXPECT_DOUBLE_EQ (model->outputLevel(), c.outputLevel);
    EXPECT_EQ (model->numInputChannels(), 1);
    EXPECT_EQ (model->numOutputChannels(), 1);
    EXPECT_FALSE (model->runsAtAnyRate());
}

// Drops the four-character ".nam", e.g. "lstm.nam" becomes "lstm".
INSTANTIATE_TEST_SUITE_P (Models, ModelFactsTest, ::testing::ValuesIn (factsCases), [] (const auto& test)
                          {
    std::string name = test.param.model;
    return name.substr (0, name.size() - 4); });

// With no reset() the model has not been prepared for any rate or block size, and process() must
// give zeros rather than fail.
TEST (Process, GivesSilenceBeforeTheFirstReset)
{
    auto model = namtest::load ("wavenet.nam");
    const std::vector<float> input (100, 0.5f);
    EXPECT_EQ (namtest::run (*model, input, 100), std::vector<float> (100, 0.0f));
}

// A NaN at sample 10 and both infinities at 500 and 501. Every output must be finite, including
// while these samples are still in the model's history.
TEST (Process, LetsNothingNonFiniteThrough)
{
    auto model = namtest::load ("wavenet_a1_standard.nam");
    model->reset (48000.0, 64);
    std::vector<float> input (namtest::referenceInput().begin(), namtest::referenceInput().begin() + 4096);
    input[10] = std::numeric_limits<float>::quiet_NaN();
    input[500] = std::numeric_limits<float>::infinity();
    input[501] = -std::numeric_limits<float>::infinity();
    for (const float y : namtest::run (*model, input, 64))
        ASSERT_TRUE (std::isfinite (y));
}

// A two-channel Linear model with the identity filter: each output is its input.
std::unique_ptr<nam::DSP> twoChannelIdentity()
{
    // Built in memory and written to disk, since loadModel takes a path; receptive_field 2 with
    // weights 1 then 0 and no bias is what the tests expect to pass each input through.
    const nlohmann::json root = {
        { "version", "0.5.4" },
        { "architecture", "Linear" },
        { "config", { { "receptive_field", 2 }, { "bias", false }, { "in_channels", 2 }, { "out_channels", 2 } } },
        { "weights", { 1.0, 0.0 } },
    };
    return nam::loadModel (namtest::writeTemporary ("identity.nam", root.dump()));
}

TEST (Channels, EachChannelIsProcessed)
{
    auto model = twoChannelIdentity();
    ASSERT_EQ (model->numInputChannels(), 2);
    ASSERT_EQ (model->numOutputChannels(), 2);
    model->reset (48000.0, 16);

    const std::vector<float> left { 1, 2, 3, 4 }, right { -1, -2, -3, -4 };
    std::vector<float> outLeft (4), outRight (4);
    // One pointer per channel, in channel order, for inputs and for outputs.
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    model->process (inputs, outputs, 4);
    EXPECT_EQ (outLeft, left);
    EXPECT_EQ (outRight, right);
}

TEST (Channels, OneChannelCallFeedsTheFirstInputAndReturnsTheFirstOutput)
{
    auto model = twoChannelIdentity();
    model->reset (48000.0, 16);
    const std::vector<float> input { 0.5f, 0.25f, -0.5f };
    std::vector<float> output (3);
    // The single-pointer overload. With two channels in the model, the expected output equal to
    // the input shows it is fed to channel one and read from channel one.
    model->process (input.data(), output.data(), 3);
    EXPECT_EQ (output, input);
}

TEST (Load, AcceptsANewerPatchOfTheNewestVersion)
{
    std::ifstream in (namtest::modelPath ("wavenet.nam"));
    auto root = nlohmann::json::parse (in);
    // BrokenFileTest refuses 0.8.0, while this must load and match wavenet.f32, so only the patch
    // number may rise.
    root["version"] = "0.7.9";
    auto model = nam::loadModel (namtest::writeTemporary ("patch.nam", root.dump()));
    const auto output = namtest::render (*model, namtest::referenceInput(), 64);
    EXPECT_LE (namtest::relativeError (output, namtest::referenceOutput ("wavenet.f32")), 1e-5);
}

TEST (Load, ReadsPathsWithNonAsciiNames)
{
    std::ifstream in (namtest::modelPath ("wavenet.nam"));
    const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // The u8 literal keeps the name's bytes in UTF-8.
    const auto path = namtest::writeTemporary (u8"Verstärker Ü.nam", text);
    // u8path reads the text as UTF-8, so the non-ASCII name reaches the file system intact
    // whatever the platform's narrow encoding.
    EXPECT_NE (nam::loadModel (std::filesystem::u8path (path.u8string())), nullptr);
}
} // namespace
