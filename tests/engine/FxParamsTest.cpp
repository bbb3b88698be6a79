/*
 * Checks the parameter schemas of the delay (`fxParams (false)`) and the reverb (`fxParams
 * (true)`): their key order, labels, choice lists, default values, and that each schema is built
 * once even when first used from several threads at the same time. Most cases cover formatFxValue,
 * which picks decimals and units from the value and rounds halves differently in its whole-number
 * and decimal forms. The last tests cover the tempo-synced delay divisions, with their lengths in
 * beats and the resulting times in milliseconds.
 */
#include "engine/FxParams.h"

#include "services/Translation.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Finds an entry by linear search. A missing key throws with the key in its message rather than
// leaving a dangling reference. The returned reference points into the schema, which a later test
// shows stays at one address.
const kgm::FxParam& delayEntry (const char* key)
{
    for (const auto& p : kgm::fxParams (false))
        if (p.key == key)
            return p;

    throw std::runtime_error (key);
}

const kgm::FxParam& reverbEntry (const char* key)
{
    for (const auto& p : kgm::fxParams (true))
        if (p.key == key)
            return p;

    throw std::runtime_error (key);
}

TEST (FxParams, SchemasHaveTheirKeysInOrder)
{
    const juce::StringArray delayKeys { "time", "sync", "mode", "feedback", "lowCut", "highCut", "drive", "wow", "width", "mix" };
    const juce::StringArray reverbKeys { "type", "size", "decay", "predelay", "damping", "lowCut", "highCut", "width", "mix" };

    // Key order is checked by position because the default values below are compared index by
    // index in this same order.
    ASSERT_EQ ((int) kgm::fxParams (false).size(), delayKeys.size());
    ASSERT_EQ ((int) kgm::fxParams (true).size(), reverbKeys.size());

    for (int i = 0; i < delayKeys.size(); ++i)
        EXPECT_EQ (kgm::fxParams (false)[(size_t) i].key, delayKeys[i]);

    for (int i = 0; i < reverbKeys.size(); ++i)
        EXPECT_EQ (kgm::fxParams (true)[(size_t) i].key, reverbKeys[i]);

    // The labels are German text with umlauts, so the expected strings are built from UTF-8 for
    // the comparison to match.
    EXPECT_EQ (delayEntry ("drive").label, juce::String::fromUTF8 ("Sättigung"));
    EXPECT_EQ (reverbEntry ("size").label, juce::String::fromUTF8 ("Größe"));
    EXPECT_EQ (reverbEntry ("damping").label, juce::String::fromUTF8 ("Dämpfung"));
    EXPECT_EQ (delayEntry ("mode").choices, juce::StringArray ({ "Stereo", "Ping-Pong", "Mono" }));
    EXPECT_EQ (reverbEntry ("type").choices, juce::StringArray ({ "Raum", "Halle", "Platte" }));
    EXPECT_EQ (delayEntry ("sync").choices, kgm::syncDivisions());
    EXPECT_EQ (reverbEntry ("decay").skewMidPoint, 2.5f);
    EXPECT_EQ (reverbEntry ("decay").unit, kgm::FxUnit::seconds);
}

TEST (FxParams, DefaultValues)
{
    // In key order: a delay of 375 ms, sync index 0 ("frei"), mode 1 ("Ping-Pong"), and so on; the
    // reverb starts with type 1 ("Halle").
    const std::array<float, 10> delay { 375, 0, 1, 0.35f, 120, 6000, 0, 0.15f, 1, 0.3f };
    const std::array<float, 10> reverb { 1, 0.55f, 2, 10, 0.45f, 100, 8000, 1, 0.25f, 0 };

    EXPECT_EQ (kgm::defaultFxValues (false), delay);
    EXPECT_EQ (kgm::defaultFxValues (true), reverb);
}

// Eight threads make the first calls at the same time, alternating between the delay and reverb
// schemas. Each records the address it got, and every address must equal the one a later call
// returns.
TEST (FxParams, SchemaIsBuiltOnceUnderConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    std::array<const void*, 8> seen {};

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i]
                              { seen[i] = &kgm::fxParams (i % 2 == 1); });

    for (auto& t : threads)
        t.join();

    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ (seen[i], (const void*) &kgm::fxParams (i % 2 == 1));

    EXPECT_EQ (kgm::fxParams (false).size(), 10u);
}

struct FormatCase
{
    bool reverb;
    const char* key;
    float value;
    const char* text;
};

// Google Test uses this to print a case readably in failure messages and test listings.
void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << c.key << " " << c.value << " -> " << c.text;
}

class FxFormat : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (FxFormat, ShowsTheValue)
{
    const auto& c = GetParam();
    const auto& entry = c.reverb ? reverbEntry (c.key) : delayEntry (c.key);
    EXPECT_EQ (kgm::formatFxValue (entry, c.value), juce::String::fromUTF8 (c.text));
}

// Worked cases: times under 100 ms keep one decimal, so 99.96 shows as "100.0 ms" and from 100
// they are whole. Cut-offs switch to kHz with two decimals below 10 kHz and one from there.
// Feedback is shown as a percentage (1.1 becomes "110 %"). Sync values round to a list index,
// halves to even (2.5 gives index 2, 3.5 gives index 4), and indices past the end show the last
// choice.
INSTANTIATE_TEST_SUITE_P (
    FxParams,
    FxFormat,
    ::testing::Values (FormatCase { false, "time", 37.5f, "37.5 ms" },
                       FormatCase { false, "time", 375.0f, "375 ms" },
                       FormatCase { false, "time", 99.96f, "100.0 ms" },
                       FormatCase { false, "time", 100.0f, "100 ms" },
                       FormatCase { false, "time", 100.5f, "100 ms" }, // whole numbers: halves to even
                       FormatCase { false, "time", 101.5f, "102 ms" },
                       FormatCase { false, "time", 12.25f, "12.3 ms" }, // decimals: halves away from zero
                       FormatCase { true, "decay", 2.0f, "2.00 s" },
                       FormatCase { true, "decay", 12.5f, "12.5 s" },
                       FormatCase { true, "decay", 0.125f, "0.13 s" },
                       FormatCase { false, "highCut", 6000.0f, "6.00 kHz" },
                       FormatCase { false, "highCut", 9999.6f, "10.00 kHz" },
                       FormatCase { false, "highCut", 10000.0f, "10.0 kHz" },
                       FormatCase { false, "highCut", 12000.0f, "12.0 kHz" },
                       FormatCase { false, "lowCut", 999.4f, "999 Hz" },
                       FormatCase { false, "lowCut", 120.0f, "120 Hz" },
                       FormatCase { false, "lowCut", 120.5f, "120 Hz" },
                       FormatCase { false, "drive", 0.0f, "0.0 dB" },
                       FormatCase { false, "drive", 0.25f, "0.3 dB" },
                       FormatCase { false, "feedback", 1.1f, "110 %" },
                       FormatCase { false, "feedback", 0.35f, "35 %" },
                       FormatCase { false, "sync", 2.5f, "1/16 T" },
                       FormatCase { false, "sync", 14.0f, "1/1" },
                       FormatCase { false, "sync", 40.0f, "1/1" },
                       FormatCase { false, "sync", 3.5f, "1/16 ." }),
    [] (const auto& testInfo)
    {
        // "time_99_96": the entry and the value, as a test name may hold them.
        auto name = std::string (testInfo.param.key) + "_" + juce::String (testInfo.param.value).replaceCharacter ('.', '_').replaceCharacter ('-', 'm').toStdString();
        // The index keeps test names unique even if two cases share a key and a value.
        return name + "_" + std::to_string (testInfo.index);
    });

TEST (FxParams, ChoicesAreLimitedAndTranslatedUnlessTheyStartWithADigit)
{
    const auto& sync = delayEntry ("sync");
    // Sync values of zero, below zero or NaN all read as index 0, the "frei" choice.
    EXPECT_EQ (kgm::formatFxValue (sync, 0.0f), i18n::tr ("frei"));
    EXPECT_EQ (kgm::formatFxValue (sync, -3.0f), i18n::tr ("frei"));
    EXPECT_EQ (kgm::formatFxValue (sync, std::numeric_limits<float>::quiet_NaN()), i18n::tr ("frei"));

    const auto& mode = delayEntry ("mode");
    EXPECT_EQ (kgm::formatFxValue (mode, 2.0f), i18n::tr ("Mono"));
    // A huge value is limited to the last choice rather than reading past the list.
    EXPECT_EQ (kgm::formatFxValue (mode, 1e30f), i18n::tr ("Mono"));

    // A choice that starts with a digit is returned as written; any other choice is translated.
    EXPECT_EQ (kgm::fxChoiceText ("1/4 ."), "1/4 .");
    EXPECT_EQ (kgm::fxChoiceText ("Halle"), i18n::tr ("Halle"));

    kgm::FxParam noChoices;
    noChoices.unit = kgm::FxUnit::choice;
    // A choice parameter with no choices gives empty text.
    EXPECT_TRUE (kgm::formatFxValue (noChoices, 1.0f).isEmpty());
}

TEST (FxParams, SyncDivisions)
{
    const auto& labels = kgm::syncDivisions();
    ASSERT_EQ (labels.size(), 15);
    EXPECT_EQ (labels[0], "frei");
    EXPECT_EQ (labels[9], "1/4");
    EXPECT_EQ (labels[14], "1/1");

    // Indices outside 1..14 are limited: 0 and below give 0 beats, and anything above 14,
    // including 2^30, gives the 4 beats of "1/1".
    EXPECT_EQ (kgm::syncBeats (-1), 0.0);
    EXPECT_EQ (kgm::syncBeats (0), 0.0);
    EXPECT_EQ (kgm::syncBeats (1), 1.0 / 8.0);
    EXPECT_EQ (kgm::syncBeats (2), 1.0 / 6.0);
    EXPECT_EQ (kgm::syncBeats (10), 1.5);
    EXPECT_EQ (kgm::syncBeats (14), 4.0);
    EXPECT_EQ (kgm::syncBeats (15), 4.0);
    EXPECT_EQ (kgm::syncBeats (1 << 30), 4.0);
}

TEST (FxParams, SyncedTime)
{
    // The time is the division's beats times 60000/bpm: index 9 at 120 bpm gives 1 beat × 500 ms,
    // and index 14 at 10 bpm gives 4 × 6000 ms. Index 0 or below returns the free time passed in.
    EXPECT_DOUBLE_EQ (kgm::syncedTimeMs (9, 375.0f, 120.0), 500.0);
    EXPECT_DOUBLE_EQ (kgm::syncedTimeMs (14, 375.0f, 120.0), 2000.0);
    EXPECT_DOUBLE_EQ (kgm::syncedTimeMs (14, 375.0f, 10.0), 12000.0);
    EXPECT_DOUBLE_EQ (kgm::syncedTimeMs (0, 375.0f, 120.0), 375.0);
    EXPECT_DOUBLE_EQ (kgm::syncedTimeMs (-4, 42.0f, 120.0), 42.0);
}
} // namespace
