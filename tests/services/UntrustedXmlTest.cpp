#include "services/UntrustedXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{
struct XmlCase
{
    const char* name;
    std::string bytes;
    bool accepted;
};

std::string nested (int depth, const std::string& name = "a")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<" + name + ">";
    for (int i = 0; i < depth; ++i)
        text += "</" + name + ">";
    return text;
}

std::string repeated (const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

std::string attributes (int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return text;
}

const XmlCase xmlCases[] = {
    { "written by JUCE", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kragmoor><PARAM id=\"pan\" value=\"0.5\"/><Chain eqVersion=\"2\"/></Kragmoor>", true },
    { "comments, instructions, CDATA, text and references", "<!-- c --><?pi x?><R a='1 &amp; &LT; &#65; &#x1F3B8;'>t &gt; <!-- - --><![CDATA[<not><markup>]]><?p?><E/></R >\n<!-- end -->\n", true },
    { "byte-order mark", "\xef\xbb\xbf<R/>", true },
    { "text ends at a zero byte", std::string ("<R/>\0<<<", 8), true },
    { "non-ASCII text and values", "<R v=\"Gr\xc3\xbc\xc3\x9f\x65\">\xe2\x80\x93</R>", true },
    { "32 levels", nested (32), true },
    { "33 levels", nested (33), false },
    { "100000 levels", nested (100000), false },
    { "ill-formed UTF-8 after the root tag", "<Kragmoor>\xf8", false },
    { "ill-formed UTF-8 in a value", "<R v=\"\xc0\xaf\"/>", false },
    { "empty", "", false },
    { "only a zero byte", std::string ("\0<R/>", 5), false },
    { "DOCTYPE", "<!DOCTYPE R [<!ENTITY e \"<a><a>\">]><R>&e;</R>", false },
    { "DOCTYPE inside", "<R><!DOCTYPE x></R>", false },
    { "unknown entity", "<R>&e;</R>", false },
    { "unknown entity hiding markup from a plain scan", "<R>&x <E v=\"; <a><a><a>\"/></R>", false },
    { "character reference to zero", "<R>&#0;</R>", false },
    { "character reference to a surrogate", "<R>&#xD800;</R>", false },
    { "character reference above U+10FFFF", "<R>&#x110000;</R>", false },
    { "character reference without digits", "<R>&#;</R>", false },
    { "character reference with a bad digit", "<R v=\"&#x\"/>", false },
    { "'<' in a value", "<R v=\"<E>\"/>", false },
    { "unquoted value", "<R v=1/>", false },
    { "attributes without white space between", "<R a=\"1\"b=\"2\"/>", false },
    { "comment inside a tag", "<R <!-- x --> a=\"1\"/>", false },
    { "processing instruction inside a tag", "<R a=\"1\" <?x y?> b=\"2\"/>", false },
    { "processing instruction inside an unclosed tag", "<R><P a=\"1\"<?x \" y\"?>\r\n</R>", false },
    { "processing instruction holding markup", "<R><?x <E a=\"1\"> ?><E/></R>", true },
    { "white space after '<'", "< R/>", false },
    { "name starting with a digit", "<1R/>", false },
    { "non-ASCII name", "<R\xc3\xbc/>", false },
    { "mismatched close tag", "<R><E></F></R>", false },
    { "close tag that only starts the same", "<R><E></Ex></R>", false },
    { "unclosed root", "<R><E/>", false },
    { "unterminated comment", "<R><!-- x </R>", false },
    { "unterminated CDATA", "<R><![CDATA[ x </R>", false },
    { "unterminated value", "<R v=\"x/>", false },
    { "second root", "<R/><S/>", false },
    { "text after the root", "<R/>junk", false },
    { "text before the root", "junk<R/>", false },
    { "CDATA outside the root", "<![CDATA[x]]><R/>", false },
    { "4096 elements", "<R>" + repeated ("<E/>", 4095) + "</R>", true },
    { "4097 elements", "<R>" + repeated ("<E/>", 4096) + "</R>", false },
    { "128 attributes on one element", "<R" + attributes (128) + "/>", true },
    { "129 attributes on one element", "<R" + attributes (129) + "/>", false },
    { "16385 attributes in all", "<R>" + repeated ("<E" + attributes (127) + "/>", 129) + "<E a=\"1\" b=\"2\"/></R>", false },
};

class UntrustedXmlTest : public ::testing::TestWithParam<XmlCase>
{
};

INSTANTIATE_TEST_SUITE_P (Table, UntrustedXmlTest, ::testing::ValuesIn (xmlCases), [] (const auto& testInfo)
                          { return "case" + std::to_string (testInfo.index); });
} // namespace

TEST_P (UntrustedXmlTest, AcceptsOnlyTheStrictFormWithinTheLimits)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.name);
    const UntrustedXml::Limits limits;

    const auto start = std::chrono::steady_clock::now();
    const bool acceptable = UntrustedXml::isAcceptable (c.bytes.data(), c.bytes.size(), limits);
    const auto parsed = UntrustedXml::parse (c.bytes.data(), c.bytes.size(), limits);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ (acceptable, c.accepted);
    EXPECT_EQ (parsed != nullptr, c.accepted);
    EXPECT_LT (seconds, 5.0); // only catches a hang
}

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
    EXPECT_TRUE (parsed->isEquivalentTo (&root, false));
    EXPECT_TRUE (parsed->isEquivalentTo (juce::XmlDocument::parse (text).get(), false));
}

TEST (UntrustedXml, SizeLimitAndFiles)
{
    UntrustedXml::Limits limits;
    limits.maxBytes = 16;
    const std::string small = "<R a=\"1\"/>";
    const std::string large = "<R a=\"123456789\"/>";

    EXPECT_NE (UntrustedXml::parse (small.data(), small.size(), limits), nullptr);
    EXPECT_EQ (UntrustedXml::parse (large.data(), large.size(), limits), nullptr);

    const auto file = juce::File::createTempFile (".xml");
    ASSERT_TRUE (file.replaceWithData (small.data(), small.size()));
    EXPECT_NE (UntrustedXml::parse (file, limits), nullptr);
    ASSERT_TRUE (file.replaceWithData (large.data(), large.size()));
    EXPECT_EQ (UntrustedXml::parse (file, limits), nullptr);
    ASSERT_TRUE (file.replaceWithText ("<!DOCTYPE R SYSTEM \"/etc/hostname\"><R>&e;</R>"));
    EXPECT_EQ (UntrustedXml::parse (file, {}), nullptr);
    file.deleteFile();

    EXPECT_EQ (UntrustedXml::parse (juce::File(), {}), nullptr);
}
