// Broken and hostile model files: each must give a LoadError that says what is wrong, never
// a crash, an abort or a huge allocation (this table also runs under AddressSanitizer).

#include "ModelTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

namespace
{
using Json = nlohmann::json;

// Parses a shipped fixture into a JSON tree, so a case can edit single fields before the text is
// handed to the loader.
Json modelJson (const char* fileName)
{
    std::ifstream in (namtest::modelPath (fileName));
    return Json::parse (in);
}

// Reads a fixture as raw text without parsing it, so a case can cut it anywhere, as TruncatedJson
// does at half its length.
std::string fileText (const char* fileName)
{
    std::ifstream in (namtest::modelPath (fileName));
    // The extra parentheses around the first iterator stop this from being read as a function
    // declaration.
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

// wavenet.nam with one change.
std::function<std::string()> wavenetWith (std::function<void (Json&)> change)
{
    // The edit is captured by value and applied only when content() is called. Each test therefore
    // starts from a fresh copy of wavenet.nam, no case sees another's change, and building the
    // table reads no files.
    return [change]
    {
        auto root = modelJson ("wavenet.nam");
        change (root);
        // The edited tree goes back out as text, the form that loadModel reads from the temporary
        // file.
        return root.dump();
    };
}

// Only the pointer fileName is captured, so it must point at text that outlives the lambda, such
// as the string literals in the table.
std::function<std::string()> modelWith (const char* fileName, std::function<void (Json&)> change)
{
    return [fileName, change]
    {
        auto root = modelJson (fileName);
        change (root);
        return root.dump();
    };
}

// Fixed content, for cases that are not edits of a model file.
std::function<std::string()> text (std::string t)
{
    return [t]
    { return t; };
}

// A WaveNet whose condition model has a condition model, `depth` levels deep.
std::string nestedConditions (int depth)
{
    // Each pass puts the current tree in as the condition_dsp of a copy of itself, so each pass
    // adds one level of condition model. The text grows by the same amount on every pass, so 12
    // levels stay small.
    auto model = modelJson ("wavenet_condition_dsp.nam");
    for (int i = 0; i < depth; ++i)
    {
        // The copy is taken before the assignment, so the tree nested inside it is the previous
        // level, not one that already holds itself.
        auto outer = model;
        outer["config"]["condition_dsp"] = model;
        model = outer;
    }
    return model.dump();
}

// One hostile input and the message fragment the loader must give for it.
struct BrokenCase
{
    // Used as the gtest instance name and, with ".nam" appended, as the temporary file name, so it
    // must be unique and made only of letters, digits and underscores.
    const char* name;
    // Produces the file text only when the test runs.
    std::function<std::string()> content;
    // Matched as an exact substring, so the wording here and in the loader must agree character
    // for character.
    const char* expectedMessage; // a part of the error text
};

// Most entries change one field of a valid fixture, so only that field is wrong and the message
// has to point at it.
const BrokenCase brokenCases[] = {
    { "EmptyFile", text (""), "not valid JSON" },
    { "TruncatedJson", []
      { const auto t = fileText ("wavenet.nam"); return t.substr (0, t.size() / 2); },
      "not valid JSON" },
    { "JsonArray", text ("[1, 2, 3]"), "must be a JSON object" },
    { "DeeplyNestedArrays", []
      { return std::string (100000, '[') + std::string (100000, ']'); },
      "must be a JSON object" },
    { "MissingVersion", wavenetWith ([] (Json& j)
                                     { j.erase ("version"); }),
      "\"version\" is missing" },
    { "MissingArchitecture", wavenetWith ([] (Json& j)
                                          { j.erase ("architecture"); }),
      "\"architecture\" is missing" },
    { "MissingConfig", wavenetWith ([] (Json& j)
                                    { j.erase ("config"); }),
      "\"config\" is missing" },
    { "MissingWeights", wavenetWith ([] (Json& j)
                                     { j.erase ("weights"); }),
      "\"weights\" is missing" },
    { "VersionTooOld", wavenetWith ([] (Json& j)
                                    { j["version"] = "0.4.9"; }),
      "version 0.4.9 is not supported" },
    { "VersionNewerMinor", wavenetWith ([] (Json& j)
                                        { j["version"] = "0.8.0"; }),
      "version 0.8.0 is not supported" },
    { "VersionNewerMajor", wavenetWith ([] (Json& j)
                                        { j["version"] = "1.0.0"; }),
      "version 1.0.0 is not supported" },
    { "VersionNotNumbers", wavenetWith ([] (Json& j)
                                        { j["version"] = "0.five.4"; }),
      "not of the form MAJOR.MINOR.PATCH" },
    { "VersionNotText", wavenetWith ([] (Json& j)
                                     { j["version"] = 5; }),
      "\"version\" must be a text" },
    { "UnknownArchitecture", wavenetWith ([] (Json& j)
                                          { j["architecture"] = "Transformer"; }),
      "architecture \"Transformer\" is not supported" },
    { "UnknownActivation", wavenetWith ([] (Json& j)
                                        { j["config"]["layers"][0]["activation"] = "Swish"; }),
      "activation \"Swish\" is not supported" },
    { "ActivationParameterNotNumber", wavenetWith ([] (Json& j)
                                                   { j["config"]["layers"][0]["activation"] = { { "type", "LeakyReLU" }, { "negative_slope", "steep" } }; }),
      "\"negative_slope\" must be a number" },
    { "ZeroChannels", wavenetWith ([] (Json& j)
                                   { j["config"]["layers"][0]["channels"] = 0; }),
      "\"channels\" must be a whole number from 1 to 1024 (found 0)" },
    { "HugeChannels", wavenetWith ([] (Json& j)
                                   { j["config"]["layers"][0]["channels"] = 100000000; }),
      "\"channels\" must be a whole number from 1 to 1024 (found 100000000)" },
    { "FractionalChannels", wavenetWith ([] (Json& j)
                                         { j["config"]["layers"][0]["channels"] = 2.5; }),
      "\"channels\" must be a whole number" },
    { "ChannelsAsText", wavenetWith ([] (Json& j)
                                     { j["config"]["layers"][0]["channels"] = "3"; }),
      "\"channels\" must be a whole number" },
    { "OneWeightShort", wavenetWith ([] (Json& j)
                                     { j["weights"].erase (j["weights"].size() - 1); }),
      "needs 131 weights, the file has 130" },
    { "OneWeightTooMany", wavenetWith ([] (Json& j)
                                       { j["weights"].push_back (0.5); }),
      "needs 131 weights, the file has 132" },
    { "WeightNotNumber", wavenetWith ([] (Json& j)
                                      { j["weights"][4] = "x"; }),
      "weight 5 is not a number" },
    { "WeightBeyondFloat", wavenetWith ([] (Json& j)
                                        { j["weights"][0] = 1e300; }),
      "weight 1 is not a number a float can hold" },
    { "WeightsNotList", wavenetWith ([] (Json& j)
                                     { j["weights"] = 3; }),
      "\"weights\" must be a list of numbers" },
    { "KernelSizesDoNotMatchDilations", wavenetWith ([] (Json& j)
                                                     { auto& a = j["config"]["layers"][0]; a.erase ("kernel_size"); a["kernel_sizes"] = { 3, 3, 3 }; }),
      "\"kernel_sizes\" has 3 entries for 2 dilations" },
    { "KernelSizeAndKernelSizes", wavenetWith ([] (Json& j)
                                               { j["config"]["layers"][0]["kernel_sizes"] = { 3, 3 }; }),
      "not both" },
    { "ActivationsDoNotMatchLayers", wavenetWith ([] (Json& j)
                                                  { j["config"]["layers"][0]["activation"] = { "Tanh", "Tanh", "Tanh" }; }),
      "\"activation\" has 3 entries for 2 layers" },
    { "NegativeDilation", wavenetWith ([] (Json& j)
                                       { j["config"]["layers"][0]["dilations"] = { 1, -2 }; }),
      "\"dilations\" entry 2 must be a whole number" },
    { "EmptyDilations", wavenetWith ([] (Json& j)
                                     { j["config"]["layers"][0]["dilations"] = Json::array(); }),
      "\"dilations\" must be a non-empty list" },
    { "AbsurdHistory", wavenetWith ([] (Json& j)
                                    { auto& a = j["config"]["layers"][0]; a["kernel_size"] = 60000; a["dilations"] = { 1000000, 1000000 }; }),
      "looks back further than supported" },
    { "HistoryTooLargeInTotal", wavenetWith ([] (Json& j)
                                             { auto& a = j["config"]["layers"][0]; a["channels"] = 1024; a["kernel_size"] = 1024; a["dilations"] = Json::array(); for (int i = 0; i < 64; ++i) a["dilations"].push_back (16000);
          // The second array's input_size follows the first array's new 1024 channels, so the load
          // does not stop at the input_size check first and instead reaches the history limit.
          j["config"]["layers"][1]["input_size"] = 1024; }),
      "keeps more history than supported" },
    { "UnknownGatingMode", wavenetWith ([] (Json& j)
                                        { j["config"]["layers"][0]["gating_mode"] = "sometimes"; }),
      "\"gating_mode\" must be \"none\", \"gated\" or \"blended\"" },
    { "ConditionSizeMismatch", wavenetWith ([] (Json& j)
                                            { j["config"]["layers"][1]["condition_size"] = 2; }),
      "\"condition_size\" is 2 but the condition has 1 channels" },
    { "InputSizeMismatch", wavenetWith ([] (Json& j)
                                        { j["config"]["layers"][1]["input_size"] = 5; }),
      "\"input_size\" is 5 but its input has 3 channels" },
    { "HeadSizeMismatch", wavenetWith ([] (Json& j)
                                       { j["config"]["layers"][0]["head_size"] = 3; }),
      "the previous array's head gives 3" },
    { "MissingHead", wavenetWith ([] (Json& j)
                                  { j["config"]["layers"][0].erase ("head_size"); }),
      "\"head_size\" is missing" },
    { "NoLayerArrays", wavenetWith ([] (Json& j)
                                    { j["config"]["layers"] = Json::array(); }),
      "\"layers\" must be a non-empty list" },
    { "SampleRateNotNumber", wavenetWith ([] (Json& j)
                                          { j["sample_rate"] = "48k"; }),
      "\"sample_rate\" must be a number" },
    { "GroupsDoNotDivide", modelWith ("wavenet_a2_max.nam", [] (Json& j)
                                      { j["config"]["layers"][0]["groups_input_mixin"] = 3; }),
      "3 groups do not divide 8 channels" },
    { "PReLUSlopesDoNotMatch", modelWith ("wavenet_a2_max.nam", [] (Json& j)
                                          { j["config"]["condition_dsp"]["config"]["layers"][1]["activation"][0]["negative_slopes"] = { 0.1, 0.2, 0.3 }; }),
      "the PReLU has 3 slopes for 2 channels" },
    { "BrokenConditionModel", modelWith ("wavenet_condition_dsp.nam", [] (Json& j)
                                         { j["config"]["condition_dsp"]["weights"].erase (0); }),
      "condition model (WaveNet): the config needs 137 weights, the file has 136" },
    { "ConditionModelsNestedTooDeeply", []
      { return nestedConditions (12); },
      "nested too deeply" },
    { "SlimmingMethodUnknown", modelWith ("slimmable_wavenet.nam", [] (Json& j)
                                          { j["config"]["layers"][0]["slimmable"]["method"] = "random"; }),
      "the slimming method \"random\" is not supported" },
    { "AllowedChannelsNotEndingAtChannels", modelWith ("slimmable_wavenet.nam", [] (Json& j)
                                                       { j["config"]["layers"][0]["slimmable"]["kwargs"]["allowed_channels"] = { 1, 2 }; }),
      "must end at the array's 3 channels" },
    { "AllowedChannelsNotAscending", modelWith ("slimmable_wavenet.nam", [] (Json& j)
                                                { j["config"]["layers"][0]["slimmable"]["kwargs"]["allowed_channels"] = { 2, 1, 3 }; }),
      "must be ascending" },
    { "LstmInputSizeMismatch", modelWith ("lstm.nam", [] (Json& j)
                                          { j["config"]["input_size"] = 2; }),
      "\"input_size\" is 2 but the model has 1 input channels" },
    { "LstmHugeHiddenSize", modelWith ("lstm.nam", [] (Json& j)
                                       { j["config"]["hidden_size"] = 1 << 30; }),
      "\"hidden_size\" must be a whole number from 1 to 1024" },
    { "LstmWrongWeightCount", modelWith ("lstm.nam", [] (Json& j)
                                         { j["weights"].push_back (0); }),
      "needs 70 weights, the file has 71" },
    { "ConvNetVarianceNotPositive", modelWith ("convnet_bn.nam", [] (Json& j)
                                               {
          // Block 1's weights: 3 x 1 x 2 convolution, then mean[3], var[3]: make var[0] + eps negative.
          j["weights"][6 + 3] = -10.0; }),
      "variance plus epsilon must be above 0" },
    { "ConvNetWrongWeightCount", modelWith ("convnet_bn.nam", [] (Json& j)
                                            { j["weights"].erase (0); }),
      "needs 85 weights, the file has 84" },
    { "LinearZeroTaps", modelWith ("linear_100.nam", [] (Json& j)
                                   { j["config"]["receptive_field"] = 0; }),
      "\"receptive_field\" must be a whole number from 1" },
    { "LinearChannelMismatch", modelWith ("linear_100.nam", [] (Json& j)
                                          { j["config"]["out_channels"] = 2; }),
      "as many outputs as inputs" },
    { "ContainerNotAscending", modelWith ("slimmable_container.nam", [] (Json& j)
                                          { j["config"]["submodels"][1]["max_value"] = 0.2; }),
      "must be above 0 and ascending" },
    { "ContainerLastBelowOne", modelWith ("slimmable_container.nam", [] (Json& j)
                                          { j["config"]["submodels"][2]["max_value"] = 0.9; }),
      "must be at least 1" },
    { "ContainerWithWeights", modelWith ("slimmable_container.nam", [] (Json& j)
                                         { j["weights"] = { 1.0 }; }),
      "own \"weights\" must be empty" },
    { "ContainerRatesDiffer", modelWith ("slimmable_container.nam", [] (Json& j)
                                         { j["config"]["submodels"][1]["model"]["sample_rate"] = 44100; }),
      "sample rates differ" },
    { "ContainerBrokenSubmodel", modelWith ("slimmable_container.nam", [] (Json& j)
                                            { j["config"]["submodels"][1]["model"]["version"] = "2.0.0"; }),
      "submodel 2: model file version 2.0.0 is not supported" },
    { "ContainerNoSubmodels", modelWith ("slimmable_container.nam", [] (Json& j)
                                         { j["config"]["submodels"] = Json::array(); }),
      "\"submodels\" must be a non-empty list" },
};

// gtest finds this overload by argument-dependent lookup, so failure output shows the case's name
// instead of the raw bytes of a struct that holds a std::function.
void PrintTo (const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenFileTest : public ::testing::TestWithParam<BrokenCase>
{
};

// The text is written to disk and loaded by path, as a user's file would be, so the cases also go
// through the file reading.
TEST_P (BrokenFileTest, GivesAClearLoadError)
{
    // content() runs here, once per test, and the file is named after the case, so each case
    // writes its own file.
    const auto path = namtest::writeTemporary (std::string (GetParam().name) + ".nam", GetParam().content());
    // Any exception other than LoadError is not caught and gtest reports it as an error, so a raw
    // JSON or standard-library exception also fails the case.
    try
    {
        (void) nam::loadModel (path);
        // A model that loads is a failure in itself: every entry must be refused.
        FAIL() << "loaded without an error";
    }
    catch (const nam::LoadError& e)
    {
        // On a mismatch the whole message is printed, which shows how the loader's wording has
        // drifted from the expected fragment.
        EXPECT_NE (std::string (e.what()).find (GetParam().expectedMessage), std::string::npos) << "the message was: " << e.what();
    }
}

// Instances are named after their cases, e.g. Files/BrokenFileTest.GivesAClearLoadError/EmptyFile.
INSTANTIATE_TEST_SUITE_P (Files, BrokenFileTest, ::testing::ValuesIn (brokenCases), [] (const auto& test)
                          { return std::string (test.param.name); });

// Kept out of the table, since writeTemporary would create the file the case needs to be absent.
TEST (BrokenFile, MissingFile)
{
    try
    {
        (void) nam::loadModel (namtest::modelPath ("no such model.nam"));
        FAIL();
    }
    catch (const nam::LoadError& e)
    {
        EXPECT_NE (std::string (e.what()).find ("does not exist"), std::string::npos) << e.what();
    }
}

// "reference" is the folder that holds the reference outputs read by referenceOutput, so the path
// exists but is not a file.
TEST (BrokenFile, FolderInsteadOfFile)
{
    try
    {
        (void) nam::loadModel (namtest::modelPath ("reference"));
        FAIL();
    }
    catch (const nam::LoadError& e)
    {
        EXPECT_NE (std::string (e.what()).find ("is not a file"), std::string::npos) << e.what();
    }
}

// Passes only if LoadError is, or derives from, std::runtime_error, so callers that catch
// runtime_error also catch load failures.
TEST (BrokenFile, LoadErrorIsARuntimeError)
{
    EXPECT_THROW ((void) nam::loadModel (namtest::modelPath ("no such model.nam")), std::runtime_error);
}
} // namespace
