// The activation functions against their definitions, computed here in double precision.

#include "ModelTestSupport.h"

#include "nam/Activation.h"
#include "nam/Kernels.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace
{
// Portable kernels always, AVX2 only when the CPU supports it, so each test covers every kernel
// set this machine can run.
std::vector<const nam::kernels::KernelTable*> kernelSets()
{
    std::vector<const nam::kernels::KernelTable*> sets { &nam::kernels::portableKernels() };
    if (nam::kernels::cpuHasAvx2())
        sets.push_back (&nam::kernels::avx2Kernels());
    return sets;
}

// Distance in units of the last place of the float nearest to `exact`.
double ulps (float value, double exact)
{
    // The ulp is taken at the float nearest the exact value; near 1.0 it is 2^-23 ≈ 1.19e-7, so an
    // error of 4.8e-7 there counts as about 4 ulps. The fallback divisor guards against a zero
    // step.
    const float nearest = static_cast<float> (exact);
    const double ulp = std::abs (static_cast<double> (std::nextafter (nearest, INFINITY)) - nearest);
    return std::abs (value - exact) / (ulp > 0.0 ? ulp : 1e-45);
}

std::vector<float> grid (float from, float to, float step)
{
    std::vector<float> x;
    // Repeated float addition drifts, so the points are not exact multiples of step and the last
    // one may fall short of `to`.
    for (float v = from; v <= to; v += step)
        x.push_back (v);
    return x;
}

TEST (Activation, AccurateTanhAndSigmoidStayWithinFourUlps)
{
    // About 65000 points across ±12, reaching well into the range where tanh and sigmoid saturate.
    const auto x = grid (-12.0f, 12.0f, 0.00037f);
    for (const auto* set : kernelSets())
    {
        for (const auto function : { nam::kernels::Elementwise::tanh, nam::kernels::Elementwise::sigmoid })
        {
            auto y = x;
            set->apply ({ function }, y.data(), static_cast<int> (y.size()));
            double worst = 0.0;
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                // Reference values are computed in double, then compared in ulps of the nearest
                // float.
                const double exact = function == nam::kernels::Elementwise::tanh ? std::tanh (static_cast<double> (x[i])) : 1.0 / (1.0 + std::exp (-static_cast<double> (x[i])));
                worst = std::max (worst, ulps (y[i], exact));
            }
            EXPECT_LE (worst, 4.0) << set->name << (function == nam::kernels::Elementwise::tanh ? " tanh" : " sigmoid");
        }
    }
}

double fastTanhFormula (double x)
{
    // A rational function that takes the sign of x; at x = 1 it gives about 0.7618, against
    // tanh(1) ≈ 0.7616.
    const double ax = std::abs (x), x2 = x * x;
    return x * (2.45550750702956 + 2.45550750702956 * ax + (0.893229853513558 + 0.821226666969744 * ax) * x2)
           / (2.44506634652299 + (2.44506634652299 + x2) * std::abs (x + 0.814642734961073 * x * ax));
}

TEST (Activation, FastTanhIsTheFormatsApproximation)
{
    const auto x = grid (-8.0f, 8.0f, 0.0013f);
    for (const auto* set : kernelSets())
    {
        auto y = x;
        set->apply ({ nam::kernels::Elementwise::fastTanh }, y.data(), static_cast<int> (y.size()));
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], fastTanhFormula (x[i]), 1e-6) << set->name << " at " << x[i];
    }
}

// json is either a bare name or an object with parameters; expected takes the row so per-channel
// slopes can differ.
struct ActivationCase
{
    const char* name;
    nlohmann::json json;
    std::function<double (double x, int row)> expected;
};

// The expectations fix the defaults: a LeakyReLU slope of 0.01, and LeakyHardtanh bounds of ±1
// with slopes of 0.01 beyond them. Both spellings, Hardtanh and HardTanh, are read.
const ActivationCase activationCases[] = {
    { "Tanh", "Tanh", [] (double x, int)
      { return std::tanh (x); } },
    { "Fasttanh", "Fasttanh", [] (double x, int)
      { return fastTanhFormula (x); } },
    { "Hardtanh", "Hardtanh", [] (double x, int)
      { return std::clamp (x, -1.0, 1.0); } },
    { "ReLU", "ReLU", [] (double x, int)
      { return std::max (x, 0.0); } },
    { "LeakyReLUDefault", "LeakyReLU", [] (double x, int)
      { return x > 0 ? x : 0.01 * x; } },
    { "LeakyReLU", { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } }, [] (double x, int)
      { return x > 0 ? x : 0.2 * x; } },
    { "PReLUPerChannel", { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.3 } } }, [] (double x, int row)
      { return x > 0 ? x : (row == 0 ? 0.1 : 0.3) * x; } },
    { "Sigmoid", "Sigmoid", [] (double x, int)
      { return 1.0 / (1.0 + std::exp (-x)); } },
    { "SiLU", "SiLU", [] (double x, int)
      { return x / (1.0 + std::exp (-x)); } },
    { "Hardswish", "Hardswish", [] (double x, int)
      { return x * std::clamp (x + 3.0, 0.0, 6.0) / 6.0; } },
    { "Softsign", "Softsign", [] (double x, int)
      { return x / (1.0 + std::abs (x)); } },
    { "LeakyHardtanhDefaults", "LeakyHardtanh", [] (double x, int)
      { return x < -1 ? (x + 1) * 0.01 - 1 : (x > 1 ? (x - 1) * 0.01 + 1 : x); } },
    { "LeakyHardTanh", { { "type", "LeakyHardTanh" }, { "min_val", 0.0 }, { "max_val", 0.9 }, { "min_slope", 0.0 }, { "max_slope", 0.02 } }, [] (double x, int)
      { return x < 0 ? 0.0 : (x > 0.9 ? (x - 0.9) * 0.02 + 0.9 : x); } },
};

void PrintTo (const ActivationCase& c, std::ostream* os)
{
    *os << c.name;
}

class ActivationFunctionTest : public ::testing::TestWithParam<ActivationCase>
{
};

TEST_P (ActivationFunctionTest, FollowsItsDefinition)
{
    const auto activation = nam::Activation::read (GetParam().json, "test");
    const auto x = grid (-5.0f, 5.0f, 0.01f);
    const int n = static_cast<int> (x.size());
    for (const auto* set : kernelSets())
    {
        // Two copies of the grid, laid out row after row to match how the check reads them back at
        // row × n + i. PReLU gives row 0 a slope of 0.1 and row 1 a slope of 0.3.
        std::vector<float> rows (x);
        rows.insert (rows.end(), x.begin(), x.end());
        activation.apply (*set, rows.data(), n, 2, n);
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (rows[static_cast<std::size_t> (row * n + i)], GetParam().expected (x[static_cast<std::size_t> (i)], row), 2e-6) << set->name << " at " << x[static_cast<std::size_t> (i)] << ", row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P (Functions, ActivationFunctionTest, ::testing::ValuesIn (activationCases), [] (const auto& test)
                          { return std::string (test.param.name); });

TEST (Activation, TheSwitchMakesTanhFast)
{
    const auto tanh = nam::Activation::read ("Tanh", "test");
    std::vector<float> y { 0.7f };
    // The switch is global, so it is turned off again before the assertions; a failure then cannot
    // leave later tests running on fast tanh.
    nam::setFastTanh (true);
    EXPECT_TRUE (nam::isFastTanh());
    tanh.apply (nam::kernels::activeKernels(), y.data(), 1, 1, 1);
    nam::setFastTanh (false);
    EXPECT_FALSE (nam::isFastTanh());
    // At 0.7 the fast formula must be in use, and it must differ from tanh by more than 1e-5.
    EXPECT_NEAR (y[0], fastTanhFormula (0.7), 1e-6);
    EXPECT_GT (std::abs (y[0] - std::tanh (0.7)), 1e-5);
}

TEST (Activation, TheSwitchReachesRunningModels)
{
    // The first 4096 reference samples.
    const std::vector<float> input (namtest::referenceInput().begin(), namtest::referenceInput().begin() + 4096);
    auto model = namtest::load ("wavenet_a1_standard.nam");
    const auto accurate = namtest::render (*model, input, 64);
    // The switch acts on an already loaded model without reloading it.
    nam::setFastTanh (true);
    const auto fast = namtest::render (*model, input, 64);
    nam::setFastTanh (false);
    const auto accurateAgain = namtest::render (*model, input, 64);

    // Switching back must restore bit-identical output; the fast output must differ, but by less
    // than 5% relative error.
    EXPECT_EQ (accurateAgain, accurate);
    EXPECT_GT (namtest::relativeError (fast, accurate), 1e-5);
    EXPECT_LT (namtest::relativeError (fast, accurate), 0.05);
}
} // namespace
