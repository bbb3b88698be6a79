/*
 * Drives the TONE3000 panel through whole user flows against the fake service: signing in and out
 * through the stub browser, catalogue picks, opening a tone and its models, downloading a picked
 * model and loading it into a block, and the repaint of cached pictures. Each test arranges the
 * fake's answers (lists, tones, models, files), opens the panel, acts through buttons, mouse
 * events or the test access, and then pumps the message loop until the status line, the open
 * detail or the processor's blocks reach the expected state. Gates hold chosen answers back, so
 * tests can change what the panel shows, or delete it, while a request is still in flight. Tests
 * that loop over cases reset the panel at the end of each pass, so every pass starts with a fresh
 * one.
 */
#include "PanelTestSupport.h"
#include "support/Snapshot.h"
#include "tone3000/Library.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using paneltest::Access;
using paneltest::click;
using paneltest::listJson;
using paneltest::mouseAt;
using paneltest::toneArray;
using paneltest::utf8;
using t3k::ListKind;
using t3ktest::FakeCatalogue;
using t3ktest::Reply;

// The bytes of a known-good model from the test data folder; the block stays empty if the file
// cannot be read.
juce::MemoryBlock namFileContent()
{
    juce::MemoryBlock data;
    kgmtest::TestEnvironment::dataFolder().getChildFile ("nam").getChildFile ("linear_100.nam").loadFileAsData (data);
    return data;
}

juce::MemoryBlock wavFileContent()
{
    // A short mono impulse: 256 samples that decay by 0.97 per sample and alternate between 0.8
    // and -0.3 of that level, e.g. sample 0 is 0.8 and sample 1 about -0.29.
    juce::AudioBuffer<float> buffer (1, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, (float) std::pow (0.97, i) * (i % 2 == 0 ? 0.8f : -0.3f));

    juce::MemoryBlock data;
    {
        // The stream does not own `data` (false), so the bytes remain in the block after the
        // stream is gone.
        auto stream = std::make_unique<juce::MemoryOutputStream> (data, false);
        juce::WavAudioFormat wav;
        // A 48 kHz, one-channel, 24-bit WAV writer on the memory stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
        if (writer != nullptr)
        {
            // On success the writer owns the stream and deletes it, so the unique_ptr lets go; if
            // creation fails, the unique_ptr deletes the stream and the block stays empty.
            stream.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, 256);
        }
    }
    // The inner scope has already destroyed the writer, which finishes the WAV data before the
    // block is returned.
    return data;
}

juce::String modelJson (int id, const juce::String& name, const juce::String& address, const juce::String& size = "2 MB")
{
    // Names, addresses and sizes pass through JSON::toString, which quotes and escapes them, so
    // any text gives valid JSON.
    return "{\"id\": " + juce::String (id) + ", \"name\": " + juce::JSON::toString (name) + ", \"model_url\": " + juce::JSON::toString (address)
           + ", \"size\": " + juce::JSON::toString (size) + "}";
}

t3k::Tone toneFromJson (const juce::String& json)
{
    return t3k::parseTone (juce::JSON::parse (json));
}

class Tone3000FlowsTest : public paneltest::PanelTest
{
protected:
    /** The open detail; a test without one fails here. */
    Tone3000Panel::Detail& detail()
    {
        // Throwing rather than returning a null reference lets the test framework report the test
        // as failed instead of crashing the run.
        auto* shown = Access::detail (*panel);

        if (shown == nullptr)
            throw std::runtime_error ("no detail is open");

        return *shown;
    }

    /** Opens `tone` as a click on its card does, and waits for its models (or hint). */
    void openAndWait (const t3k::Tone& tone)
    {
        // Opening the tone must show a detail at once, even before its models arrive.
        Access::openTone (*panel, tone);
        ASSERT_NE (Access::detail (*panel), nullptr);
        // The wait ends once the detail is no longer loading, whether it then shows models or a
        // hint instead.
        ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                         { return Access::detail (*panel) != nullptr && ! Access::detail (*panel)->loading; }));
    }

    /** Clicks row `row` of the open detail. */
    void pickRow (int row)
    {
        auto& shown = detail();
        // Rows are 30 pixels tall below the header, so the click lands 10 pixels into row `row`:
        // row 1 is clicked at header + 40.
        shown.mouseUp (mouseAt (shown, { 20, shown.headerHeight (shown.getWidth()) + 30 * row + 10 }));
    }

    /** A "nam" tone numbered `id` whose one model is served from the fake as `fileName`. */
    t3k::Tone namToneWithModel (int id, const juce::String& fileName, const juce::MemoryBlock& content, FakeCatalogue::File variant = FakeCatalogue::File::normal)
    {
        // The fake serves `content` under `fileName`; the address returned is what the model entry
        // points at.
        const auto address = catalogue.modelFile (fileName, content, variant);
        catalogue.setModels (id, "2", "[" + modelJson (id * 10, "Crunch", address) + "]");
        return toneFromJson (FakeCatalogue::toneJson (id, "Plexi " + juce::String (id), "amp", "nam"));
    }

    juce::String blockFile (int id) const
    {
        for (const auto& block : processor.engine.getBlocks())
            if (block.id == id)
                return block.file;

        // A marker that is neither empty nor any file path, so a missing block fails both the
        // isEmpty() checks and path comparisons.
        return "<no block>";
    }

    int firstBlockOf (kgm::BlockType type) const
    {
        for (const auto& block : processor.engine.getBlocks())
            if (block.type == type)
                return block.id;

        // -1 when the chain holds no block of that type.
        return -1;
    }

    bool loadsSettled()
    {
        // True once no block of the engine is still loading, or false after 20 seconds.
        return kgmtest::pumpUntil ([this]
                                   {
                                       for (const auto& block : processor.engine.getBlocks())
                                           if (processor.engine.isLoading (block.id))
                                               return false;
                                       return true; },
                                   20000);
    }
};

//==============================================================================
TEST_F (Tone3000FlowsTest, SigningInFromTheAccountButtonReloadsAUserList)
{
    catalogue.setList (ListKind::downloaded, listJson (toneArray (1, 2, "Mine")));
    // The stored list choice is set before the panel opens, so the panel starts on that list.
    processor.editView ([&] (auto& view)
                        { view.t3kList = 3; });
    openPanel();
    kgmtest::pumpMessages (50);
    // While signed out, the panel asks nothing for this list.
    EXPECT_EQ (requestsTo ("/api/v1/tones/downloaded"), 0u);

    click (Access::account (*panel));
    EXPECT_EQ (statusText(), i18n::tr ("Warte auf die Anmeldung im Browser …"));
    EXPECT_EQ (Access::account (*panel).getButtonText(), i18n::tr ("Anmeldung abbrechen"));
    ASSERT_EQ (browser.openedAddresses().size(), 1);
    EXPECT_TRUE (browser.openedAddresses()[0].startsWith (service.baseUrl() + "/api/v1/oauth/authorize?"));

    // Visiting the last opened address completes the sign-in as the browser would; the list is
    // then fetched once and shown.
    ASSERT_TRUE (browser.visitLast());
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return shownTitles().size() == 2; }));
    EXPECT_TRUE (client->isSignedIn());
    EXPECT_EQ (requestsTo ("/api/v1/tones/downloaded"), 1u);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return Access::account (*panel).getButtonText() == utf8 ("Ada ▾"); }));
    EXPECT_EQ (statusText(), "");
}

TEST_F (Tone3000FlowsTest, TheAccountButtonCancelsARunningSignIn)
{
    openPanelAndWait();
    click (Access::account (*panel));
    ASSERT_TRUE (client->flowPending());

    // A second click while the flow waits cancels it, which is reported as a plain notice, not as
    // an error.
    click (Access::account (*panel));
    EXPECT_FALSE (client->flowPending());
    EXPECT_EQ (statusText(), i18n::tr ("Anmeldung abgebrochen."));
    EXPECT_FALSE (statusIsError());
    EXPECT_EQ (Access::account (*panel).getButtonText(), i18n::tr ("Anmelden"));
}

TEST_F (Tone3000FlowsTest, AFailedSignInSaysWhy)
{
    // The fake account answers the authorization with an error, so the flow ends with a failure
    // message.
    account.setAuthorize (t3ktest::FakeAccount::Authorize::error);
    openPanelAndWait();
    click (Access::account (*panel));
    ASSERT_TRUE (browser.visitLast());
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return ! client->flowPending(); }));

    EXPECT_TRUE (statusText().startsWith (i18n::trFormat ("Anmeldung fehlgeschlagen: {0}", { "" })));
    // The message is longer than its fixed part, so some reason was filled in.
    EXPECT_GT (statusText().length(), i18n::trFormat ("Anmeldung fehlgeschlagen: {0}", { "" }).length());
    EXPECT_TRUE (statusIsError());
    EXPECT_FALSE (client->isSignedIn());
}

TEST_F (Tone3000FlowsTest, SigningOutEmptiesAUserListButNotTrending)
{
    const struct
    {
        ListKind kind;
        bool emptied;
    } cases[] = { { ListKind::downloaded, true }, { ListKind::trending, false } };

    // One pass with a list that needs the account and one with trending; signIn() is repeated
    // because the previous pass signed out.
    for (const auto& c : cases)
    {
        signIn();
        catalogue.setList (c.kind, listJson (toneArray (1, 3, "Tile")));
        processor.editView ([&] (auto& view)
                            { view.t3kList = (int) c.kind; });
        openPanelAndWait();
        ASSERT_EQ (shownTitles().size(), 3);

        // Menu item 2 signs out.
        Access::accountMenuChosen (*panel, 2);
        EXPECT_FALSE (client->isSignedIn());
        EXPECT_EQ (statusText(), i18n::tr ("Abgemeldet."));
        EXPECT_EQ (shownTitles().isEmpty(), c.emptied);
        kgmtest::pumpMessages (50);
        // Checked again after pumping, so a late answer cannot refill or empty the grid
        // afterwards.
        EXPECT_EQ (shownTitles().isEmpty(), c.emptied);
        EXPECT_EQ (Access::account (*panel).getButtonText(), i18n::tr ("Anmelden"));
        // Signing out also removes the stored tokens from the settings.
        EXPECT_EQ (openSettings()->containsKey ("t3kTokens"), false);
        panel.reset();
    }
}

TEST_F (Tone3000FlowsTest, TheMenusProfileItemOpensTheProfilePageAndADismissedMenuDoesNothing)
{
    signIn();
    openPanelAndWait();

    // Item 0 (a dismissed menu) and an unknown item 7 neither open a page nor sign out.
    Access::accountMenuChosen (*panel, 0);
    Access::accountMenuChosen (*panel, 7);
    EXPECT_TRUE (browser.openedAddresses().isEmpty());
    EXPECT_TRUE (client->isSignedIn());

    Access::accountMenuChosen (*panel, 1);
    EXPECT_EQ (browser.openedAddresses(), juce::StringArray (service.baseUrl() + "/profile"));
    EXPECT_TRUE (client->isSignedIn());
}

//==============================================================================
TEST_F (Tone3000FlowsTest, ACataloguePickOpensThePickedTone)
{
    // The fake account reports tone 5 as picked once the catalogue flow finishes.
    account.setToneId ("5");
    catalogue.addTone (5, FakeCatalogue::toneJson (5, "Picked Plexi", "amp", "nam"));
    catalogue.setModels (5, "2", "[" + modelJson (51, "Lead", "https://example.org/5.nam") + "]");
    processor.editView ([&] (auto& view)
                        { view.t3kGear = "pedal"; });
    openPanelAndWait();

    click (Access::catalog (*panel));
    EXPECT_EQ (statusText(), i18n::tr ("Der Katalog ist im Browser geöffnet – dort ein Capture wählen …"));
    EXPECT_EQ (Access::account (*panel).getButtonText(), i18n::tr ("Anmeldung abbrechen"));
    ASSERT_EQ (browser.openedAddresses().size(), 1);
    const juce::URL opened (browser.openedAddresses()[0]);
    EXPECT_TRUE (opened.getParameterValues().contains ("select_tone"));
    // The catalogue address asks to select a tone and carries the gear stored in the view.
    EXPECT_TRUE (opened.getParameterValues().contains ("pedal"));

    ASSERT_TRUE (browser.visitLast());
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return Access::detail (*panel) != nullptr && ! Access::detail (*panel)->loading; }));
    EXPECT_EQ (detail().tone.id, 5);
    EXPECT_EQ (detail().tone.title, "Picked Plexi");
    ASSERT_EQ (detail().models.size(), 1);
    EXPECT_EQ (statusText(), "");
    // The picked tone is fetched by its id exactly once, and the flow leaves the account signed
    // in.
    EXPECT_EQ (requestsTo ("/api/v1/tones/5"), 1u);
    EXPECT_TRUE (client->isSignedIn());
}

TEST_F (Tone3000FlowsTest, CatalogueFlowsThatBringNoToneSaySo)
{
    openPanelAndWait();

    // Cancelled from the account button.
    click (Access::catalog (*panel));
    // The account button also cancels a catalogue flow, with the wording for a cancelled choice.
    click (Access::account (*panel));
    EXPECT_EQ (statusText(), i18n::tr ("Auswahl abgebrochen."));
    EXPECT_FALSE (statusIsError());

    // Signed in, but nothing picked.
    click (Access::catalog (*panel));
    // No tone id is set on the fake account yet, so this sign-in brings no pick.
    ASSERT_TRUE (browser.visitLast());
    ASSERT_TRUE (statusReads (i18n::tr ("Angemeldet, aber kein Capture gewählt.")));
    EXPECT_EQ (Access::detail (*panel), nullptr);

    // A pick whose tone the service does not know.
    account.setToneId ("77");
    click (Access::catalog (*panel));
    ASSERT_TRUE (browser.visitLast());
    // The fake knows no tone 77, so fetching it ends in an error, and no detail opens.
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return statusIsError(); }));
    EXPECT_NE (statusText(), i18n::tr ("Lade das Capture …"));
    EXPECT_EQ (Access::detail (*panel), nullptr);

    // A flow started while another waits cancels it first: its text gives way to the new one's.
    click (Access::catalog (*panel));
    // The second click cancels the first flow, whose cancel notice is shown, and leaves the new
    // flow pending.
    click (Access::catalog (*panel));
    EXPECT_EQ (statusText(), i18n::tr ("Auswahl abgebrochen."));
    EXPECT_TRUE (client->flowPending());
}

//==============================================================================
TEST_F (Tone3000FlowsTest, ATonesModelsShowAsRowsBelowItsHeader)
{
    signIn();
    catalogue.setList (ListKind::trending, listJson ("[" + FakeCatalogue::toneJson (8, "Rows", "amp", "nam") + "]"));
    catalogue.setModels (8, "2", "[" + modelJson (81, "Clean", "https://example.org/a.nam", "1 MB") + ", " + modelJson (82, "Dirty", "https://example.org/b.nam") + "]");
    openPanelAndWait();

    // A click on the card opens it.
    auto& grid = Access::grid (*panel);
    // The first card covers the point (20, 20) of the grid, so this click opens tone 8.
    grid.mouseUp (mouseAt (grid, { 20, 20 }));
    ASSERT_NE (Access::detail (*panel), nullptr);
    EXPECT_TRUE (detail().loading);
    // The detail replaces the grid inside the viewport.
    EXPECT_EQ (Access::viewport (*panel).getViewedComponent(), Access::detail (*panel));

    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return ! detail().loading; }));
    ASSERT_EQ (detail().models.size(), 2);
    EXPECT_EQ (detail().models[1].name, "Dirty");
    EXPECT_EQ (detail().message, "");

    const auto width = Access::viewport (*panel).getWidth() - 10;
    EXPECT_EQ (detail().getWidth(), width);
    // The detail is as tall as its header plus 30 pixels for each of its two rows and 12 more.
    EXPECT_EQ (detail().getHeight(), detail().headerHeight (width) + 2 * 30 + 12);
    EXPECT_FALSE (Access::signIn (*panel).isVisible());
    // The models were asked for with this tone's id.
    EXPECT_EQ (service.requestsTo ("/api/v1/models").front().queryValue ("tone_id"), "8");
}

TEST_F (Tone3000FlowsTest, AToneInAnotherFormatAsksForNoModels)
{
    signIn();
    openPanelAndWait();
    // A format the processor cannot load shows a hint straight away and never asks the service for
    // models.
    Access::openTone (*panel, toneFromJson (FakeCatalogue::toneJson (9, "Snapshot", "amp", "aida-x")));

    ASSERT_NE (Access::detail (*panel), nullptr);
    EXPECT_FALSE (detail().loading);
    EXPECT_EQ (detail().message, i18n::trFormat ("Format {0} kann der Kragmoor nicht laden (nur NAM und IRs).", { "AIDA-X" }));
    EXPECT_TRUE (detail().models.isEmpty());
    kgmtest::pumpMessages (100);
    EXPECT_EQ (requestsTo ("/api/v1/models"), 0u);
}

TEST_F (Tone3000FlowsTest, ModelsWhileSignedOutAskForTheSignIn)
{
    openPanelAndWait();
    Access::openTone (*panel, toneFromJson (FakeCatalogue::toneJson (9, "Locked", "cab", "ir")));

    ASSERT_NE (Access::detail (*panel), nullptr);
    EXPECT_FALSE (detail().loading);
    // Without an account, a tone the processor can load shows the sign-in hint instead of models.
    EXPECT_EQ (detail().message, i18n::tr ("Zum Anzeigen und Laden der Modelle bitte bei TONE3000 anmelden."));

    const auto& viewport = Access::viewport (*panel);
    const auto& button = Access::signIn (*panel);
    EXPECT_TRUE (button.isVisible());
    const auto header = detail().headerHeight (viewport.getWidth() - 10);
    // The sign-in button is 240 by 34 pixels, centred across the viewport and 40 pixels below the
    // detail's header; e.g. in a viewport 400 wide it starts 80 pixels in.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (viewport.getX() + (viewport.getWidth() - 240) / 2, viewport.getY() + header + 40, 240, 34));

    // Its click signs in and returns to the grid.
    click (Access::signIn (*panel));
    ASSERT_TRUE (browser.visitLast());
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return client->isSignedIn() && Access::detail (*panel) == nullptr; }));
    // After the sign-in the grid fetches trending again, the second request for that list.
    EXPECT_TRUE (kgmtest::pumpUntil ([this]
                                     { return requestsTo ("/api/v1/tones/trending") == 2; }));
}

TEST_F (Tone3000FlowsTest, TheModelsOfAToneNoLongerShownAreDropped)
{
    signIn();
    auto gate = std::make_shared<paneltest::Gate>();
    // Models of tone 1 are held at the gate; those of any other tone are answered at once.
    service.on ("GET", "/api/v1/models", [gate, this] (const t3ktest::ReceivedRequest& request)
                {
                    if (request.queryValue ("tone_id") == "1")
                    {
                        gate->pass();
                        return Reply::json (200, R"({"data": [)" + modelJson (11, "From A", "https://example.org/a.nam") + "]}");
                    }

                    return Reply::json (200, R"({"data": [)" + modelJson (21, "From B", "https://example.org/b.nam") + "]}"); });
    openPanelAndWait();

    Access::openTone (*panel, toneFromJson (FakeCatalogue::toneJson (1, "A", "amp", "nam")));
    // Waiting for the first request ensures tone 1's answer is pending before tone 2 is opened.
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return requestsTo ("/api/v1/models") == 1; }));
    openAndWait (toneFromJson (FakeCatalogue::toneJson (2, "B", "amp", "nam")));
    ASSERT_EQ (detail().models.size(), 1);
    EXPECT_EQ (detail().models[0].name, "From B");

    gate->open();
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return gate->served() == 1; }));
    // After tone 1's late answer has been served and its messages have run, tone 2's detail must
    // still show only its own model.
    kgmtest::pumpMessages (400);
    EXPECT_EQ (detail().tone.id, 2);
    ASSERT_EQ (detail().models.size(), 1);
    EXPECT_EQ (detail().models[0].name, "From B");
}

TEST_F (Tone3000FlowsTest, TheBackButtonReturnsToWhereTheGridWas)
{
    // Thirty tones make the grid tall enough to scroll down 400 pixels.
    catalogue.setList (ListKind::trending, listJson (toneArray (1, 30, "Many")));
    openPanelAndWait();
    auto& viewport = Access::viewport (*panel);
    viewport.setViewPosition (0, 400);
    ASSERT_EQ (viewport.getViewPositionY(), 400);

    Access::openTone (*panel, toneFromJson (FakeCatalogue::toneJson (4, "Long", "amp", "proteus", {})));
    // A newly opened detail starts at the top.
    EXPECT_EQ (viewport.getViewPositionY(), 0);

    // Another tone opened from the detail keeps the grid's position to return to.
    Access::openTone (*panel, toneFromJson (FakeCatalogue::toneJson (5, "Other", "amp", "proteus", {})));

    // Going back shows the grid again at the position it had before the first detail opened.
    click (detail().backButton);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return Access::detail (*panel) == nullptr; }));
    EXPECT_EQ (viewport.getViewedComponent(), &Access::grid (*panel));
    EXPECT_EQ (viewport.getViewPositionY(), 400);
}

//==============================================================================
TEST_F (Tone3000FlowsTest, APickedModelIsDownloadedAndLoadedIntoTheMatchingBlock)
{
    const struct
    {
        const char* format;
        const char* fileName;
        kgm::BlockType blockType;
    } cases[] = {
        { "nam", "crunch.nam", kgm::BlockType::amp },
        { "ir", "room.wav", kgm::BlockType::cab },
    };

    signIn();
    openPanelAndWait();
    // Tone ids start at 31 and count up, so each case gets its own tone and model.
    int id = 30;

    for (const auto& c : cases)
    {
        ++id;
        const bool isModel = c.blockType == kgm::BlockType::amp;
        const auto address = catalogue.modelFile (c.fileName, isModel ? namFileContent() : wavFileContent());
        catalogue.setModels (id, isModel ? "2" : "", "[" + modelJson (id * 10, "Take " + juce::String (id), address) + "]");
        const auto tone = toneFromJson (FakeCatalogue::toneJson (id, "Tone " + juce::String (id), isModel ? "amp" : "cab", c.format));
        // No block is selected beforehand, so the selection afterwards shows which block the load
        // chose.
        processor.editView ([&] (auto& view)
                            { view.selected = -1; });

        openAndWait (tone);
        ASSERT_EQ (detail().models.size(), 1) << c.format;
        pickRow (0);
        // The picked row is marked as loading until the result is known.
        EXPECT_EQ (detail().loadingRow, 0);
        EXPECT_EQ (statusText(), i18n::trFormat ("Lade {0} …", { "Take " + juce::String (id) }));

        const auto target = t3k::downloadTarget (tone, detail().models[0]);
        // The block is looked up before the load; the checks below expect the file in the first
        // block of the matching type.
        const auto block = firstBlockOf (c.blockType);
        ASSERT_TRUE (statusReads (i18n::trFormat ("Geladen: {0} – {1} (von {2})", { tone.title, "Take " + juce::String (id), "Ana" }), 20000)) << c.format;

        EXPECT_FALSE (statusIsError());
        EXPECT_EQ (detail().loadingRow, -1);
        EXPECT_TRUE (target.existsAsFile());
        EXPECT_EQ (blockFile (block), target.getFullPathName());
        EXPECT_EQ (processor.getView().selected, block);
        EXPECT_FALSE (processor.statusIsError.load());
        // The target line names the block type and its lane.
        EXPECT_EQ (Access::target (*panel).getText(),
                   i18n::trFormat ("Lädt in: {0} ({1})", { isModel ? i18n::tr ("Verstärker") : i18n::tr ("Box"), i18n::tr ("Vorne") }));
    }
}

TEST_F (Tone3000FlowsTest, AModelAlreadyInTheLibraryLoadsWithoutADownload)
{
    signIn();
    openPanelAndWait();
    const auto tone = namToneWithModel (3, "kept.nam", namFileContent());
    openAndWait (tone);

    const auto target = t3k::downloadTarget (tone, detail().models[0]);
    // Placing the file at its download target beforehand makes the pick load it without a request
    // to the fake.
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithData (namFileContent().getData(), namFileContent().getSize()));

    pickRow (0);
    EXPECT_EQ (statusText(), i18n::trFormat ("Lade {0} …", { "Crunch" }));
    ASSERT_TRUE (statusReads (i18n::trFormat ("Geladen: {0} – {1} (von {2})", { "Plexi 3", "Crunch", "Ana" }), 20000));
    EXPECT_EQ (requestsTo ("/files/kept.nam"), 0u);
    EXPECT_EQ (blockFile (firstBlockOf (kgm::BlockType::amp)), target.getFullPathName());
}

TEST_F (Tone3000FlowsTest, AFullChainWithoutTheRightBlockLoadsNothing)
{
    signIn();
    openPanelAndWait();

    // Removing every block and then adding equalisers until addBlock returns a negative id fills
    // the chain with blocks that take neither model nor IR.
    while (! processor.engine.getBlocks().empty())
        processor.engine.removeBlock (processor.engine.getBlocks().front().id);

    while (processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::front, -1) >= 0)
    {
    }

    // The chain then holds 24 blocks, all equalisers.
    ASSERT_EQ (processor.engine.getBlocks().size(), 24u);

    const auto tone = namToneWithModel (6, "full.nam", namFileContent());
    openAndWait (tone);
    pickRow (0);

    // With no amp block, the pick fails with an error, clears its row mark and leaves every block
    // without a file.
    ASSERT_TRUE (statusReads (i18n::tr ("Kein passender Block für diese Datei.")));
    EXPECT_TRUE (statusIsError());
    EXPECT_EQ (detail().loadingRow, -1);

    for (const auto& block : processor.engine.getBlocks())
        EXPECT_TRUE (block.file.isEmpty());
}

TEST_F (Tone3000FlowsTest, AFailedDownloadShowsTheClientsErrorAndClearsTheMark)
{
    signIn();
    openPanelAndWait();
    // The fake serves an empty file, which cannot be saved at the download target.
    const auto tone = namToneWithModel (7, "empty.nam", {}, FakeCatalogue::File::empty);
    openAndWait (tone);

    pickRow (0);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return statusIsError(); }));
    EXPECT_EQ (statusText(), i18n::trFormat ("Konnte nicht speichern: {0}", { t3k::downloadTarget (tone, detail().models[0]).getFullPathName() }));
    EXPECT_EQ (detail().loadingRow, -1);
    EXPECT_TRUE (blockFile (firstBlockOf (kgm::BlockType::amp)).isEmpty());
}

TEST_F (Tone3000FlowsTest, AModelThatFailsToLoadIsNotReportedAsLoaded)
{
    signIn();
    openPanelAndWait();
    // A model file that parses as JSON but names an unknown architecture, so the download succeeds
    // and the load fails.
    const auto text = juce::String ("{\"version\": \"0.5.0\", \"architecture\": \"Nonsense\"}");
    const auto tone = namToneWithModel (12, "broken.nam", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    openAndWait (tone);

    pickRow (0);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return statusIsError(); },
                                     20000));
    // Waiting for every load to end and then pumping more makes sure no later message replaces the
    // error with a success.
    ASSERT_TRUE (loadsSettled());
    kgmtest::pumpMessages (100);

    EXPECT_TRUE (statusIsError());
    // The panel shows the processor's own error text.
    EXPECT_EQ (statusText(), processor.getStatus());
    EXPECT_TRUE (processor.statusIsError.load());
    EXPECT_TRUE (blockFile (firstBlockOf (kgm::BlockType::amp)).isEmpty());
}

TEST_F (Tone3000FlowsTest, ABlockRemovedWhileItsModelLoadsEndsTheLoadingLine)
{
    signIn();
    openPanelAndWait();
    const auto tone = namToneWithModel (15, "gone.nam", namFileContent());
    openAndWait (tone);
    const auto model = detail().models[0];
    const auto file = t3k::downloadTarget (tone, model);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (namFileContent().getData(), namFileContent().getSize()));

    // What the download's answer does; then the block goes before its model has loaded (a
    // load ends on a later turn of the message thread).
    Access::loadDownloaded (*panel, tone, model, file);
    // The load goes to the selected block, which is still loading when it is removed.
    const int target = processor.getView().selected;
    ASSERT_TRUE (processor.engine.isLoading (target));
    processor.removeBlock (target);

    ASSERT_TRUE (loadsSettled());
    // The finished load reports the block as missing, as an error.
    ASSERT_TRUE (statusReads (i18n::tr ("Block fehlt")));
    EXPECT_TRUE (statusIsError());
}

TEST_F (Tone3000FlowsTest, AModelPickedWhileSignedOutSignsInFirst)
{
    const struct
    {
        bool signInSucceeds;
    } cases[] = { { true }, { false } };

    for (const auto& c : cases)
    {
        // Each pass signs in afresh and uses its own tone, so the file request counts stay apart.
        signIn();
        openPanelAndWait();
        const auto tone = namToneWithModel (c.signInSucceeds ? 13 : 14, c.signInSucceeds ? "later.nam" : "never.nam", namFileContent());
        openAndWait (tone);
        ASSERT_EQ (detail().models.size(), 1);

        // Clearing the tokens makes the pick find the account signed out.
        client->storeTokens ({}, false); // the sign-in ran out meanwhile
        pickRow (0);
        EXPECT_EQ (statusText(), i18n::tr ("Warte auf die Anmeldung im Browser …"));
        // No row is marked as loading while the sign-in is pending.
        EXPECT_EQ (detail().loadingRow, -1);
        ASSERT_TRUE (client->flowPending());

        if (c.signInSucceeds)
        {
            ASSERT_TRUE (browser.visitLast());
            // A successful sign-in resumes the pick: the file is fetched once and loaded.
            ASSERT_TRUE (statusReads (i18n::trFormat ("Geladen: {0} – {1} (von {2})", { tone.title, "Crunch", "Ana" }), 20000));
            EXPECT_EQ (requestsTo ("/files/later.nam"), 1u);
        }
        else
        {
            // A cancelled sign-in drops the pick, so the file is never requested.
            click (Access::account (*panel));
            EXPECT_EQ (statusText(), i18n::tr ("Anmeldung abgebrochen."));
            kgmtest::pumpMessages (200);
            EXPECT_EQ (requestsTo ("/files/never.nam"), 0u);
        }

        panel.reset();
        // Loads started in this pass end before the next one begins.
        ASSERT_TRUE (loadsSettled());
    }
}

//==============================================================================
enum class InFlight
{
    // Which request is held back when the panel is deleted.
    list,
    tone,
    models,
    download
};

class DeletedPanelTest : public Tone3000FlowsTest
    , public ::testing::WithParamInterface<InFlight>
{
};

TEST_P (DeletedPanelTest, AnswersArrivingAfterThePanelWentChangeNothing)
{
    signIn();
    auto gate = std::make_shared<paneltest::Gate>();
    const auto tone = namToneWithModel (20, "late.nam", namFileContent());
    openPanelAndWait();
    processor.resetStatus();
    const auto statusBefore = processor.getStatus();

    switch (GetParam())
    {
        case InFlight::list:
            // The next list reload is held at the gate.
            service.on ("GET", "/api/v1/tones/trending", paneltest::heldBack (gate, Reply::json (200, listJson (toneArray (1, 2, "Late")))));
            panel->reload (true);
            break;

        case InFlight::tone:
            account.setToneId ("20");
            // The catalogue pick's tone fetch is held at the gate.
            service.on ("GET", "/api/v1/tones/20", paneltest::heldBack (gate, Reply::json (200, FakeCatalogue::toneJson (20, "Late", "amp", "nam"))));
            click (Access::catalog (*panel));
            ASSERT_TRUE (browser.visitLast());
            break;

        case InFlight::models:
            service.on ("GET", "/api/v1/models", paneltest::heldBack (gate, Reply::json (200, R"({"data": [)" + modelJson (1, "Late", "https://example.org/l.nam") + "]}")));
            // The models of the opened tone are held at the gate.
            Access::openTone (*panel, tone);
            break;

        case InFlight::download:
            openAndWait (tone);
            // The models arrive normally; only the picked model's file is held at the gate.
            service.on ("GET", "/files/late.nam", paneltest::heldBack (gate, Reply::bytes (200, namFileContent(), "application/octet-stream")));
            pickRow (0);
            break;
    }

    // The request must have reached the gate before the panel goes, so its answer arrives after.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return gate->arrived() == 1; },
                                     10000));
    panel.reset();
    gate->open();
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return gate->served() == 1; }));
    // The late answer and its follow-up messages run; the processor's status and blocks must be
    // just as they were.
    kgmtest::pumpMessages (300);

    EXPECT_EQ (processor.getStatus(), statusBefore);
    for (const auto& block : processor.engine.getBlocks())
        EXPECT_TRUE (block.file.isEmpty());
}

std::string inFlightName (const ::testing::TestParamInfo<InFlight>& info)
{
    // Indexed by the enum's value, so the names must stay in the order of InFlight.
    static const char* const names[] = { "list", "tone", "models", "download" };
    return names[(int) info.param];
}

INSTANTIATE_TEST_SUITE_P (Requests, DeletedPanelTest, ::testing::Values (InFlight::list, InFlight::tone, InFlight::models, InFlight::download), inFlightName);

TEST_F (Tone3000FlowsTest, ASignInOutlivesItsPanel)
{
    openPanelAndWait();
    click (Access::account (*panel));
    // The panel is gone before the browser returns, yet the client still completes the sign-in.
    panel.reset();

    ASSERT_TRUE (browser.visitLast());
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return client->isSignedIn() && ! client->flowPending(); }));
}

//==============================================================================
TEST_F (Tone3000FlowsTest, PicturesComeFromTheCacheAndRepaintTheirCards)
{
    const auto picture = catalogue.picture ("plexi.png", Reply::bytes (200, FakeCatalogue::png (64, 64, juce::Colours::teal), "image/png"));
    catalogue.setList (ListKind::trending, listJson ("[" + FakeCatalogue::toneJson (1, "Pictured", "amp", "nam", picture) + "]"));
    openPanelAndWait();

    auto& grid = Access::grid (*panel);
    // A point in the picture area of the first card: the card's centre across, half a card side
    // down.
    const auto centre = grid.cardBounds (0).getCentre().withY (grid.cardSide() / 2);
    // The first paint only asks for the picture, so it is not drawn yet.
    EXPECT_NE (grid.createComponentSnapshot (grid.getLocalBounds()).getPixelAt (centre.x, centre.y), juce::Colours::teal);

    // Painting asked for the picture; once it is cached the next paint shows it.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return client->images().get (picture, {}).isValid(); }));
    EXPECT_EQ (grid.createComponentSnapshot (grid.getLocalBounds()).getPixelAt (centre.x, centre.y), juce::Colours::teal);
    // The picture comes from the foreign host and is fetched once.
    EXPECT_EQ (service.requestsTo ("/pictures/plexi.png", t3ktest::FakeService::Host::foreign).size(), 1u);

    // The detail shows the same picture from the cache.
    Access::openTone (*panel, grid.tones[0]);
    EXPECT_EQ (detail().createComponentSnapshot (detail().getLocalBounds()).getPixelAt (85, 120), juce::Colours::teal);
    // The detail draws the cached picture without another request.
    EXPECT_EQ (service.requestsTo ("/pictures/plexi.png", t3ktest::FakeService::Host::foreign).size(), 1u);
}

TEST_F (Tone3000FlowsTest, GridAndDetailRenderAsPictures)
{
    const auto picture = catalogue.picture ("amp.png", Reply::bytes (200, FakeCatalogue::png (64, 64, juce::Colours::darkorange), "image/png"));
    catalogue.setList (ListKind::trending,
                       listJson (R"([{"id": 1, "title": "Plexi Crunch 1969 with a title that goes on", "gear": "amp", "format": "nam", "models_count": 12, "images": [")" + picture
                                 + R"("], "user": {"display_name": "Dido", "is_verified": true}},)"
                                 + R"({"id": 2, "title": "Room IR", "gear": "cab", "format": "ir", "irs_count": 1, "user": {"display_name": "Ana"}},)"
                                 + R"({"id": 3, "title": "Snapshot rig", "gear": "amp-cab", "format": "aa-snapshot", "models_count": 1, "user": {"display_name": "Ben"}},)"
                                 + R"({"id": 4, "title": "Fuzz", "gear": "pedal", "format": "nam", "models_count": 3, "user": {"display_name": "Cleo"}}])"));
    signIn();
    catalogue.setModels (1, "2", "[" + modelJson (11, "Crunch", "https://example.org/c.nam", "1.1 MB") + ", " + modelJson (12, "Lead", "https://example.org/l.nam") + "]");
    openPanelAndWait();

    auto& grid = Access::grid (*panel);
    (void) panel->createComponentSnapshot (panel->getLocalBounds());
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return client->images().get (picture, {}).isValid(); }));
    // Card 1 is drawn in its hover state.
    grid.hovered = 1;
    const auto gridImage = panel->createComponentSnapshot (panel->getLocalBounds());

    auto tone = grid.tones[0];
    tone.description = "A cranked plexi, recorded through a 4x12 with two microphones. " + juce::String::repeatedString ("Lots of gain. ", 10);
    tone.license = "t3k";
    tone.makes = { "Marshall" };
    tone.tags = { "crunch", "classic rock" };
    tone.downloadsCount = 1234;
    tone.favoritesCount = 56;
    openAndWait (tone);
    ASSERT_EQ (detail().models.size(), 2);
    // Row 1 is marked as loading, so the picture shows that state as well.
    detail().loadingRow = 1;
    const auto detailImage = panel->createComponentSnapshot (panel->getLocalBounds());

    // Both pictures have the panel's size of 576 by 662 pixels.
    EXPECT_EQ (gridImage.getWidth(), 576);
    EXPECT_EQ (detailImage.getHeight(), 662);

    // Pictures for a person to look at, when asked for.
    kgmtest::saveSnapshot (gridImage, "tone3000-grid");
    kgmtest::saveSnapshot (detailImage, "tone3000-detail");
}
} // namespace
