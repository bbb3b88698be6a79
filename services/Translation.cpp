#include "services/Translation.h"

#include "services/FrameworkTexts.h"
#include "services/SharedSettings.h"
#include "services/TranslationTable.h"
#include "services/UntrustedText.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace i18n
{
namespace
{
using LookupMap = std::unordered_map<std::string_view, const TranslationRow*>;

/** Built once, on the first lookup, from all rows in table order; only read afterwards.
        The keys view the table's own texts, so nothing is copied. */
const LookupMap& table()
{
    static const LookupMap map = []
    {
        LookupMap m;
        m.reserve (numTranslationRows);

        for (std::size_t i = 0; i < numTranslationRows; ++i)
            m[translationRows[i].cells[0]] = &translationRows[i];

        return m;
    }();

    return map;
}

std::atomic<int> cachedLanguage { -1 };

class Broadcaster : public juce::ChangeBroadcaster
{
public:
    ~Broadcaster() override = default;
};

juce::String environmentValue (const char* name)
{
    // A value that is no well-formed text names no language: it counts as unset.
    const char* value = std::getenv (name);
    return value != nullptr && isValidUtf8 (value, std::strlen (value)) ? juce::String::fromUTF8 (value) : juce::String();
}

/** The language part of a POSIX locale name ("de_AT.UTF-8@euro" gives "de"); empty for
        the neutral locales "C" and "POSIX". */
juce::String languageOfLocale (const juce::String& locale)
{
    auto language = locale.upToFirstOccurrenceOf ("_", false, false)
                        .upToFirstOccurrenceOf (".", false, false)
                        .upToFirstOccurrenceOf ("@", false, false)
                        .trim();

    if (language == "C" || language == "POSIX")
        return {};

    return language;
}

juce::String lookUp (const char* key, int language)
{
    if (key == nullptr)
        return {};

    const auto& map = table();
    auto found = map.find (std::string_view (key));

    if (found == map.end())
        return juce::String::fromUTF8 (key);

    const int column = (language >= 1 && language <= 3) ? language : 0;
    const char* cell = found->second->cells[column];

    if (cell == nullptr || *cell == 0)
        cell = found->second->cells[0];

    return juce::String::fromUTF8 (cell);
}
} // namespace

juce::String tr (const char* germanUtf8)
{
    return lookUp (germanUtf8, currentLanguage());
}

juce::String tr (const juce::String& german)
{
    return lookUp (german.toRawUTF8(), currentLanguage());
}

juce::String trIn (const char* germanUtf8, int language)
{
    return lookUp (germanUtf8, language);
}

juce::String trFormat (const char* germanUtf8, const juce::StringArray& arguments)
{
    auto text = tr (germanUtf8);

    for (int i = 0; i < arguments.size(); ++i)
        text = text.replace ("{" + juce::String (i) + "}", arguments[i]);

    return text;
}

int currentLanguage()
{
    if (const int cached = cachedLanguage.load(); cached >= 0)
        return cached;

    const auto setting = languageSetting();
    const int index = setting == "auto" ? systemLanguage() : languageIndex (setting);

    // The framework's dialogs follow from the moment the language is known.
    if (cachedLanguage.exchange (index) != index)
        installFrameworkTranslations (index);

    return index;
}

juce::String languageSetting()
{
    const auto value = openSettings()->getValue ("language", "auto");

    for (auto* code : { "de", "en", "es", "fr" })
        if (value == code)
            return value;

    return "auto";
}

int systemLanguage()
{
    // LANGUAGE is a colon-separated list of preferences; the first entry counts.
    for (auto* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        auto value = environmentValue (name).upToFirstOccurrenceOf (":", false, false).trim();

        if (value.isEmpty())
            continue;

        auto language = languageOfLocale (value);
        return languageIndex (language.isNotEmpty() ? language : juce::String ("en"));
    }

    return languageIndex ("en");
}

int languageIndex (const juce::String& codeOrTag)
{
    const auto code = codeOrTag.substring (0, 2).toLowerCase();

    if (code == "de")
        return 0;
    if (code == "es")
        return 2;
    if (code == "fr")
        return 3;

    return 1;
}

juce::String languageName (int index)
{
    switch (index)
    {
        case 0:
            return "Deutsch";
        case 2:
            return juce::String::fromUTF8 ("Español");
        case 3:
            return juce::String::fromUTF8 ("Français");
        default:
            return "English";
    }
}

juce::String languageCode (int index)
{
    switch (index)
    {
        case 0:
            return "de";
        case 2:
            return "es";
        case 3:
            return "fr";
        default:
            return "en";
    }
}

bool setLanguage (const juce::String& setting)
{
    auto settings = openSettings();
    settings->setValue ("language", setting);
    const bool saved = settings->saveIfNeeded();

    const int index = setting == "auto" ? systemLanguage() : languageIndex (setting);
    cachedLanguage.store (index);
    installFrameworkTranslations (index);
    broadcaster().sendChangeMessage();
    return saved;
}

juce::ChangeBroadcaster& broadcaster()
{
    static Broadcaster instance;
    return instance;
}

int tableSize() noexcept
{
    return (int) numTranslationRows;
}

const char* tableCell (int row, int language) noexcept
{
    if (row < 0 || row >= (int) numTranslationRows || language < 0 || language > 3)
        return nullptr;

    return translationRows[row].cells[language];
}
} // namespace i18n
