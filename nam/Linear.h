#pragma once

#include "nam/Conv.h"
#include "nam/DSP.h"
#include "nam/ModelData.h"
#include "nam/SignalBuffer.h"

namespace nam
{
/** A finite impulse response: y[n] = b + sum of h[k] x[n - k], the same filter on each
    channel. */
class Linear : public DSP
{
public:
    /** Builds the model a model object describes; throws LoadError. */
    [[nodiscard]] static std::unique_ptr<DSP> build (const ModelData&);

    /** Use build(). */
    Linear (Conv filter, int channels, const ModelFacts&);

    using DSP::process;
    void process (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;

protected:
    void prepare (double sampleRate, int maxBlockSize) override;

private:
    void processBlock (const float* const* inputs, float* const* outputs, int n) noexcept;

    Conv filter;
    ConvRun run;
    SignalBuffer input; // one row per channel, with the filter's history
    SignalBuffer output;
};
} // namespace nam
