// The inner loops, written once and compiled once per instruction set: KernelsPortable.cpp and
// KernelsAvx2.cpp include this file with NAM_KERNEL_VECTOR_BYTES set (16 or 32) and
// NAM_KERNEL_FIXED_SHAPES saying whether the loops compiled for fixed shapes are used. Everything
// here has internal linkage and calls only compiler built-ins, never an inline function of a
// library: such a function would be emitted once per instruction set under one name, and the
// linker could give the AVX2 copy to the portable loops.
//
// Signals are stored channel by channel, each channel's samples contiguous, so the loops run
// along time: a vector holds consecutive samples of one channel, and a dilated tap is just an
// offset into the same row.

#include "nam/Kernels.h"

#if ! defined(NAM_KERNEL_VECTOR_BYTES) || ! defined(NAM_KERNEL_FIXED_SHAPES) || ! defined(NAM_KERNEL_SET_NAME)
    #error "Set NAM_KERNEL_VECTOR_BYTES, NAM_KERNEL_FIXED_SHAPES and NAM_KERNEL_SET_NAME first"
#endif

namespace
{
typedef float VecF __attribute__ ((vector_size (NAM_KERNEL_VECTOR_BYTES)));
typedef int VecI __attribute__ ((vector_size (NAM_KERNEL_VECTOR_BYTES)));

constexpr int lanes = NAM_KERNEL_VECTOR_BYTES / 4;

//==============================================================================
// Lane access for vectors and single floats, so one template serves the body and the tail.

template <typename V>
inline V loadLane (const float* p) noexcept
{
    V v;
    __builtin_memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V>
inline void storeLane (float* p, V v) noexcept
{
    __builtin_memcpy (p, &v, sizeof (V));
}

template <typename V>
inline V splat (float x) noexcept
{
    if constexpr (sizeof (V) == sizeof (float))
        return x;
    else
        return V {} + x;
}

template <typename V>
struct IntOf
{
    using type = VecI;
};

template <>
struct IntOf<float>
{
    using type = int;
};

template <typename V>
inline typename IntOf<V>::type bitsOf (V v) noexcept
{
    typename IntOf<V>::type i;
    __builtin_memcpy (&i, &v, sizeof (V));
    return i;
}

template <typename V>
inline V fromBits (typename IntOf<V>::type i) noexcept
{
    V v;
    __builtin_memcpy (&v, &i, sizeof (V));
    return v;
}

template <typename V>
inline V vmin (V a, V b) noexcept
{
    return a < b ? a : b;
}

template <typename V>
inline V vmax (V a, V b) noexcept
{
    return a > b ? a : b;
}

template <typename V>
inline V vabs (V a) noexcept
{
    return fromBits<V> (bitsOf (a) & 0x7fffffff);
}

//==============================================================================
// exp (y) for y in [-87, 88]: y = n ln2 + r with |r| <= ln2 / 2, a degree-7 Taylor series for
// e^r (error below 1e-8) and 2^n put straight into the exponent bits.
template <typename V>
inline V expBounded (V y) noexcept
{
    y = vmax (vmin (y, splat<V> (88.0f)), splat<V> (-87.0f));
    const V magic = splat<V> (12582912.0f); // 1.5 * 2^23: adding it rounds to an integer
    const V shifted = y * splat<V> (1.44269504088896341f) + magic;
    const V n = shifted - magic;
    const auto exponent = bitsOf (shifted) - bitsOf (magic);
    const V r = (y - n * splat<V> (0.693359375f)) - n * splat<V> (-2.12194440e-4f);

    V p = splat<V> (1.0f / 5040.0f);
    p = p * r + splat<V> (1.0f / 720.0f);
    p = p * r + splat<V> (1.0f / 120.0f);
    p = p * r + splat<V> (1.0f / 24.0f);
    p = p * r + splat<V> (1.0f / 6.0f);
    p = p * r + splat<V> (0.5f);
    p = p * r + splat<V> (1.0f);
    p = p * r + splat<V> (1.0f);
    return p * fromBits<V> ((exponent + 127) << 23);
}

// tanh: an odd Taylor series below 0.5 (where (1 - e) / (1 + e) would cancel), else
// (1 - e) / (1 + e) with e = exp (-2 |x|).
template <typename V>
inline V tanhAccurate (V x) noexcept
{
    const V a = vabs (x);
    const V x2 = x * x;
    V p = splat<V> (6404582.0f / 10854718875.0f);
    p = p * x2 + splat<V> (-929569.0f / 638512875.0f);
    p = p * x2 + splat<V> (21844.0f / 6081075.0f);
    p = p * x2 + splat<V> (-1382.0f / 155925.0f);
    p = p * x2 + splat<V> (62.0f / 2835.0f);
    p = p * x2 + splat<V> (-17.0f / 315.0f);
    p = p * x2 + splat<V> (2.0f / 15.0f);
    p = p * x2 + splat<V> (-1.0f / 3.0f);
    const V small = x + x * x2 * p;

    const V e = expBounded (a * splat<V> (-2.0f));
    const V largeMagnitude = (splat<V> (1.0f) - e) / (splat<V> (1.0f) + e);
    const V large = fromBits<V> (bitsOf (largeMagnitude) | (bitsOf (x) & static_cast<int> (0x80000000u)));
    return a < splat<V> (0.5f) ? small : large;
}

template <typename V>
inline V tanhFast (V x) noexcept
{
    const V ax = vabs (x);
    const V x2 = x * x;
    const V numerator = x * (splat<V> (2.45550750702956f) + splat<V> (2.45550750702956f) * ax + (splat<V> (0.893229853513558f) + splat<V> (0.821226666969744f) * ax) * x2);
    const V denominator = splat<V> (2.44506634652299f) + (splat<V> (2.44506634652299f) + x2) * vabs (x + splat<V> (0.814642734961073f) * x * ax);
    return numerator / denominator;
}

template <typename V>
inline V sigmoid (V x) noexcept
{
    return splat<V> (1.0f) / (splat<V> (1.0f) + expBounded (-x));
}

template <typename V>
inline V applyOne (const nam::kernels::ElementwiseParams& p, V x) noexcept
{
    using nam::kernels::Elementwise;
    switch (p.function)
    {
        case Elementwise::tanh:
            return tanhAccurate (x);
        case Elementwise::fastTanh:
            return tanhFast (x);
        case Elementwise::hardTanh:
            return vmax (vmin (x, splat<V> (1.0f)), splat<V> (-1.0f));
        case Elementwise::relu:
            return vmax (x, splat<V> (0.0f));
        case Elementwise::leakyRelu:
            return x > splat<V> (0.0f) ? x : x * splat<V> (p.a);
        case Elementwise::leakyHardTanh:
        {
            const V below = (x - splat<V> (p.a)) * splat<V> (p.c) + splat<V> (p.a);
            const V above = (x - splat<V> (p.b)) * splat<V> (p.d) + splat<V> (p.b);
            return x < splat<V> (p.a) ? below : (x > splat<V> (p.b) ? above : x);
        }
        case Elementwise::sigmoid:
            return sigmoid (x);
        case Elementwise::silu:
            return x * sigmoid (x);
        case Elementwise::hardSwish:
            return x * vmax (vmin (x + splat<V> (3.0f), splat<V> (6.0f)), splat<V> (0.0f)) * splat<V> (1.0f / 6.0f);
        case Elementwise::softSign:
            return x / (splat<V> (1.0f) + vabs (x));
    }
    return x;
}

template <nam::kernels::Elementwise function>
void applyFixed (const nam::kernels::ElementwiseParams& p, float* data, int n) noexcept
{
    // A compile-time function lets the compiler drop the switch from the loop.
    nam::kernels::ElementwiseParams fixed = p;
    fixed.function = function;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        storeLane (data + i, applyOne (fixed, loadLane<VecF> (data + i)));
    for (; i < n; ++i)
        data[i] = applyOne (fixed, data[i]);
}

void apply (const nam::kernels::ElementwiseParams& p, float* data, int n) noexcept
{
    using nam::kernels::Elementwise;
    switch (p.function)
    {
        case Elementwise::tanh:
            return applyFixed<Elementwise::tanh> (p, data, n);
        case Elementwise::fastTanh:
            return applyFixed<Elementwise::fastTanh> (p, data, n);
        case Elementwise::hardTanh:
            return applyFixed<Elementwise::hardTanh> (p, data, n);
        case Elementwise::relu:
            return applyFixed<Elementwise::relu> (p, data, n);
        case Elementwise::leakyRelu:
            return applyFixed<Elementwise::leakyRelu> (p, data, n);
        case Elementwise::leakyHardTanh:
            return applyFixed<Elementwise::leakyHardTanh> (p, data, n);
        case Elementwise::sigmoid:
            return applyFixed<Elementwise::sigmoid> (p, data, n);
        case Elementwise::silu:
            return applyFixed<Elementwise::silu> (p, data, n);
        case Elementwise::hardSwish:
            return applyFixed<Elementwise::hardSwish> (p, data, n);
        case Elementwise::softSign:
            return applyFixed<Elementwise::softSign> (p, data, n);
    }
}

template <nam::kernels::Elementwise function>
void applyRowsFixed (const nam::kernels::ElementwiseRows& job) noexcept
{
    nam::kernels::ElementwiseParams fixed = job.params;
    fixed.function = function;
    const int n = job.numFrames;
    for (int r = 0; r < job.rows; ++r)
    {
        if (job.parameterPerRow != nullptr)
            fixed.a = job.parameterPerRow[r];
        float* data = job.data + r * job.stride;
        float* sum = job.sum != nullptr ? job.sum + r * job.sumStride : nullptr;
        int i = 0;
        for (; i + lanes <= n; i += lanes)
        {
            const VecF y = applyOne (fixed, loadLane<VecF> (data + i));
            storeLane (data + i, y);
            if (sum != nullptr)
                storeLane (sum + i, loadLane<VecF> (sum + i) + y);
        }
        for (; i < n; ++i)
        {
            data[i] = applyOne (fixed, data[i]);
            if (sum != nullptr)
                sum[i] += data[i];
        }
    }
}

void applyRows (const nam::kernels::ElementwiseRows& job) noexcept
{
    using nam::kernels::Elementwise;
    switch (job.params.function)
    {
        case Elementwise::tanh:
            return applyRowsFixed<Elementwise::tanh> (job);
        case Elementwise::fastTanh:
            return applyRowsFixed<Elementwise::fastTanh> (job);
        case Elementwise::hardTanh:
            return applyRowsFixed<Elementwise::hardTanh> (job);
        case Elementwise::relu:
            return applyRowsFixed<Elementwise::relu> (job);
        case Elementwise::leakyRelu:
            return applyRowsFixed<Elementwise::leakyRelu> (job);
        case Elementwise::leakyHardTanh:
            return applyRowsFixed<Elementwise::leakyHardTanh> (job);
        case Elementwise::sigmoid:
            return applyRowsFixed<Elementwise::sigmoid> (job);
        case Elementwise::silu:
            return applyRowsFixed<Elementwise::silu> (job);
        case Elementwise::hardSwish:
            return applyRowsFixed<Elementwise::hardSwish> (job);
        case Elementwise::softSign:
            return applyRowsFixed<Elementwise::softSign> (job);
    }
}

//==============================================================================
void add (float* __restrict a, const float* __restrict b, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        a[i] += b[i];
}

void scale (float* a, float s, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        a[i] *= s;
}

void film (float* __restrict a, const float* __restrict s, const float* __restrict t, int n) noexcept
{
    if (t == nullptr)
    {
        for (int i = 0; i < n; ++i)
            a[i] *= s[i];
        return;
    }
    for (int i = 0; i < n; ++i)
        a[i] = a[i] * s[i] + t[i];
}

void multiply (float* __restrict a, const float* __restrict b, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        a[i] *= b[i];
}

void blend (float* __restrict x, const float* __restrict y, const float* __restrict alpha, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = alpha[i] * y[i] + (1.0f - alpha[i]) * x[i];
}

//==============================================================================
// An LSTM step: gates = bias + W [x; h] (accumulated in registers when they fit), then for
// each vector of hidden units c = sigmoid (f) c + sigmoid (i) tanh (g), h = sigmoid (o) tanh (c).

template <int vectors>
inline void lstmGatesInRegisters (const nam::kernels::LstmStep& s, int rows) noexcept
{
    VecF acc[vectors];
    for (int v = 0; v < vectors; ++v)
        acc[v] = loadLane<VecF> (s.bias + v * lanes);
    const int columns = s.inputs + s.hidden;
    for (int j = 0; j < columns; ++j)
    {
        const VecF x = splat<VecF> (s.inputAndHidden[j]);
        const float* w = s.weights + j * rows;
        for (int v = 0; v < vectors; ++v)
            acc[v] += loadLane<VecF> (w + v * lanes) * x;
    }
    for (int v = 0; v < vectors; ++v)
        storeLane (s.gates + v * lanes, acc[v]);
}

void lstmStep (const nam::kernels::LstmStep& s) noexcept
{
    const int block = s.paddedHidden;
    const int rows = 4 * block;
    switch (rows / lanes)
    {
        case 4:
            lstmGatesInRegisters<4> (s, rows);
            break;
        case 8:
            lstmGatesInRegisters<8> (s, rows);
            break;
        default:
        {
            for (int r = 0; r < rows; ++r)
                s.gates[r] = s.bias[r];
            const int columns = s.inputs + s.hidden;
            for (int j = 0; j < columns; ++j)
            {
                const VecF x = splat<VecF> (s.inputAndHidden[j]);
                const float* w = s.weights + j * rows;
                for (int r = 0; r < rows; r += lanes)
                    storeLane (s.gates + r, loadLane<VecF> (s.gates + r) + loadLane<VecF> (w + r) * x);
            }
        }
    }

    for (int k = 0; k < block; k += lanes)
    {
        const VecF input = sigmoid (loadLane<VecF> (s.gates + k));
        const VecF forget = sigmoid (loadLane<VecF> (s.gates + block + k));
        const VecF raw = loadLane<VecF> (s.gates + 2 * block + k);
        const VecF candidate = s.fastTanh ? tanhFast (raw) : tanhAccurate (raw);
        const VecF output = sigmoid (loadLane<VecF> (s.gates + 3 * block + k));
        const VecF cell = forget * loadLane<VecF> (s.cellState + k) + input * candidate;
        storeLane (s.cellState + k, cell);
        storeLane (s.inputAndHidden + s.inputs + k, output * (s.fastTanh ? tanhFast (cell) : tanhAccurate (cell)));
    }
}

//==============================================================================
// The convolution. For a block of `rows` outputs and `tb` vectors of time, the accumulators
// stay in registers while every input row and tap streams past; weights come packed so that
// the `rows` weights of one input and tap are adjacent.
//
// Channels and taps of a group are compile-time constants when known (>= 0) so the loops
// unroll completely; -1 means read them from the call.

template <typename V, int rows, int tb, int channelsC, int tapsC>
inline void accumulateGroup (V (&acc)[rows][tb], const nam::kernels::TapGroup& g, int r0, int t) noexcept
{
    const int channels = channelsC >= 0 ? channelsC : g.channels;
    const int taps = tapsC >= 0 ? tapsC : g.kernelSize;
    const std::ptrdiff_t dilation = g.dilation;
    const float* w = g.weights + static_cast<std::ptrdiff_t> (r0) * channels * taps;
    const float* row = g.input + t - (taps - 1) * dilation;

    for (int i = 0; i < channels; ++i, row += g.stride)
    {
        const float* tap = row;
        for (int k = 0; k < taps; ++k, tap += dilation, w += rows)
        {
            V x[tb];
            for (int j = 0; j < tb; ++j)
                x[j] = loadLane<V> (tap + j * static_cast<int> (sizeof (V) / sizeof (float)));
            for (int r = 0; r < rows; ++r)
            {
                const V wr = splat<V> (w[r]);
                for (int j = 0; j < tb; ++j)
                    acc[r][j] += wr * x[j];
            }
        }
    }
}

template <typename V, int rows, int tb, int channels0, int taps0, int channels1>
inline void convolveBlock (const nam::kernels::ConvCall& c, int r0, int t) noexcept
{
    constexpr int step = static_cast<int> (sizeof (V) / sizeof (float));
    V acc[rows][tb];
    for (int r = 0; r < rows; ++r)
    {
        const V b = splat<V> (c.bias != nullptr ? c.bias[r0 + r] : 0.0f);
        for (int j = 0; j < tb; ++j)
        {
            acc[r][j] = b;
            if (c.addend != nullptr)
                acc[r][j] += loadLane<V> (c.addend + (r0 + r) * c.addendStride + t + j * step);
        }
    }

    accumulateGroup<V, rows, tb, channels0, taps0> (acc, c.groups[0], r0, t);
    if constexpr (channels1 > 0)
        accumulateGroup<V, rows, tb, channels1, 1> (acc, c.groups[1], r0, t);
    else if constexpr (channels1 < 0)
        if (c.numGroups > 1)
            accumulateGroup<V, rows, tb, -1, -1> (acc, c.groups[1], r0, t);

    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < tb; ++j)
            storeLane (c.output + (r0 + r) * c.outputStride + t + j * step, acc[r][j]);
}

// One block of `rows` outputs over the whole block of frames. Fewer rows leave registers for
// more vectors of time, which keeps the loads per multiply-add low and hides the latency of
// the multiply-adds: 4 x 2, 3 x 3, 2 x 4 and 1 x 4 accumulators fit the 16 vector registers
// beside the input vectors.
template <int rows, int channels0, int taps0, int channels1>
inline void convolveRowBlock (const nam::kernels::ConvCall& c, int r0) noexcept
{
    constexpr int tb = rows == 4 ? 2 : (rows == 3 ? 3 : 4);
    const int n = c.numFrames;
    int t = 0;
    for (; t + tb * lanes <= n; t += tb * lanes)
        convolveBlock<VecF, rows, tb, channels0, taps0, channels1> (c, r0, t);
    if constexpr (tb > 2)
        if (t + 2 * lanes <= n)
        {
            convolveBlock<VecF, rows, 2, channels0, taps0, channels1> (c, r0, t);
            t += 2 * lanes;
        }
    for (; t + lanes <= n; t += lanes)
        convolveBlock<VecF, rows, 1, channels0, taps0, channels1> (c, r0, t);
    for (; t < n; ++t)
        convolveBlock<float, rows, 1, channels0, taps0, channels1> (c, r0, t);
}

template <int channels0, int taps0, int channels1>
void convolve (const nam::kernels::ConvCall& c) noexcept
{
    constexpr int block = nam::kernels::rowBlock;
    int r = 0;
    for (; r + block <= c.outputRows; r += block)
        convolveRowBlock<block, channels0, taps0, channels1> (c, r);
    switch (c.outputRows - r)
    {
        case 3:
            convolveRowBlock<3, channels0, taps0, channels1> (c, r);
            break;
        case 2:
            convolveRowBlock<2, channels0, taps0, channels1> (c, r);
            break;
        case 1:
            convolveRowBlock<1, channels0, taps0, channels1> (c, r);
            break;
        default:
            break;
    }
}

// The shapes of the common captures: A1 "standard" (16 and 8 channels, kernel 3), A2 (8 and 3
// channels, kernels 6 and 15, a 16-tap head), their 1x1 mixers and heads, and one-channel
// inputs. A second group of one channel is the condition mixed into a layer.
constexpr nam::kernels::ConvShape shapeList[] = {
    { 16, 3, 1 },
    { 8, 3, 1 },
    { 8, 6, 1 },
    { 8, 15, 1 },
    { 3, 6, 1 },
    { 3, 15, 1 },
    { 16, 1, 0 },
    { 8, 1, 0 },
    { 3, 1, 0 },
    { 8, 16, 0 },
    { 3, 16, 0 },
    { 1, 1, 0 },
};

constexpr nam::kernels::ConvKernel shapeKernels[] = {
    &convolve<16, 3, 1>,
    &convolve<8, 3, 1>,
    &convolve<8, 6, 1>,
    &convolve<8, 15, 1>,
    &convolve<3, 6, 1>,
    &convolve<3, 15, 1>,
    &convolve<16, 1, 0>,
    &convolve<8, 1, 0>,
    &convolve<3, 1, 0>,
    &convolve<8, 16, 0>,
    &convolve<3, 16, 0>,
    &convolve<1, 1, 0>,
};

static_assert (sizeof (shapeList) / sizeof (shapeList[0]) == sizeof (shapeKernels) / sizeof (shapeKernels[0]));

constexpr nam::kernels::KernelTable kernelTable {
    NAM_KERNEL_SET_NAME,
    &convolve<-1, -1, -1>,
    shapeList,
    shapeKernels,
    NAM_KERNEL_FIXED_SHAPES ? static_cast<int> (sizeof (shapeList) / sizeof (shapeList[0])) : 0,
    &apply,
    &applyRows,
    &lstmStep,
    &add,
    &scale,
    &film,
    &multiply,
    &blend,
};
} // namespace
