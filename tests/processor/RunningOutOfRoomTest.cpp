// A disk that fills up while the program writes: every file it writes is written whole or not
// at all, so the file written before keeps its bytes, nothing is left beside it, and the
// writer learns of the failure. The full disk is a file-size limit (no privilege needed); the
// pure writers run under it in a child process, the preset save, which writes on the
// processor's own thread, under a limit that holds for the test's duration only.

#include "processor/KragmoorProcessor.h"
#include "services/BackgroundWriter.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"
#include "support/FileSizeLimit.h"
#include "support/MessagePump.h"
#include "tone3000/Library.h"
#include "tone3000/ModelDownload.h"
#include "tone3000/ResponseLog.h"
#include "tone3000/Tone.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
/** Text of `bytes` bytes, different from run to run of `seed`. */
juce::String textOf (int bytes, int seed)
{
    juce::String text;
    text.preallocateBytes ((size_t) bytes);

    for (int i = 0; i < bytes; ++i)
        text << juce::String::charToString ((juce::juce_wchar) ('a' + (i * 7 + seed) % 26));

    return text;
}

t3k::Tone toneWithLongTitle()
{
    t3k::Tone tone;
    tone.id = 815;
    tone.title = "Plexi " + textOf (20000, 1);
    tone.creator = "Kragmoor";
    tone.license = "CC BY 4.0";
    return tone;
}

/** One of the program's writers: the file it writes, the bytes that stand there before it
    writes, and the write itself, which answers whether it succeeded (a writer whose failure
    has no caller to tell answers true and is judged by the file alone). */
struct Writer
{
    const char* name;
    juce::File target;
    juce::MemoryBlock earlier;
    std::function<bool()> write;
    bool reportsFailure = true;
};

std::vector<Writer> writers()
{
    const auto toneFolder = t3k::downloadFolder().getChildFile ("815 Plexi");
    const auto model = toneFolder.getChildFile ("Gain #5.nam");
    const auto bytes = [] (const juce::String& text)
    { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    const auto earlier = bytes ("written before, and to be kept");
    const auto earlierSettings = bytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"folders\" val=\"/written/before\"/>\n</PROPERTIES>\n");

    return {
        // Written here as the background writer writes it: a forked child has no writer's thread.
        { "the shared settings", getSharedSettingsFile(), earlierSettings, []
          {
              saveStringList ("folders", juce::StringArray::fromLines (textOf (40000, 2)));
              return writeSettingsChangesNow();
          } },
        { "capture.json", toneFolder.getChildFile ("capture.json"), earlier, []
          { return toneWithLongTitle().writeCaptureInfo (t3k::downloadFolder().getChildFile ("815 Plexi")); } },
        { "the response log", t3k::responseLogFile(), earlier, []
          {
              t3k::Response response;
              response.status = 200;
              const auto body = textOf (5000, 3);
              response.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
              t3k::logExchange ("tone", juce::URL ("https://www.tone3000.com/api/v1/tones/815"), response, {});
              return true;
          },
          false },
        // A model is fetched again only over a file of 0 bytes (a file with bytes is kept).
        { "a model download", model, {}, [model]
          {
              t3k::Response response;
              response.status = 200;
              response.body.setSize (60000, true);
              response.contentLength = (juce::int64) response.body.getSize();

              t3k::ModelDownload download (model);
              (void) download.bodySink() (response.body.getData(), response.body.getSize());
              return download.finish (response).isEmpty();
          } },
    };
}

/** Puts the earlier bytes in place (a file of 0 bytes for none). */
void putInPlace (const Writer& writer)
{
    ASSERT_TRUE (writer.target.getParentDirectory().createDirectory());
    ASSERT_TRUE (writer.target.deleteFile());
    ASSERT_TRUE (writer.target.create().wasOk());
    ASSERT_TRUE (writer.earlier.isEmpty() || writer.target.appendData (writer.earlier.getData(), writer.earlier.getSize()));
}

TEST (RunningOutOfRoom, EveryWriterKeepsTheEarlierFileAndLeavesNothingBeside)
{
    for (const auto& writer : writers())
    {
        SCOPED_TRACE (writer.name);

        // The whole file's size, written with room enough.
        putInPlace (writer);
        ASSERT_TRUE (writer.write());
        ASSERT_TRUE (BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds)); // idle before a child is forked
        const auto whole = writer.target.getSize();
        ASSERT_GT (whole, (juce::int64) writer.earlier.getSize());

        for (const auto limit : { (juce::int64) 0, whole / 2, whole - 1 })
        {
            SCOPED_TRACE (limit);
            putInPlace (writer);
            const auto names = kgmtest::namesIn (writer.target.getParentDirectory());

            const auto answer = kgmtest::writeUnderFileSizeLimit (limit, writer.write);
            ASSERT_TRUE (answer.has_value()) << "the write ended its process";

            if (writer.reportsFailure)
            {
                EXPECT_FALSE (*answer) << "a failure reported as success";
            }

            EXPECT_EQ (writer.target.getSize(), (juce::int64) writer.earlier.getSize());
            EXPECT_TRUE (kgmtest::sameBytes (kgmtest::bytesIn (writer.target), writer.earlier)) << "the earlier bytes changed";
            EXPECT_EQ (kgmtest::namesIn (writer.target.getParentDirectory()), names);
        }
    }
}

// The preset save tells its caller why it failed, on the message thread, and leaves the
// preset saved before as it was.
TEST (RunningOutOfRoom, APresetSaveSaysSoAndKeepsTheEarlierPreset)
{
    const auto preset = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Presets/Lead.krag");
    KragmoorProcessor processor;

    const auto save = [&]
    {
        std::optional<std::pair<bool, juce::String>> answer;
        processor.savePreset (preset, [&answer] (bool saved, const juce::String& error)
                              { answer = std::make_pair (saved, error); });
        EXPECT_TRUE (kgmtest::pumpUntil ([&answer]
                                         { return answer.has_value(); }));
        return answer.value_or (std::make_pair (false, juce::String ("no answer")));
    };

    ASSERT_TRUE (save().first);
    const auto earlier = kgmtest::bytesIn (preset);
    const auto whole = preset.getSize();

    // A preset with a delay block more, which a cut file could not hold.
    processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);

    for (const auto limit : { (juce::int64) 0, whole / 2, whole - 1 })
    {
        SCOPED_TRACE (limit);
        const auto names = kgmtest::namesIn (preset.getParentDirectory());
        std::pair<bool, juce::String> answer;

        {
            const kgmtest::ScopedFileSizeLimit full (limit);
            ASSERT_TRUE (full.isSet());
            answer = save();
        }

        EXPECT_FALSE (answer.first);
        EXPECT_EQ (answer.second, i18n::trFormat ("Preset lässt sich nicht speichern: {0}", { preset.getFullPathName() }));
        EXPECT_EQ (preset.getSize(), (juce::int64) earlier.getSize());
        EXPECT_TRUE (kgmtest::sameBytes (kgmtest::bytesIn (preset), earlier)) << "the earlier bytes changed";
        EXPECT_EQ (kgmtest::namesIn (preset.getParentDirectory()), names);
    }

    EXPECT_TRUE (save().first);
    EXPECT_FALSE (kgmtest::sameBytes (kgmtest::bytesIn (preset), earlier));
}
} // namespace
