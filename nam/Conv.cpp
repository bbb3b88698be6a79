/*
 * Loads a convolution's weights from the weight stream into a dense, block-diagonal matrix, which
 * the kernels then repack, and binds one or two loaded convolutions to a kernel chosen for their
 * shapes. Conv::read must run before ConvRun::setUp. setUp keeps pointers to the Convs and
 * precomputes a summed bias. ConvRun::run then fills one kernel call per block from those
 * pointers.
 */
#include "nam/Conv.h"

#include "nam/WeightReader.h"

namespace nam
{
void Conv::read (WeightReader& weights, const Shape& shape)
{
    s = shape;
    const auto outputs = static_cast<std::size_t> (s.outputs);
    const auto channels = static_cast<std::size_t> (s.channels);
    const auto taps = static_cast<std::size_t> (s.taps);
    std::vector<float> dense (outputs * channels * taps, 0.0f); // [output][input][tap]

    // Example: with 4 channels, 4 outputs and 2 groups, output row 3 takes 2 x taps weights into
    // columns 2 and 3, while columns 0 and 1 of that row stay zero.
    const int outputsPerGroup = s.outputs / s.groups;
    const int channelsPerGroup = s.channels / s.groups;
    for (int g = 0; g < s.groups; ++g)
        for (int o = 0; o < outputsPerGroup; ++o)
        {
            const float* w = weights.take (static_cast<std::size_t> (channelsPerGroup) * taps);
            const auto row = static_cast<std::size_t> (g * outputsPerGroup + o);
            for (int i = 0; i < channelsPerGroup; ++i)
            {
                const auto column = static_cast<std::size_t> (g * channelsPerGroup + i);
                for (std::size_t k = 0; k < taps; ++k)
                    dense[(row * channels + column) * taps + k] = w[static_cast<std::size_t> (i) * taps + k];
            }
        }

    // Without a bias in the file the vector still holds zeros, but biasOrNull() reports null for
    // it.
    bias.assign (outputs, 0.0f);
    if (s.bias)
    {
        const float* b = weights.take (outputs);
        bias.assign (b, b + outputs);
    }

    packed.resize (dense.size());
    kernels::packConvWeights (dense.data(), s.outputs, s.channels, s.taps, packed.data());
}

void ConvRun::setUp (const kernels::KernelTable& table, const Conv& first, const Conv* second)
{
    conv0 = &first;
    conv1 = second;
    const auto& a = first.shape();
    // A single convolution passes 0 for the second one's channels and taps.
    kernel = second == nullptr
                 ? kernels::chooseConvKernel (table, a.channels, a.taps, 1, 0, 0)
                 : kernels::chooseConvKernel (table, a.channels, a.taps, 2, second->shape().channels, second->shape().taps);

    summedBias.clear();
    // The sum indexes both biases up to the first's output count, so the second must have as many
    // outputs. When only one of them has a bias, run() uses that one directly.
    if (second != nullptr && a.bias && second->shape().bias)
    {
        summedBias.resize (static_cast<std::size_t> (a.outputs));
        for (int o = 0; o < a.outputs; ++o)
            summedBias[static_cast<std::size_t> (o)] = first.biasOrNull()[o] + second->biasOrNull()[o];
    }
}

void ConvRun::run (float* out, std::ptrdiff_t outStride, const float* in0, std::ptrdiff_t stride0, const float* in1, std::ptrdiff_t stride1, const float* addend, std::ptrdiff_t addendStride, int n) const noexcept
{
    kernels::ConvCall call;
    call.output = out;
    call.outputStride = outStride;
    call.outputRows = conv0->shape().outputs;
    call.addend = addend;
    call.addendStride = addendStride;
    call.numFrames = n;
    call.groups[0] = conv0->tapsFrom (in0, stride0);
    call.numGroups = 1;
    call.bias = conv0->biasOrNull();
    if (conv1 != nullptr)
    {
        call.groups[1] = conv1->tapsFrom (in1, stride1);
        call.numGroups = 2;
        if (! summedBias.empty())
            call.bias = summedBias.data();
        else if (call.bias == nullptr)
            call.bias = conv1->biasOrNull();
    }
    kernel (call);
}
} // namespace nam
