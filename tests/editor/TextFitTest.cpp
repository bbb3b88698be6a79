#include "DesktopPanel.h"
#include "EditorTestSupport.h"
#include "EqTestSupport.h"
#include "PopupPlacement.h"
#include "StatusListCheck.h"
#include "editor/BlockMenus.h"
#include "editor/EditorSizeRules.h"
#include "editor/EqGraph.h"
#include "editor/MainMenu.h"
#include "editor/PresetList.h"
#include "editor/ScreenArea.h"
#include "editor/StatusLine.h"
#include "editor/Tunings.h"
#include "editor/UiFont.h"
#include "services/SharedSettings.h"
#include "support/FakePointer.h"
#include "support/InterfaceTexts.h"
#include "support/TextAudit.h"

#include <optional>

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
namespace
{
struct Column
{
    bool open;
    int tab;
    const char* name;
};

void PrintTo (const Column& column, std::ostream* stream)
{
    *stream << "column " << column.name;
}

/** The language code as the test's name. */
std::string languageName (const ::testing::TestParamInfo<const char*>& param)
{
    return param.param;
}

const Column columns[] = { { false, 0, "closed" }, { true, 0, "files" }, { true, 1, "catalogue" } };
const char* const languages[] = { "de", "en", "es", "fr" };

juce::String listed (const juce::StringArray& faults)
{
    return "\n  " + faults.joinIntoString ("\n  ");
}

/** The newest top-level window of a class whose name contains `className`. */
juce::Component* desktopWindow (const char* className)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); juce::String (typeid (*window).name()).contains (className))
            return window;
    return nullptr;
}

/** "à", "a", "y": a word of one letter, which French keeps with the word after it. */
bool isOneLetterWord (const juce::String& word)
{
    const auto c = word[0];
    const bool latinLetter = juce::CharacterFunctions::isLetter (c) || (c >= 0xc0 && c <= 0x24f && c != 0xd7 && c != 0xf7);
    return word.length() == 1 && latinLetter;
}

} // namespace

//==============================================================================
/** The editor in one language. buildChain() gives it a block of every kind: a loaded A2 capture
    with its equaliser before it, a loaded impulse response, an equaliser, a delay in branch B
    and a reverb. */
class TextFitTest : public EditorTest
{
protected:
    void useLanguage (const char* language)
    {
        editor.reset();
        i18n::setLanguage (language);
        pumpMessages (1);
        options.knownTexts = interfaceTexts();
    }

    KragmoorEditor& openWith (Column column)
    {
        processor.editView ([&] (auto& view)
                            {
                                view.browser = column.open;
                                view.browserTab = column.tab; });
        return openEditor();
    }

    void buildChain()
    {
        const auto folder = freshMachine().getChildFile ("Captures");
        amp = processor.getSelectedBlock();
        cab = processor.engine.getBlocks().at (1).id;
        processor.loadIntoBlock (amp, copyModel ("A2.nam", folder, "Crunch.nam"));
        processor.loadIntoBlock (cab, writeImpulseResponse (folder.getChildFile ("Room.wav")));
        ASSERT_TRUE (waitForLoads (processor));
        // The amp's equaliser works before it: its tile says so ("… · A2 · Pre-EQ").
        processor.engine.setEq (amp, kgm::EqSettings::simple (3.0f, 0.0f, -2.0f));
        processor.engine.setEqOptions (amp, true, false, 0.0f);

        eq = processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::back);
        delay = processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::branchB);
        reverb = processor.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::back);
        processor.selectBlock (amp);
    }

    /** The faults of the window's texts: in the design's pixels, or with `asShown` in the
        window's own, at the scale the window shows the design. */
    juce::StringArray auditWindow (KragmoorEditor& window, bool asShown = false)
    {
        auto windowOptions = options;

        // The browser's folder line shows a path: a long one is squeezed, then shortened.
        if (auto* files = Access::files (window))
            for (auto* child : files->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && juce::File::isAbsolutePath (label->getText()))
                    windowOptions.userTexts.add (label);

        return asShown ? findTextFaults (window, windowOptions) : findTextFaults (Access::content (window), windowOptions);
    }

    /** The window's states that show the most texts: each kind of block selected, the amp's
        equaliser simple and parametric. Calls `check` with a name for each. */
    void forEveryState (KragmoorEditor& window, const std::function<void (const char*)>& check)
    {
        struct Shown
        {
            const int* block;
            bool simpleEq;
            const char* name;
        };

        const Shown states[] = { { &amp, true, "amp" }, { &amp, false, "amp-parametric" }, { &cab, true, "cab" }, { &eq, true, "eq" }, { &delay, true, "delay" }, { &reverb, true, "reverb" } };

        for (const auto& state : states)
        {
            processor.engine.setEqSimple (amp, state.simpleEq);
            processor.selectBlock (*state.block);
            window.updateInfo();
            pumpMessages (2);
            check (state.name);
        }
    }

    /** Opens the menu as the window would, checks its window's texts and closes it. */
    juce::StringArray auditMenu (juce::PopupMenu menu, juce::Component& target)
    {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
        juce::Component* window = nullptr;
        pumpUntil ([&]
                   { return (window = desktopWindow ("MenuWindow")) != nullptr; });

        juce::StringArray faults;
        if (window != nullptr)
            faults = findTextFaults (*window, options);
        else
            faults.add ("the menu did not open");

        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([]
                   { return desktopWindow ("MenuWindow") == nullptr; });
        return faults;
    }

    TextAuditOptions options;
    int amp = -1, cab = -1, eq = -1, delay = -1, reverb = -1;
};

//==============================================================================
class WindowTextFit : public TextFitTest
    , public ::testing::WithParamInterface<std::tuple<const char*, Column>>
{
};

TEST_P (WindowTextFit, EveryPanelShowsItsTextsWholeAndApart)
{
    const auto [language, column] = GetParam();
    useLanguage (language);
    buildChain();
    auto& window = openWith (column);

    forEveryState (window, [&, language = language, column = column] (const char* state)
                   {
                       const auto faults = auditWindow (window);
                       EXPECT_TRUE (faults.isEmpty()) << language << ", column " << column.name << ", " << state << ":" << listed (faults);
                       snapshot (window, juce::String ("text-") + language + "-" + column.name + "-" + state); });
}

/** The window on a netbook's screen of 1024 x 600, which shows every column state below 3/4
    of its design (the TONE3000 column at 0.556, near the smallest scale the window takes), and
    on one with a dock beside it, where the TONE3000 column is narrowed to fit the smallest
    scale. */
class SmallScreenTextFit : public WindowTextFit
{
protected:
    void expectWholeApartAndReadable (juce::Rectangle<int> workArea, const juce::String& screenName)
    {
        const auto [language, column] = GetParam();
        const ScreenArea::ScopedOverride netbook ({ workArea });
        useLanguage (language);
        buildChain();
        auto& window = openWith (column);

        const auto scale = (float) window.getWidth() / (float) window.designWidth();
        ASSERT_LT (scale, 0.75f);
        ASSERT_GE (scale, (float) EditorSizeRules::smallestScale);
        ASSERT_LE (window.getWidth(), workArea.getWidth());

        forEveryState (window, [&, language = language, column = column] (const char* state)
                       {
                           const auto faults = auditWindow (window, true);
                           EXPECT_TRUE (faults.isEmpty()) << language << ", column " << column.name << ", " << state << ":" << listed (faults);

                           // No text below the design's smallest, 10 pixels, at the window's scale.
                           const auto words = recordWords (window);
                           float smallest = 1000.0f;
                           for (const auto& word : words)
                               if (! word.box.getIntersection (word.clip).isEmpty())
                                   smallest = juce::jmin (smallest, word.fontHeight);
                           EXPECT_GT (words.size(), 100u);
                           EXPECT_GE (smallest, 10.0f * scale - 0.01f) << language << ", column " << column.name << ", " << state;
                           EXPECT_LT (smallest, 11.0f * scale) << "the texts are recorded as the screen shows them";

                           snapshot (window, "text-" + screenName + "-" + language + "-" + column.name + "-" + state); });
    }
};

TEST_P (SmallScreenTextFit, TextsStayWholeApartAndReadableAtTheScaleTheScreenAllows)
{
    expectWholeApartAndReadable ({ 0, 0, 1024, 600 }, "1024x600");
}

TEST_P (SmallScreenTextFit, TextsStayWholeApartAndReadableBesideADock)
{
    // A dock of 48 pixels at the left: the TONE3000 column narrows to 534 at 0.55.
    expectWholeApartAndReadable ({ 48, 0, 976, 600 }, "1024x600-dock");
}

/** "de_files" and the like. */
std::string languageAndColumnName (const ::testing::TestParamInfo<std::tuple<const char*, Column>>& param)
{
    return std::string (std::get<0> (param.param)) + "_" + std::get<1> (param.param).name;
}

INSTANTIATE_TEST_SUITE_P (LanguagesAndColumns,
                          WindowTextFit,
                          ::testing::Combine (::testing::ValuesIn (languages), ::testing::ValuesIn (columns)),
                          languageAndColumnName);

INSTANTIATE_TEST_SUITE_P (LanguagesAndColumns,
                          SmallScreenTextFit,
                          ::testing::Combine (::testing::ValuesIn (languages), ::testing::ValuesIn (columns)),
                          languageAndColumnName);

//==============================================================================
class LanguageTextFit : public TextFitTest
    , public ::testing::WithParamInterface<const char*>
{
};

TEST_P (LanguageTextFit, PresetRowButtonsShowTheirWholeTextInTheRowsFont)
{
    useLanguage (GetParam());
    auto& window = openWith (columns[0]);

    // "Nouveau" was cut to "Nou...", "Speichern …", "Nuevo", "Guardar …" and "Enregistrer …"
    // shrunk below their neighbours' font.
    const auto font = uiFont (13.0f, juce::Font::bold);
    for (auto* button : { &Access::presetButton (window), &Access::newButton (window), &Access::saveButton (window) })
    {
        const auto faults = findTextFaults (*button, options);
        EXPECT_TRUE (faults.isEmpty()) << GetParam() << listed (faults);
        EXPECT_LE (font.getStringWidthFloat (button->getButtonText()) + 16.0f, (float) button->getWidth()) << button->getButtonText();
        EXPECT_EQ (button->getHeight(), 26);
        EXPECT_EQ (button->getY(), 68);
    }

    // The row keeps its place: from the menu button's left edge to the browser button's right.
    EXPECT_EQ (Access::presetButton (window).getX(), Access::menuButton (window).getX());
    EXPECT_EQ (Access::saveButton (window).getRight(), Access::browserButton (window).getRight());
    EXPECT_LT (Access::presetButton (window).getRight(), Access::newButton (window).getX());
    EXPECT_LT (Access::newButton (window).getRight(), Access::saveButton (window).getX());
}

TEST_P (LanguageTextFit, EqualiserHeadingsStayApartOverTheirColumns)
{
    useLanguage (GetParam());
    buildChain();
    auto& window = openWith (columns[0]);

    for (const auto block : { eq, amp })
    {
        processor.engine.setEqSimple (amp, false);
        processor.selectBlock (block);
        window.updateInfo();

        // "BANDA" ran into "TIPO", "Q" over the end of "GANANCIA", "BAND" touched "TYPE".
        auto& panel = Access::eq (window);
        const auto faults = findTextFaults (panel, options);
        EXPECT_TRUE (faults.isEmpty()) << GetParam() << listed (faults);

        // Each heading stands over its own column.
        juce::Array<juce::Rectangle<float>> headings;
        for (const auto& word : recordWords (panel))
            if (word.painter == &panel && word.fontHeight < 11.0f)
                headings.add (word.box);

        ASSERT_GE (headings.size(), 6);
        for (const auto* id : { "on0", "type0", "freq0", "gain0", "q0", "slope0" })
        {
            const auto column = panel.findChildWithID (id)->getBounds().toFloat();
            const auto over = std::count_if (headings.begin(), headings.end(), [&] (auto box)
                                             { return std::abs (box.getX() - column.getX()) < 1.0f; });
            EXPECT_EQ (over, 1) << id;
        }
    }
}

TEST_P (LanguageTextFit, TunerShowsItsTextsWholeInEveryState)
{
    useLanguage (GetParam());
    auto& window = openWith (columns[0]);
    window.setTunerOpen (true);
    auto* tuner = Access::tuner (window);
    ASSERT_NE (tuner, nullptr);

    juce::ComboBox* box = nullptr;
    for (auto* child : tuner->getChildren())
        if (auto* found = dynamic_cast<juce::ComboBox*> (child))
            box = found;
    ASSERT_NE (box, nullptr);

    for (int index = 0; index < box->getNumItems(); ++index)
    {
        box->setSelectedItemIndex (index, juce::sendNotificationSync);
        const auto strings = (int) tunings()[(size_t) (box->getSelectedId() - 1)].notes.size();
        auto faults = findTextFaults (*tuner, options);

        // A held string shows its own hint; a played note its name, frequency and target.
        if (strings > 0)
        {
            tuner->mouseUp (mouseEventAt (*tuner, tuner->stringBounds (0, strings).getCentre().toFloat()));
            faults.addArray (findTextFaults (*tuner, options));
        }

        tuner->lastResult.visible = true;
        tuner->lastResult.note = 40;
        tuner->lastResult.frequency = 82.5;
        tuner->lastResult.cents = 2.4;
        tuner->lastResult.stringIndex = strings > 0 ? 0 : -1;
        tuner->lastResult.inTune = true;
        faults.addArray (findTextFaults (*tuner, options));

        EXPECT_TRUE (faults.isEmpty()) << GetParam() << ", " << box->getText() << ":" << listed (faults);
    }

    snapshot (*tuner, juce::String ("text-") + GetParam() + "-tuner");
}

TEST_P (LanguageTextFit, MenusShowTheirTextsWhole)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    useLanguage (GetParam());
    buildChain();
    processor.editView ([] (auto& view)
                        { view.selected = -1; });
    auto& window = openWith (columns[0]);
    auto& bar = Access::bar (window);

    // A block whose file went missing opens its menu with the missing path.
    auto missing = processor.engine.getBlocks().at (0);
    missing.file = {};
    missing.missingFile = "/home/player/Captures/Crunch.nam";
    processor.engine.setChain ({ missing });

    // More presets than the menu lists: 80 and a line that says so.
    std::vector<juce::File> manyPresets;
    for (int i = 0; i <= PresetList::maximumEntries; ++i)
        manyPresets.push_back (getPresetFolder().getChildFile ("Bank " + juce::String (i / 10)).getChildFile ("Sound " + juce::String (i) + ".krag"));

    const std::pair<juce::PopupMenu, const char*> menus[] = {
        { Access::mainMenu (window), "main" },
        { Access::presetMenu (window, { getPresetFolder().getChildFile ("Mein Sound.krag"), getPresetFolder().getChildFile ("Live").getChildFile ("Clean.krag") }), "presets" },
        { Access::presetMenu (window, { getPresetFolder().getChildFile ("Mein Sound.krag") }, true), "presets while scanning" },
        { Access::presetMenu (window, manyPresets), "presets, more than it lists" },
        { Access::presetMenu (window, { getPresetFolder().getChildFile ("Mein Sound.krag") }, false, false), "presets of a folder too large to search whole" },
        { Access::presetMenu (window, {}, true, false), "presets of a folder too large to search" },
        { BlockMenus::createAddMenu (kgm::Lane::branchB), "add" },
        { BlockMenus::createBlockMenu (processor, missing.id), "block" },
    };

    for (const auto& [menu, name] : menus)
    {
        const auto faults = auditMenu (menu, bar);
        EXPECT_TRUE (faults.isEmpty()) << GetParam() << ", " << name << " menu:" << listed (faults);
    }

    processor.editView ([] (auto& view)
                        { view.selected = -1; });
    processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::front);
    processor.selectBlock (processor.engine.getBlocks().back().id);
    window.updateInfo();
    auto* graph = dynamic_cast<EqGraph*> (Access::eq (window).findChildWithID ("graph"));
    ASSERT_NE (graph, nullptr);
    for (const auto band : { 0, 1 })
    {
        const auto faults = auditMenu (graph->bandMenu (band), *graph);
        EXPECT_TRUE (faults.isEmpty()) << GetParam() << ", band menu:" << listed (faults);
    }
}

TEST_P (LanguageTextFit, AlertBoxesDrawTheirIconInsideAndTheirTextsWhole)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    useLanguage (GetParam());
    auto& window = openWith (columns[0]);
    const auto existing = freshMachine().getChildFile ("Presets").getChildFile ("Mein Sound.krag");
    ASSERT_TRUE (existing.getParentDirectory().createDirectory());
    ASSERT_TRUE (existing.replaceWithText ("x"));

    struct Alert
    {
        std::function<void()> open;
        juce::uint32 iconColour;
        const char* name;
    };

    const Alert alerts[] = {
        { [&]
          { Access::confirmNewPreset (window); },
          VelmiraLookAndFeel::Colours::accent,
          "new" },
        { [&]
          { Access::savePresetTo (window, existing); },
          VelmiraLookAndFeel::Colours::yellow,
          "replace" },
        { [&]
          { Access::chooseMainMenuItem (window, MainMenu::shortcuts); },
          VelmiraLookAndFeel::Colours::accent,
          "shortcuts" },
    };

    for (const auto& alert : alerts)
    {
        alert.open();
        juce::AlertWindow* box = nullptr;
        pumpUntil ([&]
                   { return (box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; });
        ASSERT_NE (box, nullptr) << alert.name;

        const auto faults = findTextFaults (*box, options);
        EXPECT_TRUE (faults.isEmpty()) << GetParam() << ", " << alert.name << " alert:" << listed (faults);

        // The icon stands inside the box: its colour keeps off the edges.
        const auto image = box->createComponentSnapshot (box->getLocalBounds());
        const auto icon = juce::Colour (alert.iconColour);
        const auto bounds = image.getBounds();
        EXPECT_GT (countPixels (image, bounds, icon, 24), 300) << alert.name << ": the icon is drawn in its colour";
        EXPECT_EQ (countPixels (image, bounds.withWidth (12), icon, 24), 0) << alert.name << ": the icon touches the left edge";
        EXPECT_EQ (countPixels (image, bounds.withHeight (12), icon, 24), 0) << alert.name << ": the icon touches the top edge";
        snapshot (*box, juce::String ("text-") + GetParam() + "-alert-" + alert.name);

        box->exitModalState (0);
        pumpMessages (5);
    }
}

TEST_P (LanguageTextFit, AMissingFilesStatusShortensTheNameAndKeepsTheInstructionWhole)
{
    useLanguage (GetParam());
    const juce::String name ("Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost.nam");
    const juce::String cabName ("Celestion Vintage 30 4x12 SM57 and R121 Ribbon Blend Long.wav");
    const auto key = "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen";
    const auto translated = i18n::tr (key);
    const auto plain = [] (const juce::String& text)
    { return text.replaceCharacter ((juce::juce_wchar) 0xa0, ' '); };
    const auto before = plain (translated.upToFirstOccurrenceOf ("{0}", false, false)).trim();
    const auto after = plain (translated.fromFirstOccurrenceOf ("{0}", false, false)).trim();

    // The smallest window the limits allow, and the smallest scale, on a screen too small
    // for more.
    for (const bool tinyScreen : { false, true })
    {
        std::optional<ScreenArea::ScopedOverride> smallScreen;
        if (tinyScreen)
            smallScreen.emplace (std::vector<juce::Rectangle<int>> { { 0, 0, 640, 420 } });

        auto& window = openWith (columns[0]);
        const auto& limits = *window.getConstrainer();
        window.setSize (limits.getMinimumWidth(), limits.getMinimumHeight());
        if (tinyScreen)
        {
            ASSERT_NEAR ((double) window.getWidth() / window.designWidth(), EditorSizeRules::smallestScale, 0.01);
        }

        // The status as drawn.
        const auto drawnStatus = [&]
        {
            auto& content = Access::content (window);
            const auto area = window.getLocalArea (&content, EditorContent::statusArea (content.chainFrame)).toFloat();
            juce::StringArray words;
            for (const auto& word : recordWords (window))
                if (word.painter == &content && area.contains (word.box.getCentre()))
                    words.add (word.text);
            return words.joinIntoString (" ");
        };

        processor.setStatus (i18n::trFormat (key, { name }), true);
        window.updateInfo();

        const auto faults = auditWindow (window, true);
        EXPECT_TRUE (faults.isEmpty()) << GetParam() << (tinyScreen ? ", tiny screen" : "") << ":" << listed (faults);

        // The name gives up its middle, the instruction stays whole.
        const auto drawn = drawnStatus();
        EXPECT_TRUE (drawn.startsWith (before + " Marshall")) << drawn;
        EXPECT_TRUE (drawn.endsWith (".nam " + after)) << drawn;
        EXPECT_TRUE (drawn.contains (juce::String::fromUTF8 ("…"))) << drawn;
        snapshot (window, juce::String ("text-") + GetParam() + "-missing-file" + (tinyScreen ? "-tiny" : ""));

        // An amp's and a cab's missing files: each name gives up its own middle, or the cab's
        // is counted where the line has no room for it; the instruction stays whole.
        processor.setStatus (i18n::trFormat (key, { name + ", " + cabName }), true);
        window.updateInfo();

        const auto bothFaults = auditWindow (window, true);
        EXPECT_TRUE (bothFaults.isEmpty()) << GetParam() << (tinyScreen ? ", tiny screen" : "") << ", two files:" << listed (bothFaults);

        const auto both = drawnStatus();
        ASSERT_TRUE (both.startsWith (before + " ") && both.endsWith (" " + after)) << both;
        EXPECT_TRUE (isListOf (both.substring (before.length() + 1, both.length() - after.length() - 1), { name, cabName })) << both;
        snapshot (window, juce::String ("text-") + GetParam() + "-missing-files" + (tinyScreen ? "-tiny" : ""));
        editor.reset();
    }
}

// Every status with a name, at every size the window takes (the largest, the design's own,
// the smallest its limits allow and the smallest scale a tiny screen brings it to): the line
// draws its text unsqueezed and uncut, and the name reads.
TEST_P (LanguageTextFit, EveryStatusWithANameKeepsTheNameReadableAtEveryWindowSize)
{
    useLanguage (GetParam());
    const auto plain = [] (const juce::String& text)
    { return text.replaceCharacter ((juce::juce_wchar) 0xa0, ' '); };

    enum class Size
    {
        largest,
        design,
        smallest,
        tinyScreen
    };

    for (const auto size : { Size::largest, Size::design, Size::smallest, Size::tinyScreen })
    {
        std::optional<ScreenArea::ScopedOverride> smallScreen;
        if (size == Size::tinyScreen)
            smallScreen.emplace (std::vector<juce::Rectangle<int>> { { 0, 0, 640, 420 } });

        auto& window = openWith (columns[0]);
        const auto& limits = *window.getConstrainer();
        if (size == Size::largest)
            window.setSize (limits.getMaximumWidth(), limits.getMaximumHeight());
        else if (size == Size::design)
            window.setSize (window.designWidth(), KragmoorEditor::designHeight);
        else
            window.setSize (limits.getMinimumWidth(), limits.getMinimumHeight());

        const auto scale = (double) window.getWidth() / window.designWidth();
        if (size == Size::tinyScreen)
        {
            ASSERT_NEAR (scale, EditorSizeRules::smallestScale, 0.01);
        }

        auto& content = Access::content (window);
        const auto area = window.getLocalArea (&content, EditorContent::statusArea (content.chainFrame)).toFloat();

        for (const auto& status : statusesWithAName)
        {
            for (const auto* name : { status.shortName, status.longName })
            {
                const auto text = i18n::trFormat (status.key, { juce::String::fromUTF8 (name), "3" });
                SCOPED_TRACE (juce::String (GetParam()) + " at scale " + juce::String (scale, 3) + ": " + text);
                processor.setStatus (text, status.isError);
                window.updateInfo();

                // The status as drawn, word by word.
                juce::StringArray words;
                for (const auto& word : recordWords (window))
                {
                    if (word.painter != &content || ! area.contains (word.box.getCentre()))
                        continue;

                    words.add (word.text);
                    EXPECT_GE (word.horizontalScale, 0.999f) << "squeezed: " << word.text;
                }

                const auto drawn = words.joinIntoString (" ");
                const auto font = status.isError ? uiFont (12.0f, juce::Font::bold) : uiFont (12.0f, juce::Font::italic);
                EXPECT_EQ (drawn, plain (StatusLine::fitted (text, font, (float) EditorContent::statusArea (content.chainFrame).getWidth())));
                EXPECT_TRUE (showsReadableName (drawn, plain (juce::String::fromUTF8 (name))));
            }
        }

        snapshot (window, juce::String ("text-") + GetParam() + "-status-" + juce::String (juce::roundToInt (scale * 100.0)));
        editor.reset();
    }
}

TEST_P (LanguageTextFit, AMissingFilesMenuShortensItsFoldersAndKeepsTheNameWholeOnANetbook)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    // A netbook's work area of 1024 x 600: panels of the desktop take the rest of the screen.
    const auto display = DesktopPanel::screenArea();
    ASSERT_GT (display.getWidth(), 1024);
    ASSERT_GT (display.getHeight(), 600);
    const DesktopPanel side (DesktopPanel::Edge::right, display.getWidth() - 1024);
    const DesktopPanel foot (DesktopPanel::Edge::bottom, display.getHeight() - 600);
    ASSERT_TRUE (side.isShown() && foot.isShown());
    ASSERT_TRUE (pumpUntil (PopupPlacement::frameworkSeesTheWorkArea));
    const auto area = PopupPlacement::workArea();
    ASSERT_EQ (area, juce::Rectangle<int> (0, 0, 1024, 600));
    const ScreenArea::ScopedOverride netbook ({ area });

    useLanguage (GetParam());
    buildChain();

    // A capture that went missing deep below the downloads folder.
    const juce::String name ("Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost.nam");
    const auto path = "/home/player/.config/Velmira Soft/Kragmoor/TONE3000/Marshall JCM800 2203 Lead Channel by Player One/" + name;
    auto missing = processor.engine.getBlocks().at (0);
    missing.file = {};
    missing.missingFile = path;
    processor.engine.setChain ({ missing });

    const auto translated = i18n::tr ("Datei fehlt: {0}");
    const auto before = translated.upToFirstOccurrenceOf ("{0}", false, false).replaceCharacter ((juce::juce_wchar) 0xa0, ' ').trim();

    // Each column state has a scale of its own, the TONE3000 column the smallest the window
    // takes; the largest leaves the menu the least room.
    for (const auto& column : columns)
    {
        auto& window = openWith (column);
        const auto scale = (float) window.getWidth() / (float) window.designWidth();
        ASSERT_LT (scale, 0.75f);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        ASSERT_TRUE (pumpUntil ([]
                                { return juce::Process::isForegroundProcess(); }));
        auto& bar = Access::bar (window);

        // The tile right-clicked, then the menu as the bar opens it at the work area's left,
        // middle and right.
        juce::Point<int> tile;
        for (int x = 0; x < bar.getWidth() && tile.isOrigin(); x += 2)
            for (int y = 0; y < bar.getHeight() && tile.isOrigin(); y += 2)
                if (bar.tileAt ({ x, y }) == missing.id)
                    tile = { x + 8, y + 8 };
        ASSERT_FALSE (tile.isOrigin());
        FakePointer pointer;
        ASSERT_TRUE (pointer.isOpen()) << "the display has no XTEST extension";

        for (const float across : { -1.0f, 0.02f, 0.5f, 0.98f })
        {
            SCOPED_TRACE (juce::String (GetParam()) + ", column " + column.name + " at scale " + juce::String (scale, 3) + (across < 0.0f ? ", the tile right-clicked" : ", opened at " + juce::String (across)));
            if (across < 0.0f)
            {
                pointer.moveTo (bar.localPointToGlobal (tile));
                pointer.click (3);
            }
            else
            {
                const auto at = area.getRelativePoint (across, 0.5f);
                BlockMenus::createBlockMenu (processor, missing.id, BlockMenus::headerRoom (bar, at))
                    .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&bar).withTargetScreenArea ({ at.x, at.y, 1, 1 }));
            }

            const auto menus = PopupPlacement::waitForMenuWindows();
            ASSERT_EQ (menus.size(), 1u);
            auto& menu = *menus.front();
            EXPECT_TRUE (PopupPlacement::menuLiesInside (menu, area));

            // No text cut or squeezed.
            const auto faults = findTextFaults (menu, options);
            EXPECT_TRUE (faults.isEmpty()) << listed (faults);

            // The header as drawn: the path whole where the menu has room for it, else with
            // the middle of its folders left out; the name whole either way.
            juce::StringArray words;
            for (const auto& word : recordWords (menu))
                if (juce::String (typeid (*word.painter).name()).contains ("Header"))
                    words.add (word.text);
            const auto header = words.joinIntoString (" ");
            EXPECT_TRUE (header.startsWith (before + " /home/")) << header;
            EXPECT_TRUE (header.endsWith ("/" + name)) << header;
            EXPECT_TRUE (header == before + " " + path || header.contains (juce::String::fromUTF8 ("…"))) << header;
            snapshot (menu, juce::String ("text-") + GetParam() + "-missing-file-menu-" + column.name + "-" + juce::String (juce::roundToInt (across * 100.0f)));

            ASSERT_TRUE (PopupPlacement::closeMenus());
        }

        window.removeFromDesktop();
        editor.reset();
    }
}

INSTANTIATE_TEST_SUITE_P (Languages, LanguageTextFit, ::testing::ValuesIn (languages), languageName);

//==============================================================================
TEST (TooltipText, FrenchBreaksNeitherBeforePunctuationNorAfterAOneLetterWord)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    i18n::setLanguage ("fr");
    VelmiraLookAndFeel lookAndFeel;
    juce::TooltipWindow tips (nullptr, 0);
    tips.setLookAndFeel (&lookAndFeel);

    // Every French text shown as a tip, line by line as the tip window draws it: no line may
    // start with the punctuation French sets after a blank ("Molette sur un point / : Q."), and
    // none may end with a one-letter word ("gain d'un point à / 0)").
    for (int row = 0; row < i18n::tableSize(); ++row)
    {
        const auto text = juce::String::fromUTF8 (i18n::tableCell (row, 3));
        if (text.containsAnyOf ("\n"))
            continue; // the shortcut help is laid out by its own line feeds

        tips.displayTip ({ 200, 200 }, text);
        std::map<int, juce::StringArray> lines;
        for (const auto& word : recordWords (tips))
            lines[juce::roundToInt (word.box.getBottom())].add (word.text);

        for (auto line = lines.begin(); line != lines.end(); ++line)
        {
            const auto& words = line->second;
            if (line != lines.begin())
            {
                EXPECT_FALSE (juce::String (":;?!").containsChar (words[0][0])) << "row " << row + 1 << ": a line starts with \"" << words.joinIntoString (" ") << "\"";
            }

            if (std::next (line) != lines.end())
            {
                EXPECT_FALSE (isOneLetterWord (words[words.size() - 1])) << "row " << row + 1 << ": a line ends with \"" << words.joinIntoString (" ") << "\"";
            }
        }
    }

    tips.hideTip();
    tips.setLookAndFeel (nullptr);
    i18n::setLanguage ("de");
}
} // namespace kgmtest
