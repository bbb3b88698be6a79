/*
 * Tests the run-time side of i18n: tr returning translations or the key itself, trFormat filling
 * numbered markers, the "language" value in the settings opened by openSettings, detection from
 * locale environment variables, the mapping between indexes, codes and names, and the change
 * message sent through broadcaster(). The current language and the stored setting are state that
 * persists between calls, so each test sets what it reads first. The environment cases set or
 * unset LANGUAGE, LC_ALL, LC_MESSAGES and LANG before calling systemLanguage.
 */
#include "services/Translation.h"
#include "services/SharedSettings.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

TEST (Translation, FrenchTextWithPlaceholder)
{
    i18n::setLanguage ("fr");
    // French puts U+00A0 before the colon; the marker is left in place by tr.
    EXPECT_EQ (i18n::tr ("Geladen: {0}"), utf8 ("Chargé\u00a0: {0}"));
    EXPECT_EQ (i18n::trFormat ("Geladen: {0}", { "Lead.nam" }), utf8 ("Chargé\u00a0: Lead.nam"));
}

TEST (Translation, MissingKeyComesBackUnchangedInEveryLanguage)
{
    for (auto* code : { "de", "en", "es", "fr" })
    {
        i18n::setLanguage (code);
        // An unknown key comes back decoded as UTF-8 in every language, not as an empty text.
        EXPECT_EQ (i18n::tr ("Kein solcher Schlüssel – „nirgends“ …"), utf8 ("Kein solcher Schlüssel – „nirgends“ …")) << code;
    }

    // A null key gives an empty String.
    EXPECT_EQ (i18n::tr ((const char*) nullptr), juce::String());
}

TEST (Translation, GermanReturnsTheKeyDecodedAsUtf8)
{
    i18n::setLanguage ("de");
    const auto text = i18n::tr ("Verstärker");
    EXPECT_EQ (text, utf8 ("Verstärker"));
    // Ten code points, with the umlaut as one character at index 5.
    EXPECT_EQ (text.length(), 10);
    EXPECT_EQ (text[5], (juce::juce_wchar) 0xe4);
}

TEST (Translation, FormatReplacesInOrderIncludingMarkersBroughtInByArguments)
{
    i18n::setLanguage ("de");
    // Markers are filled in index order over the whole text, so the "{1}" brought in by argument 0
    // is filled too: "x {1} und {1}" becomes "x y und y".
    EXPECT_EQ (i18n::trFormat ("{0} und {1}", { "x {1}", "y" }), "x y und y");
    EXPECT_EQ (i18n::trFormat ("{0} / {0}", { "a" }), "a / a");
    // A marker without an argument stays as written, and surplus arguments are ignored.
    EXPECT_EQ (i18n::trFormat ("{0} {1}", { "a" }), "a {1}");
    EXPECT_EQ (i18n::trFormat ("ohne", { "a", "b" }), "ohne");
}

TEST (Translation, StoredSettingIsCaseSensitive)
{
    {
        // The inner scope ends the settings handle's life before i18n reads the value.
        auto settings = openSettings();
        settings->setValue ("language", "FR");
    }
    // The stored value is compared case-sensitively, so "FR" is not taken as a setting and reads
    // as "auto".
    EXPECT_EQ (i18n::languageSetting(), "auto");

    i18n::setLanguage ("ES");
    // setLanguage still resolves "ES" to Spanish (2) and stores the text as given, which
    // languageSetting then reads as "auto".
    EXPECT_EQ (i18n::currentLanguage(), 2);
    EXPECT_EQ (openSettings()->getValue ("language"), "ES");
    EXPECT_EQ (i18n::languageSetting(), "auto");
}

TEST (Translation, FirstUseReadsTheStoredSetting)
{
    {
        auto settings = openSettings();
        settings->setValue ("language", "fr");
    }
    // The stored "fr" is picked up on first use without a setLanguage call; 3 is French.
    EXPECT_EQ (i18n::currentLanguage(), 3);
}

struct SystemLanguageCase
{
    // A null member means the variable is unset for the case.
    const char* language;
    const char* lcAll;
    const char* lang;
    int expected;
};

class SystemLanguageTest : public ::testing::TestWithParam<SystemLanguageCase>
{
};

TEST_P (SystemLanguageTest, FromTheEnvironment)
{
    auto set = [] (const char* name, const char* value)
    {
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    };

    set ("LANGUAGE", GetParam().language);
    set ("LC_ALL", GetParam().lcAll);
    // LC_MESSAGES is always unset so it cannot affect a case.
    set ("LC_MESSAGES", nullptr);
    set ("LANG", GetParam().lang);
    EXPECT_EQ (i18n::systemLanguage(), GetParam().expected);
}

// Unsupported or missing locales fall back to 1 (English); a non-empty LANGUAGE wins over LANG, an
// empty one is passed over for LC_ALL, and LC_ALL wins over LANG, even with an "@euro" suffix.
INSTANTIATE_TEST_SUITE_P (Locales,
                          SystemLanguageTest,
                          ::testing::Values (SystemLanguageCase { nullptr, nullptr, "de_DE.UTF-8", 0 },
                                             SystemLanguageCase { nullptr, nullptr, "es_MX.UTF-8", 2 },
                                             SystemLanguageCase { nullptr, nullptr, "fr_CA", 3 },
                                             SystemLanguageCase { nullptr, nullptr, "pt_BR.UTF-8", 1 },
                                             SystemLanguageCase { nullptr, nullptr, "C.UTF-8", 1 },
                                             SystemLanguageCase { nullptr, nullptr, "POSIX", 1 },
                                             SystemLanguageCase { nullptr, nullptr, nullptr, 1 },
                                             SystemLanguageCase { "fr:de", nullptr, "de_DE.UTF-8", 3 },
                                             SystemLanguageCase { "", "es_ES.UTF-8", "de_DE.UTF-8", 2 },
                                             SystemLanguageCase { nullptr, "de_AT@euro", "en_US", 0 }),
                          [] (const auto& testInfo)
                          { return "case" + std::to_string (testInfo.index); });

TEST (Translation, LanguageNamesAndCodes)
{
    // An index out of range gives English, and a negative index gives code "en".
    EXPECT_EQ (i18n::languageName (7), "English");
    EXPECT_EQ (i18n::languageName (2), utf8 ("Español"));
    EXPECT_EQ (i18n::languageName (3), utf8 ("Français"));
    EXPECT_EQ (i18n::languageCode (-1), "en");
    EXPECT_EQ (i18n::languageCode (0), "de");
    // An empty code gives English; a region suffix is ignored and upper case is accepted here,
    // unlike the stored setting.
    EXPECT_EQ (i18n::languageIndex (""), 1);
    EXPECT_EQ (i18n::languageIndex ("es-419"), 2);
    EXPECT_EQ (i18n::languageIndex ("DE"), 0);
}

TEST (Translation, SetLanguageAnnouncesTheChange)
{
    struct Listener : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    } listener;

    i18n::broadcaster().addChangeListener (&listener);
    i18n::setLanguage ("en");
    // Messages are pumped until the listener has run, which lets the announcement arrive
    // asynchronously.
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return listener.calls > 0; }));
    // Removed before the local listener goes out of scope.
    i18n::broadcaster().removeChangeListener (&listener);

    EXPECT_EQ (i18n::currentLanguage(), 1);
    EXPECT_EQ (i18n::languageSetting(), "en");
}
} // namespace
