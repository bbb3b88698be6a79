#pragma once

#include <juce_events/juce_events.h>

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

/** The interface language's index, worked out once per process (setting, else system). */
[[nodiscard]] int currentLanguage();

/** The stored setting: "auto", "de", "en", "es" or "fr" (anything else reads as "auto"). */
[[nodiscard]] juce::String languageSetting();

/** The language of the user's system, from LANGUAGE, LC_ALL, LC_MESSAGES and LANG. */
[[nodiscard]] int systemLanguage();

/** The index of a language code or tag ("de", "es-MX", "fr_CA.UTF-8"); anything else is English. */
[[nodiscard]] int languageIndex (const juce::String& codeOrTag);

/** "Deutsch", "English", "Español", "Français"; any other index gives "English". */
[[nodiscard]] juce::String languageName (int index);

/** "de", "en", "es", "fr"; any other index gives "en". */
[[nodiscard]] juce::String languageCode (int index);

/** Stores the setting ("auto" or a code) in the shared settings, switches this process at once
    (the framework's own texts too, see FrameworkTexts.h) and announces the change through
    broadcaster(). False when the settings could not be written: the language then holds for
    this run only. Message thread. */
bool setLanguage (const juce::String& setting);

/** The process-wide notifier of a language change: every open editor listens to it. */
[[nodiscard]] juce::ChangeBroadcaster& broadcaster();

/** The number of rows of the translation table and one of its cells (row 0-based, column =
    language index); for tests and tools. */
[[nodiscard]] int tableSize() noexcept;
[[nodiscard]] const char* tableCell (int row, int language) noexcept;
} // namespace i18n
