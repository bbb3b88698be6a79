#include "services/Translation.h"

#include "services/FrameworkTexts.h"
#include "services/SharedSettings.h"
#include "services/TranslationTable.h"
#include "services/UntrustedText.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// The language this process shows and the setting it follows ("auto" as 4, a language as its
// index); -1 until worked out from the stored setting or set by setLanguage().
std::atomic<int> cachedLanguage { -1 };
std::atomic<int> cachedSetting { -1 };
std::mutex cacheMutex; // held while both are set
constexpr int automatic = 4;

/** A setting as it is kept: the index of "de", "en", "es" or "fr" (exactly so), else "auto". */
int settingIndex (const juce::String& setting)
{
    for (int language = 0; language < 4; ++language)
        if (setting == languageCode (language))
            return language;

    return automatic;
}

/** The stored setting: "auto", "de", "en", "es" or "fr" (anything else reads as "auto"). */
juce::String storedLanguageSetting()
{
    const int setting = settingIndex (openSettings()->getValue ("language", "auto"));
    return setting == automatic ? juce::String ("auto") : languageCode (setting);
}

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

    // Read before the lock: reading the settings may translate on another thread.
    const auto setting = storedLanguageSetting();
    const int index = setting == "auto" ? systemLanguage() : languageIndex (setting);

    const std::lock_guard<std::mutex> held (cacheMutex);

    // A setLanguage() or another first lookup that came meanwhile stands.
    if (cachedSetting.load() < 0)
    {
        cachedLanguage.store (index);
        cachedSetting.store (settingIndex (setting));

        // The framework's dialogs follow from the moment the language is known.
        installFrameworkTranslations (index);
    }

    return cachedLanguage.load();
}

juce::String languageSetting()
{
    if (cachedSetting.load() < 0)
        (void) currentLanguage();

    const int setting = cachedSetting.load();
    return setting == automatic ? juce::String ("auto") : languageCode (setting);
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

void setLanguage (const juce::String& setting, std::function<void (const SettingsOutcome&)> report)
{
    saveSetting ("language", setting, std::move (report));

    const int index = setting == "auto" ? systemLanguage() : languageIndex (setting);

    {
        const std::lock_guard<std::mutex> held (cacheMutex);
        cachedLanguage.store (index);
        cachedSetting.store (settingIndex (setting));
        installFrameworkTranslations (index);
    }

    broadcaster().sendChangeMessage();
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
