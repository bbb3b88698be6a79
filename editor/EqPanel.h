#pragma once

#include "editor/EqGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

class KragmoorProcessor;

/** The editor of one block's equaliser: the response graph on the left, the band rows (or the
    three knobs of the simple layout) on the right.

    An equaliser block shows eight parametric bands. An amplifier or cabinet block shows its
    built-in equaliser: a header (on, pre/post, simple/parametric), four bands with a fixed
    role each and an output level, or in the simple layout bass, mid and treble knobs.

    The panel keeps no copy of the bands: refresh() reads the bound block anew, and every edit
    goes straight into the engine on the message thread. Band edits raise no change message;
    only the header of a built-in equaliser calls the engine's change callback. Message thread
    only.
*/
class EqPanel : public juce::Component
{
public:
    /** Keeps the processor; it must outlive the panel. */
    explicit EqPanel (KragmoorProcessor& processor);
    ~EqPanel() override;

    /** Binds the panel to a block id (-1, or an id no block has: none), clears the graph's
        selection and refreshes. */
    void setSlot (int blockId);

    /** Reads the bound block into every control (without notifications) and repaints. */
    void refresh();

    /** Sets every text and tooltip in the current interface language. */
    void retranslate();

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    /** The controls of one band. */
    struct Row
    {
        juce::TextButton onButton;
        juce::ComboBox typeBox;
        juce::ComboBox slopeBox;
        juce::Slider freqSlider;
        juce::Slider gainSlider;
        juce::Slider qSlider;

        /** The six controls, left to right. */
        [[nodiscard]] std::array<juce::Component*, 6> controls() noexcept
        {
            return { &onButton, &typeBox, &slopeBox, &freqSlider, &gainSlider, &qSlider };
        }
    };

    void setupRow (int band);
    void selectBand (int band);
    void applyRow (int band);
    void applyHeader();
    void setSimpleMode (bool on);
    void applyKnobs();
    void fillTypeBox (int band);
    void layoutHeader (int width, int height);
    void layoutKnobs (int leftWidth, int rightWidth, int top, int rest);
    void layoutRows (int leftWidth, int rightWidth, int top, int rest);

    [[nodiscard]] static juce::Array<int> builtInTypes (int band);
    /** A copy of the shown block, or nothing: another thread may replace the chain. */
    [[nodiscard]] std::optional<kgm::Block> findBlock() const;
    [[nodiscard]] int shownRows() const noexcept;
    [[nodiscard]] std::array<juce::Component*, 7> headerControls() noexcept;

    KragmoorProcessor& processor;

    EqGraph graph;
    std::array<Row, kgm::EqSettings::numBands> rows;
    juce::TextButton resetButton;
    int slot = -1;
    bool updating = false;
    bool builtInEq = false;
    bool simple = true;
    juce::TextButton eqOnButton;
    juce::TextButton preButton;
    juce::TextButton postButton;
    juce::TextButton simpleButton;
    juce::TextButton parametricButton;
    juce::Slider levelSlider;
    juce::Label levelLabel;
    std::array<juce::Slider, 3> knobs;
    std::array<juce::Label, 3> knobLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPanel)
};
