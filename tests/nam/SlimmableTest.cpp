// Models with several sizes: the sizes they offer, the forms they switch to, and the
// hand-over of a new form to a running audio thread.

#include "ModelTestSupport.h"

#include "nam/SlimmableHost.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

namespace
{
// A reference cast: it throws std::bad_cast when the model is not slimmable, so a test given the
// wrong model fails with an exception rather than going on.
nam::SlimmableModel& slimmableOf (nam::DSP& model)
{
    return dynamic_cast<nam::SlimmableModel&> (model);
}

// The breakpoints a model is expected to report, in ascending order, without the zero that
// allowedSizes adds in front.
struct SizesCase
{
    const char* model;
    std::vector<double> breakpoints;
};

void PrintTo (const SizesCase& c, std::ostream* os)
{
    *os << c.model;
}

class SizesTest : public ::testing::TestWithParam<SizesCase>
{
};

// Breakpoints are compared with a tolerance because the file stores them as decimals. The allowed
// sizes must then be 0.0 followed by exactly those breakpoints: for slimmable_container that is 0,
// 0.33, 0.66.
TEST_P (SizesTest, OffersZeroAndEachBreakpoint)
{
    auto model = namtest::load (GetParam().model);
    auto& slimmable = slimmableOf (*model);
    const auto& expected = GetParam().breakpoints;

    const auto breakpoints = slimmable.sizeBreakpoints();
    ASSERT_EQ (breakpoints.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (breakpoints[i], expected[i], 1e-12);

    const auto sizes = slimmable.allowedSizes();
    ASSERT_EQ (sizes.size(), expected.size() + 1);
    EXPECT_EQ (sizes.front(), 0.0);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (sizes[i + 1], breakpoints[i]);
}

INSTANTIATE_TEST_SUITE_P (Models,
                          SizesTest,
                          ::testing::Values (SizesCase { "A2.nam", { 0.5 } },
                                             SizesCase { "slimmable_container.nam", { 0.33, 0.66 } },
                                             SizesCase { "slimmable_wavenet.nam", { 1.0 / 3.0, 2.0 / 3.0 } }),
                          [] (const auto& test)
                          {
                              std::string name = test.param.model;
                              return name.substr (0, name.size() - 4);
                          });

TEST (Slimmable, ModelsWithOneFormAreNotSlimmable)
{
    // A pointer dynamic_cast yields null instead of throwing, so each model with a single form is
    // checked without aborting the loop.
    for (const char* file : { "wavenet.nam", "lstm.nam", "wavenet_a1_standard.nam" })
        EXPECT_EQ (dynamic_cast<nam::SlimmableModel*> (namtest::load (file).get()), nullptr) << file;
}

// Run at full size, switch to the smallest while running: the next blocks come from the
// small form, reset and prewarmed when it was built.
TEST (Slimmable, SwitchingWhileRunningTakesTheNewFormOver)
{
    auto model = namtest::load ("A2.nam");
    model->reset (48000.0, 64);
    (void) namtest::run (*model, namtest::referenceInput(), 64);

    slimmableOf (*model).setSize (0.0);
    const auto output = namtest::run (*model, namtest::referenceInput(), 64);
    EXPECT_LE (namtest::relativeError (output, namtest::referenceOutput ("A2_size0.0.f32")), 1e-5);
}

// Each call loads a fresh model, sets the size before render, and so compares forms, not
// histories.
TEST (Slimmable, SizesInOneRangeShareAForm)
{
    const std::vector<float> input (namtest::referenceInput().begin(), namtest::referenceInput().begin() + 4096);
    const auto outputAt = [&] (double size)
    {
        auto model = namtest::load ("slimmable_wavenet.nam");
        slimmableOf (*model).setSize (size);
        return namtest::render (*model, input, 64);
    };
    // With breakpoints at 1/3 and 2/3, the checks expect 0.4 and 0.6 to give the same output as
    // 1/3, while 0.2 gives a different one, from the form below 1/3.
    EXPECT_EQ (outputAt (0.4), outputAt (1.0 / 3.0));
    EXPECT_EQ (outputAt (0.6), outputAt (1.0 / 3.0));
    EXPECT_NE (outputAt (0.2), outputAt (1.0 / 3.0));
    EXPECT_EQ (outputAt (7.0), outputAt (1.0));  // clamped
    EXPECT_EQ (outputAt (-3.0), outputAt (0.0)); // clamped

    auto model = namtest::load ("slimmable_wavenet.nam");
    // A NaN size is expected to give the same output as the full size 1.0.
    slimmableOf (*model).setSize (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (namtest::render (*model, input, 64), outputAt (1.0));
}

// slimmable_wavenet.nam with its channels cut to `channels` by hand: one layer array of 10
// layers (3 channels, kernel 3), no head bias. Every tensor keeps its first rows and columns.
nlohmann::json slicedByHand (int channels)
{
    std::ifstream in (namtest::modelPath ("slimmable_wavenet.nam"));
    auto root = nlohmann::json::parse (in);
    const std::vector<float> w = root["weights"].get<std::vector<float>>();
    std::vector<float> sliced;
    std::size_t position = 0;
    // Copies one tensor stored row by row as rows x columns x taps, starting at position. It keeps
    // the first keptRows rows and, in each, the first keptColumns columns with all their taps,
    // then moves position past the whole tensor. A 3x3 convolution with 3 taps cut to 2 channels
    // keeps 2*2*3 = 12 of its 27 values.
    const auto keep = [&] (int rows, int columns, int taps, int keptRows, int keptColumns)
    {
        for (int r = 0; r < keptRows; ++r)
            for (int c = 0; c < keptColumns; ++c)
                for (int k = 0; k < taps; ++k)
                    sliced.push_back (w[position + static_cast<std::size_t> ((r * columns + c) * taps + k)]);
        position += static_cast<std::size_t> (rows * columns * taps);
    };
    // The order of the keep calls must follow the order of the weights in the file exactly. One
    // call out of place shifts every later tensor.
    const int full = 3, c = channels;
    keep (full, 1, 1, c, 1); // input mixer
    for (int layer = 0; layer < 10; ++layer)
    {
        keep (full, full, 3, c, c); // dilated convolution
        keep (full, 1, 1, c, 1);    // its bias
        keep (full, 1, 1, c, 1);    // condition mixer
        keep (full, full, 1, c, c); // layer 1x1
        keep (full, 1, 1, c, 1);    // its bias
    }
    keep (1, full, 1, 1, c); // head
    // The last weight follows the head and is copied unchanged.
    sliced.push_back (w.back());

    auto& array = root["config"]["layers"][0];
    // Without the slimmable entry the file loads as a plain WaveNet of the given channel count,
    // which is the model the slimmed one is compared with.
    array.erase ("slimmable");
    array["channels"] = channels;
    root["weights"] = sliced;
    return root;
}

TEST (Slimmable, SlimmedWaveNetKeepsTheFirstRowsAndColumns)
{
    const std::vector<float> input (namtest::referenceInput().begin(), namtest::referenceInput().begin() + 8192);
    // Size 0.0 is expected to keep 1 of the 3 channels and size 1/3 to keep 2. Each is rendered
    // from a fresh load and must agree with the hand-cut file within a relative error of 1e-6.
    for (const auto& [channels, size] : { std::pair { 1, 0.0 }, std::pair { 2, 1.0 / 3.0 } })
    {
        auto slimmed = namtest::load ("slimmable_wavenet.nam");
        slimmableOf (*slimmed).setSize (size);
        auto byHand = nam::loadModel (namtest::writeTemporary ("sliced.nam", slicedByHand (channels).dump()));
        EXPECT_LE (namtest::relativeError (namtest::render (*slimmed, input, 64), namtest::render (*byHand, input, 64)), 1e-6) << channels << " channels";
    }
}

//==============================================================================
// A host whose forms record the thread that frees them.
struct FormLog
{
    // Counters shared by every form the host builds. They are atomic because the test thread and
    // the audio thread both build, free and read them.
    std::atomic<int> built { 0 };
    std::atomic<int> freed { 0 };
    std::atomic<int> freedOnAudioThread { 0 };
    // Set by the audio thread itself before its first block, so a form's destructor can tell
    // whether it runs on that thread.
    std::atomic<std::thread::id> audioThread {};
};

class ProbeForm : public nam::DSP
{
public:
    ProbeForm (int formIndex, FormLog& l)
        : index (formIndex)
        , log (l)
    {
        ++log.built;
    }
    ~ProbeForm() override
    {
        ++log.freed;
        if (std::this_thread::get_id() == log.audioThread.load())
            ++log.freedOnAudioThread;
    }
    using nam::DSP::process;
    // Each form fills its output with its own index, so the first output sample shows which form
    // produced the block.
    void process (const float* const*, float* const* outputs, int n) noexcept override
    {
        std::fill (outputs[0], outputs[0] + n, static_cast<float> (index));
    }

private:
    int index;
    FormLog& log;
};

class ProbeHost : public nam::SlimmableHost
{
public:
    // Starts on form 1, so output before any size change is 1.0.
    explicit ProbeHost (FormLog& l)
        : nam::SlimmableHost ({ 0.5 }, 1, 1, {})
        , log (l)
    {
        start (buildForm (1));
    }

protected:
    std::unique_ptr<nam::DSP> buildForm (int index) const override { return std::make_unique<ProbeForm> (index, log); }

private:
    FormLog& log;
};

// The test thread switches between sizes 0.0 and 1.0 2000 times while the audio thread processes
// blocks without pause, yielding every 16th switch so both threads get to run. Every block must
// come whole from one of the two forms, so its first sample is 0 or 1.
TEST (SlimmableHandOver, TheAudioThreadNeverWaitsNorFreesAForm)
{
    FormLog log;
    {
        ProbeHost host (log);
        host.reset (48000.0, 64);

        std::atomic<bool> stop { false };
        std::atomic<bool> sawOtherValue { false };
        std::thread audio ([&]
                           {
            log.audioThread = std::this_thread::get_id();
            std::vector<float> in (64), out (64);
            while (! stop.load())
            {
                host.process (in.data(), out.data(), 64);
                if (out[0] != 0.0f && out[0] != 1.0f)
                    sawOtherValue = true;
            } });

        for (int i = 0; i < 2000; ++i)
        {
            host.setSize (i % 2 == 0 ? 0.0 : 1.0);
            if (i % 16 == 0)
                std::this_thread::yield();
        }
        stop = true;
        audio.join();
        EXPECT_FALSE (sawOtherValue.load());
    }
    // Checked after the host's scope has ended, so forms freed by its destructor are counted as
    // well: every form built must be freed, and none on the audio thread.
    EXPECT_EQ (log.freedOnAudioThread.load(), 0);
    EXPECT_EQ (log.freed.load(), log.built.load());
}

TEST (SlimmableHandOver, RealModelSwitchesWhileRunning)
{
    auto model = namtest::load ("A2.nam");
    model->reset (48000.0, 64);
    auto& slimmable = slimmableOf (*model);

    std::atomic<bool> stop { false };
    std::atomic<bool> allFinite { true };
    std::thread audio ([&]
                       {
        const auto& input = namtest::referenceInput();
        std::vector<float> out (64);
        std::size_t position = 0;
        while (! stop.load())
        {
            model->process (input.data() + position, out.data(), 64);
            for (const float y : out)
                if (! std::isfinite (y))
                    allFinite = false;
            // Position wraps modulo the input length minus 64, so a block never reads past the end
            // of the input.
            position = (position + 64) % (input.size() - 64);
        } });
    for (int i = 0; i < 20; ++i)
        slimmable.setSize (i % 2 == 0 ? 0.0 : 1.0);
    stop = true;
    audio.join();
    // Twenty switches while the audio thread runs: every sample it produces across those switches
    // must be finite.
    EXPECT_TRUE (allFinite.load());
}
} // namespace
