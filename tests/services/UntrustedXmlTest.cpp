/*
 * Runs UntrustedXml's check, isAcceptable, read and parse over a table of documents, each with the
 * Refusal they must give. Each case runs on a detached thread with a time limit, so a reader that
 * never returns fails its case. Further tests compare accepted trees with what JUCE builds and
 * parses, and match the scan's count of text elements to what JUCE makes. Others decode long
 * attribute values full of references against a separate decoder, and check the byte limit and
 * reading from files. The table's bounds are those of a default-constructed Limits.
 */
#include "services/UntrustedXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace
{
using Refusal = UntrustedXml::Refusal;

// One row of xmlCases: refusal is what check and read must both give, and isAcceptable and parse
// must succeed exactly when it is none.
struct XmlCase
{
    const char* name;
    std::string bytes;
    Refusal refusal; ///< Refusal::none: accepted
};

constexpr auto accepted = Refusal::none;
constexpr auto malformed = Refusal::malformed;
constexpr auto tooComplex = Refusal::tooComplex;

// Writes depth opening tags, then as many closing ones: nested (2) gives <a><a></a></a>, and a
// depth of zero or less gives an empty string.
std::string nested (int depth, const std::string& name = "a")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<" + name + ">";
    for (int i = 0; i < depth; ++i)
        text += "</" + name + ">";
    return text;
}

// Joins count copies of piece; zero or less gives an empty string.
std::string repeated (const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Writes count attributes, each led by a space, with distinct names and values: attributes (2)
// gives a0="0" a1="1", each with a space before it.
std::string attributes (int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return text;
}

// Bounds come in pairs at and one past a default limit: 32 levels, 4096 elements with the root
// counted (the root plus 4095 children), 128 attributes on one element, and 256 bytes in a name.
// In the 16385-attribute row, 129 elements of 127 attributes and one of 2 give 16383 + 2, with no
// element over its own bound, so only the total is refused. A base64: refusal needs an attribute
// name that starts with exactly that lowercase prefix.
const XmlCase xmlCases[] = {
    { "written by JUCE", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kragmoor><PARAM id=\"pan\" value=\"0.5\"/><Chain eqVersion=\"2\"/></Kragmoor>", accepted },
    { "comments, instructions, CDATA, text and references", "<!-- c --><?pi x?><R a='1 &amp; &LT; &#65; &#x1F3B8;'>t &gt; <!-- - --><![CDATA[<not><markup>]]><E/></R >\n<!-- end --><?p?>\n", accepted },
    { "byte-order mark", "\xef\xbb\xbf<R/>", accepted },
    { "text ends at a zero byte", std::string ("<R/>\0<<<", 8), accepted },
    { "non-ASCII text and values", "<R v=\"Gr\xc3\xbc\xc3\x9f\x65\">\xe2\x80\x93</R>", accepted },
    { "32 levels", nested (32), accepted },
    { "33 levels", nested (33), tooComplex },
    { "100000 levels", nested (100000), tooComplex },
    { "ill-formed UTF-8 after the root tag", "<Kragmoor>\xf8", malformed },
    { "ill-formed UTF-8 in a value", "<R v=\"\xc0\xaf\"/>", malformed },
    { "empty", "", malformed },
    { "only a zero byte", std::string ("\0<R/>", 5), malformed },
    { "DOCTYPE", "<!DOCTYPE R [<!ENTITY e \"<a><a>\">]><R>&e;</R>", malformed },
    { "DOCTYPE inside", "<R><!DOCTYPE x></R>", malformed },
    { "unknown entity", "<R>&e;</R>", malformed },
    { "unknown entity hiding markup from a plain scan", "<R>&x <E v=\"; <a><a><a>\"/></R>", malformed },
    { "character reference to zero", "<R>&#0;</R>", malformed },
    { "character reference to a surrogate", "<R>&#xD800;</R>", malformed },
    { "character reference above U+10FFFF", "<R>&#x110000;</R>", malformed },
    { "character reference without digits", "<R>&#;</R>", malformed },
    { "character reference with a bad digit", "<R v=\"&#x\"/>", malformed },
    { "'<' in a value", "<R v=\"<E>\"/>", malformed },
    { "unquoted value", "<R v=1/>", malformed },
    { "attributes without white space between", "<R a=\"1\"b=\"2\"/>", malformed },
    { "comment inside a tag", "<R <!-- x --> a=\"1\"/>", malformed },
    { "processing instruction inside a tag", "<R a=\"1\" <?x y?> b=\"2\"/>", malformed },
    { "processing instruction inside an unclosed tag", "<R><P a=\"1\"<?x \" y\"?>\r\n</R>", malformed },
    { "processing instruction holding markup", "<?x <E a=\"1\"> ?><R><E/></R>", accepted },
    // JUCE steps back before an instruction inside an element to read the text after it, finds
    // none and tries again, for ever.
    { "processing instruction before text", "<Kragmoor><?p?>x</Kragmoor>", malformed },
    { "processing instruction between text", "<a>x<?p?>y</a>", malformed },
    { "processing instruction and comment before text", "<a><?p?><!--c-->x</a>", malformed },
    { "processing instruction before a reference", "<a><?p?>&amp;</a>", malformed },
    { "processing instruction and white space before text", "<a> <?p?> x</a>", malformed },
    { "processing instruction before an element", "<a><?p?><b/></a>", malformed },
    { "processing instruction before the close tag", "<a>x<?p?></a>", malformed },
    { "processing instruction before CDATA", "<a><?p?><![CDATA[x]]></a>", malformed },
    { "host state that hung", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kragmoor><?p?>x</Kragmoor>", malformed },
    { "comment before text", "<a><!--c-->x<!--d--> <b/>y</a>", accepted },
    { "repeated attribute", "<R a=\"1\" a=\"2\"/>", malformed },
    { "repeated attribute on an element with content", "<R><E b=\"1\" a='1' b='1'></E></R>", malformed },
    { "attributes that only start the same", "<R a=\"1\" ab=\"2\" b=\"3\" ba=\"4\"/>", accepted },
    { "tab in a value", "<R a=\"1\t2\"/>", malformed },
    { "line end in a value", "<R a=\"1\n2\"/>", malformed },
    { "carriage return in a value", "<R a='1\r2'/>", malformed },
    { "line ends as references in a value", "<R a=\"1&#9;&#10;&#13;2\"/>", accepted },
    { "white space after '<'", "< R/>", malformed },
    { "name starting with a digit", "<1R/>", malformed },
    { "non-ASCII name", "<R\xc3\xbc/>", malformed },
    { "mismatched close tag", "<R><E></F></R>", malformed },
    { "close tag that only starts the same", "<R><E></Ex></R>", malformed },
    { "unclosed root", "<R><E/>", malformed },
    { "unterminated comment", "<R><!-- x </R>", malformed },
    { "unterminated CDATA", "<R><![CDATA[ x </R>", malformed },
    { "unterminated value", "<R v=\"x/>", malformed },
    { "second root", "<R/><S/>", malformed },
    { "text after the root", "<R/>junk", malformed },
    { "text before the root", "junk<R/>", malformed },
    { "CDATA outside the root", "<![CDATA[x]]><R/>", malformed },
    { "4096 elements", "<R>" + repeated ("<E/>", 4095) + "</R>", accepted },
    { "4097 elements", "<R>" + repeated ("<E/>", 4096) + "</R>", tooComplex },
    { "128 attributes on one element", "<R" + attributes (128) + "/>", accepted },
    { "129 attributes on one element", "<R" + attributes (129) + "/>", tooComplex },
    { "16385 attributes in all", "<R>" + repeated ("<E" + attributes (127) + "/>", 129) + "<E a=\"1\" b=\"2\"/></R>", tooComplex },
    // JUCE makes a text element of each CDATA section and of each run of text between two
    // pieces of markup that holds more than white space; 4096 of them in all.
    { "4096 empty CDATA sections", "<R>" + repeated ("<![CDATA[]]>", 4096) + "</R>", accepted },
    { "4097 empty CDATA sections", "<R>" + repeated ("<![CDATA[]]>", 4097) + "</R>", tooComplex },
    { "text between CDATA sections, 4096 in all", "<R>" + repeated ("x<![CDATA[]]>", 2048) + "</R>", accepted },
    { "text between CDATA sections, 4097 in all", "<R>" + repeated ("x<![CDATA[]]>", 2048) + "x</R>", tooComplex },
    { "text between elements, 4096 in all", "<R>" + repeated ("x<E/>", 4095) + "x</R>", accepted },
    { "text between elements and CDATA sections, 4096 in all", "<R>" + repeated ("x<E/>", 2047) + repeated ("<![CDATA[]]>", 2048) + "x</R>", accepted },
    { "text between elements and CDATA sections, 4097 in all", "<R>" + repeated ("x<E/>", 2048) + repeated ("<![CDATA[]]>", 2048) + "x</R>", tooComplex },
    { "text in nested elements, 4097 in all", "<R>" + repeated ("<E>x<![CDATA[]]></E>", 2048) + "x</R>", tooComplex },
    { "white space between CDATA sections", "<R>" + repeated (" \r\n\t<![CDATA[]]>", 4096) + " </R>", accepted },
    { "white space between elements", "<R>" + repeated ("\n  <E/>", 4095) + "\n</R>", accepted },
    { "comments within one run of text", "<R>" + repeated ("x<!-- c -->", 5000) + "<![CDATA[]]></R>", accepted },
    { "comments between CDATA sections", "<R>" + repeated ("<!-- c --><![CDATA[]]>", 4096) + "</R>", accepted },
    // JUCE drops a run of white space it was given by reference; the scan counts it.
    { "referenced spaces between CDATA sections", "<R>" + repeated ("&#32;<![CDATA[]]>", 2049) + "</R>", tooComplex },
    { "name of 256 bytes", "<" + std::string (256, 'R') + "/>", accepted },
    { "name of 257 bytes", "<" + std::string (257, 'R') + "/>", tooComplex },
    { "attribute name of 256 bytes", "<R " + std::string (256, 'a') + "='1'/>", accepted },
    { "attribute name of 257 bytes", "<R " + std::string (257, 'a') + "='1'/>", tooComplex },
    // ValueTree::fromXml decodes the value of an attribute whose name begins with "base64:" as
    // binary data, allocating the byte count in front of the dot unchecked ("-1." threw
    // std::bad_alloc out of a host's call).
    { "attribute named base64:", "<Kragmoor><PARAM id=\"output\" value=\"-7.0\" base64:x=\"-1.\"/></Kragmoor>", Refusal::binaryAttribute },
    { "base64: attribute of a large count", "<Kragmoor><Chain eqVersion=\"2\"/><PARAM id=\"output\" base64:value=\"268435456.AAAA\"/></Kragmoor>", Refusal::binaryAttribute },
    { "attribute named base64: alone, deep inside", "<R><E><F a=\"1\" base64:=\"\"/></E></R>", Refusal::binaryAttribute },
    { "base64: in a value", "<R a=\"base64:-1.\"/>", accepted },
    { "base64: in text", "<R>base64:x=\"-1.\"</R>", accepted },
    { "element named base64:x", "<base64:x/>", accepted },
    { "attribute named BASE64:x", "<R BASE64:x=\"-1.\"/>", accepted },
    { "attribute named xbase64:", "<R xbase64:=\"-1.\"/>", accepted },
    { "attribute named base64", "<R base64=\"-1.\"/>", accepted },
};

// Empty fixture through which TEST_P draws each XmlCase from the table.
class UntrustedXmlTest : public ::testing::TestWithParam<XmlCase>
{
};

// gtest test names allow only letters, digits and underscores, so each case is named by its index;
// its readable name comes from SCOPED_TRACE.
INSTANTIATE_TEST_SUITE_P (Table, UntrustedXmlTest, ::testing::ValuesIn (xmlCases), [] (const auto& testInfo)
                          { return "case" + std::to_string (testInfo.index); });
} // namespace

// Each case runs on a thread of its own that the test waits for: a reader that loops fails the
// case instead of hanging the suite (the thread is left behind; each case runs in a process of
// its own).
TEST_P (UntrustedXmlTest, AcceptsOnlyTheStrictFormWithinTheLimits)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.name);

    // One answer from each of the four entry points, filled in on the reading thread.
    struct Answers
    {
        Refusal checked;
        bool acceptable;
        Refusal read;
        bool parsed;
    };

    // Shared by the test and the detached thread through a shared_ptr. The bytes and the promise
    // therefore stay alive if the test gives up after the timeout while the thread still reads.
    struct Reading
    {
        std::string bytes;
        std::promise<Answers> answers;
    };

    auto reading = std::make_shared<Reading>();
    reading->bytes = c.bytes;
    auto result = reading->answers.get_future();

    std::thread ([reading]
                 {
                     // Default bounds, the ones the table's rows are written against.
                     const UntrustedXml::Limits limits;
                     const auto& bytes = reading->bytes;
                     Answers answers {};
                     answers.checked = UntrustedXml::check (bytes.data(), bytes.size(), limits);
                     answers.acceptable = UntrustedXml::isAcceptable (bytes.data(), bytes.size(), limits);
                     const auto read = UntrustedXml::read (bytes.data(), bytes.size(), limits);
                     answers.read = read.refusal;
                     // parse runs only when read gave a document, so a refused case has parsed
                     // false. For an accepted case, both read and parse must produce a tree.
                     answers.parsed = read.document != nullptr && UntrustedXml::parse (bytes.data(), bytes.size(), limits) != nullptr;
                     reading->answers.set_value (answers); })
        .detach();

    // ASSERT ends the test before result.get(), which would otherwise block for as long as the
    // reader loops.
    ASSERT_EQ (result.wait_for (std::chrono::seconds (30)), std::future_status::ready) << "the reader does not return";
    const auto answers = result.get();
    EXPECT_EQ (answers.checked, c.refusal);
    EXPECT_EQ (answers.acceptable, c.refusal == accepted);
    EXPECT_EQ (answers.read, c.refusal);
    EXPECT_EQ (answers.parsed, c.refusal == accepted);
}

// Builds a tree with JUCE, writes it with toString and reads the text back. The file attribute
// holds backslashes, a non-ASCII character, markup characters, both quotes, a line end and a tab.
// The test passes only if the written form of each is one the strict reader accepts, though a raw
// tab or line end in a value is refused.
TEST (UntrustedXml, AnAcceptedDocumentParsesAsJuceParsesIt)
{
    juce::XmlElement root ("Kragmoor");
    auto* chain = root.createNewChildElement ("Chain");
    chain->setAttribute ("eqVersion", 2);
    auto* block = chain->createNewChildElement ("Block");
    block->setAttribute ("file", "C:\\Users\\\xc3\xbc <x> & \"y\" 'z'\n\t");
    block->createNewChildElement ("Band")->setAttribute ("gain", -3.5);
    block->addTextElement ("a < b & c");

    const auto text = root.toString();
    const auto bytes = text.toStdString();
    const auto parsed = UntrustedXml::parse (bytes.data(), bytes.size(), {});

    ASSERT_NE (parsed, nullptr);
    // false keeps attribute order significant, so the tree must match attribute for attribute in
    // order. The next line also holds it to JUCE's own parse of the same text.
    EXPECT_TRUE (parsed->isEquivalentTo (&root, false));
    EXPECT_TRUE (parsed->isEquivalentTo (juce::XmlDocument::parse (text).get(), false));
}

/** The text elements of a tree JUCE parsed, at every level. */
int textElementsIn (const juce::XmlElement& element)
{
    // Counts recursively: a text element adds one, and any other child adds the text elements
    // beneath it. The element passed in is not counted itself.
    int count = 0;

    for (const auto* child : element.getChildIterator())
        count += child->isTextElement() ? 1 : textElementsIn (*child);

    return count;
}

TEST (UntrustedXml, CountsEveryTextElementJuceMakes)
{
    // These cover runs of white space alone, empty and blank CDATA sections, comments between or
    // within runs, references and nesting. The scan's rule for what makes a text element is thus
    // checked against JUCE case by case.
    const std::string documents[] = {
        "<R/>",
        "<R>x</R>",
        "<R> x </R>",
        "<R>\r\n\t </R>",
        "<R><![CDATA[]]></R>",
        "<R><![CDATA[ ]]></R>",
        "<R><![CDATA[x]]><![CDATA[y]]></R>",
        "<R>x<![CDATA[y]]>z</R>",
        "<R> <![CDATA[y]]> </R>",
        "<R>x<!-- c -->y<!-- d --></R>",
        "<R><!-- c --> <!-- d --></R>",
        "<R><!-- c -->x<E/></R>",
        "<R>&amp;</R>",
        "<R>a&lt;b&#65;c<E/>&#x1F3B8;</R>",
        "<R><E>x</E><E> </E><E><![CDATA[]]></E>y<F/> \n<F/></R>",
        "<R><E><F><G>x</G>y</F>z</E>w</R>",
        "<R>\xc3\xbc<E a='1'/>\r\n</R>",
        "<R>" + repeated ("x<E/><![CDATA[]]>", 100) + "</R>",
    };

    // No bound on text elements, so every document here parses and the tree holds all the text
    // elements JUCE makes.
    UntrustedXml::Limits unbounded;
    unbounded.maxTextElements = std::numeric_limits<int>::max();

    for (const auto& document : documents)
    {
        SCOPED_TRACE (document);
        const auto tree = UntrustedXml::parse (document.data(), document.size(), unbounded);
        ASSERT_NE (tree, nullptr);

        // What JUCE makes is exactly what the scan counts: the document passes at that bound
        // and not below it.
        const auto made = textElementsIn (*tree);
        // For <R>x</R> JUCE makes one text element: a bound of 1 accepts it and 0 refuses it.
        // Where made is 0 the lower bound would be -1, so that check is skipped.
        auto limits = unbounded;
        limits.maxTextElements = made;
        EXPECT_TRUE (UntrustedXml::isAcceptable (document.data(), document.size(), limits)) << made;
        limits.maxTextElements = made - 1;
        EXPECT_TRUE (made == 0 || ! UntrustedXml::isAcceptable (document.data(), document.size(), limits)) << made;
    }
}

// Each written group is 27 bytes, so the value runs to about 540000 bytes.
TEST (UntrustedXml, AValueOfManyReferencesReadsWhole)
{
    // JUCE's reader read such a value in time quadratic in its length (a megabyte of "&amp;"
    // a quarter of a second, sixteen megabytes four minutes); the mended one gathers the
    // pieces after the first reference apart. The text before, between and after the
    // references must come back in order.
    const std::string value = "lead \xc3\xbc " + repeated ("&amp;&quot;x&#228;&#x1F3B8;", 20000) + " tail";
    // expected is the same value decoded by hand: the lead, then each group with its four
    // references replaced by the UTF-8 of what they name and its x kept, then the tail.
    std::string expected = "lead \xc3\xbc ";
    for (int i = 0; i < 20000; ++i)
        expected += "&\"x\xc3\xa4\xf0\x9f\x8e\xb8";
    expected += " tail";

    // The value in double quotes, in single quotes, and with one more &amp; in front so that it
    // opens with a reference before any plain text.
    for (const auto& document : { "<R v=\"" + value + "\"/>", "<R v='" + value + "'/>", "<R v=\"&amp;" + value + "\"/>" })
    {
        const auto tree = UntrustedXml::parse (document.data(), document.size(), {});
        ASSERT_NE (tree, nullptr);
        const auto read = tree->getStringAttribute ("v").toStdString();
        // Only the third document holds &amp;lead right after its quote, and only its value gains
        // a leading &.
        EXPECT_EQ (read, document.find ("\"&amp;lead") != std::string::npos ? "&" + expected : expected);
    }

    // A value without references, and one that is nothing but a reference.
    const std::string plain = "<R a=\"" + std::string (100000, 'b') + "\" c=\"&lt;\" d=\"\"/>";
    const auto tree = UntrustedXml::parse (plain.data(), plain.size(), {});
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getStringAttribute ("a"), juce::String (std::string (100000, 'b')));
    EXPECT_EQ (tree->getStringAttribute ("c"), "<");
    // An empty value still makes the attribute: hasAttribute tells it apart from a missing one,
    // which getStringAttribute would also give as empty.
    EXPECT_TRUE (tree->hasAttribute ("d"));
    EXPECT_EQ (tree->getStringAttribute ("d"), "");
}

namespace
{
/** What an attribute's written text stands for, as UTF-8: the five predefined references and
    references to characters by number replaced by what they name. */
std::string valueOf (const std::string& written)
{
    // Encodes a code point as UTF-8 in one to four bytes, chosen by range. 228 is below 0x800, so
    // it becomes 0xc0 | (228 >> 6) = 0xc3 and 0x80 | (228 & 0x3f) = 0xa4.
    const auto utf8 = [] (std::uint32_t code)
    {
        std::string bytes;

        if (code < 0x80)
            return std::string (1, (char) code);

        // Starting from the empty std::string makes each + an append; two chars alone would add as
        // integers.
        if (code < 0x800)
            return bytes + (char) (0xc0 | (code >> 6)) + (char) (0x80 | (code & 0x3f));

        if (code < 0x10000)
            return bytes + (char) (0xe0 | (code >> 12)) + (char) (0x80 | ((code >> 6) & 0x3f)) + (char) (0x80 | (code & 0x3f));

        return bytes + (char) (0xf0 | (code >> 18)) + (char) (0x80 | ((code >> 12) & 0x3f)) + (char) (0x80 | ((code >> 6) & 0x3f)) + (char) (0x80 | (code & 0x3f));
    };

    std::string value;

    // i moves on inside the loop: by one for a plain byte, or past the ';' for a reference.
    for (std::size_t i = 0; i < written.size();)
    {
        if (written[i] != '&')
        {
            value += written[i++];
            continue;
        }

        // Expects every '&' to be closed by a ';', as in each value of writtenValues.
        const auto semicolon = written.find (';', i);
        const auto name = written.substr (i + 1, semicolon - i - 1);
        i = semicolon + 1;

        // Any name other than the five predefined ones is taken as a character reference. #x1F3B8
        // has x second and is read from 1F3B8 in base 16; #228 is read from 228 in base 10.
        if (name == "amp")
            value += '&';
        else if (name == "lt")
            value += '<';
        else if (name == "gt")
            value += '>';
        else if (name == "quot")
            value += '"';
        else if (name == "apos")
            value += '\'';
        else if (name[1] == 'x')
            value += utf8 ((std::uint32_t) std::stoul (name.substr (2), nullptr, 16));
        else
            value += utf8 ((std::uint32_t) std::stoul (name.substr (1)));
    }

    return value;
}

// One parameter: a printable name, and the attribute text as written between the quotes.
struct WrittenValue
{
    const char* name;
    std::string written;
};

// gtest finds this PrintTo by argument-dependent lookup, and it prints only the name, not written
// text of up to megabytes.
void PrintTo (const WrittenValue& value, std::ostream* out) { *out << value.name; }

// A 23-byte piece with no '&', '<' or quote, repeated 50000 times: 1150000 bytes of plain text for
// the references to stand around.
const std::string bulk = repeated ("eJztwTEBAAAAwqD+qWcLH6A", 50000);

// References stand before, after, around and between copies of the bulk, or make up the whole
// value. TheOtherQuoteRaw holds raw apostrophes, so only double quotes can enclose it.
const WrittenValue writtenValues[] = {
    { "ReferenceBeforeTheBulk", "&quot;" + bulk },
    { "ReferenceAfterTheBulk", bulk + "&quot;" },
    { "ReferencesAroundTheBulk", "&amp;" + bulk + "&lt;&gt;" + bulk + "&apos;" },
    { "TextThenAReferenceThenTheBulk", "lead \xc3\xbc &#x1F3B8;" + bulk },
    { "CharacterReferencesBeforeTextOutsideAscii", "&#228;&#xe4;" + repeated ("\xc3\xbc\xe2\x80\x93", 20000) },
    { "NothingButReferences", repeated ("&amp;&quot;&#x10FFFF;", 30000) },
    { "OneReference", "&lt;" },
    { "TheOtherQuoteRaw", "&quot;it's 'quoted'&quot; " + bulk + " '" },
};

class UntrustedXmlValue : public ::testing::TestWithParam<WrittenValue>
{
};

INSTANTIATE_TEST_SUITE_P (Table, UntrustedXmlValue, ::testing::ValuesIn (writtenValues), [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });
} // namespace

// The reader once copied a value with a reference before its bulk text twice more than the
// same value without it; it now writes the pieces after the first reference into the value's
// own buffer. Wherever the references stand, the value reads as written, and the reading goes
// on after it.
TEST_P (UntrustedXmlValue, ReadsAsWrittenWhereverItsReferencesStand)
{
    const auto& written = GetParam().written;
    const auto expected = valueOf (written);

    for (const auto quote : { '"', '\'' })
    {
        // A raw quote of the enclosing kind would end the value early, so that kind is skipped.
        // Each value is tried in every quote it does not contain.
        if (written.find (quote) != std::string::npos)
            continue;

        SCOPED_TRACE (std::string (1, quote));
        // The attribute w and the child E after the value show that reading resumed at the right
        // place once the value ended.
        const auto document = std::string ("<R v=") + quote + written + quote + " w=\"after\"><E/></R>";
        const auto tree = UntrustedXml::parse (document.data(), document.size(), {});
        ASSERT_NE (tree, nullptr);

        const auto value = tree->getStringAttribute ("v");
        // The == check prints only the two byte counts when it fails, not both values of up to
        // megabytes as EXPECT_EQ would. The next line compares the counts themselves.
        EXPECT_TRUE (value.toStdString() == expected) << "read " << value.getNumBytesAsUTF8() << " bytes, expected " << expected.size();
        EXPECT_EQ (value.getNumBytesAsUTF8(), expected.size());
        EXPECT_EQ (tree->getStringAttribute ("w"), "after");
        EXPECT_NE (tree->getChildByName ("E"), nullptr);
    }
}

TEST (UntrustedXml, SizeLimitAndFiles)
{
    // A bound of 16 bytes: small is 10 bytes and passes, while large is 18 and is refused as
    // tooLarge by check, read and parse alike.
    UntrustedXml::Limits limits;
    limits.maxBytes = 16;
    const std::string small = "<R a=\"1\"/>";
    const std::string large = "<R a=\"123456789\"/>";

    EXPECT_NE (UntrustedXml::parse (small.data(), small.size(), limits), nullptr);
    EXPECT_EQ (UntrustedXml::parse (large.data(), large.size(), limits), nullptr);
    EXPECT_EQ (UntrustedXml::check (large.data(), large.size(), limits), Refusal::tooLarge);
    EXPECT_EQ (UntrustedXml::read (large.data(), large.size(), limits).refusal, Refusal::tooLarge);

    // The same checks through a file, with replaceWithData rewriting it between steps; the file
    // form keeps the same limits.
    const auto file = juce::File::createTempFile (".xml");
    ASSERT_TRUE (file.replaceWithData (small.data(), small.size()));
    EXPECT_NE (UntrustedXml::parse (file, limits), nullptr);
    EXPECT_EQ (UntrustedXml::read (file, limits).refusal, Refusal::none);
    ASSERT_TRUE (file.replaceWithData (large.data(), large.size()));
    EXPECT_EQ (UntrustedXml::parse (file, limits), nullptr);
    EXPECT_EQ (UntrustedXml::read (file, limits).refusal, Refusal::tooLarge);
    // A DOCTYPE naming an outside file is refused as malformed, like the DOCTYPE rows of the
    // table.
    ASSERT_TRUE (file.replaceWithText ("<!DOCTYPE R SYSTEM \"/etc/hostname\"><R>&e;</R>"));
    EXPECT_EQ (UntrustedXml::parse (file, {}), nullptr);
    EXPECT_EQ (UntrustedXml::read (file, {}).refusal, Refusal::malformed);
    // Deleted here so that the loop below can use it as a missing file.
    file.deleteFile();

    // No file, a missing one, a folder.
    for (const auto& unreadable : { juce::File(), file, file.getParentDirectory() })
    {
        // Each unreadable source gives Refusal::unreadable with no document, rather than malformed
        // or tooLarge.
        const auto reading = UntrustedXml::read (unreadable, {});
        EXPECT_EQ (reading.document, nullptr) << unreadable.getFullPathName();
        EXPECT_EQ (reading.refusal, Refusal::unreadable) << unreadable.getFullPathName();
    }

    EXPECT_EQ (UntrustedXml::parse (juce::File(), {}), nullptr);
}
