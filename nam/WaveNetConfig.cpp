/*
 * Turns a WaveNet's JSON config into per-array configs and checks that their shapes fit together.
 * From those configs it derives each tensor's Conv shape in the order the weights are stored, and
 * from the shapes the weight count, history and prewarm length. For slimmable arrays it derives
 * the size breakpoints, the config for each size and the sliced weight vector. weightLayout() is
 * the contract shared by weightCount(), slimWeights() and the WaveNet constructor, which reads
 * tensors in that order.
 */
#include "nam/WaveNetConfig.h"

#include "nam/ConfigReader.h"
#include "nam/Limits.h"
#include "nam/LoadError.h"

#include <algorithm>

namespace nam
{
// Indexed by FiLMSlot value, both to read each slot's setting and to name it in error messages.
const char* const filmKeys[numFiLMSlots] = {
    "conv_pre_film",
    "conv_post_film",
    "input_mixin_pre_film",
    "input_mixin_post_film",
    "activation_pre_film",
    "activation_post_film",
    "layer1x1_post_film",
    "head1x1_post_film",
};

namespace
{

// A value given once for all layers, or as a list with one entry per layer.
const nlohmann::json& perLayer (const ConfigReader& r, const nlohmann::json& value, const char* key, std::size_t layer, std::size_t numLayers)
{
    // A single value applies to every layer. A list must have exactly one entry per layer: with
    // three dilations, ["Tanh", "ReLU"] fails.
    if (! value.is_array())
        return value;
    if (value.size() != numLayers)
        r.fail (std::string ("\"") + key + "\" has " + std::to_string (value.size()) + " entries for " + std::to_string (numLayers) + " layers");
    return value[layer];
}

Gating readGating (const ConfigReader& r, const nlohmann::json& v)
{
    // Only the three exact strings are accepted; any other string or a non-string value fails.
    if (v.is_string())
    {
        const auto text = v.get<std::string>();
        if (text == "none")
            return Gating::none;
        if (text == "gated")
            return Gating::gated;
        if (text == "blended")
            return Gating::blended;
    }
    r.fail ("\"gating_mode\" must be \"none\", \"gated\" or \"blended\" (found " + ConfigReader::describe (v) + ")");
}

FiLMConfig readFiLM (const ConfigReader& r, const char* key)
{
    FiLMConfig film;
    // An absent key gives the default FiLMConfig. A boolean sets only `active`, and an object
    // defaults to active with shift and one group.
    if (! r.has (key))
        return film;
    const auto& v = r.value (key);
    if (v.is_boolean())
    {
        film.active = v.get<bool>();
        return film;
    }
    const auto f = r.object (key, std::string ("\"") + key + "\"");
    film.active = f.boolean ("active", true);
    film.shift = f.boolean ("shift", true);
    film.groups = f.integer ("groups", 1, limits::channels, 1);
    return film;
}

LayerArrayConfig readLayerArray (const ConfigReader& r)
{
    LayerArrayConfig a;
    a.inputSize = r.integer ("input_size", 1, limits::channels);
    a.conditionSize = r.integer ("condition_size", 1, limits::channels);
    a.channels = r.integer ("channels", 1, limits::channels);
    // Defaults to the channel count.
    a.bottleneck = r.integer ("bottleneck", 1, limits::channels, a.channels);

    // The dilations list decides how many layers the array has; kernel sizes and per-layer lists
    // must match it.
    const auto dilations = r.integers ("dilations", 1, limits::dilation, limits::layers);
    const auto numLayers = dilations.size();
    std::vector<int> kernelSizes;
    if (r.has ("kernel_size") && r.has ("kernel_sizes"))
        r.fail ("give either \"kernel_size\" or \"kernel_sizes\", not both");
    if (r.has ("kernel_sizes"))
    {
        kernelSizes = r.integers ("kernel_sizes", 1, limits::kernelSize, limits::layers);
        if (kernelSizes.size() != numLayers)
            r.fail ("\"kernel_sizes\" has " + std::to_string (kernelSizes.size()) + " entries for " + std::to_string (numLayers) + " dilations");
    }
    else
    {
        // A single kernel size is repeated for every layer.
        kernelSizes.assign (numLayers, r.integer ("kernel_size", 1, limits::kernelSize));
    }

    const auto& activations = r.value ("activation");
    const nlohmann::json noValue;
    const auto& gatingModes = r.has ("gating_mode") ? r.value ("gating_mode") : noValue;
    // The legacy boolean is used only when "gating_mode" is absent.
    const bool legacyGated = r.boolean ("gated", false);
    const auto& secondaries = r.has ("secondary_activation") ? r.value ("secondary_activation") : noValue;

    for (std::size_t i = 0; i < numLayers; ++i)
    {
        const auto layerName = r.where() + ", layer " + std::to_string (i + 1);
        WaveNetLayerConfig layer;
        layer.kernelSize = kernelSizes[i];
        layer.dilation = dilations[i];
        // Computed in long long so a large kernel size times dilation cannot overflow; kernel 3
        // with dilation 1024 looks back 2048 samples.
        if (static_cast<long long> (layer.kernelSize - 1) * layer.dilation > limits::prewarmSamples)
            r.fail ("layer " + std::to_string (i + 1) + " looks back further than supported (kernel size " + std::to_string (layer.kernelSize) + ", dilation " + std::to_string (layer.dilation) + ")");

        layer.activation = Activation::read (perLayer (r, activations, "activation", i, numLayers), layerName);

        if (! gatingModes.is_null())
            layer.gating = readGating (r, perLayer (r, gatingModes, "gating_mode", i, numLayers));
        else
            layer.gating = legacyGated ? Gating::gated : Gating::none;

        const auto& secondary = secondaries.is_null() ? noValue : perLayer (r, secondaries, "secondary_activation", i, numLayers);
        // A missing value or an empty string leaves the layer's default secondary activation.
        const bool noSecondary = secondary.is_null() || (secondary.is_string() && secondary.get<std::string>().empty());
        if (! noSecondary)
            layer.secondary = Activation::read (secondary, layerName);

        a.layers.push_back (std::move (layer));
    }

    a.groupsInput = r.integer ("groups_input", 1, limits::channels, 1);
    a.groupsMixin = r.integer ("groups_input_mixin", 1, limits::channels, 1);

    // Given either as a boolean or as an object with "active" and "groups"; when absent, the
    // defaults stay.
    if (r.has ("layer1x1"))
    {
        if (r.value ("layer1x1").is_boolean())
            a.layer1x1 = r.boolean ("layer1x1");
        else
        {
            const auto l = r.object ("layer1x1", "\"layer1x1\"");
            a.layer1x1 = l.boolean ("active", true);
            a.layer1x1Groups = l.integer ("groups", 1, limits::channels, 1);
        }
    }

    if (r.has ("head1x1"))
    {
        if (r.value ("head1x1").is_boolean())
        {
            // An active head1x1 needs out_channels, which a bare boolean cannot give; false keeps
            // it off.
            if (r.boolean ("head1x1"))
                r.fail ("\"head1x1\" must be an object with \"out_channels\" when active");
        }
        else
        {
            const auto h = r.object ("head1x1", "\"head1x1\"");
            a.head1x1 = h.boolean ("active", false);
            if (a.head1x1)
            {
                a.head1x1Outputs = h.integer ("out_channels", 1, limits::channels);
                a.head1x1Groups = h.integer ("groups", 1, limits::channels, 1);
            }
        }
    }

    for (int slot = 0; slot < numFiLMSlots; ++slot)
        a.films[slot] = readFiLM (r, filmKeys[slot]);

    // The "head" object form sets kernel size and dilation; the older "head_size"/"head_bias" form
    // leaves those at their defaults.
    if (r.has ("head"))
    {
        const auto h = r.object ("head", "\"head\"");
        a.headOutputs = h.integer ("out_channels", 1, limits::channels);
        a.headKernelSize = h.integer ("kernel_size", 1, limits::kernelSize);
        a.headBias = h.boolean ("bias");
        a.headDilation = h.integer ("head_dilation", 1, limits::dilation, 1);
        if (static_cast<long long> (a.headKernelSize - 1) * a.headDilation > limits::prewarmSamples)
            h.fail ("the head looks back further than supported");
    }
    else
    {
        a.headOutputs = r.integer ("head_size", 1, limits::channels);
        a.headBias = r.boolean ("head_bias");
    }

    if (r.has ("slimmable"))
    {
        const auto s = r.object ("slimmable", "\"slimmable\"");
        const auto method = s.text ("method");
        if (method != "slice_channels_uniform")
            s.fail ("the slimming method \"" + method + "\" is not supported");
        if (s.has ("kwargs"))
        {
            const auto kwargs = s.object ("kwargs", "\"kwargs\"");
            if (kwargs.has ("allowed_channels"))
            {
                // Each count must lie in 1..channels, the list must rise strictly and end at the
                // full count, so the largest form is the unslimmed array.
                a.slimChannels = kwargs.integers ("allowed_channels", 1, a.channels, limits::channels);
                for (std::size_t i = 1; i < a.slimChannels.size(); ++i)
                    if (a.slimChannels[i] <= a.slimChannels[i - 1])
                        kwargs.fail ("\"allowed_channels\" must be ascending");
                if (a.slimChannels.back() != a.channels)
                    kwargs.fail ("\"allowed_channels\" must end at the array's " + std::to_string (a.channels) + " channels");
            }
        }
        // Without a list every count is allowed: 4 channels give {1, 2, 3, 4}.
        if (a.slimChannels.empty())
            for (int c = 1; c <= a.channels; ++c)
                a.slimChannels.push_back (c);
    }
    return a;
}

} // namespace

//==============================================================================
int LayerArrayConfig::filmDimension (FiLMSlot slot, const WaveNetLayerConfig& layer) const noexcept
{
    // The number of rows a FiLM at each slot scales: the width of the signal at that point in the
    // layer.
    switch (slot)
    {
        case convPre:
        case layer1x1Post:
            return channels;
        case convPost:
        case mixinPost:
        case activationPre:
            return layer.gateFactor() * bottleneck;
        case mixinPre:
            return conditionSize;
        case activationPost:
            return bottleneck;
        case head1x1Post:
            return head1x1Outputs;
        // The slot count itself is not a slot and gives 0.
        case numFiLMSlots:
            break;
    }
    return 0;
}

Conv::Shape LayerArrayConfig::rechannelShape() const noexcept
{
    // The rechannel is 1x1 and has no bias.
    return { inputSize, channels, 1, 1, 1, false };
}

Conv::Shape LayerArrayConfig::convShape (const WaveNetLayerConfig& layer) const noexcept
{
    // Gated and blended layers produce twice the bottleneck, a top and a bottom half.
    return { channels, layer.gateFactor() * bottleneck, layer.kernelSize, layer.dilation, groupsInput, true };
}

Conv::Shape LayerArrayConfig::mixinShape (const WaveNetLayerConfig& layer) const noexcept
{
    return { conditionSize, layer.gateFactor() * bottleneck, 1, 1, groupsMixin, false };
}

Conv::Shape LayerArrayConfig::layer1x1Shape() const noexcept
{
    return { bottleneck, channels, 1, 1, layer1x1Groups, true };
}

Conv::Shape LayerArrayConfig::head1x1Shape() const noexcept
{
    return { bottleneck, head1x1Outputs, 1, 1, head1x1Groups, true };
}

Conv::Shape LayerArrayConfig::filmShape (FiLMSlot slot, const WaveNetLayerConfig& layer) const noexcept
{
    const auto& film = films[slot];
    // With shift the FiLM conv produces scale and shift rows, twice the modulated dimension.
    return { conditionSize, (film.shift ? 2 : 1) * filmDimension (slot, layer), 1, 1, film.groups, true };
}

Conv::Shape LayerArrayConfig::headShape() const noexcept
{
    return { skipWidth(), headOutputs, headKernelSize, headDilation, 1, headBias };
}

Conv::Shape PostHeadConfig::convShape (int index) const noexcept
{
    // The first conv takes the head's outputs, the last gives the model's outputs, and the others
    // use `channels`. Three convs give in to channels, channels to channels, channels to out; a
    // single conv goes straight from in to out.
    const int last = static_cast<int> (kernelSizes.size()) - 1;
    const int in = index == 0 ? inputs : channels;
    const int out = index == last ? outputs : channels;
    return { in, out, kernelSizes[static_cast<std::size_t> (index)], 1, 1, true };
}

//==============================================================================
WaveNetConfig WaveNetConfig::read (const ModelData& data)
{
    const ConfigReader r (data.config, data.where + " (WaveNet)");
    WaveNetConfig c;
    c.where = r.where();
    c.inChannels = r.integer ("in_channels", 1, limits::ioChannels, 1);
    (void) r.number ("head_scale"); // read for the check only: the value used is the last weight

    const auto& layers = r.value ("layers");
    if (! layers.is_array() || layers.empty())
        r.fail ("\"layers\" must be a non-empty list of layer arrays");
    // The array count is bounded by limits::groupsOfLayers.
    if (layers.size() > static_cast<std::size_t> (limits::groupsOfLayers))
        r.fail ("at most " + std::to_string (limits::groupsOfLayers) + " layer arrays are supported");
    for (std::size_t i = 0; i < layers.size(); ++i)
        c.arrays.push_back (readLayerArray (ConfigReader (layers[i], c.where + ", layer array " + std::to_string (i + 1))));

    if (r.has ("head"))
    {
        const auto h = r.object ("head", "post-stack head");
        c.hasPostHead = true;
        // Set again in checkShapes from the last array.
        c.postHead.inputs = c.arrays.back().headOutputs;
        c.postHead.channels = h.integer ("channels", 1, limits::channels);
        c.postHead.outputs = h.integer ("out_channels", 1, limits::ioChannels);
        c.postHead.kernelSizes = h.integers ("kernel_sizes", 1, limits::kernelSize, limits::groupsOfLayers);
        c.postHead.activation = Activation::read (h.value ("activation"), h.where());
    }

    if (r.has ("condition_dsp"))
        c.condition = std::make_shared<const ModelData> (ModelData::read (r.value ("condition_dsp"), c.where + ", condition model", data.depth + 1));

    return c;
}

// Stores the condition model's channel counts, which the slimmed forms reuse, and then checks
// every array's sizes, groups, FiLM placements and slimming restrictions. Finally it checks the
// output, history and prewarm limits, throwing LoadError with the array's position.
void WaveNetConfig::checkShapes (int conditionModelInputs, int conditionModelOutputs)
{
    const auto fail = [this] (std::size_t array, const std::string& message)
    {
        throw LoadError (where + ", layer array " + std::to_string (array + 1) + ": " + message);
    };
    const auto requireDivides = [&] (std::size_t array, int groups, int size, const std::string& what)
    {
        if (size % groups != 0)
            fail (array, what + ": " + std::to_string (groups) + " groups do not divide " + std::to_string (size) + " channels");
    };

    conditionInputs = conditionModelInputs;
    conditionChannels = conditionModelOutputs;
    // The condition model runs on the model input, so its input count must equal the model's.
    if (condition != nullptr && conditionInputs != inChannels)
        throw LoadError (where + ": the condition model takes " + std::to_string (conditionInputs) + " inputs, the model has " + std::to_string (inChannels));

    for (std::size_t i = 0; i < arrays.size(); ++i)
    {
        const auto& a = arrays[i];
        // Each later array reads the previous array's output, which has that array's channel
        // count.
        const int expectedInput = i == 0 ? inChannels : arrays[i - 1].channels;
        if (a.inputSize != expectedInput)
            fail (i, "\"input_size\" is " + std::to_string (a.inputSize) + " but its input has " + std::to_string (expectedInput) + " channels");
        if (a.conditionSize != conditionChannels)
            fail (i, "\"condition_size\" is " + std::to_string (a.conditionSize) + " but the condition has " + std::to_string (conditionChannels) + " channels");
        // An array's skip sum starts from the previous head's output, so the widths must agree.
        if (i > 0 && arrays[i - 1].headOutputs != a.skipWidth())
            fail (i, "its layers' outputs have " + std::to_string (a.skipWidth()) + " channels but the previous array's head gives " + std::to_string (arrays[i - 1].headOutputs));
        // The residual path copies or adds the input at the channel width, while the activation
        // works at the bottleneck width.
        if (! a.layer1x1 && a.bottleneck != a.channels)
            fail (i, "without \"layer1x1\" the bottleneck must equal the channels");
        if (a.films[layer1x1Post].active && ! a.layer1x1)
            fail (i, "\"layer1x1_post_film\" needs an active \"layer1x1\"");
        if (a.films[head1x1Post].active && ! a.head1x1)
            fail (i, "\"head1x1_post_film\" needs an active \"head1x1\"");

        requireDivides (i, a.layer1x1Groups, a.bottleneck, "\"layer1x1\"");
        requireDivides (i, a.layer1x1Groups, a.channels, "\"layer1x1\"");
        if (a.head1x1)
        {
            requireDivides (i, a.head1x1Groups, a.bottleneck, "\"head1x1\"");
            requireDivides (i, a.head1x1Groups, a.head1x1Outputs, "\"head1x1\"");
        }
        for (const auto& layer : a.layers)
        {
            // Checked per layer because gateFactor, and so the convolution's output count, can
            // differ between layers.
            requireDivides (i, a.groupsInput, a.channels, "\"groups_input\"");
            requireDivides (i, a.groupsInput, layer.gateFactor() * a.bottleneck, "\"groups_input\"");
            requireDivides (i, a.groupsMixin, a.conditionSize, "\"groups_input_mixin\"");
            requireDivides (i, a.groupsMixin, layer.gateFactor() * a.bottleneck, "\"groups_input_mixin\"");
            for (int slot = 0; slot < numFiLMSlots; ++slot)
            {
                if (! a.films[slot].active)
                    continue;
                const auto shape = a.filmShape (static_cast<FiLMSlot> (slot), layer);
                requireDivides (i, shape.groups, shape.channels, std::string ("\"") + filmKeys[slot] + "\"");
                requireDivides (i, shape.groups, shape.outputs, std::string ("\"") + filmKeys[slot] + "\"");
            }

            const auto place = where + ", layer array " + std::to_string (i + 1);
            layer.activation.checkRows (a.bottleneck, place);
            if (layer.gating != Gating::none)
                layer.secondary.checkRows (a.bottleneck, place);
        }

        if (! a.slimChannels.empty())
        {
            // slimWeights slices each tensor as one plain block, which holds only without groups.
            const bool grouped = a.groupsInput != 1 || a.groupsMixin != 1 || a.layer1x1Groups != 1 || (a.head1x1 && a.head1x1Groups != 1)
                                 || std::any_of (std::begin (a.films), std::end (a.films), [] (const FiLMConfig& f)
                                                 { return f.active && f.groups != 1; });
            if (grouped)
                fail (i, "a slimmable layer array must not use groups");
            if (a.headKernelSize != 1)
                fail (i, "a slimmable layer array needs a head of kernel size 1");
            if (hasPostHead)
                fail (i, "a slimmable WaveNet must not have a post-stack head");
        }
    }

    // A post-stack head has its output count limited when it is read, so only the last array's
    // head is checked here.
    if (arrays.back().headOutputs > limits::ioChannels && ! hasPostHead)
        throw LoadError (where + ": the model has more output channels than supported");
    if (hasPostHead)
    {
        postHead.inputs = arrays.back().headOutputs;
        postHead.activation.checkRows (postHead.inputs, where + ", post-stack head");
        if (postHead.kernelSizes.size() > 1)
            postHead.activation.checkRows (postHead.channels, where + ", post-stack head");
    }

    // Both limits cover the whole model; each layer's own look-back was already bounded when it
    // was read.
    if (historyFloats() > limits::historyFloats)
        throw LoadError (where + ": the model keeps more history than supported");
    if (prewarmSamples (0) > limits::prewarmSamples)
        throw LoadError (where + ": the model looks back further than supported");
}

// The order here must match the WaveNet constructor's reads exactly; weightCount and slimWeights
// depend on it too.
std::vector<Conv::Shape> WaveNetConfig::weightLayout() const
{
    std::vector<Conv::Shape> shapes;
    for (const auto& a : arrays)
    {
        shapes.push_back (a.rechannelShape());
        for (const auto& layer : a.layers)
        {
            shapes.push_back (a.convShape (layer));
            shapes.push_back (a.mixinShape (layer));
            if (a.layer1x1)
                shapes.push_back (a.layer1x1Shape());
            if (a.head1x1)
                shapes.push_back (a.head1x1Shape());
            for (int slot = 0; slot < numFiLMSlots; ++slot)
                if (a.films[slot].active)
                    shapes.push_back (a.filmShape (static_cast<FiLMSlot> (slot), layer));
        }
        shapes.push_back (a.headShape());
    }
    if (hasPostHead)
        for (int j = 0; j < static_cast<int> (postHead.kernelSizes.size()); ++j)
            shapes.push_back (postHead.convShape (j));
    return shapes;
}

long long WaveNetConfig::weightCount() const
{
    // The head scale, stored after every tensor.
    long long count = 1; // head scale
    for (const auto& shape : weightLayout())
        count += shape.weightCount();
    return count;
}

long long WaveNetConfig::historyFloats() const
{
    // Sums each layer's look-back times the array's channels, the heads' look-back times their
    // skip width, and each post-head conv's history times its inputs.
    long long total = 0;
    for (const auto& a : arrays)
    {
        for (const auto& layer : a.layers)
        {
            const long long history = static_cast<long long> (layer.kernelSize - 1) * layer.dilation;
            total += history * a.channels * (a.films[convPre].active ? 2 : 1);
        }
        total += static_cast<long long> (a.headKernelSize - 1) * a.headDilation * a.skipWidth();
    }
    if (hasPostHead)
        for (int j = 0; j < static_cast<int> (postHead.kernelSizes.size()); ++j)
            total += static_cast<long long> (postHead.convShape (j).history()) * postHead.convShape (j).channels;
    return total;
}

long long WaveNetConfig::prewarmSamples (int conditionPrewarm) const
{
    // Starts from the condition model's prewarm when there is one, else 1, then adds every
    // look-back in the chain.
    long long total = condition != nullptr ? conditionPrewarm : 1;
    for (const auto& a : arrays)
    {
        for (const auto& layer : a.layers)
            total += static_cast<long long> (layer.kernelSize - 1) * layer.dilation;
        total += static_cast<long long> (a.headKernelSize - 1) * a.headDilation;
    }
    if (hasPostHead)
        for (int k : postHead.kernelSizes)
            total += k - 1;
    return total;
}

//==============================================================================
bool WaveNetConfig::isSlimmable() const noexcept
{
    return std::any_of (arrays.begin(), arrays.end(), [] (const LayerArrayConfig& a)
                        { return ! a.slimChannels.empty(); });
}

std::vector<double> WaveNetConfig::sizeBreakpoints() const
{
    // An array with n allowed counts adds i / n for i = 1..n - 1, and arrays without slimming add
    // nothing. With n = 4 and n = 2, {0.25, 0.5, 0.75} and {0.5} merge to {0.25, 0.5, 0.75}. Equal
    // fractions divide to the same double, so unique() removes them.
    std::vector<double> breakpoints;
    for (const auto& a : arrays)
    {
        const auto n = static_cast<int> (a.slimChannels.size());
        for (int i = 1; i < n; ++i)
            breakpoints.push_back (static_cast<double> (i) / n);
    }
    std::sort (breakpoints.begin(), breakpoints.end());
    breakpoints.erase (std::unique (breakpoints.begin(), breakpoints.end()), breakpoints.end());
    return breakpoints;
}

WaveNetConfig WaveNetConfig::slimmed (double size) const
{
    // Slimming changes only sizes and activation rows, never which tensors exist, so both layouts
    // have the same shapes in the same order.
    WaveNetConfig slim = *this;
    for (std::size_t i = 0; i < slim.arrays.size(); ++i)
    {
        auto& a = slim.arrays[i];
        // Follows the previous array's channels, which may have just been slimmed.
        if (i > 0)
            a.inputSize = slim.arrays[i - 1].channels;
        if (a.slimChannels.empty())
            continue;

        // channels = allowed[min (floor (size * n), n - 1)], counting the breakpoints i / n
        // at or below the size so that each breakpoint selects exactly its own form.
        const auto n = static_cast<int> (a.slimChannels.size());
        int index = 0;
        // Counts the breakpoints at or below the size. With n = 4 and size 0.5, 0.25 and 0.5 pass
        // and 0.75 does not, so the index is 2. Size 0 gives 0, and size 1 stops at n - 1 = 3.
        while (index + 1 < n && static_cast<double> (index + 1) / n <= size)
            ++index;

        const int full = a.channels;
        a.channels = a.slimChannels[static_cast<std::size_t> (index)];
        // With layer1x1 the bottleneck scales with the channels, at least 1. Bottleneck 8,
        // channels 16 to 4 gives 8 * 4 / 16 = 2; without layer1x1 it must equal the channels.
        a.bottleneck = a.layer1x1 ? std::max (1, a.bottleneck * a.channels / full) : a.channels;
        for (auto& layer : a.layers)
        {
            // Activations with per-row parameters keep the rows of the kept channels.
            layer.activation.keepFirstRows (a.bottleneck);
            layer.secondary.keepFirstRows (a.bottleneck);
        }
        // Keeps the previous head's output width equal to this array's skip width, as checkShapes
        // requires.
        if (i > 0)
            slim.arrays[i - 1].headOutputs = a.skipWidth();
    }
    return slim;
}

// Walks the full and slim layouts side by side. A tensor whose sizes did not change is copied
// whole; otherwise it keeps the first t.outputs rows and, in each, the first t.channels channels
// with all their taps, then the first t.outputs biases. Example: 4 channels, 2 outputs, kernel 3
// slimmed to 2 channels and 1 output gives row length 12. That takes 6 weights and 1 bias, and the
// position advances 24 and then 2.
std::vector<float> WaveNetConfig::slimWeights (const WaveNetConfig& slim, const std::vector<float>& weights) const
{
    const auto fullShapes = weightLayout();
    const auto slimShapes = slim.weightLayout();

    std::vector<float> result;
    result.reserve (static_cast<std::size_t> (slim.weightCount()));
    std::size_t position = 0;
    for (std::size_t s = 0; s < fullShapes.size(); ++s)
    {
        const auto& f = fullShapes[s];
        const auto& t = slimShapes[s];
        // Slimmable arrays use no groups, and the tensors around them (input mixers and
        // heads) never have groups, so each tensor is a plain outputs x channels x taps block.
        const auto channelsPerGroup = static_cast<std::size_t> (f.channels / f.groups);
        // The kernel size is never slimmed, so the full and slim taps agree.
        const auto taps = static_cast<std::size_t> (f.taps);
        const auto rowLength = channelsPerGroup * taps;
        if (f.groups == t.groups && f.channels == t.channels && f.outputs == t.outputs)
        {
            const auto count = static_cast<std::size_t> (f.weightCount());
            result.insert (result.end(), weights.begin() + static_cast<std::ptrdiff_t> (position), weights.begin() + static_cast<std::ptrdiff_t> (position + count));
            position += count;
            continue;
        }
        for (int o = 0; o < t.outputs; ++o)
            for (int i = 0; i < t.channels; ++i)
                for (std::size_t k = 0; k < taps; ++k)
                    result.push_back (weights[position + static_cast<std::size_t> (o) * rowLength + static_cast<std::size_t> (i) * taps + k]);
        position += static_cast<std::size_t> (f.outputs) * rowLength;
        if (f.bias)
        {
            for (int o = 0; o < t.outputs; ++o)
                result.push_back (weights[position + static_cast<std::size_t> (o)]);
            position += static_cast<std::size_t> (f.outputs);
        }
    }
    // The head scale is appended unchanged as the last weight.
    result.push_back (weights.back()); // head scale
    return result;
}
} // namespace nam
