#pragma once

namespace nam
{
/** Makes every `Tanh` activation of every model (and the LSTM's tanh) use the fast rational
    approximation of the capture format, or, with false, the accurate tanh again (the default).
    Process-wide; any thread, wait-free; models pick the choice up at their next block.
    Activations declared `Fasttanh` in the file always use the approximation. */
void setFastTanh (bool useFastApproximation) noexcept;

/** Whether `Tanh` activations use the fast approximation. Any thread, wait-free. */
[[nodiscard]] bool isFastTanh() noexcept;
} // namespace nam
