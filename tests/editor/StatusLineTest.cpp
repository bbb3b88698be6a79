#include "editor/StatusLine.h"
#include "StatusListCheck.h"
#include "editor/UiFont.h"
#include "processor/KragmoorProcessor.h"
#include "services/Translation.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

const char* const languages[] = { "de", "en", "es", "fr" };

/** The status line's width and its font for an error (bold, the wider one). */
constexpr float width = 496.0f;

juce::Font statusFont()
{
    return uiFont (12.0f, juce::Font::bold);
}

class StatusLineTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { i18n::setLanguage (GetParam()); }
    void TearDown() override { i18n::setLanguage ("de"); }
};
} // namespace

TEST_P (StatusLineTest, ALongNameGivesUpItsMiddleAndTheRestStaysWhole)
{
    struct Case
    {
        const char* key;
        juce::StringArray arguments;
        const char* name;
    };

    const juce::String longName ("Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost.nam");
    const juce::String nameWithWords ("Bass und Gitarre von mir Marshall JCM800 2203 Lead Channel Master 6 Gain 8.nam");
    const Case cases[] = {
        { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { longName }, "a missing file" },
        { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { longName + ", " + longName }, "missing files" },
        { "Neu verknüpft: {0} und {1} weitere aus demselben Ordner", { nameWithWords, "3" }, "a relinked file with the key's words" },
        { "{0}: in einen Box-Block gehören IRs (.wav, .aif, .flac)", { longName }, "a file for another block" },
        { "Lade {0} von TONE3000 …", { longName + longName }, "a download" },
        { "Preset geladen: {0}", { longName + longName }, "a preset" },
    };

    for (const auto& c : cases)
    {
        const auto text = i18n::trFormat (c.key, c.arguments);
        const auto translated = i18n::tr (c.key);
        ASSERT_GT (statusFont().getStringWidthFloat (text), width) << c.name;

        // What the key says before and after the name, with the other arguments in place.
        auto before = translated.upToFirstOccurrenceOf ("{0}", false, false);
        auto after = translated.fromFirstOccurrenceOf ("{0}", false, false);
        for (int i = 1; i < c.arguments.size(); ++i)
            after = after.replace ("{" + juce::String (i) + "}", c.arguments[i]);

        const auto fitted = StatusLine::fitted (text, statusFont(), width);
        EXPECT_LE (statusFont().getStringWidthFloat (fitted), width) << c.name << ": " << fitted;
        EXPECT_TRUE (fitted.startsWith (before + c.arguments[0].substring (0, 4))) << c.name << ": " << fitted;
        EXPECT_TRUE (fitted.endsWith (c.arguments[0].getLastCharacters (3) + after)) << c.name << ": " << fitted;
        EXPECT_TRUE (fitted.contains (utf8 ("…"))) << c.name << ": " << fitted;

        // The name the line shortened is the whole name.
        const auto name = StatusLine::namePart (text);
        EXPECT_EQ (text.substring (name.getStart(), name.getEnd()), c.arguments[0]) << c.name;
    }
}

TEST_P (StatusLineTest, EachNameOfAListGivesUpItsOwnMiddleAndTheRestAreCounted)
{
    const juce::String amp ("Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost.nam");
    const juce::String cab ("Celestion Vintage 30 4x12 SM57 and R121 Ribbon Blend Long.wav");

    struct Case
    {
        const char* key;
        juce::StringArray names;
        std::optional<bool> allShown; // nothing: as the language's texts leave room
        const char* name;
    };

    juce::StringArray many;
    for (int i = 0; i < 8; ++i)
        many.add ((i % 2 == 0 ? amp : cab).replace ("Master 6", "Master " + juce::String (i)).replace ("4x12", juce::String (i) + "x12"));

    const Case cases[] = {
        { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { amp, cab }, true, "an amp's and a cab's missing files" },
        { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { "Lead.nam", cab, amp }, std::nullopt, "a short name and two long ones" },
        { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", many, false, "eight missing files" },
        { "Aus dem Projekt wiederhergestellt: {0}", { amp, cab }, true, "restored files" },
        { "Wiedergefunden: {0}", many, false, "files found again" },
    };

    for (const auto& c : cases)
    {
        const auto text = i18n::trFormat (c.key, { c.names.joinIntoString (", ") });
        ASSERT_GT (statusFont().getStringWidthFloat (text), width) << c.name;

        const auto translated = i18n::tr (c.key);
        const auto before = translated.upToFirstOccurrenceOf ("{0}", false, false);
        const auto after = translated.fromFirstOccurrenceOf ("{0}", false, false);

        const auto fitted = StatusLine::fitted (text, statusFont(), width);
        EXPECT_LE (statusFont().getStringWidthFloat (fitted), width) << c.name << ": " << fitted;
        ASSERT_TRUE (fitted.startsWith (before) && fitted.endsWith (after)) << c.name << ": " << fitted;

        // Each name shown is that name, whole or with its own middle left out: never the start
        // of one and the end of another.
        const auto list = fitted.substring (before.length(), fitted.length() - after.length());
        EXPECT_TRUE (kgmtest::isListOf (list, c.names, c.allShown.value_or (false))) << c.name;
        if (c.allShown == false)
        {
            EXPECT_FALSE (kgmtest::isListOf (list, c.names, true)) << c.name << ": some names are counted";
        }
    }
}

TEST_P (StatusLineTest, BlocksThatShareMissingFilesCountEachFileOnce)
{
    // Twelve blocks share six missing captures, more than the line can name.
    juce::StringArray names;
    for (int i = 0; i < 6; ++i)
        names.add ("Marshall JCM800 2203 Lead Channel Master " + juce::String (i) + " Gain 8 with TS808 Boost.nam");

    juce::XmlElement root ("Kragmoor");
    auto* chain = root.createNewChildElement ("Chain");
    chain->setAttribute ("eqVersion", 2);

    for (int slot = 0; slot < 12; ++slot)
    {
        auto* block = chain->createNewChildElement ("Block");
        block->setAttribute ("slot", slot);
        block->setAttribute ("type", "amp");
        block->setAttribute ("file", "/gone/" + names[slot % names.size()]);
    }

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (root, state);

    KragmoorProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());

    const auto key = "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen";
    const auto text = processor.getStatus();
    ASSERT_EQ (text, i18n::trFormat (key, { names.joinIntoString (", ") }));

    const auto translated = i18n::tr (key);
    const auto before = translated.upToFirstOccurrenceOf ("{0}", false, false);
    const auto after = translated.fromFirstOccurrenceOf ("{0}", false, false);
    const auto fitted = StatusLine::fitted (text, statusFont(), width);
    ASSERT_TRUE (fitted.startsWith (before) && fitted.endsWith (after)) << fitted;

    // The names shown and those counted ("und 4 weitere") are the six files.
    const auto list = fitted.substring (before.length(), fitted.length() - after.length());
    EXPECT_TRUE (kgmtest::isListOf (list, names)) << fitted;
    EXPECT_FALSE (kgmtest::isListOf (list, names, true)) << fitted << ": some names are counted";
}

// Every status with a name, in every language: the name reads (its start and its extension)
// however long the message is; a short name stays whole, the message gives up words first.
TEST_P (StatusLineTest, EveryNameReadsAndTheMessageGivesUpWordsFirst)
{
    for (const auto& status : kgmtest::statusesWithAName)
    {
        for (const auto& name : { juce::String (status.shortName), juce::String (status.longName) })
        {
            // The line's font for an error, else its font for news.
            const auto font = status.isError ? statusFont() : uiFont (12.0f, juce::Font::italic);
            const auto text = i18n::trFormat (status.key, { name, "3" });
            const auto fitted = StatusLine::fitted (text, font, width);
            SCOPED_TRACE (utf8 (status.key) + " with " + name + ": " + fitted);

            EXPECT_LE (font.getStringWidthFloat (fitted), width);
            EXPECT_TRUE (kgmtest::showsReadableName (fitted, name));

            // A short name is never shortened; where the line has no room for the whole
            // message beside it, the message keeps its first words.
            if (name == status.shortName)
            {
                EXPECT_TRUE (fitted.contains (name));
            }
            const auto message = i18n::tr (status.key).replace ("{0}", "").trimCharactersAtStart (utf8 (":\u00a0 "));
            EXPECT_TRUE (fitted.contains (message.upToFirstOccurrenceOf (" ", false, false)));
        }
    }
}

// In less room than the window gives it, the message gives up whole words at its ends away
// from the name, "…" in their place, the part after the name first; a short name stays whole.
TEST_P (StatusLineTest, WhereTheLineIsNarrowerTheMessageGivesUpWordsAwayFromTheName)
{
    const auto ellipsis = utf8 ("…");

    // Whether `shown` is `part` whole, or its words up to one of them and "…", with what joins
    // it to the name (`joint`) kept.
    const auto isCutAtAWord = [&] (const juce::String& shown, const juce::String& part, const juce::String& joint, bool jointBefore)
    {
        if (shown == part)
            return true;

        const auto words = jointBefore ? shown.substring (joint.length()) : shown.dropLastCharacters (joint.length());
        const auto kept = words.upToFirstOccurrenceOf (ellipsis, false, false);
        const auto wholeWords = jointBefore ? part.substring (joint.length()) : part.dropLastCharacters (joint.length());

        return (jointBefore ? shown.startsWith (joint) : shown.endsWith (joint))
               && words == kept + ellipsis && kept.isNotEmpty()
               && wholeWords.startsWith (kept) && ! juce::CharacterFunctions::isLetterOrDigit (wholeWords[kept.length()]);
    };

    for (const auto& status : kgmtest::statusesWithAName)
    {
        const auto name = utf8 (status.shortName);
        const auto text = i18n::trFormat (status.key, { name, "3" });
        const auto before = text.upToFirstOccurrenceOf (name, false, false);
        const auto after = text.fromFirstOccurrenceOf (name, false, false);

        // The signs and blanks between the message's words and the name.
        const auto beforeJoint = before.getLastCharacters (before.length() - before.trimCharactersAtEnd (utf8 (" \u00a0:")).length());
        const auto afterJoint = after.substring (0, after.length() - after.trimCharactersAtStart (utf8 (" \u00a0:\u2013")).length());

        for (const float narrower : { 400.0f, 300.0f, 250.0f })
        {
            const auto fitted = StatusLine::fitted (text, statusFont(), narrower);
            SCOPED_TRACE (juce::String (narrower) + ": " + fitted);

            EXPECT_LE (statusFont().getStringWidthFloat (fitted), narrower);
            ASSERT_TRUE (fitted.contains (name));

            const auto shownBefore = fitted.upToFirstOccurrenceOf (name, false, false);
            const auto shownAfter = fitted.fromFirstOccurrenceOf (name, false, false);
            EXPECT_TRUE (isCutAtAWord (shownBefore, before, beforeJoint, false));
            EXPECT_TRUE (isCutAtAWord (shownAfter, after, afterJoint, true));

            // The part before the name gives up words only once the part after it is down to
            // its first.
            if (shownBefore != before)
            {
                EXPECT_FALSE (shownAfter.substring (afterJoint.length()).trim().containsChar (' '));
            }
        }
    }
}

TEST_P (StatusLineTest, TextsThatFitOrHoldNoNameStayAsTheyAre)
{
    const auto missing = i18n::trFormat ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { "Lead.nam" });
    EXPECT_EQ (StatusLine::fitted (missing, statusFont(), width), missing);

    // A status of no key with a name: left to the line to squeeze or cut.
    const juce::String error ("Lead.nam: " + juce::String::repeatedString ("the file ends before its weights ", 4));
    EXPECT_TRUE (StatusLine::namePart (error).isEmpty());
    EXPECT_EQ (StatusLine::fitted (error, statusFont(), width), error);

    // A line too narrow for the rest of the text even without the name.
    const auto longMissing = i18n::trFormat ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { juce::String::repeatedString ("Lead ", 40) + ".nam" });
    EXPECT_EQ (StatusLine::fitted (longMissing, statusFont(), 60.0f), longMissing);

    // A status in another language than the interface's is not taken apart.
    const auto other = i18n::trIn ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", i18n::currentLanguage() == 0 ? 1 : 0).replace ("{0}", juce::String::repeatedString ("Lead ", 40));
    EXPECT_TRUE (StatusLine::namePart (other).isEmpty()) << other;
}

INSTANTIATE_TEST_SUITE_P (Languages, StatusLineTest, ::testing::ValuesIn (languages), [] (const auto& testInfo)
                          { return std::string (testInfo.param); });
