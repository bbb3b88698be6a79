#pragma once

#include "nam/DSP.h"
#include "nam/FormHandOver.h"
#include "nam/SlimmableModel.h"

#include <mutex>
#include <vector>

namespace nam
{
/** The part shared by the models with sizes (SlimmableContainer, slimmable WaveNet): one form
    (a whole model) per range of sizes, the hand-over of a new form to the audio thread, and
    the delegation of process() and reset() to the live form.

    Form i serves the sizes from breakpoint i - 1 (0 for the first) up to breakpoint i.
*/
class SlimmableHost : public DSP
    , public SlimmableModel
{
public:
    ~SlimmableHost() override;

    /** Installs the built form for size 1 as the live form; called once, right after
        construction. */
    void start (std::unique_ptr<DSP> fullSizeForm);

    void setSize (double size0to1) override;
    [[nodiscard]] std::vector<double> sizeBreakpoints() const override { return formBreakpoints; }
    [[nodiscard]] std::vector<double> allowedSizes() const override;

    using DSP::process;
    void process (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;

protected:
    /** `sizeBreakpoints` ascending, all in (0, 1]. The subclass calls start() once built. */
    SlimmableHost (std::vector<double> sizeBreakpoints, int inputs, int outputs, const ModelFacts&);

    /** Builds form `index` (0 .. number of breakpoints). Any non-audio thread; may throw. */
    [[nodiscard]] virtual std::unique_ptr<DSP> buildForm (int index) const = 0;

    void prepare (double sampleRate, int maxBlockSize) override;
    int prewarmSampleCount() const override;

    /** The form serving `size`. */
    [[nodiscard]] int formIndexFor (double size) const noexcept;

private:
    std::vector<double> formBreakpoints;
    mutable std::mutex nonAudio; // serialises setSize(), reset() and the queries of the forms
    FormHandOver<DSP> forms;
    int currentForm = -1;

    // Copies of the last reset's settings, read by setSize() under the lock.
    bool formsPrepared = false;
    bool prewarmForms = true;
    double formRate = 48000.0;
    int formBlock = 0;
};
} // namespace nam
