/*
 * Runs a stack of LSTM layers one frame at a time and maps the last layer's hidden state through a
 * linear head to the outputs. build() checks the config and the total weight count. It then reads
 * each layer into a Cell whose gate blocks are padded to a multiple of 8 rows, and reads the head
 * after them. For every frame, processBlock() puts the input into the first cell and calls the
 * active kernel set's lstmStep layer by layer, passing each layer's h to the next. It then applies
 * the head to the last h.
 */
#include "nam/LSTM.h"

#include "nam/ConfigReader.h"
#include "nam/FastTanh.h"
#include "nam/Finite.h"
#include "nam/Limits.h"
#include "nam/LoadError.h"
#include "nam/ModelFactory.h"
#include "nam/WeightReader.h"

#include <algorithm>

namespace nam
{
namespace
{
const ModelFactory::Registration registration { "LSTM", &LSTM::build };
} // namespace

LSTM::LSTM (std::vector<Cell> c, Eigen::MatrixXf w, Eigen::VectorXf b, const ModelFacts& facts, int inputs)
    : DSP (inputs, static_cast<int> (b.size()))
    , kernels (kernels::activeKernels())
    , cells (std::move (c))
    , headWeights (std::move (w))
    , headBias (std::move (b))
    , output (headBias.size())
{
    setFacts (facts);
}

std::unique_ptr<DSP> LSTM::build (const ModelData& data)
{
    const ConfigReader r (data.config, data.where + " (LSTM)");
    const int inChannels = r.integer ("in_channels", 1, limits::ioChannels, 1);
    const int outChannels = r.integer ("out_channels", 1, limits::ioChannels, 1);
    const int inputSize = r.integer ("input_size", 1, limits::ioChannels);
    const int hidden = r.integer ("hidden_size", 1, limits::channels);
    const int numLayers = r.integer ("num_layers", 1, limits::layers);
    if (inputSize != inChannels)
        r.fail ("\"input_size\" is " + std::to_string (inputSize) + " but the model has " + std::to_string (inChannels) + " input channels");

    // The count is kept in long long because the limits allow more than an int holds: 1024 layers
    // of hidden 1024 need about 8.6 billion weights. Each layer needs 4H(I + H) gate weights, 4H
    // biases, and H each for h0 and c0; the head adds O·H + O. For input 1, hidden 16, one layer
    // and one output: 1088 + 64 + 32 + 17 = 1201. The file's count is already bounded by
    // limits::weights, and matching it comes before any allocation.
    long long needed = static_cast<long long> (outChannels) * hidden + outChannels;
    for (int l = 0; l < numLayers; ++l)
    {
        const long long in = l == 0 ? inputSize : hidden;
        needed += 4LL * hidden * (in + hidden) + 4LL * hidden + 2LL * hidden;
    }
    if (needed != static_cast<long long> (data.weights.size()))
        r.fail ("the config needs " + std::to_string (needed) + " weights, the file has " + std::to_string (data.weights.size()));

    // The take() calls follow the file's order: for each layer the gate weights (4H rows of I + H,
    // row-major), the biases, h0 and c0; then the head's weights (O rows of H) and its biases.
    WeightReader reader (data.weights, r.where());
    std::vector<Cell> cells (static_cast<std::size_t> (numLayers));
    for (int l = 0; l < numLayers; ++l)
    {
        auto& cell = cells[static_cast<std::size_t> (l)];
        cell.inputs = l == 0 ? inputSize : hidden;
        cell.hidden = hidden;
        // Hidden 20 gives 24; hidden 16 stays 16.
        cell.paddedHidden = (hidden + 7) / 8 * 8; // whole vectors of the widest loops
        const int block = cell.paddedHidden;
        const int width = cell.inputs + hidden;

        // The file's rows come gate after gate, H each; here each gate's block is padded.
        const Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> w (reader.take (static_cast<std::size_t> (4 * hidden * width)), 4 * hidden, width);
        const Eigen::Map<const Eigen::VectorXf> b (reader.take (static_cast<std::size_t> (4 * hidden)), 4 * hidden);
        // Each gate's H rows go to the start of its block; the rest of the block stays zero in
        // both weights and bias.
        cell.weights = Eigen::MatrixXf::Zero (4 * block, width);
        cell.bias = Eigen::VectorXf::Zero (4 * block);
        for (int gate = 0; gate < 4; ++gate)
        {
            cell.weights.middleRows (gate * block, hidden) = w.middleRows (gate * hidden, hidden);
            cell.bias.segment (gate * block, hidden) = b.segment (gate * hidden, hidden);
        }

        // h sits right after x, so one product over [x; h] covers both; h starts at the file's h0.
        cell.inputAndHidden = Eigen::VectorXf::Zero (cell.inputs + block);
        cell.inputAndHidden.segment (cell.inputs, hidden) = Eigen::Map<const Eigen::VectorXf> (reader.take (static_cast<std::size_t> (hidden)), hidden);
        cell.cellState = Eigen::VectorXf::Zero (block);
        cell.cellState.head (hidden) = Eigen::Map<const Eigen::VectorXf> (reader.take (static_cast<std::size_t> (hidden)), hidden);
        cell.gates = Eigen::VectorXf::Zero (4 * block);
    }
    Eigen::MatrixXf headWeights = Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> (reader.take (static_cast<std::size_t> (outChannels * hidden)), outChannels, hidden);
    Eigen::VectorXf headBias = Eigen::Map<const Eigen::VectorXf> (reader.take (static_cast<std::size_t> (outChannels)), outChannels);
    reader.expectEnd();

    return std::make_unique<LSTM> (std::move (cells), std::move (headWeights), std::move (headBias), data.facts, inChannels);
}

int LSTM::prewarmSampleCount() const
{
    // Half a second at the model's own rate settles the state (bounded for absurd rates).
    const double rate = expectedSampleRate();
    if (rate <= 0.0)
        return 1;
    // A model at 48000 Hz prewarms 24000 samples; the cap also keeps the result within an int.
    return static_cast<int> (std::min (0.5 * rate, static_cast<double> (limits::prewarmSamples)));
}

void LSTM::process (const float* const* inputs, float* const* outputs, int numFrames) noexcept
{
    processInPieces (inputs, outputs, numFrames, [this] (const float* const* in, float* const* out, int n)
                     { processBlock (in, out, n); });
}

void LSTM::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    const bool fastTanh = isFastTanh();
    for (int t = 0; t < n; ++t)
    {
        auto& first = cells.front();
        // first.inputs equals the model's input channel count, because build() rejects any other
        // input_size.
        for (int c = 0; c < first.inputs; ++c)
            first.inputAndHidden[c] = finiteOrZero (inputs[c][t]);

        for (std::size_t l = 0; l < cells.size(); ++l)
        {
            auto& cell = cells[l];
            // Each layer past the first takes as its x the h that lstmStep left in the layer
            // before, for this same frame. Its inputs equals hidden, so only the unpadded h is
            // copied.
            if (l > 0)
                cell.inputAndHidden.head (cell.inputs) = cells[l - 1].inputAndHidden.segment (cells[l - 1].inputs, cell.inputs);

            kernels::LstmStep step;
            step.inputs = cell.inputs;
            step.hidden = cell.hidden;
            step.paddedHidden = cell.paddedHidden;
            step.weights = cell.weights.data();
            step.bias = cell.bias.data();
            step.inputAndHidden = cell.inputAndHidden.data();
            step.cellState = cell.cellState.data();
            step.gates = cell.gates.data();
            step.fastTanh = fastTanh;
            kernels.lstmStep (step);
        }

        const auto& last = cells.back();
        // Reads only the first hidden entries of h, never the padding.
        output.noalias() = headWeights * last.inputAndHidden.segment (last.inputs, last.hidden);
        output += headBias;
        for (int c = 0; c < numOutputChannels(); ++c)
            outputs[c][t] = finiteOrZero (output[c]);
    }
}
} // namespace nam
