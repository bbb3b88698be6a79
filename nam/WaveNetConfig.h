#pragma once

#include "nam/Activation.h"
#include "nam/Conv.h"
#include "nam/ModelData.h"

#include <memory>
#include <string>
#include <vector>

namespace nam
{
class ConfigReader;

/** How a layer turns its convolution's output into its activation. */
enum class Gating
{
    none,    // h = act (z)
    gated,   // h = act (top) * act2 (bottom)
    blended, // alpha = act2 (bottom); h = alpha act (top) + (1 - alpha) top
};

/** One FiLM of a layer array: x * s + t with [s; t] computed from the condition. */
struct FiLMConfig
{
    bool active = false;
    bool shift = true;
    int groups = 1;
};

/** Where a FiLM acts, in the order its weights come in the file. */
enum FiLMSlot
{
    convPre,
    convPost,
    mixinPre,
    mixinPost,
    activationPre,
    activationPost,
    layer1x1Post,
    head1x1Post,
    numFiLMSlots
};

/** The config key of each FiLM slot, in slot order ("conv_pre_film" …). */
extern const char* const filmKeys[numFiLMSlots];

/** One layer of a layer array. */
struct WaveNetLayerConfig
{
    int kernelSize = 1;
    int dilation = 1;
    Activation activation;
    Gating gating = Gating::none;
    Activation secondary = Activation::sigmoid();

    /** 2 when gated or blended (the convolution makes both halves), else 1. */
    [[nodiscard]] int gateFactor() const noexcept { return gating == Gating::none ? 1 : 2; }
};

/** One layer array: a 1x1 input mixer, the layers and a head. */
struct LayerArrayConfig
{
    int inputSize = 1;
    int conditionSize = 1;
    int channels = 1;
    int bottleneck = 1;
    std::vector<WaveNetLayerConfig> layers;
    int groupsInput = 1;
    int groupsMixin = 1;
    bool layer1x1 = true;
    int layer1x1Groups = 1;
    bool head1x1 = false;
    int head1x1Outputs = 0;
    int head1x1Groups = 1;
    FiLMConfig films[numFiLMSlots];
    int headOutputs = 1;
    int headKernelSize = 1;
    int headDilation = 1;
    bool headBias = false;
    std::vector<int> slimChannels; // the channel counts it offers when slimmable, ascending

    /** Channels of each layer's skip output, summed into the head's input. */
    [[nodiscard]] int skipWidth() const noexcept { return head1x1 ? head1x1Outputs : bottleneck; }

    /** Channels a FiLM at `slot` acts on in `layer`. */
    [[nodiscard]] int filmDimension (FiLMSlot slot, const WaveNetLayerConfig& layer) const noexcept;

    //==============================================================================
    // The shape of every convolution, in one place for the weight count, the building and
    // the slicing of slimmable models.
    [[nodiscard]] Conv::Shape rechannelShape() const noexcept;
    [[nodiscard]] Conv::Shape convShape (const WaveNetLayerConfig&) const noexcept;
    [[nodiscard]] Conv::Shape mixinShape (const WaveNetLayerConfig&) const noexcept;
    [[nodiscard]] Conv::Shape layer1x1Shape() const noexcept;
    [[nodiscard]] Conv::Shape head1x1Shape() const noexcept;
    [[nodiscard]] Conv::Shape filmShape (FiLMSlot, const WaveNetLayerConfig&) const noexcept;
    [[nodiscard]] Conv::Shape headShape() const noexcept;
};

/** The optional post-stack head: convolutions after the last array's head, each after the
    activation. */
struct PostHeadConfig
{
    int inputs = 1; // the last array's head outputs
    int channels = 1;
    int outputs = 1;
    std::vector<int> kernelSizes;
    Activation activation;

    [[nodiscard]] Conv::Shape convShape (int index) const noexcept;
};

/** A WaveNet's config, read and checked. */
struct WaveNetConfig
{
    std::string where;
    int inChannels = 1;
    std::vector<LayerArrayConfig> arrays;
    bool hasPostHead = false;
    PostHeadConfig postHead;
    std::shared_ptr<const ModelData> condition; // the condition model's object, or none
    int conditionChannels = 1;                  // channels of the condition signal
    int conditionInputs = 1;

    /** Reads the config. The condition model (if any) is read but not built: its channel
        counts are given later to checkShapes. Throws LoadError. */
    [[nodiscard]] static WaveNetConfig read (const ModelData&);

    /** Checks that all shapes fit together and stay within the limits, given the condition
        model's channel counts; throws LoadError. Call before building. */
    void checkShapes (int conditionModelInputs, int conditionModelOutputs);

    /** The convolutions in weight order (head scale not included). */
    [[nodiscard]] std::vector<Conv::Shape> weightLayout() const;

    /** Weights the config needs, head scale included. */
    [[nodiscard]] long long weightCount() const;

    /** Samples of history the model keeps, summed over channels. */
    [[nodiscard]] long long historyFloats() const;

    /** The prewarm count, given the condition model's (0 when there is none). */
    [[nodiscard]] long long prewarmSamples (int conditionPrewarm) const;

    /** Output channels of the whole model. */
    [[nodiscard]] int outputChannels() const noexcept { return hasPostHead ? postHead.outputs : arrays.back().headOutputs; }

    //==============================================================================
    /** Whether any layer array can be slimmed. */
    [[nodiscard]] bool isSlimmable() const noexcept;

    /** The sizes (0..1) at which some array changes its channel count, ascending, without 0. */
    [[nodiscard]] std::vector<double> sizeBreakpoints() const;

    /** The config at size `size`: each slimmable array keeps the first of its channels. */
    [[nodiscard]] WaveNetConfig slimmed (double size) const;

    /** The weights of `slim` (a slimmed form of this config): the first rows and columns of
        every tensor of `weights`. */
    [[nodiscard]] std::vector<float> slimWeights (const WaveNetConfig& slim, const std::vector<float>& weights) const;
};
} // namespace nam
