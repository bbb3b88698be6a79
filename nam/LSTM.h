#pragma once

#include "nam/DSP.h"
#include "nam/Kernels.h"
#include "nam/ModelData.h"

#include <Eigen/Core>

#include <vector>

namespace nam
{
/** A stack of LSTM cells and a linear head, run one frame at a time.

    The state starts at the file's h0 and c0 when built; a reset does not restore it (the
    prewarm settles it instead).
*/
class LSTM : public DSP
{
public:
    /** Builds the model a model object describes; throws LoadError. */
    [[nodiscard]] static std::unique_ptr<DSP> build (const ModelData&);

    using DSP::process;
    void process (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;

    /** One LSTM layer's weights and state, in the layout of kernels::LstmStep: the gate rows
        in four blocks (input, forget, candidate, output) of H rounded up to whole vectors. */
    struct Cell
    {
        int inputs = 1;
        int hidden = 1;
        int paddedHidden = 8;
        Eigen::MatrixXf weights;        // 4 blocks x (I + H), applied to [x; h]
        Eigen::VectorXf bias;           // 4 blocks
        Eigen::VectorXf inputAndHidden; // [x; h], h padded: h is the cell's hidden state
        Eigen::VectorXf cellState;      // padded
        Eigen::VectorXf gates;          // scratch, 4 blocks
    };

    /** Use build(). */
    LSTM (std::vector<Cell> cells, Eigen::MatrixXf headWeights, Eigen::VectorXf headBias, const ModelFacts&, int inputs);

protected:
    int prewarmSampleCount() const override;

private:
    void processBlock (const float* const* inputs, float* const* outputs, int n) noexcept;

    const kernels::KernelTable& kernels;
    std::vector<Cell> cells;
    Eigen::MatrixXf headWeights;
    Eigen::VectorXf headBias;
    Eigen::VectorXf output;
};
} // namespace nam
