/*
 * Tests the equaliser panel through its child controls, looked up by component ID. A fixture
 * builds a processor whose engine holds its default amp and an added equaliser block, sets German
 * before building the panel, and counts the engine's onChange calls. Each test binds the panel
 * with setSlot and drives buttons, sliders, combo boxes or the graph. It then reads the block back
 * from the engine and checks graph state, visibility, bounds and texts. Edits made straight on the
 * engine are only seen after panel->refresh(). The last two tests render snapshots and probe
 * single pixels.
 */
#include "editor/EqPanel.h"

#include "EqTestSupport.h"
#include "processor/KragmoorProcessor.h"
#include "services/Translation.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
using kgm::EqBandType;

// Only the on flag, type, frequency, gain and Q are set; other fields such as slope keep EqBand's
// own defaults. Bands default to on, so cases pass false for an off band.
kgm::EqBand makeBand (EqBandType type, float freq, float gain, float q, bool on = true)
{
    kgm::EqBand band;
    band.on = on;
    band.type = type;
    band.freq = freq;
    band.gain = gain;
    band.q = q;
    return band;
}

/** A panel at the editor's size (854 x 426) over a processor whose chain holds its default
    amp (id 0) and cab (id 1) and an added equaliser block. */
class EqPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The language must be set before the panel is built, because the tests expect German
        // texts from construction onward.
        i18n::setLanguage ("de");
        ampId = processor.engine.getBlocks().at (0).id;
        // The tests assume the default amp is the first block, so setup stops here if it is not.
        ASSERT_EQ (processor.engine.getBlocks().at (0).type, kgm::BlockType::amp);
        // A negative id would mean the block was not added, and every later lookup of eqId would
        // be meaningless.
        eqId = processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::back, -1);
        ASSERT_GE (eqId, 0);

        panel = std::make_unique<EqPanel> (processor);
        panel->setBounds (0, 0, 854, 426);
        // The handler is installed last, so changes made while adding the block or building the
        // panel are not counted.
        processor.engine.onChange = [this]
        { ++engineChanges; };
    }

    void TearDown() override
    {
        // The panel goes first, then the handler that captures this fixture is cleared, so the
        // engine keeps no callback into a destroyed test.
        panel.reset();
        processor.engine.onChange = nullptr;
    }

    template <typename ComponentType>
    ComponentType& child (const juce::String& id)
    {
        // The lookup covers the panel's children by component ID. The cast also fails when the
        // child has a different class.
        auto* found = dynamic_cast<ComponentType*> (panel->findChildWithID (id));
        if (found == nullptr)
            throw std::runtime_error (("no child " + id).toStdString());
        return *found;
    }

    EqGraph& graph() { return child<EqGraph> ("graph"); }
    // Row controls are named by prefix plus band index, so slider ("freq", 2) finds the child
    // "freq2".
    juce::Slider& slider (const char* name, int band) { return child<juce::Slider> (name + juce::String (band)); }
    juce::ComboBox& box (const char* name, int band) { return child<juce::ComboBox> (name + juce::String (band)); }
    juce::TextButton& button (const juce::String& id) { return child<juce::TextButton> (id); }

    // Returns the block by value, so each call reads the engine's state at that moment; tests call
    // it again after every edit.
    kgm::Block block (int id) const { return kgmtest::blockWithId (processor, id); }

    /** A click as the framework delivers it: toggling first when the button toggles. */
    void click (juce::Button& b)
    {
        // triggerClick is delivered asynchronously in JUCE, so pending messages are pumped before
        // the test looks at the result.
        b.triggerClick();
        kgmtest::pumpMessages (10);
    }

    // Item ids are a band type plus one, as other tests compare them with (int) type + 1; the list
    // 1 to 7 therefore means all seven types.
    std::vector<int> itemIds (juce::ComboBox& comboBox)
    {
        std::vector<int> ids;
        for (int i = 0; i < comboBox.getNumItems(); ++i)
            ids.push_back (comboBox.getItemId (i));
        return ids;
    }

    bool rowShown (int band)
    {
        // The on button's visibility stands for the row. Each of the other five controls must
        // match it, so a half-shown row fails here.
        const bool on = button ("on" + juce::String (band)).isVisible();
        for (const char* name : { "type", "slope" })
            EXPECT_EQ (box (name, band).isVisible(), on);
        for (const char* name : { "freq", "gain", "q" })
            EXPECT_EQ (slider (name, band).isVisible(), on);
        return on;
    }

    // Declared before the panel, so the processor is built first and destroyed after it.
    KragmoorProcessor processor;
    std::unique_ptr<EqPanel> panel; // built after the language is set, as the editor builds it
    // Both ids stay -1 until SetUp fills them.
    int ampId = -1;
    int eqId = -1;
    // Incremented by the engine's onChange, so it tells announcing edits (header controls) from
    // silent ones (rows, mode switches, reset).
    int engineChanges = 0;
};

// Controls shown only for an amp block: its header row and its level. Tests expect all of them
// hidden for an equaliser block and visible for an amp.
const char* const headerIds[] = { "eqOn", "pre", "post", "simple", "parametric", "level", "levelLabel" };
} // namespace

//==============================================================================
TEST_F (EqPanelTest, AnEqualiserBlockShowsEightRowsAndNoHeader)
{
    panel->setSlot (eqId);

    for (const char* id : headerIds)
        EXPECT_FALSE (panel->findChildWithID (id)->isVisible()) << id;
    // The three simple-layout knobs are hidden too.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (child<juce::Slider> ("knob" + juce::String (i)).isVisible());

    const auto parametric = kgm::EqSettings::parametric();
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE (rowShown (i)) << i;
        EXPECT_TRUE (slider ("freq", i).isEnabled());
        // A type box selects the band type plus one. Every default band shows slope id 2.
        EXPECT_EQ (box ("type", i).getSelectedId(), (int) parametric.bands[(size_t) i].type + 1);
        EXPECT_EQ (box ("slope", i).getSelectedId(), 2);
        EXPECT_DOUBLE_EQ (slider ("freq", i).getValue(), (double) parametric.bands[(size_t) i].freq);
        EXPECT_EQ (itemIds (box ("type", i)), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7 }));
        // Every band of the default parametric layout starts switched off.
        EXPECT_FALSE (button ("on" + juce::String (i)).getToggleState());
    }

    EXPECT_TRUE (button ("reset").isEnabled());
    EXPECT_EQ (graph().slot, eqId);
    EXPECT_EQ (graph().bandCount, 8);
    EXPECT_EQ (graph().selected, -1);
    EXPECT_TRUE (graph().editable);
    // An unset function puts no limit on the band types the graph offers.
    EXPECT_FALSE (graph().allowedTypes);

    // The layout of the editor's size: the graph on the left, eight rows of 30 px on the right,
    // as wide as a row needs (554 px) for its texts to fit, each heading a blank before the next.
    EXPECT_EQ (graph().getBounds(), juce::Rectangle<int> (0, 0, 288, 426));
    // The reset button sits in the bottom right corner: 854 - 150 = 704 and 426 - 26 = 400.
    EXPECT_EQ (button ("reset").getBounds(), juce::Rectangle<int> (704, 400, 150, 26));
    // The rows start at x = 300, 12 px right of the 288 px graph, and row 0 starts at y = 20.
    EXPECT_EQ (button ("on0").getBounds(), juce::Rectangle<int> (300, 20, 50, 26));
    // Controls are 6 px apart: the on button ends at 350, so the type box starts at 356.
    EXPECT_EQ (box ("type", 0).getBounds(), juce::Rectangle<int> (356, 20, 148, 26));
    EXPECT_EQ (slider ("freq", 0).getBounds(), juce::Rectangle<int> (510, 20, 74, 26));
    EXPECT_EQ (slider ("gain", 0).getBounds(), juce::Rectangle<int> (590, 20, 74, 26));
    EXPECT_EQ (slider ("q", 0).getBounds(), juce::Rectangle<int> (670, 20, 74, 26));
    // Row 7 is at 20 + 7 * 30 = 230. The slope box ends at 750 + 104 = 854, the panel's right
    // edge.
    EXPECT_EQ (box ("slope", 7).getBounds(), juce::Rectangle<int> (750, 230, 104, 26));
}

TEST_F (EqPanelTest, WithoutABlockTheRowsAreDisabled)
{
    // Both -1 and an id that no block has (17) leave the rows visible but disabled, and the graph
    // still records the id.
    for (int id : { -1, 17 })
    {
        panel->setSlot (id);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_TRUE (rowShown (i));
            EXPECT_FALSE (button ("on" + juce::String (i)).isEnabled());
            EXPECT_FALSE (slider ("q", i).isEnabled());
        }
        EXPECT_FALSE (button ("reset").isEnabled());
        EXPECT_FALSE (button ("eqOn").isVisible());
        EXPECT_EQ (graph().slot, id);
    }

    // A bound block that is removed leaves the panel disabled at its next refresh.
    panel->setSlot (eqId);
    // The block is removed behind the panel's back, and refresh reads the engine again.
    processor.engine.removeBlock (eqId);
    panel->refresh();
    EXPECT_FALSE (button ("reset").isEnabled());
    // There is no expectation here: the edit only has to complete while the panel is bound to an
    // id the engine no longer holds.
    slider ("freq", 2).setValue (750.0, juce::sendNotificationSync);
}

TEST_F (EqPanelTest, AnAmpBlockStartsInTheSimpleLayout)
{
    panel->setSlot (ampId);
    // The rest of this test relies on an amp block starting in the simple layout.
    ASSERT_TRUE (block (ampId).eqSimple);

    for (const char* id : headerIds)
        EXPECT_TRUE (panel->findChildWithID (id)->isVisible()) << id;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (child<juce::Slider> ("knob" + juce::String (i)).isVisible());
        EXPECT_TRUE (child<juce::Label> ("knobLabel" + juce::String (i)).isVisible());
    }
    // The simple layout hides all eight parametric rows.
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (rowShown (i));

    EXPECT_TRUE (button ("simple").getToggleState());
    EXPECT_FALSE (button ("parametric").getToggleState());
    EXPECT_TRUE (button ("eqOn").getToggleState());
    EXPECT_TRUE (button ("post").getToggleState());
    EXPECT_FALSE (button ("pre").getToggleState());
    EXPECT_FALSE (graph().editable);
    // The graph of an amp shows four bands, not eight.
    EXPECT_EQ (graph().bandCount, 4);
    // Knob labels come from the German texts set in SetUp.
    EXPECT_EQ (child<juce::Label> ("knobLabel1").getText(), juce::String ("Mitten"));

    // The value boxes show the formatted values, also one that never moved.
    const auto boxText = [] (juce::Slider& s)
    {
        // A slider's text box is its first Label child, so that label's text is what the box
        // shows; an empty string comes back when none is found.
        for (auto* c : s.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c))
                return label->getText();
        return juce::String();
    };
    // The level was never moved, yet its box already shows the formatted text. The Q of hidden row
    // 6 is formatted as well.
    EXPECT_EQ (boxText (child<juce::Slider> ("level")), juce::String ("0.0 dB"));
    EXPECT_EQ (boxText (child<juce::Slider> ("knob2")), juce::String ("0.0 dB"));
    EXPECT_EQ (boxText (slider ("q", 6)), juce::String ("Q 0.90"));

    // Header row, then bass, mid, treble and level in four columns of 110 px, centred in the
    // right column.
    EXPECT_EQ (button ("eqOn").getBounds(), juce::Rectangle<int> (0, 0, 80, 28));
    // The header buttons follow with 14 px gaps: pre starts at 80 + 14 = 94, and post joins pre
    // directly at 94 + 58 = 152.
    EXPECT_EQ (button ("pre").getBounds(), juce::Rectangle<int> (94, 0, 58, 28));
    EXPECT_EQ (button ("post").getBounds(), juce::Rectangle<int> (152, 0, 58, 28));
    EXPECT_EQ (button ("simple").getBounds(), juce::Rectangle<int> (224, 0, 84, 28));
    EXPECT_EQ (button ("parametric").getBounds(), juce::Rectangle<int> (308, 0, 112, 28));
    // The graph starts 10 px below the 28 px header, so its height is 426 - 38 = 388.
    EXPECT_EQ (graph().getBounds(), juce::Rectangle<int> (0, 38, 288, 388));
    // The right column is 854 - 300 = 554 px wide and the four columns take 440 px, so they start
    // at 300 + (554 - 440) / 2 = 357.
    EXPECT_EQ (child<juce::Label> ("knobLabel0").getBounds(), juce::Rectangle<int> (357, 155, 110, 16));
    // The 76 px knob is centred in its 110 px column (357 + 17 = 374) and sits 2 px below its 16
    // px label (155 + 18 = 173).
    EXPECT_EQ (child<juce::Slider> ("knob0").getBounds(), juce::Rectangle<int> (374, 173, 76, 104));
    // The level is the fourth column: 357 + 3 * 110 = 687.
    EXPECT_EQ (child<juce::Label> ("levelLabel").getBounds(), juce::Rectangle<int> (687, 155, 110, 16));
    EXPECT_EQ (child<juce::Slider> ("level").getBounds(), juce::Rectangle<int> (704, 173, 76, 104));

    // The graph's bands follow the built-in roles.
    ASSERT_TRUE (graph().allowedTypes);
    // The values are raw band types. As sets they match the type boxes of an amp in parametric
    // layout, whose item ids are each one higher: band 0 offers {2, 4} there.
    EXPECT_EQ (graph().allowedTypes (0), juce::Array<int> ({ 3, 1 }));
    EXPECT_EQ (graph().allowedTypes (3), juce::Array<int> ({ 4, 2 }));
    EXPECT_EQ (graph().allowedTypes (2), juce::Array<int> ({ 0 }));
}

TEST_F (EqPanelTest, KnobsWriteTheWholeSimpleLayout)
{
    panel->setSlot (ampId);
    auto& bass = child<juce::Slider> ("knob0");
    auto& mid = child<juce::Slider> ("knob1");
    auto& treble = child<juce::Slider> ("knob2");

    // A synchronous notification makes the listener write the block before the next line runs.
    bass.setValue (3.0, juce::sendNotificationSync);
    mid.setValue (-4.5, juce::sendNotificationSync);
    treble.setValue (6.2, juce::sendNotificationSync);

    const auto expected = kgm::EqSettings::simple (3.0f, -4.5f, 6.2f);
    const auto eq = block (ampId).eq;
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (eq.bands[i].on, expected.bands[i].on) << i;
        EXPECT_EQ (eq.bands[i].type, expected.bands[i].type) << i;
        EXPECT_FLOAT_EQ (eq.bands[i].freq, expected.bands[i].freq) << i;
        // Gains are compared within 1e-5, not exactly.
        EXPECT_NEAR (eq.bands[i].gain, expected.bands[i].gain, 1.0e-5f) << i;
        EXPECT_FLOAT_EQ (eq.bands[i].q, expected.bands[i].q) << i;
    }

    // Knob edits never reach onChange.
    EXPECT_EQ (engineChanges, 0);

    // The knobs read back what the bands hold.
    processor.engine.setEq (ampId, kgm::EqSettings::simple (-2.0f, 1.0f, 0.5f));
    // The knobs only pick up the engine-side change once the panel refreshes.
    panel->refresh();
    EXPECT_DOUBLE_EQ (bass.getValue(), -2.0);
    EXPECT_DOUBLE_EQ (mid.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (treble.getValue(), 0.5);

    // Texts have one decimal and a plus sign for positive values; 0.04 rounds to "0.0 dB" with no
    // sign. The same formatting is expected from a knob, the level and a row's gain slider.
    const std::pair<double, const char*> texts[] = { { 3.5, "+3.5 dB" }, { 0.1, "+0.1 dB" }, { 0.04, "0.0 dB" }, { -6.0, "-6.0 dB" }, { 0.0, "0.0 dB" } };
    for (const auto& [value, text] : texts)
    {
        EXPECT_EQ (bass.getTextFromValue (value), juce::String (text));
        EXPECT_EQ (child<juce::Slider> ("level").getTextFromValue (value), juce::String (text));
        EXPECT_EQ (slider ("gain", 1).getTextFromValue (value), juce::String (text));
    }
}

TEST_F (EqPanelTest, SwitchingToSimpleKeepsOnlyTheGainsOfMatchingBands)
{
    struct Case
    {
        // The three bands written before the switch, and the knob values expected after it.
        kgm::EqBand band0, band1, band3;
        float bass, mid, treble;
    };
    // Case one keeps all three gains (4, -2, 5). In case two, bands 0 and 1 are off and band 3 is
    // a high cut, so all three gains are 0. In case three only the mid gain, 7.5, survives,
    // because band 0 is a low cut and band 3 is off.
    const Case cases[] = {
        { makeBand (EqBandType::lowShelf, 90.0f, 4.0f, 0.7f), makeBand (EqBandType::bell, 400.0f, -2.0f, 2.0f), makeBand (EqBandType::highShelf, 5000.0f, 5.0f, 0.7f), 4.0f, -2.0f, 5.0f },
        { makeBand (EqBandType::lowShelf, 90.0f, 4.0f, 0.7f, false), makeBand (EqBandType::bell, 400.0f, -2.0f, 2.0f, false), makeBand (EqBandType::highCut, 5000.0f, 5.0f, 0.7f), 0.0f, 0.0f, 0.0f },
        { makeBand (EqBandType::lowCut, 90.0f, 4.0f, 0.7f), makeBand (EqBandType::bell, 400.0f, 7.5f, 2.0f), makeBand (EqBandType::highShelf, 5000.0f, -3.0f, 0.7f, false), 0.0f, 7.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Each case starts in the parametric layout, so the click on simple is a real switch. The
        // bands are written after binding, so a refresh is needed.
        processor.engine.setEqSimple (ampId, false);
        panel->setSlot (ampId);
        processor.engine.setBand (ampId, 0, c.band0);
        processor.engine.setBand (ampId, 1, c.band1);
        processor.engine.setBand (ampId, 3, c.band3);
        panel->refresh();

        click (button ("simple"));
        EXPECT_TRUE (block (ampId).eqSimple);
        const auto values = block (ampId).eq.simpleValues();
        EXPECT_FLOAT_EQ (values.bass, c.bass);
        EXPECT_FLOAT_EQ (values.mid, c.mid);
        EXPECT_FLOAT_EQ (values.treble, c.treble);
        // Band 0 ends at 120 Hz whatever the case wrote (90 Hz), so the switch rewrites the
        // layout's frequencies as well as the gains.
        EXPECT_FLOAT_EQ (block (ampId).eq.bands[0].freq, 120.0f);
        EXPECT_DOUBLE_EQ (child<juce::Slider> ("knob0").getValue(), (double) c.bass);
        EXPECT_FALSE (rowShown (0));
        EXPECT_FALSE (graph().editable);
    }

    // Back to parametric: the simple layout's bands stay, four rows and the level below them.
    const auto before = block (ampId).eq;
    // Switching back changes no band type or gain.
    click (button ("parametric"));
    EXPECT_FALSE (block (ampId).eqSimple);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (block (ampId).eq.bands[i].type, before.bands[i].type);
        EXPECT_FLOAT_EQ (block (ampId).eq.bands[i].gain, before.bands[i].gain);
    }

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (rowShown (i), i < 4) << i;
    EXPECT_TRUE (graph().editable);
    EXPECT_FALSE (child<juce::Slider> ("knob0").isVisible());
    EXPECT_TRUE (child<juce::Slider> ("level").isVisible());
    // Row 0 moves down by the header's 38 px: 20 + 38 = 58.
    EXPECT_EQ (button ("on0").getBounds(), juce::Rectangle<int> (300, 58, 50, 26));
    // The level label sits 10 px below the four rows: 58 + 4 * 30 + 10 = 188. The slider follows
    // 18 px lower, indented 17 px.
    EXPECT_EQ (child<juce::Label> ("levelLabel").getBounds(), juce::Rectangle<int> (300, 188, 110, 16));
    EXPECT_EQ (child<juce::Slider> ("level").getBounds(), juce::Rectangle<int> (317, 206, 76, 104));

    // Clicking the active segment again applies the same values again.
    click (button ("parametric"));
    // A second click keeps the segment selected instead of toggling it off.
    EXPECT_TRUE (button ("parametric").getToggleState());
    EXPECT_FALSE (block (ampId).eqSimple);

    // The mode switches neither announce a change nor touch an equaliser block.
    EXPECT_EQ (engineChanges, 0);
    // The header is hidden for an equaliser block, yet triggerClick still delivers the click to
    // the simple button.
    panel->setSlot (eqId);
    // The block's own flag is recorded so it can be compared after the click.
    const auto eqBlockSimple = block (eqId).eqSimple;
    processor.engine.setBand (eqId, 0, makeBand (EqBandType::bell, 300.0f, 4.0f, 1.0f));
    click (button ("simple"));
    EXPECT_EQ (block (eqId).eqSimple, eqBlockSimple);
    EXPECT_EQ (block (eqId).eq.bands[0].type, EqBandType::bell);
    EXPECT_FLOAT_EQ (block (eqId).eq.bands[0].gain, 4.0f);
}

TEST_F (EqPanelTest, TheHeaderWritesTheBlockAndAnnouncesIt)
{
    panel->setSlot (ampId);

    click (button ("eqOn"));
    // The eqOn click announces exactly one change.
    EXPECT_FALSE (block (ampId).eqOn);
    EXPECT_EQ (engineChanges, 1);
    // Switching the equaliser off dims the graph, the knobs and the level, but leaves them
    // enabled.
    EXPECT_NEAR (graph().getAlpha(), 0.45f, 0.01f);                       // stored as a byte
    EXPECT_NEAR (child<juce::Slider> ("knob1").getAlpha(), 0.45f, 0.01f); // stored as a byte
    EXPECT_NEAR (child<juce::Slider> ("level").getAlpha(), 0.45f, 0.01f); // stored as a byte
    EXPECT_TRUE (child<juce::Slider> ("knob1").isEnabled());

    click (button ("pre"));
    EXPECT_FALSE (block (ampId).eqPost);
    EXPECT_TRUE (button ("pre").getToggleState());
    EXPECT_FALSE (button ("post").getToggleState());
    EXPECT_EQ (engineChanges, 2);

    // Clicking the active pre segment again still writes and announces, so the count rises to 3
    // although nothing changed.
    click (button ("pre"));
    EXPECT_FALSE (block (ampId).eqPost);
    EXPECT_TRUE (button ("pre").getToggleState());
    EXPECT_EQ (engineChanges, 3);

    click (button ("post"));
    EXPECT_TRUE (block (ampId).eqPost);
    EXPECT_TRUE (button ("post").getToggleState());
    EXPECT_FALSE (button ("pre").getToggleState());

    // The post click made 4 and the level edit makes 5: each header edit announces once.
    child<juce::Slider> ("level").setValue (3.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (block (ampId).eqLevel, 3.5f);
    EXPECT_EQ (engineChanges, 5);

    click (button ("eqOn"));
    EXPECT_TRUE (block (ampId).eqOn);
    EXPECT_FLOAT_EQ (graph().getAlpha(), 1.0f);

    // An equaliser block has no header: the graph stays opaque.
    panel->setSlot (eqId);
    // Alpha 1.0 here also shows that the dimming from the amp's header does not carry over to an
    // equaliser block.
    EXPECT_FLOAT_EQ (graph().getAlpha(), 1.0f);
}

TEST_F (EqPanelTest, RowEditsWriteOneBandWithoutAnnouncingIt)
{
    panel->setSlot (eqId);

    // Editing an off band writes its frequency but does not switch it on.
    slider ("freq", 2).setValue (750.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (block (eqId).eq.bands[2].freq, 750.0f);
    EXPECT_FALSE (block (eqId).eq.bands[2].on);

    // Switching a band on also selects it in the graph, and its row is no longer dimmed.
    click (button ("on2"));
    EXPECT_TRUE (block (eqId).eq.bands[2].on);
    EXPECT_EQ (graph().selected, 2);
    EXPECT_FLOAT_EQ (box ("type", 2).getAlpha(), 1.0f);

    slider ("gain", 2).setValue (-5.5, juce::sendNotificationSync);
    slider ("q", 2).setValue (2.5, juce::sendNotificationSync);
    const auto band = block (eqId).eq.bands[2];
    EXPECT_FLOAT_EQ (band.gain, -5.5f);
    EXPECT_FLOAT_EQ (band.q, 2.5f);
    EXPECT_FLOAT_EQ (band.freq, 750.0f);
    // The edits left the band's default type alone.
    EXPECT_EQ (band.type, EqBandType::bell);

    // Picking a type writes it and selects that band in the graph.
    box ("type", 4).setSelectedId ((int) EqBandType::lowCut + 1, juce::sendNotificationSync);
    EXPECT_EQ (block (eqId).eq.bands[4].type, EqBandType::lowCut);
    EXPECT_EQ (graph().selected, 4);
    // Slope ids are the slope plus one: id 6 stores 5.
    box ("slope", 4).setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (block (eqId).eq.bands[4].slope, 5);

    // Which controls apply to which type; an off band is dimmed but stays editable.
    struct Case
    {
        int band;
        bool gain, slope;
    };
    box ("type", 5).setSelectedId ((int) EqBandType::notch + 1, juce::sendNotificationSync);
    box ("type", 6).setSelectedId ((int) EqBandType::highShelf + 1, juce::sendNotificationSync);
    // A bell has a gain but no slope, a low cut a slope but no gain, a notch neither, a high shelf
    // a gain only. Band 7 keeps its default type, which takes a slope but no gain.
    const Case cases[] = { { 2, true, false }, { 4, false, true }, { 5, false, false }, { 6, true, false }, { 7, false, true } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (slider ("gain", c.band).isEnabled(), c.gain) << c.band;
        EXPECT_EQ (box ("slope", c.band).isEnabled(), c.slope) << c.band;
        EXPECT_TRUE (slider ("freq", c.band).isEnabled());
    }

    // Band 4 was never switched on, so its controls are dimmed, while its on button stays opaque.
    EXPECT_NEAR (box ("type", 4).getAlpha(), 0.45f, 0.01f); // stored as a byte
    EXPECT_NEAR (slider ("q", 4).getAlpha(), 0.45f, 0.01f); // stored as a byte
    EXPECT_FLOAT_EQ (button ("on4").getAlpha(), 1.0f);

    // Dragging a row's slider selects its band.
    slider ("q", 6).onDragStart();
    EXPECT_EQ (graph().selected, 6);

    // No row edit in this test announced a change.
    EXPECT_EQ (engineChanges, 0);
}

TEST_F (EqPanelTest, BuiltInBandsOfferTheirRolesTypes)
{
    // The amp goes to the parametric layout first, so its rows are shown.
    processor.engine.setEqSimple (ampId, false);
    panel->setSlot (ampId);

    // An amp's boxes list only the types of each band's role, so each list is shorter than the
    // equaliser block's seven items.
    EXPECT_EQ (itemIds (box ("type", 0)), (std::vector<int> { 2, 4 }));
    EXPECT_EQ (itemIds (box ("type", 1)), (std::vector<int> { 1 }));
    EXPECT_EQ (itemIds (box ("type", 2)), (std::vector<int> { 1 }));
    EXPECT_EQ (itemIds (box ("type", 3)), (std::vector<int> { 3, 5 }));
    // The first item has a German text, while the second reads "Low Cut" as it is.
    EXPECT_EQ (box ("type", 0).getItemText (0), juce::String::fromUTF8 ("Tiefen-Kuhschwanz"));
    EXPECT_EQ (box ("type", 0).getItemText (1), juce::String ("Low Cut"));
    EXPECT_EQ (box ("type", 0).getSelectedId(), (int) EqBandType::lowShelf + 1);

    // A stored type the band does not offer shows an empty box; the next edit writes a bell.
    processor.engine.setBand (ampId, 0, makeBand (EqBandType::bell, 100.0f, 2.0f, 1.0f));
    panel->refresh();
    // No offered item matches the stored bell, so the box selects nothing (id 0) and shows no
    // text.
    EXPECT_EQ (box ("type", 0).getSelectedId(), 0);
    EXPECT_TRUE (box ("type", 0).getText().isEmpty());
    slider ("freq", 0).setValue (110.0, juce::sendNotificationSync);
    EXPECT_EQ (block (ampId).eq.bands[0].type, EqBandType::bell);
    EXPECT_FLOAT_EQ (block (ampId).eq.bands[0].freq, 110.0f);

    // Binding an equaliser block again offers every type, keeping each row's choice.
    panel->setSlot (eqId);
    EXPECT_EQ (itemIds (box ("type", 0)), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7 }));
    // Row 0 now shows the equaliser block's stored type for band 0.
    EXPECT_EQ (box ("type", 0).getSelectedId(), (int) EqBandType::lowCut + 1);
}

TEST_F (EqPanelTest, DoubleClickOnTheGraphOfABuiltInEqualiserSkipsBandZero)
{
    processor.engine.setEqSimple (ampId, false);
    // Flat gains throughout, and band 0 is replaced by an off low cut.
    auto eq = kgm::EqSettings::simple (0.0f, 0.0f, 0.0f);
    eq.bands[0] = makeBand (EqBandType::lowCut, 80.0f, 0.0f, 0.707f, false);
    processor.engine.setEq (ampId, eq);
    panel->setSlot (ampId);

    auto& g = graph();
    // The point is given in graph coordinates for 1500 Hz and +6 dB. The double click uses the
    // left button and a click count of 2.
    const juce::Point<float> p { g.freqToX (1500.0), g.gainToY (6.0) };
    g.mouseDoubleClick (kgmtest::mouseEventAt (g, p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2));

    // The new band is not placed on band 0 even though it is off; band 2 is switched on instead.
    EXPECT_FALSE (block (ampId).eq.bands[0].on);
    EXPECT_TRUE (block (ampId).eq.bands[2].on);
    EXPECT_FLOAT_EQ (block (ampId).eq.bands[2].gain, 6.0f);
    EXPECT_EQ (g.selected, 2);
    EXPECT_TRUE (button ("on2").getToggleState()); // the panel refreshed on the graph's change
    // The row follows within 1 Hz, since the point goes through pixel coordinates.
    EXPECT_NEAR (slider ("freq", 2).getValue(), 1500.0, 1.0);

    // In the simple layout the graph only shows.
    click (button ("simple"));
    // After the switch to simple, band 2 is recorded so a second double click can be checked
    // against it.
    const auto before = block (ampId).eq.bands[2];
    g.mouseDoubleClick (kgmtest::mouseEventAt (g, { g.freqToX (300.0), g.gainToY (-6.0) }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2));
    EXPECT_EQ (block (ampId).eq.bands[2].on, before.on);
}

TEST_F (EqPanelTest, SliderDoubleClicksReturnToTheBandsDefaults)
{
    panel->setSlot (eqId);
    // Frequency and Q defaults per band: Q is 0.707 for bands 0 and 7 and 0.9 for the others.
    const std::pair<double, double> defaults[] = { { 80.0, 0.707 }, { 200.0, 0.9 }, { 500.0, 0.9 }, { 1000.0, 0.9 }, { 2000.0, 0.9 }, { 3500.0, 0.9 }, { 6000.0, 0.9 }, { 9000.0, 0.707 } };

    const auto doubleClick = [] (juce::Slider& s)
    { s.mouseDoubleClick (kgmtest::mouseEventAt (s, s.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2)); };

    for (int i = 0; i < 8; ++i)
    {
        // Moving every value away from its default first shows that the double clicks are what
        // bring them back.
        slider ("freq", i).setValue (123.0, juce::sendNotificationSync);
        slider ("q", i).setValue (4.0, juce::sendNotificationSync);
        slider ("gain", i).setValue (-7.0, juce::sendNotificationSync);

        doubleClick (slider ("freq", i));
        doubleClick (slider ("q", i));
        doubleClick (slider ("gain", i));

        const auto band = block (eqId).eq.bands[(size_t) i];
        EXPECT_NEAR (band.freq, defaults[i].first, 1.0e-3) << i;
        EXPECT_NEAR (band.q, defaults[i].second, 1.0e-6) << i;
        // Types without a gain disable their gain slider, so the gain is only checked where it is
        // enabled.
        if (slider ("gain", i).isEnabled())
        {
            EXPECT_FLOAT_EQ (band.gain, 0.0f) << i;
        }
    }

    // Band 5 is checked once more by hand: 3500 Hz and 0 dB.
    EXPECT_FLOAT_EQ (block (eqId).eq.bands[5].freq, 3500.0f);
    EXPECT_FLOAT_EQ (block (eqId).eq.bands[5].gain, 0.0f);

    // The rotary knobs go back to 0 dB the same way.
    panel->setSlot (ampId);
    auto& bass = child<juce::Slider> ("knob0");
    // The knob is moved to 5 dB first, so the double click has something to reset.
    bass.setValue (5.0, juce::sendNotificationSync);
    doubleClick (bass);
    EXPECT_FLOAT_EQ (block (ampId).eq.bands[0].gain, 0.0f);
}

TEST_F (EqPanelTest, TypedValuesAreReadAsShown)
{
    panel->setSlot (eqId);
    auto& freq = slider ("freq", 3);
    auto& q = slider ("q", 3);
    auto& gain = slider ("gain", 3);

    const std::pair<const char*, double> frequencies[] = { { "2.50 kHz", 2500.0 }, { "12.0 kHz", 12000.0 }, { "80 Hz", 80.0 }, { "1k", 1000.0 }, { " 440 ", 440.0 } };
    // Frequency parsing accepts a kHz suffix, a bare "k", a plain Hz value and surrounding spaces.
    for (const auto& [text, value] : frequencies)
        EXPECT_DOUBLE_EQ (freq.getValueFromText (text), value) << text;

    // Q parsing drops a leading "Q" or "q" with or without a space.
    const std::pair<const char*, double> qs[] = { { "Q 1.50", 1.5 }, { "q0.7", 0.7 }, { "2", 2.0 } };
    for (const auto& [text, value] : qs)
        EXPECT_DOUBLE_EQ (q.getValueFromText (text), value) << text;

    EXPECT_DOUBLE_EQ (gain.getValueFromText ("+3.0 dB"), 3.0);
    EXPECT_DOUBLE_EQ (gain.getValueFromText ("-6.5 dB"), -6.5);

    // The frequency and Q texts read back to their values.
    for (double hertz : { 80.0, 3500.0, 12000.0 })
        EXPECT_NEAR (freq.getValueFromText (freq.getTextFromValue (hertz)), hertz, 1.0e-9);
    // Q is shown with two decimals, so 0.707 becomes "Q 0.71".
    EXPECT_EQ (q.getTextFromValue (0.707), juce::String ("Q 0.71"));
    EXPECT_EQ (freq.getTextFromValue (3500.0), juce::String ("3.50 kHz"));
}

TEST_F (EqPanelTest, ResetReturnsTheBlocksDefaultLayout)
{
    // The text is already German before any block is bound.
    EXPECT_EQ (button ("reset").getButtonText(), juce::String::fromUTF8 ("EQ zurücksetzen"));

    panel->setSlot (eqId);
    // Two bands are changed on the engine side, so the panel needs the refresh below.
    processor.engine.setBand (eqId, 3, makeBand (EqBandType::notch, 4321.0f, 0.0f, 5.0f));
    processor.engine.setBand (eqId, 0, makeBand (EqBandType::highShelf, 100.0f, 3.0f, 1.0f));
    panel->refresh();

    // Reset brings back the parametric types and frequencies and switches every band off.
    click (button ("reset"));
    const auto parametric = kgm::EqSettings::parametric();
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (block (eqId).eq.bands[i].on, false);
        EXPECT_EQ (block (eqId).eq.bands[i].type, parametric.bands[i].type);
        EXPECT_FLOAT_EQ (block (eqId).eq.bands[i].freq, parametric.bands[i].freq);
    }
    EXPECT_DOUBLE_EQ (slider ("freq", 3).getValue(), 1000.0);
    EXPECT_FALSE (button ("on0").getToggleState());

    // An amp block: a flat simple layout and 0 dB, its switches left as they are.
    panel->setSlot (ampId);
    // After the reset, eqOn and eqPost still read false as set here, while eqLevel reads 0.
    processor.engine.setEqOptions (ampId, false, false, 5.0f);
    processor.engine.setEqSimple (ampId, false);
    processor.engine.setEq (ampId, kgm::EqSettings::simple (4.0f, -3.0f, 2.0f));
    panel->refresh();
    // Taken after the setup calls, so only the reset's own announcements would count.
    const auto changesBefore = engineChanges;

    click (button ("reset"));
    const auto amp = block (ampId);
    const auto values = amp.eq.simpleValues();
    EXPECT_FLOAT_EQ (values.bass, 0.0f);
    EXPECT_FLOAT_EQ (values.mid, 0.0f);
    EXPECT_FLOAT_EQ (values.treble, 0.0f);
    EXPECT_FLOAT_EQ (amp.eqLevel, 0.0f);
    EXPECT_FALSE (amp.eqOn);
    EXPECT_FALSE (amp.eqPost);
    // The layout flag stays parametric, although the gains are those of a flat simple layout.
    EXPECT_FALSE (amp.eqSimple);
    EXPECT_DOUBLE_EQ (child<juce::Slider> ("level").getValue(), 0.0);
    // The reset announces nothing.
    EXPECT_EQ (engineChanges, changesBefore);
}

TEST_F (EqPanelTest, RetranslateKeepsEveryChoice)
{
    panel->setSlot (eqId);
    // The choices are made in German, then the language changes and the panel retranslates.
    box ("slope", 7).setSelectedId (4, juce::sendNotificationSync);
    box ("type", 2).setSelectedId ((int) EqBandType::bandPass + 1, juce::sendNotificationSync);

    i18n::setLanguage ("fr");
    panel->retranslate();

    // tr looks up the German text in the current language. Its result differing from the German
    // text shows the button was relabelled.
    EXPECT_EQ (button ("reset").getButtonText(), i18n::tr ("EQ zurücksetzen"));
    EXPECT_NE (button ("reset").getButtonText(), juce::String::fromUTF8 ("EQ zurücksetzen"));
    // The slope and type selections keep their ids; only their texts are rebuilt.
    EXPECT_EQ (box ("slope", 7).getSelectedId(), 4);
    EXPECT_EQ (box ("slope", 7).getText(), "24 " + i18n::tr ("dB/Okt"));
    EXPECT_EQ (box ("type", 2).getSelectedId(), (int) EqBandType::bandPass + 1);
    EXPECT_EQ (box ("type", 2).getText(), i18n::tr ("Bandpass"));
    EXPECT_EQ (graph().getTooltip(), i18n::tr ("Doppelklick: neues Band (oder Gain eines Punkts auf 0). Ziehen: Frequenz und Gain. "
                                               "Mausrad auf einem Punkt: Güte (Q). Rechtsklick: Filtertyp, Steilheit, ausschalten."));
    // Slope id 4 is still stored as slope 3 after the relabelling.
    EXPECT_EQ (block (eqId).eq.bands[7].slope, 3);
}

//==============================================================================
TEST_F (EqPanelTest, PaintsABusyEqualiser)
{
    // A layout with every type, a low cut with slope 3 and band 5 switched off, so the snapshot
    // shows each kind of curve and a dimmed row.
    auto eq = kgm::EqSettings::parametric();
    eq.bands[0] = makeBand (EqBandType::lowCut, 70.0f, 0.0f, 0.9f);
    eq.bands[0].slope = 3;
    eq.bands[1] = makeBand (EqBandType::lowShelf, 160.0f, 4.0f, 0.707f);
    eq.bands[2] = makeBand (EqBandType::bell, 420.0f, -6.5f, 1.6f);
    eq.bands[3] = makeBand (EqBandType::bell, 1100.0f, 3.0f, 0.8f);
    eq.bands[4] = makeBand (EqBandType::notch, 2600.0f, 0.0f, 6.0f);
    eq.bands[5] = makeBand (EqBandType::bandPass, 3600.0f, 0.0f, 0.7f, false);
    eq.bands[6] = makeBand (EqBandType::highShelf, 5200.0f, -4.0f, 0.707f);
    eq.bands[7] = makeBand (EqBandType::highCut, 11000.0f, 0.0f, 0.707f);
    processor.engine.setEq (eqId, eq);
    panel->setSlot (eqId);

    click (button ("on3")); // switches band 3 off and selects it...
    click (button ("on3")); // ...and on again
    ASSERT_EQ (graph().selected, 3);
    // Hovering over band 6's handle adds a hover state to the picture.
    graph().mouseMove (kgmtest::mouseEventAt (graph(), graph().bandPosition (6), {}));

    // The snapshot is clipped to the panel at scale 1, so image coordinates equal panel
    // coordinates.
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    // The image is saved over a background for inspection by eye.
    kgmtest::saveSnapshot (kgmtest::onBackground (image), "eq-busy");

    // The selected row is tinted in its band's colour (a green), left of the on button.
    const auto row = button ("on3").getBounds();
    // Sampled 2 px left of the on button at the row's centre, inside the tint. Its alpha must be
    // 0x1f within 2.
    const auto tint = image.getPixelAt (row.getX() - 2, row.getCentreY());
    EXPECT_NEAR (tint.getAlpha(), 0x1f, 2);
    EXPECT_GT (tint.getGreen(), tint.getRed());
    EXPECT_GT (tint.getGreen(), tint.getBlue());

    // The selected handle is drawn in its colour with a white ring.
    const auto centre = graph().bandPosition (3).toInt() + graph().getPosition();
    // At 4 px from the handle's centre the pixel is exactly the band's colour; at 8 px it is the
    // bright ring.
    EXPECT_EQ (image.getPixelAt (centre.x + 4, centre.y).getARGB(), bandColour (3).getARGB());
    EXPECT_GT (image.getPixelAt (centre.x + 8, centre.y).getBrightness(), 0.8f);

    // Headings above the rows.
    int headingPixels = 0;
    // Rows y = 3 to 16 lie above row 0 (y = 20). More than 20 pixels above half alpha in the first
    // 40 px count as heading text.
    for (int y = 3; y < 17; ++y)
        for (int x = row.getX(); x < row.getX() + 40; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0x80)
                ++headingPixels;
    EXPECT_GT (headingPixels, 20);
}

TEST_F (EqPanelTest, PaintsTheSimpleAndParametricLayoutsOfAnAmp)
{
    // The amp starts in the simple layout, so this first snapshot shows the knobs.
    processor.engine.setEq (ampId, kgm::EqSettings::simple (5.0f, -3.0f, 2.5f));
    panel->setSlot (ampId);
    const auto simpleImage = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);

    click (button ("parametric"));
    // Two clicks on band 1 leave it as it was but select it, so the second snapshot shows a
    // selected row.
    click (button ("on1"));
    click (button ("on1"));
    const auto parametricImage = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);

    kgmtest::saveSnapshot (kgmtest::onBackground (simpleImage), "eq-amp-simple");
    kgmtest::saveSnapshot (kgmtest::onBackground (parametricImage), "eq-amp-parametric");

    // The knobs' place holds the rows' controls in the parametric layout.
    const auto knob = juce::Rectangle<int> (417, 173, 76, 104);
    int differing = 0;
    for (int y = knob.getY(); y < knob.getBottom(); ++y)
        for (int x = knob.getX(); x < knob.getRight(); ++x)
            if (simpleImage.getPixelAt (x, y) != parametricImage.getPixelAt (x, y))
                ++differing;
    EXPECT_GT (differing, 500);
}
