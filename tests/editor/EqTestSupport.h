#pragma once

#include "engine/BandFilter.h"
#include "processor/KragmoorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <complex>

namespace kgmtest
{
/** A mouse event at `position` in `component`, as the main mouse source would deliver it. */
inline juce::MouseEvent mouseEventAt (juce::Component& component,
                                      juce::Point<float> position,
                                      juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                      int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             clicks,
             false };
}

/** The block with `id` in the processor's engine; fails the test when there is none. */
inline kgm::Block blockWithId (const KragmoorProcessor& processor, int id)
{
    if (const auto block = processor.engine.getBlock (id))
        return *block;

    throw std::runtime_error ("no block with that id");
}

/** The response of one band in dB at `hertz` and 48 kHz, worked out from the textbook analog
    prototypes of each filter type, with the bilinear transform's frequency warping (s is
    j tan (pi f / fs) / tan (pi f0 / fs)). It shares nothing with the filter design but the
    conventions: shelves have their half-gain point at f0, a cut is a Butterworth filter of
    order 1, 2, 3, 4, 6 or 8 whose sharpest pole pair's Q is scaled by Q / 0.7071. */
inline double analyticResponseDecibels (const kgm::EqBand& band, double hertz)
{
    constexpr double fs = 48000.0;
    const auto pi = juce::MathConstants<double>::pi;
    const auto w0 = std::tan (pi * (double) band.freq / fs);
    const std::complex<double> s { 0.0, std::tan (pi * hertz / fs) / w0 };
    const auto a = std::pow (10.0, (double) band.gain / 40.0);
    const auto q = (double) band.q;
    const auto sqrtA = std::sqrt (a);

    std::complex<double> h { 1.0, 0.0 };

    switch (band.type)
    {
        case kgm::EqBandType::bell:
            h = (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
            break;
        case kgm::EqBandType::lowShelf:
            h = a * (s * s + (sqrtA / q) * s + a) / (a * s * s + (sqrtA / q) * s + 1.0);
            break;
        case kgm::EqBandType::highShelf:
            h = a * (a * s * s + (sqrtA / q) * s + 1.0) / (s * s + (sqrtA / q) * s + a);
            break;
        case kgm::EqBandType::notch:
            h = (s * s + 1.0) / (s * s + s / q + 1.0);
            break;
        case kgm::EqBandType::bandPass:
            h = (s / q) / (s * s + s / q + 1.0);
            break;
        case kgm::EqBandType::lowCut:
        case kgm::EqBandType::highCut:
        {
            const int orders[] = { 1, 2, 3, 4, 6, 8 };
            const auto order = orders[juce::jlimit (0, 5, band.slope)];
            const auto highPass = band.type == kgm::EqBandType::lowCut;
            const auto pairs = order / 2;

            if (order % 2 != 0)
                h *= (highPass ? s : std::complex<double> { 1.0, 0.0 }) / (s + 1.0);

            // Butterworth poles lie at angles (N + 1 - 2k) pi / 2N from the negative real
            // axis; the pairs k = pairs .. 1 come in ascending Q, so k = 1 is the sharpest.
            for (int k = pairs; k >= 1; --k)
            {
                auto sectionQ = 1.0 / (2.0 * std::cos ((order + 1.0 - 2.0 * k) * pi / (2.0 * order)));
                if (k == 1)
                    sectionQ *= q / std::sqrt (0.5);

                const auto denominator = s * s + s / sectionQ + 1.0;
                h *= (highPass ? s * s : std::complex<double> { 1.0, 0.0 }) / denominator;
            }
            break;
        }
    }

    return 20.0 * std::log10 (std::abs (h));
}
} // namespace kgmtest
