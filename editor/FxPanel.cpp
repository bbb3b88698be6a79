/*
 * Shows a delay or reverb block as a row of choice boxes above a grid of knobs, one control per
 * entry of the schema from kgm::fxParams, in the schema's order. setBlock() and refreshValues()
 * compare the block's type with kind and call rebuildControls() only when it changes;
 * rebuildControls() configures rowCount rows and calls controlHelp() for texts and tips, then lays
 * them out. refreshValues() copies block->fx into the controls, and user edits go through
 * setValue() into the engine. The updating flag is set around every write the panel makes itself,
 * so the controls' callbacks drop those writes. A missing block or any other type leaves every row
 * hidden.
 */
#include "editor/FxPanel.h"

#include "editor/UiFont.h"
#include "engine/FxParams.h"
#include "processor/KragmoorProcessor.h"
#include "services/Translation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int delayKind = (int) kgm::BlockType::delay;
constexpr int reverbKind = (int) kgm::BlockType::reverb;
// Stands for "no effect": showsEffect() is false for it, so a missing block hides every row.
constexpr int noBlockKind = (int) kgm::BlockType::eq;

// Row i takes tip i, so these follow the order of the delay schema's entries.
constexpr std::array<const char*, 10> delayTips {
    "Abstand der Echos (gleitet bei Änderungen wie ein Bandecho)",
    "Echos im Tempo der DAW statt freier Zeit",
    "Stereo: rechts etwas später · Ping-Pong: Echos springen hin und her · Mono",
    "Wie viele Wiederholungen. Über 100 % schwingt es sich auf (begrenzt)",
    "Tiefen der Echos absenken – jede Wiederholung wird dünner",
    "Höhen der Echos absenken – jede Wiederholung wird dunkler",
    "Bandsättigung im Rückkopplungsweg",
    "Leichtes Leiern wie bei einem alten Bandecho",
    "Stereobreite der Echos",
    "Lautstärke der Echos, das trockene Signal bleibt gleich",
};

constexpr std::array<const char*, 9> reverbTips {
    "Raum: kurz und dicht · Halle: groß und weich · Platte: hell und dicht",
    "Größe des Raums",
    "Nachhallzeit (bis der Hall um 60 dB abgeklungen ist)",
    "Pause vor dem Hall – hält den Anschlag klar",
    "Wie schnell die Höhen im Hall verklingen",
    "Tiefen aus dem Hall nehmen, damit es nicht matscht",
    "Höhen aus dem Hall nehmen",
    "Stereobreite des Halls",
    "Lautstärke des Halls, das trockene Signal bleibt gleich",
};

/** Reads a typed value in the unit the knob shows: "1.5 kHz" is 1500 Hz, "50 %" is 0.5,
    "2 s" on a millisecond knob is 2000 ms. A bare number is taken in the shown unit. */
double valueFromText (const kgm::FxParam& entry, const juce::String& typed)
{
    // Accepts a comma as the decimal mark ("1,5 kHz" reads as "1.5 kHz"). Leading plus signs are
    // dropped because the number section below stops at '+'.
    auto text = typed.trim().replaceCharacter (',', '.');
    while (text.startsWithChar ('+'))
        text = text.substring (1).trimStart();

    // For "1.5 kHz" the number text is "1.5" and the unit is "khz", which gives 1500 on a hertz
    // knob. Text with no leading digits reads as 0.
    const auto numberText = text.initialSectionContainingOnly ("0123456789.-");
    const auto number = numberText.getDoubleValue();
    const auto unit = text.substring (numberText.length()).trim().toLowerCase();

    switch (entry.unit)
    {
        case kgm::FxUnit::milliseconds:
            // "ms" does not start with "s", so "20 ms" stays 20 here, while "2 s" becomes 2000.
            return unit.startsWith ("s") ? number * 1000.0 : number;
        case kgm::FxUnit::seconds:
            return unit.startsWith ("ms") ? number / 1000.0 : number;
        case kgm::FxUnit::hertz:
            return unit.startsWith ("k") ? number * 1000.0 : number;
        case kgm::FxUnit::percent:
            // The percent branch divides even a bare number, so "50" typed on a percent knob gives
            // 0.5.
            return number / 100.0;
        case kgm::FxUnit::decibels:
        case kgm::FxUnit::choice:
        default:
            return number;
    }
}
} // namespace

FxPanel::FxPanel (KragmoorProcessor& p)
    : processor (p)
{
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto& row = rows[(size_t) i];

        row.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        row.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 84, 18);
        // The knob turns from 1.25π to 2.75π, which is 270 degrees of travel with the gap at the
        // bottom.
        row.slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        row.slider.setScrollWheelEnabled (true);
        // The lambdas capture the index, not the row, and look the row up again when they fire.
        row.slider.onValueChange = [this, i]
        { setValue (i, (float) rows[(size_t) i].slider.getValue()); };

        // ComboBox id 0 means nothing is selected, so each choice c uses id c + 1 and the stored
        // value is id − 1.
        row.choiceBox.onChange = [this, i]
        { setValue (i, (float) (rows[(size_t) i].choiceBox.getSelectedId() - 1)); };

        row.label.setFont (uiFont (12.0f, juce::Font::bold));
        row.label.setJustificationType (juce::Justification::centred);

        addChildComponent (row.slider);
        addChildComponent (row.choiceBox);
        addChildComponent (row.label);
    }
}

FxPanel::~FxPanel() = default;

bool FxPanel::showsEffect() const noexcept
{
    return kind == delayKind || kind == reverbKind;
}

void FxPanel::setBlock (int id)
{
    blockId = id;
    const auto block = processor.engine.getBlock (id);
    const auto type = block.has_value() ? (int) block->type : noBlockKind;

    // Controls are rebuilt only when the type changes. Moving between blocks of the same type only
    // refreshes the values.
    if (type != kind)
    {
        kind = type;
        rebuildControls();
    }

    refreshValues();
}

void FxPanel::fillChoices (Row& row, int entryIndex)
{
    row.choiceBox.clear (juce::dontSendNotification);
    const auto& entry = kgm::fxParams (kind == reverbKind)[(size_t) entryIndex];

    // Empty choices get no item, but the others keep id c + 1, so a stored value still finds its
    // own entry.
    for (int c = 0; c < entry.choices.size(); ++c)
        if (entry.choices[c].isNotEmpty())
            row.choiceBox.addItem (kgm::fxChoiceText (entry.choices[c]), c + 1);
}

void FxPanel::rebuildControls()
{
    rowCount = 0;
    for (auto& row : rows)
    {
        row.slider.setVisible (false);
        row.choiceBox.setVisible (false);
        row.label.setVisible (false);
    }

    if (! showsEffect())
        return;

    const auto& schema = kgm::fxParams (kind == reverbKind);
    // Caps rowCount at the number of rows, so a longer schema shows only its first entries.
    rowCount = std::min ((int) schema.size(), (int) rows.size());

    // setRange and the selection can move a control's value and fire its callback. The flag drops
    // those calls, and the exchange restores the caller's value afterwards.
    const auto wasUpdating = std::exchange (updating, true);

    for (int i = 0; i < rowCount; ++i)
    {
        auto& row = rows[(size_t) i];
        const auto entry = schema[(size_t) i];
        row.isChoice = entry.unit == kgm::FxUnit::choice;

        if (row.isChoice)
        {
            fillChoices (row, i);
        }
        else
        {
            row.slider.setRange (entry.minimum, entry.maximum, 0.0);

            // The mid-point sits at the middle of the knob's travel.
            const auto skew = entry.skewMidPoint > 0.0f
                                  ? std::log (0.5) / std::log ((double) (entry.skewMidPoint - entry.minimum) / (double) (entry.maximum - entry.minimum))
                                  : 1.0;
            row.slider.setSkewFactor (skew);
            row.slider.setDoubleClickReturnValue (true, entry.defaultValue);
            row.slider.textFromValueFunction = [entry] (double value)
            { return kgm::formatFxValue (entry, (float) value); };
            row.slider.valueFromTextFunction = [entry] (const juce::String& text)
            { return valueFromText (entry, text); };
        }

        row.slider.setVisible (! row.isChoice);
        row.choiceBox.setVisible (row.isChoice);
        row.label.setVisible (true);
    }

    // Labels and tips are set here because controlHelp() also runs them again when the language
    // changes.
    controlHelp();
    resized();
    updating = wasUpdating;
}

void FxPanel::controlHelp()
{
    if (! showsEffect())
        return;

    const auto reverb = kind == reverbKind;
    const auto& schema = kgm::fxParams (reverb);
    const auto wasUpdating = std::exchange (updating, true);

    for (int i = 0; i < rowCount; ++i)
    {
        auto& row = rows[(size_t) i];
        row.label.setText (i18n::tr (schema[(size_t) i].label), juce::dontSendNotification);

        if (row.isChoice)
        {
            // fillChoices() clears the box, so the selected id is put back after the items are
            // re-added in the new language.
            const auto selected = row.choiceBox.getSelectedId();
            fillChoices (row, i);
            row.choiceBox.setSelectedId (selected, juce::dontSendNotification);
        }
        else
        {
            // Redraws the value text through formatFxValue, so units appear in the current
            // language.
            row.slider.updateText();
        }

        const auto tip = i18n::tr (reverb ? reverbTips[(size_t) i] : delayTips[(size_t) i]);
        row.slider.setTooltip (tip);
        row.choiceBox.setTooltip (tip);
    }

    updating = wasUpdating;
}

void FxPanel::refreshValues()
{
    const auto block = processor.engine.getBlock (blockId);
    if (! block.has_value())
        return;

    // A block id can come back as another type (a removed block's id is reused); show the
    // controls of the block's own type, never its values in another type's rows.
    if ((int) block->type != kind)
    {
        kind = (int) block->type;
        rebuildControls();
    }

    if (! showsEffect())
        return;

    const auto wasUpdating = std::exchange (updating, true);

    for (int i = 0; i < rowCount; ++i)
    {
        auto& row = rows[(size_t) i];
        const auto value = block->fx[(size_t) i];

        if (row.isChoice)
            row.choiceBox.setSelectedId (juce::roundToInt (value) + 1, juce::dontSendNotification);
        else
            row.slider.setValue (value, juce::dontSendNotification);
    }

    // Synced echoes take their time from the tempo, so the free time knob rests meanwhile.
    rows[0].slider.setEnabled (kind != delayKind || juce::roundToInt (block->fx[1]) == 0);

    updating = wasUpdating;
}

void FxPanel::setValue (int index, float value)
{
    // Ignores the callbacks caused by the panel's own writes to its controls.
    if (updating)
        return;

    // Only into a block of the type the rows were built for: a value of one schema would
    // mean something else in the other.
    if (const auto block = processor.engine.getBlock (blockId); block.has_value() && (int) block->type == kind)
        processor.engine.setFxValue (blockId, index, value);

    // Reads the block back, so the controls show the value as the engine now holds it. This also
    // re-enables or rests the delay-time knob after the sync choice changes.
    refreshValues();
    processor.sendChangeMessage();
}

void FxPanel::resized()
{
    // Choice boxes sit in one strip along the top. With any of them present, the knobs start 66 px
    // down, below the 16 px label and the 30 px box placed at 20.
    int choiceRows = 0;
    for (int i = 0; i < rowCount; ++i)
        if (rows[(size_t) i].isChoice)
            ++choiceRows;

    int x = 0;
    int knobs = 0;
    const auto knobTop = choiceRows > 0 ? std::min (66, getHeight()) : 0;

    for (int i = 0; i < rowCount; ++i)
    {
        auto& row = rows[(size_t) i];

        if (row.isChoice)
        {
            row.label.setJustificationType (juce::Justification::centredLeft);
            row.label.setBounds (x, 0, 170, 16);
            row.choiceBox.setBounds (x, 20, 170, 30);
            // Boxes are 170 px wide with a 16 px gap, so they sit 186 px apart.
            x += 186;
        }
        else
        {
            // Knobs form a grid of five columns, 120 px wide and 134 px tall. For example, the
            // seventh knob (knobs = 6) lands in row 1, column 1, at left 120 and top knobTop +
            // 134.
            const auto top = knobTop + (knobs / 5) * 134;
            const auto left = (knobs % 5) * 120;
            row.label.setJustificationType (juce::Justification::centred);
            row.label.setBounds (left, top, 120, 16);
            row.slider.setBounds (left + 18, top + 18, 84, 108);
            ++knobs;
        }
    }
}
