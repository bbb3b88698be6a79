#include "services/TranslationTable.h"

namespace i18n
{
// clang-format off
const TranslationRow translationRows[] = {
    { { "Verstärker", "Amp", "Amplificador", "Ampli" } },
    { { "Geladen: {0}", "Loaded: {0}", "Cargado: {0}", "Chargé : {0}" } },
};
// clang-format on

const std::size_t numTranslationRows = sizeof (translationRows) / sizeof (translationRows[0]);
} // namespace i18n
