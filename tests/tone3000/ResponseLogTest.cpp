/*
 * Tests logExchange, which appends one entry per HTTP exchange to a text file in the download
 * folder. An entry is a timestamped line with label and full address, a status line with an
 * optional error, the body with line ends turned into CRLF and cut at 6000 characters, and an
 * empty line. The tests also check that a file over the size limit is started afresh, that entries
 * from two threads stay whole and that tokens are masked before the cut. All tests share one log
 * file, so most search its text rather than expect a single entry.
 */
#include "tone3000/ResponseLog.h"
#include "tone3000/Library.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace
{
// Status 0 with an error text stands for an exchange that got no answer.
t3k::Response responseWith (int status, const juce::String& body, const juce::String& error = {})
{
    t3k::Response response;
    response.status = status;
    response.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    response.error = error;
    return response;
}

// A missing log file reads as an empty string.
std::string logBytes()
{
    juce::MemoryBlock block;
    t3k::responseLogFile().loadFileAsData (block);
    return block.toString().toStdString();
}

const juce::URL toneAddress ("https://www.tone3000.com/api/v1/tones/815");

TEST (ResponseLog, EntryHasTimeLabelAddressStatusAndBody)
{
    t3k::logExchange ("tone", toneAddress, responseWith (200, "{\"id\": 815}\n{x}"), {});

    EXPECT_EQ (t3k::responseLogFile(), t3k::downloadFolder().getChildFile ("protokoll.txt"));
    // The timestamp carries milliseconds and either Z or an offset, two spaces separate the
    // fields, and the lone \n in the body is written as \r\n.
    const std::regex entry (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)  tone  https://www\.tone3000\.com/api/v1/tones/815\r\nHTTP 200\r\n\{"id": 815\}\r\n\{x\}\r\n\r\n)");
    EXPECT_TRUE (std::regex_match (logBytes(), entry)) << logBytes();
}

TEST (ResponseLog, AddressKeepsItsQueryParameters)
{
    t3k::logExchange ("models", juce::URL ("https://www.tone3000.com/api/v1/models").withParameter ("tone_id", "815").withParameter ("page_size", "100"), responseWith (200, "{}"), {});
    // Query parameters appear in the order they were added.
    EXPECT_NE (logBytes().find ("  models  https://www.tone3000.com/api/v1/models?tone_id=815&page_size=100\r\nHTTP 200\r\n{}\r\n\r\n"), std::string::npos) << logBytes();
}

TEST (ResponseLog, FailureWithoutAnswerAndEmptyBody)
{
    t3k::logExchange ("tone", toneAddress, responseWith (0, {}, "TONE3000 offline"), {});
    t3k::logExchange ("tone", toneAddress, responseWith (404, {}), {});

    const auto text = logBytes();
    // Without an answer the status 0 is followed by two spaces and the error. An empty body still
    // gets its own line, hence three CRLFs after the status.
    EXPECT_NE (text.find ("\r\nHTTP 0  TONE3000 offline\r\n\r\n\r\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("\r\nHTTP 404\r\n\r\n\r\n"), std::string::npos) << text;
}

TEST (ResponseLog, BodyIsCutAtSixThousandCharacters)
{
    t3k::logExchange ("tone", toneAddress, responseWith (200, juce::String::repeatedString ("a", 10000)), {});
    // Of 10000 characters exactly 6000 are kept, followed directly by the body's line end and the
    // empty line.
    EXPECT_NE (logBytes().find (std::string (6000, 'a') + "\r\n\r\n"), std::string::npos);
    EXPECT_EQ (logBytes().find (std::string (6001, 'a')), std::string::npos);

    t3k::responseLogFile().deleteFile();
    // Each character takes two bytes, yet all 6000 are kept, so the cut counts characters, not
    // bytes.
    const auto wide = juce::String::repeatedString (juce::String::fromUTF8 ("ä"), 6000); // 12000 bytes
    t3k::logExchange ("tone", toneAddress, responseWith (200, wide), {});
    EXPECT_NE (logBytes().find (wide.toStdString() + "\r\n\r\n"), std::string::npos);
}

TEST (ResponseLog, LoneLineFeedsBecomeCarriageReturnLineFeed)
{
    t3k::logExchange ("tone", toneAddress, responseWith (200, "a\r\nb\nc"), {});
    // An existing CRLF is not doubled, so no \r\r appears.
    EXPECT_NE (logBytes().find ("\r\na\r\nb\r\nc\r\n\r\n"), std::string::npos);
    EXPECT_EQ (logBytes().find ("\r\r"), std::string::npos);
}

TEST (ResponseLog, StartsAfreshOnlyAboveTheSizeLimit)
{
    const auto file = t3k::responseLogFile();
    file.getParentDirectory().createDirectory();

    // A file of exactly 204800 bytes is appended to; at one byte more the next entry replaces the
    // whole file.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 204800)));
    t3k::logExchange ("tone", toneAddress, responseWith (200, "kept"), {});
    EXPECT_EQ (logBytes().substr (0, 204800), std::string (204800, 'x'));

    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 204801)));
    t3k::logExchange ("tone", toneAddress, responseWith (200, "fresh"), {});
    EXPECT_EQ (logBytes().find ('x'), std::string::npos);
    EXPECT_NE (logBytes().find ("fresh"), std::string::npos);
}

TEST (ResponseLog, ConcurrentWritersNeverInterleave)
{
    auto writer = [] (char letter)
    {
        for (int i = 0; i < 20; ++i)
            t3k::logExchange ("tone", toneAddress, responseWith (200, juce::String::repeatedString (juce::String::charToString (letter), 2000)), {});
    };

    // Each thread writes 20 entries of 2000 identical letters; a torn write would show as mixed
    // letters or a wrong line count.
    std::thread a (writer, 'a'), b (writer, 'b');
    a.join();
    b.join();

    // Every entry ends with an empty line; bodies here hold no empty line of their own.
    auto entries = juce::StringArray::fromTokens (juce::String (logBytes()).replace ("\r\n\r\n", "|"), "|", {});
    entries.removeEmptyStrings();
    ASSERT_EQ (entries.size(), 40);

    int withA = 0;

    for (auto& entry : entries)
    {
        const auto lines = juce::StringArray::fromLines (entry);
        ASSERT_EQ (lines.size(), 3) << entry;
        EXPECT_TRUE (lines[0].contains ("  tone  "));
        EXPECT_EQ (lines[1], "HTTP 200");
        EXPECT_TRUE (lines[2] == juce::String::repeatedString ("a", 2000) || lines[2] == juce::String::repeatedString ("b", 2000)) << entry;
        withA += lines[2].startsWithChar ('a') ? 1 : 0;
    }

    // Each writer must have exactly 20 entries, so none was lost.
    EXPECT_EQ (withA, 20);
}

TEST (ResponseLog, NoTokenEverReachesTheFile)
{
    const juce::String access ("eyJhbGciOi.access.Token-1"), refresh ("r3fresh_Token-2");
    const auto body = "{\"access_token\": \"" + access + "\", \"refresh_token\": \"" + refresh + "\","
                      + " \"id_token\": \"unknown-id-token\", \"other_access\": \"stray " + access + "\","
                      + " \"echo\": \"Authorization: Bearer unknown-bearer\", \"tail\": \""
                      + juce::String::repeatedString ("a", 5990) + refresh + "\"}";
    // Tokens appear as named fields, inside another field's value, after Bearer in echoed text, at
    // the 6000-character cut and in the query.
    const juce::URL address ("https://www.tone3000.com/api/v1/models?tone_id=1&access_token=" + access + "&refresh_token=other-refresh");

    // Only the access and refresh values are passed in; the id token, the bearer value and the
    // other refresh parameter must be masked from their context alone.
    t3k::logExchange ("models", address, responseWith (200, body), { access, refresh });

    const auto text = juce::String (logBytes());
    for (auto secret : { access, refresh, juce::String ("unknown-id-token"), juce::String ("unknown-bearer"), juce::String ("other-refresh") })
        EXPECT_FALSE (text.contains (secret)) << secret << "\n"
                                              << text;

    // Cut after masking: no leading piece of a secret survives at the 6000-character end.
    EXPECT_FALSE (text.contains (refresh.substring (0, 4))) << text;
    // Masked query values become *** while tone_id keeps its value.
    EXPECT_TRUE (text.contains ("tone_id=1&access_token=***&refresh_token=***")) << text;
    EXPECT_TRUE (text.contains ("Bearer ***")) << text;
}
} // namespace
