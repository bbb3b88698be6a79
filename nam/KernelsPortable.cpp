// The inner loops for any x86-64 CPU (SSE2).
#define NAM_KERNEL_VECTOR_BYTES 16
#define NAM_KERNEL_SET_NAME "portable"
// Measured: with SSE2 (no fused multiply-add) the loops compiled for fixed shapes ran no faster
// than the general one, some slower, so this set uses the general loop for every shape.
#define NAM_KERNEL_FIXED_SHAPES 0
#include "nam/KernelBody.h"

namespace nam::kernels
{
const KernelTable& portableKernels() noexcept
{
    return kernelTable;
}
} // namespace nam::kernels
