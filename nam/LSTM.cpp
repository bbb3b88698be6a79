#include "nam/LSTM.h"

#include "nam/ConfigReader.h"
#include "nam/FastTanh.h"
#include "nam/Finite.h"
#include "nam/Limits.h"
#include "nam/LoadError.h"
#include "nam/ModelFactory.h"
#include "nam/WeightReader.h"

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

    long long needed = static_cast<long long> (outChannels) * hidden + outChannels;
    for (int l = 0; l < numLayers; ++l)
    {
        const long long in = l == 0 ? inputSize : hidden;
        needed += 4LL * hidden * (in + hidden) + 4LL * hidden + 2LL * hidden;
    }
    if (needed != static_cast<long long> (data.weights.size()))
        r.fail ("the config needs " + std::to_string (needed) + " weights, the file has " + std::to_string (data.weights.size()));

    // Whole vectors of the widest activation loop (8 floats).
    const auto padded = [] (int n) { return (n + 7) / 8 * 8; };

    WeightReader reader (data.weights, r.where());
    std::vector<Cell> cells (static_cast<std::size_t> (numLayers));
    for (int l = 0; l < numLayers; ++l)
    {
        auto& cell = cells[static_cast<std::size_t> (l)];
        cell.inputs = l == 0 ? inputSize : hidden;
        cell.hidden = hidden;
        const int width = cell.inputs + hidden;
        cell.weights = Eigen::MatrixXf::Zero (padded (4 * hidden), width);
        cell.weights.topRows (4 * hidden) = Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> (reader.take (static_cast<std::size_t> (4 * hidden * width)), 4 * hidden, width);
        cell.bias = Eigen::VectorXf::Zero (padded (4 * hidden));
        cell.bias.head (4 * hidden) = Eigen::Map<const Eigen::VectorXf> (reader.take (static_cast<std::size_t> (4 * hidden)), 4 * hidden);
        cell.inputAndHidden = Eigen::VectorXf::Zero (width);
        cell.inputAndHidden.tail (hidden) = Eigen::Map<const Eigen::VectorXf> (reader.take (static_cast<std::size_t> (hidden)), hidden);
        cell.cellState = Eigen::VectorXf::Zero (padded (hidden));
        cell.cellState.head (hidden) = Eigen::Map<const Eigen::VectorXf> (reader.take (static_cast<std::size_t> (hidden)), hidden);
        cell.gates = Eigen::VectorXf::Zero (padded (4 * hidden));
        cell.candidate = Eigen::VectorXf::Zero (padded (hidden));
        cell.activatedCell = Eigen::VectorXf::Zero (padded (hidden));
    }
    Eigen::MatrixXf headWeights = Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> (reader.take (static_cast<std::size_t> (outChannels * hidden)), outChannels, hidden);
    Eigen::VectorXf headBias = Eigen::Map<const Eigen::VectorXf> (reader.take (static_cast<std::size_t> (outChannels)), outChannels);
    reader.expectEnd();

    return std::make_unique<LSTM> (std::move (cells), std::move (headWeights), std::move (headBias), data.facts, inChannels);
}

int LSTM::prewarmSampleCount() const
{
    // Half a second at the model's own rate settles the state.
    const double rate = expectedSampleRate();
    return rate > 0.0 ? static_cast<int> (0.5 * rate) : 1;
}

void LSTM::process (const float* const* inputs, float* const* outputs, int numFrames) noexcept
{
    processInPieces (inputs, outputs, numFrames, [this] (const float* const* in, float* const* out, int n)
                     { processBlock (in, out, n); });
}

void LSTM::step (Cell& cell, bool fastTanh) noexcept
{
    const int h = cell.hidden;
    cell.gates.noalias() = cell.weights * cell.inputAndHidden;
    cell.gates += cell.bias;

    // Gate rows: input, forget, cell candidate, output. The sigmoid runs over all of them
    // (the candidate rows' result is unused) so it takes whole vectors.
    const kernels::ElementwiseParams sigmoid { kernels::Elementwise::sigmoid };
    const kernels::ElementwiseParams tanh { fastTanh ? kernels::Elementwise::fastTanh : kernels::Elementwise::tanh };
    cell.candidate.head (h) = cell.gates.segment (2 * h, h);
    kernels.apply (tanh, cell.candidate.data(), static_cast<int> (cell.candidate.size()));
    kernels.apply (sigmoid, cell.gates.data(), static_cast<int> (cell.gates.size()));

    auto c = cell.cellState.head (h);
    c = cell.gates.segment (h, h).cwiseProduct (c) + cell.gates.head (h).cwiseProduct (cell.candidate.head (h));
    cell.activatedCell.head (h) = c;
    kernels.apply (tanh, cell.activatedCell.data(), static_cast<int> (cell.activatedCell.size()));
    cell.inputAndHidden.tail (h) = cell.gates.segment (3 * h, h).cwiseProduct (cell.activatedCell.head (h));
}

void LSTM::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    const bool fastTanh = isFastTanh();
    for (int t = 0; t < n; ++t)
    {
        auto& first = cells.front();
        for (int c = 0; c < first.inputs; ++c)
            first.inputAndHidden[c] = finiteOrZero (inputs[c][t]);

        for (std::size_t l = 0; l < cells.size(); ++l)
        {
            if (l > 0)
                cells[l].inputAndHidden.head (cells[l].inputs) = cells[l - 1].inputAndHidden.tail (cells[l - 1].hidden);
            step (cells[l], fastTanh);
        }

        const auto& last = cells.back();
        output.noalias() = headWeights * last.inputAndHidden.tail (last.hidden);
        output += headBias;
        for (int c = 0; c < numOutputChannels(); ++c)
            outputs[c][t] = finiteOrZero (output[c]);
    }
}
} // namespace nam
