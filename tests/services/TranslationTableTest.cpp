/*
 * Checks the built-in translation table, read through i18n::tableCell and i18n::tableSize, and the
 * lookups i18n::tr and i18n::trFormat that answer from it. Each row holds one cell per language in
 * the column order de, en, es, fr, and column 0 is the German text that serves as the key. The
 * local helpers check UTF-8, pull out braced parts, count substrings and split lines with plain
 * standard-library code, so the table's bytes are judged without going through the lookup under
 * test. Tests that call tr first pick a language with setLanguage, because i18n keeps the chosen
 * language between calls.
 */
#include "services/Translation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Column count of the table; tableCell returns nullptr for a column equal to this, as the first
// test checks.
constexpr int numLanguages = 4;
// Must equal i18n::tableSize(); a row added or removed also moves the fixed row numbers used below
// (114, 136, 269, 414, and the last row).
constexpr int numRows = 488;
// Index in this array is the column index: setLanguage (languageCodes[i]) must make
// currentLanguage() return i.
constexpr const char* languageCodes[numLanguages] = { "de", "en", "es", "fr" };

// Decodes the literal's bytes as UTF-8, so expected juce::String values hold code points and not
// one character per byte.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A null cell (row or column out of range) becomes an empty view, so callers can test emptiness or
// compare without a null check.
std::string_view cellText (int row, int language)
{
    const char* cell = i18n::tableCell (row, language);
    return cell != nullptr ? std::string_view (cell) : std::string_view();
}

/** Strict UTF-8, checked without JUCE: shortest form only, no surrogates, nothing above U+10FFFF. */
bool isValidUtf8 (std::string_view text)
{
    // The index moves by a whole sequence each turn, not by one byte.
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = (unsigned char) text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // 0x80-0xc1 never lead (continuations, overlong pairs), 0xf5 and up would pass U+10FFFF.
        if (lead < 0xc2 || lead > 0xf4)
            return false;

        // Indexed by sequence length: a decoded value below the entry was encodable in fewer
        // bytes, so it is overlong, e.g. 0xe0 0x80 0x80 decodes to 0, below 0x800.
        constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        const std::size_t length = lead >= 0xf0 ? 4 : (lead >= 0xe0 ? 3 : 2);
        // Keeps only the lead byte's payload bits: 0x7f >> 2 = 0x1f for two bytes, 0x0f for three,
        // 0x07 for four; e.g. lead 0xc3 gives 0x03.
        char32_t codePoint = lead & (0x7fu >> length);

        // A sequence cut off by the end of the text is refused before any byte past the end is
        // read.
        if (i + length > text.size())
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) text[i + k];

            // Every following byte must have the form 10xxxxxx.
            if ((next & 0xc0) != 0x80)
                return false;

            // Appends six payload bits: 0xc3 0xa4 gives (0x03 << 6) | 0x24 = 0xe4.
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // Rejects overlong forms, values above U+10FFFF and the surrogate range in one test.
        if (codePoint < smallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}

/** Everything from each "{" up to its "}" (or to the end, for a brace left open). */
std::multiset<std::string> bracedParts (std::string_view text)
{
    std::multiset<std::string> parts;

    // The next search starts just after the last "{", so a "{" inside an open part starts a part
    // of its own: "{a{0}" yields "{a{0}" and "{0}".
    for (auto open = text.find ('{'); open != std::string_view::npos; open = text.find ('{', open + 1))
    {
        const auto close = text.find ('}', open);
        // With no closing brace the length is npos, which substr takes as "to the end"; the
        // multiset keeps duplicates, so "{0} / {0}" yields two parts.
        parts.insert (std::string (text.substr (open, close == std::string_view::npos ? close : close - open + 1)));
    }

    return parts;
}

// True only for "{", one or more digits, "}": in "{12}" the first non-digit from index 1 is at 3,
// the last index; "{}" is too short and "{1a}" stops at 2.
bool isMarker (const std::string& part)
{
    return part.size() >= 3 && part.front() == '{' && part.back() == '}'
           && part.find_first_not_of ("0123456789", 1) == part.size() - 1;
}

// Counts non-overlapping matches, as each search resumes after the previous match: three blanks
// hold "  " once.
std::size_t occurrences (std::string_view text, std::string_view what)
{
    std::size_t count = 0;

    for (auto at = text.find (what); at != std::string_view::npos; at = text.find (what, at + what.size()))
        ++count;

    return count;
}

// The piece after the last line feed is always added, so n line feeds give n + 1 lines, a trailing
// line feed gives a final empty line and empty text gives one empty line.
std::vector<std::string> linesOf (std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;

    for (auto end = text.find ('\n'); end != std::string_view::npos; end = text.find ('\n', start))
    {
        lines.emplace_back (text.substr (start, end - start));
        start = end + 1;
    }

    lines.emplace_back (text.substr (start));
    return lines;
}

TEST (TranslationTable, EveryRowOnceWithEveryCellFilled)
{
    // ASSERT stops the test here, so the loops below never ask for rows the table lacks.
    ASSERT_EQ (i18n::tableSize(), numRows);

    std::set<std::string_view> keys;

    for (int row = 0; row < numRows; ++row)
    {
        for (int language = 0; language < numLanguages; ++language)
            EXPECT_FALSE (cellText (row, language).empty()) << "row " << row + 1 << ", column " << language;

        // Only keys go into the set; a set size of numRows below proves no key appears twice.
        keys.insert (cellText (row, 0));
    }

    EXPECT_EQ (keys.size(), (std::size_t) numRows);
    // Spot checks of the first, the 415th and the last row pin the row order, not just the count.
    EXPECT_EQ (cellText (0, 0), "Verstärker");
    EXPECT_EQ (cellText (414, 0), "Lautstärke des Halls, das trockene Signal bleibt gleich");
    EXPECT_EQ (cellText (numRows - 1, 0), "{0} GB");
    // Out-of-range row and out-of-range column both give nullptr rather than some other row's
    // text.
    EXPECT_EQ (i18n::tableCell (numRows, 0), nullptr);
    EXPECT_EQ (i18n::tableCell (0, numLanguages), nullptr);
}

// Valid UTF-8; no blank at either end, no control character but the line feed; a translation
// has as many line feeds and double blanks as its key; "…" always follows a blank, and French
// puts a blank before ":".
TEST (TranslationTable, EveryCellIsWellFormedUtf8)
{
    for (int row = 0; row < numRows; ++row)
    {
        const auto key = cellText (row, 0);

        for (int language = 0; language < numLanguages; ++language)
        {
            const auto cell = cellText (row, language);
            // Attaches row, column and text to every failure inside this iteration.
            SCOPED_TRACE ("row " + std::to_string (row + 1) + ", column " + std::to_string (language) + ": " + std::string (cell));

            EXPECT_TRUE (isValidUtf8 (cell));
            // ASSERT, because front() and back() below must not be called on an empty view.
            ASSERT_FALSE (cell.empty());
            EXPECT_NE (cell.front(), ' ');
            EXPECT_NE (cell.back(), ' ');

            // Bytes of 0x80 and up belong to multi-byte characters and pass; any byte below 0x20
            // except the line feed fails, e.g. a tab.
            for (auto c : cell)
                EXPECT_TRUE ((unsigned char) c >= 0x20 || c == '\n');

            // For column 0 the cell is the key, so these two checks only bind the translations.
            EXPECT_EQ (occurrences (cell, "\n"), occurrences (key, "\n"));
            EXPECT_EQ (occurrences (cell, "  "), occurrences (key, "  "));
            // Equal counts mean every "…" is preceded by a blank.
            EXPECT_EQ (occurrences (cell, "…"), occurrences (cell, " …"));

            // French sets a blank before a colon; it is a non-breaking one, as before ";", "?",
            // "!" and "»" and after "«", so that no line of a wrapped text starts with the sign.
            if (language == 3)
            {
                // Every colon in a French cell must directly follow U+00A0.
                EXPECT_EQ (occurrences (cell, ":"), occurrences (cell, "\u00a0:"));
                for (const auto* sign : { " :", " ;", " ?", " !", " »", "« " })
                    EXPECT_EQ (occurrences (cell, sign), 0u) << sign;
            }
        }
    }
}

TEST (TranslationTable, TranslationsKeepExactlyTheirKeysPlaceholders)
{
    // Counts rows whose key has at least one marker.
    int rowsWithPlaceholders = 0;

    for (int row = 0; row < numRows; ++row)
    {
        const auto key = cellText (row, 0);
        const auto keyParts = bracedParts (key);
        // Distinct markers only: a translation may repeat or reorder them but must have exactly
        // these.
        const std::set<std::string> keyMarkers (keyParts.begin(), keyParts.end());

        // Every braced part of a key must be a numbered marker; "{name}" or an unclosed "{" fails
        // here.
        for (const auto& part : keyParts)
            EXPECT_TRUE (isMarker (part)) << "row " << row + 1 << ": " << part;

        rowsWithPlaceholders += keyMarkers.empty() ? 0 : 1;

        // Starts at 1 because column 0 is the key itself.
        for (int language = 1; language < numLanguages; ++language)
        {
            const auto cell = cellText (row, language);
            const auto parts = bracedParts (cell);
            SCOPED_TRACE ("row " + std::to_string (row + 1) + ", column " + std::to_string (language) + ": " + std::string (cell));

            EXPECT_EQ (std::set<std::string> (parts.begin(), parts.end()), keyMarkers);
            // A "}" outside any braced part raises the count above the parts: "a} {0}" has two "}"
            // but one part.
            EXPECT_EQ (occurrences (cell, "}"), parts.size());
        }
    }

    // Makes sure the checks above ran on a sizeable set of rows with markers rather than passing
    // on none.
    EXPECT_GE (rowsWithPlaceholders, 50);
}

TEST (TranslationTable, EveryKeyIsFoundInEveryLanguage)
{
    for (int language = 0; language < numLanguages; ++language)
    {
        i18n::setLanguage (languageCodes[language]);
        // ASSERT, since every expected cell below is read by this index.
        ASSERT_EQ (i18n::currentLanguage(), language);

        for (int row = 0; row < numRows; ++row)
        {
            const char* key = i18n::tableCell (row, 0);
            const auto expected = utf8 (i18n::tableCell (row, language));
            EXPECT_EQ (i18n::tr (key), expected) << languageCodes[language] << ", row " << row + 1;
            // The juce::String overload must find the same row as the char pointer overload.
            EXPECT_EQ (i18n::tr (utf8 (key)), expected) << languageCodes[language] << ", row " << row + 1;
        }
    }
}

TEST (TranslationTable, ShortcutHelpKeepsItsLinesAndDoubleBlanks)
{
    const char* key = "↑ ↓  vorige/nächste Datei im Ordner des gewählten Blocks\n"
                      "← →  anderen Block wählen\n"
                      "Leertaste  Block ein/aus\n"
                      "T  Stimmgerät, Esc schließt es\n"
                      "\n"
                      "Regler: Mausrad und Ziehen, Doppelklick setzt zurück.";
    // Ties the literal to row 114; if the row moves, the index has to follow.
    ASSERT_EQ (cellText (114, 0), key);

    for (int language = 0; language < numLanguages; ++language)
    {
        i18n::setLanguage (languageCodes[language]);
        const auto text = i18n::tr (key);
        // Six lines: four key lines, an empty line, and the line about knobs.
        const auto lines = linesOf (text.toStdString());
        SCOPED_TRACE (languageCodes[language]);

        ASSERT_EQ (lines.size(), 6u);
        // rfind with position 0 can only match at the start, so this is a starts-with check.
        EXPECT_EQ (lines[0].rfind ("↑ ↓  ", 0), 0u);
        EXPECT_EQ (lines[1].rfind ("← →  ", 0), 0u);
        EXPECT_EQ (lines[3].rfind ("T  ", 0), 0u);
        EXPECT_TRUE (lines[4].empty());
        EXPECT_FALSE (lines[5].empty());

        // For "Space  block on/off" the gap is at 5 and the text after it starts at 7.
        for (int i = 0; i < 4; ++i)
        {
            // The key's name, two blanks, then what it does.
            const auto gap = lines[(std::size_t) i].find ("  ");
            ASSERT_NE (gap, std::string::npos) << lines[(std::size_t) i];
            EXPECT_GT (gap, 0u);
            // Searching again from gap + 1 also catches a third blank directly after the two.
            EXPECT_EQ (lines[(std::size_t) i].find ("  ", gap + 1), std::string::npos);
            EXPECT_NE (lines[(std::size_t) i][gap + 2], ' ');
        }
    }

    // Besides the layout, the English text is pinned in full.
    i18n::setLanguage ("en");
    EXPECT_EQ (i18n::tr (key), utf8 ("↑ ↓  previous/next file in the selected block's folder\n"
                                     "← →  select another block\n"
                                     "Space  block on/off\n"
                                     "T  tuner, Esc closes it\n"
                                     "\n"
                                     "Knobs: mouse wheel and drag, double-click resets."));
}

TEST (TranslationTable, UmlautDashAndEllipsisComeBackIntact)
{
    i18n::setLanguage ("de");
    const auto loading = i18n::tr ("Lädt …");
    EXPECT_EQ (loading, utf8 ("Lädt …"));
    // Length counts code points, six here, so the multi-byte characters came back as single
    // characters at indexes 1 and 5.
    ASSERT_EQ (loading.length(), 6);
    EXPECT_EQ (loading[1], (juce::juce_wchar) 0xe4);
    EXPECT_EQ (loading[4], (juce::juce_wchar) ' ');
    EXPECT_EQ (loading[5], (juce::juce_wchar) 0x2026);

    const char* catalogueOpen = "Der Katalog ist im Browser geöffnet – dort ein Capture wählen …";
    // In German the key comes back unchanged, dash and ellipsis included.
    EXPECT_EQ (i18n::tr (catalogueOpen), utf8 (catalogueOpen));

    i18n::setLanguage ("en");
    EXPECT_EQ (i18n::tr ("Lädt …"), "Loading " + juce::String::charToString (0x2026));
    EXPECT_EQ (i18n::tr (catalogueOpen), utf8 ("The catalog is open in your browser – choose a capture there …"));
    EXPECT_EQ (i18n::tr ("E♭-Standard (½ Ton tiefer)"), utf8 ("E♭ Standard (½ step down)"));
}

// One expected text per column in languageCodes order; cells[0] is the key given to tr.
struct GivenRow
{
    const char* cells[numLanguages];
};

TEST (TranslationTable, GivenRowsInEveryLanguage)
{
    // French sets a non-breaking blank before the colon.
    const GivenRow rows[] = {
        { { "Geladen: {0}", "Loaded: {0}", "Cargado: {0}", "Chargé\u00a0: {0}" } },
        { { "Keine gültige .nam-Datei ({0})", "Not a valid .nam file ({0})", "No es un archivo .nam válido ({0})", "Fichier .nam non valide ({0})" } },
        { { "Lade {0} von TONE3000 …", "Downloading {0} from TONE3000 …", "Descargando {0} de TONE3000 …", "Téléchargement de {0} depuis TONE3000 …" } },
        { { "Geladen: {0} – {1} (von {2})", "Loaded: {0} – {1} (by {2})", "Cargado: {0} – {1} (de {2})", "Chargé\u00a0: {0} – {1} (par {2})" } },
        { { "{0}. Saite", "string {0}", "cuerda {0}", "corde {0}" } },
        { { "Version {0} · Prototyp", "Version {0} · prototype", "Versión {0} · prototipo", "Version {0} · prototype" } },
        { { "Velmira Soft im Netz", "Velmira Soft on the web", "Velmira Soft en la web", "Velmira Soft sur le web" } },
        { { "NAM KRAGMOOR", "NAM KRAGMOOR", "NAM KRAGMOOR", "NAM KRAGMOOR" } },
    };

    for (int language = 0; language < numLanguages; ++language)
    {
        i18n::setLanguage (languageCodes[language]);

        for (const auto& row : rows)
            EXPECT_EQ (i18n::tr (row.cells[0]), utf8 (row.cells[language])) << languageCodes[language];
    }

    i18n::setLanguage ("es");
    // trFormat first translates the key to Spanish, then puts the arguments in for {0}, {1} and
    // {2}.
    EXPECT_EQ (i18n::trFormat ("Geladen: {0} – {1} (von {2})", { "Plexi", "Crunch", "Ana" }), utf8 ("Cargado: Plexi – Crunch (de Ana)"));
}

TEST (TranslationTable, TheNamesLeftUncountedReadAlikeWhereverTheyAreCounted)
{
    // "… and 2 more" of a shortened list says what the relinked files' line says.
    const char* const counts[] = { "{0} und {1} weitere", "{0} and {1} more", "{0} y {1} más", "{0} et {1} autres" };

    for (int language = 0; language < numLanguages; ++language)
    {
        i18n::setLanguage (languageCodes[language]);
        EXPECT_EQ (i18n::tr ("{0} und {1} weitere"), utf8 (counts[language])) << languageCodes[language];
        // The longer sentence must contain the same wording as the standalone phrase in each
        // language.
        EXPECT_TRUE (i18n::tr ("Neu verknüpft: {0} und {1} weitere aus demselben Ordner").contains (utf8 (counts[language]))) << languageCodes[language];
    }

    i18n::setLanguage ("fr");
    // The arguments fill the French text in marker order.
    EXPECT_EQ (i18n::trFormat ("{0} und {1} weitere", { "Lead.nam", "2" }), "Lead.nam et 2 autres");
}

TEST (TranslationTable, WebHostRowsEndWithTheBuildSetting)
{
    // KGM_T3K_WEB_HOST is a build setting spliced into the literals below by string literal
    // concatenation; it must not be empty.
    const std::string host = KGM_T3K_WEB_HOST;
    ASSERT_FALSE (host.empty());

    const char* credit = "Captures z. B. von TONE3000 (" KGM_T3K_WEB_HOST ").";
    const char* footer = "Captures und Bilder von TONE3000 – " KGM_T3K_WEB_HOST;
    // Rows 136 and 269 must end with the same host the tests were built with.
    EXPECT_EQ (cellText (136, 0), credit);
    EXPECT_EQ (cellText (269, 0), footer);

    // French sets a non-breaking blank before the colon.
    const GivenRow rows[] = {
        { { credit, "Captures e.g. from TONE3000 (" KGM_T3K_WEB_HOST ").", "Capturas p. ej. de TONE3000 (" KGM_T3K_WEB_HOST ").", "Captures p. ex. sur TONE3000 (" KGM_T3K_WEB_HOST ")." } },
        { { footer, "Captures and images from TONE3000 – " KGM_T3K_WEB_HOST, "Capturas e imágenes de TONE3000 – " KGM_T3K_WEB_HOST, "Captures et images de TONE3000 – " KGM_T3K_WEB_HOST } },
    };

    for (int language = 0; language < numLanguages; ++language)
    {
        i18n::setLanguage (languageCodes[language]);

        for (const auto& row : rows)
            EXPECT_EQ (i18n::tr (row.cells[0]), utf8 (row.cells[language])) << languageCodes[language];
    }
}
} // namespace
