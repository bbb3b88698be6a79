/*
 * Tests the client's browser sign-in flow against the fake account service and the stub browser
 * that the fixture and BrowserStub provide. Most tests start a flow with startFlow, let the stub
 * browser follow the authorisation address it was given (or send the redirect by hand), pump the
 * message thread until the flow's callback fires, and then check what the callback received, which
 * requests reached the service, and what the client and its settings now hold. Outcome records
 * every callback invocation, so a test can prove that a flow ended exactly once, or not at all.
 * Other tests cover cancelling, replacing one flow with another, a browser that fails to launch, a
 * code exchange that is still running when the flow is cancelled, and destroying the client while
 * a flow waits.
 */
#include "BrowserStub.h"
#include "ClientFixture.h"
#include "services/Translation.h"

namespace
{
using t3ktest::BrowserStub;
using t3ktest::FakeAccount;
using Result = t3k::Client::FlowResult;

/** What a flow's callback received. */
struct Outcome
{
    // Number of times the callback ran; tests expect 1 when a flow has ended and 0 when a callback
    // must be dropped.
    int calls = 0;
    // Starts as failed, so a callback that never ran cannot pass a success check.
    Result result = Result::failed;
    int toneId = -1;
    juce::String message;

    t3k::Client::FlowCallback callback()
    {
        // The lambda captures this, so the Outcome has to outlive every call the client may still
        // make through it.
        return [this] (Result r, int tone, juce::String text)
        {
            ++calls;
            result = r;
            toneId = tone;
            message = text;
        };
    }
};

/** One parameter of an address's query, decoded. */
juce::String parameterOf (const juce::String& address, const juce::String& name)
{
    const juce::URL url (address);
    // A missing name gives index -1, and JUCE's StringArray returns an empty string for an index
    // out of range, so an absent parameter reads as "".
    return url.getParameterValues()[url.getParameterNames().indexOf (name)];
}

class SignInTest : public t3ktest::ClientFixture
{
protected:
    /** Starts a flow and lets the stub browser follow the authorisation page; waits for the end. */
    void signInThroughBrowser (Outcome& outcome, const juce::String& prompt = {}, const juce::String& gear = {})
    {
        // Right after startFlow the flow must be pending, because it is waiting for the redirect.
        client->startFlow (prompt, gear, outcome.callback());
        ASSERT_TRUE (client->flowPending());
        // A failed ASSERT here only leaves this helper; the calling test goes on and its own
        // checks then fail.
        ASSERT_TRUE (browser.visitLast());
        // Waits up to 10000 ms for the first callback.
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return outcome.calls > 0; },
                                         10000));
    }

    t3ktest::ReceivedRequest authorizeRequest() const
    {
        const auto requests = service.requestsTo ("/api/v1/oauth/authorize");
        // Takes the latest authorise request, or an empty one when there is none, so the query
        // checks fail instead of reading past the end.
        return requests.empty() ? t3ktest::ReceivedRequest() : requests.back();
    }

    // Tests that declare their own BrowserStub check the opened addresses on that stub instead of
    // this one.
    BrowserStub browser;
};

TEST_F (SignInTest, AWholeSignInStoresSealedTokensAndTheUser)
{
    Outcome outcome;
    signInThroughBrowser (outcome);

    EXPECT_EQ (outcome.calls, 1);
    EXPECT_EQ (outcome.result, Result::success);
    EXPECT_EQ (outcome.toneId, 0);
    EXPECT_EQ (outcome.message, "");
    // refusals lists whatever the fake account rejected, and it is joined into the failure
    // message.
    EXPECT_TRUE (account.refusals().isEmpty()) << account.refusals().joinIntoString (", ");
    EXPECT_EQ (account.codeRequests(), 1);

    EXPECT_TRUE (client->isSignedIn());
    EXPECT_FALSE (client->flowPending());
    // The client's token must be the one the fake account issued most recently.
    EXPECT_EQ (client->validAccessToken (false), account.lastAccessToken());
    // The user's name arrives only after sign-in has finished, so the test pumps messages until
    // both the client and the settings hold it.
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return client->userName() == "Ada" && stored ("t3kUser") == "Ada"; }));
    EXPECT_GE (changes->count(), 1);

    // Neither token may appear in the settings text, yet Tokens::load below still recovers the
    // access token, so the record is stored sealed.
    EXPECT_FALSE (settingsText().contains (account.lastAccessToken()));
    EXPECT_FALSE (settingsText().contains (account.lastRefreshToken()));
    EXPECT_EQ (t3k::Tokens::load (*openSettings()).accessToken, account.lastAccessToken());

    // The code exchange went as a form with the flow's verifier and redirect address.
    const auto exchange = service.requestsTo ("/api/v1/oauth/token").front();
    // The form must carry exactly these keys, in this order.
    EXPECT_EQ (t3ktest::formFields (exchange).getAllKeys(),
               juce::StringArray ({ "grant_type", "code", "code_verifier", "redirect_uri", "client_id" }));
    EXPECT_EQ (exchange.header ("Accept"), "application/json");
}

TEST_F (SignInTest, APlainSignInAsksForNothingElse)
{
    // The language set here has to come back as the locale parameter.
    i18n::setLanguage ("fr");
    Outcome outcome;
    signInThroughBrowser (outcome);

    const auto request = authorizeRequest();
    // A sign-in without a prompt sends exactly these seven parameters, in this order, with nothing
    // for choosing a tone.
    EXPECT_EQ (request.queryNames(), juce::StringArray ({ "client_id", "redirect_uri", "response_type", "code_challenge", "code_challenge_method", "state", "locale" }));
    EXPECT_EQ (request.queryValue ("locale"), "fr");
    // The state value always has 22 characters here.
    EXPECT_EQ (request.queryValue ("state").length(), 22);
}

TEST_F (SignInTest, ACataloguePickAddsItsParametersBeforeTheLocale)
{
    struct Case
    {
        const char* gear;
        juce::StringArray names;
        const char* format;
    };

    const juce::StringArray common { "client_id", "redirect_uri", "response_type", "code_challenge", "code_challenge_method", "state" };

    // The gears parameter is sent only when the gear is not empty; the "cab" gear asks for format
    // "ir", while the other two ask for "nam".
    for (auto& [gear, extra, format] : { Case { "cab", { "prompt", "preview", "gears", "format", "architecture", "locale" }, "ir" },
                                         Case { "", { "prompt", "preview", "format", "architecture", "locale" }, "nam" },
                                         Case { "amp", { "prompt", "preview", "gears", "format", "architecture", "locale" }, "nam" } })
    {
        Outcome outcome;
        // Each pass runs a new flow on the same client once the previous one has ended.
        signInThroughBrowser (outcome, "select_tone", gear);

        auto expected = common;
        expected.addArray (extra);
        const auto request = authorizeRequest();
        EXPECT_EQ (request.queryNames(), expected) << gear;
        EXPECT_EQ (request.queryValue ("prompt"), "select_tone");
        EXPECT_EQ (request.queryValue ("preview"), "true");
        // With the empty gear the parameter is absent, and an absent parameter compares as an
        // empty string.
        EXPECT_EQ (request.queryValue ("gears"), juce::String (gear));
        EXPECT_EQ (request.queryValue ("format"), format);
        EXPECT_EQ (request.queryValue ("architecture"), "2");
        EXPECT_EQ (outcome.result, Result::success) << gear;
    }
}

struct RedirectCase
{
    const char* name;
    FakeAccount::Authorize variant;
    // The tone text that the fake account adds to its redirect; when it is not empty, the flow is
    // started with the select_tone prompt.
    const char* toneId;
    Result result;
    // The number read from toneId; for "12ab" only the leading digits count, which gives 12.
    int expectedTone;
    const char* message; // German text through tr(), or the service's own text
    // Expected number of code exchanges: 0 wherever the flow ends before it sends the code.
    int codeRequests;
};

// Makes gtest print a case by its name instead of dumping its bytes.
void PrintTo (const RedirectCase& testCase, std::ostream* out) { *out << testCase.name; }

class RedirectTest : public SignInTest
    , public ::testing::WithParamInterface<RedirectCase>
{
};

TEST_P (RedirectTest, EndsTheFlowAsTheRedirectSays)
{
    const auto& c = GetParam();
    account.setAuthorize (c.variant);
    account.setToneId (c.toneId);

    Outcome outcome;
    signInThroughBrowser (outcome, c.toneId[0] != 0 ? "select_tone" : "");

    EXPECT_EQ (outcome.calls, 1);
    EXPECT_EQ (outcome.result, c.result);
    EXPECT_EQ (outcome.toneId, c.expectedTone);
    // A service error is compared as the service sent it; any other message goes through tr(), and
    // an empty one stays empty.
    EXPECT_EQ (outcome.message, c.variant == FakeAccount::Authorize::error ? juce::String (c.message) : (c.message[0] != 0 ? i18n::tr (c.message) : juce::String()));
    EXPECT_EQ (account.codeRequests(), c.codeRequests);
    // The client counts as signed in exactly when the flow succeeded.
    EXPECT_EQ (client->isSignedIn(), c.result == Result::success);
    EXPECT_FALSE (client->flowPending());
}

// The name lambda turns each case name into the test name, so every name must be unique and a
// valid identifier. Note that a cancellation that still carries a code is exchanged and signs in.
INSTANTIATE_TEST_SUITE_P (
    Variants,
    RedirectTest,
    ::testing::Values (
        RedirectCase { "WrongStateSendsNoTokenRequest", FakeAccount::Authorize::wrongState, "", Result::failed, 0, "Die Anmeldung passt nicht zu dieser Anfrage (state).", 0 },
        RedirectCase { "ServiceErrorIsShownUntranslated", FakeAccount::Authorize::error, "", Result::failed, 0, "access_denied", 0 },
        RedirectCase { "CancelledAtTheService", FakeAccount::Authorize::canceled, "", Result::cancelled, 0, "", 0 },
        RedirectCase { "CancelledWithACodeStillSignsIn", FakeAccount::Authorize::canceledWithCode, "123", Result::success, 0, "", 1 },
        RedirectCase { "NoCode", FakeAccount::Authorize::noCode, "", Result::failed, 0, "TONE3000 hat keinen Code geschickt.", 0 },
        RedirectCase { "PickedTone", FakeAccount::Authorize::code, "123", Result::success, 123, "", 1 },
        RedirectCase { "PickedToneWithTrailingLetters", FakeAccount::Authorize::code, "12ab", Result::success, 12, "", 1 }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

TEST_F (SignInTest, OfTwoRedirectsTheFirstEndsTheFlowAndTheSecondChangesNothing)
{
    Outcome outcome;
    client->startFlow ({}, {}, outcome.callback());

    // The authorisation page, its redirect not followed; then that redirect delivered twice
    // before the message thread handles either.
    t3k::RequestOptions noRedirects;
    // With no redirects allowed, the 302 comes back to the test and the redirect has not yet been
    // delivered.
    noRedirects.maxRedirects = 0;
    // The first opened address is the authorisation page of this flow.
    const auto opened = browser.openedAddresses()[0];
    ASSERT_EQ (t3k::httpRequest (juce::URL (opened), "GET", {}, {}, noRedirects).status, 302);

    // Builds the redirect by hand from the flow's own redirect_uri and state and the last code the
    // fake account issued, escaping both values.
    const juce::URL redirect (parameterOf (opened, "redirect_uri") + "?code=" + juce::URL::addEscapeChars (account.lastCode(), true)
                              + "&state=" + juce::URL::addEscapeChars (parameterOf (opened, "state"), true));

    // Both deliveries are sent from the test thread one after the other, with no pumping in
    // between, so both arrive before the message thread handles either.
    EXPECT_EQ (t3k::httpRequest (redirect, "GET", {}, {}).status, 200);
    EXPECT_EQ (t3k::httpRequest (redirect, "GET", {}, {}).status, 200);

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return outcome.calls > 0; },
                                     10000));
    // Pumping for a further 200 ms gives a second callback the chance to appear, if one were
    // queued.
    kgmtest::pumpMessages (200);

    EXPECT_EQ (outcome.calls, 1);
    EXPECT_EQ (outcome.result, Result::success);
    EXPECT_EQ (account.codeRequests(), 1);
}

TEST_F (SignInTest, AFailedCodeExchangeReportsTheServicesError)
{
    // Replaces the token reply with a 400 answer that carries an error description.
    service.on ("POST", "/api/v1/oauth/token", t3ktest::Reply::json (400, R"({"error": "invalid_grant", "error_description": "Code expired"})"));

    Outcome outcome;
    signInThroughBrowser (outcome);

    EXPECT_EQ (outcome.result, Result::failed);
    // The message is the translated status text with 400 filled in, followed by the service's
    // error_description.
    EXPECT_EQ (outcome.message, i18n::trFormat ("Fehler von TONE3000 ({0})", { "400" }) + ": Code expired");
    EXPECT_FALSE (client->isSignedIn());
    // A failed exchange leaves no token record behind.
    EXPECT_FALSE (isStored ("t3kTokens"));
}

TEST_F (SignInTest, AnExchangeAnsweredWithoutAnAccessTokenFails)
{
    // A 200 answer without access_token must still count as a failure.
    service.on ("POST", "/api/v1/oauth/token", t3ktest::Reply::json (200, R"({"token_type": "Bearer"})"));

    Outcome outcome;
    signInThroughBrowser (outcome);

    EXPECT_EQ (outcome.result, Result::failed);
    EXPECT_FALSE (outcome.message.isEmpty());
    EXPECT_FALSE (client->isSignedIn());
}

TEST_F (SignInTest, ABrowserThatCannotBeOpenedEndsTheFlow)
{
    // This stub's launch fails, and it receives the address in place of the fixture's stub.
    BrowserStub failing (BrowserStub::Launch::fails);
    Outcome outcome;

    // The launcher is not waited for: its failure ends the flow a moment later.
    client->startFlow ({}, {}, outcome.callback());
    // startFlow returns before the launch has failed, so the callback has not run yet.
    EXPECT_EQ (outcome.calls, 0);
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return outcome.calls > 0; }));

    EXPECT_EQ (outcome.calls, 1);
    EXPECT_EQ (outcome.result, Result::failed);
    EXPECT_EQ (outcome.message, i18n::tr ("Der Browser ließ sich nicht öffnen."));
    EXPECT_FALSE (client->flowPending());
    // The failing stub still recorded the address it was asked to open.
    EXPECT_EQ (failing.openedAddresses().size(), 1);
}

TEST_F (SignInTest, ALateLauncherFailureLeavesTheFlowThatReplacedItsFlow)
{
    Outcome first, second;
    {
        // The block destroys the failing stub before the working stub is created.
        BrowserStub failing (BrowserStub::Launch::fails);
        client->startFlow ({}, {}, first.callback());
        ASSERT_EQ (failing.openedAddresses().size(), 1);
    }

    BrowserStub working;
    client->startFlow ({}, {}, second.callback());
    // Starting the second flow cancels the first one at once, without any pumping.
    EXPECT_EQ (first.result, Result::cancelled);

    // The first launcher's failure arrives now; it belonged to the replaced flow.
    kgmtest::pumpMessages (300);
    // The late failure neither calls the first callback a second time nor touches the second flow,
    // which stays pending.
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 0);
    EXPECT_TRUE (client->flowPending());
}

TEST_F (SignInTest, ASecondFlowCancelsTheFirstAndKeepsTheListener)
{
    Outcome first, second;
    client->startFlow ({}, {}, first.callback());

    // Launchers run on their own: wait for the first one's line, so the record keeps the order.
    ASSERT_EQ (browser.openedAddresses().size(), 1);
    client->startFlow ({}, {}, second.callback());

    // The first flow ends at once as cancelled, with tone 0 and an empty message.
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (first.result, Result::cancelled);
    EXPECT_EQ (first.toneId, 0);
    EXPECT_EQ (first.message, "");
    EXPECT_TRUE (client->flowPending());

    const auto opened = browser.openedAddresses();
    ASSERT_EQ (opened.size(), 2);
    // Both flows share the same redirect address, so the listener survived the switch.
    EXPECT_EQ (parameterOf (opened[0], "redirect_uri"), parameterOf (opened[1], "redirect_uri"));

    // The first flow's redirect carries the first state: the second flow fails on it.
    browser.visit (opened[0]);
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return second.calls > 0; },
                                     10000));
    EXPECT_EQ (second.result, Result::failed);
    EXPECT_EQ (second.message, i18n::tr ("Die Anmeldung passt nicht zu dieser Anfrage (state)."));
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (account.codeRequests(), 0);
}

TEST_F (SignInTest, CancellingEndsTheFlowAndClosesTheListener)
{
    Outcome outcome;
    client->startFlow ({}, {}, outcome.callback());
    const auto redirect = parameterOf (browser.openedAddresses()[0], "redirect_uri");
    // The listener is on the IPv4 loopback address.
    ASSERT_TRUE (redirect.startsWith ("http://127.0.0.1:"));

    // cancelFlow runs the callback immediately; the checks below do not pump messages.
    client->cancelFlow();

    EXPECT_EQ (outcome.calls, 1);
    EXPECT_EQ (outcome.result, Result::cancelled);
    EXPECT_FALSE (client->flowPending());

    // Nothing listens any more at the redirect address.
    const auto response = t3k::httpRequest (juce::URL (redirect + "?code=x&state=y"), "GET", {}, {});
    EXPECT_EQ (response.status, 0);
}

TEST_F (SignInTest, ATokenExchangeCancelledMeanwhileStillSignsIn)
{
    service.on ("POST", "/api/v1/oauth/token", [this] (const t3ktest::ReceivedRequest&)
                { return t3ktest::Reply::json (200, R"({"access_token": "late-access", "refresh_token": "late-refresh", "expires_in": 3600})").afterMs (400); });

    Outcome outcome;
    client->startFlow ({}, {}, outcome.callback());
    ASSERT_TRUE (browser.visitLast());
    // Waits until the token request has reached the service.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! service.requestsTo ("/api/v1/oauth/token").empty(); }));

    client->cancelFlow();
    EXPECT_EQ (outcome.result, Result::cancelled);

    // The running exchange still finishes and stores the tokens, and the callback, which has
    // already reported the cancel, does not run again.
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return isStored ("t3kTokens"); }));
    EXPECT_TRUE (client->isSignedIn());
    EXPECT_EQ (outcome.calls, 1);
}

TEST_F (SignInTest, DestroyingTheClientDropsAWaitingCallback)
{
    Outcome outcome;
    client->startFlow ({}, {}, outcome.callback());

    // changes is released before the client.
    changes.reset();
    client.reset();
    // Pumping for 50 ms would run any callback still queued; none may run.
    kgmtest::pumpMessages (50);

    EXPECT_EQ (outcome.calls, 0);
}
} // namespace
