/*
 * Runs a WaveNet over blocks of audio. The constructor reads the weights into Conv tensors in the
 * order weightLayout() lists them, sets up a ConvRun loop per tensor and lists every SignalBuffer.
 * layOutBuffers sizes those buffers, once for counting rows and again in prepare(). Each block,
 * processBlock makes the input finite and runs the optional condition model. Per layer array it
 * then rechannels, runs every layer through runLayer, which adds into the array's skip sum and
 * writes the next layer's input, and applies the head. The optional post-stack head and headScale
 * then shape the outputs. build() parses, checks and counts the weights, then picks the plain or
 * the slimmable model.
 */
#include "nam/WaveNet.h"

#include "nam/Finite.h"
#include "nam/LoadError.h"
#include "nam/ModelFactory.h"
#include "nam/SlimmableWaveNet.h"
#include "nam/WeightReader.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace nam
{
// One layer's weights, the loops that run them, and the two buffers that may carry the dilated
// convolution's history.
struct WaveNet::Layer
{
    WaveNetLayerConfig config;
    Conv conv;
    Conv mixin;
    Conv layer1x1;
    Conv head1x1;
    // Indexed by FiLMSlot; a slot's tensor is read only when that slot is active in the array's
    // config.
    Conv films[numFiLMSlots];
    ConvRun convRun; // with the mixer summed in when no FiLM sits between them
    ConvRun mixinRun;
    ConvRun layer1x1Run;
    ConvRun head1x1Run;
    ConvRun filmRuns[numFiLMSlots];
    // True when no FiLM sits after the convolution or before or after the mixer, so both can be
    // computed in one pass.
    bool mixinInConvRun = false;
    SignalBuffer input;       // u, with the convolution's history unless a FiLM precedes it
    SignalBuffer filmedInput; // FiLM (u) with the convolution's history, when conv_pre_film
};

// One layer array: the 1x1 rechannel into the first layer, the layers, and the head over the
// summed skips.
struct WaveNet::LayerArray
{
    LayerArrayConfig config;
    Conv rechannel;
    ConvRun rechannelRun;
    std::vector<Layer> layers;
    Conv head;
    ConvRun headRun;
    SignalBuffer skips; // the sum of the layers' skip outputs, with the head's history
    // The head's result; the next array's skips start from it, and the last array's feeds the
    // outputs.
    SignalBuffer headOutput;
    SignalBuffer output; // the last layer's output: the next array's input
};

namespace
{
// Copies n floats from each of `rows` rows; the strides count floats, so rows may sit in buffers
// of different widths.
void copyRows (float* dst, std::ptrdiff_t dstStride, const float* src, std::ptrdiff_t srcStride, int rows, int n) noexcept
{
    for (int r = 0; r < rows; ++r)
        std::memcpy (dst + r * dstStride, src + r * srcStride, static_cast<std::size_t> (n) * sizeof (float));
}

// Registers WaveNet::build with the model factory under the name "WaveNet".
const ModelFactory::Registration registration { "WaveNet", &WaveNet::build };
} // namespace

//==============================================================================
WaveNet::WaveNet (const WaveNetConfig& config, const std::vector<float>& weights, std::unique_ptr<DSP> condition, const ModelFacts& facts)
    : DSP (config.inChannels, config.outputChannels())
    , kernels (kernels::activeKernels())
    , conditionModel (std::move (condition))
{
    setFacts (facts);
    // Weights are taken in exactly the order WaveNetConfig::weightLayout() lists the shapes:
    // rechannel; per layer conv, mixin, the optional 1x1s and the active FiLMs in slot order; then
    // the head. The post-head convolutions follow, and the head scale comes last. Any change here
    // must be made there too.
    WeightReader reader (weights, config.where);

    arrays.resize (config.arrays.size());
    for (std::size_t i = 0; i < arrays.size(); ++i)
    {
        auto& a = arrays[i];
        const auto& c = config.arrays[i];
        a.config = c;
        a.rechannel.read (reader, c.rechannelShape());
        a.layers.resize (c.layers.size());
        for (std::size_t l = 0; l < a.layers.size(); ++l)
        {
            auto& layer = a.layers[l];
            layer.config = c.layers[l];
            layer.conv.read (reader, c.convShape (layer.config));
            layer.mixin.read (reader, c.mixinShape (layer.config));
            if (c.layer1x1)
                layer.layer1x1.read (reader, c.layer1x1Shape());
            if (c.head1x1)
                layer.head1x1.read (reader, c.head1x1Shape());
            for (int slot = 0; slot < numFiLMSlots; ++slot)
                if (c.films[slot].active)
                    layer.films[slot].read (reader, c.filmShape (static_cast<FiLMSlot> (slot), layer.config));
        }
        a.head.read (reader, c.headShape());
    }

    hasPostHead = config.hasPostHead;
    if (hasPostHead)
    {
        const auto count = config.postHead.kernelSizes.size();
        postHeadActivation = config.postHead.activation;
        postHeadConvs.resize (count);
        postHeadRuns.resize (count);
        postHeadInputs.resize (count);
        for (std::size_t j = 0; j < count; ++j)
            postHeadConvs[j].read (reader, config.postHead.convShape (static_cast<int> (j)));
    }

    // The head scale is the last weight, which is why weightCount() starts at 1 and slimWeights()
    // appends weights.back().
    headScale = reader.takeOne();
    // Fails when weights remain, so a layout mismatch that still fits is caught.
    reader.expectEnd();
    // Example: no condition model, and three layers of kernel 3 with dilations 1, 2 and 4 and a
    // head of kernel 1 give 1 + 2 + 4 + 8 + 0 = 15 samples.
    prewarmCount = static_cast<int> (config.prewarmSamples (conditionModel != nullptr ? conditionModel->prewarmSamples() : 0));

    // The loops point at the weights, which stay where they are from here on.
    for (auto& a : arrays)
    {
        const auto& c = a.config;
        a.rechannelRun.setUp (kernels, a.rechannel);
        a.headRun.setUp (kernels, a.head);
        for (auto& layer : a.layers)
        {
            // A FiLM before the convolution acts on its input and one before the activation acts
            // on the summed result, so neither prevents the fusion.
            layer.mixinInConvRun = ! c.films[convPost].active && ! c.films[mixinPre].active && ! c.films[mixinPost].active;
            // Passing the mixer lets the convolution loop add the condition mixer's output into z
            // in the same pass.
            layer.convRun.setUp (kernels, layer.conv, layer.mixinInConvRun ? &layer.mixin : nullptr);
            // Set up in every case, but it runs only when the mixer is not fused into the
            // convolution loop.
            layer.mixinRun.setUp (kernels, layer.mixin);
            if (c.layer1x1)
                layer.layer1x1Run.setUp (kernels, layer.layer1x1);
            if (c.head1x1)
                layer.head1x1Run.setUp (kernels, layer.head1x1);
            for (int slot = 0; slot < numFiLMSlots; ++slot)
                if (c.films[slot].active)
                    layer.filmRuns[slot].setUp (kernels, layer.films[slot]);
        }
    }
    for (std::size_t j = 0; j < postHeadConvs.size(); ++j)
        postHeadRuns[j].setUp (kernels, postHeadConvs[j]);

    // Every buffer, shared or per layer, so processBlock can begin and advance them all each
    // block.
    buffers = { &input, &conditionSignal, &output, &z, &mixin, &filmed, &filmScale, &skip, &residual, &activated };
    for (auto& a : arrays)
    {
        buffers.insert (buffers.end(), { &a.skips, &a.headOutput, &a.output });
        for (auto& layer : a.layers)
            buffers.insert (buffers.end(), { &layer.input, &layer.filmedInput });
    }
    for (auto& b : postHeadInputs)
        buffers.push_back (&b);
    // Counting only: no buffer is allocated here, and the row total (history excluded) is what
    // bufferRows() reports.
    layOutBuffers ([this] (SignalBuffer&, int rows, int)
                   { totalRows += rows; });
}

WaveNet::~WaveNet() = default;

// The single place that decides each buffer's rows and history, so the row count and prepare()
// always agree. The shared scratch buffers are reused by every layer of every array, so they take
// the largest size any layer needs.
void WaveNet::layOutBuffers (const std::function<void (SignalBuffer&, int rows, int history)>& visit)
{
    // Starting at 1 gives every shared scratch buffer at least one row.
    int maxGated = 1, maxBottleneck = 1, maxChannels = 1, maxSkip = 1, maxFiLM = 1;
    for (auto& a : arrays)
    {
        const auto& c = a.config;
        const bool last = &a == &arrays.back();
        for (auto& layer : a.layers)
        {
            // The samples the dilated convolution looks back; kernel 3 with dilation 4 needs 8.
            const int history = (layer.config.kernelSize - 1) * layer.config.dilation;
            const bool filmFirst = c.films[convPre].active;
            // With a FiLM before the convolution, the convolution reads filmedInput, so the
            // history moves there and filmedInput otherwise gets no rows.
            visit (layer.input, c.channels, filmFirst ? 0 : history);
            visit (layer.filmedInput, filmFirst ? c.channels : 0, history);
            maxGated = std::max (maxGated, layer.config.gateFactor() * c.bottleneck);
            for (int slot = 0; slot < numFiLMSlots; ++slot)
                if (c.films[slot].active)
                    maxFiLM = std::max (maxFiLM, c.filmShape (static_cast<FiLMSlot> (slot), layer.config).outputs);
        }
        maxBottleneck = std::max (maxBottleneck, c.bottleneck);
        maxChannels = std::max (maxChannels, c.channels);
        // The skip scratch holds only head1x1 outputs; arrays without one count 1.
        maxSkip = std::max (maxSkip, c.head1x1 ? c.head1x1Outputs : 1);
        visit (a.skips, c.skipWidth(), (c.headKernelSize - 1) * c.headDilation);
        visit (a.headOutput, c.headOutputs, 0);
        // The model's last layer writes no residual, so the last array's output needs no rows.
        visit (a.output, last ? 0 : c.channels, 0);
    }

    // The condition is the condition model's output when there is one, else the model's input; the
    // mixer-pre FiLM copy has its width.
    const int conditionRows = conditionModel != nullptr ? conditionModel->numOutputChannels() : numInputChannels();
    visit (input, numInputChannels(), 0);
    visit (conditionSignal, conditionModel != nullptr ? conditionRows : 0, 0);
    visit (z, maxGated, 0);
    visit (mixin, maxGated, 0);
    visit (filmed, conditionRows, 0);
    visit (filmScale, maxFiLM, 0);
    visit (skip, maxSkip, 0);
    visit (residual, maxChannels, 0);
    visit (activated, maxBottleneck, 0);
    for (std::size_t j = 0; j < postHeadConvs.size(); ++j)
        visit (postHeadInputs[j], postHeadConvs[j].shape().channels, postHeadConvs[j].shape().history());
    // Only the post-stack head writes this buffer.
    visit (output, hasPostHead ? numOutputChannels() : 0, 0);
}

// Sizes every buffer for blocks of up to `block` frames with the history layOutBuffers asks for.
void WaveNet::prepare (double sampleRate, int block)
{
    layOutBuffers ([block] (SignalBuffer& buffer, int rows, int history)
                   { buffer.prepare (rows, history, block); });

    if (conditionModel != nullptr)
    {
        // The whole model's prewarm covers the condition model's.
        conditionModel->setPrewarmOnReset (false);
        // Reset before this model's own prewarm, which counts the condition model's prewarm
        // samples and runs them through it.
        conditionModel->reset (sampleRate, block);
    }
}

//==============================================================================
void WaveNet::process (const float* const* inputs, float* const* outputs, int numFrames) noexcept
{
    processInPieces (inputs, outputs, numFrames, [this] (const float* const* in, float* const* out, int n)
                     { processBlock (in, out, n); });
}

void WaveNet::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    // Every buffer begins the block here and advances only after all layers and heads have read
    // it.
    for (auto* b : buffers)
        b->beginBlock (n);

    for (int c = 0; c < numInputChannels(); ++c)
        copyFinite (input.row (c), inputs[c], n);

    // Without a condition model the layers are conditioned on the model's (finite) input itself.
    const SignalBuffer* condition = &input;
    if (conditionModel != nullptr)
    {
        // Fixed arrays on the stack keep the audio thread free of allocation; the input count is
        // limited to limits::ioChannels when the config is read.
        const float* conditionIn[limits::ioChannels];
        float* conditionOut[limits::ioChannels];
        for (int c = 0; c < numInputChannels(); ++c)
            conditionIn[c] = input.row (c);
        for (int c = 0; c < conditionSignal.rows(); ++c)
            conditionOut[c] = conditionSignal.row (c);
        conditionModel->process (conditionIn, conditionOut, n);
        condition = &conditionSignal;
    }

    // The first array reads the model input; each later one reads the previous array's output, its
    // last layer's residual.
    const SignalBuffer* arrayInput = &input;
    for (std::size_t i = 0; i < arrays.size(); ++i)
    {
        auto& a = arrays[i];
        // The 1x1 rechannel writes straight into the first layer's input, so its history carries
        // on from earlier blocks.
        a.rechannelRun.run (a.layers.front().input, *arrayInput, n);

        // Skips start from the previous array's head output (or from zero).
        if (i == 0)
            for (int r = 0; r < a.skips.rows(); ++r)
                std::fill (a.skips.row (r), a.skips.row (r) + n, 0.0f);
        else
            copyRows (a.skips.row (0), a.skips.stride(), arrays[i - 1].headOutput.row (0), arrays[i - 1].headOutput.stride(), a.skips.rows(), n);

        // Only the last layer of the last array skips its residual, matching the zero-row output
        // buffer.
        const bool lastArray = i + 1 == arrays.size();
        for (std::size_t l = 0; l < a.layers.size(); ++l)
            runLayer (a, l, lastArray && l + 1 == a.layers.size(), *condition, n);

        // The head convolves the summed skips and their history into headOutput.
        a.headRun.run (a.headOutput, a.skips, n);
        arrayInput = &a.output;
    }

    const auto& last = arrays.back().headOutput;
    if (! hasPostHead)
    {
        // Without a post-stack head the outputs are the last head's rows times headScale, made
        // finite.
        for (int c = 0; c < numOutputChannels(); ++c)
            copyFinite (outputs[c], last.row (c), n, headScale);
    }
    else
    {
        // Chain example with kernel sizes {3, 1}: scaled head output, activation, conv 0 into
        // postHeadInputs[1], activation, conv 1 into output. No activation follows the last conv.
        auto& first = postHeadInputs.front();
        for (int c = 0; c < first.rows(); ++c)
            copyFinite (first.row (c), last.row (c), n, headScale);
        postHeadActivation.apply (kernels, first.row (0), first.stride(), first.rows(), n);
        for (std::size_t j = 0; j < postHeadRuns.size(); ++j)
        {
            const bool lastConv = j + 1 == postHeadRuns.size();
            auto& destination = lastConv ? output : postHeadInputs[j + 1];
            postHeadRuns[j].run (destination, postHeadInputs[j], n);
            if (! lastConv)
                postHeadActivation.apply (kernels, destination.row (0), destination.stride(), destination.rows(), n);
        }
        for (int c = 0; c < numOutputChannels(); ++c)
            copyFinite (outputs[c], output.row (c), n);
    }

    for (auto* b : buffers)
        b->advance (n);
}

// Runs one layer on n frames: convolution with the mixer, optional FiLMs, activation and gating,
// residual into the next input, skip into the array's sum. The numbered steps follow the layer's
// dataflow.
void WaveNet::runLayer (LayerArray& a, std::size_t index, bool lastOfModel, const SignalBuffer& condition, int n) noexcept
{
    const auto& c = a.config;
    auto& layer = a.layers[index];
    const int bottleneck = c.bottleneck;
    const int gatedRows = layer.config.gateFactor() * bottleneck;

    // x = x * s + t with [s; t] from the condition.
    const auto film = [&] (FiLMSlot slot, float* data, std::ptrdiff_t stride)
    {
        // The FiLM conv writes `dimension` scale rows and, with shift, as many shift rows after
        // them. With dimension 8 and shift, row r scales by row r and shifts by row 8 + r.
        const int dimension = c.filmDimension (slot, layer.config);
        layer.filmRuns[slot].run (filmScale, condition, n);
        const bool shift = c.films[slot].shift;
        for (int r = 0; r < dimension; ++r)
            kernels.film (data + r * stride, filmScale.row (r), shift ? filmScale.row (dimension + r) : nullptr, n);
    };

    // 1. The dilated convolution, with the condition mixer summed in where possible.
    const SignalBuffer* convInput = &layer.input;
    if (c.films[convPre].active)
    {
        // The FiLM works on a copy because layer.input is still needed unchanged for the residual.
        copyRows (layer.filmedInput.row (0), layer.filmedInput.stride(), layer.input.row (0), layer.input.stride(), c.channels, n);
        film (convPre, layer.filmedInput.row (0), layer.filmedInput.stride());
        convInput = &layer.filmedInput;
    }

    if (layer.mixinInConvRun)
    {
        // One pass computes the dilated convolution over convInput plus the mixer over the
        // condition into z.
        layer.convRun.run (z.row (0), z.stride(), convInput->row (0), convInput->stride(), condition.row (0), condition.stride(), nullptr, 0, n);
    }
    else
    {
        layer.convRun.run (z, *convInput, n);
        if (c.films[convPost].active)
            film (convPost, z.row (0), z.stride());

        // 2. The condition mixer.
        const SignalBuffer* mixinInput = &condition;
        if (c.films[mixinPre].active)
        {
            // The condition is shared by every layer, so the FiLM works on a copy in `filmed`.
            copyRows (filmed.row (0), filmed.stride(), condition.row (0), condition.stride(), condition.rows(), n);
            film (mixinPre, filmed.row (0), filmed.stride());
            mixinInput = &filmed;
        }
        layer.mixinRun.run (mixin, *mixinInput, n);
        if (c.films[mixinPost].active)
            film (mixinPost, mixin.row (0), mixin.stride());
        // Sums all gateFactor x bottleneck rows, so a gated layer's bottom half gets the mixer
        // too.
        for (int r = 0; r < gatedRows; ++r)
            kernels.add (z.row (r), mixin.row (r), n);
    }

    // 3. and 4. The activation, gated or blended with the bottom half.
    if (c.films[activationPre].active)
        film (activationPre, z.row (0), z.stride());

    // h is the top bottleneck rows of z; the activation, gating and blending work on it in place.
    float* const h = z.row (0);

    // Without anything between the activation and the skip output, the activation adds its
    // result to the head's input in the same pass.
    const bool skipInActivation = layer.config.gating == Gating::none && ! c.films[activationPost].active && ! c.head1x1;
    switch (layer.config.gating)
    {
        case Gating::none:
            if (skipInActivation)
                layer.config.activation.apply (kernels, h, z.stride(), bottleneck, n, a.skips.row (0), a.skips.stride());
            else
                layer.config.activation.apply (kernels, h, z.stride(), bottleneck, n);
            break;
        // Top half through the activation, bottom half through the secondary, and their product
        // left in the top half.
        case Gating::gated:
            layer.config.activation.apply (kernels, h, z.stride(), bottleneck, n);
            layer.config.secondary.apply (kernels, z.row (bottleneck), z.stride(), bottleneck, n);
            for (int r = 0; r < bottleneck; ++r)
                kernels.multiply (z.row (r), z.row (bottleneck + r), n);
            break;
        case Gating::blended:
            // The activation runs on a copy, so kernels.blend gets the raw top half, its activated
            // copy and the secondary-activated bottom half, writing the top rows.
            layer.config.secondary.apply (kernels, z.row (bottleneck), z.stride(), bottleneck, n);
            copyRows (activated.row (0), activated.stride(), h, z.stride(), bottleneck, n);
            layer.config.activation.apply (kernels, activated.row (0), activated.stride(), bottleneck, n);
            for (int r = 0; r < bottleneck; ++r)
                kernels.blend (z.row (r), activated.row (r), z.row (bottleneck + r), n);
            break;
    }
    if (c.films[activationPost].active)
        film (activationPost, h, z.stride());

    // 5. and 7. The residual: the next layer's input (nothing reads it after the model's
    // last layer).
    if (! lastOfModel)
    {
        // After an array's last layer the residual goes to the array's output, the next array's
        // input.
        auto& next = index + 1 < a.layers.size() ? a.layers[index + 1].input : a.output;
        // Without layer1x1 the next input is this layer's input unchanged; h reaches only the
        // skips.
        if (! c.layer1x1)
            copyRows (next.row (0), next.stride(), layer.input.row (0), layer.input.stride(), c.channels, n);
        else if (layer.config.gating == Gating::blended && c.films[layer1x1Post].active)
        {
            // The 1x1 result goes to scratch so the FiLM can act on it before the input is added.
            layer.layer1x1Run.run (residual.row (0), residual.stride(), h, z.stride(), nullptr, 0, nullptr, 0, n);
            film (layer1x1Post, residual.row (0), residual.stride());
            for (int r = 0; r < c.channels; ++r)
            {
                std::memcpy (next.row (r), layer.input.row (r), static_cast<std::size_t> (n) * sizeof (float));
                kernels.add (next.row (r), residual.row (r), n);
            }
        }
        else
        {
            // Passing layer.input makes the loop add the input to the 1x1 output in one pass, as
            // the FiLM branch above does by hand.
            layer.layer1x1Run.run (next.row (0), next.stride(), h, z.stride(), nullptr, 0, layer.input.row (0), layer.input.stride(), n);
        }
    }

    // 6. The skip output, summed for the head.
    if (c.head1x1)
    {
        // The head1x1 output is FiLMed in scratch, and its first head1x1Outputs rows are added to
        // the skip sum.
        layer.head1x1Run.run (skip.row (0), skip.stride(), h, z.stride(), nullptr, 0, nullptr, 0, n);
        if (c.films[head1x1Post].active)
            film (head1x1Post, skip.row (0), skip.stride());
        for (int r = 0; r < c.head1x1Outputs; ++r)
            kernels.add (a.skips.row (r), skip.row (r), n);
    }
    else if (! skipInActivation)
    {
        // Otherwise the activated bottleneck rows themselves are added to the skips.
        for (int r = 0; r < bottleneck; ++r)
            kernels.add (a.skips.row (r), z.row (r), n);
    }
}

//==============================================================================
std::unique_ptr<DSP> WaveNet::build (const ModelData& data)
{
    // Builds the condition model first only to learn its channel counts for checkShapes. Without
    // one, the condition is the model input, so both counts are inChannels.
    auto config = WaveNetConfig::read (data);

    std::unique_ptr<DSP> condition;
    if (config.condition != nullptr)
        condition = ModelFactory::instance().build (*config.condition);
    config.checkShapes (condition != nullptr ? condition->numInputChannels() : config.inChannels,
                        condition != nullptr ? condition->numOutputChannels() : config.inChannels);

    // Includes the head scale; a mismatch fails before any tensor is read.
    const auto needed = config.weightCount();
    if (needed != static_cast<long long> (data.weights.size()))
        throw LoadError (config.where + ": the config needs " + std::to_string (needed) + " weights, the file has " + std::to_string (data.weights.size()));

    if (config.isSlimmable())
        return std::make_unique<SlimmableWaveNet> (config, data.weights, data.facts);
    return std::make_unique<WaveNet> (config, data.weights, std::move (condition), data.facts);
}
} // namespace nam
