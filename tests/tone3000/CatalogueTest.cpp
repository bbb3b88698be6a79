/*
 * Tests the client's catalogue requests (tone lists, single tones and model lookups) against a
 * fake service and a fake catalogue set up by ClientFixture. Each request takes a callback; Answer
 * records what that callback receives, so a test can pump messages until it arrives. The tests
 * then check what the fake received, such as paths, query order and headers. They also check the
 * response log, counting entries per label and making sure query parameters or tokens do not
 * appear where forbidden.
 */
#include "ClientFixture.h"
#include "FakeCatalogue.h"
#include "services/Translation.h"
#include "tone3000/ResponseLog.h"
#include "tone3000/ToneListRequest.h"

namespace
{
using t3k::ListKind;
using t3ktest::FakeCatalogue;
using t3ktest::Reply;

/** What a request's callback received. */
template <typename Value>
struct Answer
{
    int calls = 0;
    bool success = false;
    Value value {};
    juce::String message;

    // The callback captures this, so the Answer must outlive the delivery; arrived() pumps
    // messages until it comes.
    t3k::ResultCallback<Value> callback()
    {
        return [this] (bool ok, Value v, juce::String text)
        {
            ++calls;
            success = ok;
            value = std::move (v);
            message = text;
        };
    }

    bool arrived() const
    {
        // Pumps the message loop until a call has come or the time runs out, and reports which
        // happened; answers are delivered through this loop.
        return kgmtest::pumpUntil ([this]
                                   { return calls > 0; },
                                   10000);
    }
};

class CatalogueTest : public t3ktest::ClientFixture
{
protected:
    /** The number of entries of `label` in the response log. */
    static int logEntries (const juce::String& label)
    {
        const auto text = t3k::responseLogFile().loadFileAsString();
        int count = 0;

        // Labels are matched with two spaces on each side, as the log writes them before the
        // address, so a label inside a longer word is not counted.
        for (int at = text.indexOf ("  " + label + "  "); at >= 0; at = text.indexOf (at + 1, "  " + label + "  "))
            ++count;

        return count;
    }

    FakeCatalogue catalogue { service, account };
};

//==============================================================================
struct ListCase
{
    const char* name;
    ListKind kind;
    const char* gear;
    const char* search;
    int page;
    const char* path;
    const char* query; // as the fake received it
};

// Gives gtest the case's name in failure messages instead of a dump of its bytes.
void PrintTo (const ListCase& testCase, std::ostream* out) { *out << testCase.name; }

class ListQueryTest : public CatalogueTest
    , public ::testing::WithParamInterface<ListCase>
{
};

TEST_P (ListQueryTest, SendsTheParametersInTheirOrder)
{
    const auto& c = GetParam();
    signIn();

    Answer<t3k::ToneList> answer;
    client->list (c.kind, c.gear, c.search, c.page, answer.callback());
    ASSERT_TRUE (answer.arrived());

    EXPECT_TRUE (answer.success) << answer.message;
    // Lists that isOpenList calls open come back unpaged.
    EXPECT_EQ (answer.value.paged, ! t3k::isOpenList (c.kind));

    const auto requests = service.requestsTo (c.path);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests.front().query, c.query);
    EXPECT_TRUE (requests.front().header ("Authorization").startsWith ("Bearer "));
}

// The query order is page, page_size, gear, query. A page below 1 is sent as 1 and search text is
// percent-escaped; trending sends only its gear and latest sends nothing.
INSTANTIATE_TEST_SUITE_P (
    Lists,
    ListQueryTest,
    ::testing::Values (
        ListCase { "trendingSendsNoPage", ListKind::trending, "", "", 3, "/api/v1/tones/trending", "" },
        ListCase { "trendingSendsItsGearOnly", ListKind::trending, "amp", "plexi", 2, "/api/v1/tones/trending", "gear=amp" },
        ListCase { "latestSendsNothing", ListKind::latest, "cab", "plexi", 5, "/api/v1/tones/latest", "" },
        ListCase { "pageZeroIsOne", ListKind::favorited, "", "", 0, "/api/v1/tones/favorited", "page=1&page_size=24" },
        ListCase { "negativePageIsOne", ListKind::favorited, "amp", "Plexi Lead+", -3, "/api/v1/tones/favorited", "page=1&page_size=24&gear=amp&query=Plexi%20Lead%2B" },
        ListCase { "downloadedWithSearch", ListKind::downloaded, "", "fuzz", 5, "/api/v1/tones/downloaded", "page=5&page_size=24&query=fuzz" },
        ListCase { "createdWithGear", ListKind::created, "pedal", "", 2, "/api/v1/tones/created", "page=2&page_size=24&gear=pedal" }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

TEST_F (CatalogueTest, OpenListsAreFilteredHere)
{
    // The open list returns entries of several gear kinds plus one non-object. The client filters
    // locally, so a cab search keeps the cab and ir entries and drops the rest.
    catalogue.setList (ListKind::latest, R"({"data": [
        {"id": 1, "title": "Box A", "gear": "cab"},
        {"id": 2, "title": "Old IR", "gear": "ir"},
        {"id": 3, "title": "Amp", "gear": "amp"},
        {"id": 4, "title": "Full", "gear": "full-rig"},
        "not an object"
    ], "page": 3})");

    Answer<t3k::ToneList> answer;
    client->list (ListKind::latest, "cab", {}, 1, answer.callback());
    ASSERT_TRUE (answer.arrived());

    ASSERT_TRUE (answer.success);
    ASSERT_EQ (answer.value.entries.size(), 2);
    EXPECT_EQ (answer.value.entries[0].id, 1);
    EXPECT_EQ (answer.value.entries[1].id, 2);
    EXPECT_EQ (answer.value.page, 3);
    // page is taken from the body even for an unpaged list, while totalPages stays 1 when
    // total_pages is absent.
    EXPECT_EQ (answer.value.totalPages, 1);
    EXPECT_FALSE (answer.value.paged);
    // Open lists are sent without an Authorization header; this test has not signed in.
    EXPECT_FALSE (service.requestsTo ("/api/v1/tones/latest").front().hasHeader ("Authorization"));
}

TEST (ToneListRequest, SearchLooksAtTitleCreatorMakesAndTags)
{
    t3k::Tone tone;
    tone.title = "Crunch";
    tone.creator = "Ana";
    tone.makes = { "Friedman", "Marshall" };
    tone.tags = { "rock", "british" };
    tone.gear = "amp";

    struct Case
    {
        const char* gear;
        const char* search;
        bool kept;
    };

    // Gear must match exactly, letter case included. Search ignores case and reaches creator,
    // makes and tags, but the words must appear in the order the fields hold them, and a leading
    // space matches nothing here.
    for (auto [gear, search, kept] : { Case { "", "", true },
                                       Case { "amp", "", true },
                                       Case { "Amp", "", false },
                                       Case { "", "MARSHALL", true },
                                       Case { "", "friedman marshall", true },
                                       Case { "", "marshall friedman", false },
                                       Case { "", "ana", true },
                                       Case { "", "ROCK BRIT", true },
                                       Case { "", " crunch", false },
                                       Case { "cab", "crunch", false } })
        EXPECT_EQ (t3k::matchesLocalFilter (tone, gear, search), kept) << gear << "/" << search;
}

TEST (ToneListRequest, PagesAsTheServiceCountsThem)
{
    struct Case
    {
        const char* body;
        int page, totalPages, entries;
    };

    // page is taken as given, even 0, defaulting to 1, and totalPages below 1 or missing becomes
    // 1. Data that is not an array, or a body that is not JSON, gives no entries.
    for (auto [body, page, totalPages, entries] : { Case { R"({"data": [{"id": 1}], "page": 3})", 3, 1, 1 },
                                                    Case { R"({"data": [], "page": 2, "total_pages": 0})", 2, 1, 0 },
                                                    Case { R"({"data": [], "total_pages": -2})", 1, 1, 0 },
                                                    Case { R"({"data": [], "page": 0, "total_pages": 7})", 0, 7, 0 },
                                                    Case { R"({"data": {"id": 1}, "page": 4})", 4, 1, 0 },
                                                    Case { "", 1, 1, 0 },
                                                    Case { "<html>", 1, 1, 0 } })
    {
        const auto list = t3k::readToneList (body, ListKind::favorited, {}, {});
        EXPECT_EQ (list.page, page) << body;
        EXPECT_EQ (list.totalPages, totalPages) << body;
        EXPECT_EQ (list.entries.size(), entries) << body;
        EXPECT_TRUE (list.paged);
    }
}

TEST_F (CatalogueTest, AUserListWhileSignedOutFailsWithoutARequest)
{
    Answer<t3k::ToneList> answer;
    client->list (ListKind::created, "amp", "x", 2, answer.callback());
    ASSERT_TRUE (answer.arrived());

    EXPECT_FALSE (answer.success);
    // User lists need sign-in: the callback gets the sign-in message and an empty first page, and
    // the fake receives no request.
    EXPECT_EQ (answer.message, i18n::tr ("Bitte bei TONE3000 anmelden."));
    EXPECT_TRUE (answer.value.entries.isEmpty());
    EXPECT_EQ (answer.value.page, 1);
    EXPECT_EQ (answer.value.totalPages, 1);
    EXPECT_FALSE (answer.value.paged);
    EXPECT_TRUE (service.requests().empty());
}

TEST_F (CatalogueTest, AFailingListDeliversTheDefaultPageAndTheErrorText)
{
    service.on ("GET", "/api/v1/tones/trending", Reply::json (503, R"({"message": "Wartung"})"));

    Answer<t3k::ToneList> failed;
    client->list (ListKind::trending, {}, {}, 1, failed.callback());
    ASSERT_TRUE (failed.arrived());
    EXPECT_FALSE (failed.success);
    // The error text is the status message followed by the body's message field.
    EXPECT_EQ (failed.message, i18n::trFormat ("Fehler von TONE3000 ({0})", { "503" }) + ": Wartung");
    EXPECT_FALSE (failed.value.paged);

    // An empty body is an empty success.
    service.on ("GET", "/api/v1/tones/latest", Reply::text (200, {}));
    Answer<t3k::ToneList> empty;
    client->list (ListKind::latest, {}, {}, 1, empty.callback());
    ASSERT_TRUE (empty.arrived());
    EXPECT_TRUE (empty.success);
    EXPECT_EQ (empty.message, "");
    EXPECT_TRUE (empty.value.entries.isEmpty());
}

//==============================================================================
TEST_F (CatalogueTest, AToneIsAskedForWithArchitectureAndLoggedWithout)
{
    // signIn returns the tokens so the test can check the bearer header and make sure the token
    // stays out of the log.
    const auto tokens = signIn();
    catalogue.addTone (815, FakeCatalogue::toneJson (815, "Plexi Lead!", "ir", ""));

    Answer<t3k::Tone> answer;
    client->tone (815, answer.callback());
    ASSERT_TRUE (answer.arrived());

    ASSERT_TRUE (answer.success);
    EXPECT_EQ (answer.value.id, 815);
    EXPECT_EQ (answer.value.gear, "cab");
    EXPECT_EQ (answer.value.format, "ir");

    const auto request = service.requestsTo ("/api/v1/tones/815").front();
    EXPECT_EQ (request.query, "architecture=2");
    EXPECT_EQ (request.header ("Authorization"), "Bearer " + tokens.accessToken);

    const auto log = t3k::responseLogFile().loadFileAsString();
    // The log entry holds the label, the address without its query and the status, separated by
    // CRLF.
    EXPECT_TRUE (log.contains ("  tone  " + service.baseUrl() + "/api/v1/tones/815\r\nHTTP 200\r\n"));
    EXPECT_FALSE (log.contains ("architecture"));
    EXPECT_FALSE (log.contains (tokens.accessToken));
}

TEST_F (CatalogueTest, AnUnknownToneIsNotFound)
{
    Answer<t3k::Tone> answer;
    // The fake knows no tone -7, yet the request is sent as asked; the result is the not-found
    // message and one log entry.
    client->tone (-7, answer.callback());
    ASSERT_TRUE (answer.arrived());

    EXPECT_FALSE (answer.success);
    EXPECT_EQ (answer.message, i18n::tr ("Bei TONE3000 nicht gefunden."));
    EXPECT_EQ (answer.value.id, 0);
    EXPECT_EQ (service.requests().front().path, "/api/v1/tones/-7");
    EXPECT_EQ (logEntries ("tone"), 1);
}

struct ModelsCase
{
    const char* name;
    const char* format;
    std::vector<const char*> answered; // architectures that hold a model
    std::vector<juce::String> asked;   // the architectures requested, in order ("-" for none)
    int models;
};

void PrintTo (const ModelsCase& testCase, std::ostream* out) { *out << testCase.name; }

class ModelsTest : public CatalogueTest
    , public ::testing::WithParamInterface<ModelsCase>
{
};

TEST_P (ModelsTest, TriesTheArchitecturesInTurn)
{
    const auto& c = GetParam();
    signIn();

    // Each architecture named in the case gets one model from the fake; the others have none.
    for (auto* architecture : c.answered)
        catalogue.setModels (42, architecture, R"([{"id": 7, "name": "Gain )" + juce::String (architecture) + R"(", "model_url": "https://x.test/m.nam", "size": 12}])");

    t3k::Tone tone;
    tone.id = 42;
    tone.format = c.format;

    Answer<juce::Array<t3k::Model>> answer;
    client->models (tone, answer.callback());
    ASSERT_TRUE (answer.arrived());

    EXPECT_TRUE (answer.success) << answer.message;
    EXPECT_EQ (answer.value.size(), c.models);

    std::vector<juce::String> asked;

    for (auto& request : service.requestsTo ("/api/v1/models"))
    {
        // Records "-" for a request without architecture, so it can be compared with the case's
        // list.
        asked.push_back (request.queryNames().contains ("architecture") ? request.queryValue ("architecture") : juce::String ("-"));
        EXPECT_EQ (request.queryValue ("tone_id"), "42");
        EXPECT_EQ (request.queryValue ("page_size"), "100");
        EXPECT_EQ (request.queryNames()[0], "tone_id");
    }

    EXPECT_EQ (asked, c.asked);
    // Each request made is logged once under models.
    EXPECT_EQ (logEntries ("models"), (int) c.asked.size());
}

// For lowercase nam, architectures 2, 1 and custom are tried in turn until one yields a model.
// Other formats, including NAM in capitals and no format, send a single request without
// architecture.
INSTANTIATE_TEST_SUITE_P (
    Formats,
    ModelsTest,
    ::testing::Values (
        ModelsCase { "namWithCustomOnly", "nam", { "custom" }, { "2", "1", "custom" }, 1 },
        ModelsCase { "namWithoutModels", "nam", {}, { "2", "1", "custom" }, 0 },
        ModelsCase { "namWithA2", "nam", { "2", "1" }, { "2" }, 1 },
        ModelsCase { "namWithA1", "nam", { "1" }, { "2", "1" }, 1 },
        ModelsCase { "impulseResponses", "ir", { "" }, { "-" }, 1 },
        ModelsCase { "namInCapitals", "NAM", {}, { "-" }, 0 },
        ModelsCase { "noFormat", "", {}, { "-" }, 0 }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

TEST_F (CatalogueTest, ModelsWhileSignedOutFailWithoutARequestButAreLogged)
{
    t3k::Tone tone;
    tone.id = 42;
    tone.format = "nam";

    Answer<juce::Array<t3k::Model>> answer;
    client->models (tone, answer.callback());
    ASSERT_TRUE (answer.arrived());

    EXPECT_FALSE (answer.success);
    EXPECT_EQ (answer.message, i18n::tr ("Bitte bei TONE3000 anmelden."));
    EXPECT_TRUE (service.requests().empty());
    // No request reaches the fake, yet the log holds the first architecture's address with status
    // 401.
    EXPECT_TRUE (t3k::responseLogFile().loadFileAsString().contains ("architecture=2\r\nHTTP 401\r\n"));
}

TEST_F (CatalogueTest, AFailingLaterArchitectureFailsTheWholeLookup)
{
    signIn();
    // Architecture 2 answers an empty list, so the lookup moves on to 1, which fails with 500.
    service.on ("GET", "/api/v1/models", [this] (const t3ktest::ReceivedRequest& request)
                { return request.queryValue ("architecture") == "1" ? Reply::json (500, R"({"error": "boom"})") : Reply::json (200, R"({"data": []})"); });

    t3k::Tone tone;
    tone.id = 9;
    tone.format = "nam";

    Answer<juce::Array<t3k::Model>> answer;
    client->models (tone, answer.callback());
    ASSERT_TRUE (answer.arrived());

    EXPECT_FALSE (answer.success);
    EXPECT_EQ (answer.message, i18n::trFormat ("Fehler von TONE3000 ({0})", { "500" }) + ": boom");
    // Custom is not tried after the failure.
    EXPECT_EQ (service.requestsTo ("/api/v1/models").size(), 2u);
}

TEST_F (CatalogueTest, AnswersArriveOnTheMessageThreadEvenWhenTheCallbackIsEmpty)
{
    bool onMessageThread = false;
    int calls = 0;

    // A request with an empty callback must still be sent and finish without disturbing the other
    // request.
    client->list (ListKind::trending, {}, {}, 1, {});
    client->list (ListKind::latest, {}, {}, 1, [&] (bool, t3k::ToneList, juce::String)
                  {
                      ++calls;
                      onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); });

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return calls == 1 && service.requests().size() == 2; }));
    // Pumps a while longer to show that the callback is not delivered a second time.
    kgmtest::pumpMessages (50);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);
}
} // namespace
