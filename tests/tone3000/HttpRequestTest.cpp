/*
 * Tests t3k::httpRequest against a local fake service. Each test registers replies by method and
 * path, sends one or more requests, then checks the returned Response and the requests the service
 * recorded. The Response fields checked are status, body and error, plus the text errorText
 * derives from them. Together the tests pin down several behaviours: which addresses are refused
 * before any connection, how redirects are followed or refused, and when Authorization is dropped.
 * They also cover how size limits, deadlines and cancellation end a request with status 0, and how
 * ill-formed bytes and odd JSON are read. The Response tests at the end run bodyText and json
 * without any network.
 */
#include "tone3000/HttpRequest.h"
#include "FakeService.h"
#include "services/Translation.h"
#include "tone3000/Cancellation.h"
#include "tone3000/Json.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <string>

namespace
{
using t3ktest::FakeService;
using t3ktest::Reply;

// Expected error for requests that end without any HTTP status, such as no listener, a body cut
// short or a stall past the deadline; it goes through i18n::tr so it matches the active
// translation.
juce::String unreachableText()
{
    return i18n::tr ("TONE3000 ist nicht erreichbar. Besteht eine Internetverbindung?");
}

// Expected error for an address refused by its scheme or host; the refusal tests compare
// response.error against it, both for first addresses and for redirect targets.
juce::String refusedText()
{
    return i18n::tr ("Unsichere Adresse abgelehnt.");
}

// Filler body of an exact byte count, used to probe the size limit right at it and one byte past
// it.
juce::MemoryBlock bytesOfSize (size_t size)
{
    juce::MemoryBlock block (size);
    block.fillWith ('x');
    return block;
}

// Elapsed milliseconds since a start value taken from the same high-resolution counter; the timing
// checks use wide bounds around it.
double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// Fixture: service is declared before config, so it already exists when its configuration is
// taken, and config is destroyed before it.
class HttpRequestTest : public ::testing::Test
{
protected:
    FakeService service;
    t3k::ScopedServiceConfig config { service.config() };
};

TEST_F (HttpRequestTest, SendsMethodPathQueryHeadersAndBody)
{
    // The registered path has no query, yet the request below carries ?x=1; it still matches
    // because the service records path and query apart, as the checks at the end show.
    service.on ("POST", "/api/v1/oauth/token", Reply::json (200, R"({"access_token": "a"})"));

    // Headers go in as one CRLF-separated string, and each line arrives as its own header.
    const auto response = t3k::httpRequest (service.url ("/api/v1/oauth/token?x=1"),
                                            "POST",
                                            "Content-Type: application/x-www-form-urlencoded\r\nAccept: application/json",
                                            "grant_type=refresh_token&client_id=abc");

    EXPECT_EQ (response.status, 200);
    EXPECT_TRUE (response.isSuccess());
    EXPECT_TRUE (response.error.isEmpty());
    EXPECT_EQ (t3k::jsonString (response.json(), "access_token"), "a");

    ASSERT_EQ (service.requests().size(), 1u);
    const auto request = service.requests().front();
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, "/api/v1/oauth/token");
    EXPECT_EQ (request.query, "x=1");
    // Header lookup on the recorded request ignores case here: content-type finds the Content-Type
    // sent above.
    EXPECT_EQ (request.header ("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ (request.header ("Accept"), "application/json");
    EXPECT_EQ (request.bodyText(), "grant_type=refresh_token&client_id=abc");
}

TEST_F (HttpRequestTest, GetSendsNoBodyAndKeepsTheAnswerAsReceived)
{
    // A non-ASCII title checks that the body comes back as the same UTF-8 text that was served.
    const juce::String body = juce::String::fromUTF8 (R"({"data": [], "title": "Töne"})");
    service.on ("GET", "/api/v1/tones/latest", Reply::json (200, body));

    // An empty body for GET: the service must record no body at all.
    const auto response = t3k::httpRequest (service.url ("/api/v1/tones/latest"), "GET", "Accept: application/json", {});

    EXPECT_EQ (response.status, 200);
    EXPECT_EQ (response.bodyText(), body);
    ASSERT_EQ (service.requests().size(), 1u);
    EXPECT_EQ (service.requests().front().method, "GET");
    EXPECT_TRUE (service.requests().front().body.isEmpty());
}

// One row of the error text table: the status and body to serve, and a function that builds the
// expected text when the test runs rather than when the table is made.
struct ErrorCase
{
    const char* name;
    int status;
    const char* body;
    juce::String (*expected)();
};

// Lets gtest name a failing row by its name instead of dumping the struct's bytes.
void PrintTo (const ErrorCase& testCase, std::ostream* out) { *out << testCase.name; }

class ErrorTextTest : public HttpRequestTest
    , public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P (ErrorTextTest, NamesTheFailure)
{
    service.on ("GET", "/api/v1/user", Reply::text (GetParam().status, GetParam().body, "application/json"));

    const auto response = t3k::httpRequest (service.url ("/api/v1/user"), "GET", {}, {});

    EXPECT_EQ (response.status, GetParam().status);
    EXPECT_FALSE (response.isSuccess());
    // A reply with an HTTP status is no transport failure, so error stays empty and errorText
    // derives the text from status and body.
    EXPECT_TRUE (response.error.isEmpty());
    EXPECT_EQ (t3k::errorText (response), GetParam().expected());
}

// Generic prefix with the status number; rows with a usable detail in the body append it after a
// colon.
juce::String serviceError500() { return i18n::trFormat ("Fehler von TONE3000 ({0})", { "500" }); }

// The rows show the order in which errorText picks detail from the body: error_description before
// message, and message before error. An empty message or a non-JSON body leaves only the prefix.
// For 401, 403, 404 and 429 a fixed text replaces the prefix and the body is ignored, as the 401
// row with a message shows.
INSTANTIATE_TEST_SUITE_P (
    Statuses,
    ErrorTextTest,
    ::testing::Values (
        ErrorCase { "messageBeforeError", 500, R"({"message": "Wartung", "error": "server_error"})", []
                    { return serviceError500() + ": Wartung"; } },
        ErrorCase { "errorAlone", 500, R"({"error": "server_error"})", []
                    { return serviceError500() + ": server_error"; } },
        ErrorCase { "notJson", 500, "<html>Bad Gateway</html>", []
                    { return serviceError500(); } },
        ErrorCase { "emptyDetail", 500, R"({"message": ""})", []
                    { return serviceError500(); } },
        ErrorCase { "descriptionFirst", 400, R"({"error_description": "Code expired", "message": "m", "error": "invalid_grant"})", []
                    { return i18n::trFormat ("Fehler von TONE3000 ({0})", { "400" }) + ": Code expired"; } },
        ErrorCase { "unauthorised", 401, R"({"message": "x"})", []
                    { return i18n::tr ("Bitte bei TONE3000 anmelden."); } },
        ErrorCase { "forbidden", 403, "", []
                    { return i18n::tr ("Kein Zugriff auf diesen Inhalt."); } },
        ErrorCase { "notFound", 404, "", []
                    { return i18n::tr ("Bei TONE3000 nicht gefunden."); } },
        ErrorCase { "tooMany", 429, "", []
                    { return i18n::tr ("Zu viele Anfragen – bitte kurz warten."); } }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

TEST_F (HttpRequestTest, NoListenerIsUnreachable)
{
    // A port that was free a moment ago and has no listener now.
    juce::StreamingSocket probe;
    // Binding to port 0 lets the system pick a free port; reading it and closing the listener
    // leaves a port where a connection is refused.
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto port = probe.getBoundPort();
    probe.close();

    const auto response = t3k::httpRequest (juce::URL ("http://127.0.0.1:" + juce::String (port) + "/api/v1/user"), "GET", {}, {});

    // Status 0 with a filled error marks a failure before any HTTP answer, and errorText then
    // returns that error unchanged.
    EXPECT_EQ (response.status, 0);
    EXPECT_TRUE (response.body.isEmpty());
    EXPECT_EQ (response.error, unreachableText());
    EXPECT_EQ (t3k::errorText (response), unreachableText());
}

TEST_F (HttpRequestTest, RefusesEverythingButHttpsAndLoopbackHttp)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // Other schemes, plain http to a public name or a private address, a relative path and an
    // empty address; every one must be refused.
    for (auto* address : { "file:///etc/passwd", "ftp://127.0.0.1/x", "http://example.com/api/v1/user", "http://10.0.0.1/x", "gopher://127.0.0.1/", "javascript:alert(1)", "/api/v1/user", "" })
    {
        const auto response = t3k::httpRequest (juce::URL (address), "GET", {}, {});
        EXPECT_EQ (response.status, 0) << address;
        EXPECT_EQ (response.error, refusedText()) << address;
        EXPECT_TRUE (response.body.isEmpty()) << address;
    }

    EXPECT_TRUE (service.requests().empty());
    EXPECT_LT (millisecondsSince (start), 5000.0); // refused before any look-up or connection
}

TEST_F (HttpRequestTest, FollowsRedirectsOfPlainRequests)
{
    // A relative Location is resolved against the fake service's own address, so the follow-up
    // lands on /new.
    service.on ("GET", "/old", Reply::redirect (302, "/new"));
    service.on ("GET", "/new", Reply::json (200, R"({"ok": true})"));

    const auto response = t3k::httpRequest (service.url ("/old"), "GET", {}, {});

    EXPECT_EQ (response.status, 200);
    EXPECT_EQ (response.bodyText(), R"({"ok": true})");
    EXPECT_EQ (service.requestsTo ("/new").size(), 1u);
}

TEST_F (HttpRequestTest, RequestWithSecretsInItsBodyFollowsNoRedirect)
{
    const auto elsewhere = service.baseUrl (FakeService::Host::foreign) + "/steal";
    // A 307 keeps method and body, so following it would resend the refresh token to the foreign
    // host; instead the 307 must come back as a plain failure.
    service.on ("POST", "/api/v1/oauth/token", Reply::redirect (307, elsewhere));

    const auto response = t3k::httpRequest (service.url ("/api/v1/oauth/token"),
                                            "POST",
                                            "Content-Type: application/x-www-form-urlencoded",
                                            "grant_type=refresh_token&refresh_token=r-secret");

    EXPECT_EQ (response.status, 307);
    EXPECT_FALSE (response.isSuccess());
    // With the redirect not followed, status 307 falls into the generic prefix text.
    EXPECT_EQ (t3k::errorText (response), i18n::trFormat ("Fehler von TONE3000 ({0})", { "307" }));
    EXPECT_EQ (service.requests().size(), 1u);
    EXPECT_TRUE (service.requestsTo ("/steal", FakeService::Host::foreign).empty());
}

TEST_F (HttpRequestTest, RedirectToAnotherHostDropsTheAuthorization)
{
    // Two redirects carrying the same headers: one to the foreign host, one to a relative path on
    // the same host.
    service.on ("GET", "/picture", Reply::redirect (302, service.baseUrl (FakeService::Host::foreign) + "/picture.png"));
    service.on ("GET", "/same", Reply::redirect (302, "/picture-here"));
    service.on ("GET", "/picture.png", Reply::text (200, "png"), FakeService::Host::foreign);
    service.on ("GET", "/picture-here", Reply::text (200, "png"));

    const auto headers = juce::String ("Accept: application/json\r\nAuthorization: Bearer a-secret");
    EXPECT_EQ (t3k::httpRequest (service.url ("/picture"), "GET", headers, {}).status, 200);
    EXPECT_EQ (t3k::httpRequest (service.url ("/same"), "GET", headers, {}).status, 200);

    const auto foreign = service.requestsTo ("/picture.png", FakeService::Host::foreign);
    ASSERT_EQ (foreign.size(), 1u);
    // Crossing to another host drops only Authorization; Accept still goes along.
    EXPECT_FALSE (foreign.front().hasHeader ("Authorization"));
    EXPECT_EQ (foreign.front().header ("Accept"), "application/json");

    const auto sameHost = service.requestsTo ("/picture-here");
    ASSERT_EQ (sameHost.size(), 1u);
    EXPECT_EQ (sameHost.front().header ("Authorization"), "Bearer a-secret");
}

TEST_F (HttpRequestTest, RedirectToARefusedAddressFails)
{
    for (auto* target : { "file:///etc/passwd", "http://example.com/x", "ftp://127.0.0.1/x" })
    {
        // A redirect target is checked like a first address: a refused one ends the request with
        // status 0 and the refusal text, not with the 302.
        service.on ("GET", "/jump", Reply::redirect (302, target));
        const auto response = t3k::httpRequest (service.url ("/jump"), "GET", {}, {});
        EXPECT_EQ (response.status, 0) << target;
        EXPECT_EQ (response.error, refusedText()) << target;
    }
}

TEST_F (HttpRequestTest, EndlessRedirectsStopAfterFive)
{
    service.on ("GET", "/loop", Reply::redirect (302, "/loop"));

    const auto response = t3k::httpRequest (service.url ("/loop"), "GET", {}, {});

    EXPECT_EQ (response.status, 302);
    EXPECT_FALSE (response.isSuccess());
    // Six requests reach /loop, the first plus five followed redirects; the sixth 302 is returned
    // as the answer rather than followed.
    EXPECT_EQ (service.requestsTo ("/loop").size(), 6u);
}

TEST_F (HttpRequestTest, BodyOverTheLimitFailsInsteadOfBeingCut)
{
    service.on ("GET", "/exact", Reply::bytes (200, bytesOfSize (1000), "application/octet-stream"));
    service.on ("GET", "/over", Reply::bytes (200, bytesOfSize (1001), "application/octet-stream"));

    t3k::RequestOptions options;
    // With a limit of 1000 bytes, a 1000-byte body passes whole, while a 1001-byte body fails with
    // status 0 and an empty body, so a caller never sees a truncated answer.
    options.maxBodyBytes = 1000;

    const auto exact = t3k::httpRequest (service.url ("/exact"), "GET", {}, {}, options);
    EXPECT_EQ (exact.status, 200);
    EXPECT_EQ (exact.body.getSize(), 1000u);

    const auto over = t3k::httpRequest (service.url ("/over"), "GET", {}, {}, options);
    EXPECT_EQ (over.status, 0);
    EXPECT_FALSE (over.isSuccess());
    EXPECT_TRUE (over.body.isEmpty());
    EXPECT_EQ (over.error, i18n::tr ("Die Antwort von TONE3000 ist zu groß."));
    EXPECT_EQ (t3k::errorText (over), over.error);
}

TEST_F (HttpRequestTest, DeclaredLengthOverSixtyFourMebibytesIsRefusedBeforeTheBody)
{
    auto reply = Reply::bytes (200, bytesOfSize (16), "application/octet-stream");
    // The reply announces one byte more than maxResponseBytes while sending only 16, so the
    // refusal can only come from the declared length, before any body is read.
    reply.declaredLength = t3k::maxResponseBytes + 1;
    service.on ("GET", "/huge", reply);

    const auto response = t3k::httpRequest (service.url ("/huge"), "GET", {}, {});

    EXPECT_EQ (response.status, 0);
    EXPECT_TRUE (response.body.isEmpty());
    EXPECT_EQ (response.error, i18n::tr ("Die Antwort von TONE3000 ist zu groß."));
}

TEST_F (HttpRequestTest, BodyCutShortIsAFailure)
{
    auto reply = Reply::bytes (200, bytesOfSize (50), "application/octet-stream");
    // Declared 100 bytes but only 50 are sent: the short read counts as a lost connection and
    // reports the unreachable text, with no partial body.
    reply.declaredLength = 100;
    service.on ("GET", "/cut", reply);

    const auto response = t3k::httpRequest (service.url ("/cut"), "GET", {}, {});

    EXPECT_EQ (response.status, 0);
    EXPECT_TRUE (response.body.isEmpty());
    EXPECT_EQ (response.error, unreachableText());
}

TEST_F (HttpRequestTest, StalledServerEndsAtTheDeadline)
{
    service.on ("GET", "/stall", Reply::stalled());
    // A second scoped config with a 300 ms deadline is expected to take over from the fixture's
    // for this test; the bounds check that the stall ends near 300 ms (at least 250) and well
    // before 10 s.
    t3k::ScopedServiceConfig shortDeadline { service.config (300) };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto response = t3k::httpRequest (service.url ("/stall"), "GET", {}, {});

    EXPECT_EQ (response.status, 0);
    EXPECT_EQ (response.error, unreachableText());
    EXPECT_GE (millisecondsSince (start), 250.0);
    EXPECT_LT (millisecondsSince (start), 10000.0);
}

TEST_F (HttpRequestTest, DeadlineCoversTheWholeBody)
{
    // The reply waits 5 s before answering; a per-request deadlineMs of 300 must end the whole
    // exchange, so the call returns well under 4 s.
    service.on ("GET", "/slow", Reply::json (200, "{}").afterMs (5000));

    t3k::RequestOptions options;
    options.deadlineMs = 300;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto response = t3k::httpRequest (service.url ("/slow"), "GET", {}, {}, options);

    EXPECT_EQ (response.status, 0);
    EXPECT_LT (millisecondsSince (start), 4000.0);
}

TEST_F (HttpRequestTest, CancellationEndsARunningRequestAtOnce)
{
    service.on ("GET", "/stall", Reply::stalled());
    t3k::Cancellation cancellation;
    t3k::RequestOptions options;
    options.cancellation = &cancellation;
    // A 60 s deadline means only the cancellation can end the stall inside the 5 s bound below.
    options.deadlineMs = 60000;

    auto pending = std::async (std::launch::async, [&]
                               { return t3k::httpRequest (service.url ("/stall"), "GET", {}, {}, options); });
    // Waiting until the service has seen the request makes cancel() hit a request in flight rather
    // than one not yet sent.
    ASSERT_TRUE (service.waitForRequests (1));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    cancellation.cancel();
    ASSERT_EQ (pending.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_LT (millisecondsSince (start), 5000.0);

    const auto response = pending.get();
    EXPECT_EQ (response.status, 0);
    EXPECT_FALSE (response.error.isEmpty());
}

TEST_F (HttpRequestTest, CancelledBeforehandSendsNothing)
{
    t3k::Cancellation cancellation;
    // Cancelled before the call: httpRequest must return status 0 without sending anything.
    cancellation.cancel();
    t3k::RequestOptions options;
    options.cancellation = &cancellation;

    const auto response = t3k::httpRequest (service.url ("/api/v1/user"), "GET", {}, {}, options);

    EXPECT_EQ (response.status, 0);
    EXPECT_TRUE (service.requests().empty());
}

TEST_F (HttpRequestTest, DeprecationNoteGoesToTheDebugOutput)
{
    // The header name comes in two spellings to check a case-insensitive match; the third reply
    // has an empty value, which must print nothing.
    service.on ("GET", "/capital", Reply::json (200, "{}").withHeader ("X-Tone3000-Deprecations", "page_size will shrink"));
    service.on ("GET", "/lower", Reply::json (200, "{}").withHeader ("x-tone3000-deprecations", "tones/latest goes"));
    service.on ("GET", "/empty", Reply::json (200, "{}").withHeader ("X-Tone3000-Deprecations", ""));

    ::testing::internal::CaptureStderr();
    EXPECT_EQ (t3k::httpRequest (service.url ("/capital"), "GET", {}, {}).status, 200);
    EXPECT_EQ (t3k::httpRequest (service.url ("/lower"), "GET", {}, {}).status, 200);
    EXPECT_EQ (t3k::httpRequest (service.url ("/empty"), "GET", {}, {}).status, 200);
    const auto output = juce::String (::testing::internal::GetCapturedStderr());

    EXPECT_TRUE (output.contains ("[TONE3000] veraltet: page_size will shrink")) << output;
    EXPECT_TRUE (output.contains ("[TONE3000] veraltet: tones/latest goes")) << output;
    // Each printed note holds one bracket in its prefix, so a count of two means exactly the two
    // non-empty notes were written.
    EXPECT_EQ (juce::StringArray::fromLines (output).joinIntoString ("\n").retainCharacters ("[").length(), 2) << output; // nothing for the empty value
}

// Copies the raw bytes of a std::string, ill-formed ones included, into a MemoryBlock.
juce::MemoryBlock blockOf (const std::string& bytes)
{
    return { bytes.data(), bytes.size() };
}

// A service answer once became text through JUCE's UTF-8 reader, which reads past the end of
// its buffer on a lead byte such as 0xF8; now body and head are checked first.
TEST_F (HttpRequestTest, IllFormedBytesInTheBodyAndHeadAreReadSafely)
{
    // The body has ill-formed bytes inside a JSON string, and the head has them in header values;
    // both must reach text with each bad byte replaced by the same three-byte mark.
    auto reply = Reply::bytes (500, blockOf (R"({"message": ")" + std::string ("\xf8GETT \xff") + R"("})"), "application/json");
    reply.rawHeaderLines = blockOf ("X-Tone3000-Deprecations: old \xf8\xff\r\nX-Other: \xc3\r\n");
    service.on ("GET", "/broken", reply);

    ::testing::internal::CaptureStderr();
    const auto response = t3k::httpRequest (service.url ("/broken"), "GET", {}, {});
    const auto output = juce::String (::testing::internal::GetCapturedStderr());

    EXPECT_EQ (response.status, 500);
    EXPECT_EQ (response.bodyText(), juce::String::fromUTF8 ("{\"message\": \"\xef\xbf\xbdGETT \xef\xbf\xbd\"}"));
    EXPECT_TRUE (response.json().isVoid()); // ill-formed text is no JSON
    // With no JSON to read, errorText has no detail to add and gives only the status prefix.
    EXPECT_EQ (t3k::errorText (response), i18n::trFormat ("Fehler von TONE3000 ({0})", { "500" }));
    EXPECT_TRUE (output.contains (juce::String::fromUTF8 ("[TONE3000] veraltet: old \xef\xbf\xbd\xef\xbf\xbd"))) << output;
}

TEST (Response, BodyTextMarksEveryIllFormedByte)
{
    t3k::Response response;
    // The lone 0xF8 and the two trailing bytes that end too soon give three marks in all, one per
    // bad byte.
    response.body = blockOf ("ok \xf8\xe2\x82");
    EXPECT_EQ (response.bodyText(), juce::String::fromUTF8 ("ok \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"));

    // Well-formed UTF-8 passes through json() and jsonString unchanged.
    response.body = blockOf ("{\"title\": \"T\xc3\xb6ne\"}");
    EXPECT_EQ (t3k::jsonString (response.json(), "title"), juce::String::fromUTF8 ("T\xc3\xb6ne"));
}

TEST (Response, LongIntegersAndDeepNestingInAnAnswer)
{
    t3k::Response response;
    // Integers past 64 bits and an overflowing exponent: jsonInt clamps to the int range and
    // clampedInt64 to the int64 range, each toward the end matching the sign.
    response.body = blockOf (R"({"id": 1234567890123456789012345678901234567890, "neg": -1234567890123456789012345678901234567890, "e": 1e999})");
    const auto root = response.json();
    EXPECT_EQ (t3k::jsonInt (root, "id"), std::numeric_limits<int>::max());
    EXPECT_EQ (t3k::jsonInt (root, "neg"), std::numeric_limits<int>::min());
    EXPECT_EQ (t3k::clampedInt64 (root["id"]), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (t3k::clampedInt64 (root["neg"]), std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (t3k::jsonInt (root, "e"), std::numeric_limits<int>::max());

    std::string deep;
    // 100000 levels of nesting that are never closed must read as void.
    for (int i = 0; i < 100000; ++i)
        deep += "{\"data\":[";
    response.body = blockOf (deep);
    EXPECT_TRUE (response.json().isVoid());
}

TEST (Response, EmptyOrMalformedBodyReadsAsVoid)
{
    t3k::Response response;
    EXPECT_TRUE (response.json().isVoid());

    // A body cut off after the colon is malformed, so json() is void and jsonString on it gives
    // empty text.
    response.body.append ("{\"a\":", 5);
    EXPECT_TRUE (response.json().isVoid());
    EXPECT_TRUE (t3k::jsonString (response.json(), "a").isEmpty());
}
} // namespace
