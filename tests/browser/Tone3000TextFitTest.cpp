#include "PanelTestSupport.h"
#include "editor/KragmoorEditor.h"
#include "editor/VelmiraLookAndFeel.h"
#include "support/InterfaceTexts.h"
#include "support/Snapshot.h"
#include "support/TextAudit.h"

namespace
{
using paneltest::Access;
using paneltest::listJson;
using t3k::ListKind;
using t3ktest::FakeCatalogue;

juce::String modelJson (int id, const juce::String& name, const juce::String& size)
{
    return "{\"id\": " + juce::String (id) + ", \"name\": " + juce::JSON::toString (name) + ", \"model_url\": \"https://example.org/" + juce::String (id)
           + ".nam\", \"size\": " + juce::JSON::toString (size) + "}";
}

/** A tone of every kind of gear and format, a verified creator, makes, tags and a licence. */
juce::String toneJson (int id, const juce::String& title, const juce::String& gear, const juce::String& format)
{
    auto json = FakeCatalogue::toneJson (id, title, gear, format);
    return json.dropLastCharacters (1)
           + ", \"description\": \"A short sound for a test.\", \"makes\": [\"Fender\"], \"tags\": [\"clean\"], \"license\": \"t3k\","
             " \"models_count\": 2, \"irs_count\": 1, \"downloads_count\": 12345, \"favorites_count\": 67}";
}

/** The TONE3000 panel in the window's look, in one language and at one width, against the
    fake service. */
class Tone3000TextFit : public paneltest::PanelTest
    , public ::testing::WithParamInterface<std::tuple<const char*, int>>
{
protected:
    void SetUp() override
    {
        i18n::setLanguage (language());
        options.knownTexts = kgmtest::interfaceTexts();
    }

    void TearDown() override
    {
        if (panel != nullptr)
            panel->setLookAndFeel (nullptr);
        paneltest::PanelTest::TearDown();
        i18n::setLanguage ("de");
    }

    static const char* language() { return std::get<0> (GetParam()); }
    static int width() { return std::get<1> (GetParam()); }

    void expectWholeTexts (const char* state)
    {
        const auto faults = kgmtest::findTextFaults (*panel, options);
        EXPECT_TRUE (faults.isEmpty()) << language() << ", " << width() << " wide, " << state << ":\n  " << faults.joinIntoString ("\n  ");
        kgmtest::saveSnapshot (kgmtest::renderOnBackground (*panel), juce::String ("text-") + language() + "-tone3000-" + juce::String (width()) + "-" + state);
    }

    VelmiraLookAndFeel lookAndFeel;
    kgmtest::TextAuditOptions options;
};

TEST_P (Tone3000TextFit, GridDetailAndSignInTextShowWhole)
{
    const char* kinds[][2] = { { "amp", "nam" }, { "amp-cab", "nam" }, { "pedal", "nam" }, { "cab", "ir" }, { "outboard", "nam" }, { "amp", "aida-x" }, { "amp", "proteus" }, { "amp", "aa-snapshot" } };
    juce::StringArray tones;
    for (int i = 0; i < (int) std::size (kinds); ++i)
        tones.add (toneJson (i + 1, "Tone " + juce::String (i + 1), kinds[i][0], kinds[i][1]));
    catalogue.setList (ListKind::trending, listJson ("[" + tones.joinIntoString (", ") + "]"));
    catalogue.setModels (1, "2", "[" + modelJson (11, "Crunch", "2 MB") + ", " + modelJson (12, "Lead", "3 MB") + "]");
    catalogue.setModels (4, "", "[" + modelJson (41, "Room", "1 MB") + "]");

    openPanelAndWait (width());
    panel->setLookAndFeel (&lookAndFeel);
    expectWholeTexts ("grid");

    // A list that needs the sign-in, and a tone that cannot be loaded.
    Access::kindBox (*panel).setSelectedItemIndex (2, juce::sendNotificationSync);
    kgmtest::pumpMessages (20);
    expectWholeTexts ("sign-in");

    Access::openTone (*panel, t3k::parseTone (juce::JSON::parse (toneJson (6, "Tone 6", "amp", "aida-x"))));
    kgmtest::pumpMessages (20);
    expectWholeTexts ("unloadable");

    // Signed in: a model tone and an impulse response tone at length, with their rows.
    signIn();
    Access::kindBox (*panel).setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_TRUE (listShown());

    for (const auto id : { 1, 4 })
    {
        Access::openTone (*panel, t3k::parseTone (juce::JSON::parse (toneJson (id, "Tone " + juce::String (id), kinds[id - 1][0], kinds[id - 1][1]))));
        ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                         { return Access::detail (*panel) != nullptr && ! Access::detail (*panel)->loading; }));
        EXPECT_EQ (Access::detail (*panel)->models.size(), id == 1 ? 2 : 1);
        expectWholeTexts (id == 1 ? "models" : "irs");
    }
}

/** "de_576" and the like. */
std::string languageAndWidthName (const ::testing::TestParamInfo<std::tuple<const char*, int>>& param)
{
    return std::string (std::get<0> (param.param)) + "_" + std::to_string (std::get<1> (param.param));
}

// The panel as the editor lays it out in the column's full width, and in the narrowest column
// a netbook's screen with a dock beside it narrows it to.
INSTANTIATE_TEST_SUITE_P (Languages,
                          Tone3000TextFit,
                          ::testing::Combine (::testing::Values ("de", "en", "es", "fr"),
                                              ::testing::Values (576, KragmoorEditor::narrowestCatalogueColumn - 24)),
                          languageAndWidthName);
} // namespace
