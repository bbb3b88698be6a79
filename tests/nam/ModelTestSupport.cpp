/*
 * Helpers shared by the model tests. They find fixture files under the source tree's
 * tests/data/nam, read raw float reference audio, and push a signal through a model block by
 * block. They also measure how far an output strays from a reference, relative to the reference's
 * peak. render() resets the model and then calls run(), while run() alone keeps whatever state the
 * model already has. ScopedKernels fixes the kernel choice for as long as it lives.
 */
#include "ModelTestSupport.h"

#include "nam/Kernels.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace namtest
{
std::filesystem::path modelPath (const std::string& fileName)
{
    return std::filesystem::path (KGM_SOURCE_DIR) / "tests" / "data" / "nam" / fileName;
}

std::vector<float> readRaw (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error ("cannot read " + path.string());
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // Integer division drops any trailing bytes that do not make up a whole float.
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}

const std::vector<float>& referenceInput()
{
    // A function-local static: the file is read once per process, and all callers share the same
    // vector.
    static const auto input = readRaw (modelPath ("reference/input.f32"));
    return input;
}

std::vector<float> referenceOutput (const std::string& name)
{
    return readRaw (modelPath ("reference/" + name));
}

std::unique_ptr<nam::DSP> load (const std::string& fileName)
{
    return nam::loadModel (modelPath (fileName));
}

double rateFor (const nam::DSP& model)
{
    // A rate of 0 or below means the file states none, e.g. -1 becomes 48000.
    return model.expectedSampleRate() > 0.0 ? model.expectedSampleRate() : 48000.0;
}

std::vector<float> run (nam::DSP& model, const std::vector<float>& input, int blockSize)
{
    std::vector<float> output (input.size());
    // The last block may be shorter: a 48000-sample input in blocks of 37 gives 1297 full blocks
    // and one of 11.
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (blockSize))
    {
        const auto frames = std::min (static_cast<std::size_t> (blockSize), input.size() - start);
        model.process (input.data() + start, output.data() + start, static_cast<int> (frames));
    }
    return output;
}

std::vector<float> render (nam::DSP& model, const std::vector<float>& input, int blockSize)
{
    model.reset (rateFor (model), blockSize);
    return run (model, input, blockSize);
}

double relativeError (const std::vector<float>& output, const std::vector<float>& reference)
{
    if (output.size() != reference.size())
        return HUGE_VAL;
    double peak = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        peak = std::max (peak, std::abs (static_cast<double> (reference[i])));
        const double difference = std::abs (static_cast<double> (output[i]) - reference[i]);
        // Once a NaN difference is seen, worst is HUGE_VAL, and std::max keeps it there for the
        // rest of the loop.
        worst = std::isnan (difference) ? HUGE_VAL : std::max (worst, difference);
    }
    // The floor avoids dividing by zero when the reference is silent; matching silence then gives
    // 0.
    return worst / std::max (peak, 1e-30);
}

std::filesystem::path writeTemporary (const std::string& fileName, const std::string& text)
{
    const auto path = std::filesystem::path (kgmtest::TestEnvironment::root().getFullPathName().toStdString()) / fileName;
    std::ofstream out (path, std::ios::binary);
    out << text;
    return path;
}

ScopedKernels::ScopedKernels (bool portable)
{
    nam::kernels::forcePortableKernels (portable);
}

ScopedKernels::~ScopedKernels()
{
    // Always switches back to false, not to whatever was set before this object.
    nam::kernels::forcePortableKernels (false);
}
} // namespace namtest
