// The inner loops for any x86-64 CPU (SSE2).
#define NAM_KERNEL_VECTOR_BYTES 16
#define NAM_KERNEL_SET_NAME "portable"
// Measured: with only 16 SSE registers and no fused multiply-add, the fully unrolled loops for
// fixed shapes spill and run no faster than the general one.
#define NAM_KERNEL_FIXED_SHAPES 0
#include "nam/KernelBody.h"

namespace nam::kernels
{
const KernelTable& portableKernels() noexcept
{
    return kernelTable;
}
} // namespace nam::kernels
