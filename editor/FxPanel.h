#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KragmoorProcessor;

/** The controls of the selected delay or reverb block: one row per entry of the block's
    schema (kgm::fxParams), a knob for a number or a box for a choice, each under a label.

    An edit goes straight into the engine's block and its settings record (read by the audio
    thread on its next chunk), then the processor sends a change message so that the rest of
    the window refreshes. The panel paints nothing itself. Message thread only.
*/
class FxPanel : public juce::Component
{
public:
    /** One control row; the panel owns ten for its whole life and shows those in use. */
    struct Row
    {
        juce::Slider slider;      ///< the knob of a number entry
        juce::ComboBox choiceBox; ///< the box of a choice entry
        juce::Label label;
        bool isChoice = false;
    };

    /** Builds the ten rows, all hidden until a delay or reverb block is shown. The processor
        must outlive the panel. */
    explicit FxPanel (KragmoorProcessor&);
    ~FxPanel() override;

    /** Shows the block with this id: rebuilds the rows when its type differs from `kind`
        (no block counts as an equaliser), then fills them from the block. */
    void setBlock (int blockId);

    /** Rebuilds the rows for `kind`: the delay or reverb schema, or no rows for any other
        type. Writes nothing to the engine. */
    void rebuildControls();

    /** Fills the visible controls from the block's stored values without notifying anyone;
        the delay's time knob is enabled only while its sync is free. */
    void refreshValues();

    /** Gives every text of the rows (labels, choices, value texts, tooltips) the current
        interface language; the selected choices stay. */
    void controlHelp();

    /** One edit: stores value `index` (0 .. 9) of the shown block in the engine, refreshes
        the controls and sends the processor's change message. Nothing while the panel fills
        its own controls. */
    void setValue (int index, float value);

    //==============================================================================
    int blockId = -1; ///< the block shown
    int kind = 2;     ///< the kgm::BlockType the rows were built for (2: no rows)
    std::array<Row, 10> rows;
    int rowCount = 0; ///< rows in use: 10 for a delay, 9 for a reverb, else 0

    //==============================================================================
    /** @internal */
    void resized() override;

private:
    [[nodiscard]] bool showsEffect() const noexcept;
    void fillChoices (Row& row, int entryIndex);

    KragmoorProcessor& processor;
    bool updating = false; // set while the panel fills its own controls

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPanel)
};
