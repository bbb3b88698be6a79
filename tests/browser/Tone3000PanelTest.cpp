/*
 * Drives a Tone3000Panel as a user would, by choosing kind and gear, typing searches and clicking
 * buttons, against the fixture's fake service, catalogue and browser. Each test then checks the
 * grid's tones and message, the status line, the requests the service received and the kind and
 * gear stored in the processor's view. The fixture's openPanel, openPanelAndWait, listShown,
 * shownTitles and requestsTo handle setup and polling, and Access reads the panel's children.
 * Tests about late replies hold a service answer at a Gate until it is opened, which forces the
 * order in which answers arrive.
 */
#include "PanelTestSupport.h"

namespace
{
using paneltest::Access;
using paneltest::click;
using paneltest::listJson;
using paneltest::toneArray;
using paneltest::utf8;
using t3k::ListKind;
using t3ktest::Reply;

// Paths the fake service counts requests under for the two lists that work without signing in.
constexpr const char* trendingPath = "/api/v1/tones/trending";
constexpr const char* latestPath = "/api/v1/tones/latest";

class Tone3000PanelTest : public paneltest::PanelTest
{
protected:
    /** Chooses a list kind as the user does. */
    void chooseKind (ListKind kind)
    {
        // Relies on the kind box listing kinds in ListKind order; the synchronous notification
        // makes the panel react before this returns.
        Access::kindBox (*panel).setSelectedItemIndex ((int) kind, juce::sendNotificationSync);
    }

    /** Chooses a gear filter item as the user does. */
    void chooseGear (int index)
    {
        Access::gearBox (*panel).setSelectedItemIndex (index, juce::sendNotificationSync);
    }

    /** Types `text` into the search field as the user does (each change restarts the delay),
        and lets the change arrive. */
    void type (const juce::String& text)
    {
        auto& editor = Access::search (*panel);
        // Appending mimics keystrokes, and passing true sends the change notification that
        // restarts the panel's search delay.
        editor.setText (editor.getText() + text, true);
        // The short pump only delivers the queued change; it does not wait out the search delay.
        kgmtest::pumpMessages (10);
    }

    juce::String signInText() const
    {
        // The grid message every user list must show while signed out.
        return i18n::tr ("Für Favoriten, heruntergeladene und eigene Captures bitte bei TONE3000 anmelden. Trending und Neueste gehen auch ohne Anmeldung.");
    }

    /** Selects the first block of `type`, moved to `lane` when needed. */
    int selectBlockOf (kgm::BlockType type, kgm::Lane lane)
    {
        // Reuses an existing block of the type when there is one, so repeated calls do not keep
        // adding blocks.
        for (const auto& block : processor.engine.getBlocks())
            if (block.type == type)
            {
                const auto id = block.id; // the move reorders the list
                processor.engine.moveBlock (id, lane, -1);
                processor.editView ([&] (auto& view)
                                    { view.selected = id; });
                return id;
            }

        // No block of that type exists yet, so one is added to the lane and selected the same way.
        const auto id = processor.engine.addBlock (type, lane, -1);
        processor.editView ([&] (auto& view)
                            { view.selected = id; });
        return id;
    }
};

//==============================================================================
TEST_F (Tone3000PanelTest, OpensWithTheStoredKindAndGearWithoutAskingForThem)
{
    // Each row stores a kind number and gear text, then expects the box indices shown: 7 lands on
    // index 4, -2 on 0, and "Amp", unlike "amp-cab", on 0, so gear text must match exactly.
    const struct
    {
        int storedList;
        const char* storedGear;
        int kindIndex, gearIndex;
    } cases[] = {
        { 0, "", 0, 0 },
        { 7, "space", 4, 0 },
        { -2, "cab", 0, 4 },
        { 3, "amp-cab", 3, 2 },
        { 1, "outboard", 1, 5 },
        { 2, "Amp", 2, 0 },
    };

    for (const auto& c : cases)
    {
        processor.editView ([&] (auto& view)
                            { view.t3kList = c.storedList; view.t3kGear = c.storedGear; });
        openPanel();

        EXPECT_EQ (Access::kindBox (*panel).getSelectedItemIndex(), c.kindIndex) << c.storedList;
        EXPECT_EQ (Access::gearBox (*panel).getSelectedItemIndex(), c.gearIndex) << c.storedGear;
        EXPECT_EQ (processor.getView().t3kList, c.storedList); // choosing the item changed nothing
        // Zero proves that setting the boxes from stored state started no load.
        EXPECT_EQ (Access::requestCounter (*panel), 0);
        // Destroying the panel lets the next row open a fresh one that reads the new stored state.
        panel.reset();
    }

    // Every text of both boxes is translated.
    openPanel();
    EXPECT_EQ (Access::kindBox (*panel).getItemText (2), i18n::tr ("Meine Favoriten"));
    EXPECT_EQ (Access::gearBox (*panel).getItemText (0), i18n::tr ("Alle Arten"));
    EXPECT_EQ (Access::gearBox (*panel).getItemText (4), i18n::tr ("Box (IR)"));
    EXPECT_EQ (Access::gearBox (*panel).getNumItems(), 6);
}

TEST_F (Tone3000PanelTest, TheFirstRequestComesFromThePostedCallAlone)
{
    catalogue.setList (ListKind::trending, listJson (toneArray (1, 3, "Plexi")));
    openPanel();
    // Right after opening nothing has reached the service, because the first load is a posted
    // call.
    EXPECT_EQ (requestsTo (trendingPath), 0u);

    ASSERT_TRUE (listShown());
    EXPECT_EQ (shownTitles(), juce::StringArray ({ "Plexi 1", "Plexi 2", "Plexi 3" }));
    EXPECT_EQ (statusText(), "");
    EXPECT_FALSE (statusIsError());
    // Exactly one load started once the list is shown.
    EXPECT_EQ (Access::requestCounter (*panel), 1);

    // Further pumping must not bring a second request, so opening triggers exactly one load.
    kgmtest::pumpMessages (100);
    EXPECT_EQ (requestsTo (trendingPath), 1u);
}

TEST_F (Tone3000PanelTest, APanelClosedBeforeItsFirstCallAsksNothing)
{
    openPanel();
    // Destroying the panel before its posted call runs must cancel that call; the pump below gives
    // it every chance to fire anyway.
    panel.reset();
    kgmtest::pumpMessages (200);
    EXPECT_TRUE (service.requests().empty());
}

TEST_F (Tone3000PanelTest, KindAndGearChangesAskAgainAndAreKeptInTheInstance)
{
    openPanelAndWait();

    chooseGear (1);
    // The gear is stored as its text, not its box index.
    EXPECT_EQ (processor.getView().t3kGear, "amp");
    ASSERT_TRUE (listShown());

    chooseKind (ListKind::latest);
    EXPECT_EQ (processor.getView().t3kList, 1);
    ASSERT_TRUE (listShown());

    // Two trending requests, the first load and the gear change; the kind change then loads the
    // latest list once.
    ASSERT_EQ (requestsTo (trendingPath), 2u);
    EXPECT_EQ (service.requestsTo (trendingPath).back().query, "gear=amp");
    ASSERT_EQ (requestsTo (latestPath), 1u);
    EXPECT_EQ (service.requestsTo (latestPath).back().query, ""); // the latest list is filtered here

    // Index 0 ("Alle Arten") stores an empty gear.
    chooseGear (0);
    EXPECT_EQ (processor.getView().t3kGear, "");
}

TEST_F (Tone3000PanelTest, UserListsWhileSignedOutAskNothingAndOfferTheSignIn)
{
    openPanelAndWait();
    // Baseline, so only requests made by choosing user lists are counted.
    const auto before = service.requests().size();

    for (auto kind : { ListKind::favorited, ListKind::downloaded, ListKind::created })
    {
        chooseKind (kind);
        kgmtest::pumpMessages (50);

        EXPECT_TRUE (Access::grid (*panel).tones.isEmpty());
        EXPECT_EQ (Access::grid (*panel).message, signInText());
        EXPECT_EQ (statusText(), ""); // unchanged

        const auto& viewport = Access::viewport (*panel);
        const auto& button = Access::signIn (*panel);
        EXPECT_TRUE (button.isVisible());
        // For a viewport 600 wide at x 0 the button sits at x (600 - 240) / 2 = 180, 110 below the
        // viewport's top, and is 240 by 34.
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (viewport.getX() + (viewport.getWidth() - 240) / 2, viewport.getY() + 110, 240, 34));
        EXPECT_EQ (button.getButtonText(), i18n::tr ("Bei TONE3000 anmelden"));
    }

    EXPECT_EQ (service.requests().size(), before);

    chooseKind (ListKind::trending);
    // Leaving the user lists hides the sign-in button again.
    EXPECT_FALSE (Access::signIn (*panel).isVisible());
}

//==============================================================================
struct SearchCase
{
    // Text applied through the return key, with the titles the grid must then show, in this order.
    const char* text;
    juce::StringArray titles;
};

TEST_F (Tone3000PanelTest, OpenListsAreSearchedHereAfterTheDelay)
{
    // Three tones whose matches lie in title, user name, makes or tags, so the cases below show
    // which fields the local search reads.
    catalogue.setList (ListKind::latest,
                       listJson (R"([{"id": 1, "title": "Plexi Crunch", "user": {"display_name": "Dido"}, "makes": [{"name": "Marshall"}]},)"
                                 R"( {"id": 2, "title": "Fuzz Face", "user": {"display_name": "Ana"}, "tags": [{"name": "vintage"}, {"name": "germanium fuzz"}]},)"
                                 R"( {"id": 3, "title": "Clean", "user": {"display_name": "Plexiglas"}, "makes": [{"name": "Fender"}, {"name": "Vox"}]}])"));
    // Kind 1 is the latest list.
    processor.editView ([&] (auto& view)
                        { view.t3kList = 1; });
    openPanelAndWait();
    ASSERT_EQ (shownTitles().size(), 3);

    const auto started = juce::Time::getMillisecondCounter();
    type ("ple");
    kgmtest::pumpMessages (100);

    // Nothing happens before the delay (asserted only when the machine was quick enough to tell).
    if (juce::Time::getMillisecondCounter() - started < 300)
    {
        EXPECT_EQ (shownTitles().size(), 3);
    }

    // "ple" keeps "Plexi Crunch" by its title and "Clean" by its user "Plexiglas", dropping "Fuzz
    // Face".
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return shownTitles().size() == 2; }));
    EXPECT_EQ (shownTitles(), juce::StringArray ({ "Plexi Crunch", "Clean" }));

    // A trailing blank changes nothing.
    type (" ");
    // Waits well past the delay, so any reload would have shown.
    kgmtest::pumpMessages (500);
    EXPECT_EQ (shownTitles(), juce::StringArray ({ "Plexi Crunch", "Clean" }));

    // Case is ignored ("DIDO" finds user Dido), a trailing partial word matches ("Germanium FU"),
    // and words may come from different makes or tags of one tone.
    const SearchCase cases[] = {
        { "DIDO", { "Plexi Crunch" } },
        { "marshall", { "Plexi Crunch" } },
        { "Germanium FU", { "Fuzz Face" } },
        { "fender vox", { "Clean" } },
        { "vintage germ", { "Fuzz Face" } },
        { "", { "Plexi Crunch", "Fuzz Face", "Clean" } },
        { "zzz", {} },
    };

    for (const auto& c : cases)
    {
        Access::search (*panel).setText (c.text, true);
        // Asserting first makes a missing handler fail the test instead of throwing when called.
        ASSERT_NE (Access::search (*panel).onReturnKey, nullptr);
        Access::search (*panel).onReturnKey(); // the return key applies it at once
        EXPECT_EQ (shownTitles(), c.titles) << c.text;
    }

    // The last case ("zzz") leaves the no-results message, which points to the catalogue search.
    EXPECT_EQ (Access::grid (*panel).message, i18n::tr ("Nichts gefunden. Im ganzen Katalog suchen geht über „Im Katalog suchen …“."));
    // Every search here ran locally; the latest list was fetched only once.
    EXPECT_EQ (requestsTo (latestPath), 1u);
}

TEST_F (Tone3000PanelTest, TheReturnKeyOfTheSearchFieldSearchesAtOnce)
{
    catalogue.setList (ListKind::trending, listJson (toneArray (1, 2, "Lead") + ""));
    openPanelAndWait();

    const auto started = juce::Time::getMillisecondCounter();
    type ("lead 2");
    // Typing starts the panel's timer, the search delay.
    EXPECT_TRUE (panel->isTimerRunning());
    // True means the editor handled the return key itself.
    EXPECT_TRUE (Access::search (*panel).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    kgmtest::pumpMessages (10);

    // Before the delay could have run out, only the return key can have applied the search.
    if (juce::Time::getMillisecondCounter() - started < 300)
    {
        EXPECT_EQ (shownTitles(), juce::StringArray ({ "Lead 2" }));
        EXPECT_FALSE (panel->isTimerRunning());
    }

    // Either way the filtered result must arrive in the end.
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return shownTitles() == juce::StringArray ({ "Lead 2" }); }));
}

TEST_F (Tone3000PanelTest, UserListsSendTheSearchToTheService)
{
    signIn();
    catalogue.setList (ListKind::downloaded, listJson (toneArray (1, 2, "Fuzz")));
    // Kind 3 is the downloaded list.
    processor.editView ([&] (auto& view)
                        { view.t3kList = 3; });
    openPanelAndWait();
    ASSERT_EQ (requestsTo ("/api/v1/tones/downloaded"), 1u);

    type ("fuzz");
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return requestsTo ("/api/v1/tones/downloaded") == 2; }));
    ASSERT_TRUE (listShown());
    // User lists send the search as the query parameter and restart paging at 1.
    EXPECT_EQ (service.requestsTo ("/api/v1/tones/downloaded").back().queryValue ("query"), "fuzz");
    EXPECT_EQ (service.requestsTo ("/api/v1/tones/downloaded").back().queryValue ("page"), "1");

    // A trailing blank must not cause a new request.
    type (" ");
    kgmtest::pumpMessages (500);
    EXPECT_EQ (requestsTo ("/api/v1/tones/downloaded"), 2u);
}

TEST_F (Tone3000PanelTest, EmptyListsSayWhetherTheListOrTheSearchFoundNothing)
{
    openPanelAndWait();
    EXPECT_TRUE (Access::grid (*panel).tones.isEmpty());
    // An open list with no tones says the list is empty, not that a search found nothing.
    EXPECT_EQ (Access::grid (*panel).message, i18n::tr ("Diese Liste ist leer."));

    signIn();
    chooseKind (ListKind::favorited);
    // False sends no change notification, so no delay starts and only the return key below applies
    // the text.
    Access::search (*panel).setText ("nothing", false);
    Access::search (*panel).onReturnKey();
    ASSERT_TRUE (listShown());
    EXPECT_EQ (Access::grid (*panel).message, i18n::tr ("Nichts gefunden. Im ganzen Katalog suchen geht über „Im Katalog suchen …“."));
}

//==============================================================================
TEST_F (Tone3000PanelTest, OnlyTheNewestListRequestChangesTheGrid)
{
    openPanelAndWait();

    auto gate = std::make_shared<paneltest::Gate>();
    service.on ("GET", trendingPath, [gate] (const t3ktest::ReceivedRequest& request)
                {
                    // Requests for gear amp wait at the gate until it opens; every other gear is
                    // answered at once with one tone.
                    if (request.queryValue ("gear") == "amp")
                    {
                        gate->pass();
                        return Reply::json (200, listJson (toneArray (1, 2, "Old")));
                    }

                    return Reply::json (200, listJson (toneArray (10, 1, "New", "pedal"))); });

    chooseGear (1); // held back
    // Two requests, the first load and the held amp one, prove the held request reached the
    // service before the gear changes again.
    ASSERT_TRUE (service.waitForRequests (2));
    chooseGear (3); // answered at once
    ASSERT_TRUE (listShown());
    EXPECT_EQ (shownTitles(), juce::StringArray ({ "New 10" }));

    // The older answer now arrives after the newer one and must be dropped; the pump gives it time
    // to land.
    gate->open();
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return gate->served() == 1; }));
    kgmtest::pumpMessages (400);
    EXPECT_EQ (shownTitles(), juce::StringArray ({ "New 10" }));
    // The dropped answer leaves the status line untouched too.
    EXPECT_EQ (statusText(), "");
}

TEST_F (Tone3000PanelTest, ALateTrendingAnswerLeavesTheSignInTextOfAUserList)
{
    auto gate = std::make_shared<paneltest::Gate>();
    // The first trending answer is held back, so the kind can change while it is in flight.
    service.on ("GET", trendingPath, paneltest::heldBack (gate, Reply::json (200, listJson (toneArray (1, 3, "Tile")))));

    openPanel();
    // Switch kinds only once the trending request is really in flight.
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return requestsTo (trendingPath) == 1; }));
    chooseKind (ListKind::favorited);

    gate->open();
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return gate->served() == 1; }));
    kgmtest::pumpMessages (400);
    // The late trending tones must not replace the signed-out message of the favorites list.
    EXPECT_TRUE (Access::grid (*panel).tones.isEmpty());
    EXPECT_EQ (Access::grid (*panel).message, signInText());
}

TEST_F (Tone3000PanelTest, FurtherPagesAreAppendedWhileTheServiceHasMore)
{
    signIn();
    // Page n answers with tones from n * 10 on, three each on pages 1 and 2 and two on page 3;
    // listJson also gets the page and 3, and the button disappears after page 3.
    service.on ("GET", "/api/v1/tones/created", [] (const t3ktest::ReceivedRequest& request)
                {
                    const auto page = request.queryValue ("page").getIntValue();
                    return Reply::json (200, listJson (toneArray (page * 10, page < 3 ? 3 : 2, "Page"), page, 3)); });

    // Kind 4 is the created list.
    processor.editView ([&] (auto& view)
                        { view.t3kList = 4; });
    openPanelAndWait();

    auto& grid = Access::grid (*panel);
    auto& more = Access::more (*panel);
    EXPECT_EQ (grid.tones.size(), 3);
    ASSERT_TRUE (more.isVisible());
    // The button lives inside the grid and scrolls with the cards.
    EXPECT_EQ (more.getParentComponent(), &grid);
    EXPECT_EQ (more.getButtonText(), i18n::tr ("Weitere laden"));

    const auto width = grid.getWidth();
    EXPECT_EQ (width, Access::viewport (*panel).getWidth() - 10);
    // With a viewport 610 wide, width is 600, one row is (600 - 20) / 3 + 70 = 263, and the height
    // is 263 + 46 = 309.
    EXPECT_EQ (grid.getHeight(), ((width - 20) / 3 + 70) * 1 + 46);
    // For that width the button sits at ((600 - 180) / 2, 309 - 38) = (210, 271), 180 by 30.
    EXPECT_EQ (more.getBounds(), juce::Rectangle<int> ((width - 180) / 2, grid.getHeight() - 38, 180, 30));

    click (more);
    ASSERT_TRUE (listShown());
    EXPECT_EQ (grid.tones.size(), 6);
    EXPECT_TRUE (more.isVisible());

    click (more);
    ASSERT_TRUE (listShown());
    EXPECT_EQ (shownTitles(), juce::StringArray ({ "Page 10", "Page 11", "Page 12", "Page 20", "Page 21", "Page 22", "Page 30", "Page 31" }));
    // After the last page the button is hidden and the panel keeps page 3.
    EXPECT_FALSE (more.isVisible());
    EXPECT_EQ (Access::page (*panel), 3);

    const auto requests = service.requestsTo ("/api/v1/tones/created");
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[2].queryValue ("page"), "3");

    // A fresh reload starts at page 1 again.
    chooseGear (2);
    ASSERT_TRUE (listShown());
    EXPECT_EQ (grid.tones.size(), 3);
    // The reload asks for page 1 with page size 24 and the new gear.
    EXPECT_EQ (service.requestsTo ("/api/v1/tones/created").back().query, "page=1&page_size=24&gear=amp-cab");
}

TEST_F (Tone3000PanelTest, OpenListsNeverOfferFurtherPages)
{
    // The answer claims more pages, yet open lists never offer them.
    catalogue.setList (ListKind::trending, listJson (toneArray (1, 3, "Hot"), 1, 5));
    openPanelAndWait();
    EXPECT_EQ (shownTitles().size(), 3);
    EXPECT_FALSE (Access::more (*panel).isVisible());
    // Without the button the grid is one row high, at least 120.
    EXPECT_EQ (Access::grid (*panel).getHeight(), juce::jmax ((Access::grid (*panel).getWidth() - 20) / 3 + 70, 120));
}

TEST_F (Tone3000PanelTest, AFurtherPageThatFailedIsAskedForAgain)
{
    signIn();
    // Counts page-2 answers, so only the first one fails.
    std::atomic<int> pageTwoAnswers { 0 };
    service.on ("GET", "/api/v1/tones/favorited", [&] (const t3ktest::ReceivedRequest& request)
                {
                    const auto page = request.queryValue ("page").getIntValue();

                    // Post-increment: the first page-2 request gets 503, later ones are answered
                    // normally.
                    if (page == 2 && pageTwoAnswers++ == 0)
                        return Reply::json (503, "{}");

                    return Reply::json (200, listJson (toneArray (page * 10, 2, "Fav"), page, 2)); });

    processor.editView ([&] (auto& view)
                        { view.t3kList = 2; });
    openPanelAndWait();
    auto& more = Access::more (*panel);

    // Calling onClick directly lets the state be checked before the reply comes back.
    more.onClick();
    EXPECT_FALSE (more.isEnabled()); // no second request for the same page meanwhile
    ASSERT_TRUE (listShown());
    EXPECT_TRUE (statusIsError());
    EXPECT_NE (statusText(), "");
    EXPECT_EQ (shownTitles(), juce::StringArray ({ "Fav 10", "Fav 11" })); // the cards stay
    EXPECT_TRUE (more.isVisible());
    // The button is enabled again, so the failed page can be asked for again.
    EXPECT_TRUE (more.isEnabled());

    click (more);
    ASSERT_TRUE (listShown());
    EXPECT_EQ (shownTitles(), juce::StringArray ({ "Fav 10", "Fav 11", "Fav 20", "Fav 21" }));
    EXPECT_FALSE (statusIsError());

    const auto requests = service.requestsTo ("/api/v1/tones/favorited");
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[1].queryValue ("page"), "2");
    // Both page-2 requests, the failed one and the retry, asked for page 2, so a failure does not
    // advance the page.
    EXPECT_EQ (requests[2].queryValue ("page"), "2");
}

TEST_F (Tone3000PanelTest, AFailedListShowsTheServicesErrorInTheStatusLineAndTheGrid)
{
    // 429 with an error body, to show the service's error reaches the panel.
    service.on ("GET", trendingPath, Reply::json (429, R"({"error": "slow down"})"));
    openPanelAndWait();

    EXPECT_TRUE (statusIsError());
    EXPECT_NE (statusText(), "");
    // The error replaces the loading text rather than leaving it.
    EXPECT_NE (statusText(), i18n::tr ("Lade die Liste …"));
    // The grid repeats the status text as its message.
    EXPECT_EQ (Access::grid (*panel).message, statusText());
    EXPECT_TRUE (Access::grid (*panel).tones.isEmpty());
}

TEST_F (Tone3000PanelTest, ASignOutElsewhereEmptiesOnlyAUserList)
{
    // A user list is emptied on sign-out; the trending list keeps its tones.
    const struct
    {
        ListKind kind;
        bool emptied;
    } cases[] = { { ListKind::created, true }, { ListKind::trending, false } };

    for (const auto& c : cases)
    {
        signIn();
        catalogue.setList (c.kind, listJson (toneArray (1, 2, "Mine")));
        processor.editView ([&] (auto& view)
                            { view.t3kList = (int) c.kind; });
        openPanelAndWait();
        ASSERT_EQ (shownTitles().size(), 2);

        client->storeTokens ({}, true); // as another panel, or a refused refresh, would
        // The sign-out reaches the panel asynchronously, so poll for the account button's label.
        ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                         { return Access::account (*panel).getButtonText() == i18n::tr ("Anmelden"); }));

        EXPECT_EQ (shownTitles().isEmpty(), c.emptied);
        EXPECT_EQ (Access::account (*panel).getButtonText(), i18n::tr ("Anmelden"));

        if (c.emptied)
        {
            EXPECT_EQ (Access::grid (*panel).message, signInText());
            EXPECT_TRUE (Access::signIn (*panel).isVisible());
        }

        panel.reset();
    }
}

//==============================================================================
TEST_F (Tone3000PanelTest, TheTargetLineNamesTheBlockThatTakesAPick)
{
    openPanel();

    // An amp in the front lane can take a pick, so the line names it and its lane.
    selectBlockOf (kgm::BlockType::amp, kgm::Lane::front);
    panel->updateTargetLabel();
    EXPECT_EQ (Access::target (*panel).getText(), i18n::trFormat ("Lädt in: {0} ({1})", { i18n::tr ("Verstärker"), i18n::tr ("Vorne") }));

    selectBlockOf (kgm::BlockType::cab, kgm::Lane::branchB);
    panel->updateTargetLabel();
    EXPECT_EQ (Access::target (*panel).getText(), i18n::trFormat ("Lädt in: {0} ({1})", { i18n::tr ("Box"), i18n::tr ("Zweig B") }));

    // Shown when the selected block takes no pick, nothing is selected or the id names no block.
    const auto generic = i18n::tr ("Lädt in den gewählten Block; Modelle in Verstärker, IRs in Boxen");

    selectBlockOf (kgm::BlockType::delay, kgm::Lane::back);
    panel->updateTargetLabel();
    EXPECT_EQ (Access::target (*panel).getText(), generic);

    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    panel->updateTargetLabel();
    EXPECT_EQ (Access::target (*panel).getText(), generic);

    processor.editView ([&] (auto& view)
                        { view.selected = 23; }); // no such block
    panel->updateTargetLabel();
    EXPECT_EQ (Access::target (*panel).getText(), generic);
}

TEST_F (Tone3000PanelTest, APickForTheSelectedBlockTakesItsGearAndPrompts)
{
    openPanelAndWait();
    ASSERT_EQ (requestsTo (trendingPath), 1u);

    selectBlockOf (kgm::BlockType::cab, kgm::Lane::branchA);
    // Only the stored gear changes here; the gear box still shows index 0, so the pick below still
    // changes it and reloads.
    processor.editView ([&] (auto& view)
                        { view.t3kGear = "cab"; });
    panel->pickForSelectedBlock();

    // Index 4 is "Box (IR)", the cab gear.
    EXPECT_EQ (Access::gearBox (*panel).getSelectedItemIndex(), 4);
    const auto prompt = i18n::trFormat ("Capture für {0} ({1}) wählen – ein Klick auf ein Modell lädt es dorthin.", { i18n::tr ("Box"), i18n::tr ("Zweig A") });
    EXPECT_EQ (statusText(), prompt);
    EXPECT_EQ (Access::target (*panel).getText(), i18n::trFormat ("Lädt in: {0} ({1})", { i18n::tr ("Box"), i18n::tr ("Zweig A") }));
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return requestsTo (trendingPath) == 2; }));
    EXPECT_EQ (service.requestsTo (trendingPath).back().query, "gear=cab");

    // The gear is already the block's: the detail closes, nothing is asked again.
    Access::openTone (*panel, t3k::parseTone (juce::JSON::parse (t3ktest::FakeCatalogue::toneJson (3, "Any", "cab", "proteus"))));
    ASSERT_NE (Access::detail (*panel), nullptr);
    panel->pickForSelectedBlock();
    EXPECT_EQ (Access::detail (*panel), nullptr);
    EXPECT_EQ (statusText(), prompt);
    kgmtest::pumpMessages (100);
    // Still two: with the gear unchanged the second pick started no load.
    EXPECT_EQ (requestsTo (trendingPath), 2u);
}

TEST_F (Tone3000PanelTest, TheFooterLinksTheServicesSiteAndTheCloseButtonAsksToClose)
{
    openPanel();
    auto& footer = Access::footer (*panel);
    // The host is a macro joined to the translated text at compile time.
    EXPECT_EQ (footer.getButtonText(), i18n::tr ("Captures und Bilder von TONE3000 – " KGM_T3K_WEB_HOST));
    EXPECT_EQ (footer.getTooltip(), service.baseUrl());

    click (footer);
    // Clicking the footer opens the service's base URL through the fake browser.
    EXPECT_EQ (browser.openedAddresses(), juce::StringArray (service.baseUrl()));

    int closes = 0;
    // This click comes before onClose is set, so only the click after it is counted.
    click (Access::close (*panel));
    panel->onClose = [&]
    { ++closes; };
    click (Access::close (*panel));
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (Access::close (*panel).getButtonText(), i18n::tr ("Zuklappen"));
}

TEST_F (Tone3000PanelTest, TheAccountButtonFollowsTheSignInState)
{
    openPanel();
    EXPECT_EQ (Access::account (*panel).getButtonText(), i18n::tr ("Anmelden"));

    signIn(); // tokens without a user name yet
    // The synchronous change message updates the button without pumping.
    client->sendSynchronousChangeMessage();
    EXPECT_EQ (Access::account (*panel).getButtonText(), i18n::tr ("Angemeldet") + utf8 (" ▾"));

    // Empty tokens sign out; the label reverts asynchronously, hence the polling.
    client->storeTokens ({}, true);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return Access::account (*panel).getButtonText() == i18n::tr ("Anmelden"); }));
}

TEST_F (Tone3000PanelTest, ThePanelPaintsItsRoundedBackground)
{
    openPanel();
    const auto snapshot = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (0, 0).getAlpha(), 0); // outside the rounded corner
    // A point inside the fill; the channels are compared with a tolerance for blending.
    const auto fill = snapshot.getPixelAt (6, 650);
    EXPECT_NEAR (fill.getAlpha(), 0x8c, 1);
    EXPECT_NEAR (fill.getBlue(), 0x30, 3);
    EXPECT_NEAR (fill.getGreen(), 0x14, 3);
}
} // namespace
