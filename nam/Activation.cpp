/*
 * Turns an activation entry of a model file, a bare name or an object with "type" and parameters,
 * into an elementwise function with up to four parameters and optional per-channel slopes. read
 * fills these once at load time and throws LoadError for anything it cannot use; checkRows and
 * keepFirstRows then fit the per-channel slopes to the layer's channel count, and apply hands
 * everything to the kernel table as one row job. A process-wide flag lets plain Tanh switch to the
 * fast approximation at apply time.
 */
#include "nam/Activation.h"

#include "nam/ConfigReader.h"
#include "nam/FastTanh.h"
#include "nam/LoadError.h"

#include <atomic>
#include <cmath>

namespace nam
{
namespace
{
// Relaxed atomic read on every apply, so a change takes effect from the next call without any
// locking.
std::atomic<bool> fastTanh { false };

// Absent or null gives the fallback; a non-number or non-finite value throws, e.g.
// "negative_slope": "0.1".
float readParameter (const nlohmann::json& object, const char* key, float fallback, const std::string& where)
{
    const auto found = object.find (key);
    if (found == object.end() || found->is_null())
        return fallback;
    if (! found->is_number() || ! std::isfinite (found->get<double>()))
        throw LoadError (where + ": the activation's \"" + key + "\" must be a number (found " + ConfigReader::describe (*found) + ")");
    return static_cast<float> (found->get<double>());
}
} // namespace

void setFastTanh (bool useFastApproximation) noexcept
{
    fastTanh.store (useFastApproximation, std::memory_order_relaxed);
}

bool isFastTanh() noexcept
{
    return fastTanh.load (std::memory_order_relaxed);
}

Activation Activation::sigmoid()
{
    Activation a;
    a.params.function = kernels::Elementwise::sigmoid;
    a.switchable = false;
    return a;
}

Activation Activation::read (const nlohmann::json& value, const std::string& where)
{
    static const nlohmann::json noParameters = nlohmann::json::object();

    std::string name;
    // A bare name reads its parameters from this empty object, so every parameter takes its
    // default.
    const nlohmann::json* parameters = &noParameters;
    if (value.is_string())
    {
        name = value.get<std::string>();
    }
    else if (value.is_object())
    {
        const auto type = value.find ("type");
        if (type == value.end() || ! type->is_string())
            throw LoadError (where + ": an activation object needs a \"type\" text");
        name = type->get<std::string>();
        parameters = &value;
    }
    else
    {
        throw LoadError (where + ": an activation must be a name or an object (found " + ConfigReader::describe (value) + ")");
    }

    using kernels::Elementwise;
    Activation a;
    // Only the name Tanh is made switchable; "Fasttanh" stays fast and every other name stays
    // fixed, even though a default-made Activation is switchable.
    a.switchable = false;
    auto& p = a.params;
    if (name == "Tanh")
    {
        p.function = Elementwise::tanh;
        a.switchable = true;
    }
    else if (name == "Fasttanh")
        p.function = Elementwise::fastTanh;
    else if (name == "Hardtanh")
        p.function = Elementwise::hardTanh;
    else if (name == "ReLU")
        p.function = Elementwise::relu;
    else if (name == "LeakyReLU")
    {
        p.function = Elementwise::leakyRelu;
        p.a = readParameter (*parameters, "negative_slope", 0.01f, where);
    }
    else if (name == "PReLU")
    {
        p.function = Elementwise::leakyRelu;
        p.a = readParameter (*parameters, "negative_slope", 0.01f, where);
        // PReLU takes the single slope as well as an optional per-channel list; an empty list or a
        // non-finite entry throws.
        const auto slopes = parameters->find ("negative_slopes");
        if (slopes != parameters->end() && ! slopes->is_null())
        {
            if (! slopes->is_array() || slopes->empty())
                throw LoadError (where + ": the PReLU's \"negative_slopes\" must be a list of numbers");
            for (const auto& s : *slopes)
            {
                if (! s.is_number() || ! std::isfinite (s.get<double>()))
                    throw LoadError (where + ": the PReLU's \"negative_slopes\" must be a list of numbers");
                a.slopePerRow.push_back (static_cast<float> (s.get<double>()));
            }
        }
    }
    else if (name == "Sigmoid")
        p.function = Elementwise::sigmoid;
    else if (name == "SiLU")
        p.function = Elementwise::silu;
    else if (name == "Hardswish")
        p.function = Elementwise::hardSwish;
    else if (name == "Softsign")
        p.function = Elementwise::softSign;
    else if (name == "LeakyHardtanh" || name == "LeakyHardTanh")
    {
        p.function = Elementwise::leakyHardTanh;
        p.a = readParameter (*parameters, "min_val", -1.0f, where);
        p.b = readParameter (*parameters, "max_val", 1.0f, where);
        p.c = readParameter (*parameters, "min_slope", 0.01f, where);
        p.d = readParameter (*parameters, "max_slope", 0.01f, where);
    }
    else
    {
        throw LoadError (where + ": the activation \"" + name + "\" is not supported");
    }
    return a;
}

// No per-channel slopes fits any width; otherwise the count must equal rows, so 3 slopes for 8
// channels throws.
void Activation::checkRows (int rows, const std::string& where) const
{
    if (! slopePerRow.empty() && static_cast<int> (slopePerRow.size()) != rows)
        throw LoadError (where + ": the PReLU has " + std::to_string (slopePerRow.size()) + " slopes for " + std::to_string (rows) + " channels");
}

void Activation::keepFirstRows (int rows)
{
    // Only shrinks: a list already no longer than rows is left as it is.
    if (static_cast<int> (slopePerRow.size()) > rows)
        slopePerRow.resize (static_cast<std::size_t> (rows));
}

void Activation::apply (const kernels::KernelTable& k, float* data, std::ptrdiff_t stride, int rows, int n, float* sum, std::ptrdiff_t sumStride) const noexcept
{
    kernels::ElementwiseRows job;
    job.params = params;
    // The flag is checked on every call, so switching it needs no reload of the model.
    if (switchable && isFastTanh())
        job.params.function = kernels::Elementwise::fastTanh;
    job.parameterPerRow = slopePerRow.empty() ? nullptr : slopePerRow.data();
    job.data = data;
    job.stride = stride;
    job.rows = rows;
    job.numFrames = n;
    job.sum = sum;
    job.sumStride = sumStride;
    k.applyRows (job);
}
} // namespace nam
