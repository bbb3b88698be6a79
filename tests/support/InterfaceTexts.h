#pragma once

#include "services/Translation.h"

namespace kgmtest
{
/** Every text of the translation table in the current interface language, for the text audit
    to tell a text cut short from a whole one. Message thread. */
inline juce::StringArray interfaceTexts()
{
    juce::StringArray texts;
    for (int row = 0; row < i18n::tableSize(); ++row)
        texts.add (juce::String::fromUTF8 (i18n::tableCell (row, i18n::currentLanguage())));
    return texts;
}
} // namespace kgmtest
