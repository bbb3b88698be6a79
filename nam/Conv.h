#pragma once

#include "nam/Kernels.h"
#include "nam/SignalBuffer.h"

#include <vector>

namespace nam
{
class WeightReader;

/** The weights of one convolution over time (Conv1D), or of a 1x1 convolution (one tap):
    `outputs` x `channels` x `taps`, optional bias, grouped or not. Grouped weights are stored
    as a block-diagonal full matrix so every convolution runs through the same loops. */
class Conv
{
public:
    /** Shape of a convolution. */
    struct Shape
    {
        int channels = 1; // inputs
        int outputs = 1;
        int taps = 1;
        int dilation = 1;
        int groups = 1;
        bool bias = false;

        /** Weights it takes from the file (with the bias). */
        [[nodiscard]] long long weightCount() const noexcept
        {
            return static_cast<long long> (outputs) * channels / groups * taps + (bias ? outputs : 0);
        }

        /** Samples of history its input needs. */
        [[nodiscard]] int history() const noexcept { return (taps - 1) * dilation; }
    };

    /** Reads the weights in file order (per group: each output row, each input, each tap;
        then the bias). The shape must be valid (groups divide channels and outputs). */
    void read (WeightReader&, const Shape&);

    [[nodiscard]] const Shape& shape() const noexcept { return s; }

    /** The inputs of this convolution read from `input` (row 0 at the current frame). */
    [[nodiscard]] kernels::TapGroup tapsFrom (const float* input, std::ptrdiff_t stride) const noexcept
    {
        return { input, stride, s.channels, s.taps, s.dilation, packed.data() };
    }

    [[nodiscard]] kernels::TapGroup tapsFrom (const SignalBuffer& input) const noexcept
    {
        return tapsFrom (input.row (0), input.stride());
    }

    /** The bias, or null. */
    [[nodiscard]] const float* biasOrNull() const noexcept { return s.bias ? bias.data() : nullptr; }

private:
    Shape s;
    std::vector<float> packed; // in the order the convolution loops read
    std::vector<float> bias;
};

/** One call of the convolution loops, set up once and re-run every block: the output rows, an
    optional addend, and one or two convolutions whose results are summed (a layer's dilated
    convolution plus its condition mixer). The loop is chosen for the shapes when set up. */
class ConvRun
{
public:
    /** Output and first convolution; the input pointers are given per block with setInput. */
    void setUp (const kernels::KernelTable&, const Conv& first, const Conv* second = nullptr);

    /** Runs for n frames: out = addend + bias(es) + first (in0) + second (in1). */
    void run (float* out, std::ptrdiff_t outStride, const float* in0, std::ptrdiff_t stride0, const float* in1, std::ptrdiff_t stride1, const float* addend, std::ptrdiff_t addendStride, int n) const noexcept;

    /** Shorthand for the common cases, with SignalBuffers. */
    void run (SignalBuffer& out, const SignalBuffer& in, int n) const noexcept
    {
        run (out.row (0), out.stride(), in.row (0), in.stride(), nullptr, 0, nullptr, 0, n);
    }

private:
    const Conv* conv0 = nullptr;
    const Conv* conv1 = nullptr;
    kernels::ConvKernel kernel = nullptr;
    std::vector<float> summedBias; // both convolutions' biases added, when both have one
};
} // namespace nam
