#include "services/SettingsFileCheck.h"
#include "services/BackgroundWriter.h"
#include "services/SharedSettings.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** A settings document holding one value, as the framework writes it. */
std::string withValue (const std::string& attributeText)
{
    return header + "<PROPERTIES>\n  <VALUE name=\"k\" val=\"" + attributeText + "\"/>\n</PROPERTIES>\n";
}

/** A settings document whose one value is the element `element`, as the framework stores a
    value that reads as XML. */
std::string withElement (const std::string& element)
{
    return header + "<PROPERTIES>\n  <VALUE name=\"k\">" + element + "</VALUE>\n</PROPERTIES>\n";
}

/** Checks a copy in a buffer of exactly the bytes' size: reading past it leaves the allocation. */
bool passes (const std::string& bytes)
{
    auto copy = std::make_unique<char[]> (bytes.size() + 1);
    std::memcpy (copy.get(), bytes.data(), bytes.size());
    return SettingsFileCheck::check (copy.get(), bytes.size()).wasOk();
}

struct BytesCase
{
    const char* name;
    std::string bytes;
    bool readable;
};

void PrintTo (const BytesCase& c, std::ostream* out) { *out << c.name; }

class SettingsFileBytes : public ::testing::TestWithParam<BytesCase>
{
};

TEST_P (SettingsFileBytes, PassOnlyInTheFrameworksOwnShape)
{
    EXPECT_EQ (passes (GetParam().bytes), GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    SettingsFileBytes,
    ::testing::Values (
        BytesCase { "writtenByTheFramework", withValue ("a &amp; &quot;b&quot; &lt;c&gt; &#10;&#228;&#8364;&#119070;"), true },
        BytesCase { "byteOrderMarkAndBlanks", "\xef\xbb\xbf \r\n\t" + withValue ("x"), true },
        BytesCase { "noHeader", "<PROPERTIES><VALUE name=\"k\" val='x'/></PROPERTIES>", true },
        BytesCase { "commentsAndInstructions", header + "<!-- a < & > -->\n<?pi &?><PROPERTIES><![CDATA[ & < ]]></PROPERTIES>", true },
        BytesCase { "literalUtf8", withValue ("J\xc3\xb6rg \xe2\x80\x93 \xf0\x9d\x84\x9e"), true },
        BytesCase { "predefinedNamesInCapitals", withValue ("&AMP;&Lt;"), true },
        BytesCase { "codePointsOddTextGaveTheWriter", withValue ("&#55296;&#2097151;&#x1FFFFF;&#1;"), true },
        BytesCase { "codePointNoStringHolds", withValue ("&#x200000;"), false }, // JUCE would keep another one
        BytesCase { "thirtyTwoLevels", header + repeated ("<a>", 32) + repeated ("</a>", 32), true },
        BytesCase { "textAfterAnElementInAValue", withElement ("<A> <B a=\"1\"><C/></B>x&amp;<!-- c --> </A>"), true },
        // The framework's one-line writer crashes on an element after text.
        BytesCase { "elementAfterTextInAValue", withElement ("<A>x<B><C/></B></A>"), false },
        BytesCase { "elementAfterAReferenceInAValue", withElement ("<A>&#65;<!-- c --><B a=\"1\" b=\"2\"/></A>"), false },
        BytesCase { "elementAfterCdataInAValue", withElement ("<A><![CDATA[]]><B><C/></B></A>"), false },
        BytesCase { "empty", "", false },
        BytesCase { "binaryForm", std::string ("PROP\x01\0\0\0k\0v\0", 12), false },
        BytesCase { "compressedBinaryForm", "CPRP\x1f\x8b", false },
        BytesCase { "utf16", std::string ("\xff\xfe<\0P\0", 6), false },
        BytesCase { "leadByteF8", withValue ("\xf8GETT \xff"), false },
        BytesCase { "leadByteF8AtTheEnd", withValue ("x") + "\xf8", false },
        BytesCase { "cutSequenceAtTheEnd", withValue ("x") + "\xe2\x82", false },
        BytesCase { "zeroByte", withValue (std::string ("a\0b", 3)), false },
        BytesCase { "textBeforeTheElement", "x" + withValue ("x"), false },
        BytesCase { "documentType", header + "<!DOCTYPE p [<!ENTITY a \"&a;&a;\">]><PROPERTIES>&a;</PROPERTIES>", false },
        BytesCase { "externalEntity", header + "<!DOCTYPE p SYSTEM \"/etc/passwd\"><PROPERTIES/>", false },
        BytesCase { "unknownEntity", withValue ("&a;"), false },
        BytesCase { "entityWithoutSemicolon", withValue ("&amp"), false },
        BytesCase { "hexReferenceCutShort", header + "<PROPERTIES>&#x", false },
        BytesCase { "hexReferenceWithoutSemicolon", withValue ("&#x41"), false },
        BytesCase { "referenceWithoutDigits", withValue ("&#;"), false },
        BytesCase { "referenceToZero", withValue ("&#0;"), false },
        BytesCase { "referenceTooLong", withValue ("&#00000065;"), false },
        BytesCase { "unclosedComment", header + "<PROPERTIES><!-- x", false },
        BytesCase { "unclosedInstruction", header + "<?xml version", false },
        BytesCase { "unclosedTag", header + "<PROPERTIES><VALUE name=\"k\" val=", false },
        BytesCase { "unclosedQuote", header + "<PROPERTIES><VALUE name=\"k/></PROPERTIES>", false },
        BytesCase { "unclosedElement", header + "<PROPERTIES>", false },
        BytesCase { "strayEndTag", header + "<PROPERTIES/></PROPERTIES>", false },
        BytesCase { "thirtyThreeLevels", header + repeated ("<a>", 33) + repeated ("</a>", 33), false },
        BytesCase { "deepNesting", header + repeated ("<a>", 100000), false },
        BytesCase { "outerTagBeginsLate", header + "<!--" + repeated ("x", 8200) + "-->" + withValue ("x"), false }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

TEST (SettingsFileCheck, CountsAndSizeAreBounded)
{
    auto values = [] (int count)
    {
        std::string text = header + "<PROPERTIES>";
        for (int i = 0; i < count; ++i)
            text += "<VALUE name=\"k" + std::to_string (i) + "\" val=\"v\"/>";
        return text + "</PROPERTIES>";
    };

    EXPECT_TRUE (passes (values (SettingsFileCheck::maxElements - 1)));
    EXPECT_FALSE (passes (values (SettingsFileCheck::maxElements)));

    const std::string manyAttributes = header + "<PROPERTIES" + repeated (" a=\"\"", SettingsFileCheck::maxAttributes + 1) + "/>";
    EXPECT_FALSE (passes (manyAttributes));

    const auto large = withValue (std::string (SettingsFileCheck::maxBytes - withValue ("").size(), 'x'));
    EXPECT_EQ (large.size(), SettingsFileCheck::maxBytes);
    EXPECT_TRUE (passes (large));
    EXPECT_FALSE (passes (large + " "));

    // The reader makes a node of each CDATA section and each run of text in a value's element.
    const auto sections = [] (const std::string& piece, int count, const std::string& last = {})
    { return withElement ("<A>" + repeated (piece, count) + last + "</A>"); };

    EXPECT_TRUE (passes (sections ("<![CDATA[]]>", SettingsFileCheck::maxTextElements)));
    EXPECT_FALSE (passes (sections ("<![CDATA[]]>", SettingsFileCheck::maxTextElements + 1)));
    EXPECT_TRUE (passes (sections ("x<![CDATA[]]>", SettingsFileCheck::maxTextElements / 2)));
    EXPECT_FALSE (passes (sections ("x<![CDATA[]]>", SettingsFileCheck::maxTextElements / 2, "x")));
    EXPECT_FALSE (passes (sections ("<![CDATA[]]>", 300000)));
}

// The reasons, which go to the log, read as written (not as UTF-8 bytes taken for 8-bit text).
TEST (SettingsFileCheck, ItsReasonsReadAsWritten)
{
    const std::string large (SettingsFileCheck::maxBytes + 1, ' ');
    EXPECT_EQ (SettingsFileCheck::check (large.data(), large.size()).getErrorMessage(), juce::String::fromUTF8 ("zu gro\xc3\x9f"));

    const auto withZero = withValue ("a") + std::string (1, '\0');
    EXPECT_EQ (SettingsFileCheck::check (withZero.data(), withZero.size()).getErrorMessage(), juce::String::fromUTF8 ("enth\xc3\xa4lt ein Nullbyte"));
}

TEST (SettingsFileCheck, AcceptsEveryValueTheFrameworkWrites)
{
    // Texts with control characters, markup, non-ASCII and code points that no valid UTF-8
    // holds (JUCE strings made from ill-formed file names can carry them) all come back.
    const juce::juce_wchar odd[] = { 'a', 0xd800, 0x1fffff, 0x10ffff, 1, 0 };
    juce::StringArray texts { "plain", "a\nb\r\tc\x01", "<&\"'>", juce::String::fromUTF8 ("Jörg – €𝄞"), juce::String (juce::CharPointer_UTF32 (odd)) };

    // A value that reads as XML, which the framework stores as an element with its text.
    texts.add ("<Note a=\"1\"><B/>x &amp; y</Note>");

    // Long values of many references, as the favourites (JSON, every quote one) and the lists
    // of folders (a reference per line end and per letter outside ASCII) hold them.
    juce::Array<juce::var> favorites;
    juce::StringArray folders;

    for (int i = 0; i < 2000; ++i)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", "Amp " + juce::String (i));
        entry->setProperty ("path", juce::String::fromUTF8 ("/home/jörg/Töne/") + juce::String (i) + ".nam");
        favorites.add (juce::var (entry));
        folders.add (juce::String::fromUTF8 ("/home/jörg/Töne/Ordner ") + juce::String (i));
    }

    texts.add (juce::JSON::toString (juce::var (favorites), true));
    texts.add (folders.joinIntoString ("\n"));

    for (auto& text : texts)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        const auto file = juce::File::createTempFile ("settings");
        {
            juce::PropertiesFile written (file, options);
            written.setValue ("k", text);
        }

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_TRUE (SettingsFileCheck::check (bytes.getData(), bytes.getSize()).wasOk()) << bytes.toString();

        juce::PropertiesFile read (file, options);
        EXPECT_EQ (read.getValue ("k"), text);
        file.deleteFile();
    }
}

//==============================================================================
/** The shared settings file as bytes, written without the framework. */
void writeSettingsBytes (const std::string& bytes)
{
    const auto file = getSharedSettingsFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

juce::Array<juce::File> setAsideFiles()
{
    return getSharedSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "Kragmoor.settings.damaged-*");
}

struct DamagedCase
{
    const char* name;
    std::string bytes;
};

void PrintTo (const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedSettingsFile : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P (DamagedSettingsFile, IsSetAsideUnchangedAndTheProgramStartsWithDefaults)
{
    writeSettingsBytes (GetParam().bytes);

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE (loadFolders().isEmpty());
    const auto log = juce::String (::testing::internal::GetCapturedStderr());

    const auto kept = setAsideFiles();
    ASSERT_EQ (kept.size(), 1);
    juce::MemoryBlock keptBytes;
    ASSERT_TRUE (kept[0].loadFileAsData (keptBytes));
    EXPECT_EQ (keptBytes, juce::MemoryBlock (GetParam().bytes.data(), GetParam().bytes.size()));
    EXPECT_TRUE (log.contains (kept[0].getFullPathName())) << log;

    // The next save writes a fresh file; the kept one stays as it was.
    saveFolders ({ "/a" });
    EXPECT_EQ (loadFolders(), juce::StringArray { "/a" });
    ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds));
    EXPECT_TRUE (passes (getSharedSettingsFile().loadFileAsString().toStdString()));
    EXPECT_EQ (setAsideFiles().size(), 1);
}

INSTANTIATE_TEST_SUITE_P (
    Files,
    DamagedSettingsFile,
    ::testing::Values (
        DamagedCase { "leadByteF8", withValue ("\xf8GETT \xff") },
        DamagedCase { "binaryForm", std::string ("PROP\x01\0\0\0folders\0/x\0", 18) },
        DamagedCase { "documentType", header + "<!DOCTYPE p SYSTEM \"/etc/passwd\"><PROPERTIES/>" },
        DamagedCase { "hexReferenceCutShort", header + "<PROPERTIES><VALUE name=\"folders\" val=\"&#x" },
        DamagedCase { "anotherDocument", header + "<OTHER><VALUE name=\"folders\" val=\"/x\"/></OTHER>" },
        DamagedCase { "brokenXml", header + "<PROPERTIES><VALUE name=\"folders\" val=\"/x\"></PROPERTIES>" }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

TEST (DamagedSettingsFile, AFolderInItsPlaceIsNeitherReadNorReplaced)
{
    getSharedSettingsFile().createDirectory();
    EXPECT_TRUE (loadFolders().isEmpty());
    saveFolders ({ "/a" });
    ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds));
    EXPECT_TRUE (getSharedSettingsFile().isDirectory());
    EXPECT_TRUE (setAsideFiles().isEmpty());
}

/** Serves `first` to the first opening of a named pipe for reading and `later` to every later
    one, each waited for up to one second, on a thread of its own. Opening for writing without
    a reader fails at once, so a reader that never comes ends it. */
class PipeServer
{
public:
    PipeServer (const juce::File& pipe, std::string first, std::string later)
        : thread ([path = pipe.getFullPathName().toStdString(), first = std::move (first), later = std::move (later), this]
                  {
                      // A reader that closes early makes a write fail, not end the process.
                      sigset_t pipeSignal;
                      sigemptyset (&pipeSignal);
                      sigaddset (&pipeSignal, SIGPIPE);
                      pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

                      for (;;)
                      {
                          const auto& text = served == 0 ? first : later;
                          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
                          int writer = -1;

                          while ((writer = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO
                                 && std::chrono::steady_clock::now() < until)
                              std::this_thread::sleep_for (std::chrono::milliseconds (1));

                          if (writer < 0)
                              return;

                          (void) ::write (writer, text.data(), text.size());
                          ::close (writer);
                          ++served;

                          // The reader takes the end of the data and lets go before the next
                          // bytes are offered, so they reach a new opening.
                          std::this_thread::sleep_for (std::chrono::milliseconds (50));
                      } })
    {
    }

    /** Waits until no reader came for a second; returns how many were served. */
    int finish()
    {
        thread.join();
        return served.load();
    }

private:
    std::atomic<int> served { 0 };
    std::thread thread;
};

TEST (DamagedSettingsFile, IsReadOnceSoAFileReplacedAfterItsCheckNeverReachesTheReader)
{
    // A named pipe in the file's place gives other bytes at every opening: the first reader
    // gets a good settings document, every later one a document that the check refuses (a
    // zero byte follows it) but that the framework's parser takes (it stops at that byte).
    // Whatever was checked is what is read, so no value of the second kind ever shows, and
    // no access waits for a writer.
    const auto file = getSharedSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    const auto good = header + "<PROPERTIES><VALUE name=\"folders\" val=\"/checked\"/></PROPERTIES>";
    const auto slipped = header + "<PROPERTIES><VALUE name=\"folders\" val=\"/slipped\"/></PROPERTIES>" + std::string (1, '\0') + "<";
    ASSERT_TRUE (passes (good));
    ASSERT_FALSE (passes (slipped));

    PipeServer server (file, good, slipped);
    const auto folders = loadFolders();
    const int served = server.finish();

    EXPECT_FALSE (folders.contains ("/slipped")) << "read " << served << " times";
    EXPECT_LE (served, 1);
    EXPECT_TRUE (folders.isEmpty() || folders == juce::StringArray { "/checked" }) << folders.joinIntoString (", ");
    file.deleteFile();
}

TEST (DamagedSettingsFile, AFileOverTheLimitIsSetAsideUnread)
{
    const auto large = withValue (std::string (SettingsFileCheck::maxBytes - withValue ("").size(), 'x'));
    ASSERT_EQ (large.size(), SettingsFileCheck::maxBytes);

    // Up to the limit the file is read; one byte over it, it goes aside.
    writeSettingsBytes (large);
    EXPECT_EQ (openSettings()->getValue ("k").length(), (int) (large.size() - withValue ("").size()));
    EXPECT_TRUE (setAsideFiles().isEmpty());

    writeSettingsBytes (large + " ");
    EXPECT_TRUE (openSettings()->getValue ("k").isEmpty());
    EXPECT_EQ (setAsideFiles().size(), 1);
}

TEST (DamagedSettingsFile, AGoodFileIsReadAndLeftInPlace)
{
    writeSettingsBytes (withValue ("x"));
    {
        auto settings = openSettings();
        EXPECT_EQ (settings->getValue ("k"), "x");
        EXPECT_TRUE (settings->isValidFile());
    }
    EXPECT_TRUE (getSharedSettingsFile().existsAsFile());
    EXPECT_TRUE (setAsideFiles().isEmpty());
}
} // namespace
