#include "editor/PitchDetector.h"

#include "editor/Tunings.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int maxHistory = 7;
constexpr double newNoteCents = 70.0; // a jump this far from the median starts a new history
constexpr double inTuneCents = 3.0;
constexpr double inTuneAfterMs = 500.0;
constexpr double holdVisibleMs = 700.0;
constexpr double minimumConfidence = 0.6;
constexpr double yinThreshold = 0.15;
constexpr double fallbackLimit = 0.35;
constexpr double smoothingOld = 0.55; // weight of the previous deviation for the same target

double centsBetween (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}
} // namespace

int PitchDetector::decimationFactor (double sampleRate) noexcept
{
    // Non-finite or absurd rates cannot be decimated sensibly; they fail later in yin().
    if (! (sampleRate > 0.0) || ! (sampleRate < 1.0e7))
        return 1;

    return std::max (1, (int) std::round (sampleRate / 24000.0));
}

double PitchDetector::targetHz (int midiNote) const noexcept
{
    return a4 * std::pow (2.0, (midiNote - 69) / 12.0);
}

void PitchDetector::reset()
{
    history.clear();
    lastNote = -1;
    lastString = -1;
    inTuneSinceMs = -1.0;
    lastValidMs = -1.0e9;
    result = {};
}

double PitchDetector::median() const
{
    sorted = history;
    std::sort (sorted.begin(), sorted.end());
    return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
}

PitchDetector::Result PitchDetector::fail (float level, double nowMs)
{
    result.detected = false;
    result.inTune = false;
    result.level = level;
    inTuneSinceMs = -1.0;

    if (nowMs - lastValidMs > holdVisibleMs)
    {
        result.visible = false;
        history.clear();
    }

    return result;
}

PitchDetector::Result PitchDetector::process (const float* samples, int count, double sampleRate, double nowMs)
{
    count = samples != nullptr ? std::max (0, count) : 0;

    // 1. Level.
    double sumOfSquares = 0.0;
    for (int i = 0; i < count; ++i)
        sumOfSquares += (double) samples[i] * (double) samples[i];

    const auto level = (float) std::sqrt (sumOfSquares / std::max (1, count));

    if (gate > level)
        return fail (level, nowMs);

    // 2. Decimation to about 24 kHz by averaging.
    const auto factor = decimationFactor (sampleRate);
    const auto m = count / factor;
    work.resize ((size_t) m);

    for (int j = 0; j < m; ++j)
    {
        float sum = 0.0f;
        for (int k = 0; k < factor; ++k)
            sum += samples[j * factor + k];
        work[(size_t) j] = sum / (float) factor;
    }

    // 3. Search range of the tuning.
    const auto& table = tunings();
    const auto& tuning = table[(size_t) std::clamp (tuningIndex, 0, (int) table.size() - 1)];
    double lowHz = 25.0, highHz = 1400.0;

    if (! tuning.notes.empty())
    {
        lowHz = std::max (20.0, 0.7 * targetHz (tuning.notes.front()));
        highHz = std::min (1400.0, 1.6 * targetHz (tuning.notes.back()));
    }

    // 4. Estimate.
    const auto [estimate, confidence] = yin (work.data(), m, sampleRate / factor, lowHz, highHz, yinThreshold);

    if (! (estimate > 0.0) || ! std::isfinite (estimate) || confidence < minimumConfidence)
        return fail (level, nowMs);

    // 5. History: a jump to another note starts afresh, so the new note shows at once.
    lastValidMs = nowMs;

    if (! history.empty() && std::abs (centsBetween (estimate, median())) > newNoteCents)
        history.clear();

    history.push_back (estimate);
    if ((int) history.size() > maxHistory)
        history.erase (history.begin());

    const auto frequency = median();

    // 6. Target: the held string, the nearest string (the lower one on a tie) or semitone.
    int note = 0;
    int stringIndex = -1;
    const auto strings = (int) tuning.notes.size();

    if (strings == 0)
    {
        note = (int) std::round (12.0 * std::log2 (frequency / a4) + 69.0);
    }
    else if (heldString >= 0 && heldString < strings)
    {
        stringIndex = heldString;
    }
    else
    {
        double best = 1.0e9;
        for (int i = 0; i < strings; ++i)
        {
            const auto distance = std::abs (centsBetween (frequency, targetHz (tuning.notes[(size_t) i])));
            if (distance < best)
            {
                best = distance;
                stringIndex = i;
            }
        }
    }

    if (stringIndex >= 0)
        note = tuning.notes[(size_t) stringIndex];

    // 7. Deviation, smoothed while the target stays the same.
    auto cents = centsBetween (frequency, targetHz (note));

    if (note == lastNote && stringIndex == lastString)
        cents = smoothingOld * lastCents + (1.0 - smoothingOld) * cents;
    else
        inTuneSinceMs = -1.0;

    lastCents = cents;
    lastNote = note;
    lastString = stringIndex;

    // 8. In tune once the deviation has stayed within 3 cents for 500 ms.
    bool inTune = false;

    if (std::abs (cents) <= inTuneCents)
    {
        if (inTuneSinceMs < 0.0)
            inTuneSinceMs = nowMs;
        inTune = nowMs - inTuneSinceMs >= inTuneAfterMs;
    }
    else
    {
        inTuneSinceMs = -1.0;
    }

    result = { true, true, frequency, note, stringIndex, cents, inTune, level };
    return result;
}

std::pair<double, double> PitchDetector::yin (const float* x, int n, double sampleRate, double lowHz, double highHz, double threshold)
{
    if (x == nullptr || ! (sampleRate > 0.0) || ! (lowHz > 0.0) || ! (highHz > 0.0))
        return { 0.0, 0.0 };

    // Lags outside the int range cannot be searched; limiting them keeps the casts defined.
    const auto lagLimit = (double) std::max (0, n);
    const auto maxLag = std::min (n / 2, (int) std::min (lagLimit, std::floor (sampleRate / lowHz)));
    const auto minLag = std::max (2, (int) std::min (lagLimit, std::floor (sampleRate / highHz)));

    if (! (maxLag > minLag + 2 && n - maxLag >= 16))
        return { 0.0, 0.0 };

    const auto window = n - maxLag;
    difference.assign ((size_t) maxLag + 2, 0.0);
    normalised.assign ((size_t) maxLag + 2, 1.0);

    // Difference function over a window that keeps x[k + tau] inside the block.
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        double sum = 0.0;
        for (int k = 0; k < window; ++k)
        {
            const auto delta = (double) x[k] - (double) x[k + tau];
            sum += delta * delta;
        }
        difference[(size_t) tau] = sum;
    }

    // Cumulative mean normalised difference.
    double running = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        running += difference[(size_t) tau];
        normalised[(size_t) tau] = running > 0.0 ? difference[(size_t) tau] * tau / running : 1.0;
    }

    // The first dip under the threshold, followed down to its bottom.
    int lag = -1;
    for (int tau = minLag; tau <= maxLag; ++tau)
    {
        if (normalised[(size_t) tau] < threshold)
        {
            lag = tau;
            while (lag + 1 <= maxLag && normalised[(size_t) lag] > normalised[(size_t) lag + 1])
                ++lag;
            break;
        }
    }

    // Otherwise the deepest dip, when it is deep enough.
    if (lag < 0)
    {
        double smallest = 1.0;
        for (int tau = minLag; tau <= maxLag; ++tau)
        {
            if (normalised[(size_t) tau] < smallest)
            {
                smallest = normalised[(size_t) tau];
                lag = tau;
            }
        }

        if (lag < 0 || smallest > fallbackLimit)
            return { 0.0, 0.0 };
    }

    // Parabolic refinement between the neighbouring lags.
    auto period = (double) lag;

    if (lag > 1 && lag < maxLag)
    {
        const auto a = normalised[(size_t) lag - 1];
        const auto b = normalised[(size_t) lag];
        const auto c = normalised[(size_t) lag + 1];
        const auto den = a - 2.0 * b + c;

        if (den != 0.0)
            period += (a - c) * 0.5 / den;
    }

    return { sampleRate / period, 1.0 - normalised[(size_t) lag] };
}
