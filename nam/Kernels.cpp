/*
 * Picks the kernel set models run on: the AVX2 set when the CPU supports AVX2 and FMA and portable
 * loops are not forced, else the portable set. It also packs convolution weights into the
 * row-block order the loops read, and matches a convolution's group shapes to a loop compiled for
 * them.
 */
#include "nam/Kernels.h"

#include <algorithm>
#include <atomic>

namespace nam::kernels
{
namespace
{
// Read with relaxed order on each activeKernels() call, so only sets chosen after a change see it.
std::atomic<bool> portableOnly { false };
} // namespace

bool cpuHasAvx2() noexcept
{
    // libgcc checks the CPU flags and that the operating system saves the AVX registers.
    static const bool hasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return hasAvx2;
}

const KernelTable& activeKernels() noexcept
{
    if (! portableOnly.load (std::memory_order_relaxed) && cpuHasAvx2())
        return avx2Kernels();
    return portableKernels();
}

void forcePortableKernels (bool portable) noexcept
{
    portableOnly.store (portable, std::memory_order_relaxed);
}

void packConvWeights (const float* dense, int outputs, int channels, int taps, float* packed) noexcept
{
    for (int r0 = 0; r0 < outputs; r0 += rowBlock)
    {
        // Outputs 6 with rowBlock 4 gives blocks of 4 and 2 rows; within a block, the rows'
        // weights for one channel and tap sit adjacent.
        const int rows = std::min (rowBlock, outputs - r0);
        for (int i = 0; i < channels; ++i)
            for (int k = 0; k < taps; ++k)
                for (int r = 0; r < rows; ++r)
                    *packed++ = dense[(static_cast<std::ptrdiff_t> (r0 + r) * channels + i) * taps + k];
    }
}

ConvKernel chooseConvKernel (const KernelTable& table, int channels0, int kernelSize0, int numGroups, int channels1, int kernelSize1) noexcept
{
    for (int s = 0; s < table.numShapes; ++s)
    {
        const ConvShape& shape = table.shapes[s];
        if (shape.channels0 != channels0 || shape.kernelSize0 != kernelSize0)
            continue;
        // A shape with channels1 of zero matches only single-group calls; one with channels1 > 0
        // needs a one-tap second group of exactly that many channels.
        if (shape.channels1 == 0 && numGroups == 1)
            return table.convolveShapes[s];
        if (shape.channels1 > 0 && numGroups == 2 && channels1 == shape.channels1 && kernelSize1 == 1)
            return table.convolveShapes[s];
    }
    // No listed shape fits, or the table has none (numShapes 0), so the general loop runs.
    return table.convolve;
}
} // namespace nam::kernels
