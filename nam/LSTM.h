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

    /** One LSTM layer's weights and state. The gate and hidden vectors are padded to whole
        vectors of the activation loops (rows past 4H and H stay zero), so each step
        evaluates its sigmoids and tanhs in a few vector operations. */
    struct Cell
    {
        int inputs = 1;
        int hidden = 1;
        Eigen::MatrixXf weights; // padded 4H x (I + H), applied to [x; h]
        Eigen::VectorXf bias;    // padded 4H
        Eigen::VectorXf inputAndHidden; // [x; h]: h is the cell's hidden state
        Eigen::VectorXf gates;          // padded 4H: input, forget, candidate, output
        Eigen::VectorXf candidate;      // padded H: tanh of the candidate rows
        Eigen::VectorXf cellState;      // padded H
        Eigen::VectorXf activatedCell;  // padded H: tanh of the cell state
    };

    /** Use build(). */
    LSTM (std::vector<Cell> cells, Eigen::MatrixXf headWeights, Eigen::VectorXf headBias, const ModelFacts&, int inputs);

protected:
    int prewarmSampleCount() const override;

private:
    void processBlock (const float* const* inputs, float* const* outputs, int n) noexcept;
    void step (Cell&, bool fastTanh) noexcept;

    const kernels::KernelTable& kernels;
    std::vector<Cell> cells;
    Eigen::MatrixXf headWeights;
    Eigen::VectorXf headBias;
    Eigen::VectorXf output;
};
} // namespace nam
