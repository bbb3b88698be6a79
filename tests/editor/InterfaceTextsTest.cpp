/*
 * Checks that the editor's texts follow the process-wide language: labels, button texts, tooltips,
 * knob value texts and the status line. Tests open the editor through EditorTest and reach its
 * controls through KragmoorEditorTestAccess. They switch languages with i18n::setLanguage and pump
 * messages until the window shows the change. A parameterised suite repeats the status check for
 * four language indices. The last test checks that a second editor on another processor translates
 * as well.
 */
#include "EditorTestSupport.h"

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
using InterfaceTextsTest = EditorTest;

namespace
{
/** The text the slider's value box shows. */
juce::String shownValue (juce::Slider& slider)
{
    // Reads the Label child that shows the slider's value, so the check sees the text actually
    // shown rather than what getTextFromValue returns; yields a marker text when there is no box.
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box->getText();
    return "<no text box>";
}
} // namespace

TEST_F (InterfaceTextsTest, GermanTextsAndTooltips)
{
    auto& window = openEditor();

    EXPECT_EQ (Access::versionLabel (window).getText(), juce::String::fromUTF8 ("Version 0.1.6 · Prototyp"));
    EXPECT_EQ (Access::filesTab (window).getButtonText(), "Dateien");
    EXPECT_EQ (Access::catalogueTab (window).getButtonText(), "TONE3000");
    EXPECT_EQ (Access::knobLabel (window, 3).getText(), "Limiter");
    EXPECT_EQ (Access::knobLabel (window, 0).getText(), "Eingang");
    EXPECT_EQ (Access::inLabel (window).getText(), "IN");
    EXPECT_EQ (Access::menuButton (window).getTooltip(), "Einstellungen");
    EXPECT_EQ (Access::previousButton (window).getButtonText(), juce::String::fromUTF8 ("◀"));
    EXPECT_EQ (Access::knob (window, 4).getTooltip(), juce::String::fromUTF8 ("Ausgangspegel – Mausrad, Ziehen; Doppelklick setzt zurück."));
    EXPECT_EQ (Access::interfaceSlider (window).getTooltip(), juce::String::fromUTF8 ("Eingangspegel deines Interfaces bei 0 dBFS, in dBu – Mausrad, Ziehen, Doppelklick"));
    EXPECT_EQ (Access::branchLabel (window, 0).getText(), "Zweig A");
    EXPECT_EQ (Access::branchLabel (window, 2).getText(), "Zweig B");
    EXPECT_EQ (Access::branchKnob (window, 1).getTooltip(), "Balance des Zweigs (links/rechts)");
    EXPECT_EQ (Access::onOffButton (window).getButtonText(), "An");
    EXPECT_EQ (Access::presetButton (window).getButtonText(), juce::String::fromUTF8 ("◆ Presets"));
    EXPECT_EQ (Access::blockInput (window).getTooltip(), juce::String::fromUTF8 ("Eingang dieses Blocks: fährt das Modell stärker oder schwächer an – Mausrad, Ziehen; Doppelklick setzt zurück."));
}

TEST_F (InterfaceTextsTest, SwitchingToEnglishTranslatesButKeepsTheFixedTexts)
{
    auto& window = openEditor();
    // The gate at the bottom of its range shows "Aus"; pumping lets the knob pick up the change
    // made on the parameter side.
    processor.parameters.getParameter ("gate")->setValueNotifyingHost (0.0f);
    pumpMessages (20);
    EXPECT_EQ (Access::knob (window, 1).getTextFromValue (Access::knob (window, 1).getValue()), "Aus");
    EXPECT_EQ (shownValue (Access::knob (window, 1)), "Aus");

    i18n::setLanguage ("en");
    // Waits for the files tab's text to change, which shows the language change has reached the
    // window.
    ASSERT_TRUE (pumpUntil ([&]
                            { return Access::filesTab (window).getButtonText() != "Dateien"; }));

    EXPECT_EQ (Access::filesTab (window).getButtonText(), i18n::tr ("Dateien"));
    // The catalogue name, Limiter and the arrow glyph are expected unchanged in English.
    EXPECT_EQ (Access::catalogueTab (window).getButtonText(), "TONE3000");
    EXPECT_EQ (Access::knobLabel (window, 3).getText(), "Limiter");
    EXPECT_EQ (Access::previousButton (window).getButtonText(), juce::String::fromUTF8 ("◀"));
    EXPECT_EQ (Access::knob (window, 4).getTooltip(), i18n::tr ("Ausgangspegel") + juce::String::fromUTF8 (" – ") + i18n::tr ("Mausrad, Ziehen; Doppelklick setzt zurück."));
    // trFormat fills in {0} after translating, so the version number survives the change.
    EXPECT_EQ (Access::versionLabel (window).getText(), i18n::trFormat ("Version {0} · Prototyp", { "0.1.6" }));
    EXPECT_TRUE (Access::versionLabel (window).getText().contains ("0.1.6"));

    // The value texts of the knobs follow the language.
    EXPECT_EQ (shownValue (Access::knob (window, 1)), i18n::tr ("Aus"));
    // Guards against the check above passing only because the translation equals the German text.
    EXPECT_NE (i18n::tr ("Aus"), "Aus");
    EXPECT_EQ (shownValue (Access::knob (window, 2)), i18n::tr ("Mitte"));

    EXPECT_EQ (Access::content (window).sectionTitle, i18n::tr ("EQ DIESES BLOCKS"));
    EXPECT_EQ (Access::presetButton (window).getButtonText(), juce::String::fromUTF8 ("◆ ") + i18n::tr ("Presets"));
    snapshot (window, "editor-english");
}

TEST_F (InterfaceTextsTest, ALanguageChangeRebuildsTheOpenPanelsAndKeepsTheStatus)
{
    // The browser is opened on tab 1 in the processor's view state before the editor exists, so
    // the editor starts with the catalogue panel.
    processor.editView ([&] (auto& view)
                        { view.browser = true; view.browserTab = 1; });
    auto& window = openEditor();
    window.setTunerOpen (true);

    auto* catalogue = Access::catalogue (window);
    auto* tuner = Access::tuner (window);
    ASSERT_NE (catalogue, nullptr);
    ASSERT_NE (tuner, nullptr);

    // A text that is no phrase cannot be translated anew; it stays as it was.
    processor.setStatus ("Etwas ging schief", true);
    // Waits until the window shows the error before switching language.
    pumpUntil ([&]
               { return Access::content (window).statusIsError; });

    i18n::setLanguage ("fr");
    ASSERT_TRUE (pumpUntil ([&]
                            { return Access::filesTab (window).getButtonText() != "Dateien"; }));

    // The catalogue stays shown and the files panel stays absent, and the browser and tuner states
    // are kept.
    EXPECT_NE (Access::catalogue (window), nullptr);
    EXPECT_EQ (processor.getView().browserTab, 1);
    EXPECT_TRUE (processor.getView().browser);
    EXPECT_EQ (Access::files (window), nullptr);
    EXPECT_NE (Access::tuner (window), nullptr);
    EXPECT_TRUE (Access::tunerButton (window).getToggleState());
    EXPECT_EQ (window.getWidth(), 1840);

    EXPECT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (processor.statusIsError.load());
    EXPECT_EQ (processor.getStatus(), "Etwas ging schief");
    EXPECT_TRUE (Access::content (window).statusIsError);

    // The panels are new objects, built in the new language.
    EXPECT_EQ (Access::catalogue (window)->getParentComponent(), &Access::content (window));
    // The rebuilt tuner fills the content's mainFrame.
    EXPECT_EQ (Access::tuner (window)->getBounds(), Access::content (window).mainFrame);
}

TEST_F (InterfaceTextsTest, TheStatusStartsWithTheReadyTextWhateverItWasBefore)
{
    // An error set before opening is replaced: opening the editor resets the status to the ready
    // text and clears the error flag.
    processor.setStatus ("Alter Fehler", true);
    auto& window = openEditor();
    EXPECT_FALSE (processor.statusIsError.load());
    EXPECT_EQ (processor.getStatus(), i18n::tr ("Bereit – .nam-Modelle und IRs ins Fenster ziehen oder im Browser wählen"));
    EXPECT_EQ (Access::content (window).statusText, processor.getStatus());
}

// A language change shows the status line anew in the new language, whatever it says: an
// error stays an error (the missing files of a project, say), a note stays a note.
class StatusInEveryLanguage : public EditorTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (StatusInEveryLanguage, ALanguageChangeTranslatesTheShownStatusAnew)
{
    const int language = GetParam();
    // The editor is opened in a different language first (en for index 0, de otherwise), so the
    // status text must actually change.
    const auto other = juce::String (language == 0 ? "en" : "de");

    struct Case
    {
        const char* key;
        juce::StringArray arguments;
        bool isError;
    };

    const Case cases[] = {
        { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { "Plexi.nam, Greenback.wav" }, true },
        { "Preset geladen: {0}", { "Lead" }, false },
        { "Mehr als {0} Blöcke gehen nicht", { "24" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        i18n::setLanguage (other);
        // Each case starts with a fresh editor built in that other language.
        editor.reset();
        auto& window = openEditor();

        // A Phrase keeps the key and its arguments, so the status can be translated again later,
        // unlike the plain string in the earlier test.
        processor.setStatus (i18n::Phrase { c.key, c.arguments }, c.isError);
        i18n::setLanguage (i18n::languageCode (language));

        // The expected text is built independently: trIn translates the key into the target
        // language, then each {i} is replaced by its argument.
        auto expected = juce::String (i18n::trIn (c.key, language));
        for (int i = 0; i < c.arguments.size(); ++i)
            expected = expected.replace ("{" + juce::String (i) + "}", c.arguments[i]);

        EXPECT_TRUE (pumpUntil ([&]
                                { return Access::content (window).statusText == expected; }))
            << Access::content (window).statusText;
        EXPECT_EQ (processor.getStatus(), expected);
        EXPECT_EQ (processor.statusIsError.load(), c.isError);
        EXPECT_EQ (Access::content (window).statusIsError, c.isError);
    }
}

// Test names show the language code instead of the index.
INSTANTIATE_TEST_SUITE_P (Languages, StatusInEveryLanguage, ::testing::Values (0, 1, 2, 3), [] (const auto& testInfo)
                          { return i18n::languageCode (testInfo.param).toStdString(); });

TEST_F (InterfaceTextsTest, EveryEditorOfTheProcessTranslatesItself)
{
    // A second processor and an editor made outside EditorTest show that the change reaches every
    // editor in the process.
    KragmoorProcessor second;
    auto& window = openEditor();
    KragmoorEditor other (second);

    i18n::setLanguage ("es");
    EXPECT_TRUE (pumpUntil ([&]
                            { return Access::filesTab (window).getButtonText() == i18n::tr ("Dateien")
                                     && Access::filesTab (other).getButtonText() == i18n::tr ("Dateien"); }));
    // Guards against the wait passing because the Spanish text equals the German one.
    EXPECT_NE (Access::filesTab (other).getButtonText(), "Dateien");
}
} // namespace kgmtest
