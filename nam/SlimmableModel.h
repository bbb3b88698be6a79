#pragma once

#include <vector>

namespace nam
{
/** A model that offers several sizes, from 0 (smallest) to 1 (largest, the default).

    Implemented beside `DSP` by the models that have sizes; find it with a dynamic_cast.

    Threading: setSize() runs on any thread except the audio thread and never waits for it.
    It builds the new form on the calling thread (allocating, and prewarming it when the model
    has been reset); the model's next `process` takes the new form over without waiting, and
    the form it replaces is freed later on a non-audio thread.
*/
class SlimmableModel
{
public:
    virtual ~SlimmableModel() = default;

    /** Chooses the size, 0..1 (values outside are clamped; NaN is ignored). Not on the audio
        thread: allocates. Keeps the current form if the new one cannot be built. */
    virtual void setSize (double size0to1) = 0;

    /** The sizes at which the model changes form, ascending, without 0. */
    [[nodiscard]] virtual std::vector<double> sizeBreakpoints() const = 0;

    /** One size per distinct form: 0 and each breakpoint, ascending. */
    [[nodiscard]] virtual std::vector<double> allowedSizes() const = 0;
};
} // namespace nam
