/*
 * Exercises FxPanel against a real KragmoorProcessor whose engine holds a delay, a reverb and an
 * amp block. The EffectsPanel fixture sets German texts, adds the three blocks, sizes the panel
 * and discards the change messages the setup caused. Tests pick a block with setBlock and then
 * read the ten fixed rows of label, slider and choice box. They check which controls show, their
 * layout, value texts and tooltips. They also write through the controls to see that the engine's
 * fx values and the processor's change messages follow. refreshValues and controlHelp are checked
 * to refill the controls without writing back.
 */
#include "editor/FxPanel.h"
#include "engine/FxParams.h"
#include "processor/KragmoorProcessor.h"
#include "services/Translation.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the processor's change messages. */
struct ChangeCounter : juce::ChangeListener
{
    // Registers at once and unregisters in the destructor; the fixture declares it after
    // processor, so it is destroyed before the broadcaster it listens to.
    explicit ChangeCounter (juce::ChangeBroadcaster& b)
        : broadcaster (b)
    {
        broadcaster.addChangeListener (this);
    }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** Delivers what is pending and returns the count since the last call. */
    int take()
    {
        // Change messages arrive through the message loop, so they are pumped before reading;
        // exchange returns the tally and resets it to zero in one step.
        kgmtest::pumpMessages (30);
        return std::exchange (count, 0);
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// Builds a synthetic event at the component's centre with a click count of 2, so calling
// mouseDoubleClick directly runs the slider's double-click reset without a real pointer; one
// timestamp serves as both event and mouse-down time.
juce::MouseEvent doubleClickOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    const auto at = component.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             at,
             now,
             2,
             false };
}

/** A processor with a delay and a reverb block and the panel as the editor lays it out. */
struct EffectsPanel : ::testing::Test
{
    EffectsPanel()
    {
        // The labels and value texts checked below are German, so the language is set before the
        // panel builds any text.
        i18n::setLanguage ("de");
        // Each addBlock returns the new block's id, which setBlock and block() take.
        delay = processor.engine.addBlock (kgm::BlockType::delay, kgm::Lane::back, -1);
        reverb = processor.engine.addBlock (kgm::BlockType::reverb, kgm::Lane::back, -1);
        amp = processor.engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
        // The bounds checks in the layout tests are computed for this 854 by 418 size.
        panel.setBounds (0, 0, 854, 418);
        // Discards messages from the setup so counts in the tests start at zero.
        changes.take();
    }

    // Returns a copy of the engine's block so tests read stored fx values rather than what the
    // panel shows; a missing id throws so the test fails instead of reading garbage.
    kgm::Block block (int id) const
    {
        if (const auto b = processor.engine.getBlock (id))
            return *b;
        throw std::runtime_error ("no such block");
    }

    // Scans all ten rows regardless of rowCount, so controls left visible by a previously shown
    // block would be caught.
    std::vector<int> visibleKnobs() const
    {
        std::vector<int> rows;
        for (int i = 0; i < 10; ++i)
            if (panel.rows[(size_t) i].slider.isVisible())
                rows.push_back (i);
        return rows;
    }

    std::vector<int> visibleBoxes() const
    {
        std::vector<int> rows;
        for (int i = 0; i < 10; ++i)
            if (panel.rows[(size_t) i].choiceBox.isVisible())
                rows.push_back (i);
        return rows;
    }

    // Declaration order matters: panel and changes are built from processor, so processor must be
    // constructed first.
    KragmoorProcessor processor;
    FxPanel panel { processor };
    ChangeCounter changes { processor };
    int delay = -1, reverb = -1, amp = -1;
};

// Collects item texts by index rather than by id, so the order shown in the box is what gets
// compared.
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}
} // namespace

//==============================================================================
TEST_F (EffectsPanel, NoRowsUntilAnEffectIsShown)
{
    // Before any setBlock the panel has no block and no laid-out rows.
    EXPECT_EQ (panel.kind, 2);
    EXPECT_EQ (panel.blockId, -1);
    EXPECT_EQ (panel.rowCount, 0);
    EXPECT_TRUE (visibleKnobs().empty());
    EXPECT_TRUE (visibleBoxes().empty());
}

TEST_F (EffectsPanel, DelayShowsTwoBoxesAndEightKnobs)
{
    panel.setBlock (delay);
    EXPECT_EQ (panel.kind, 3);
    EXPECT_EQ (panel.rowCount, 10);
    // Rows follow parameter order rather than control kind, so the two boxes sit at rows 1 and 2
    // between knobs.
    EXPECT_EQ (visibleBoxes(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ (visibleKnobs(), (std::vector<int> { 0, 3, 4, 5, 6, 7, 8, 9 }));

    const juce::StringArray labels { "Zeit", "Sync", "Modus", "Feedback", "Low Cut", "High Cut", juce::String::fromUTF8 ("Sättigung"), "Leiern", "Breite", "Mix" };
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE (panel.rows[(size_t) i].label.isVisible()) << i;
        EXPECT_EQ (panel.rows[(size_t) i].label.getText(), labels[i]) << i;
    }

    // Boxes side by side on top, knobs in rows of five below.
    EXPECT_EQ (panel.rows[1].label.getBounds(), juce::Rectangle<int> (0, 0, 170, 16));
    // The 16-pixel label plus a 4-pixel gap puts the box at y 20; the second box starts at 186,
    // which is 16 past the first box's width of 170.
    EXPECT_EQ (panel.rows[1].choiceBox.getBounds(), juce::Rectangle<int> (0, 20, 170, 30));
    EXPECT_EQ (panel.rows[2].choiceBox.getBounds(), juce::Rectangle<int> (186, 20, 170, 30));
    EXPECT_EQ (panel.rows[1].label.getJustificationType(), juce::Justification::centredLeft);
    // The knob area begins at y 66, 16 below where the boxes end at 50; each knob cell is 120 wide
    // with the 84-wide slider inset by 18 on each side (18+84+18=120).
    EXPECT_EQ (panel.rows[0].label.getBounds(), juce::Rectangle<int> (0, 66, 120, 16));
    EXPECT_EQ (panel.rows[0].slider.getBounds(), juce::Rectangle<int> (18, 84, 84, 108));
    // Knobs fill cells in the order 0,3,4,5,6 and then 7,8,9. Row 8 is therefore cell 1 of the
    // second line (x 120+18=138), and row 9 is cell 2 (label x 240). The second line sits 134
    // lower than the first (84 to 218, 66 to 200).
    EXPECT_EQ (panel.rows[8].slider.getBounds(), juce::Rectangle<int> (138, 218, 84, 108));
    EXPECT_EQ (panel.rows[9].label.getBounds(), juce::Rectangle<int> (240, 200, 120, 16));
    // Knob labels are centred, while box labels are left-aligned.
    EXPECT_EQ (panel.rows[0].label.getJustificationType(), juce::Justification::centred);
}

TEST_F (EffectsPanel, ReverbRebuildsAndOtherBlocksHideEverything)
{
    panel.setBlock (delay);
    // Showing the delay first proves that the rows are rebuilt for the reverb rather than kept.
    panel.setBlock (reverb);
    EXPECT_EQ (panel.kind, 4);
    EXPECT_EQ (panel.rowCount, 9);
    // The reverb's single box takes row 0, so its first knob is row 1 and lands where the delay's
    // row-0 knob stood.
    EXPECT_EQ (visibleBoxes(), (std::vector<int> { 0 }));
    EXPECT_EQ (visibleKnobs(), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    // With nine rows, row 9 must be hidden, label included.
    EXPECT_FALSE (panel.rows[9].label.isVisible());
    EXPECT_EQ (panel.rows[0].label.getText(), "Typ");
    EXPECT_EQ (panel.rows[0].choiceBox.getBounds(), juce::Rectangle<int> (0, 20, 170, 30));
    EXPECT_EQ (panel.rows[1].slider.getBounds(), juce::Rectangle<int> (18, 84, 84, 108));

    // An amp block, no block and an unknown id must each clear the panel; showing the reverb again
    // after each case ensures the next one starts from a filled panel.
    for (const auto id : { amp, -1, 99 })
    {
        panel.setBlock (id);
        EXPECT_EQ (panel.rowCount, 0) << id;
        EXPECT_TRUE (visibleKnobs().empty()) << id;
        EXPECT_TRUE (visibleBoxes().empty()) << id;
        for (const auto& row : panel.rows)
            EXPECT_FALSE (row.label.isVisible());
        panel.setBlock (reverb);
    }
}

TEST_F (EffectsPanel, ValueTextsOfTheDefaults)
{
    struct Case
    {
        bool reverbBlock;
        int row;
        const char* text;
    };

    // Each case names the block, the row and the text its slider shows for the default value.
    const std::vector<Case> cases {
        { false, 0, "375 ms" },
        { false, 3, "35 %" },
        { false, 4, "120 Hz" },
        { false, 5, "6.00 kHz" },
        { false, 6, "0.0 dB" },
        { false, 7, "15 %" },
        { false, 8, "100 %" },
        { false, 9, "30 %" },
        { true, 1, "55 %" },
        { true, 2, "2.00 s" },
        { true, 3, "10.0 ms" },
        { true, 4, "45 %" },
        { true, 5, "100 Hz" },
        { true, 6, "8.00 kHz" },
        { true, 7, "100 %" },
        { true, 8, "25 %" },
    };

    for (const auto& c : cases)
    {
        panel.setBlock (c.reverbBlock ? reverb : delay);
        auto& slider = panel.rows[(size_t) c.row].slider;
        // Formatting the slider's own value checks both the default the panel loaded and its text
        // formatting.
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.text) << c.row;
    }

    panel.setBlock (delay);
    EXPECT_EQ (panel.rows[1].choiceBox.getText(), "frei");
    EXPECT_EQ (panel.rows[2].choiceBox.getText(), "Ping-Pong");
    panel.setBlock (reverb);
    EXPECT_EQ (panel.rows[0].choiceBox.getText(), "Halle");
}

TEST_F (EffectsPanel, MiddleOfTheTravelAndDoubleClickDefaults)
{
    panel.setBlock (delay);
    auto& time = panel.rows[0].slider;
    auto& lowCut = panel.rows[4].slider;
    // The midpoint of travel is 400 ms, not the 375 ms default, so the time knob's mapping is
    // checked separately from its default; low cut has its midpoint at 200 Hz, and feedback serves
    // as the linear case.
    EXPECT_NEAR (time.proportionOfLengthToValue (0.5), 400.0, 0.01);
    EXPECT_EQ (time.getTextFromValue (time.proportionOfLengthToValue (0.5)), "400 ms");
    EXPECT_NEAR (lowCut.proportionOfLengthToValue (0.5), 200.0, 0.01);
    EXPECT_EQ (lowCut.getTextFromValue (lowCut.proportionOfLengthToValue (0.5)), "200 Hz");
    EXPECT_NEAR (panel.rows[3].slider.proportionOfLengthToValue (0.5), 0.55, 1.0e-6) << "linear";

    // With sendNotificationSync the slider's listener writes the engine within the call, so the
    // value can be read back without pumping.
    time.setValue (1200.0, juce::sendNotificationSync);
    ASSERT_EQ (block (delay).fx[0], 1200.0f);
    // The double-click resets the knob to its default, and the engine follows.
    time.mouseDoubleClick (doubleClickOn (time));
    EXPECT_EQ (block (delay).fx[0], 375.0f);

    panel.setBlock (reverb);
    auto& mix = panel.rows[8].slider;
    mix.setValue (0.8, juce::sendNotificationSync);
    mix.mouseDoubleClick (doubleClickOn (mix));
    // FLOAT_EQ because 0.25 reaches the engine through the slider's double value.
    EXPECT_FLOAT_EQ (block (reverb).fx[8], 0.25f);
    EXPECT_EQ (mix.getTextFromValue (mix.getValue()), "25 %");
}

TEST_F (EffectsPanel, SyncListAndItsTimeKnob)
{
    // English, so the sync items can be compared with literal strings.
    i18n::setLanguage ("en");
    panel.setBlock (delay);
    auto& sync = panel.rows[1].choiceBox;

    // The list starts with free, then goes from shortest to longest note, with the triplet before
    // and the dotted value after each plain note.
    juce::StringArray expected { "free", "1/32", "1/16 T", "1/16", "1/16 .", "1/8 T", "1/8", "1/8 .", "1/4 T", "1/4", "1/4 .", "1/2 T", "1/2", "1/2 .", "1/1" };
    EXPECT_EQ (itemsOf (sync), expected);
    EXPECT_EQ (itemsOf (panel.rows[2].choiceBox), (juce::StringArray { "Stereo", "Ping-Pong", "Mono" }));
    EXPECT_TRUE (panel.rows[0].slider.isEnabled());

    // Ids start at 1 while the engine stores the zero-based index: id 10 is stored as 9. Any
    // synced value disables the time knob.
    sync.setSelectedId (10, juce::sendNotificationSync); // "1/4"
    EXPECT_EQ (block (delay).fx[1], 9.0f);
    EXPECT_FALSE (panel.rows[0].slider.isEnabled());
    // Exactly one change message for the one selection.
    EXPECT_EQ (changes.take(), 1);

    sync.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (block (delay).fx[1], 0.0f);
    EXPECT_TRUE (panel.rows[0].slider.isEnabled());

    // The reverb's first row is a box; its (hidden) knob stays enabled.
    panel.setBlock (reverb);
    EXPECT_TRUE (panel.rows[0].slider.isEnabled());
}

TEST_F (EffectsPanel, EditsWriteTheEngineAndAnnounceThemselves)
{
    panel.setBlock (delay);
    panel.rows[5].slider.setValue (9000.0, juce::sendNotificationSync);
    // Mode id 3 is stored as index 2.
    panel.rows[2].choiceBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (block (delay).fx[5], 9000.0f);
    EXPECT_EQ (block (delay).fx[2], 2.0f);
    // Change broadcasts can coalesce, so the test only requires at least one.
    EXPECT_GE (changes.take(), 1);

    panel.setBlock (reverb);
    // Reverb type id 3 is stored as 2; decay 7.5 is stored as given.
    panel.rows[0].choiceBox.setSelectedId (3, juce::sendNotificationSync);
    panel.rows[2].slider.setValue (7.5, juce::sendNotificationSync);
    EXPECT_EQ (block (reverb).fx[0], 2.0f);
    EXPECT_EQ (block (reverb).fx[2], 7.5f);
    EXPECT_EQ (block (delay).fx[5], 9000.0f) << "the other block keeps its values";
    EXPECT_GE (changes.take(), 1);
}

TEST_F (EffectsPanel, FillingTheControlsWritesNothingBack)
{
    panel.setBlock (delay);
    // Drops the messages caused by showing the block.
    changes.take();

    // A stored value beyond the knob's range stays as stored; the knob only shows its limit.
    processor.engine.setFxValue (delay, 0, 5000.0f);
    // Sync index 0 is free, so the time knob stays enabled.
    processor.engine.setFxValue (delay, 1, 0.0f);
    processor.engine.setFxValue (delay, 2, 7.0f); // no such choice
    // refreshValues refills the shown block from the engine, and the second setBlock refills it
    // again by the other path. Neither may write the clamped 2000 back.
    panel.refreshValues();
    panel.setBlock (delay);

    // The slider stops at its maximum of 2000 while the engine keeps 5000.
    EXPECT_EQ (panel.rows[0].slider.getValue(), 2000.0);
    EXPECT_EQ (block (delay).fx[0], 5000.0f);
    // Index 7 matches no item, so the box is left with no selection (id 0) rather than a guessed
    // one.
    EXPECT_EQ (panel.rows[2].choiceBox.getSelectedId(), 0) << "no shown choice";
    EXPECT_EQ (block (delay).fx[2], 7.0f);
    // No change messages shows that the fill did not go through the edit path.
    EXPECT_EQ (changes.take(), 0);

    // Changing the language refills texts without writing either.
    panel.controlHelp();
    EXPECT_EQ (block (delay).fx[0], 5000.0f);
    EXPECT_EQ (changes.take(), 0);
}

TEST_F (EffectsPanel, LanguageChangeKeepsTheChoices)
{
    panel.setBlock (delay);
    // Sync id 4 is 1/16 (stored as 3) and mode id 1 is Stereo; both must survive the item lists
    // being rebuilt in French.
    panel.rows[1].choiceBox.setSelectedId (4, juce::sendNotificationSync);
    panel.rows[2].choiceBox.setSelectedId (1, juce::sendNotificationSync);

    i18n::setLanguage ("fr");
    // controlHelp refills labels, item lists, tooltips and value texts for the current language.
    panel.controlHelp();
    EXPECT_EQ (panel.rows[0].label.getText(), "Temps");
    EXPECT_EQ (panel.rows[2].choiceBox.getText(), juce::String::fromUTF8 ("Stéréo"));
    EXPECT_EQ (panel.rows[1].choiceBox.getText(), "1/16");
    EXPECT_EQ (panel.rows[1].choiceBox.getItemText (0), "libre");
    // The time knob and the hidden row-0 box carry the same tooltip.
    EXPECT_EQ (panel.rows[0].slider.getTooltip(), panel.rows[0].choiceBox.getTooltip());
    EXPECT_EQ (panel.rows[0].slider.getTooltip(), juce::String::fromUTF8 ("Écart entre les échos (glisse lors des changements, comme un écho à bande)"));
    // Number formatting keeps the point as decimal separator in French.
    EXPECT_EQ (panel.rows[5].slider.getTextFromValue (6000.0), "6.00 kHz");
    // The refill leaves the engine value as it was.
    EXPECT_EQ (block (delay).fx[1], 3.0f);

    panel.setBlock (reverb);
    EXPECT_EQ (panel.rows[0].choiceBox.getText(), "Salle");
    EXPECT_EQ (panel.rows[1].label.getText(), "Taille");
}

TEST_F (EffectsPanel, TooltipsInGerman)
{
    panel.setBlock (delay);
    EXPECT_EQ (panel.rows[1].choiceBox.getTooltip(), "Echos im Tempo der DAW statt freier Zeit");
    EXPECT_EQ (panel.rows[9].slider.getTooltip(), "Lautstärke der Echos, das trockene Signal bleibt gleich");
    panel.setBlock (reverb);
    EXPECT_EQ (panel.rows[8].slider.getTooltip(), juce::String::fromUTF8 ("Lautstärke des Halls, das trockene Signal bleibt gleich"));
    EXPECT_EQ (panel.rows[2].slider.getTooltip(), "Nachhallzeit (bis der Hall um 60 dB abgeklungen ist)");
}

TEST_F (EffectsPanel, RemovedBlockAndBadIndexWriteNothing)
{
    panel.setBlock (delay);
    const auto before = block (reverb).fx;

    // Row 12 lies beyond the ten rows, so nothing is written, yet a change message is still sent.
    panel.setValue (12, 1.0f);
    EXPECT_EQ (changes.take(), 1) << "announced all the same";

    // Removing the shown block leaves the panel holding a missing id, after which neither setValue
    // nor refreshValues may write anywhere.
    processor.engine.removeBlock (delay);
    changes.take();
    panel.setValue (0, 800.0f);
    panel.refreshValues();
    EXPECT_EQ (changes.take(), 1);
    // The reverb's values are compared as a whole, so a write to any index would be caught.
    EXPECT_EQ (block (reverb).fx, before);
}

TEST_F (EffectsPanel, AReusedIdOfAnotherTypeGetsItsOwnRows)
{
    panel.setBlock (delay);

    // The delay goes; a reverb added next takes its id.
    processor.engine.removeBlock (delay);
    // The engine hands the removed delay's id to the new reverb, so the id the panel holds now
    // names a block of another type.
    const auto newcomer = processor.engine.addBlock (kgm::BlockType::reverb, kgm::Lane::back, -1);
    ASSERT_EQ (newcomer, delay);
    const auto stored = block (newcomer).fx;

    // A delay edit must not land in the reverb.
    panel.setValue (0, 800.0f);
    // The stored values must be left untouched by the delay-row edit.
    EXPECT_EQ (block (newcomer).fx, stored);

    // refreshValues builds the reverb rows for the reused id, giving the same kind and row count
    // as setBlock on a reverb.
    panel.refreshValues();
    EXPECT_EQ (panel.kind, 4);
    EXPECT_EQ (panel.rowCount, 9);
    EXPECT_EQ (panel.rows[0].choiceBox.getText(), "Halle");
}

TEST_F (EffectsPanel, TypedValuesInTheShownUnits)
{
    panel.setBlock (delay);
    // Typed text is converted into the slider's own unit. kHz becomes Hz, and a percentage or a
    // bare number becomes a fraction (42 gives 0.42). Seconds become milliseconds for the delay
    // time, and a comma is accepted as decimal separator.
    EXPECT_DOUBLE_EQ (panel.rows[5].slider.getValueFromText ("7.5 kHz"), 7500.0);
    EXPECT_DOUBLE_EQ (panel.rows[4].slider.getValueFromText ("300 Hz"), 300.0);
    EXPECT_DOUBLE_EQ (panel.rows[9].slider.getValueFromText ("50 %"), 0.5);
    EXPECT_DOUBLE_EQ (panel.rows[9].slider.getValueFromText ("42"), 0.42);
    EXPECT_DOUBLE_EQ (panel.rows[0].slider.getValueFromText ("1,2 s"), 1200.0);
    EXPECT_DOUBLE_EQ (panel.rows[0].slider.getValueFromText ("450 ms"), 450.0);
    // A leading plus sign is accepted.
    EXPECT_DOUBLE_EQ (panel.rows[6].slider.getValueFromText ("+6.5 dB"), 6.5);

    panel.setBlock (reverb);
    // The reverb's decay is held in seconds, so 800 ms becomes 0.8.
    EXPECT_DOUBLE_EQ (panel.rows[2].slider.getValueFromText ("800 ms"), 0.8);
    EXPECT_DOUBLE_EQ (panel.rows[2].slider.getValueFromText ("3.5 s"), 3.5);
}

//==============================================================================
TEST_F (EffectsPanel, Pictures)
{
    panel.setBlock (delay);
    // Sync index 6 (1/8) is set before rendering, so the picture shows the time knob disabled.
    processor.engine.setFxValue (delay, 1, 6.0f);
    panel.refreshValues();
    // The image is saved for viewing, and the checks below read its pixels.
    auto image = kgmtest::renderOnBackground (panel);
    kgmtest::saveSnapshot (image, "fx-delay");

    // Every visible knob draws something where it stands; the hidden rows draw nothing.
    auto drawsIn = [&] (juce::Rectangle<int> area)
    {
        // Any pixel that differs from the background colour counts as drawing.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (pixels.getPixelColour (x, y) != juce::Colour (0xff061430))
                    return true;
        return false;
    };

    for (const auto row : visibleKnobs())
        EXPECT_TRUE (drawsIn (panel.rows[(size_t) row].slider.getBounds())) << row;
    // With five cells of 120, the delay's knobs end at x 600; this area runs from there to the
    // panel's right and bottom edges (600+254=854, 66+352=418) and must stay plain background.
    EXPECT_FALSE (drawsIn ({ 600, 66, 254, 352 }));

    panel.setBlock (reverb);
    image = kgmtest::renderOnBackground (panel);
    kgmtest::saveSnapshot (image, "fx-reverb");
    // The image has the panel's width, so rendering used the panel's own bounds.
    EXPECT_EQ (image.getWidth(), 854);
}
