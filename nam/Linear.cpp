/*
 * Applies one finite impulse response to every channel of the model, with each channel keeping its
 * own history. build() reads the taps into a one-input, one-output Conv, reversing them first.
 * prepare() sizes the per-channel input and output buffers. processBlock() runs the same ConvRun
 * over each channel's row in turn.
 */
#include "nam/Linear.h"

#include "nam/ConfigReader.h"
#include "nam/Finite.h"
#include "nam/Limits.h"
#include "nam/ModelFactory.h"
#include "nam/WeightReader.h"

#include <algorithm>

namespace nam
{
namespace
{
const ModelFactory::Registration registration { "Linear", &Linear::build };
} // namespace

Linear::Linear (Conv f, int channels, const ModelFacts& facts)
    : DSP (channels, channels)
    , filter (std::move (f))
{
    setFacts (facts);
    // setUp works from the member filter, which is already in place after the initialiser list.
    run.setUp (kernels::activeKernels(), filter);
}

std::unique_ptr<DSP> Linear::build (const ModelData& data)
{
    const ConfigReader r (data.config, data.where + " (Linear)");
    const int inChannels = r.integer ("in_channels", 1, limits::ioChannels, 1);
    const int outChannels = r.integer ("out_channels", 1, limits::ioChannels, 1);
    const int taps = r.integer ("receptive_field", 1, limits::kernelSize);
    const bool bias = r.boolean ("bias");
    if (inChannels != outChannels)
        r.fail ("a Linear model filters each channel alike, so it needs as many outputs as inputs");

    // The file stores h[0] (the current sample) first; the convolution's last tap is the
    // current sample, so the filter is read into reversed taps.
    const Conv::Shape shape { 1, 1, taps, 1, 1, bias };
    if (shape.weightCount() != static_cast<long long> (data.weights.size()))
        r.fail ("the config needs " + std::to_string (shape.weightCount()) + " weights, the file has " + std::to_string (data.weights.size()));
    // Only the first taps values are reversed and anything after them stays in place, so [h0, h1,
    // h2, b] becomes [h2, h1, h0, b].
    std::vector<float> reversed (data.weights);
    std::reverse (reversed.begin(), reversed.begin() + taps);
    WeightReader reader (reversed, r.where());
    Conv filter;
    filter.read (reader, shape);
    reader.expectEnd();

    return std::make_unique<Linear> (std::move (filter), inChannels, data.facts);
}

void Linear::prepare (double, int block)
{
    // The input rows keep the filter's history, so the taps for earlier samples are read straight
    // from the row; the output needs no history.
    input.prepare (numInputChannels(), filter.shape().history(), block);
    output.prepare (numOutputChannels(), 0, block);
}

void Linear::process (const float* const* inputs, float* const* outputs, int numFrames) noexcept
{
    processInPieces (inputs, outputs, numFrames, [this] (const float* const* in, float* const* out, int n)
                     { processBlock (in, out, n); });
}

void Linear::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    // beginBlock may move the history back to the front of the row, so it must run before any
    // row() pointer is taken for this block.
    input.beginBlock (n);
    output.beginBlock (n);
    for (int c = 0; c < numInputChannels(); ++c)
    {
        copyFinite (input.row (c), inputs[c], n);
        run.run (output.row (c), output.stride(), input.row (c), input.stride(), nullptr, 0, nullptr, 0, n);
        copyFinite (outputs[c], output.row (c), n);
    }
    input.advance (n);
    output.advance (n);
}
} // namespace nam
