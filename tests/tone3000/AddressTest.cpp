/*
 * Tests address parsing and the fetch rule, matching against the configured service address, the
 * service configuration and its scoped replacement, and building API URLs and form bodies. Each
 * test builds its input inline and calls the public functions directly. The tests that install a
 * configuration do so only for their own scope, so later tests see the built values again.
 */
#include "tone3000/Address.h"
#include "tone3000/ServiceConfig.h"

#include <gtest/gtest.h>

namespace
{
struct FetchCase
{
    const char* address;
    bool mayBeFetched;
};

TEST (Address, OnlyHttpsOrLoopbackHttpMayBeFetched)
{
    const FetchCase cases[] = {
        { "https://www.tone3000.com/api/v1/user", true },
        { "https://cdn.example.org:8443/m/1.nam?sig=a", true },
        { "http://127.0.0.1:8080/callback", true },
        { "http://127.0.0.2/picture.png", true },
        { "http://[::1]:9000/x", true },
        { "HTTPS://WWW.TONE3000.COM/", true },
        { "http://www.tone3000.com/api/v1/user", false },
        { "http://localhost/x", false },
        { "http://128.0.0.1/x", false },
        { "file:///etc/passwd", false },
        { "ftp://127.0.0.1/x", false },
        { "gopher://127.0.0.1/", false },
    };

    for (auto& c : cases)
    {
        const auto address = t3k::Address::parse (c.address);
        EXPECT_EQ (address.has_value() && address->mayBeFetched(), c.mayBeFetched) << c.address;
    }

    // Empty text, a bare path, a host with a space in it, and text without a scheme give no
    // Address at all, rather than one that refuses to fetch.
    for (auto* unparsable : { "", "/api/v1/user", "javascript:alert(1)", "https://exa mple.com/", "no address" })
        EXPECT_FALSE (t3k::Address::parse (unparsable).has_value()) << unparsable;
}

TEST (Address, PartsComeFromTheTransfersOwnParser)
{
    // The text before @ is user info, so the real host is evil.example despite the leading service
    // name; with no port given, https falls back to 443.
    const auto address = t3k::Address::parse ("https://WWW.Tone3000.com:x@evil.example/path");
    ASSERT_TRUE (address.has_value());
    EXPECT_EQ (address->host, "evil.example");
    EXPECT_TRUE (address->hasUserInfo);
    EXPECT_EQ (address->port, 443);

    const auto plain = t3k::Address::parse ("http://127.0.0.1:5000/a");
    ASSERT_TRUE (plain.has_value());
    EXPECT_EQ (plain->scheme, "http");
    EXPECT_EQ (plain->port, 5000);
    EXPECT_FALSE (plain->hasUserInfo);
    EXPECT_TRUE (plain->isLoopback());
}

TEST (IsServiceAddress, NeedsTheServicesSchemeHostAndPortAndNoUserInfo)
{
    auto config = t3k::ServiceConfig::built();
    config.baseUrl = "https://www.tone3000.com";
    t3k::ScopedServiceConfig scoped (config);

    // A match needs https to the configured host in any letter case, on its default port whether
    // written out or not, and no user info; port 8443, another subdomain, a longer host, plain
    // http and user info all fail.
    const std::pair<const char*, bool> cases[] = {
        { "https://www.tone3000.com/api/v1/models?tone_id=1", true },
        { "https://WWW.TONE3000.COM/files/1.nam", true },
        { "https://www.tone3000.com:443/files/1.nam", true },
        { "https://www.tone3000.com:8443/files/1.nam", false },
        { "http://www.tone3000.com/files/1.nam", false },
        { "https://cdn.tone3000.com/files/1.nam", false },
        { "https://www.tone3000.com.evil.example/files/1.nam", false },
        { "https://www.tone3000.com:x@evil.example/files/1.nam", false },
        { "https://user@www.tone3000.com/files/1.nam", false },
        { "file:///www.tone3000.com/x", false },
    };

    for (auto& [address, expected] : cases)
        EXPECT_EQ (t3k::isServiceAddress (juce::URL (address)), expected) << address;
}

TEST (ServiceConfig, BuiltValuesHaveTheirForm)
{
    const auto built = t3k::ServiceConfig::built();
    EXPECT_TRUE (built.baseUrl.startsWith ("https://"));
    // The base URL must be only scheme and host, because paths are appended directly after it, as
    // the scoped test shows.
    EXPECT_FALSE (built.baseUrl.fromFirstOccurrenceOf ("https://", false, false).containsChar ('/'));
    EXPECT_EQ (built.clientId.length(), 40);
    EXPECT_TRUE (built.clientId.substring (8).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"));
    EXPECT_EQ (built.connectTimeoutMs, 20000);
    EXPECT_EQ (t3k::serviceConfig().baseUrl, built.baseUrl);
}

TEST (ServiceConfig, ScopedReplacementEndsWithItsScope)
{
    const auto before = t3k::serviceConfig().baseUrl;
    {
        auto config = t3k::ServiceConfig::built();
        config.baseUrl = "http://127.0.0.1:1234";
        t3k::ScopedServiceConfig scoped (config);
        EXPECT_EQ (t3k::apiUrl ("/api/v1/tones/latest").toString (true), "http://127.0.0.1:1234/api/v1/tones/latest");
    }
    EXPECT_EQ (t3k::serviceConfig().baseUrl, before);
    EXPECT_EQ (t3k::apiUrl ("/api/v1/user").toString (true), before + "/api/v1/user");
}

TEST (ApiUrl, TakesAQueryApart)
{
    const auto url = t3k::apiUrl ("/api/v1/tones/12?architecture=2");
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ({ "architecture" }));
    EXPECT_EQ (url.getParameterValues(), juce::StringArray ({ "2" }));
    EXPECT_EQ (url.toString (false), t3k::serviceConfig().baseUrl + "/api/v1/tones/12");
}

TEST (FormEncode, EscapesEachKeyAndValueAndKeepsTheOrder)
{
    // Spaces become %20 and plus becomes %2B, non-ASCII text is escaped as its UTF-8 bytes,
    // characters such as ~ ( ) . _ - stay as written, and an empty value still writes its key and
    // =.
    EXPECT_EQ (t3k::formEncode ({ { "a b", "x+y" }, { "tilde~", juce::String::fromUTF8 ("Ä&=") }, { "empty", "" }, { "(ok)", "1.2_-" } }),
               juce::String ("a%20b=x%2By&tilde~=%C3%84%26%3D&empty=&(ok)=1.2_-"));
    EXPECT_EQ (t3k::formEncode ({}), "");
}
} // namespace
