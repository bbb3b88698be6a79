#pragma once

#include <cstddef>

// The inner loops of every model, compiled twice: once for any x86-64 CPU and once for CPUs
// with AVX2 and FMA; the faster set is picked at start-up. This header holds plain types and
// declarations only: an inline function here would be compiled into both sets, and the linker
// could then hand the AVX2 copy to a CPU without AVX2.

namespace nam::kernels
{
/** One group of inputs of a convolution: `channels` rows, each read at `kernelSize` taps spaced
    `dilation` samples apart; the last tap is the current sample.

    `input` points at row 0 at the first frame of the current block; row i starts `i * stride`
    floats later, and at least (kernelSize - 1) * dilation valid samples precede each row.
    `weights` are packed by `packConvWeights`. */
struct TapGroup
{
    const float* input = nullptr;
    std::ptrdiff_t stride = 0;
    int channels = 0;
    int kernelSize = 1;
    int dilation = 1;
    const float* weights = nullptr;
};

/** out = addend + bias + sum over the tap groups, for `numFrames` frames and `outputRows` rows. */
struct ConvCall
{
    float* output = nullptr;
    std::ptrdiff_t outputStride = 0;
    int outputRows = 0;
    const float* bias = nullptr;   // outputRows values, or none
    const float* addend = nullptr; // outputRows rows added in, or none
    std::ptrdiff_t addendStride = 0;
    TapGroup groups[2];
    int numGroups = 0;
    int numFrames = 0;
};

using ConvKernel = void (*) (const ConvCall&) noexcept;

/** The element-wise functions, applied to `n` floats in place. Parameters as in `ActivationKind`. */
enum class Elementwise
{
    tanh,          // accurate to a few units in the last place
    fastTanh,      // the rational approximation of the capture format
    hardTanh,      // clamp to [-1, 1]
    relu,          // max (x, 0)
    leakyRelu,     // a = negative slope
    leakyHardTanh, // a = min value, b = max value, c = min slope, d = max slope
    sigmoid,       // 1 / (1 + exp (-x))
    silu,          // x * sigmoid (x)
    hardSwish,     // x * clamp (x + 3, 0, 6) / 6
    softSign,      // x / (1 + |x|)
};

/** Parameters of one element-wise function. */
struct ElementwiseParams
{
    Elementwise function = Elementwise::tanh;
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

using ElementwiseKernel = void (*) (const ElementwiseParams&, float* data, int n) noexcept;

/** An element-wise function over rows of a signal, in place, optionally also summed into
    other rows (a WaveNet layer's activation added straight to the head's input). */
struct ElementwiseRows
{
    ElementwiseParams params;
    const float* parameterPerRow = nullptr; // replaces params.a row by row (a PReLU's slopes)
    float* data = nullptr;
    std::ptrdiff_t stride = 0;
    int rows = 0;
    int numFrames = 0;
    float* sum = nullptr; // when set: sum row r += the result of row r
    std::ptrdiff_t sumStride = 0;
};

/** One step of one LSTM cell. Gate rows come in four blocks of `paddedHidden` rows (input,
    forget, cell candidate, output), each block's rows past `hidden` with zero weights, so the
    whole step runs on whole vectors and the padding of the state stays zero. */
struct LstmStep
{
    int inputs = 1;                  // I
    int hidden = 1;                  // H
    int paddedHidden = 8;            // H rounded up to a multiple of 8
    const float* weights = nullptr;  // I + H columns of 4 * paddedHidden floats each
    const float* bias = nullptr;     // 4 * paddedHidden
    float* inputAndHidden = nullptr; // I + paddedHidden: [x; h]; h is updated
    float* cellState = nullptr;      // paddedHidden; updated
    float* gates = nullptr;          // 4 * paddedHidden floats of scratch
    bool fastTanh = false;
};

/** Shapes with a loop compiled for their exact channel count and kernel size. */
struct ConvShape
{
    int channels0, kernelSize0, channels1; // channels1 = 0: one group, the second has one tap
};

/** One complete set of inner loops. */
struct KernelTable
{
    const char* name;

    /** The convolution loop for any shape. */
    ConvKernel convolve;

    /** Loops compiled for one shape each; `convolveShapes[i]` runs `shapes[i]` only. */
    const ConvShape* shapes;
    const ConvKernel* convolveShapes;
    int numShapes;

    ElementwiseKernel apply;

    /** The element-wise function over rows, as ElementwiseRows describes. */
    void (*applyRows) (const ElementwiseRows&) noexcept;

    /** Advances an LSTM cell by one frame. */
    void (*lstmStep) (const LstmStep&) noexcept;

    /** a[i] += b[i] */
    void (*add) (float* a, const float* b, int n) noexcept;
    /** a[i] *= s */
    void (*scale) (float* a, float s, int n) noexcept;
    /** a[i] = a[i] * s[i] + t[i] (t may be null: no shift) */
    void (*film) (float* a, const float* s, const float* t, int n) noexcept;
    /** a[i] = a[i] * b[i] */
    void (*multiply) (float* a, const float* b, int n) noexcept;
    /** x[i] = alpha[i] * y[i] + (1 - alpha[i]) * x[i]: y the activated, x the raw input */
    void (*blend) (float* x, const float* y, const float* alpha, int n) noexcept;
};

/** Number of output rows the convolution loops compute together; weights are packed in blocks
    of this many rows (the last block may be smaller). */
inline constexpr int rowBlock = 4;

/** The portable set (any x86-64 CPU). */
const KernelTable& portableKernels() noexcept;

/** The set for CPUs with AVX2 and FMA; use only where `cpuHasAvx2()` is true. */
const KernelTable& avx2Kernels() noexcept;

/** True when this CPU (and its operating system) support AVX2 and FMA. */
bool cpuHasAvx2() noexcept;

/** The set models use: AVX2 where the CPU has it, else the portable one. Any thread. */
const KernelTable& activeKernels() noexcept;

/** Makes models built afterwards use the portable set even on an AVX2 CPU (or, with false,
    the best one again). For tests that check both sets; not for the audio thread. */
void forcePortableKernels (bool portableOnly) noexcept;

/** Packs Conv1D weights given as dense[o][i][k] (outputs x channels x taps) into the order
    the convolution loops read; `packed` must hold outputs * channels * taps floats. */
void packConvWeights (const float* dense, int outputs, int channels, int taps, float* packed) noexcept;

/** The loop for the given groups: a shape-specific one when there is one, else the general. */
ConvKernel chooseConvKernel (const KernelTable&, int channels0, int kernelSize0, int numGroups, int channels1, int kernelSize1) noexcept;
} // namespace nam::kernels
