/*
 * Tests the PKCE helpers, the parsing of the redirect query and the authorize address built from
 * them. The challenge is checked against a known verifier and challenge pair, and fresh values are
 * checked for length, alphabet and uniqueness. The query parser gets percent-encoded text,
 * repeated names, malformed escapes and numbers out of range. The authorize test runs against a
 * fake service whose configuration is active for the test's scope.
 */
#include "tone3000/Pkce.h"
#include "FakeService.h"
#include "tone3000/CallbackQuery.h"

#include <gtest/gtest.h>

namespace
{
TEST (Pkce, ChallengeIsTheBase64UrlOfTheVerifiersSha256)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ (t3k::codeChallenge ("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST (Pkce, FreshValuesHaveTheirLengthsAndAlphabetAndNeverRepeat)
{
    // makePkce yields a value that can be absent, so both results are asserted present before
    // their fields are read.
    const auto first = t3k::makePkce();
    const auto second = t3k::makePkce();
    ASSERT_TRUE (first && second);

    const juce::String alphabet ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

    // Unpadded base64url needs 43 characters for 32 bytes (256 bits / 6, rounded up) and 22 for 16
    // bytes.
    EXPECT_EQ (first->verifier.length(), 43);
    EXPECT_EQ (first->challenge.length(), 43);
    EXPECT_EQ (first->state.length(), 22);
    EXPECT_TRUE (first->verifier.containsOnly (alphabet));
    EXPECT_TRUE (first->state.containsOnly (alphabet));
    EXPECT_EQ (first->challenge, t3k::codeChallenge (first->verifier));
    EXPECT_NE (first->verifier, second->verifier);
    EXPECT_NE (first->state, second->state);
    EXPECT_FALSE (first->isEmpty());
    // A default-constructed Pkce counts as empty.
    EXPECT_TRUE (t3k::Pkce().isEmpty());
}

TEST (Pkce, Base64UrlReplacesTheTwoSignsAndDropsThePadding)
{
    // These bytes are chosen so the six-bit groups are 62, 63, 62, 63, the two values whose signs
    // base64url replaces. One byte alone gives 62 and then 48, printed as 'w', with no '='
    // padding.
    const unsigned char bytes[] = { 0xfb, 0xff, 0xbf };
    EXPECT_EQ (t3k::base64Url (bytes, 3), "-_-_");
    EXPECT_EQ (t3k::base64Url (bytes, 1), "-w");
}

TEST (CallbackQuery, ReadsTheFieldsOfARedirect)
{
    // '+' decodes to a space and %2B to a literal plus, tone_id accepts a leading space and stops
    // at trailing letters, and unknown names and empty pairs are skipped.
    const auto query = t3k::parseCallbackQuery ("code=a+b%2Bc&state=s%3D1&tone_id=%20-42x&canceled=true&other=1&&state=s2");
    EXPECT_EQ (query.code, "a b+c");
    EXPECT_EQ (query.state, "s2"); // the last value of a repeated name
    EXPECT_EQ (query.toneId, -42);
    EXPECT_TRUE (query.canceled);
    EXPECT_EQ (query.error, "");
}

TEST (CallbackQuery, TakesWhatFollowsTheQuestionMarkUpToTheFragment)
{
    // Everything before '?' is ignored and everything from '#' on is dropped, so the state in the
    // fragment is never seen.
    const auto query = t3k::parseCallbackQuery ("http://127.0.0.1:5/callback?error=access_denied&code=c#state=x");
    EXPECT_EQ (query.error, "access_denied");
    EXPECT_EQ (query.code, "c");
    EXPECT_EQ (query.state, "");
}

TEST (CallbackQuery, DecodedBytesThatAreNoTextBecomeReplacementCharacters)
{
    struct Case
    {
        const char* text;
        const char* code; // UTF-8
    };

    // Well-formed multi-byte sequences pass through, while a byte that cannot form text becomes
    // one replacement character each, so %E2%82 gives two and %ED%A0%80 three; %00 is replaced
    // too. A '%' without two hex digits stays literal, and names are decoded as well, so %63ode
    // matches code.
    for (auto [text, code] : { Case { "code=%C3%A4%E2%82%AC", "\xc3\xa4\xe2\x82\xac" },
                               Case { "code=%F8GETT%20%FF", "\xef\xbf\xbdGETT \xef\xbf\xbd" },
                               Case { "code=a%00b", "a\xef\xbf\xbd"
                                                    "b" },
                               Case { "code=%C3", "\xef\xbf\xbd" },
                               Case { "code=%E2%82", "\xef\xbf\xbd\xef\xbf\xbd" },
                               Case { "code=%ED%A0%80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
                               Case { "code=%", "%" },
                               Case { "code=%4", "%4" },
                               Case { "code=%zz", "%zz" },
                               Case { "code=%2B+%2b", "+ +" },
                               Case { "%63ode=x", "x" } })
    {
        EXPECT_EQ (t3k::parseCallbackQuery (text).code, juce::String::fromUTF8 (code)) << text;
    }
}

TEST (CallbackQuery, ToneNumbersAndCancelFlags)
{
    struct Case
    {
        const char* text;
        int toneId;
        bool canceled;
    };

    // Digits are read up to the first non-digit after an optional plus sign, text with no digits
    // gives 0, and overflow clamps to the int maximum. canceled is set only by the exact
    // lower-case value true; a bare name is not enough.
    for (auto [text, toneId, canceled] : { Case { "tone_id=123", 123, false },
                                           Case { "tone_id=12ab", 12, false },
                                           Case { "tone_id=+7", 7, false },
                                           Case { "tone_id=abc", 0, false },
                                           Case { "tone_id=99999999999", 2147483647, false },
                                           Case { "canceled=True", 0, false },
                                           Case { "canceled", 0, false },
                                           Case { "canceled=true", 0, true } })
    {
        const auto query = t3k::parseCallbackQuery (text);
        EXPECT_EQ (query.toneId, toneId) << text;
        EXPECT_EQ (query.canceled, canceled) << text;
    }
}

TEST (AuthorizeUrl, PutsTheParametersInTheirOrder)
{
    // The fake service supplies the base address and client id, and ScopedServiceConfig makes them
    // the active configuration until the test ends.
    t3ktest::FakeService service;
    const t3k::ScopedServiceConfig config (service.config());

    t3k::Pkce pkce;
    pkce.challenge = "challenge";
    pkce.state = "state value";

    // Extra parameters follow the fixed ones in the order given.
    const auto address = t3k::authorizeUrl ("http://127.0.0.1:9/callback", pkce, { { "prompt", "select_tone" }, { "locale", "de" } }).toString (true);

    // The redirect address is fully percent-encoded, and the space in the state becomes %20 rather
    // than '+'.
    EXPECT_EQ (address, service.baseUrl() + "/api/v1/oauth/authorize?client_id=" + t3k::serviceConfig().clientId + "&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcallback&response_type=code&code_challenge=challenge"
                                                                                                                   "&code_challenge_method=S256&state=state%20value&prompt=select_tone&locale=de");
}
} // namespace
