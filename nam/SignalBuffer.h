#pragma once

#include <cstddef>
#include <memory>

namespace nam
{
/** Rows of samples (one row per channel, each row contiguous in time) for the current block,
    with the last `history` samples of every row kept just before it, so a dilated
    convolution reads its taps straight from the row without copying.

    The rows are longer than history + block: blocks are appended until the end is reached,
    then the kept history moves back to the front, once every several blocks.

    Use per block: beginBlock (n), write/read rows, advance (n).
*/
class SignalBuffer
{
public:
    SignalBuffer() = default;

    /** Allocates rows x (history + room for several blocks) and clears. */
    void prepare (int rows, int history, int maxBlockSize);

    /** Zeroes all samples and history. No allocation. */
    void clear() noexcept;

    /** Makes room for n frames (at most the prepared block size) at the current position. */
    void beginBlock (int n) noexcept;

    /** Moves the current position on by n frames once the block is done. */
    void advance (int n) noexcept { position += n; }

    /** Row r at the current block's first frame; the history lies before it. */
    [[nodiscard]] float* row (int r) noexcept { return data + r * rowStride + position; }
    [[nodiscard]] const float* row (int r) const noexcept { return data + r * rowStride + position; }

    /** Distance between rows, in floats. */
    [[nodiscard]] std::ptrdiff_t stride() const noexcept { return rowStride; }

    [[nodiscard]] int rows() const noexcept { return numRows; }

private:
    struct FreeAligned
    {
        void operator() (float* p) const noexcept;
    };

    std::unique_ptr<float[], FreeAligned> storage;
    float* data = nullptr;
    int numRows = 0;
    int history = 0;
    int capacity = 0; // frames per row
    int position = 0;
    std::ptrdiff_t rowStride = 0;
};
} // namespace nam
