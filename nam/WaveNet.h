#pragma once

#include "nam/Conv.h"
#include "nam/DSP.h"
#include "nam/SignalBuffer.h"
#include "nam/WaveNetConfig.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nam
{
/** A WaveNet: layer arrays of dilated convolutions with gating, FiLM, grouped convolutions,
    1x1 heads, an optional condition model and an optional post-stack head.

    Each signal lives in a SignalBuffer (channels as rows, time contiguous), so the dilated
    convolutions read their taps straight from the history. The common shapes (A1 "standard",
    A2) run through loops compiled for their exact channel counts and kernel sizes.
*/
class WaveNet : public DSP
{
public:
    /** Builds from a checked config (WaveNetConfig::checkShapes) and exactly
        config.weightCount() weights; `condition` is the built condition model, or null. */
    WaveNet (const WaveNetConfig& config, const std::vector<float>& weights, std::unique_ptr<DSP> condition, const ModelFacts& facts);
    ~WaveNet() override;

    using DSP::process;
    void process (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;

    /** Builds the WaveNet a model object describes (a slimmable one when an array is). */
    [[nodiscard]] static std::unique_ptr<DSP> build (const ModelData&);

protected:
    void prepare (double sampleRate, int maxBlockSize) override;
    int prewarmSampleCount() const override { return prewarmCount; }
    std::int64_t bufferRows() const override { return totalRows; }

private:
    struct Layer;
    struct LayerArray;

    /** Calls visit (buffer, rows, history) for every buffer, with the size it needs. */
    void layOutBuffers (const std::function<void (SignalBuffer&, int rows, int history)>& visit);

    void processBlock (const float* const* inputs, float* const* outputs, int n) noexcept;
    void runLayer (LayerArray&, std::size_t layerIndex, bool lastOfModel, const SignalBuffer& condition, int n) noexcept;

    const kernels::KernelTable& kernels;
    std::unique_ptr<DSP> conditionModel;
    std::vector<LayerArray> arrays;
    bool hasPostHead = false;
    Activation postHeadActivation;
    std::vector<Conv> postHeadConvs;
    std::vector<ConvRun> postHeadRuns;
    std::vector<SignalBuffer> postHeadInputs; // the activated input of each post-head convolution
    float headScale = 1.0f;
    int prewarmCount = 0;

    SignalBuffer input;           // the model's input, made finite
    SignalBuffer conditionSignal; // the condition model's output
    SignalBuffer output;          // the post-stack head's output
    SignalBuffer z;               // a layer's convolution output (2 x bottleneck rows when gated)
    SignalBuffer mixin;           // the condition mixer's output, when not summed in the loop
    SignalBuffer filmed;          // the condition after a FiLM (mixin pre)
    SignalBuffer filmScale;       // a FiLM's scale and shift
    SignalBuffer skip;            // a layer's head1x1 output
    SignalBuffer residual;        // a layer's 1x1 output, when a FiLM follows it
    SignalBuffer activated;       // the activated top half of a blended layer
    std::vector<SignalBuffer*> buffers;
    std::int64_t totalRows = 0;
};
} // namespace nam
