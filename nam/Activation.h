#pragma once

#include "nam/Kernels.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace nam
{
/** One activation function of a model, read from the file: a name ("Tanh") or an object with
    "type" and parameters ({"type": "LeakyReLU", "negative_slope": 0.02}). */
class Activation
{
public:
    /** Tanh, the format's default where a layer names none. */
    Activation() = default;

    /** Reads an activation; throws LoadError for an unknown name or a bad parameter.
        `where` names it for messages. */
    [[nodiscard]] static Activation read (const nlohmann::json& value, const std::string& where);

    /** The activation `Sigmoid`. */
    [[nodiscard]] static Activation sigmoid();

    /** Throws LoadError unless the activation fits signals of `rows` channels (a PReLU with one
        slope per channel needs exactly that many). */
    void checkRows (int rows, const std::string& where) const;

    /** Keeps the per-channel parameters of the first `rows` channels only (for slimmed models). */
    void keepFirstRows (int rows);

    /** Applies the activation in place to `rows` rows of n samples; row r starts at
        data + r * stride. With `sum`, also adds each result row to the rows there.
        Audio thread: no allocation. */
    void apply (const kernels::KernelTable&, float* data, std::ptrdiff_t stride, int rows, int n, float* sum = nullptr, std::ptrdiff_t sumStride = 0) const noexcept;

    /** Whether this is the `Tanh` that setFastTanh() switches. */
    [[nodiscard]] bool followsFastTanhSwitch() const noexcept { return switchable; }

    /** The function and parameters (for Tanh: the accurate one). */
    [[nodiscard]] const kernels::ElementwiseParams& parameters() const noexcept { return params; }

private:
    kernels::ElementwiseParams params;
    bool switchable = true;
    std::vector<float> slopePerRow; // PReLU with one slope per channel
};
} // namespace nam
