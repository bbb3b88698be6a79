/*
 * Adds a delay block's echoes to the signal. Each call first derives its per-call values:
 * non-finite inputs become defaults, the free or synced time becomes a target delay limited to 2
 * .. length - 8 samples, and the filter and drive coefficients are set. Then, for every sample,
 * both lines are read at the smoothed, wobbled delay and the reads are routed by mode. They are
 * shaped into feedback and written back with the faded input at the shared write index, and the
 * mid/side-widened echo is added to the output. prepare() must come first, since process() does
 * nothing while the lines are empty.
 */
#include "engine/Delay.h"

#include "engine/FxMath.h"
#include "engine/FxParams.h"

#include <cmath>
#include <limits>

namespace kgm
{
namespace
{
constexpr double twoPi = 2.0 * 3.14159265358979323846;
// The input fade moves by at most this much per sample, so going from 0 to 1 takes 480 samples.
constexpr float fadeStep = 1.0f / 480.0f;

// The delay schema's defaults (kgm::fxParams), here as plain numbers: the schema itself is
// built on first use, which must not happen on the audio thread.
constexpr std::array<float, 10> defaults { 375.0f, 0.0f, 1.0f, 0.35f, 120.0f, 6000.0f, 0.0f, 0.15f, 1.0f, 0.3f };

/** A whole-number value rounded half to even and limited to lo .. hi; NaN reads as lo. */
int wholeValue (float value, int lo, int hi) noexcept
{
    const auto r = std::nearbyint (value);
    // The negated comparison sends NaN to lo, because every comparison with NaN is false.
    if (! (r >= (float) lo))
        return lo;
    return r > (float) hi ? hi : (int) r;
}
} // namespace

int Delay::modeOf (float value) noexcept
{
    // Stereo and Mono are the lowest and highest modes, so 1.6 gives Mono and -3 or NaN gives
    // Stereo.
    return wholeValue (value, stereo, mono);
}

void Delay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto length = 8 + (int) std::floor (6.2 * sampleRate);

    if (lines.getNumChannels() != 2 || lines.getNumSamples() != length)
        lines.setSize (2, length);

    reset();
}

void Delay::reset() noexcept
{
    lines.clear();
    writeIndex = 0;
    // A negative value means no delay has been set yet, so the next process() starts at the target
    // instead of gliding up from 0.
    smoothedDelay = -1.0f;
    highPassState = {};
    lowPassState = {};
    wobblePhase = 0.0;
    silentSamples = 0;
}

void Delay::process (float* left, float* right, int n, const float* values, double bpm, float onTarget) noexcept
{
    const auto length = lines.getNumSamples();

    if (length <= 8)
        return;

    // Values come from state files and automation: anything non-finite reads as its default.
    std::array<float, 10> v {};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = std::isfinite (values[i]) ? values[i] : defaults[i];

    const auto rate = sampleRate;
    const auto syncIndex = wholeValue (v[sync], 0, 14);
    const auto timeMs = syncedTimeMs (syncIndex, v[time], std::isfinite (bpm) ? bpm : 120.0);

    const auto maxDelay = (float) (length - 8);
    // For example, 375 ms at 48 kHz gives 18000 samples; the negated test sends NaN, like anything
    // under 2 samples, to 2.
    auto target = (float) (timeMs * 0.001 * rate);
    if (! (target >= 2.0f))
        target = 2.0f;
    if (target > maxDelay)
        target = maxDelay;

    if (smoothedDelay < 0.0f)
        smoothedDelay = target;

    // A one-pole smoother with a 120 ms time constant; at 48 kHz its coefficient is 1 - exp (-1 /
    // 5760), about 0.000174 per sample.
    const auto smoothing = (float) (1.0 - std::exp (-1.0 / (0.12 * rate)));
    const auto m = modeOf (v[mode]);

    auto fb = v[feedback];
    if (onTarget < 0.5f)
        fb = std::min (fb, 0.85f);

    const auto highPassOn = v[lowCut] > 21.0f;
    const auto highPassCoefficient = onePoleCoefficient (v[lowCut], rate);
    const auto lowPassCoefficient = onePoleCoefficient (v[highCut], rate);
    const auto driveOn = v[drive] > 0.05f;
    // driveOn needs more than 0.05 dB, so while drive is applied its gain is above 1 and the
    // division in shape never meets 0.
    const auto driveGain = v[drive] <= -100.0f ? 0.0f : std::pow (10.0f, v[drive] / 20.0f);
    // In Stereo mode the right line reads 12 % further back, for example 20160 samples against
    // 18000.
    const auto rightFactor = m == stereo ? 1.12f : 1.0f;
    const auto wobbleDepth = 0.012f * v[wow];
    const auto wobbleStep = 0.6 / rate;
    const auto widthValue = v[width];
    const auto mixValue = v[mix];

    auto* lineL = lines.getWritePointer (0);
    auto* lineR = lines.getWritePointer (1);

    auto limitDelay = [maxDelay] (float d) noexcept
    { return d < 2.0f ? 2.0f : (d > maxDelay ? maxDelay : d); };

    // The feedback path for one side runs in this order. A high-pass is made by subtracting a
    // one-pole low-pass. Then a one-pole low-pass smooths the signal, and optional tanh drive is
    // divided back by its gain so small signals keep unit level. Then the feedback gain is
    // applied, and above 0.9 feedback a tanh holds the recirculated value within -1 .. 1.
    auto shape = [&] (float x, int side) noexcept
    {
        if (highPassOn)
        {
            highPassState[(size_t) side] += (x - highPassState[(size_t) side]) * highPassCoefficient;
            x -= highPassState[(size_t) side];
        }

        lowPassState[(size_t) side] += (x - lowPassState[(size_t) side]) * lowPassCoefficient;
        x = lowPassState[(size_t) side];

        if (driveOn)
            x = std::tanh (x * driveGain) / driveGain;

        x *= fb;

        if (fb > 0.9f)
            x = std::tanh (x);

        return x;
    };

    for (int i = 0; i < n; ++i)
    {
        const auto step = onTarget - fade;
        fade += step > fadeStep ? fadeStep : (step < -fadeStep ? -fadeStep : step);

        const auto wobble = v[wow] > 0.0f ? 1.0f + (float) std::sin (twoPi * wobblePhase) * wobbleDepth : 1.0f;

        smoothedDelay += (target - smoothedDelay) * smoothing;

        wobblePhase += wobbleStep;
        if (wobblePhase >= 1.0)
            wobblePhase -= 1.0;

        const auto delayL = limitDelay (smoothedDelay * wobble);
        const auto delayR = limitDelay (rightFactor * smoothedDelay * wobble);

        const auto x = readFractional (lineL, length, (double) writeIndex - delayL);
        const auto y = readFractional (lineR, length, (double) writeIndex - delayR);

        float sourceL, sourceR;
        switch (m)
        {
            case pingPong:
                sourceL = y;
                sourceR = x;
                break;
            case mono:
                sourceL = sourceR = 0.5f * (x + y);
                break;
            case stereo:
            default:
                sourceL = x;
                sourceR = y;
                break;
        }

        const auto feedbackL = shape (sourceL, 0);
        const auto feedbackR = shape (sourceR, 1);

        const auto inL = fade * left[i];
        const auto inR = fade * right[i];
        float writeL, writeR;

        // In Ping-Pong only the left line takes input, as a mono sum, and the crossed reads carry
        // it to the other side on each repeat. Mono writes the same sum to both lines.
        switch (m)
        {
            case pingPong:
                writeL = 0.5f * (inL + inR);
                writeR = 0.0f;
                break;
            case mono:
                writeL = writeR = 0.5f * (inL + inR);
                break;
            case stereo:
            default:
                writeL = inL;
                writeR = inR;
                break;
        }

        lineL[writeIndex] = writeL + feedbackL;
        lineR[writeIndex] = writeR + feedbackR;
        writeIndex = (writeIndex + 1) % length;

        // The output uses the raw reads, not the routed ones. A width of 1 gives back x and y
        // unchanged, and 0 gives their mono mid.
        const auto mid = 0.5f * (x + y);
        const auto side = 0.5f * (x - y) * widthValue;
        left[i] += (mid + side) * mixValue;
        right[i] += (mid - side) * mixValue;

        // Counts only while the input is faded out and both reads are below 1e-5; the counter
        // stops at the int maximum instead of overflowing.
        if (fade < 1.0e-4f && std::abs (x) < 1.0e-5f && std::abs (y) < 1.0e-5f)
        {
            if (silentSamples < std::numeric_limits<int>::max())
                ++silentSamples;
        }
        else
        {
            silentSamples = 0;
        }
    }
}
} // namespace kgm
