// juce::String reads a `const char*` as 8-bit text: a literal with bytes outside ASCII that
// becomes a String that way (its constructor, a first operand of +, an argument the callee takes
// as a String) turns "zu groß" into "zu groÃ\u009f". Such literals go through
// juce::String::fromUTF8, juce::CharPointer_UTF8 or i18n::tr. This scan of the program's and the
// tests' sources finds the forms in which a literal certainly becomes a String that way:
// - the argument of juce::String's or juce::StringArray's constructor, of a declaration of
//   either type, or of a call of `fail` (juce::Result::fail and the readers' own) or
//   `writeToLog`, whatever its position among the arguments;
// - the first operand of "+", where the literal holds text outside ASCII as it is (bytes
//   spelled out as escapes are test data, where "+" is mostly std::string's).
// A literal handed to any other function or table is not judged here: it is the callee's to
// read it as UTF-8 (i18n::tr, tables of `const char*` keys).

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
bool isIdentifierCharacter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/** A string literal (or adjacent ones) of the source: where it starts and ends. */
struct Literal
{
    std::size_t start = 0;
    std::size_t end = 0;
    bool outsideAscii = false; ///< a byte outside ASCII, as it is or through an escape
    bool textOutsideAscii = false; ///< a byte outside ASCII as it is: text in a language, not bytes spelled out
};

/** The source with comments blanked out (line ends kept), and its narrow string literals that
    a String may be made from (no L, u or U prefix). */
struct ScannedSource
{
    std::string code;
    std::vector<Literal> literals;
};

/** Whether the escape sequence at `text[i]` (after the backslash) gives a byte outside ASCII. */
bool escapeIsOutsideAscii (const std::string& text, std::size_t i) noexcept
{
    if (text[i] == 'x')
        return std::strtoul (text.substr (i + 1, 2).c_str(), nullptr, 16) >= 0x80 && i + 1 < text.size() && std::isxdigit ((unsigned char) text[i + 1]);

    if (text[i] >= '0' && text[i] <= '7')
        return std::strtoul (text.substr (i, 3).c_str(), nullptr, 8) >= 0200;

    // A universal character name: UTF-8 in a narrow literal.
    if (text[i] == 'u' || text[i] == 'U')
        return std::strtoul (text.substr (i + 1, text[i] == 'u' ? 4 : 8).c_str(), nullptr, 16) >= 0x80;

    return false;
}

ScannedSource scan (const std::string& source)
{
    ScannedSource scanned { source, {} };
    auto& code = scanned.code;
    const auto size = code.size();

    for (std::size_t i = 0; i < size;)
    {
        if (code.compare (i, 2, "//") == 0)
        {
            for (; i < size && code[i] != '\n'; ++i)
                code[i] = ' ';
        }
        else if (code.compare (i, 2, "/*") == 0)
        {
            const auto end = std::min (size, code.find ("*/", i + 2) == std::string::npos ? size : code.find ("*/", i + 2) + 2);

            for (; i < end; ++i)
                code[i] = code[i] == '\n' ? '\n' : ' ';
        }
        else if (code[i] == '\'')
        {
            for (++i; i < size && code[i] != '\''; ++i)
                if (code[i] == '\\')
                    ++i;

            ++i;
        }
        else if (code[i] == '"')
        {
            // The prefix before the quote: R, u8, u8R, L, u, U...
            auto prefixStart = i;
            while (prefixStart > 0 && isIdentifierCharacter (code[prefixStart - 1]))
                --prefixStart;

            const auto prefix = code.substr (prefixStart, i - prefixStart);
            const bool raw = ! prefix.empty() && prefix.back() == 'R';
            const bool narrow = prefix.empty() || prefix == "R" || prefix == "u8" || prefix == "u8R";
            Literal literal { prefixStart, 0, false, false };

            if (raw)
            {
                const auto open = code.find ('(', i);
                const auto closing = ")" + code.substr (i + 1, open - i - 1) + "\"";
                const auto end = code.find (closing, open);
                literal.end = end == std::string::npos ? size : end + closing.size();

                for (auto j = open; j < literal.end; ++j)
                    literal.textOutsideAscii = literal.textOutsideAscii || (unsigned char) code[j] >= 0x80;

                literal.outsideAscii = literal.textOutsideAscii;
            }
            else
            {
                auto j = i + 1;

                for (; j < size && code[j] != '"' && code[j] != '\n'; ++j)
                {
                    if (code[j] == '\\')
                        literal.outsideAscii = literal.outsideAscii || escapeIsOutsideAscii (code, ++j);
                    else
                        literal.textOutsideAscii = literal.textOutsideAscii || (unsigned char) code[j] >= 0x80;
                }

                literal.outsideAscii = literal.outsideAscii || literal.textOutsideAscii;

                literal.end = j + 1;
            }

            i = literal.end;

            if (! narrow)
                continue;

            // Adjacent literals are one.
            auto& literals = scanned.literals;
            const auto between = literals.empty() ? std::string ("x") : code.substr (literals.back().end, literal.start - literals.back().end);

            if (! literals.empty() && std::all_of (between.begin(), between.end(), isBlank))
            {
                literals.back().end = literal.end;
                literals.back().outsideAscii = literals.back().outsideAscii || literal.outsideAscii;
                literals.back().textOutsideAscii = literals.back().textOutsideAscii || literal.textOutsideAscii;
            }
            else
            {
                literals.push_back (literal);
            }
        }
        else
        {
            ++i;
        }
    }

    return scanned;
}

/** The identifier that ends just before `end` (blanks, "::" and "&" skipped before it), and
    where it starts. */
std::string identifierBefore (const std::string& code, std::size_t end, std::size_t& start)
{
    while (end > 0 && (isBlank (code[end - 1]) || code[end - 1] == '&'))
        --end;

    start = end;

    while (start > 0 && isIdentifierCharacter (code[start - 1]))
        --start;

    return code.substr (start, end - start);
}

/** Where the bracket that encloses `position` opens; npos at a statement's end. */
std::size_t enclosingBracket (const std::string& code, std::size_t position)
{
    int depth = 0;

    for (auto i = position; i > 0; --i)
    {
        const auto c = code[i - 1];

        if (c == ')' || c == '}' || c == ']')
            ++depth;
        else if ((c == '(' || c == '{' || c == '[') && depth-- == 0)
            return i - 1;
        else if (c == ';' && depth == 0)
            return std::string::npos;
    }

    return std::string::npos;
}

bool makesAString (const std::string& name)
{
    return name == "String" || name == "StringArray" || name == "fail" || name == "writeToLog";
}

/** The last character before `position` that is no blank; ';' at the start. */
char lastCharacterBefore (const std::string& code, std::size_t position) noexcept
{
    while (position > 0 && isBlank (code[position - 1]))
        --position;

    return position > 0 ? code[position - 1] : ';';
}

/** Why the literal certainly becomes a String read as 8-bit text, or empty. */
std::string fault (const std::string& code, const Literal& literal)
{
    auto after = literal.end;
    while (after < code.size() && isBlank (code[after]))
        ++after;

    const auto next = after < code.size() ? code[after] : ';';
    const auto previous = lastCharacterBefore (code, literal.start);
    std::size_t wordStart = 0;
    const auto wordBefore = identifierBefore (code, literal.start, wordStart);
    const bool startsAnExpression = std::string ("(,={?:;").find (previous) != std::string::npos || wordBefore == "return";

    // The first operand of "+", of text: bytes spelled out as escapes are the operand of a
    // std::string's "+" here.
    if (literal.textOutsideAscii && next == '+' && code.compare (after, 2, "+=") != 0 && startsAnExpression)
        return "the first operand of +";

    // Declared as a String: `juce::String name = "..."`.
    if (previous == '=' && std::string ("=!<>").find (lastCharacterBefore (code, code.rfind ('=', literal.start))) == std::string::npos)
    {
        std::size_t start = 0;
        identifierBefore (code, code.rfind ('=', literal.start), start);

        if (makesAString (identifierBefore (code, start, start)))
            return "declared as a String";
    }

    // A whole argument of a String's construction or declaration, or of such a call.
    if (std::string ("(,{").find (previous) == std::string::npos || std::string ("),}").find (next) == std::string::npos)
        return {};

    for (auto bracket = enclosingBracket (code, literal.start); bracket != std::string::npos; bracket = enclosingBracket (code, bracket))
    {
        std::size_t start = 0;
        const auto name = identifierBefore (code, bracket, start);

        if (makesAString (name))
            return "an argument of " + name;

        // `juce::StringArray names { ... }`, `juce::String name (...)`
        if (! name.empty() && makesAString (identifierBefore (code, start, start)))
            return "declared as a String";

        // Only a list of braces that is itself an argument, as in `StringArray ({ ... })`,
        // looks further out.
        if (code[bracket] != '{' || ! name.empty() || std::string ("(,{").find (lastCharacterBefore (code, bracket)) == std::string::npos)
            break;
    }

    return {};
}

/** Each literal outside ASCII that becomes a String as 8-bit text: "line: why". */
std::vector<std::string> faults (const std::string& source)
{
    const auto scanned = scan (source);
    std::vector<std::string> found;

    for (const auto& literal : scanned.literals)
    {
        if (! literal.outsideAscii)
            continue;

        if (const auto why = fault (scanned.code, literal); ! why.empty())
        {
            const auto line = 1 + std::count (scanned.code.begin(), scanned.code.begin() + (std::ptrdiff_t) literal.start, '\n');
            found.push_back (std::to_string (line) + ": " + why);
        }
    }

    return found;
}

// The scan finds the forms it names and leaves the right ones alone.
TEST (SourceLiterals, TheScanTellsTheFormsThatReadUtf8AsEightBitText)
{
    const struct
    {
        const char* code;
        bool faulty;
    } cases[] = {
        { "return juce::Result::fail (\"zu gro\xc3\x9f\");", true },
        { "return fail (\"zu viele Eintr\xc3\xa4ge\");", true },
        { "juce::Logger::writeToLog (\"Datei \" + name + \" gel\xc3\xb6scht\");", false },
        { "juce::Logger::writeToLog (\"gel\xc3\xb6scht: \" + name);", true },
        { "const juce::String text (\"\xc3\xa4\");", true },
        { "const juce::String tone = R\"({\"a\": \"J\xc3\xb6rg\"})\";", true },
        { "juce::StringArray names { \"a\", \"\xc3\x84rger.nam\" };", true },
        { "auto names = juce::StringArray ({ \"a\",\n \"\xc3\x84rger\" });", true },
        { "x = juce::String (\"\\xc3\\xa4\");", true },
        { "x = juce::String (\"Fichier\\u00a0:\");", true },
        { "x = juce::String (\"\\u0041\\101\\x41\");", false },
        { "const auto bytes = \"\\xef\\xbb\\xbf\" + withValue (\"x\");", false },
        { "auto s = \"\xc3\xa4\" + other;", true },
        { "return juce::Result::fail (juce::String::fromUTF8 (\"zu gro\xc3\x9f\"));", false },
        { "label.setText (i18n::tr (\"Gr\xc3\xb6\xc3\x9f" "e\"), juce::dontSendNotification);", false },
        { "const char* key = \"Gr\xc3\xb6\xc3\x9f" "e\";", false },
        { "EXPECT_EQ (text, \"\xc3\xa4\");", false },
        { "text += \"\xc3\xa4\";", false },
        { "const juce::String text (juce::CharPointer_UTF8 (\"\xc3\xa4\"));", false },
        { "// juce::String (\"\xc3\xa4\")\n/* fail (\"\xc3\xa4\") */ int x;", false },
        { "return fail (\"plain ASCII\");", false },
        { "const auto w = juce::String (L\"\xc3\xa4\");", false },
        { "if (name == \"\xc3\xa4\") return;", false },
        { "return \"\xc3\xa4\" + name;", true },
        { "const char* const labels[][2] = { { \"amp\", \"Verst\xc3\xa4rker\" } };", false },
        { "juce::String f()\n{\n    return i18n::tr (\"\xc3\xa4\");\n}", false },
    };

    for (const auto& [code, faulty] : cases)
        EXPECT_EQ (! faults (code).empty(), faulty) << code;
}

// No source of the program or its tests holds such a literal.
TEST (SourceLiterals, NoLiteralOutsideAsciiBecomesAStringAsEightBitText)
{
    const juce::File root (KGM_SOURCE_DIR);
    int filesScanned = 0;

    for (const auto* folder : { "app", "browser", "editor", "engine", "fuzz", "nam", "processor", "resources", "services", "tests", "tone3000" })
    {
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (folder), true, "*.cpp;*.h", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (entry.getFile().loadFileAsData (bytes));
            ++filesScanned;

            for (const auto& found : faults (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize())))
                ADD_FAILURE() << entry.getFile().getRelativePathFrom (root).toStdString() << ":" << found;
        }
    }

    EXPECT_GT (filesScanned, 100);
}
} // namespace
