#pragma once

#include <cstddef>

namespace i18n
{
/** One row of the translation table: German (the key), English, Spanish, French, in UTF-8. */
struct TranslationRow
{
    const char* cells[4];
};

/** The rows, in table order (defined in TranslationRows.cpp). */
extern const TranslationRow translationRows[];
extern const std::size_t numTranslationRows;
} // namespace i18n
