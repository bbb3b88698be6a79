#pragma once

#include "engine/ChainTypes.h"

#include <array>

namespace kgm
{
/** One equaliser band as the user sets it. A plain value; any thread. */
struct EqBand
{
    bool on = false;
    EqBandType type = EqBandType::bell;
    float freq = 1000.0f; ///< centre or corner frequency in Hz
    float gain = 0.0f;    ///< dB; bells and shelves only
    float q = 0.707f;     ///< quality factor
    int slope = 1;        ///< cut types: 0 .. 5 for 6, 12, 18, 24, 36, 48 dB per octave
};

/** The eight bands of one equaliser. A plain value; any thread. */
struct EqSettings
{
    static constexpr int numBands = 8;

    /** The three knob values of the simple layout. */
    struct SimpleValues
    {
        float bass = 0.0f;
        float mid = 0.0f;
        float treble = 0.0f;
    };

    /** Eight default bands, all off. */
    EqSettings() = default;

    /** The layout of a new equaliser block: a low cut at 80 Hz, six bells from 200 Hz to
        6 kHz and a high cut at 9 kHz, every band off and flat. */
    [[nodiscard]] static EqSettings parametric();

    /** The three-knob layout (gains in dB): a low shelf at 120 Hz, a bell at 650 Hz and a high
        shelf at 3.2 kHz on top of the parametric layout; band 2 stays an unused bell. */
    [[nodiscard]] static EqSettings simple (float bassDb, float midDb, float trebleDb);

    /** The knob values read back: each is its band's gain while that band is on and of the
        simple layout's type, else 0. */
    [[nodiscard]] SimpleValues simpleValues() const noexcept;

    /** The band's gain when it is on and of that type, else 0; 0 for a band outside 0 .. 7. */
    [[nodiscard]] float gainOf (int band, EqBandType type) const noexcept;

    std::array<EqBand, numBands> bands {};
};

/** The starting equaliser of a new block: the parametric layout for an equaliser block, the
    flat simple layout for every other type. */
[[nodiscard]] EqSettings defaultEqFor (BlockType type);
} // namespace kgm
