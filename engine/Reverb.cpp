/*
 * Adds a stereo reverb tail in place without touching the dry signal. The input is faded toward
 * onTarget, predelayed, summed to mono and passed through four allpass diffusers in series. It
 * then feeds eight damped delay lines whose outputs are mixed by a Hadamard transform and written
 * back with a per-line decay gain. prepare() must run first to size the buffers, or process()
 * returns at once; reset() clears all delay and filter state. The wet pair comes from
 * alternating-sign sums of the line outputs, filtered, widened, mixed and watched for silence.
 */
#include "engine/Reverb.h"

#include "engine/FxMath.h"

#include <cmath>
#include <limits>

namespace kgm
{
namespace
{
// The input fade moves at most 1/480 per sample, so a full swing between 0 and 1 takes 480
// samples.
constexpr float fadeStep = 1.0f / 480.0f;
// The unnormalised transform in process() scales a vector's length by sqrt (8); multiplying by
// this restores it before the decay gain is applied.
constexpr float hadamardNorm = 0.35355338f; // 1 / sqrt (8): keeps the mixing matrix orthogonal

// The reverb schema's defaults (kgm::fxParams) as plain numbers, so the audio thread never
// builds the schema.
constexpr std::array<float, 10> defaults { 1.0f, 0.55f, 2.0f, 10.0f, 0.45f, 100.0f, 8000.0f, 1.0f, 0.25f, 0.0f };

struct RoomType
{
    std::array<float, Reverb::numLines> lineMs;
    float diffuserScale;
    float diffusion;
};

// Indexed by typeOf(): per-line delays in ms before sizeFactor, the scale of the diffuser delays,
// and the allpass coefficient g.
constexpr std::array<RoomType, 3> roomTypes { {
    { { 12.7f, 15.1f, 16.9f, 18.7f, 21.3f, 23.9f, 26.1f, 29.3f }, 0.7f, 0.5f },  // Raum
    { { 31.7f, 37.9f, 41.3f, 45.1f, 53.9f, 59.3f, 67.1f, 73.7f }, 1.0f, 0.62f }, // Halle
    { { 9.7f, 12.3f, 14.9f, 17.1f, 20.3f, 23.9f, 27.1f, 31.3f }, 0.6f, 0.75f },  // Platte
} };

constexpr std::array<float, Reverb::numDiffusers> diffuserMs { 4.7f, 3.6f, 12.7f, 9.3f };

// Calls setSize only when the shape differs, so preparing again at the same rate keeps the
// existing memory.
void resizeKeeping (juce::AudioBuffer<float>& buffer, int channels, int length)
{
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != length)
        buffer.setSize (channels, length);
}
} // namespace

int Reverb::typeOf (float value) noexcept
{
    // NaN fails the test below and selects 0; for example 2.5 gives 2, -0.4 gives 0 and 7 is
    // limited to 2.
    const auto r = std::nearbyint (value);
    if (! (r >= 0.0f))
        return 0;
    return r > 2.0f ? 2 : (int) r;
}

void Reverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    resizeKeeping (lines, numLines, 8 + (int) std::floor (0.16 * sampleRate));
    resizeKeeping (predelayLine, 2, 8 + (int) std::floor (0.3 * sampleRate));
    resizeKeeping (diffusers, numDiffusers, 8 + (int) std::floor (0.02 * sampleRate));
    reset();
}

void Reverb::reset() noexcept
{
    lines.clear();
    predelayLine.clear();
    diffusers.clear();
    lineWrite = {};
    smoothedLength = {};
    dampingState = {};
    diffuserWrite = {};
    predelayWrite = 0;
    highPassState = {};
    lowPassState = {};
    silentSamples = 0;
}

void Reverb::process (float* left, float* right, int n, const float* values, float onTarget) noexcept
{
    const auto lineLength = lines.getNumSamples();
    const auto predelayLength = predelayLine.getNumSamples();
    const auto diffuserLength = diffusers.getNumSamples();

    // Before prepare() the buffers are empty, so this leaves the audio untouched.
    if (lineLength <= 8 || predelayLength <= 8 || diffuserLength <= 8)
        return;

    std::array<float, 10> v {};
    // Each non-finite value falls back to the default at the same index.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = std::isfinite (values[i]) ? values[i] : defaults[i];

    const auto rate = sampleRate;
    const auto& room = roomTypes[(size_t) typeOf (v[type])];
    // The default size of 0.55 gives 0.55 * 1.3 + 0.35 = 1.065.
    const auto sizeFactor = v[size] * 1.3f + 0.35f;
    const auto decaySeconds = std::max (v[decay], 0.1f);
    const auto g = room.diffusion;

    const auto highPassOn = v[lowCut] > 21.0f;
    const auto highPassCoefficient = onePoleCoefficient (v[lowCut], rate);
    const auto lowPassCoefficient = onePoleCoefficient (v[highCut], rate);

    auto predelaySamples = (double) v[predelay] * 0.001 * rate;
    const auto predelayMax = predelayLength - 2;
    // NaN or non-positive predelay gives 0; otherwise it is truncated and capped at predelayLength
    // - 2, e.g. 100 ms at 48 kHz gives 4800 samples.
    const auto k = ! (predelaySamples > 0.0) ? 0 : (predelaySamples >= predelayMax ? predelayMax : (int) predelaySamples);

    std::array<float, numLines> lineGain {};

    for (size_t line = 0; line < (size_t) numLines; ++line)
    {
        auto target = (float) (room.lineMs[line] * sizeFactor * 0.001 * rate);
        if (! (target >= 8.0f))
            target = 8.0f;
        // Keeps four samples of headroom, so even a large size cannot read past the line.
        if (target > (float) (lineLength - 4))
            target = (float) (lineLength - 4);

        // The lengths glide a quarter of the way per call, so a change of size or type sweeps.
        if (smoothedLength[line] > 0.0f)
            smoothedLength[line] += (target - smoothedLength[line]) * 0.25f;
        else
            smoothedLength[line] = target;

        // Sets a 60 dB decay over decaySeconds: for a 4800-sample line at 48 kHz with 2 s decay,
        // 10^(-0.15) ≈ 0.708 per pass.
        lineGain[line] = (float) std::pow (10.0, -3.0 * smoothedLength[line] / (rate * decaySeconds));
    }

    std::array<int, numDiffusers> diffuserDelay {};

    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
    {
        // For Halle at 48 kHz the first diffuser gets 4.7 ms, 225 samples; it is kept within 1 ..
        // diffuserLength - 2.
        auto d = (int) (room.diffuserScale * diffuserMs[j] * 0.001 * rate);
        d = std::max (d, 1);
        diffuserDelay[j] = std::min (d, diffuserLength - 2);
    }

    // Damping 0 gives coefficient 1, no filtering; damping 1 gives 0.15, the strongest one-pole
    // low-pass on each line's output.
    const auto dampingCoefficient = 1.0f - 0.85f * v[damping];
    const auto widthValue = v[width];
    const auto mixValue = v[mix];

    auto* predelayL = predelayLine.getWritePointer (0);
    auto* predelayR = predelayLine.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        const auto step = onTarget - fade;
        fade += step > fadeStep ? fadeStep : (step < -fadeStep ? -fadeStep : step);

        // Predelay: write, then read K samples before the sample just written.
        const auto written = predelayWrite;
        predelayL[written] = fade * left[i];
        predelayR[written] = fade * right[i];
        predelayWrite = (predelayWrite + 1) % predelayLength;

        // With k = 0 this reads the sample just written, so there is no delay.
        const auto readAt = (written - k + predelayLength) % predelayLength;
        auto x = 0.5f * (predelayL[readAt] + predelayR[readAt]);

        for (int j = 0; j < numDiffusers; ++j)
        {
            auto* buffer = diffusers.getWritePointer (j);
            auto& w = diffuserWrite[(size_t) j];
            const auto r = buffer[(w - diffuserDelay[(size_t) j] + diffuserLength) % diffuserLength];
            // Schroeder allpass: output is the delayed value minus g times the input, and the
            // stored value is input plus g times output.
            const auto y = r - g * x;
            buffer[w] = x + g * y;
            w = (w + 1) % diffuserLength;
            x = y;
        }

        const auto u = x;
        std::array<float, numLines> z {};

        for (int line = 0; line < numLines; ++line)
        {
            const auto* buffer = lines.getReadPointer (line);
            // Reads smoothedLength samples behind the line's write position, with fractional
            // delays interpolated.
            const auto read = readFractional (buffer, lineLength, (double) lineWrite[(size_t) line] - smoothedLength[(size_t) line]);
            auto& state = dampingState[(size_t) line];
            state += (read - state) * dampingCoefficient;
            z[(size_t) line] = state;
        }

        // Unnormalised Walsh-Hadamard transform in natural order.
        auto h = z;
        // Butterflies over spans 1, 2 and 4 turn z into the 8-point Hadamard product in three
        // passes.
        for (int span = 1; span < numLines; span *= 2)
            for (int start = 0; start < numLines; start += 2 * span)
                for (int a = start; a < start + span; ++a)
                {
                    const auto p = h[(size_t) a];
                    const auto q = h[(size_t) (a + span)];
                    h[(size_t) a] = p + q;
                    h[(size_t) (a + span)] = p - q;
                }

        for (int line = 0; line < numLines; ++line)
        {
            auto* buffer = lines.getWritePointer (line);
            auto& w = lineWrite[(size_t) line];
            // The diffused input enters even lines with a positive sign and odd lines with a
            // negative one.
            const auto injection = (line % 2 == 0) ? 0.5f * u : -0.5f * u;
            buffer[w] = h[(size_t) line] * hadamardNorm * lineGain[(size_t) line] + injection;
            w = (w + 1) % lineLength;
        }

        // The left wet signal uses the even lines and the right the odd lines, each with
        // alternating signs.
        std::array<float, 2> wet { 0.5f * (z[0] - z[2] + z[4] - z[6]),
                                   0.5f * (z[1] - z[3] + z[5] - z[7]) };

        for (size_t side = 0; side < 2; ++side)
        {
            auto s = wet[side];

            // At or below 21 Hz the high-pass is skipped and its state stays as it was.
            if (highPassOn)
            {
                highPassState[side] += (s - highPassState[side]) * highPassCoefficient;
                s -= highPassState[side];
            }

            lowPassState[side] += (s - lowPassState[side]) * lowPassCoefficient;
        }

        const auto wetL = lowPassState[0];
        const auto wetR = lowPassState[1];
        const auto mid = 0.5f * (wetL + wetR);
        // Width 1 keeps the stereo image, 0 collapses it to mono.
        const auto sideSignal = 0.5f * (wetL - wetR) * widthValue;
        left[i] += (mid + sideSignal) * mixValue;
        right[i] += (mid - sideSignal) * mixValue;

        // A sample counts as silent only once the input fade is near zero and both wet outputs are
        // below 1e-5; the count saturates at the int maximum and resets on any sound.
        if (fade < 1.0e-4f && std::abs (wetL) < 1.0e-5f && std::abs (wetR) < 1.0e-5f)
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
