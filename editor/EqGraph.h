#pragma once

#include "engine/BandFilter.h"
#include "engine/Block.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class KragmoorProcessor;

/** The colour of band 0 .. 7 (other indices are clamped), shared by the equaliser graph and
    the band rows of the equaliser panel. */
[[nodiscard]] juce::Colour bandColour (int band) noexcept;

/** The frequency response of one block's equaliser with its bands as handles to edit.

    A logarithmic axis from 20 Hz to 20 kHz, a gain axis of ±24 dB, one faint curve per
    enabled band, their sum, and a round handle per enabled band: drag it (frequency and, for
    bells and shelves, gain; Shift keeps the gain), wheel it (Q), double-click it (gain back to
    0) or right-click it (type, slope, off); a double-click on empty space switches on the
    first free band there.

    The bands are never copied: every handler and every paint looks the block up in the
    engine's block list by `slot`, and edits go to the engine one band at a time through
    kgm::AmpEngine::setBand, which raises no change message. Message thread only.
*/
class EqGraph : public juce::Component
    , public juce::SettableTooltipClient
{
public:
    /** Keeps the processor; it must outlive the graph. */
    explicit EqGraph (KragmoorProcessor& processor);
    ~EqGraph() override;

    //==============================================================================
    /** Called with the band the graph has just selected. */
    std::function<void (int band)> onSelect;

    /** Called after the graph wrote a band to the engine. */
    std::function<void()> onChange;

    /** The filter types (kgm::EqBandType values) a band may take; empty: every type. */
    std::function<juce::Array<int> (int band)> allowedTypes;

    int slot = -1;        ///< id of the shown block, -1 for none
    int selected = -1;    ///< selected band, -1 for none
    int hovered = -1;     ///< band whose handle is under the mouse
    int dragging = -1;    ///< band being dragged
    int bandCount = 8;    ///< bands 0 .. bandCount - 1 are drawn and edited
    bool editable = true; ///< mouse edits are allowed (hovering always is)

    //==============================================================================
    /** Sets the tooltip in the current interface language. */
    void updateTooltip();

    /** The translated name of a filter type 0 .. 6; empty for any other value. */
    [[nodiscard]] static juce::String bandTypeName (int type);

    /** "80 Hz" below 1000 Hz (whole hertz), "3.50 kHz" below 10 kHz, "12.0 kHz" above. */
    [[nodiscard]] static juce::String formatFrequency (double hertz);

    /** The level in dB of a designed band at `hertz`, for the graph's fixed rate of 48 kHz:
        the product of its sections' responses, floored at -180 dB; 0 dB without sections. */
    [[nodiscard]] static double responseDecibels (const kgm::BandFilter& filter, double hertz) noexcept;

    /** The sample rate at which the curves are designed, whatever the host runs at. */
    static constexpr double curveSampleRate = 48000.0;

    //==============================================================================
    /** The plot area: the bounds less 8 px around, 22 px more on the left for the gain
        labels and 12 px more at the bottom for the frequency labels. */
    [[nodiscard]] juce::Rectangle<float> plotArea() const noexcept;

    /** x of a frequency on the logarithmic 20 Hz .. 20 kHz axis (not clamped). */
    [[nodiscard]] float freqToX (double hertz) const noexcept;

    /** The frequency at x, clamped to 20 Hz .. 20 kHz. */
    [[nodiscard]] double xToFreq (float x) const noexcept;

    /** y of a gain in dB on the ±24 dB axis (not clamped). */
    [[nodiscard]] float gainToY (double decibels) const noexcept;

    /** The gain at y in dB, clamped to ±24 dB. */
    [[nodiscard]] double yToGain (float y) const noexcept;

    /** The centre of a band's handle: its frequency, and its gain for bells and shelves, else
        the 0 dB line. The origin when the block or the band does not exist. */
    [[nodiscard]] juce::Point<float> bandPosition (int band) const;

    /** The enabled band (below bandCount) whose handle centre is nearest and closer than
        12 px; the lower band on a tie; -1 when none. */
    [[nodiscard]] int bandAt (juce::Point<float> position) const;

    /** Whether `allowedTypes` lets the band take the type. */
    [[nodiscard]] bool typeAllowed (int band, int type) const;

    /** Switches on the first band that is off and may take its type at that spot (a cut,
        notch or band-pass becomes a bell when the gain is beyond ±0.5 dB), sets it there,
        selects it and returns it; -1 when no band is free. */
    int addBandAt (double hertz, double decibels);

    /** The right-click menu of a band: its allowed types, the slopes of a cut, "off". */
    [[nodiscard]] juce::PopupMenu bandMenu (int band) const;

    /** Applies an item id of bandMenu() to the band (0, dismissed, does nothing). */
    void applyBandMenuResult (int band, int result);

    /** Opens bandMenu() at the mouse; the choice is applied when it arrives, unless the
        graph is gone by then. */
    void showBandMenu (int band);

    /** Writes one band to the engine, repaints and calls onChange. */
    void commitBand (int band, const kgm::EqBand& settings);

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** @internal */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    /** A copy of the shown block, or nothing: another thread may replace the chain. */
    [[nodiscard]] std::optional<kgm::Block> findBlock() const;
    [[nodiscard]] juce::Point<float> handleCentre (const kgm::EqBand& band) const noexcept;
    [[nodiscard]] bool isShownBand (int band) const noexcept;

    void paintGrid (juce::Graphics&, juce::Rectangle<float> plot) const;
    void paintCurves (juce::Graphics&, const kgm::Block&, juce::Rectangle<float> plot) const;
    void paintHandles (juce::Graphics&, const kgm::Block&) const;
    void paintInfoLine (juce::Graphics&, const kgm::Block&, juce::Rectangle<float> plot) const;

    KragmoorProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqGraph)
};
