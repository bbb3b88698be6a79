// The inner loops for CPUs with AVX2 and FMA. This file alone is compiled with -mavx2 -mfma;
// its code runs only after cpuHasAvx2() said yes.
#define NAM_KERNEL_VECTOR_BYTES 32
#define NAM_KERNEL_SET_NAME "avx2"
#define NAM_KERNEL_FIXED_SHAPES 1
#include "nam/KernelBody.h"

namespace nam::kernels
{
const KernelTable& avx2Kernels() noexcept
{
    return kernelTable;
}
} // namespace nam::kernels
