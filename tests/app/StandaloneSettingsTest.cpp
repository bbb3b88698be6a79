#include "app/StandaloneSettings.h"
#include "app/StandaloneSettingsCheck.h"
#include "app/StateFiles.h"
#include "services/BackgroundWriter.h"
#include "support/FileSizeLimit.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

std::string repeated (const std::string& unit, int times)
{
    std::string text;
    text.reserve (unit.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

/** A settings document with the given VALUE elements, as the framework writes one. */
std::string document (const std::string& values)
{
    return header + "<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

std::string value (const std::string& name, const std::string& attributeText)
{
    return "  <VALUE name=\"" + name + "\" val=\"" + attributeText + "\"/>\n";
}

/** Waits until every write asked of the program's writer has run. */
void waitForTheWriter()
{
    ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds));
}

class StandaloneSettingsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds);
        folder.deleteRecursively();
    }

    juce::PropertiesFile::Options options() const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "NAM Kragmoor";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFullPathName();
        return options;
    }

    [[nodiscard]] juce::File settingsFile() const { return options().getDefaultFile(); }

    void writeSettings (const std::string& bytes) const
    {
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));
    }

    /** The files beside the settings that hold a damaged one. */
    [[nodiscard]] juce::Array<juce::File> setAsideFiles() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, settingsFile().getFileName() + ".damaged-*");
    }

    /** A value as large as the state of a chain with its files embedded. */
    [[nodiscard]] static juce::String largeState()
    {
        juce::MemoryBlock state (400000);

        for (size_t i = 0; i < state.getSize(); ++i)
            state[i] = (char) (i * 31 % 251);

        return state.toBase64Encoding();
    }

    juce::File folder = juce::File::createTempFile ("standalone-settings");
};

// The values go to the file where the framework's standalone application keeps them, in the
// form it reads, a while after a change and when the settings go.
TEST_F (StandaloneSettingsTest, WritesWhatTheFrameworkReadsAfterAChangeAndAtTheEnd)
{
    const auto audioSetup = "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>";

    {
        StandaloneSettings settings (options());
        EXPECT_EQ (settings.file(), settingsFile());
        settings.values().setValue ("lastStateFile", "/home/player/Set 1");
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return settings.file().existsAsFile(); },
                                         StandaloneSettings::saveDelayMilliseconds + 20000));

        settings.values().setValue ("audioSetup", audioSetup);
        settings.values().setValue ("filterState", largeState());
    }

    waitForTheWriter();

    juce::PropertiesFile framework (options());
    EXPECT_EQ (framework.getValue ("lastStateFile"), "/home/player/Set 1");
    EXPECT_EQ (framework.getValue ("filterState"), largeState());
    ASSERT_NE (framework.getXmlValue ("audioSetup"), nullptr);
    EXPECT_EQ (framework.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "ALSA");

    // And read back by the next run.
    StandaloneSettings next (options());
    EXPECT_FALSE (next.wasDamaged());
    EXPECT_EQ (next.values().getValue ("filterState"), largeState());
    ASSERT_NE (next.values().getXmlValue ("audioSetup"), nullptr);
}

// A save that runs out of room (a full disk; here a file-size limit on the process, under which
// the writer's thread writes) leaves the file of the last run as it was, with nothing beside it,
// and keeps the values unsaved: the next save writes them.
TEST_F (StandaloneSettingsTest, ASaveThatRunsOutOfRoomKeepsTheFileAndTriesAgain)
{
    {
        StandaloneSettings lastRun (options());
        lastRun.values().setValue ("filterState", juce::MemoryBlock ("the state of the last run", 25).toBase64Encoding());
    }

    waitForTheWriter();
    const auto earlier = kgmtest::bytesIn (settingsFile());
    ASSERT_FALSE (earlier.isEmpty());

    StandaloneSettings settings (options());
    settings.values().setValue ("filterState", largeState());

    for (const juce::int64 limit : { 0, 200000, 500000 })
    {
        SCOPED_TRACE (limit);
        const auto names = kgmtest::namesIn (folder);

        {
            const kgmtest::ScopedFileSizeLimit full (limit);
            ASSERT_TRUE (full.isSet());
            settings.save();
            waitForTheWriter();
        }

        EXPECT_FALSE (settings.isSaved());
        EXPECT_EQ (kgmtest::bytesIn (settingsFile()), earlier);
        EXPECT_EQ (kgmtest::namesIn (folder), names);
    }

    settings.save();
    waitForTheWriter();
    EXPECT_TRUE (settings.isSaved());
    EXPECT_EQ (juce::PropertiesFile (options()).getValue ("filterState"), largeState());
}

// The message thread hands the values over and goes on: while the writer is held by another
// file's write, save() returns, twice, and the file is not touched yet; once the writer goes
// on, the file holds the newest values.
TEST_F (StandaloneSettingsTest, ASaveNeverWaitsForTheDiskAndTheNewestValuesWin)
{
    StandaloneSettings settings (options());
    auto& writer = BackgroundWriter::instance();

    // Shared with the held write, which outlives a case that stops early.
    const auto started = std::make_shared<juce::WaitableEvent>();
    const auto release = std::make_shared<juce::WaitableEvent>();
    writer.submit ("held by the test", [started, release]
                   {
                       started->signal();
                       return release->wait (kgmtest::eventWaitMilliseconds);
                   });
    ASSERT_TRUE (started->wait (kgmtest::eventWaitMilliseconds));

    settings.values().setValue ("lastStateFile", "/home/player/first");
    settings.save();
    settings.values().setValue ("lastStateFile", "/home/player/newest");
    settings.values().setValue ("filterState", largeState());
    settings.save();

    EXPECT_TRUE (writer.isPending (settingsFile().getFullPathName()));
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_FALSE (settings.isSaved());

    release->signal();
    waitForTheWriter();

    EXPECT_TRUE (settings.isSaved());
    juce::PropertiesFile framework (options());
    EXPECT_EQ (framework.getValue ("lastStateFile"), "/home/player/newest");
    EXPECT_EQ (framework.getValue ("filterState"), largeState());
}

//==============================================================================
struct DamagedFile
{
    const char* name;
    std::string bytes;
};

void PrintTo (const DamagedFile& file, std::ostream* out) { *out << file.name; }

/** Files that the framework's readers would hang on, crash on or allocate without bound for. */
std::vector<DamagedFile> damagedFiles()
{
    const auto deviceSetup = [] (const std::string& inner)
    { return document (value ("audioSetup", inner) + value ("lastStateFile", "/x")); };

    return {
        // XmlDocument loops for ever on a processing instruction that text follows.
        { "a processing instruction in the file", "<PROPERTIES><VALUE name=\"lastStateFile\" val=\"/x\"/><?p?>x</PROPERTIES>" },
        // The same escaped in the audio setup, which the framework's wrapper parses itself.
        { "a processing instruction in the audio setup", deviceSetup ("&lt;DEVICESETUP&gt;&lt;?p?&gt;x&lt;/DEVICESETUP&gt;") },
        // Its parser recurses once per level: the stack overflows.
        { "a file nested 200,000 deep", "<PROPERTIES>" + repeated ("<a>", 200000) + repeated ("</a>", 200000) + "</PROPERTIES>" },
        { "an audio setup nested 100,000 deep", deviceSetup (repeated ("&lt;a&gt;", 100000) + repeated ("&lt;/a&gt;", 100000)) },
        { "an audio setup nested 40 deep", deviceSetup (repeated ("&lt;a&gt;", 40) + repeated ("&lt;/a&gt;", 40)) },
        // The parser copies a value's whole text for each reference in it: quadratic.
        { "400,000 references in one value", document (value ("lastStateFile", repeated ("&lt;", 400000))) },
        { "an audio setup with a document type", deviceSetup ("&lt;!DOCTYPE d [&lt;!ENTITY e SYSTEM &quot;/dev/zero&quot;&gt;]&gt;&lt;d&gt;&amp;e;&lt;/d&gt;") },
        { "an audio setup as a child element with a processing instruction", document ("  <VALUE name=\"audioSetup\"><DEVICESETUP><?p?>x</DEVICESETUP></VALUE>\n") },
        // Its writer spells each DEL byte of an element as "&#127;": a text six times the bytes.
        { "an audio setup as a child element of DEL bytes", document ("  <VALUE name=\"audioSetup\"><DEVICESETUP>" + repeated ("\x7f", 200000) + "</DEVICESETUP></VALUE>\n") },
        // The base-64 decoder allocates the size the text names, and throws on a negative one.
        { "a state of a negative size", document (value ("filterState", "-1.AAAA")) },
        { "a state larger than the largest", document (value ("filterState", "2147483647.AAAA")) },
        { "a state shorter than its size", document (value ("filterState", "300.AAAA")) },
        // Neither the framework's form nor XML at all.
        { "the framework's binary form", std::string ("VC2!\x04\0\0\0<a/>", 12) },
        { "another document", header + "<OTHER><VALUE name=\"lastStateFile\" val=\"/x\"/></OTHER>" },
        { "cut short", document (value ("lastStateFile", "/x")).substr (0, 60) },
    };
}

class DamagedStandaloneSettings : public StandaloneSettingsTest
    , public ::testing::WithParamInterface<DamagedFile>
{
};

// Each is set aside beside it with its bytes, the run starts with no values (the framework's
// defaults) and says so, and the next save writes a new file under the name.
TEST_P (DamagedStandaloneSettings, IsSetAsideAndTheRunStartsWithDefaults)
{
    const auto& damaged = GetParam();
    writeSettings (damaged.bytes);

    StandaloneSettings settings (options());
    EXPECT_TRUE (settings.wasDamaged());
    EXPECT_EQ (settings.file(), settingsFile());
    EXPECT_EQ (settings.values().getAllProperties().size(), 0);
    EXPECT_EQ (settings.values().getXmlValue ("audioSetup"), nullptr);
    EXPECT_FALSE (settingsFile().exists());

    const auto kept = setAsideFiles();
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (settings.setAsideFile(), kept[0]);
    EXPECT_EQ (kgmtest::bytesIn (kept[0]), juce::MemoryBlock (damaged.bytes.data(), damaged.bytes.size()));

    settings.values().setValue ("lastStateFile", "/home/player/Set 2");
    settings.save();
    waitForTheWriter();
    EXPECT_EQ (juce::PropertiesFile (options()).getValue ("lastStateFile"), "/home/player/Set 2");
    EXPECT_EQ (setAsideFiles().size(), 1);
}

INSTANTIATE_TEST_SUITE_P (Files, DamagedStandaloneSettings, ::testing::ValuesIn (damagedFiles()), [] (const auto& testInfo)
                          {
                              auto name = juce::String (testInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return name.replaceCharacter (' ', '_').toStdString(); });

// A file larger than the largest state's text is set aside without being read: here a sparse
// one of that size and a byte more.
TEST_F (StandaloneSettingsTest, AFileLargerThanTheLargestStateIsSetAsideUnread)
{
    writeSettings (document (value ("lastStateFile", "/x")));
    std::filesystem::resize_file (settingsFile().getFullPathName().toStdString(), StandaloneSettingsCheck::maxBytes() + 1);

    StandaloneSettings settings (options());
    EXPECT_TRUE (settings.wasDamaged());
    EXPECT_EQ (settings.values().getAllProperties().size(), 0);
    ASSERT_EQ (setAsideFiles().size(), 1);
    EXPECT_EQ (setAsideFiles()[0].getSize(), (juce::int64) StandaloneSettingsCheck::maxBytes() + 1);
}

// A damaged file that cannot be moved (here its name is too long for ".damaged-<time>" beside
// it) is left where it is, and the values of the run stay in memory instead of being written
// over it.
TEST_F (StandaloneSettingsTest, ADamagedFileThatCannotBeSetAsideIsLeftAsItIs)
{
    auto longName = options();
    longName.applicationName = juce::String::repeatedString ("N", 240);
    const auto file = longName.getDefaultFile();
    const auto bytes = damagedFiles().front().bytes;
    ASSERT_TRUE (folder.createDirectory());

    {
        // Written in place: a temporary file beside it would have a longer name still.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.write (bytes.data(), bytes.size()));
    }

    {
        StandaloneSettings settings (longName);
        EXPECT_TRUE (settings.wasDamaged());
        EXPECT_EQ (settings.setAsideFile(), juce::File());
        EXPECT_EQ (settings.file(), juce::File());
        EXPECT_EQ (settings.values().getAllProperties().size(), 0);
        settings.values().setValue ("lastStateFile", "/home/player/Set 3");
        settings.save();
    }

    waitForTheWriter();
    EXPECT_EQ (kgmtest::bytesIn (file), juce::MemoryBlock (bytes.data(), bytes.size()));
    EXPECT_EQ (kgmtest::namesIn (folder), juce::StringArray (file.getFileName()));
}

// What the program and the framework write is read as it was: values with markup-like text in
// them, a long path of letters that the writer spells as references, the audio setup as the
// framework's own properties file stores it (a child element), and a state.
TEST_F (StandaloneSettingsTest, FilesThatTheProgramOrTheFrameworkWroteAreRead)
{
    {
        juce::PropertiesFile framework (options());
        framework.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"Keys\"/></DEVICESETUP>");
        framework.setValue ("lastStateFile", "/home/player/a<b & \"c\".state");
        framework.setValue ("lastFolder", "/home/" + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 4000));
        framework.setValue ("filterState", largeState());
        ASSERT_TRUE (framework.save());
    }

    {
        StandaloneSettings settings (options());
        EXPECT_FALSE (settings.wasDamaged());
        EXPECT_EQ (settings.values().getValue ("lastStateFile"), "/home/player/a<b & \"c\".state");
        EXPECT_EQ (settings.values().getValue ("filterState"), largeState());
        EXPECT_EQ (settings.values().getValue ("lastFolder").length(), 6 + 4000);
        const auto setup = settings.values().getXmlValue ("audioSetup");
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");
        EXPECT_NE (setup->getChildByName ("MIDIINPUT"), nullptr);

        // Written again by the program, in its own form.
        settings.values().setValue ("shouldMuteInput", "0");
    }

    waitForTheWriter();
    StandaloneSettings next (options());
    EXPECT_FALSE (next.wasDamaged());
    EXPECT_EQ (next.values().getValue ("filterState"), largeState());
    EXPECT_NE (next.values().getXmlValue ("audioSetup"), nullptr);
    EXPECT_TRUE (setAsideFiles().isEmpty());
}

// An audio setup that the file holds as an element is refused for its size before its text is
// made, at the same size as any other value that starts like XML: one of the largest size is
// read, one a byte larger is set aside.
TEST_F (StandaloneSettingsTest, AnAudioSetupElementOfTheLargestSizeIsReadAndOneByteMoreIsNot)
{
    const std::string start = "<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT>";
    const std::string end = "</MIDIINPUT></DEVICESETUP>";

    for (const auto extra : { 0, 1 })
    {
        SCOPED_TRACE (extra);
        folder.deleteRecursively();
        const auto room = (int) (StandaloneSettingsCheck::maxXmlValueBytes - start.size() - end.size());
        const auto element = start + repeated ("&#127;", room / 6) + repeated ("x", room % 6 + extra) + end;
        ASSERT_EQ (element.size(), StandaloneSettingsCheck::maxXmlValueBytes + (size_t) extra);
        writeSettings (document ("  <VALUE name=\"audioSetup\">" + element + "</VALUE>\n" + value ("lastStateFile", "/x")));

        StandaloneSettings settings (options());
        EXPECT_EQ (settings.wasDamaged(), extra > 0);

        if (extra == 0)
        {
            EXPECT_EQ (settings.values().getValue ("audioSetup"), juce::String (element));
            EXPECT_NE (settings.values().getXmlValue ("audioSetup"), nullptr);
        }
    }
}

// Something other than a regular file under the name (a named pipe, which an open would wait on
// for a writer) is left alone: nothing is read or written, the values stay in memory.
TEST_F (StandaloneSettingsTest, ANamedPipeUnderTheNameIsLeftAlone)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);

    StandaloneSettings settings (options());
    EXPECT_FALSE (settings.wasDamaged());
    EXPECT_EQ (settings.file(), juce::File());
    settings.values().setValue ("lastStateFile", "/x");
    settings.save();
    waitForTheWriter();

    EXPECT_TRUE (setAsideFiles().isEmpty());
    struct stat status {};
    ASSERT_EQ (::stat (settingsFile().getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
}

//==============================================================================
/** What the program writes to its log while it lives. */
class RecordedLog : public juce::Logger
{
public:
    RecordedLog() { juce::Logger::setCurrentLogger (this); }
    ~RecordedLog() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray lines;

private:
    void logMessage (const juce::String& message) override { lines.add (message); }
};

/** Something under the settings' name that is no file the program can read and write over. */
struct UnkeptForm
{
    const char* name;
    std::function<void (const juce::File&)> make;
};

std::vector<UnkeptForm> unkeptForms()
{
    return {
        { "AFolder", [] (const juce::File& file)
          { ASSERT_TRUE (file.createDirectory()); } },
        { "ANamedPipe", [] (const juce::File& file)
          { ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "ALinkToADevice", [] (const juce::File& file)
          { ASSERT_EQ (::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()), 0); } },
        // As unreadable as a file the player may not read, also for a test run as root.
        { "ALinkToItself", [] (const juce::File& file)
          { ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0); } },
    };
}

class UnkeptStandaloneSettings : public StandaloneSettingsTest
    , public ::testing::WithParamInterface<UnkeptForm>
{
};

// What cannot be read and written over is left alone and named, so that the window can say that
// nothing of the run will be kept; the log says so once, with its name.
TEST_P (UnkeptStandaloneSettings, IsLeftAloneAndNamedForTheWindowAndTheLog)
{
    ASSERT_TRUE (folder.createDirectory());
    GetParam().make (settingsFile());

    RecordedLog log;
    StandaloneSettings settings (options());
    EXPECT_FALSE (settings.wasDamaged());
    EXPECT_EQ (settings.unkeptFile(), settingsFile());
    EXPECT_EQ (settings.file(), juce::File());

    const auto path = settingsFile().getFullPathName();
    EXPECT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].contains (path)) << log.lines[0];

    settings.values().setValue ("lastStateFile", "/x");
    settings.save();
    waitForTheWriter();
    EXPECT_TRUE (setAsideFiles().isEmpty());
    EXPECT_EQ (kgmtest::namesIn (folder), juce::StringArray (settingsFile().getFileName()));
    EXPECT_EQ (log.lines.size(), 1);
}

INSTANTIATE_TEST_SUITE_P (Forms, UnkeptStandaloneSettings, ::testing::ValuesIn (unkeptForms()), [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });

// The log tells why a file was set aside in whole letters ("zu groß", not "zu groÃ").
TEST_F (StandaloneSettingsTest, TheLogTellsTheFaultOfAFileSetAsideInWholeLetters)
{
    writeSettings (document (value ("lastStateFile", "/x")));
    std::filesystem::resize_file (settingsFile().getFullPathName().toStdString(), StandaloneSettingsCheck::maxBytes() + 1);

    RecordedLog log;
    StandaloneSettings settings (options());
    ASSERT_TRUE (settings.wasDamaged());
    ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].contains (juce::String::fromUTF8 ("(zu groß)"))) << log.lines[0];
}

// Each file the run cannot use is named in the log in a whole sentence, which calls the values
// the run starts with by the word of the window's alerts.
TEST_F (StandaloneSettingsTest, TheLogSaysWhatBecameOfAFileThatCannotBeUsed)
{
    auto longName = options();
    longName.applicationName = juce::String::repeatedString ("N", 240);

    const auto tooLarge = [] (const juce::File& file)
    {
        {
            // Written in place: a temporary file beside a long name would have a longer one.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (out.writeText ("<PROPERTIES/>", false, false, nullptr));
        }
        std::filesystem::resize_file (file.getFullPathName().toStdString(), StandaloneSettingsCheck::maxBytes() + 1);
    };

    const struct
    {
        const char* what;
        juce::PropertiesFile::Options options;
        std::function<void (const juce::File&)> make;
        const char* line; // {file}: the settings file, {aside}: where it was set aside
    } cases[] = {
        { "a folder under the name", options(), [] (const juce::File& file)
          { ASSERT_TRUE (file.createDirectory()); },
          "Kragmoor: Einstellungsdatei ist keine Datei, die sich lesen und ersetzen lässt: {file}; es gelten die Grundeinstellungen, Änderungen in diesem Lauf werden nicht gespeichert." },
        { "a damaged file set aside", options(), tooLarge,
          "Kragmoor: Einstellungsdatei unlesbar (zu groß), aufbewahrt als {aside}; es gelten die Grundeinstellungen." },
        { "a damaged file that cannot be set aside", longName, tooLarge,
          "Kragmoor: Einstellungsdatei unlesbar (zu groß) und nicht beiseitezulegen: {file}; es gelten die Grundeinstellungen." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        const auto file = c.options.getDefaultFile();
        c.make (file);

        RecordedLog log;
        {
            StandaloneSettings settings (c.options);
            ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
            EXPECT_EQ (log.lines[0], juce::String::fromUTF8 (c.line).replace ("{file}", file.getFullPathName()).replace ("{aside}", settings.setAsideFile().getFullPathName()));
        }
        waitForTheWriter();
    }
}

// A file that is missing, good or damaged is not named: it is written, or was set aside.
TEST_F (StandaloneSettingsTest, AFileThatIsMissingGoodOrDamagedIsNotNamedAsUnkept)
{
    RecordedLog log;

    {
        StandaloneSettings missing (options());
        EXPECT_EQ (missing.unkeptFile(), juce::File());
    }

    for (const auto& bytes : { document (value ("lastStateFile", "/x")), damagedFiles().front().bytes })
    {
        writeSettings (bytes);
        StandaloneSettings settings (options());
        EXPECT_EQ (settings.unkeptFile(), juce::File());
        EXPECT_NE (settings.file(), juce::File());
    }
}

//==============================================================================
// The file may hold the framework's base-64 text of the largest state the program saves, which
// juce::String (sizes in an int) can still hold; the lengths agree with the framework's encoder.
TEST (StandaloneSettingsCheck, TheFileHoldsTheLargestStateAndTheLengthsAreTheFrameworks)
{
    for (const int size : { 0, 1, 2, 3, 4, 5, 6, 7, 100, 4095, 400000 })
    {
        juce::MemoryBlock block ((size_t) size, true);
        EXPECT_EQ (StandaloneSettingsCheck::base64Length ((size_t) size), (size_t) block.toBase64Encoding().getNumBytesAsUTF8()) << size;
    }

    const auto largest = (size_t) StateFiles::maxStateFileBytes();
    EXPECT_EQ (StandaloneSettingsCheck::maxBytes(), StandaloneSettingsCheck::base64Length (largest) + StandaloneSettingsCheck::otherValuesBytes);
    EXPECT_GT (StandaloneSettingsCheck::maxBytes(), largest / 3 * 4);
    EXPECT_LT (StandaloneSettingsCheck::maxBytes(), (size_t) std::numeric_limits<int>::max());
}

// The state's text passes in exactly the framework's form: its byte count in plain digits, ".",
// and as many characters of the framework's alphabet as the count takes.
TEST (StandaloneSettingsCheck, TakesTheStateOnlyInTheFrameworksBase64Form)
{
    const auto charsOf = [] (size_t size)
    { return juce::String::repeatedString ("A", (int) ((size * 8 + 5) / 6)); };

    const struct
    {
        juce::String state;
        bool passes;
    } cases[] = {
        { "", true },
        { juce::MemoryBlock ("abc", 3).toBase64Encoding(), true },
        { juce::MemoryBlock (4097, true).toBase64Encoding(), true },
        { "12." + charsOf (12).replaceSection (0, 3, ".+9"), true },
        { "-1.AAAA", false },
        { "+3.AAAA", false },
        { " 3.AAAA", false },
        { "03.AAAA", false },
        { "3.AAA", false },
        { "3.AAAAA", false },
        { "3.AA=A", false },
        { juce::String::fromUTF8 ("3.AA\xc3\xa4"), false },
        { "AAAA", false },
        { ".AAAA", false },
        { "99999999999.A", false },
    };

    for (const auto& [state, passes] : cases)
    {
        juce::StringPairArray values;
        values.set ("filterState", state);
        EXPECT_EQ (StandaloneSettingsCheck::checkValues (values).wasOk(), passes) << state.substring (0, 40);
    }
}

// Every value that the framework's parser would take for a document is checked, whatever its
// key; one that starts otherwise is no document to it, and passes.
TEST (StandaloneSettingsCheck, ChecksEveryValueThatStartsLikeXml)
{
    const struct
    {
        const char* key;
        const char* text;
        bool passes;
    } cases[] = {
        { "audioSetup", "<DEVICESETUP deviceType=\"ALSA\"/>", true },
        { "audioSetup", "  \n<DEVICESETUP><MIDIINPUT name=\"&#xe4;\"/></DEVICESETUP>", true },
        { "audioSetup", "<DEVICESETUP><?p?>x</DEVICESETUP>", false },
        { "audioSetup", "\t<DEVICESETUP><?p?>x</DEVICESETUP>", false },
        { "audioSetup", "<!DOCTYPE d><d/>", false },
        { "audioSetup", "<DEVICESETUP>", false },
        { "somethingElse", "<a><?p?>x</a>", false },
        { "lastStateFile", "/home/player/a<b.state", true },
        { "audioSetup", "not a document <a><?p?>x</a>", true },
        { "windowX", "12", true },
    };

    for (const auto& [key, text, passes] : cases)
    {
        juce::StringPairArray values;
        values.set (key, juce::String::fromUTF8 (text));
        EXPECT_EQ (StandaloneSettingsCheck::checkValues (values).wasOk(), passes) << key << ": " << text;
    }

    juce::StringPairArray deep;
    deep.set ("audioSetup", juce::String::repeatedString ("<a>", 33) + juce::String::repeatedString ("</a>", 33));
    EXPECT_FALSE (StandaloneSettingsCheck::checkValues (deep).wasOk());

    juce::StringPairArray large;
    large.set ("audioSetup", "<a>" + juce::String::repeatedString ("x", (int) StandaloneSettingsCheck::maxXmlValueBytes) + "</a>");
    EXPECT_FALSE (StandaloneSettingsCheck::checkValues (large).wasOk());
}
} // namespace
