// The A2-shape check: true for the two WaveNets inside A2.nam, false as soon as any one
// property of the shape differs, and never an exception.

#include "ModelTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

namespace
{
using Json = nlohmann::json;

// The config of A2.nam's submodel: 0 the small (3 channels), 1 the full (8 channels).
Json a2Config (int submodel)
{
    // Parses A2.nam on every call, so each caller gets its own copy to change.
    std::ifstream in (namtest::modelPath ("A2.nam"));
    return Json::parse (in)["config"]["submodels"][static_cast<std::size_t> (submodel)]["model"]["config"];
}

TEST (A2Shape, RecognisesBothFormsOfA2)
{
    int channels = 0;
    // The pointer receives the channel count of the recognised shape.
    EXPECT_TRUE (nam::isA2Shape (a2Config (0), &channels));
    EXPECT_EQ (channels, 3);
    EXPECT_TRUE (nam::isA2Shape (a2Config (1), &channels));
    EXPECT_EQ (channels, 8);
    // The channel pointer may be left out.
    EXPECT_TRUE (nam::isA2Shape (a2Config (1)));
}

TEST (A2Shape, OtherWaveNetsAreNotA2)
{
    for (const char* file : { "wavenet.nam", "wavenet_a1_standard.nam", "wavenet_a2_max.nam", "slimmable_wavenet.nam", "wavenet_posthead.nam" })
    {
        std::ifstream in (namtest::modelPath (file));
        int channels = -1;
        // Channels starts at -1 so the check shows that a rejection writes 0 to it.
        EXPECT_FALSE (nam::isA2Shape (Json::parse (in)["config"], &channels)) << file;
        EXPECT_EQ (channels, 0);
    }
}

// One edit to an A2 config. change receives the whole config and a copy of its first layer array,
// and stillA2 is the expected answer.
struct Variation
{
    const char* name;
    std::function<void (Json& config, Json& array)> change;
    bool stillA2;
};

// Edits that must be rejected come first, then edits that are tolerated. The slope cases set the
// expected negative slope at 0.01 with a tolerance of at least 5e-8, since 0.01 + 5e-8 passes and
// 0.02 fails. Some entries may be absent, null or false (gating mode, secondary activation, the
// FiLM entries, head1x1), while an absent bottleneck or layer1x1 is rejected.
const Variation variations[] = {
    // Differences from the shape.
    { "TwoLayerArrays", [] (Json& c, Json& a)
      { c["layers"].push_back (a); },
      false },
    { "PostStackHead", [] (Json& c, Json&)
      { c["head"] = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } }; },
      false },
    { "ConditionModel", [] (Json& c, Json&)
      { c["condition_dsp"] = Json::object(); },
      false },
    { "NoHeadScale", [] (Json& c, Json&)
      { c.erase ("head_scale"); },
      false },
    { "TwoInputChannels", [] (Json& c, Json&)
      { c["in_channels"] = 2; },
      false },
    { "InputSizeTwo", [] (Json&, Json& a)
      { a["input_size"] = 2; },
      false },
    { "ConditionSizeTwo", [] (Json&, Json& a)
      { a["condition_size"] = 2; },
      false },
    { "FourChannels", [] (Json&, Json& a)
      { a["channels"] = 4; a["bottleneck"] = 4; },
      false },
    { "BottleneckDiffers", [] (Json&, Json& a)
      { a["bottleneck"] = 4; },
      false },
    { "BottleneckAbsent", [] (Json&, Json& a)
      { a.erase ("bottleneck"); },
      false },
    { "OneKernelSize", [] (Json&, Json& a)
      { a.erase ("kernel_sizes"); a["kernel_size"] = 6; },
      false },
    { "KernelSizeChanged", [] (Json&, Json& a)
      { a["kernel_sizes"][14] = 14; },
      false },
    { "DilationChanged", [] (Json&, Json& a)
      { a["dilations"][15] = 12; },
      false },
    { "LayerMissing", [] (Json&, Json& a)
      { a["dilations"].erase (22); a["kernel_sizes"].erase (22); a["activation"].erase (22); },
      false },
    { "OtherActivation", [] (Json&, Json& a)
      { a["activation"][3] = { { "type", "ReLU" } }; },
      false },
    { "ActivationAsName", [] (Json&, Json& a)
      { a["activation"] = "LeakyReLU"; },
      false },
    { "OtherSlope", [] (Json&, Json& a)
      { a["activation"][0]["negative_slope"] = 0.02; },
      false },
    { "GatedLayer", [] (Json&, Json& a)
      { a["gating_mode"][5] = "gated"; },
      false },
    { "LegacyGated", [] (Json&, Json& a)
      { a["gated"] = true; },
      false },
    { "SecondaryActivation", [] (Json&, Json& a)
      { a["secondary_activation"][0] = "Sigmoid"; },
      false },
    { "Head1x1Active", [] (Json&, Json& a)
      { a["head1x1"]["active"] = true; },
      false },
    { "Layer1x1Inactive", [] (Json&, Json& a)
      { a["layer1x1"]["active"] = false; },
      false },
    { "Layer1x1Grouped", [] (Json&, Json& a)
      { a["layer1x1"]["groups"] = 2; },
      false },
    { "Layer1x1Absent", [] (Json&, Json& a)
      { a.erase ("layer1x1"); },
      false },
    { "HeadKernel15", [] (Json&, Json& a)
      { a["head"]["kernel_size"] = 15; },
      false },
    { "HeadTwoOutputs", [] (Json&, Json& a)
      { a["head"]["out_channels"] = 2; },
      false },
    { "HeadWithoutBias", [] (Json&, Json& a)
      { a["head"]["bias"] = false; },
      false },
    { "HeadDilated", [] (Json&, Json& a)
      { a["head"]["head_dilation"] = 2; },
      false },
    { "FiLMActive", [] (Json&, Json& a)
      { a["activation_post_film"]["active"] = true; },
      false },
    { "FiLMPresentWithoutActive", [] (Json&, Json& a)
      { a["conv_pre_film"] = { { "shift", true } }; },
      false },
    { "GroupedInput", [] (Json&, Json& a)
      { a["groups_input"] = 2; },
      false },
    { "GroupedMixin", [] (Json&, Json& a)
      { a["groups_input_mixin"] = 2; },
      false },
    { "Slimmable", [] (Json&, Json& a)
      { a["slimmable"] = { { "method", "slice_channels_uniform" } }; },
      false },
    { "ChannelsAsText", [] (Json&, Json& a)
      { a["channels"] = "8"; },
      false },
    { "LayersNotAList", [] (Json& c, Json&)
      { c["layers"] = 5; },
      false },
    // Variations that keep the shape.
    { "SlopeWithinTolerance", [] (Json&, Json& a)
      { a["activation"][0]["negative_slope"] = 0.01 + 5e-8; },
      true },
    { "GatingModeAbsent", [] (Json&, Json& a)
      { a.erase ("gating_mode"); },
      true },
    { "SecondaryActivationNull", [] (Json&, Json& a)
      { a["secondary_activation"] = nullptr; },
      true },
    { "FiLMFalse", [] (Json&, Json& a)
      { a["conv_pre_film"] = false; },
      true },
    { "FiLMsAbsent", [] (Json&, Json& a)
      { for (const char* k : { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film", "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film" }) a.erase (k); },
      true },
    { "HeadDilationOne", [] (Json&, Json& a)
      { a["head"]["head_dilation"] = 1; },
      true },
    { "InputChannelsOne", [] (Json& c, Json&)
      { c["in_channels"] = 1; },
      true },
    { "Head1x1Absent", [] (Json&, Json& a)
      { a.erase ("head1x1"); },
      true },
};

// Lets GoogleTest print a case by its name rather than its raw bytes.
void PrintTo (const Variation& v, std::ostream* os)
{
    *os << v.name;
}

class A2ShapeVariationTest : public ::testing::TestWithParam<Variation>
{
};

TEST_P (A2ShapeVariationTest, DecidesWithoutThrowing)
{
    // Starts from the 8-channel submodel; the edit works on a copy of the first layer array, which
    // is written back afterwards.
    auto config = a2Config (1);
    auto array = config["layers"][0];
    GetParam().change (config, array);
    // The copy is written back only while layers is still a non-empty array, since LayersNotAList
    // replaces it with 5. TwoLayerArrays has already pushed the unedited copy, so that list ends
    // with two arrays.
    if (config["layers"].is_array() && ! config["layers"].empty())
        config["layers"][0] = array;
    bool answer = false;
    // A malformed config must give false rather than an exception; answer stays false if one is
    // thrown.
    EXPECT_NO_THROW (answer = nam::isA2Shape (config));
    EXPECT_EQ (answer, GetParam().stillA2);
}

// Each case takes its Variation's name, for example
// Configs/A2ShapeVariationTest.DecidesWithoutThrowing/GatedLayer.
INSTANTIATE_TEST_SUITE_P (Configs, A2ShapeVariationTest, ::testing::ValuesIn (variations), [] (const auto& test)
                          { return std::string (test.param.name); });

TEST (A2Shape, NonObjectsAreNotA2)
{
    // The check must answer false for a JSON array, a number and null alike.
    EXPECT_FALSE (nam::isA2Shape (Json::array ({ 1, 2 })));
    EXPECT_FALSE (nam::isA2Shape (Json (8)));
    EXPECT_FALSE (nam::isA2Shape (Json()));
}
} // namespace
