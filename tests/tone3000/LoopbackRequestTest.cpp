/*
 * Tests the byte-level reading of a request head that reaches the sign-in listener:
 * parseLoopbackRequest judges only the first line and yields whether it is a GET of exactly
 * /callback together with its raw query, and holdsCompleteHead tells whether the blank line ending
 * the head has arrived. Inputs are copied into exactly sized buffers so that the sanitizer build
 * reports any read beyond them.
 */
#include "tone3000/LoopbackRequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
/** Parses a copy in a buffer of exactly the bytes' size: reading past it leaves the allocation
    (which the address-sanitizer build reports). */
t3k::LoopbackRequest parseExact (const std::string& bytes)
{
    auto copy = std::make_unique<char[]> (bytes.size());
    std::memcpy (copy.get(), bytes.data(), bytes.size());
    return t3k::parseLoopbackRequest (copy.get(), bytes.size());
}

// isCallback and query are what parseLoopbackRequest must yield for bytes; query is compared after
// decoding it as UTF-8.
struct RequestCase
{
    const char* name;
    std::string bytes;
    bool isCallback;
    const char* query; // UTF-8
};

void PrintTo (const RequestCase& c, std::ostream* out) { *out << c.name; }

class LoopbackRequestTest : public ::testing::TestWithParam<RequestCase>
{
};

TEST_P (LoopbackRequestTest, ReadsTheRequestLineFromBytes)
{
    const auto request = parseExact (GetParam().bytes);
    EXPECT_EQ (request.isCallback, GetParam().isCallback);
    EXPECT_EQ (request.query, juce::String::fromUTF8 (GetParam().query));
}

// Every refused case also yields an empty query. Bytes that are not valid UTF-8 anywhere in the
// first line refuse the request, while such bytes in later header lines or after the head are
// never looked at, and percent escapes pass through undecoded. The zero-byte row states its
// length, 34, because the literal would otherwise end at the zero.
INSTANTIATE_TEST_SUITE_P (
    Heads,
    LoopbackRequestTest,
    ::testing::Values (
        RequestCase { "callback", "GET /callback?code=x&state=y HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true, "code=x&state=y" },
        RequestCase { "callbackWithoutQuery", "GET /callback HTTP/1.1\r\n\r\n", true, "" },
        RequestCase { "partialHeadStillJudgedByItsFirstLine", "GET /callback?code=x", true, "code=x" },
        RequestCase { "escapesStayForTheQueryReader", "GET /callback?code=%F8%00 HTTP/1.1\r\n\r\n", true, "code=%F8%00" },
        RequestCase { "nonAsciiTarget", "GET /callback?name=J\xc3\xb6rg HTTP/1.1\r\n\r\n", true, "name=J\xc3\xb6rg" },
        RequestCase { "brokenHeaderLinesAreNeverRead", "GET /callback?code=x HTTP/1.1\r\nX: \xf8\xff\xfe\r\n\r\n\xf8", true, "code=x" },
        RequestCase { "otherMethod", "POST /callback HTTP/1.1\r\n\r\n", false, "" },
        RequestCase { "otherCase", "GET /Callback HTTP/1.1\r\n\r\n", false, "" },
        RequestCase { "trailingSlash", "GET /callback/ HTTP/1.1\r\n\r\n", false, "" },
        RequestCase { "sevenHostileBytes", "\xf8GETT \xff", false, "" },
        RequestCase { "leadByteAtTheVeryEnd", "GET /callback?code=x\xf8", false, "" },
        RequestCase { "cutSequenceInTheQuery", "GET /callback?code=\xe2\x82 HTTP/1.1\r\n\r\n", false, "" },
        RequestCase { "overlongSlash", "GET \xc0\xaf"
                                       "callback HTTP/1.1\r\n\r\n",
                      false,
                      "" },
        RequestCase { "zeroByte", std::string ("GET /callback?code=\0x HTTP/1.1\r\n\r\n", 34), false, "" },
        RequestCase { "emptyLine", "\r\n\r\n", false, "" },
        RequestCase { "nothing", "", false, "" }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

// The head is complete once CR LF CR LF appears, whatever bytes come before or after it; headers
// without the blank line, or a lone CR after the last line, are not enough.
TEST (LoopbackRequest, AHeadIsCompleteAtItsBlankLine)
{
    for (auto [bytes, complete] : { std::pair<std::string, bool> { "GET / HTTP/1.1\r\n\r\n", true },
                                    { "\r\n\r\n", true },
                                    { "GET / HTTP/1.1\r\nHost: x\r\n", false },
                                    { "GET / HTTP/1.1\r\n\r", false },
                                    { "\xf8\r\n\r\n\xff", true },
                                    { "", false } })
    {
        // The buffer holds one extra zeroed byte and is non-null even for the empty case, yet the
        // function is told only bytes.size().
        auto copy = std::make_unique<char[]> (bytes.size() + 1);
        std::memcpy (copy.get(), bytes.data(), bytes.size());
        EXPECT_EQ (t3k::holdsCompleteHead (copy.get(), bytes.size()), complete) << bytes;
    }
}
} // namespace
