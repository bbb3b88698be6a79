/*
 * Tests how token records are stored sealed in the settings and read back: round trips of unusual
 * text, refusal of records whose text would not read back, sealed bytes that are not well-formed
 * JSON text, and clamping of expiry values read from JSON. storeSealedBytes skips Tokens::store
 * and plants arbitrary bytes, sealed with CredentialProtection and Base64-encoded under the
 * "t3kTokens" key, so the test can see how load treats bad content.
 */
#include "tone3000/Tokens.h"
#include "ClientFixture.h"
#include "services/CredentialProtection.h"
#include "services/SharedSettings.h"
#include "tone3000/Response.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
class TokensTest : public ::testing::Test
{
protected:
    // True whenever any record is under the key, whatever its content.
    static bool isStored() { return openSettings()->containsKey ("t3kTokens"); }

    /** Seals raw JSON bytes the way a stored record is sealed and stores them. */
    static void storeSealedBytes (const std::string& json)
    {
        const auto sealed = CredentialProtection::protect ({ json.data(), json.size() });
        // If sealing fails, the helper returns without storing anything.
        ASSERT_TRUE (sealed.has_value());
        auto settings = openSettings();
        settings->setValue ("t3kTokens", juce::Base64::toBase64 (sealed->getData(), sealed->getSize()));
    }

    t3ktest::FreshHome home;
};

TEST_F (TokensTest, RecordsWithAwkwardTextsRoundTrip)
{
    // Zero-terminated, as CharPointer_UTF32 requires.
    const juce::juce_wchar high[] = { 'x', 0x10ffff, 0xfffd, 0xfeff, 0 };

    // The cases cover non-ASCII text, characters that JSON must escape, and control characters.
    for (const auto& text : { juce::String ("plain-token.0123456789"),
                              juce::String::fromUTF8 ("J\xc3\xb6rg \xe2\x82\xac \xf0\x9d\x84\x9e"),
                              juce::String ("quote \" backslash \\ slash / {}[],:"),
                              juce::String ("controls \x01\x1f\t\r\n end"),
                              juce::String (juce::CharPointer_UTF32 (high)) })
    {
        t3k::Tokens tokens;
        tokens.accessToken = text;
        tokens.refreshToken = "refresh " + text;
        // Even the largest int64 expiry must survive the round trip unchanged.
        tokens.expiresAt = std::numeric_limits<juce::int64>::max();

        EXPECT_TRUE (t3k::Tokens::store (*openSettings(), tokens)) << text;
        // The record is compared whole with ==, so all three fields must match.
        EXPECT_EQ (t3k::Tokens::load (*openSettings()), tokens) << text;
    }
}

// A juce::String can hold code points that no well-formed text holds (JUCE makes them of
// ill-formed bytes); such a record would not read back, so it is refused rather than stored as
// something else, and the record it would have replaced is gone too.
TEST_F (TokensTest, ARecordThatWouldNotReadBackIsRefusedNotStoredAsAnother)
{
    t3k::Tokens older;
    older.accessToken = "older";
    older.refreshToken = "older-refresh";
    // A good record is stored first, so the test can show that the refused store removed it.
    ASSERT_TRUE (t3k::Tokens::store (*openSettings(), older));

    const juce::juce_wchar surrogate[] = { 'a', 0xd800, 'b', 0 };
    const juce::juce_wchar beyondUnicode[] = { 'a', 0x1fffff, 0 };

    for (auto* codePoints : { surrogate, beyondUnicode })
    {
        t3k::Tokens tokens;
        tokens.accessToken = juce::String (juce::CharPointer_UTF32 (codePoints));
        tokens.refreshToken = "refresh";

        EXPECT_FALSE (t3k::Tokens::store (*openSettings(), tokens));
        // After the refusal no record remains at all, not even the older one.
        EXPECT_FALSE (isStored());
        EXPECT_FALSE (t3k::Tokens::load (*openSettings()).isSignedIn());
    }
}

TEST_F (TokensTest, SealedBytesThatAreNoWellFormedTextReadAsSignedOut)
{
    // A well-formed planted record loads, which shows the helper seals in the same format that
    // load reads.
    storeSealedBytes (R"({"access_token": "ok", "refresh_token": "r", "expires_at": 5})");
    EXPECT_EQ (t3k::Tokens::load (*openSettings()).accessToken, "ok");

    // Each record is malformed in a different way, down to 100000 opening brackets, and none of
    // them may sign in.
    for (const std::string& json : { std::string (R"({"access_token": ")") + "\xf8GETT \xff" + R"(", "refresh_token": "r"})",
                                     std::string (R"({"access_token": "ok", "refresh_token": "r")") + "\xe2\x82",
                                     std::string (R"({"access_token": "a)") + std::string (1, '\0') + R"(b"})",
                                     std::string (100000, '[') })
    {
        storeSealedBytes (json);
        EXPECT_FALSE (t3k::Tokens::load (*openSettings()).isSignedIn());
    }
}

TEST_F (TokensTest, ExpiryBeyondSixtyFourBitsIsClamped)
{
    struct Case
    {
        const char* expiresAt;
        juce::int64 expected;
    };

    // Integers beyond int64 clamp to its max or min, as do 1e400 and 1.5e19 (above about 9.22e18);
    // -7.9 truncates toward zero to -7, and the quoted "12ab" yields its leading digits, 12.
    for (auto [expiresAt, expected] : { Case { "4102444800000", 4102444800000 },
                                        Case { "1234567890123456789012345678901234567890", std::numeric_limits<juce::int64>::max() },
                                        Case { "-1234567890123456789012345678901234567890", std::numeric_limits<juce::int64>::min() },
                                        Case { "1e400", std::numeric_limits<juce::int64>::max() },
                                        Case { "1.5e19", std::numeric_limits<juce::int64>::max() },
                                        Case { "-7.9", -7 },
                                        Case { "\"12ab\"", 12 } })
    {
        // Builds the JSON as text, so that parsing the number itself is part of the test.
        const auto tokens = t3k::Tokens::fromJson (juce::String (R"({"access_token": "a", "expires_at": )") + expiresAt + "}");
        EXPECT_EQ (tokens.accessToken, "a") << expiresAt;
        EXPECT_EQ (tokens.expiresAt, expected) << expiresAt;
    }
}

TEST_F (TokensTest, AnAnswerWithALongExpiryStaysFinite)
{
    juce::var root;
    ASSERT_TRUE (juce::JSON::parse (R"({"access_token": "a", "expires_in": 1e300})", root).wasOk());
    // expires_in is capped at 9.0e15 and then added to the third argument; for example, 1e300
    // gives 9.0e15 + 1000.
    EXPECT_EQ (t3k::Tokens::fromAnswer (root, {}, 1000).expiresAt, (juce::int64) 9.0e15 + 1000);

    t3k::Response response;
    const std::string body = R"({"access_token": "a", "expires_in": 1234567890123456789012345678901234567890})";
    response.body.append (body.data(), body.size());
    // The same cap applies when a 40-digit integer comes through Response::json from raw body
    // bytes.
    EXPECT_EQ (t3k::Tokens::fromAnswer (response.json(), {}, 1000).expiresAt, (juce::int64) 9.0e15 + 1000);
}
} // namespace
