#include "services/SettingsFile.h"
#include "services/SettingsFileCheck.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return bytes;
}

/** A scratch file of the running test's own, deleted first. */
juce::File scratchFile (const juce::String& name)
{
    const auto folder = kgmtest::TestEnvironment::root().getChildFile ("SettingsFileTest");
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    file.deleteFile();
    return file;
}

// Texts with control characters, markup, non-ASCII, text that reads as XML, and code points
// that no valid UTF-8 holds (JUCE strings made from ill-formed file names can carry them).
const juce::juce_wchar odd[] = { 'a', 0xd800, 0x1fffff, 0x10ffff, 1, 0 };
const juce::StringArray texts { "plain", "", "a\nb\r\tc\x01", "<&\"'>", "<a b=\"1\"/>", "<a><b>x</b></a>", juce::String::fromUTF8 ("Jörg – €𝄞"), juce::String (juce::CharPointer_UTF32 (odd)) };

TEST (SettingsFile, ValuesComeFromTheCheckedBytesNotFromTheFile)
{
    // The file on disk holds another value; only the bytes handed over count, and reading
    // never touches the file.
    const auto file = scratchFile ("other.settings");
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"k\" val=\"on disk\"/></PROPERTIES>"));
    const auto onDisk = bytesOf (file);

    {
        const SettingsFile settings (file, bytesOf ("<PROPERTIES><VALUE name=\"k\" val=\"checked\"/></PROPERTIES>"));
        EXPECT_TRUE (settings.isValidFile());
        EXPECT_EQ (settings.getValue ("k"), "checked");
        EXPECT_FALSE (settings.needsToBeSaved());
    }

    // Nothing changed, so nothing was written either.
    EXPECT_EQ (bytesOf (file), onDisk);
}

TEST (SettingsFile, ReadsWhatTheFrameworkWritesAsTheFrameworkReadsIt)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = scratchFile ("framework.settings");

    {
        juce::PropertiesFile written (file, options);

        for (int i = 0; i < texts.size(); ++i)
            written.setValue ("k" + juce::String (i), texts[i]);
    }

    const auto bytes = bytesOf (file);
    ASSERT_TRUE (SettingsFileCheck::check (bytes.getData(), bytes.getSize()).wasOk());

    const juce::PropertiesFile framework (file, options);
    SettingsFile ours (file, bytes);
    ASSERT_TRUE (ours.isValidFile());
    EXPECT_EQ (ours.getAllProperties().size(), texts.size());

    // The framework keeps text that reads as XML as an element, which it then gives back in
    // its own spelling; ours reads it the same way.
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ (ours.getValue ("k" + juce::String (i)), framework.getValue ("k" + juce::String (i))) << i;
}

TEST (SettingsFile, WritesWhatTheCheckAndTheFrameworkReadBackUnchanged)
{
    const auto file = scratchFile ("ours.settings");

    {
        SettingsFile settings (file, std::nullopt);

        for (int i = 0; i < texts.size(); ++i)
            settings.setValue ("k" + juce::String (i), texts[i]);

        EXPECT_TRUE (settings.needsToBeSaved());
        EXPECT_TRUE (settings.saveIfNeeded());
        EXPECT_FALSE (settings.needsToBeSaved());
    }

    const auto bytes = bytesOf (file);
    ASSERT_TRUE (SettingsFileCheck::check (bytes.getData(), bytes.getSize()).wasOk()) << bytes.toString();

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const juce::PropertiesFile framework (file, options);
    SettingsFile ours (file, bytes);

    for (int i = 0; i < texts.size(); ++i)
    {
        EXPECT_EQ (ours.getValue ("k" + juce::String (i)), texts[i]) << i;
        EXPECT_EQ (framework.getValue ("k" + juce::String (i)), texts[i]) << i;
    }
}

// A value stored as an element is spelled on one line, text after its inner elements kept;
// the check lets no element after text through, on which the one-line spelling would crash.
TEST (SettingsFile, AValueStoredAsAnElementIsSpelledOnOneLine)
{
    const auto text = juce::String ("<PROPERTIES><VALUE name=\"k\"><A> <B a=\"1\"><C/></B>x &amp; y</A></VALUE></PROPERTIES>");
    ASSERT_TRUE (SettingsFileCheck::check (text.toRawUTF8(), text.getNumBytesAsUTF8()).wasOk());

    const auto values = SettingsFile::parse (bytesOf (text));
    ASSERT_TRUE (values.has_value());
    EXPECT_EQ ((*values)["k"], "<A><B a=\"1\"><C/></B>x &amp; y</A>");

    const auto crashing = juce::String ("<PROPERTIES><VALUE name=\"k\"><A>x<B><C/></B></A></VALUE></PROPERTIES>");
    EXPECT_TRUE (SettingsFileCheck::check (crashing.toRawUTF8(), crashing.getNumBytesAsUTF8()).failed());
}

// A file of little but a value's element full of characters that the framework's writer
// spells as references (DEL, control characters, characters outside ASCII, line ends in an
// attribute), written by the framework's properties file, reads as the framework reads it:
// the texts of its elements are no longer than its bytes.
TEST (SettingsFile, AFileTheFrameworkWroteOfNothingButReferencesReadsAsTheFrameworkReadsIt)
{
    const auto escaped = juce::String::charToString (0x7f) + juce::String::charToString (0x01) + juce::String::charToString (0x1f)
                     + juce::String::fromUTF8 ("\xf0\x9f\x98\x80\xc3\xa4\xe2\x82\xac");
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("name", escaped + "\n\r\t\"<>&");
    setup.createNewChildElement ("MIDIINPUT")->addTextElement (juce::String::repeatedString (escaped, 20000));

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = scratchFile ("references.settings");

    {
        juce::PropertiesFile written (file, options);
        written.setValue ("audioSetup", &setup);
    }

    const auto bytes = bytesOf (file);
    ASSERT_TRUE (SettingsFileCheck::check (bytes.getData(), bytes.getSize()).wasOk());

    const auto values = SettingsFile::parse (bytes);
    ASSERT_TRUE (values.has_value());
    const auto framework = juce::PropertiesFile (file, options).getValue ("audioSetup");
    EXPECT_EQ ((*values)["audioSetup"], framework);
    EXPECT_GT (framework.getNumBytesAsUTF8(), bytes.getSize() * 9 / 10);
}

struct SpelledLongerCase
{
    const char* name;
    const char* character; ///< as the file holds it
    std::size_t spelledBytes;  ///< as the framework's writer spells it
};

void PrintTo (const SpelledLongerCase& c, std::ostream* out) { *out << c.name; }

class ElementSpelledLongerThanTheFile : public ::testing::TestWithParam<SpelledLongerCase>
{
};

// A value's element of characters that the file holds as they are, but the writer spells as
// references, would make a text several times the file's size (the framework's writer took
// 9 s and 256 MB for 15.5 MB of DEL bytes): the document is refused from its parsed tree,
// before the text is made. No allocation on the way comes near the text's size.
TEST_P (ElementSpelledLongerThanTheFile, IsRefusedBeforeItsTextIsMade)
{
    const auto& spelled = GetParam();
    constexpr int count = 1 << 20;
    std::string element = "<DEVICESETUP><MIDIINPUT>";

    for (int i = 0; i < count; ++i)
        element += spelled.character;

    element += "</MIDIINPUT></DEVICESETUP>";
    const auto text = "<PROPERTIES><VALUE name=\"audioSetup\">" + element + "</VALUE></PROPERTIES>";
    const juce::MemoryBlock bytes (text.data(), text.size());
    ASSERT_TRUE (SettingsFileCheck::check (bytes.getData(), bytes.getSize()).wasOk());
    const auto textBytes = spelled.spelledBytes * count;
    ASSERT_GT (textBytes, bytes.getSize() * 2);

    const kgmtest::AllocationCounter allocations;
    EXPECT_FALSE (SettingsFile::parse (bytes).has_value());

    if (kgmtest::AllocationCounter::isAvailable())
    {
        EXPECT_LT (allocations.largestBytes(), textBytes * 3 / 4);
    }
}

INSTANTIATE_TEST_SUITE_P (Characters, ElementSpelledLongerThanTheFile,
                          ::testing::Values (SpelledLongerCase { "DEL", "\x7f", 6 },
                                             SpelledLongerCase { "ControlCharacter", "\x01", 4 },
                                             SpelledLongerCase { "FourByteCharacter", "\xf0\x9f\x98\x80", 9 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The bound a caller gives holds for each value's element, to the byte; values held as an
// attribute or as text alone are not elements and pass as long as the file allows.
TEST (SettingsFile, AValuesElementPassesItsBoundToTheByte)
{
    const std::string element = "<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"&#228;\"/></DEVICESETUP>";
    const auto spelled = juce::String ("<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"&#228;\"/></DEVICESETUP>");
    const auto length = spelled.getNumBytesAsUTF8();

    const auto withElement = bytesOf ("<PROPERTIES><VALUE name=\"audioSetup\">" + juce::String (element) + "</VALUE></PROPERTIES>");
    ASSERT_TRUE (SettingsFileCheck::check (withElement.getData(), withElement.getSize()).wasOk());
    ASSERT_TRUE (SettingsFile::parse (withElement, length).has_value());
    EXPECT_EQ ((*SettingsFile::parse (withElement, length))["audioSetup"], spelled);
    EXPECT_FALSE (SettingsFile::parse (withElement, length - 1).has_value());

    const auto longText = juce::String::repeatedString ("x", 100);
    const auto withoutElements = bytesOf ("<PROPERTIES><VALUE name=\"a\" val=\"&lt;" + longText + "\"/><VALUE name=\"b\">" + longText + "</VALUE></PROPERTIES>");
    const auto values = SettingsFile::parse (withoutElements, 10);
    ASSERT_TRUE (values.has_value());
    EXPECT_EQ ((*values)["a"], "<" + longText);
    EXPECT_EQ ((*values)["b"], longText);
}

TEST (SettingsFile, OtherDocumentsReadAsNoValuesAndAnEmptyFileIsNeverWritten)
{
    struct Case
    {
        const char* what;
        juce::String text;
    };

    for (const auto& c : { Case { "another outer element", "<OTHER><VALUE name=\"k\" val=\"x\"/></OTHER>" },
                           Case { "broken XML", "<PROPERTIES><VALUE name=\"k\" val=\"x\"></PROPERTIES>" } })
    {
        SettingsFile settings (scratchFile ("unused.settings"), bytesOf (c.text));
        EXPECT_FALSE (settings.isValidFile()) << c.what;
        EXPECT_TRUE (settings.getAllProperties().getAllKeys().isEmpty()) << c.what;
    }

    SettingsFile nowhere (juce::File(), std::nullopt);
    EXPECT_TRUE (nowhere.isValidFile());
    nowhere.setValue ("k", "x");
    EXPECT_FALSE (nowhere.saveIfNeeded());
    EXPECT_TRUE (nowhere.needsToBeSaved());
}
} // namespace
