/*
 * Checks how TextShortening fits a path or a name into a room that the caller defines through a
 * predicate. The cases show that the middle of the folders is cut down before any of the file
 * name, and that the cut is marked with a single "…". The lower-level helpers middleLeftOut and
 * mostThatFit are also checked directly.
 */
#include "editor/TextShortening.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

TEST (TextShortening, APathGivesUpTheMiddleOfItsFoldersBeforeAnyOfItsName)
{
    const juce::String path ("/home/player/Captures/Marshall Pack/Lead Channel.nam");

    struct Case
    {
        int room; // characters that fit
        const char* shown;
    };

    // The path is exactly 52 characters long, so 52 still shows it whole. At 51, "Capt…es"
    // replaces the two letters "ur" with one "…", which gives 51 characters.
    const Case cases[] = {
        { 100, "/home/player/Captures/Marshall Pack/Lead Channel.nam" },
        { 52, "/home/player/Captures/Marshall Pack/Lead Channel.nam" },
        { 51, "/home/player/Capt…es/Marshall Pack/Lead Channel.nam" },
        { 30, "/home/…l Pack/Lead Channel.nam" },
        { 20, "/…k/Lead Channel.nam" },
        { 19, "/…/Lead Channel.nam" },
        { 18, "…/Lead Channel.nam" },
        { 12, "…/Lead…l.nam" },
        { 1, "…/…" },
    };

    for (const auto& c : cases)
    {
        // The predicate counts characters, so room is a plain character budget.
        const auto shown = TextShortening::pathThatFits (path, [&c] (const juce::String& candidate)
                                                         { return candidate.length() <= c.room; });
        EXPECT_EQ (shown, utf8 (c.shown)) << c.room;
        // At the smallest room the result is still "…/…", three characters, so the length bound
        // only holds from 3 up.
        if (c.room >= 3)
        {
            EXPECT_LE (shown.length(), c.room) << c.shown;
        }
    }
}

TEST (TextShortening, ANameWithoutFoldersOrAtTheRootKeepsWhatItHas)
{
    const auto fitsIn = [] (int room)
    { return [room] (const juce::String& candidate)
      { return candidate.length() <= room; }; };

    EXPECT_EQ (TextShortening::pathThatFits ("Lead Channel.nam", fitsIn (10)), utf8 ("Lead…l.nam"));
    EXPECT_EQ (TextShortening::pathThatFits ("/Lead Channel.nam", fitsIn (11)), utf8 ("/Lead…l.nam"));
    EXPECT_EQ (TextShortening::pathThatFits ("/Lead Channel.nam", fitsIn (40)), "/Lead Channel.nam");
}

TEST (TextShortening, TheMiddleGoesWithTheBlanksBesideIt)
{
    // The spaces on either side of the cut go with it: "Marsh…Lead" is exactly 10 characters.
    EXPECT_EQ (TextShortening::middleLeftOut ("Marshall JCM800 Lead", 10), utf8 ("Marsh…Lead"));
    EXPECT_EQ (TextShortening::middleLeftOut ("abcdefgh", 4), utf8 ("ab…gh"));
    EXPECT_EQ (TextShortening::middleLeftOut ("abcdefgh", 0), utf8 ("…"));
    // Expected to find 17, the largest count in 2..50 that the predicate accepts.
    EXPECT_EQ (TextShortening::mostThatFit (2, 50, [] (int kept)
                                            { return kept <= 17; }),
               17);
}
} // namespace
