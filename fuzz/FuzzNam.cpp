// fuzz_nam: a .nam capture from the fuzzer's bytes is loaded, reset, prewarmed when that is
// short, and run on blocks of several sizes with non-finite samples in the input; every output
// sample must be finite.

#include "FuzzSupport.h"

#include "nam/DSP.h"
#include "nam/LoadError.h"
#include "nam/ModelLoader.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
//==============================================================================
// The entry point under test: the model loader, fed through a file as the program feeds it.
std::unique_ptr<nam::DSP> loadModelFromBytes (const std::uint8_t* data, std::size_t size)
{
    const auto file = kgmfuzz::writeScratchFile ("model.nam", data, size);

    try
    {
        return nam::loadModel (std::filesystem::u8path (file.getFullPathName().toStdString()));
    }
    catch (const nam::LoadError&)
    {
        return nullptr; // the promised way to refuse a file
    }
}
//==============================================================================

constexpr int resetBlock = 64;
constexpr int longestPrewarm = 1 << 16; // longer prewarms are valid but slow the fuzzer down

void runModel (nam::DSP& model)
{
    model.setPrewarmOnReset (false);
    model.reset (48000.0, resetBlock);

    if (model.prewarmSamples() <= longestPrewarm)
        model.prewarm();

    const int inputs = model.numInputChannels();
    const int outputs = model.numOutputChannels();
    kgmfuzz::require (inputs >= 1 && outputs >= 1, "a loaded model has at least one input and one output");

    constexpr int longest = 200;
    std::vector<std::vector<float>> inputSamples ((size_t) inputs, std::vector<float> (longest));
    std::vector<std::vector<float>> outputSamples ((size_t) outputs, std::vector<float> (longest));
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;

    for (auto& channel : inputSamples)
    {
        for (int i = 0; i < longest; ++i)
            channel[(size_t) i] = 0.5f * std::sin (0.05f * (float) i);
        channel[3] = std::numeric_limits<float>::quiet_NaN(); // counts as 0
        channel[7] = std::numeric_limits<float>::infinity();
        inputPointers.push_back (channel.data());
    }
    for (auto& channel : outputSamples)
        outputPointers.push_back (channel.data());

    for (const int frames : { resetBlock, 1, 37, longest, resetBlock })
    {
        model.process (inputPointers.data(), outputPointers.data(), frames);

        for (const auto& channel : outputSamples)
            kgmfuzz::require (kgmfuzz::allFinite (channel.data(), frames), "a model's output is finite");
    }

    // The single-channel call feeds silence to the other inputs and drops the other outputs.
    model.process (inputSamples[0].data(), outputSamples[0].data(), 50);
    kgmfuzz::require (kgmfuzz::allFinite (outputSamples[0].data(), 50), "a model's output is finite");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    kgmfuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (auto model = loadModelFromBytes (data, size))
        runModel (*model);

    return 0;
}
