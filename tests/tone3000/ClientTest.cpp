/*
 * Tests the shared TONE3000 client against a fake service and fake account: sealed token storage
 * in the shared settings, sign-out and its broadcast, which requests carry a bearer token,
 * refreshing by expiry or on a 401, one shared refresh for concurrent requests, tokens another
 * process stores, and keeping the bearer off other hosts. Each test starts from the fixture's
 * fresh home, fake service, matching config, fake account and shared client, with a change counter
 * listening to that client. Calls that may refresh run on a separate thread through onWorker, and
 * broadcasts are seen by pumping messages. Tests that rebuild the client reset the counter before
 * the client, because the counter unregisters itself from the client when destroyed.
 */
#include "ClientFixture.h"
#include "services/Translation.h"
#include "tone3000/Json.h"

#include <thread>

namespace
{
using t3ktest::FakeAccount;
using t3ktest::FakeService;
using t3ktest::Reply;

// Adds helpers that read back what the fake service received and that make the user request used
// by most tests.
class ClientTest : public t3ktest::ClientFixture
{
protected:
    /** The bearer tokens of the user requests the fake received. */
    std::vector<juce::String> userRequestTokens() const
    {
        std::vector<juce::String> tokens;

        // Requests come back in the order received; a request without an Authorization header
        // contributes an empty string, since fromFirstOccurrenceOf yields nothing when "Bearer "
        // is absent.
        for (auto& request : service.requestsTo ("/api/v1/user"))
            tokens.push_back (request.header ("Authorization").fromFirstOccurrenceOf ("Bearer ", false, false));

        return tokens;
    }

    // With false the request requires a token: signed out it is answered 401 locally (see
    // ARequestThatNeedsATokenIsAnswered401WithoutBeingSent), and after a refused refresh it is not
    // repeated.
    t3k::Response getUser() { return client->authorizedGet (service.url ("/api/v1/user"), false); }
};

//==============================================================================
TEST_F (ClientTest, IsSharedWhileHeldAndMadeAnewWithTheStoredTokensAfterwards)
{
    // While a holder exists, shared() hands out that same instance.
    EXPECT_EQ (t3k::Client::shared(), client);

    const auto tokens = signIn();
    openSettings()->setValue ("t3kUser", "Ada");

    // The weak pointer shows that the counter and the fixture's pointer were the only owners, so
    // the next shared() has to build a new client from the settings.
    std::weak_ptr<t3k::Client> first = client;
    changes.reset();
    client.reset();
    EXPECT_TRUE (first.expired());

    client = t3k::Client::shared();
    EXPECT_TRUE (client->isSignedIn());
    EXPECT_EQ (client->userName(), "Ada");
    EXPECT_EQ (client->validAccessToken (false), tokens.accessToken);
}

TEST_F (ClientTest, StartsSignedOutWithoutStoredTokens)
{
    EXPECT_FALSE (client->isSignedIn());
    EXPECT_EQ (client->userName(), "");
    EXPECT_EQ (client->validAccessToken (false), "");
}

TEST_F (ClientTest, TokensAreStoredSealedNeverInClear)
{
    const auto tokens = signIn();

    EXPECT_TRUE (isStored ("t3kTokens"));
    EXPECT_FALSE (stored ("t3kTokens").startsWith ("{"));
    // settingsText waits for the background writer, so this checks the file on disk and not only
    // the settings in memory.
    EXPECT_FALSE (settingsText().contains (tokens.accessToken));
    EXPECT_FALSE (settingsText().contains (tokens.refreshToken));
    EXPECT_EQ (t3k::Tokens::load (*openSettings()), tokens);
}

TEST_F (ClientTest, AValueStoredInClearIsReadAndWrittenBackSealed)
{
    changes.reset(); // the counter unregisters from the client, so it goes first
    client.reset();
    openSettings()->setValue ("t3kTokens", R"({"access_token": "clear-access", "refresh_token": "clear-refresh", "expires_at": 4102444800000})");
    ASSERT_TRUE (settingsText().contains ("clear-access"));

    client = t3k::Client::shared();

    EXPECT_TRUE (client->isSignedIn());
    EXPECT_EQ (client->validAccessToken (false), "clear-access");
    // Loading a clear record makes the client write it back sealed, so both tokens vanish from the
    // file.
    EXPECT_FALSE (settingsText().contains ("clear-access"));
    EXPECT_FALSE (settingsText().contains ("clear-refresh"));

    const auto reread = t3k::Tokens::load (*openSettings());
    EXPECT_EQ (reread.accessToken, "clear-access");
    EXPECT_EQ (reread.refreshToken, "clear-refresh");
    EXPECT_EQ (reread.expiresAt, 4102444800000);
}

TEST_F (ClientTest, AValueThatDoesNotOpenReadsAsSignedOut)
{
    signIn();
    changes.reset(); // the counter unregisters from the client, so it goes first
    client.reset();

    // One character changed: the sealed value no longer authenticates.
    auto value = stored ("t3kTokens");
    // Swapping the middle character for 'B' if it is 'A', and for 'A' otherwise, always changes
    // exactly one character; for "xAy", middle is 1 and the result is "xBy".
    const auto middle = value.length() / 2;
    value = value.substring (0, middle) + (value[middle] == 'A' ? "B" : "A") + value.substring (middle + 1);
    openSettings()->setValue ("t3kTokens", value);

    client = t3k::Client::shared();
    EXPECT_FALSE (client->isSignedIn());
}

TEST_F (ClientTest, ARecordWithoutExpiryRefreshesAtTheFirstRequest)
{
    changes.reset(); // the counter unregisters from the client, so it goes first
    client.reset();
    // The record written below has no expires_at, so the client must treat it as stale: one
    // refresh, and the user request goes out only with the refreshed token.
    auto tokens = account.issueTokens (0);
    openSettings()->setValue ("t3kTokens", R"({"access_token": ")" + tokens.accessToken + R"(", "refresh_token": ")" + tokens.refreshToken + R"("})");

    client = t3k::Client::shared();
    EXPECT_EQ (getUser().status, 200);
    EXPECT_EQ (account.refreshRequests(), 1);
    EXPECT_EQ (userRequestTokens(), std::vector<juce::String> { account.lastAccessToken() });
}

TEST_F (ClientTest, SigningOutRemovesBothKeysAndAnnouncesIt)
{
    signIn();
    openSettings()->setValue ("t3kUser", "Ada");

    // Empty tokens sign out; true makes the client broadcast the change. signIn passes false, so
    // the one change counted below is the sign-out.
    client->storeTokens ({}, true);

    EXPECT_FALSE (client->isSignedIn());
    EXPECT_EQ (client->userName(), "");
    EXPECT_FALSE (isStored ("t3kTokens"));
    EXPECT_FALSE (isStored ("t3kUser"));
    // The broadcast arrives asynchronously, so messages are pumped until the counter sees it.
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return changes->count() == 1; }));
}

//==============================================================================
TEST_F (ClientTest, ARequestThatNeedsATokenIsAnswered401WithoutBeingSent)
{
    // Signed out, and this request requires a token.
    const auto response = getUser();

    EXPECT_EQ (response.status, 401);
    EXPECT_TRUE (response.body.isEmpty());
    EXPECT_TRUE (response.error.isEmpty());
    // errorText turns this local 401 into the translated sign-in prompt.
    EXPECT_EQ (t3k::errorText (response), i18n::tr ("Bitte bei TONE3000 anmelden."));
    EXPECT_TRUE (service.requests().empty());
}

TEST_F (ClientTest, AnAnonymousRequestGoesWithTheAcceptLineAlone)
{
    service.on ("GET", "/api/v1/tones/latest", Reply::json (200, "{}"));

    // With true the request may go anonymously; signed out, it is sent with the Accept header and
    // nothing else.
    EXPECT_EQ (client->authorizedGet (service.url ("/api/v1/tones/latest"), true).status, 200);

    ASSERT_EQ (service.requests().size(), 1u);
    const auto request = service.requests().front();
    EXPECT_EQ (request.header ("Accept"), "application/json");
    EXPECT_FALSE (request.hasHeader ("Authorization"));
}

TEST_F (ClientTest, RefreshesOnlyWhenLessThanAMinuteIsLeft)
{
    struct Case
    {
        juce::int64 msLeft;
        int refreshes;
    };

    // The refresh threshold is one minute left: 70000 ms needs none, 50000 ms and an already
    // expired -1000 ms each need one. Each case signs in anew, and refreshes are counted as the
    // difference from before.
    for (auto [msLeft, refreshes] : { Case { 3600000, 0 }, Case { 70000, 0 }, Case { 50000, 1 }, Case { -1000, 1 } })
    {
        const auto before = account.refreshRequests();
        const auto tokens = signIn (msLeft);

        EXPECT_EQ (onWorker ([&]
                             { return getUser().status; }),
                   200);
        EXPECT_EQ (account.refreshRequests() - before, refreshes) << msLeft;
        // After a refresh the user request carries the account's newest token, otherwise the one
        // just signed in with.
        EXPECT_EQ (userRequestTokens().back(), refreshes == 0 ? tokens.accessToken : account.lastAccessToken()) << msLeft;
    }
}

TEST_F (ClientTest, ThreeConcurrentRequestsWithAStaleTokenMakeOneRefresh)
{
    signIn (-1000);
    // The 300 ms delay keeps the first refresh running while the other two requests find the token
    // stale, so they must wait for it and share its result.
    account.setRefreshDelayMs (300);

    std::vector<std::future<int>> results;

    for (int i = 0; i < 3; ++i)
        results.push_back (std::async (std::launch::async, [this]
                                       { return getUser().status; }));

    for (auto& result : results)
        EXPECT_EQ (result.get(), 200);

    EXPECT_EQ (account.refreshRequests(), 1);
    // All three user requests carry the single refreshed token.
    EXPECT_EQ (userRequestTokens(), std::vector<juce::String> (3, account.lastAccessToken()));
}

TEST_F (ClientTest, A401ForcesOneRefreshAndOneRepetition)
{
    const auto tokens = signIn();
    // The token has not expired, so only the fake's 401 can trigger the refresh.
    account.revokeAccessTokens();

    EXPECT_EQ (onWorker ([&]
                         { return getUser().status; }),
               200);
    EXPECT_EQ (account.refreshRequests(), 1);
    // The first attempt uses the revoked token and the repetition uses the refreshed one.
    EXPECT_EQ (userRequestTokens(), (std::vector<juce::String> { tokens.accessToken, account.lastAccessToken() }));
    // The refreshed token is also persisted to the settings.
    EXPECT_EQ (t3k::Tokens::load (*openSettings()).accessToken, account.lastAccessToken());
}

TEST_F (ClientTest, ASecond401IsReturnedUnchanged)
{
    signIn();
    // This route answers 401 whatever the token, so the refresh helps nothing: one refresh, one
    // repetition, and the second 401 is returned.
    service.on ("GET", "/api/v1/tones/created", Reply::json (401, R"({"error": "nope"})"));

    const auto response = onWorker ([&]
                                    { return client->authorizedGet (service.url ("/api/v1/tones/created"), false); });

    EXPECT_EQ (response.status, 401);
    EXPECT_EQ (account.refreshRequests(), 1);
    EXPECT_EQ (service.requestsTo ("/api/v1/tones/created").size(), 2u);
}

TEST_F (ClientTest, A401WhoseRefreshIsRefusedRepeatsOnlyAnonymousRequests)
{
    signIn();
    // The fake refuses every refresh with an invalid grant.
    account.setRefresh (FakeAccount::Refresh::invalidGrant);
    service.on ("GET", "/api/v1/tones/trending", Reply::json (401, "{}"));

    EXPECT_EQ (onWorker ([&]
                         { return client->authorizedGet (service.url ("/api/v1/tones/trending"), true).status; }),
               401);
    const auto requests = service.requestsTo ("/api/v1/tones/trending");
    ASSERT_EQ (requests.size(), 2u);
    // The first attempt carries the bearer; after the refused refresh, a request that may go
    // anonymously is repeated without it.
    EXPECT_TRUE (requests[0].hasHeader ("Authorization"));
    EXPECT_FALSE (requests[1].hasHeader ("Authorization"));

    // A refused refresh signs out, so the test signs in again; this time the request requires a
    // token and is not repeated, leaving a single user request.
    signIn();
    account.revokeAccessTokens();
    EXPECT_EQ (onWorker ([&]
                         { return getUser().status; }),
               401);
    EXPECT_EQ (service.requestsTo ("/api/v1/user").size(), 1u);
}

//==============================================================================
} // namespace

namespace t3ktest
{
// Lets gtest print the enum in failure messages; it lives in t3ktest so that argument-dependent
// lookup finds it next to FakeAccount.
void PrintTo (FakeAccount::Refresh refresh, std::ostream* out) { *out << "refresh variant " << (int) refresh; }
} // namespace t3ktest

namespace
{
// Runs the sign-out test once for each refresh answer that counts as a refusal.
class RefusedRefreshTest : public ClientTest
    , public ::testing::WithParamInterface<FakeAccount::Refresh>
{
};

TEST_P (RefusedRefreshTest, SignsOutAtOnceRemovesTheKeysAndAnnouncesIt)
{
    signIn (-1000);
    openSettings()->setValue ("t3kUser", "Ada");
    account.setRefresh (GetParam());

    // A refused refresh yields an empty token and signs out at once, rather than leaving stale
    // tokens for the next request.
    EXPECT_EQ (onWorker ([&]
                         { return client->validAccessToken (false); }),
               "");

    EXPECT_FALSE (client->isSignedIn());
    EXPECT_EQ (client->userName(), "");
    EXPECT_FALSE (isStored ("t3kTokens"));
    EXPECT_FALSE (isStored ("t3kUser"));
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return changes->count() == 1; }));
}

// The generator gives each refusal variant a readable test name suffix.
INSTANTIATE_TEST_SUITE_P (Answers,
                          RefusedRefreshTest,
                          ::testing::Values (FakeAccount::Refresh::invalidGrant, FakeAccount::Refresh::unauthorized, FakeAccount::Refresh::withoutAccessToken),
                          [] (const auto& testCase)
                          {
                              if (testCase.param == FakeAccount::Refresh::invalidGrant)
                                  return "InvalidGrant400";

                              if (testCase.param == FakeAccount::Refresh::unauthorized)
                                  return "Unauthorized401";

                              return "SuccessWithoutAccessToken";
                          });

TEST_F (ClientTest, AnUnavailableServiceKeepsTheTokensAndTheNextRequestTriesAgain)
{
    const auto tokens = signIn (-1000);
    // An unavailable service counts as temporary: the call yields no token, yet the client stays
    // signed in with the stored record unchanged.
    account.setRefresh (FakeAccount::Refresh::unavailable);

    EXPECT_EQ (onWorker ([&]
                         { return client->validAccessToken (false); }),
               "");
    EXPECT_TRUE (client->isSignedIn());
    EXPECT_EQ (t3k::Tokens::load (*openSettings()), tokens);

    account.setRefresh (FakeAccount::Refresh::rotate);
    const auto renewed = onWorker ([&]
                                   { return client->validAccessToken (false); });
    EXPECT_EQ (renewed, account.lastAccessToken());
    // The second call tries again, so two refresh requests reach the account in all.
    EXPECT_EQ (account.refreshRequests(), 2);
    // Pumping 50 ms gives any pending broadcast the chance to arrive before asserting that none
    // came.
    kgmtest::pumpMessages (50);
    EXPECT_EQ (changes->count(), 0); // a refresh announces nothing
}

TEST_F (ClientTest, ARefreshWithoutNewRefreshTokenOrExpiryKeepsTheOldOneAndLastsAnHour)
{
    const auto tokens = signIn (-1000);
    // The fake's refresh reply carries only a new access token, with no refresh token and no
    // expiry.
    account.setRefresh (FakeAccount::Refresh::bare);

    // Timestamps taken around the call bound the default lifetime: expiresAt must lie between
    // before + 3600000 and after + 3600000.
    const auto before = juce::Time::currentTimeMillis();
    const auto renewed = onWorker ([&]
                                   { return client->validAccessToken (false); });
    const auto after = juce::Time::currentTimeMillis();
    EXPECT_EQ (renewed, account.lastAccessToken());

    const auto reread = t3k::Tokens::load (*openSettings());
    EXPECT_EQ (reread.refreshToken, tokens.refreshToken);
    EXPECT_GE (reread.expiresAt, before + 3600000);
    EXPECT_LE (reread.expiresAt, after + 3600000);
}

TEST_F (ClientTest, AnExpiryOfZeroIsStaleAtOnce)
{
    signIn (-1000);
    // Refreshed tokens expire after zero seconds, so each call finds them stale again: two calls,
    // two refreshes, each still returning a token.
    account.setExpiresInSeconds (0);

    EXPECT_NE (onWorker ([&]
                         { return client->validAccessToken (false); }),
               "");
    EXPECT_NE (onWorker ([&]
                         { return client->validAccessToken (false); }),
               "");
    EXPECT_EQ (account.refreshRequests(), 2);
}

TEST_F (ClientTest, ASignOutDuringARunningRefreshEndsSignedOut)
{
    signIn (-1000);
    // The 600 ms delay keeps the refresh running; waitForRequests makes sure it reached the fake
    // before the sign-out below.
    account.setRefreshDelayMs (600);

    auto refreshing = std::async (std::launch::async, [this]
                                  { return client->validAccessToken (false); });
    ASSERT_TRUE (service.waitForRequests (1));

    client->storeTokens ({}, true);

    // The late refresh result is discarded: the call yields nothing, the client stays signed out,
    // nothing is stored again, and only one refresh was made.
    EXPECT_EQ (refreshing.get(), "");
    EXPECT_FALSE (client->isSignedIn());
    EXPECT_FALSE (isStored ("t3kTokens"));
    EXPECT_EQ (account.refreshRequests(), 1);
}

TEST_F (ClientTest, TokensAnotherProcessRefreshedAreUsedWithoutARequest)
{
    signIn (-1000);
    const auto newer = account.issueTokens (juce::Time::currentTimeMillis() + 3600000);
    // The client's own tokens are expired, but the settings now hold fresh ones from another
    // process, which it reads before deciding to refresh.
    storeAsAnotherProcess (newer);

    EXPECT_EQ (onWorker ([&]
                         { return getUser().status; }),
               200);
    EXPECT_EQ (account.refreshRequests(), 0);
    EXPECT_EQ (userRequestTokens(), std::vector<juce::String> { newer.accessToken });
}

TEST_F (ClientTest, ARefreshUsesTheRefreshTokenAnotherProcessStored)
{
    const auto own = signIn (-1000);
    // These tokens are expired too, so a refresh is still needed, but it must use the refresh
    // token found in the settings rather than the client's own.
    const auto newer = account.issueTokens (juce::Time::currentTimeMillis() - 1000);
    storeAsAnotherProcess (newer);

    EXPECT_EQ (onWorker ([&]
                         { return getUser().status; }),
               200);
    ASSERT_EQ (account.refreshRequests(), 1);
    const auto refresh = service.requestsTo ("/api/v1/oauth/token").front();
    // formFields reads the refresh request's form body.
    EXPECT_EQ (t3ktest::formFields (refresh)["refresh_token"], newer.refreshToken);
    EXPECT_NE (newer.refreshToken, own.refreshToken);
}

TEST_F (ClientTest, ARefusedRefreshKeepsTokensAnotherProcessStoredMeanwhile)
{
    signIn (-1000);
    account.setRefresh (FakeAccount::Refresh::invalidGrant);
    account.setRefreshDelayMs (500);

    auto refreshing = std::async (std::launch::async, [this]
                                  { return client->validAccessToken (false); });
    ASSERT_TRUE (service.waitForRequests (1));

    const auto newer = account.issueTokens (juce::Time::currentTimeMillis() + 3600000);
    // The other process's record is stored while the refused refresh is still running.
    storeAsAnotherProcess (newer);

    EXPECT_EQ (refreshing.get(), "");
    EXPECT_FALSE (client->isSignedIn());
    // Signing out after the refusal must not delete the record the other process wrote meanwhile.
    EXPECT_EQ (t3k::Tokens::load (*openSettings()), newer);
}

//==============================================================================
struct ForeignCase
{
    const char* name;
    // The host whose received requests the test inspects.
    FakeService::Host host; // where the file is fetched in the end
    // Builds the address requested from the running fake service.
    std::function<juce::URL (const FakeService&)> address;
};

// Prints the case name in gtest's failure messages.
void PrintTo (const ForeignCase& testCase, std::ostream* out) { *out << testCase.name; }

class BearerConfinementTest : public ClientTest
    , public ::testing::WithParamInterface<ForeignCase>
{
};

TEST_P (BearerConfinementTest, TheForeignHostNeverReceivesTheToken)
{
    signIn();
    // The same path is served on both hosts so the test can tell which one received each request;
    // /moved redirects to the foreign host.
    service.on ("GET", "/file", Reply::json (200, "{}"), FakeService::Host::foreign);
    service.on ("GET", "/file", Reply::json (200, "{}"));
    service.on ("GET", "/moved", Reply::redirect (302, service.baseUrl (FakeService::Host::foreign) + "/file"));

    const auto response = onWorker ([&]
                                    { return client->authorizedGet (GetParam().address (service), false); });
    EXPECT_EQ (response.status, 200);

    // Only requests that reached the case's host are counted.
    const auto received = service.requestsTo ("/file", GetParam().host);
    ASSERT_EQ (received.size(), 1u);
    // Only a bearer is checked for, so another Authorization scheme, as user info in the URL may
    // bring, does not fail the test.
    EXPECT_FALSE (received.front().header ("Authorization").containsIgnoreCase ("Bearer"));
}

INSTANTIATE_TEST_SUITE_P (
    Addresses,
    BearerConfinementTest,
    ::testing::Values (
        ForeignCase { "ForeignHost", FakeService::Host::foreign, [] (const FakeService& s)
                      { return s.url ("/file", FakeService::Host::foreign); } },
        ForeignCase { "RedirectToTheForeignHost", FakeService::Host::foreign, [] (const FakeService& s)
                      { return s.url ("/moved"); } },
        ForeignCase { "ServiceHostAsUserInfo", FakeService::Host::foreign, [] (const FakeService& s)
                      { return juce::URL (s.baseUrl() + "@" + s.baseUrl (FakeService::Host::foreign).fromFirstOccurrenceOf ("://", false, false) + "/file"); } },
        ForeignCase { "ServiceWithUserInfo", FakeService::Host::service, [] (const FakeService& s)
                      { return juce::URL ("http://user:secret@" + s.baseUrl().fromFirstOccurrenceOf ("://", false, false) + "/file"); } }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

// The counterpart to the confinement cases: the service host does get the token.
TEST_F (ClientTest, TheServiceItselfReceivesTheToken)
{
    const auto tokens = signIn();

    EXPECT_EQ (onWorker ([&]
                         { return getUser().status; }),
               200);
    EXPECT_EQ (userRequestTokens(), std::vector<juce::String> { tokens.accessToken });
}
} // namespace
