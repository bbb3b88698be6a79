/*
 * Tests how the amp engine loads model and impulse-response files in the background. A call to
 * loadFile marks the block as loading and returns at once; the file is then read on the loader
 * thread, and the outcome reaches the callback only after the message thread has been pumped.
 * Reports collects those outcomes, and expectLoadInTheBackground checks the engine's state before
 * and after a single load. Other tests cover a later load or a chain change overtaking an earlier
 * load, failures that keep the file loaded before, outcomes reported before loadFile returns,
 * re-preparing during a load, and destroying the engine with loads still queued. The last two
 * tests drive LoaderThread directly to check job order, the thread name, and that destruction does
 * not wait for a running job.
 */
#include "EngineFixtures.h"
#include "support/EngineAccess.h"

#include "engine/LoaderThread.h"
#include "services/Translation.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <pthread.h>
#include <thread>

namespace
{
using kgm::BlockType;
using kgm::Lane;
using Outcome = kgm::LoadResult::Outcome;
using enginetest::namFile;

/** Records every report of one load. */
struct Reports
{
    // The callback captures this, so a Reports must stay alive as long as its load can still
    // report. Each test keeps it on the stack until after the pumping that delivers the report.
    kgm::LoadCallback callback()
    {
        return [this] (const kgm::LoadResult& r)
        { results.push_back (r); };
    }

    // True only if exactly one report arrived and it has this outcome. No report, or a second
    // report for the same load, fails the check.
    [[nodiscard]] bool single (Outcome outcome) const { return results.size() == 1 && results[0].outcome == outcome; }

    std::vector<kgm::LoadResult> results;
};

/** Loads `file` into a new block of `type` and expects the load to be reported later, on the
    message thread, with the block marked as loading until then; `expectInfo` checks what the
    engine tells of the loaded file. */
void expectLoadInTheBackground (BlockType type, const juce::File& file, const std::function<void (kgm::AmpEngine&)>& expectInfo)
{
    kgm::AmpEngine engine;
    engine.prepare (48000.0, 256);
    engine.addBlock (type, Lane::front, -1);
    // Counts onChange calls. Starting the load must fire one change and applying the result a
    // second one, so the count reads 1 before the load finishes and 2 after it.
    int changes = 0;
    engine.onChange = [&changes]
    { ++changes; };

    Reports reports;
    engine.loadFile (0, file, reports.callback());

    EXPECT_TRUE (reports.results.empty()); // reported later, on the message thread
    EXPECT_TRUE (engine.isLoading (0));
    EXPECT_EQ (engine.pendingFile (0), file.getFullPathName());
    EXPECT_EQ (engine.copyChain().pendingPath[0], file.getFullPathName());
    EXPECT_FALSE (engine.hasFile (0));
    EXPECT_EQ (changes, 1);

    // First wait for block 0 to stop loading, then pump messages so the report and the second
    // change, which travel through the message thread, have arrived.
    ASSERT_TRUE (enginetest::waitForLoad (engine, 0));
    kgmtest::pumpMessages (20);

    EXPECT_TRUE (reports.single (Outcome::loaded));
    EXPECT_EQ (reports.results[0].error, "");
    EXPECT_TRUE (engine.hasFile (0));
    EXPECT_EQ (engine.getBlocks()[0].file, file.getFullPathName());
    // Once the result is applied, pendingFile is empty again and the path lives only in the
    // block's file field.
    EXPECT_EQ (engine.pendingFile (0), "");
    expectInfo (engine);
    EXPECT_EQ (changes, 2);
}

TEST (AmpEngineLoad, ModelLoadsInTheBackground)
{
    const auto file = namFile ("wavenet.nam");
    expectLoadInTheBackground (BlockType::amp, file, [&] (kgm::AmpEngine& engine)
                               {
                                   EXPECT_EQ (engine.namInfo (0).name, "Test Model");
                                   // Ids 5 and -1 name no block, so namInfo must give an empty
                                   // info rather than fail; its sample rate is still expected to
                                   // read 48000.0.
                                   EXPECT_EQ (engine.namInfo (5).name, "");
                                   EXPECT_EQ (engine.namInfo (5).sampleRate, 48000.0);
                                   EXPECT_EQ (engine.namInfo (-1).path, ""); });
}

TEST (AmpEngineLoad, TwoQuickLoadsTheSecondWins)
{
    kgm::AmpEngine engine;
    engine.addBlock (BlockType::amp, Lane::front, -1);

    Reports first, second;
    // The second load targets the same block before the first can finish. The first must then
    // report superseded with an empty error, and only the second is applied to the block.
    engine.loadFile (0, namFile ("wavenet_a1_standard.nam"), first.callback());
    engine.loadFile (0, namFile ("lstm.nam"), second.callback());

    // Waits for both reports, bounded by the 60000 passed to pumpUntil, then pumps a little more
    // so nothing late slips past the checks.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return first.results.size() + second.results.size() == 2; },
                                     60000));
    kgmtest::pumpMessages (20);

    EXPECT_TRUE (first.single (Outcome::superseded));
    EXPECT_EQ (first.results[0].error, "");
    EXPECT_TRUE (second.single (Outcome::loaded));
    EXPECT_EQ (engine.namInfo (0).name, "Test LSTM");
    EXPECT_EQ (engine.getBlocks()[0].file, namFile ("lstm.nam").getFullPathName());
    EXPECT_FALSE (engine.isLoading (0));
}

TEST (AmpEngineLoad, OvertakenLoadsAreSuperseded)
{
    struct Case
    {
        const char* label;
        std::function<void (kgm::AmpEngine&, BlockType)> overtake;
    };

    // Three ways to overtake a running load: loading an empty File, removing the block, or
    // replacing the whole chain with a new block that reuses id 0. Each must end the loading state
    // at once, before the loader has finished.
    const Case cases[] = {
        { "unload", [] (kgm::AmpEngine& e, BlockType)
          { e.loadFile (0, juce::File()); } },
        { "removal", [] (kgm::AmpEngine& e, BlockType)
          { e.removeBlock (0); } },
        { "new chain", [] (kgm::AmpEngine& e, BlockType type)
          {
              kgm::Block block;
              block.id = 0;
              block.type = type;
              e.setChain ({ block });
          } },
    };

    // A model and an impulse response load in the background alike.
    for (const auto& [type, file] : { std::pair { BlockType::amp, namFile ("wavenet.nam") },
                                      std::pair { BlockType::cab, enginetest::writeImpulseResponse ("overtaken.wav") } })
    {
        for (const auto& c : cases)
        {
            // The label names both the case and the file type, so a failure shows which of the six
            // combinations broke.
            const auto label = juce::String (c.label) + (type == BlockType::amp ? ", model" : ", response");
            kgm::AmpEngine engine;
            engine.addBlock (type, Lane::front, -1);

            Reports reports;
            engine.loadFile (0, file, reports.callback());
            EXPECT_TRUE (engine.isLoading (0)) << label;
            c.overtake (engine, type);

            // The overtaking call clears the loading state and the pending path synchronously. The
            // superseded report still arrives only later, through the pump.
            EXPECT_FALSE (engine.isLoading (0)) << label;
            EXPECT_EQ (engine.pendingFile (0), "") << label;

            ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                             { return ! reports.results.empty(); },
                                             60000))
                << label;
            kgmtest::pumpMessages (20);

            EXPECT_TRUE (reports.single (Outcome::superseded)) << label;
            EXPECT_FALSE (engine.hasFile (0)) << label;
            // Both infos are checked for both types, so neither a model nor a response may end up
            // in block 0 once the load was overtaken.
            EXPECT_EQ (engine.namInfo (0).path, "") << label;
            EXPECT_EQ (engine.irInfo (0).path, "") << label;
        }
    }
}

TEST (AmpEngineLoad, FailedModelKeepsThePreviousOne)
{
    kgm::AmpEngine engine;
    engine.addBlock (BlockType::amp, Lane::front, -1);

    Reports good, bad;
    engine.loadFile (0, namFile ("lstm.nam"), good.callback());
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! good.results.empty(); },
                                     60000));

    // An architecture the loader cannot build makes the model load fail. The LSTM loaded before
    // must stay, with its name and path unchanged.
    engine.loadFile (0, enginetest::writeText ("broken.nam", "{\"architecture\": \"Nothing\"}"), bad.callback());
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! bad.results.empty(); },
                                     60000));

    ASSERT_TRUE (bad.single (Outcome::failed));
    // Only the prefix is compared, because the format is filled with an empty argument here and
    // the detail that follows it in the real error varies.
    EXPECT_TRUE (bad.results[0].error.startsWith (i18n::trFormat ("Modell lässt sich nicht laden: {0}", { "" })));
    EXPECT_EQ (engine.namInfo (0).name, "Test LSTM");
    EXPECT_EQ (engine.getBlocks()[0].file, namFile ("lstm.nam").getFullPathName());
    EXPECT_FALSE (engine.isLoading (0));
}

TEST (AmpEngineLoad, ImmediateOutcomes)
{
    kgm::AmpEngine engine;
    engine.addBlock (BlockType::eq, Lane::front, -1);  // 0
    engine.addBlock (BlockType::cab, Lane::front, -1); // 1
    const auto ir = enginetest::writeImpulseResponse ("cab.wav");

    struct Case
    {
        const char* label;
        int id;
        juce::File file;
        juce::String error;
    };

    // Both cases fail before any background work starts: id 9 has no block, and block 0 is an
    // equaliser, which takes no file. Each error text is compared exactly.
    const Case cases[] = {
        { "no such block", 9, ir, i18n::tr ("Block fehlt") },
        { "equaliser block", 0, ir, i18n::tr ("Ein EQ-Block hat keine Datei") },
    };

    for (const auto& c : cases)
    {
        Reports reports;
        engine.loadFile (c.id, c.file, reports.callback());
        ASSERT_EQ (reports.results.size(), 1u) << c.label; // before loadFile returned
        EXPECT_EQ (reports.results[0].outcome, Outcome::failed) << c.label;
        EXPECT_EQ (reports.results[0].error, c.error) << c.label;
    }

    EXPECT_FALSE (engine.hasFile (0));

    // Unloading empties the block and its file at once.
    Reports loaded;
    engine.loadFile (1, ir, loaded.callback());
    ASSERT_TRUE (enginetest::waitForLoad (engine, 1));
    ASSERT_TRUE (engine.hasFile (1));

    // A stale missingTitle is planted through test access to show that unloading clears it along
    // with the file.
    kgm::AmpEngineTestAccess::blocks (engine)[1].missingTitle = "stale";
    Reports unload;
    // An empty File unloads the block. It reports loaded synchronously, as single is checked
    // without any pumping, and it clears the path and the response info right away.
    engine.loadFile (1, juce::File(), unload.callback());
    EXPECT_TRUE (unload.single (Outcome::loaded));
    EXPECT_FALSE (engine.hasFile (1));
    EXPECT_EQ (engine.getBlocks()[1].file, "");
    EXPECT_EQ (engine.getBlocks()[1].missingTitle, "");
    EXPECT_EQ (engine.irInfo (1).path, "");
}

// An impulse response is read on the loader thread, as a model is: the window never waits for
// a file, and a file the audio library could not finish could only ever hold that thread.
TEST (AmpEngineLoad, ImpulseResponseLoadsInTheBackground)
{
    const auto file = enginetest::writeImpulseResponse ("background.wav");
    expectLoadInTheBackground (BlockType::cab, file, [&] (kgm::AmpEngine& engine)
                               {
                                   // The response's name is expected to be the file name without
                                   // its extension.
                                   EXPECT_EQ (engine.irInfo (0).name, "background");
                                   EXPECT_EQ (engine.irInfo (0).path, file.getFullPathName()); });
}

TEST (AmpEngineLoad, TwoQuickResponseLoadsTheSecondWins)
{
    kgm::AmpEngine engine;
    engine.addBlock (BlockType::cab, Lane::front, -1);

    Reports first, second;
    engine.loadFile (0, enginetest::writeImpulseResponse ("first.wav"), first.callback());
    // Both files are written to scratch space. The block must end up holding the second one's path
    // and name, and the first load must report superseded.
    engine.loadFile (0, enginetest::writeImpulseResponse ("second.wav", 44100.0, 512), second.callback());

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return first.results.size() + second.results.size() == 2; },
                                     60000));
    kgmtest::pumpMessages (20);

    EXPECT_TRUE (first.single (Outcome::superseded));
    EXPECT_TRUE (second.single (Outcome::loaded));
    EXPECT_EQ (engine.irInfo (0).name, "second");
    EXPECT_EQ (engine.getBlocks()[0].file, enginetest::scratchFile ("second.wav").getFullPathName());
    EXPECT_FALSE (engine.isLoading (0));
}

TEST (AmpEngineLoad, AFailedResponseKeepsTheOneLoadedBefore)
{
    kgm::AmpEngine engine;
    engine.addBlock (BlockType::cab, Lane::front, -1);
    const auto good = enginetest::writeImpulseResponse ("good.wav");

    Reports first;
    engine.loadFile (0, good, first.callback());
    ASSERT_TRUE (enginetest::waitForLoad (engine, 0));

    // A text file that is not audio and a file that was never written both fail with the same
    // error text. In both cases the block keeps good.wav, its path and its name.
    for (const auto& bad : { enginetest::writeText ("noise.wav", "no audio"), enginetest::scratchFile ("missing.wav") })
    {
        Reports reports;
        engine.loadFile (0, bad, reports.callback());
        // Even a missing file goes through the loading state rather than failing synchronously, so
        // the failure comes back through the pump.
        EXPECT_TRUE (engine.isLoading (0));
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! reports.results.empty(); },
                                         60000));

        ASSERT_TRUE (reports.single (Outcome::failed)) << bad.getFileName();
        EXPECT_EQ (reports.results[0].error, i18n::tr ("Keine lesbare Audiodatei"));
        EXPECT_FALSE (engine.isLoading (0));
        EXPECT_EQ (engine.pendingFile (0), "");
        EXPECT_TRUE (engine.hasFile (0));
        EXPECT_EQ (engine.getBlocks()[0].file, good.getFullPathName());
        EXPECT_EQ (engine.irInfo (0).name, "good");
    }
}

// The 268-byte WAV whose LIST sub-chunk claims 0xFFFFFFF8 bytes once held the thread that read
// it for ever; read on the loader thread through the checked reader it loads within two seconds.
TEST (AmpEngineLoad, AResponseWithALyingListChunkLoadsWithinTwoSeconds)
{
    juce::MemoryOutputStream bytes;
    bytes.write ("RIFF", 4);
    // 260 is the full 268 bytes minus the 8 bytes taken by the RIFF id and this size field.
    bytes.writeInt (260);
    bytes.write ("WAVEfmt ", 8);
    bytes.writeInt (16);
    bytes.writeShort (1);   // integer samples
    bytes.writeShort (1);   // mono
    bytes.writeInt (48000); // rate
    bytes.writeInt (96000); // bytes per second
    bytes.writeShort (2);   // block align
    bytes.writeShort (16);  // bits
    bytes.write ("LIST", 4);
    // 192 = 4 for INFO + 4 for ICMS + 4 for ICMS's size field + 180 zero bytes. The inner size
    // alone exceeds the whole file.
    bytes.writeInt (192);
    bytes.write ("INFOICMS", 8);
    bytes.writeInt ((int) 0xfffffff8);
    bytes.writeRepeatedByte (0, 180);
    bytes.write ("data", 4);
    // 24 bytes hold 12 mono 16-bit samples.
    bytes.writeInt (24);
    for (int i = 0; i < 12; ++i)
        bytes.writeShort ((short) (12000 >> i));
    // 12 bytes of RIFF header, 8 for WAVE and the fmt id, 4 + 16 for the fmt chunk, 8 + 192 for
    // LIST and 8 + 24 for data add up to 268.
    ASSERT_EQ (bytes.getDataSize(), 268u);

    const auto file = enginetest::scratchFile ("list.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));

    kgm::AmpEngine engine;
    engine.addBlock (BlockType::cab, Lane::front, -1);

    Reports reports;
    const auto started = std::chrono::steady_clock::now();
    engine.loadFile (0, file, reports.callback());
    // The file is read on the loader thread, so loadFile itself must return in under 500 ms.
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count(), 500);

    // No timeout is passed here, so pumpUntil uses its own default bound.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! reports.results.empty(); }));
    EXPECT_TRUE (reports.single (Outcome::loaded));
    // 12 samples at 48000 Hz give 12 * 1000 / 48000 = 0.25 ms, so all 12 samples behind the LIST
    // chunk must have been read.
    EXPECT_EQ (engine.irInfo (0).length, 12 * 1000.0 / 48000.0);
}

TEST (AmpEngineLoad, PrepareDuringOrAfterALoadFitsTheModelToTheNewFormat)
{
    // Runs once with the new block size set while the model is still loading, and once with it set
    // after the load has been applied.
    for (const auto prepareDuringLoad : { true, false })
    {
        kgm::AmpEngine engine;
        // The first prepare uses blocks of 32 samples; the later one switches to 1024, the size
        // render uses below.
        engine.prepare (48000.0, 32);
        engine.addBlock (BlockType::amp, Lane::front, -1);

        Reports reports;
        engine.loadFile (0, namFile ("wavenet.nam"), reports.callback());

        // Re-preparing while the load is in flight: the model that arrives afterwards must still
        // suit 1024-sample blocks.
        if (prepareDuringLoad)
            engine.prepare (48000.0, 1024);

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! reports.results.empty(); },
                                         60000));
        ASSERT_TRUE (reports.single (Outcome::loaded));

        if (! prepareDuringLoad)
            engine.prepare (48000.0, 1024);

        // Blocks of 1024 samples need a model prepared for them; else it would be passed by.
        kgm::Settings settings;
        settings.normalize = false;
        const auto input = enginetest::sine (330.0, 48000.0, 4096, 0.3f);
        const auto out = enginetest::render (engine, input, 1024, settings);

        // A mean absolute difference above 1e-3 per sample shows the model shaped the signal
        // rather than passing it through unchanged.
        double difference = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
            difference += std::abs (out.left[i] - input[i]);

        EXPECT_GT (difference / (double) input.size(), 1.0e-3) << (prepareDuringLoad ? "during" : "after");
        // Every output sample must also be finite under either order.
        EXPECT_TRUE (enginetest::allFinite (out.left));
    }
}

TEST (AmpEngineLoad, DestroyingTheEngineDuringALoadIsPromptAndSilent)
{
    auto engine = std::make_unique<kgm::AmpEngine>();
    engine->addBlock (BlockType::amp, Lane::front, -1);
    engine->addBlock (BlockType::amp, Lane::front, -1);
    engine->addBlock (BlockType::cab, Lane::front, -1);

    Reports first, second, third;
    // Three loads are queued across two model blocks and one response block, so work is still
    // running or waiting when the engine is destroyed.
    engine->loadFile (0, namFile ("A2.nam"), first.callback());
    engine->loadFile (1, namFile ("wavenet_a1_standard.nam"), second.callback());
    engine->loadFile (2, enginetest::writeImpulseResponse ("gone.wav", 96000.0, 96000), third.callback());

    const auto started = std::chrono::steady_clock::now();
    // Destroys the engine while its loads are pending, and times how long destruction takes.
    engine.reset();
    const auto took = std::chrono::steady_clock::now() - started;

    // No ten-second wait for the loader: a generous bound for a loaded machine.
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), 3000);

    // The Reports are still alive here, yet after 1500 of pumping none may have received anything:
    // a destroyed engine delivers no callbacks.
    kgmtest::pumpMessages (1500);
    EXPECT_TRUE (first.results.empty());
    EXPECT_TRUE (second.results.empty());
    EXPECT_TRUE (third.results.empty());
}

TEST (LoaderThread, RunsJobsInOrderOnANamedThread)
{
    kgm::LoaderThread loader ("Kragmoor Laden");
    std::mutex mutex;
    std::vector<int> order;
    std::string name;

    for (int i = 0; i < 5; ++i)
    {
        // i is captured by value and everything else by reference. The mutex guards order and
        // name, because the jobs write them on the loader thread while the test reads them on this
        // one.
        loader.add ([&, i]
                    {
            const std::lock_guard<std::mutex> lock (mutex);
            order.push_back (i);

            char buffer[32] {};
            // Reads the running thread's name into a 32-byte zeroed buffer, so the copied string
            // always ends in a terminator.
            pthread_getname_np (pthread_self(), buffer, sizeof (buffer));
            name = buffer; });
    }

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return loader.getNumPending() == 0; },
                                     10000));
    // Taking the lock ensures no job is still writing while order and name are compared.
    const std::lock_guard<std::mutex> lock (mutex);
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ (name, "Kragmoor Laden");
}

TEST (LoaderThread, DestructionLeavesARunningJobToFinishOnItsOwn)
{
    // The flags live in shared atomics copied into the jobs, so a job that outlives the loader and
    // its queue never touches freed state.
    auto release = std::make_shared<std::atomic<bool>> (false);
    auto finished = std::make_shared<std::atomic<bool>> (false);
    auto started = std::make_shared<std::atomic<bool>> (false);
    auto queuedRan = std::make_shared<std::atomic<bool>> (false);

    auto loader = std::make_unique<kgm::LoaderThread> ("Kragmoor Laden", 50);

    // A job that cannot be interrupted, like a model load.
    loader->add ([release, finished, started]
                 {
        started->store (true);
        while (! release->load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        finished->store (true); });
    loader->add ([queuedRan]
                 { queuedRan->store (true); });

    // Waits until the first job is actually running before destroying the loader; the second job
    // is still queued.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return started->load(); },
                                     10000));

    const auto begin = std::chrono::steady_clock::now();
    // Destruction must return within 3000 ms while the first job keeps spinning, and finished
    // still being false shows it did not wait for that job.
    loader.reset();
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - begin).count(), 3000);
    EXPECT_FALSE (finished->load());

    // Once released, the detached job finishes on its own, after its loader is gone.
    release->store (true);
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return finished->load(); },
                                     10000));
    kgmtest::pumpMessages (50);
    EXPECT_FALSE (queuedRan->load()); // the queued job was dropped
}
} // namespace
