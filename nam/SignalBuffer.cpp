#include "nam/SignalBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace nam
{
namespace
{
constexpr std::size_t alignment = 64;
} // namespace

void SignalBuffer::FreeAligned::operator() (float* p) const noexcept
{
    ::operator delete[](p, std::align_val_t { alignment });
}

void SignalBuffer::prepare (int rows, int historyFrames, int maxBlockSize)
{
    numRows = std::max (rows, 0);
    history = std::max (historyFrames, 0);
    const int block = std::max (maxBlockSize, 1);

    // Room for at least four blocks and the history again past the kept history, so moving the
    // history back costs at most about one block of copying per block on average.
    capacity = history + std::max ({ 4 * block, history, 256 });

    // Rows a multiple of 64 bytes apart, plus one cache line so that rows do not all fall on
    // the same cache sets.
    rowStride = ((static_cast<std::ptrdiff_t> (capacity) + 15) / 16) * 16 + 16;

    const auto total = static_cast<std::size_t> (rowStride) * static_cast<std::size_t> (std::max (numRows, 1));
    storage.reset (static_cast<float*> (::operator new[](total * sizeof (float), std::align_val_t { alignment })));
    data = storage.get();
    std::fill (data, data + total, 0.0f);
    position = history;
}

void SignalBuffer::clear() noexcept
{
    if (data == nullptr)
        return;
    std::fill (data, data + rowStride * std::max (numRows, 1), 0.0f);
    position = history;
}

void SignalBuffer::beginBlock (int n) noexcept
{
    if (position + n <= capacity)
        return;
    for (int r = 0; r < numRows; ++r)
    {
        float* rowStart = data + r * rowStride;
        std::memmove (rowStart, rowStart + position - history, static_cast<std::size_t> (history) * sizeof (float));
    }
    position = history;
}
} // namespace nam
