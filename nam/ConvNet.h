#pragma once

#include "nam/Activation.h"
#include "nam/Conv.h"
#include "nam/DSP.h"
#include "nam/ModelData.h"
#include "nam/SignalBuffer.h"

#include <vector>

namespace nam
{
/** Blocks of a two-tap dilated convolution, optional batch norm and an activation, then a
    1x1 head. */
class ConvNet : public DSP
{
public:
    /** Builds the model a model object describes; throws LoadError. */
    [[nodiscard]] static std::unique_ptr<DSP> build (const ModelData&);

    using DSP::process;
    void process (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;

    struct Block
    {
        Conv conv;
        ConvRun run;
        std::vector<float> scale; // batch norm folded into x * scale + shift (empty: none)
        std::vector<float> shift;
        SignalBuffer input; // with the convolution's history
    };

    /** Use build(). */
    ConvNet (std::vector<Block> blocks, Conv head, const Activation&, const ModelFacts&, int inputs, int prewarm);

protected:
    void prepare (double sampleRate, int maxBlockSize) override;
    int prewarmSampleCount() const override { return prewarmCount; }
    std::int64_t bufferRows() const override;

private:
    void processBlock (const float* const* inputs, float* const* outputs, int n) noexcept;

    const kernels::KernelTable& kernels;
    std::vector<Block> blocks;
    Conv head;
    ConvRun headRun;
    Activation activation;
    SignalBuffer last; // the last block's output
    SignalBuffer output;
    int prewarmCount = 0;
};
} // namespace nam
