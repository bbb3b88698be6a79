/*
 * Builds the two starting equaliser layouts and reads the simple layout's knob values back.
 * simple() rewrites bands 0 .. 3 of the parametric layout, so bands 4 .. 7 keep its bells and high
 * cut, switched off.
 */
#include "engine/EqSettings.h"

namespace kgm
{
namespace
{
// Only type, frequency and Q are set; on, gain and slope keep EqBand's defaults, so every band
// starts off and at 0 dB.
EqBand makeBand (EqBandType type, float freq, float q)
{
    EqBand band;
    band.type = type;
    band.freq = freq;
    band.q = q;
    return band;
}
} // namespace

EqSettings EqSettings::parametric()
{
    EqSettings eq;
    eq.bands = { makeBand (EqBandType::lowCut, 80.0f, 0.707f),
                 makeBand (EqBandType::bell, 200.0f, 0.9f),
                 makeBand (EqBandType::bell, 500.0f, 0.9f),
                 makeBand (EqBandType::bell, 1000.0f, 0.9f),
                 makeBand (EqBandType::bell, 2000.0f, 0.9f),
                 makeBand (EqBandType::bell, 3500.0f, 0.9f),
                 makeBand (EqBandType::bell, 6000.0f, 0.9f),
                 makeBand (EqBandType::highCut, 9000.0f, 0.707f) };
    return eq;
}

EqSettings EqSettings::simple (float bassDb, float midDb, float trebleDb)
{
    auto eq = parametric();

    auto set = [&eq] (int index, bool on, EqBandType type, float freq, float gain, float q)
    {
        auto& band = eq.bands[(size_t) index];
        band.on = on;
        band.type = type;
        band.freq = freq;
        band.gain = gain;
        band.q = q;
    };

    set (0, true, EqBandType::lowShelf, 120.0f, bassDb, 0.707f);
    set (1, true, EqBandType::bell, 650.0f, midDb, 0.7f);
    // Band 2 is switched off and flattened, and simpleValues() never reads it.
    set (2, false, EqBandType::bell, 2000.0f, 0.0f, 1.0f);
    set (3, true, EqBandType::highShelf, 3200.0f, trebleDb, 0.707f);
    return eq;
}

EqSettings::SimpleValues EqSettings::simpleValues() const noexcept
{
    // Bands 0, 1 and 3 match the order in simple(). A knob band that was switched off, or changed
    // to another type, reads as 0 dB; a bass band turned into a bell, for example, returns 0.
    return { gainOf (0, EqBandType::lowShelf),
             gainOf (1, EqBandType::bell),
             gainOf (3, EqBandType::highShelf) };
}

float EqSettings::gainOf (int band, EqBandType type) const noexcept
{
    if (band < 0 || band >= numBands)
        return 0.0f;

    const auto& b = bands[(size_t) band];
    return b.on && b.type == type ? b.gain : 0.0f;
}

EqSettings defaultEqFor (BlockType type)
{
    return type == BlockType::eq ? EqSettings::parametric() : EqSettings::simple (0.0f, 0.0f, 0.0f);
}
} // namespace kgm
