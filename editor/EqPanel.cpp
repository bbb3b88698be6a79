/*
 * Edits one block's equaliser: a graph on the left, one row of controls per band on the right,
 * and, for amp and cab blocks only, a header (on, pre/post, simple/parametric, level) with four
 * bands of fixed types and an optional three-knob mode. setSlot chooses the block and the mode.
 * Every control writes straight to the engine through applyRow, applyHeader, applyKnobs or
 * setSimpleMode. refresh then reads the block back and sets each control without notification,
 * with `updating` raised so that nothing it touches is written back. The graph's onChange runs
 * refresh, so its edits show up in the rows, and onSelect highlights a row.
 */
#include "editor/EqPanel.h"

#include "editor/UiFont.h"
#include "processor/KragmoorProcessor.h"
#include "processor/StateValues.h"
#include "services/Translation.h"

#include <cmath>

namespace
{
// Rows shown for an amp or cab block: one low band, two mid bands and one high band (see
// builtInTypes).
constexpr int builtInBands = 4;
// Alpha for the controls of a band that is off, and for the graph, knobs and level when the
// block's EQ is off.
constexpr float dimmedAlpha = 0.45f;

// A band row, left to right. The band number's column is wide enough for the heading "BANDA",
// each bar for "+24.0 dB" and the heading "GANANCIA" above it, each with a blank after it (see
// headingFont()); the type box holds the longest type name. The slope box takes the rest, at
// least `slopeReserve` less the three gaps.
constexpr int onButtonWidth = 50;
constexpr int typeBoxWidth = 148;
constexpr int rowGap = 6;
constexpr int barWidth = 74;
constexpr int slopeReserve = 122;
// 50 + 6 + 148 + 6 + 3 × 74 + 122 = 554 px, the smallest right column resized() gives the rows. At
// that width the three bars get (344 - 122) / 3 = 74 px each and the slope box 122 - 18 = 104 px.
constexpr int rowsWidth = onButtonWidth + rowGap + typeBoxWidth + rowGap + 3 * barWidth + slopeReserve;

juce::Font headingFont()
{
    return uiFont (10.5f, juce::Font::bold).withExtraKerningFactor (0.2f);
}

/** The room kept free between a column heading and the next one: a blank as the headings'
    font sets it, its advance and the letter spacing after the heading's last letter. Closer,
    two headings read as one ("GANANCIA Q"); a heading too long for its room is cut short. */
int headingGap()
{
    const auto font = headingFont();
    // Rounded up so the gap is never narrower than the blank plus the kerning that follows the
    // heading's last letter.
    return juce::roundToInt (std::ceil (font.getStringWidthFloat (" ") + font.getExtraKerningFactor() * font.getHeight()));
}

const juce::Colour headingColour { 0xff8fd0ff };
// Text colour on a lit band button, whose fill is the band's colour.
const juce::Colour onTextColour { 0xff061430 };

// Only these types use a gain; refresh disables the gain bar for the rest.
bool hasGain (kgm::EqBandType type) noexcept
{
    return type == kgm::EqBandType::bell || type == kgm::EqBandType::lowShelf || type == kgm::EqBandType::highShelf;
}

// Only the cuts use a slope; refresh disables the slope box for every other type.
bool isCut (kgm::EqBandType type) noexcept
{
    return type == kgm::EqBandType::lowCut || type == kgm::EqBandType::highCut;
}

// Amp and cab blocks get the built-in layout: the header, four rows, the types of builtInTypes and
// the simple mode.
bool isBuiltIn (kgm::BlockType type) noexcept
{
    return type == kgm::BlockType::amp || type == kgm::BlockType::cab;
}

/** "+3.5 dB", "0.0 dB", "-6.0 dB": the sign only beyond the value's own rounding. */
juce::String decibelText (double value)
{
    // juce::String (value, 1) does the rounding. 3.46 gives "+3.5 dB" and 0.03 gives "0.0 dB" with
    // no sign. Negative values bring their own minus.
    return (value > 0.05 ? "+" : "") + juce::String (value, 1) + " dB";
}

/** The number at the start of a typed text, after blanks and a leading "+". */
juce::String leadingNumber (const juce::String& text)
{
    // Leading plus signs are removed one at a time, with any blanks after them, so "+ 2.5k"
    // becomes "2.5k" and then "2.5".
    auto t = text.trim();
    while (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();

    // Stops at the first character outside digits, point, comma and minus, which drops the unit.
    return t.initialSectionContainingOnly ("0123456789.,-");
}

/** Reads a typed frequency as shown ("3.50 kHz", "2.5k", "80 Hz", "800"). */
double frequencyFromText (const juce::String& text)
{
    const auto number = leadingNumber (text);
    // The unit is whatever follows the number. For "2.5k" that is "k", giving 2500. For "80 Hz" it
    // is "Hz", giving 80.
    const auto unit = text.trim().fromFirstOccurrenceOf (number, false, false).trimStart();
    const auto value = number.getDoubleValue();
    return unit.startsWithIgnoreCase ("k") ? value * 1000.0 : value;
}

/** Reads a typed Q as shown ("Q 0.71") or as a bare number. */
double qFromText (const juce::String& text)
{
    auto t = text.trim();
    // Drops a leading "q" or "Q", so "Q 0.71" becomes " 0.71"; leadingNumber then trims it and
    // reads 0.71.
    if (t.startsWithIgnoreCase ("q"))
        t = t.substring (1);

    return leadingNumber (t).getDoubleValue();
}

/** A rotary knob with its value box below: -24 .. +24 dB in steps of 0.1, double-click to 0. */
void setupDecibelKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // A 270° sweep from 1.25π to 2.75π that stops at both ends instead of wrapping around.
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    // The value box under the knob is 80 × 18 px and can be typed into.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 18);
    knob.setRange (StateValues::eqLevel.minimum, StateValues::eqLevel.maximum, 0.1);
    knob.setDoubleClickReturnValue (true, 0.0);
    knob.textFromValueFunction = decibelText;
    // Calling updateText again makes the box show decibelText's format from the start.
    knob.updateText(); // the box was filled before the text function was set
}

void setupKnobLabel (juce::Label& label)
{
    label.setFont (uiFont (12.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
}

/** A bar whose value text sits inside it and can be typed over. */
void setupBar (juce::Slider& bar, double minimum, double maximum, double midPoint, double doubleClickValue)
{
    bar.setSliderStyle (juce::Slider::LinearBar);
    // A text box of zero size puts the value text inside the bar itself, where it can be typed
    // over.
    bar.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 0, 0);
    // Interval 0: the bar moves continuously; the text functions set the shown precision.
    bar.setRange (minimum, maximum, 0.0);
    // With a skew, the midpoint sits at the centre of the bar (1 kHz for frequency, Q 1 for Q).
    // The guard skips skewing when the midpoint is not above the minimum.
    if (midPoint > minimum)
        bar.setSkewFactorFromMidPoint (midPoint);
    bar.setDoubleClickReturnValue (true, doubleClickValue);
}

// Sets a value without running onValueChange; refresh uses it to mirror the block without writing
// back to the engine.
void setValueQuietly (juce::Slider& slider, double value)
{
    slider.setValue (value, juce::dontSendNotification);
}
} // namespace

//==============================================================================
EqPanel::EqPanel (KragmoorProcessor& processorToUse)
    : processor (processorToUse)
    , graph (processorToUse)
{
    graph.setComponentID ("graph");
    addAndMakeVisible (graph);
    // A band picked on the graph gets its row highlighted (see paint).
    graph.onSelect = [this] (int band)
    { selectBand (band); };
    // Graph edits go to the engine directly, so the rows are re-read to show them.
    graph.onChange = [this]
    { refresh(); };

    // The rows must exist before retranslate, which refills their slope and type boxes.
    for (int i = 0; i < (int) rows.size(); ++i)
        setupRow (i);

    eqOnButton.setClickingTogglesState (true);
    eqOnButton.onClick = [this]
    { applyHeader(); };

    preButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    postButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    simpleButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    parametricButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    // applyHeader reads only postButton, so clearing it here means "pre"; refresh then sets both
    // buttons from the block.
    preButton.onClick = [this]
    {
        postButton.setToggleState (false, juce::dontSendNotification);
        applyHeader();
    };
    postButton.onClick = [this]
    {
        postButton.setToggleState (true, juce::dontSendNotification);
        applyHeader();
    };
    simpleButton.onClick = [this]
    { setSimpleMode (true); };
    parametricButton.onClick = [this]
    { setSimpleMode (false); };

    // The header controls start hidden; refresh shows them only for amp and cab blocks.
    const std::array<std::pair<juce::TextButton*, const char*>, 5> header { { { &eqOnButton, "eqOn" },
                                                                              { &preButton, "pre" },
                                                                              { &postButton, "post" },
                                                                              { &simpleButton, "simple" },
                                                                              { &parametricButton, "parametric" } } };
    for (const auto& [button, id] : header)
    {
        button->setComponentID (id);
        addChildComponent (*button);
    }

    setupDecibelKnob (levelSlider);
    levelSlider.onValueChange = [this]
    { applyHeader(); };
    levelSlider.setComponentID ("level");
    addChildComponent (levelSlider);

    setupKnobLabel (levelLabel);
    levelLabel.setComponentID ("levelLabel");
    addChildComponent (levelLabel);

    // Three knobs for bass, mid and treble, shown only in simple mode; each change rebuilds the
    // whole equaliser through applyKnobs.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        setupDecibelKnob (knobs[i]);
        knobs[i].onValueChange = [this]
        { applyKnobs(); };
        knobs[i].setComponentID ("knob" + juce::String ((int) i));
        addChildComponent (knobs[i]);

        setupKnobLabel (knobLabels[i]);
        knobLabels[i].setComponentID ("knobLabel" + juce::String ((int) i));
        addChildComponent (knobLabels[i]);
    }

    // Sets every text and tooltip and fills the slope boxes, which setupRow leaves empty.
    retranslate();

    // Calls refresh explicitly, because the reset does not go through the graph's onChange.
    resetButton.onClick = [this]
    {
        processor.engine.resetControls (slot);
        refresh();
    };
    resetButton.setComponentID ("reset");
    addAndMakeVisible (resetButton);
}

EqPanel::~EqPanel() = default;

void EqPanel::setupRow (int band)
{
    auto& row = rows[(size_t) band];
    // The parametric preset's settings for this band; double-clicking the frequency or Q bar
    // returns to them.
    const auto defaults = kgm::EqSettings::parametric().bands[(size_t) band];
    const auto suffix = juce::String (band);

    // Rows are numbered from 1 on screen, bands from 0 in code.
    row.onButton.setButtonText (juce::String (band + 1));
    row.onButton.setClickingTogglesState (true);
    // A lit button takes the band's colour, the same one the graph uses for that band's curve and
    // handle.
    row.onButton.setColour (juce::TextButton::buttonOnColourId, bandColour (band));
    row.onButton.setColour (juce::TextButton::textColourOnId, onTextColour);
    // Selecting first means the highlight follows the row being edited, before the write and
    // refresh.
    row.onButton.onClick = [this, band]
    {
        selectBand (band);
        applyRow (band);
    };

    row.typeBox.setScrollWheelEnabled (true);
    row.typeBox.onChange = [this, band]
    {
        selectBand (band);
        applyRow (band);
    };
    fillTypeBox (band);

    row.slopeBox.setScrollWheelEnabled (true);
    // Unlike the type box, changing the slope writes the band without selecting it.
    row.slopeBox.onChange = [this, band]
    { applyRow (band); };

    setupBar (row.freqSlider, StateValues::bandFrequency.minimum, StateValues::bandFrequency.maximum, 1000.0, (double) defaults.freq);
    // The frequency bar reads exactly like the graph, and frequencyFromText parses that same
    // format back ("3.50 kHz" gives 3500).
    row.freqSlider.textFromValueFunction = [] (double hertz)
    { return EqGraph::formatFrequency (hertz); };
    row.freqSlider.valueFromTextFunction = frequencyFromText;

    // The gain bar's double-click always returns to 0 dB, whatever the preset holds.
    setupBar (row.gainSlider, StateValues::bandGain.minimum, StateValues::bandGain.maximum, 0.0, 0.0);
    row.gainSlider.textFromValueFunction = decibelText;

    setupBar (row.qSlider, StateValues::bandQ.minimum, StateValues::bandQ.maximum, 1.0, (double) defaults.q);
    row.qSlider.textFromValueFunction = [] (double q)
    { return "Q " + juce::String (q, 2); };
    row.qSlider.valueFromTextFunction = qFromText;

    for (auto* slider : { &row.freqSlider, &row.gainSlider, &row.qSlider })
    {
        slider->updateText(); // the bar's text was filled before its text function was set
        slider->onValueChange = [this, band]
        { applyRow (band); };
        // Grabbing any bar selects its band, so the highlight moves before the value changes.
        slider->onDragStart = [this, band]
        { selectBand (band); };
    }

    row.onButton.setComponentID ("on" + suffix);
    row.typeBox.setComponentID ("type" + suffix);
    row.slopeBox.setComponentID ("slope" + suffix);
    row.freqSlider.setComponentID ("freq" + suffix);
    row.gainSlider.setComponentID ("gain" + suffix);
    row.qSlider.setComponentID ("q" + suffix);

    // All of a row's controls are added, and refresh shows or hides them as one group.
    for (auto* control : row.controls())
        addAndMakeVisible (control);
}

//==============================================================================
juce::Array<int> EqPanel::builtInTypes (int band)
{
    // Band 0 may be a low cut or a low shelf.
    if (band == 0)
        return { (int) kgm::EqBandType::lowCut, (int) kgm::EqBandType::lowShelf };

    // Band 3 may be a high cut or a high shelf; every other band is a bell.
    if (band == 3)
        return { (int) kgm::EqBandType::highCut, (int) kgm::EqBandType::highShelf };

    return { (int) kgm::EqBandType::bell };
}

std::optional<kgm::Block> EqPanel::findBlock() const
{
    return processor.engine.getBlock (slot);
}

int EqPanel::shownRows() const noexcept
{
    // 4 rows for an amp or cab block, otherwise all kgm::EqSettings::numBands.
    return builtInEq ? builtInBands : kgm::EqSettings::numBands;
}

std::array<juce::Component*, 7> EqPanel::headerControls() noexcept
{
    // The seven controls shown only for built-in EQ. The level knob and its label are among them:
    // they sit in the fourth knob column in simple mode and under the rows otherwise.
    return { &eqOnButton, &preButton, &postButton, &simpleButton, &parametricButton, &levelSlider, &levelLabel };
}

void EqPanel::fillTypeBox (int band)
{
    auto& box = rows[(size_t) band].typeBox;
    // The selection is kept across clear() so that refilling (for a new language or a new block
    // kind) leaves the shown type in place.
    const auto selectedId = box.getSelectedId();
    const auto allowed = builtInTypes (band);

    box.clear (juce::dontSendNotification);

    // Item ids are type + 1, because a ComboBox id of 0 means nothing is selected; applyRow and
    // refresh convert with the same offset. Types with no name are left out.
    for (int type = 0; type <= (int) kgm::EqBandType::bandPass; ++type)
        if (! builtInEq || allowed.contains (type))
            if (const auto name = EqGraph::bandTypeName (type); name.isNotEmpty())
                box.addItem (name, type + 1);

    box.setSelectedId (selectedId, juce::dontSendNotification);
}

//==============================================================================
void EqPanel::setSlot (int blockId)
{
    slot = blockId;

    const auto block = findBlock();
    const auto built = block.has_value() && isBuiltIn (block->type);

    // The boxes are refilled only when the block kind changes, because only then do the allowed
    // types change.
    if (built != builtInEq)
    {
        builtInEq = built;
        for (int i = 0; i < (int) rows.size(); ++i)
            fillTypeBox (i);
    }

    graph.bandCount = shownRows();
    // Passing nullptr leaves the graph free to offer every type, matching the full type boxes of
    // other blocks.
    graph.allowedTypes = builtInEq ? std::function<juce::Array<int> (int)> (&EqPanel::builtInTypes) : nullptr;
    // The selection is cleared because a band index from the previous block means nothing for the
    // new one.
    graph.selected = -1;
    graph.slot = blockId;
    graph.repaint();

    // refresh runs before resized because the layout depends on `simple`, which refresh updates.
    // resized is called anyway because a change in builtInEq alone moves the header and the rows.
    refresh();
    resized();
}

void EqPanel::selectBand (int band)
{
    graph.selected = band;
    graph.repaint();
    // The panel is repainted as well, since it draws the selected row's highlight.
    repaint();
}

void EqPanel::applyRow (int band)
{
    // Set by refresh while it copies the block into the controls; without this guard those copies
    // would be written back as edits.
    if (updating)
        return;

    const auto block = findBlock();
    if (! block.has_value() || band < 0 || band >= (int) rows.size())
        return;

    const auto& row = rows[(size_t) band];
    auto settings = block->eq.bands[(size_t) band]; // keeps the fields the row does not show

    settings.on = row.onButton.getToggleState();
    // Both ids are converted back to 0-based values and clamped. An empty type box (id 0) gives
    // type 0, and the slope is kept within the six slopes that retranslate lists.
    settings.type = (kgm::EqBandType) juce::jlimit (0, (int) kgm::EqBandType::bandPass, row.typeBox.getSelectedId() - 1);
    settings.slope = juce::jlimit (0, 5, row.slopeBox.getSelectedId() - 1);
    settings.freq = (float) row.freqSlider.getValue();
    settings.gain = (float) row.gainSlider.getValue();
    settings.q = (float) row.qSlider.getValue();

    // setBand raises no change message, so the graph and the rows are refreshed here by hand.
    processor.engine.setBand (slot, band, settings);
    graph.repaint();
    // Re-reading the block updates which controls are enabled and dimmed for the new type and on
    // state.
    refresh();
}

void EqPanel::applyHeader()
{
    if (updating)
        return;

    // Publishes the block and calls the engine's change callback: the header is part of
    // what the block bar and the state show.
    processor.engine.setEqOptions (slot, eqOnButton.getToggleState(), postButton.getToggleState(), (float) levelSlider.getValue());
    refresh();
}

void EqPanel::setSimpleMode (bool on)
{
    const auto block = findBlock();
    // Simple mode exists only for amp and cab blocks.
    if (! block.has_value() || ! isBuiltIn (block->type))
        return;

    if (on)
    {
        // Before the flag is set, the bands are rebuilt from the three values the current bands
        // give, so the knobs start from what is heard now.
        const auto values = block->eq.simpleValues();
        processor.engine.setEq (slot, kgm::EqSettings::simple (values.bass, values.mid, values.treble));
    }

    processor.engine.setEqSimple (slot, on);
    refresh();
    // Called explicitly because the knobs and the rows use different layouts.
    resized();
}

void EqPanel::applyKnobs()
{
    if (updating)
        return;

    // In simple mode the three knobs define the whole equaliser. The rows are hidden then, so only
    // the graph is repainted.
    processor.engine.setEq (slot, kgm::EqSettings::simple ((float) knobs[0].getValue(), (float) knobs[1].getValue(), (float) knobs[2].getValue()));
    graph.repaint();
}

//==============================================================================
void EqPanel::refresh()
{
    const auto block = findBlock();
    // Holds `updating` true until this function returns, so no control callback writes back to the
    // engine while values are copied in.
    const juce::ScopedValueSetter<bool> quiet (updating, true);

    const auto wasSimple = simple;
    // Simple mode counts only for amp and cab blocks that exist and have the flag set.
    simple = builtInEq && block.has_value() && block->eqSimple;

    for (auto* control : headerControls())
        control->setVisible (builtInEq);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].setVisible (builtInEq && simple);
        knobLabels[i].setVisible (builtInEq && simple);
    }

    // In simple mode the bands follow the knobs, so the graph only shows them.
    graph.editable = ! simple;
    graph.repaint();

    if (builtInEq && block.has_value())
    {
        eqOnButton.setToggleState (block->eqOn, juce::dontSendNotification);
        preButton.setToggleState (! block->eqPost, juce::dontSendNotification);
        postButton.setToggleState (block->eqPost, juce::dontSendNotification);
        simpleButton.setToggleState (simple, juce::dontSendNotification);
        parametricButton.setToggleState (! simple, juce::dontSendNotification);
        setValueQuietly (levelSlider, (double) block->eqLevel);

        const auto values = block->eq.simpleValues();
        setValueQuietly (knobs[0], (double) values.bass);
        setValueQuietly (knobs[1], (double) values.mid);
        setValueQuietly (knobs[2], (double) values.treble);

        const auto alpha = block->eqOn ? 1.0f : dimmedAlpha;
        for (auto& knob : knobs)
            knob.setAlpha (alpha);
        levelSlider.setAlpha (alpha);
        graph.setAlpha (alpha);
    }
    else
    {
        // Blocks without the built-in header have no EQ on switch, so the graph always draws at
        // full strength for them.
        graph.setAlpha (1.0f);
    }

    // The layout is redone only when the mode has flipped.
    if (simple != wasSimple)
        resized();

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto& row = rows[(size_t) i];
        // Rows are hidden in simple mode and beyond shownRows(). Without a block they stay visible
        // but disabled and keep their last values.
        const auto shown = ! simple && i < shownRows();
        const auto exists = block.has_value();

        for (auto* control : row.controls())
        {
            control->setVisible (shown);
            control->setEnabled (exists);
        }

        if (! exists)
            continue;

        const auto& band = block->eq.bands[(size_t) i];
        row.onButton.setToggleState (band.on, juce::dontSendNotification);
        // Back to the 1-based item ids used by fillTypeBox and retranslate.
        row.typeBox.setSelectedId ((int) band.type + 1, juce::dontSendNotification);
        row.slopeBox.setSelectedId (band.slope + 1, juce::dontSendNotification);
        setValueQuietly (row.freqSlider, (double) band.freq);
        setValueQuietly (row.gainSlider, (double) band.gain);
        setValueQuietly (row.qSlider, (double) band.q);

        row.gainSlider.setEnabled (hasGain (band.type));
        row.slopeBox.setEnabled (isCut (band.type));

        // The on button stays at full alpha: it is how an off band is switched back on.
        const auto alpha = band.on ? 1.0f : dimmedAlpha;
        for (auto* control : row.controls())
            if (control != &row.onButton)
                control->setAlpha (alpha);
    }

    // A reset needs a block to act on.
    resetButton.setEnabled (block.has_value());
    graph.repaint();
    repaint();
}

//==============================================================================
void EqPanel::retranslate()
{
    graph.updateTooltip();

    resetButton.setButtonText (i18n::tr ("EQ zurücksetzen"));
    resetButton.setTooltip (i18n::tr ("Alle Bänder dieses Blocks aus und auf Anfang"));

    // A hint, joined with an en dash, added to every bar's tooltip.
    const auto hint = juce::String::fromUTF8 (" – ") + i18n::tr ("Mausrad, Ziehen oder Doppelklick (zurück)");
    // Item s + 1 is slope s; applyRow clamps to these six.
    static constexpr std::array<int, 6> slopes { 6, 12, 18, 24, 36, 48 };

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto& row = rows[(size_t) i];
        row.onButton.setTooltip (i18n::tr ("Band ein/aus"));

        // The selected slope is kept across the refill, as fillTypeBox does for the type.
        const auto slopeId = row.slopeBox.getSelectedId();
        row.slopeBox.clear (juce::dontSendNotification);
        for (int s = 0; s < (int) slopes.size(); ++s)
            row.slopeBox.addItem (juce::String (slopes[(size_t) s]) + " " + i18n::tr ("dB/Okt"), s + 1);
        row.slopeBox.setSelectedId (slopeId, juce::dontSendNotification);
        row.slopeBox.setTooltip (i18n::tr ("Steilheit (nur Low Cut und High Cut)"));

        row.freqSlider.setTooltip (i18n::tr ("Frequenz") + hint);
        row.gainSlider.setTooltip (i18n::tr ("Gain") + hint);
        row.qSlider.setTooltip (i18n::tr ("Güte (Q): klein = breit, groß = schmal") + hint);

        // The type boxes are refilled so that the type names follow the new language.
        fillTypeBox (i);
    }

    eqOnButton.setButtonText (i18n::tr ("EQ an"));
    eqOnButton.setTooltip (i18n::tr ("EQ dieses Blocks ein- und ausschalten (der Block selbst bleibt an)"));
    preButton.setButtonText (i18n::tr ("Pre"));
    preButton.setTooltip (i18n::tr ("EQ vor dem Verstärker bzw. der Box: formt, was hineingeht"));
    postButton.setButtonText (i18n::tr ("Post"));
    postButton.setTooltip (i18n::tr ("EQ nach dem Verstärker bzw. der Box: formt den fertigen Klang"));
    simpleButton.setButtonText (i18n::tr ("Einfach"));
    simpleButton.setTooltip (i18n::tr ("Drei Regler: Bass, Mitten, Höhen"));
    parametricButton.setButtonText (i18n::tr ("Parametrisch"));
    parametricButton.setTooltip (i18n::tr ("Tiefen (Low Cut oder Kuhschwanz), zwei Mitten, Höhen (High Cut oder Kuhschwanz)"));

    levelLabel.setText (i18n::tr ("EQ-Pegel"), juce::dontSendNotification);
    levelSlider.setTooltip (i18n::tr ("Lautstärke des EQ – gleicht Anhebungen und Absenkungen aus"));

    static constexpr std::array<const char*, 3> knobNames { "Bass", "Mitten", "Höhen" };
    for (size_t i = 0; i < knobLabels.size(); ++i)
        knobLabels[i].setText (i18n::tr (knobNames[i]), juce::dontSendNotification);

    repaint();
}

//==============================================================================
void EqPanel::paint (juce::Graphics& g)
{
    const auto s = graph.selected;
    // Only a row that is shown gets a highlight, so nothing is drawn in simple mode or for a band
    // beyond the visible rows.
    if (s >= 0 && s < shownRows() && rows[(size_t) s].onButton.isVisible())
    {
        const auto& row = rows[(size_t) s];
        const auto area = row.onButton.getBounds().getUnion (row.slopeBox.getBounds()).expanded (4, 2);
        // A faint wash (alpha 0x1f of 0xff) of the band's colour over the row, from its on button
        // to its slope box.
        g.setColour (bandColour (s).withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (area.toFloat(), 5.0f);
    }

    const auto& first = rows[0];
    // The headings belong to the rows, so nothing is drawn while the rows are hidden.
    if (! first.onButton.isVisible())
        return;

    g.setColour (headingColour);
    g.setFont (headingFont());
    const auto gap = headingGap();

    // Each heading stands over its column and ends where the next column's heading begins.
    const auto y = first.onButton.getY() - 17;
    const std::array<std::pair<const char*, const juce::Component*>, 6> headings { { { "BAND", &first.onButton },
                                                                                     { "TYP", &first.typeBox },
                                                                                     { "FREQ.", &first.freqSlider },
                                                                                     { "GAIN", &first.gainSlider },
                                                                                     { "GÜTE", &first.qSlider },
                                                                                     { "STEILHEIT", &first.slopeBox } } };
    for (size_t i = 0; i < headings.size(); ++i)
    {
        const auto x = headings[i].second->getX();
        // The last heading may run to the panel's right edge, and a negative width is clamped to
        // 0.
        const auto end = i + 1 < headings.size() ? headings[i + 1].second->getX() - gap : getWidth();
        g.drawText (i18n::tr (headings[i].first), x, y, juce::jmax (0, end - x), 14, juce::Justification::centredLeft, true);
    }
}

void EqPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    auto top = 0;
    if (builtInEq)
    {
        // The header takes up to 28 px, then up to 10 px of space before the graph and the rows.
        const auto headerHeight = juce::jmin (h, 28);
        layoutHeader (w, headerHeight);
        top = headerHeight + juce::jmin (h - headerHeight, 10);
    }

    // The right column is at least as wide as a band row needs; the graph takes what is left.
    const auto rightWidth = juce::jmin (w, juce::jmax (w / 2 < 520 ? w / 2 + 40 : 560, rowsWidth));
    const auto leftWidth = w - rightWidth;
    // A 12 px gutter separates the graph from the rows, shrinking to nothing when the left side
    // has no room.
    graph.setBounds (0, top, leftWidth - juce::jmin (leftWidth, 12), h - top);

    auto rest = h - top;
    const auto resetHeight = juce::jmin (rest, 26);
    const auto resetWidth = juce::jmin (rightWidth, 150);
    // The reset button sits bottom right, up to 150 × 26 px, with up to 6 px above it taken from
    // the rows' or knobs' height.
    resetButton.setBounds (w - resetWidth, top + rest - resetHeight, resetWidth, resetHeight);
    rest = rest - resetHeight - juce::jmin (rest - resetHeight, 6);

    if (builtInEq && simple)
        layoutKnobs (leftWidth, rightWidth, top, rest);
    else
        layoutRows (leftWidth, rightWidth, top, rest);
}

void EqPanel::layoutHeader (int width, int height)
{
    auto x = 0;
    // Each control takes its wanted width or what is left of the row, whichever is smaller, so in
    // a narrow panel the last buttons shrink to nothing instead of overflowing.
    const auto place = [&] (juce::Component& c, int wanted)
    {
        const auto cw = juce::jmin (wanted, juce::jmax (0, width - x));
        c.setBounds (x, 0, cw, height);
        x += cw;
    };
    const auto gap = [&] (int wanted)
    { x += juce::jmin (wanted, juce::jmax (0, width - x)); };

    // 80 + 14 + 58 + 58 + 14 + 84 + 112 = 420 px wanted in all.
    place (eqOnButton, 80);
    gap (14);
    place (preButton, 58);
    place (postButton, 58);
    gap (14);
    place (simpleButton, 84);
    place (parametricButton, 112);
}

void EqPanel::layoutKnobs (int leftWidth, int rightWidth, int top, int rest)
{
    // Up to 440 px, centred in the right column.
    const auto knobsWidth = juce::jmin (rightWidth, 440);
    auto x = leftWidth + (rightWidth - knobsWidth) / 2;
    // The knob block is 122 px tall (a 16 px label, 2 px, a 104 px knob) and is centred vertically
    // in the space above the reset button.
    const auto y0 = top + (rest - 122) / 2;
    // Four columns of 110 px at full width: bass, mid, treble and the level knob.
    const auto columnWidth = knobsWidth / 4;
    auto widthLeft = knobsWidth;

    const std::array<std::pair<juce::Label*, juce::Slider*>, 4> columns { { { &knobLabels[0], &knobs[0] },
                                                                            { &knobLabels[1], &knobs[1] },
                                                                            { &knobLabels[2], &knobs[2] },
                                                                            { &levelLabel, &levelSlider } } };
    for (const auto& [label, knob] : columns)
    {
        const auto cw = juce::jmin (columnWidth, juce::jmax (0, widthLeft));
        label->setBounds (x, y0, cw, 16);
        knob->setBounds (x + (cw - 76) / 2, y0 + 18, 76, 104);
        x += cw;
        widthLeft -= cw;
    }
}

void EqPanel::layoutRows (int leftWidth, int rightWidth, int top, int rest)
{
    const auto headingStrip = juce::jmin (rest, 18);
    const auto bottom = top + rest;
    // Dividing by 8 keeps rows the same height in every mode and leaves room below four built-in
    // rows for the level knob. For rest = 300: (300 - 18) / 8 = 35, capped at 30.
    const auto rowHeight = juce::jmin (30, (rest - headingStrip) / 8); // eight rows' share, also when four show
    auto y = top + headingStrip + 2;
    auto rowsHeight = 0;

    for (int i = 0; i < shownRows(); ++i)
    {
        auto& row = rows[(size_t) i];
        // Rows that reach the bottom get what height is left, down to 0.
        const auto height = juce::jmin (rowHeight, juce::jmax (0, bottom - y));
        const auto controlHeight = juce::jmax (0, height - 4);
        auto x = leftWidth;
        auto widthLeft = rightWidth;

        const auto place = [&] (juce::Component& c, int wanted)
        {
            const auto cw = juce::jmin (wanted, juce::jmax (0, widthLeft));
            c.setBounds (x, y, cw, controlHeight);
            x += cw;
            widthLeft -= cw;
        };
        const auto gap = [&] (int wanted)
        {
            const auto g = juce::jmin (wanted, juce::jmax (0, widthLeft));
            x += g;
            widthLeft -= g;
        };

        place (row.onButton, onButtonWidth);
        gap (rowGap);
        place (row.typeBox, typeBoxWidth);
        gap (rowGap);
        // The three bars share what remains after slopeReserve, and the slope box then takes every
        // pixel left (see rowsWidth).
        const auto sliderWidth = juce::jmax (0, (widthLeft - slopeReserve) / 3);
        place (row.freqSlider, sliderWidth);
        gap (rowGap);
        place (row.gainSlider, sliderWidth);
        gap (rowGap);
        place (row.qSlider, sliderWidth);
        gap (rowGap);
        place (row.slopeBox, widthLeft);

        y += height;
        rowsHeight += height;
    }

    if (builtInEq)
    {
        const auto levelTop = top + headingStrip + rowsHeight;
        // The level knob sits up to 12 px below the last row, centred under a label up to 110 px
        // wide.
        const auto y1 = levelTop + juce::jmin (juce::jmax (0, bottom - levelTop), 12);
        const auto labelWidth = juce::jmin (rightWidth, 110);
        levelLabel.setBounds (leftWidth, y1, labelWidth, 16);
        levelSlider.setBounds (leftWidth + (labelWidth - 76) / 2, y1 + 18, 76, 104);
    }
}
