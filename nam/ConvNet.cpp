/*
 * Builds and runs a ConvNet. build() reads the config and checks the weight count and the
 * look-back. It then reads each block's two-tap convolution, folds any batch norm into a
 * per-channel scale and shift, and reads a 1x1 head. Per block of audio, each block convolves its
 * input buffer into the next block's input, or into `last` for the final block. It then applies
 * the scale and shift and the activation, and the head maps `last` to the outputs. prepare() must
 * size every buffer before processBlock runs.
 */
#include "nam/ConvNet.h"

#include "nam/ConfigReader.h"
#include "nam/Finite.h"
#include "nam/Limits.h"
#include "nam/LoadError.h"
#include "nam/ModelFactory.h"
#include "nam/WeightReader.h"

#include <cmath>

namespace nam
{
namespace
{
// Static initialization hands build to ModelFactory under the name "ConvNet" before main runs.
const ModelFactory::Registration registration { "ConvNet", &ConvNet::build };
} // namespace

ConvNet::ConvNet (std::vector<Block> b, Conv h, const Activation& a, const ModelFacts& facts, int inputs, int prewarm)
    : DSP (inputs, h.shape().outputs)
    , kernels (kernels::activeKernels())
    , blocks (std::move (b))
    , head (std::move (h))
    , activation (a)
    , prewarmCount (prewarm)
{
    setFacts (facts);
    // Set up only after the blocks are moved into the member, since each ConvRun keeps a pointer
    // to the Conv it runs.
    for (auto& block : blocks)
        block.run.setUp (kernels, block.conv);
    headRun.setUp (kernels, head);
}

std::unique_ptr<DSP> ConvNet::build (const ModelData& data)
{
    const ConfigReader r (data.config, data.where + " (ConvNet)");
    const int inChannels = r.integer ("in_channels", 1, limits::ioChannels, 1);
    const int outChannels = r.integer ("out_channels", 1, limits::ioChannels, 1);
    const int channels = r.integer ("channels", 1, limits::channels);
    const auto dilations = r.integers ("dilations", 1, limits::dilation, limits::layers);
    const bool batchnorm = r.boolean ("batchnorm");
    const int groups = r.integer ("groups", 1, limits::channels, 1);
    const auto activation = Activation::read (r.value ("activation"), r.where());
    activation.checkRows (channels, r.where());
    // Every block outputs `channels` rows, so these two checks cover the grouping Conv::read
    // requires of each block.
    if (channels % groups != 0 || inChannels % groups != 0)
        r.fail (std::to_string (groups) + " groups do not divide the channels");

    // Starts with the head's weights plus its bias. Example: 1 input, 16 channels, dilations [1,
    // 2], no batch norm, 1 output gives 17 for the head, 16 x 1 x 2 + 16 = 48 and 16 x 16 x 2 + 16
    // = 528, 593 in all. History is 1 x 1 + 2 x 16 = 33 floats, and prewarm is 1 + 1 + 2 = 4
    // samples.
    long long needed = static_cast<long long> (outChannels) * channels + outChannels;
    long long history = 0;
    long long prewarm = 1;
    std::vector<Conv::Shape> shapes;
    for (std::size_t i = 0; i < dilations.size(); ++i)
    {
        // Blocks take a bias only without batch norm, whose mean, variance, gamma, beta and
        // epsilon add 4 x channels + 1 weights instead.
        const Conv::Shape shape { i == 0 ? inChannels : channels, channels, 2, dilations[i], groups, ! batchnorm };
        shapes.push_back (shape);
        needed += shape.weightCount() + (batchnorm ? 4LL * channels + 1 : 0);
        history += static_cast<long long> (shape.history()) * shape.channels;
        prewarm += dilations[i];
    }
    // Counted before any weight is read, so a mismatched file fails with both counts rather than
    // partway through reading.
    if (needed != static_cast<long long> (data.weights.size()))
        r.fail ("the config needs " + std::to_string (needed) + " weights, the file has " + std::to_string (data.weights.size()));
    if (history > limits::historyFloats || prewarm > limits::prewarmSamples)
        r.fail ("the model looks back further than supported");

    WeightReader reader (data.weights, r.where());
    std::vector<Block> blocks (shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i)
    {
        auto& block = blocks[i];
        block.conv.read (reader, shapes[i]);
        if (batchnorm)
        {
            const auto c = static_cast<std::size_t> (channels);
            const float* mean = reader.take (c);
            const float* var = reader.take (c);
            const float* gamma = reader.take (c);
            const float* beta = reader.take (c);
            const float eps = reader.takeOne();
            for (std::size_t k = 0; k < c; ++k)
            {
                // Written as a negated comparison so a NaN sum is refused too, and the square root
                // below never sees zero or less.
                if (! (var[k] + eps > 0.0f))
                    r.fail ("block " + std::to_string (i + 1) + ": the batch norm's variance plus epsilon must be above 0");
                // Folds gamma x (x - mean) / sqrt(var + eps) + beta into x x s + (beta - s x
                // mean).
                const float s = gamma[k] / std::sqrt (var[k] + eps);
                block.scale.push_back (s);
                block.shift.push_back (beta[k] - s * mean[k]);
            }
        }
    }
    Conv head;
    head.read (reader, { channels, outChannels, 1, 1, 1, true });
    reader.expectEnd();

    return std::make_unique<ConvNet> (std::move (blocks), std::move (head), activation, data.facts, inChannels, static_cast<int> (prewarm));
}

std::int64_t ConvNet::bufferRows() const
{
    // Counts the rows prepare() sizes: each block's input, `last` and `output`.
    std::int64_t rows = head.shape().channels + numOutputChannels();
    for (const auto& b : blocks)
        rows += b.conv.shape().channels;
    return rows;
}

void ConvNet::prepare (double, int block)
{
    for (auto& b : blocks)
        b.input.prepare (b.conv.shape().channels, b.conv.shape().history(), block);
    last.prepare (head.shape().channels, 0, block);
    output.prepare (numOutputChannels(), 0, block);
}

void ConvNet::process (const float* const* inputs, float* const* outputs, int numFrames) noexcept
{
    processInPieces (inputs, outputs, numFrames, [this] (const float* const* in, float* const* out, int n)
                     { processBlock (in, out, n); });
}

void ConvNet::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    for (auto& b : blocks)
        b.input.beginBlock (n);
    last.beginBlock (n);
    output.beginBlock (n);

    for (int c = 0; c < numInputChannels(); ++c)
        copyFinite (blocks.front().input.row (c), inputs[c], n);

    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        auto& b = blocks[i];
        // Each block writes straight into the next block's input buffer, which keeps those samples
        // as that convolution's history.
        auto& destination = i + 1 < blocks.size() ? blocks[i + 1].input : last;
        b.run.run (destination, b.input, n);
        for (std::size_t r = 0; r < b.scale.size(); ++r)
        {
            float* x = destination.row (static_cast<int> (r));
            const float s = b.scale[r];
            const float l = b.shift[r];
            for (int t = 0; t < n; ++t)
                x[t] = s * x[t] + l;
        }
        activation.apply (kernels, destination.row (0), destination.stride(), destination.rows(), n);
    }

    headRun.run (output, last, n);
    for (int c = 0; c < numOutputChannels(); ++c)
        copyFinite (outputs[c], output.row (c), n);

    // Buffers advance only after every convolution and the head have read this block, so each
    // history moves on by exactly n.
    for (auto& b : blocks)
        b.input.advance (n);
    last.advance (n);
    output.advance (n);
}
} // namespace nam
