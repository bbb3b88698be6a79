#pragma once

#include <juce_events/juce_events.h>

#include <functional>

struct SettingsOutcome;

/** Translation of interface texts.

    Every text the program shows is written in German in the code and passed through tr() (or
    trFormat() when it has "{0}", "{1}" markers) at the moment it is shown. German keys are
    UTF-8 literals: pass them as `const char*`, never through a juce::String made from a
    literal, which would mis-decode umlauts, "–" and "…".

    Languages are numbered 0 German, 1 English, 2 Spanish, 3 French.
*/
namespace i18n
{
/** The key's text in the current interface language; a key missing from the table comes back
    unchanged. Any thread. */
[[nodiscard]] juce::String tr (const char* germanUtf8);

/** As above, for a key that is already a juce::String. */
[[nodiscard]] juce::String tr (const juce::String& german);

/** The key's text in the given language (0 to 3; any other index gives German), whatever the
    interface language is. Any thread. */
[[nodiscard]] juce::String trIn (const char* germanUtf8, int language);

/** tr(), then "{0}", "{1}", … replaced by the arguments in turn (a marker that an earlier
    argument brought in is replaced as well). Arguments are never translated. Any thread. */
[[nodiscard]] juce::String trFormat (const char* germanUtf8, const juce::StringArray& arguments);

/** A text kept as its German key and arguments, so that it can be shown anew in another
    language: trFormat (key, arguments). The key must live as long as the program (a literal);
    the arguments are never translated (file names, numbers). */
struct Phrase
{
    const char* key = "";
    juce::StringArray arguments;

    /** The text in the interface language of the moment. Any thread. */
    [[nodiscard]] juce::String text() const { return trFormat (key, arguments); }
};

/** The interface language's index, worked out once per process (setting, else system). */
[[nodiscard]] int currentLanguage();

/** The setting this process follows: "auto", "de", "en", "es" or "fr". The one chosen in this
    run (setLanguage()), stored or not; else the stored one, as it was when the language was
    first worked out (anything unknown reads as "auto"). */
[[nodiscard]] juce::String languageSetting();

/** The language of the user's system, from LANGUAGE, LC_ALL, LC_MESSAGES and LANG. */
[[nodiscard]] int systemLanguage();

/** The index of a language code or tag ("de", "es-MX", "fr_CA.UTF-8"); anything else is English. */
[[nodiscard]] int languageIndex (const juce::String& codeOrTag);

/** "Deutsch", "English", "Español", "Français"; any other index gives "English". */
[[nodiscard]] juce::String languageName (int index);

/** "de", "en", "es", "fr"; any other index gives "en". */
[[nodiscard]] juce::String languageCode (int index);

/** Switches this process to the setting ("auto" or a code) at once (the framework's own texts
    too, see FrameworkTexts.h), announces the change through broadcaster() and has the setting
    written to the shared settings. `report` (a SettingsReport) hears on the message thread
    what became of that write; when it failed, the language holds for this run only. Message
    thread. */
void setLanguage (const juce::String& setting, std::function<void (const SettingsOutcome&)> report = {});

/** The process-wide notifier of a language change: every open editor listens to it. */
[[nodiscard]] juce::ChangeBroadcaster& broadcaster();

/** The number of rows of the translation table and one of its cells (row 0-based, column =
    language index); for tests and tools. */
[[nodiscard]] int tableSize() noexcept;
[[nodiscard]] const char* tableCell (int row, int language) noexcept;
} // namespace i18n
