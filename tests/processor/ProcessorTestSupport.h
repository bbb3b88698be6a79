#pragma once

#include "processor/KragmoorProcessor.h"
#include "services/Translation.h"
#include "support/MessagePump.h"
#include "support/ProcessorAccess.h"
#include "support/ResponseFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <optional>

namespace kgmtest
{
/** Points HOME and the XDG folders at an empty home of the running test's own (named after the
    test and `suffix`, emptied first), so that neither other tests of the process nor an
    earlier repetition of this one leave files where it looks. Returns the new home. */
inline juce::File freshMachine (const juce::String& suffix = {})
{
    const auto name = juce::String (::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name())
                      + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
    TestEnvironment::root().getChildFile (name).deleteRecursively();
    return TestEnvironment::switchMachine (name);
}

/** A copy of an example model under `name` in `folder`; returns the copy. */
inline juce::File copyModel (const juce::String& model, const juce::File& folder, const juce::String& name)
{
    folder.createDirectory();
    auto target = folder.getChildFile (name);
    TestEnvironment::dataFolder().getChildFile ("nam").getChildFile (model).copyFileTo (target);
    return target;
}

/** Writes a short mono impulse response (a decaying click) as a WAV file. */
inline juce::File writeImpulseResponse (const juce::File& file, double sampleRate = 48000.0, int length = 256)
{
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, (float) std::pow (0.97, i) * (i % 2 == 0 ? 0.8f : -0.3f));

    return writeWav (file, buffer, sampleRate);
}

/** The status line's ready text, in the interface language. */
inline juce::String readyStatus()
{
    return i18n::tr ("Bereit – .nam-Modelle und IRs ins Fenster ziehen oder im Browser wählen");
}

/** The system's folders of the threads of this process that carry `name` (Linux). */
inline juce::Array<juce::File> threadsNamed (const juce::String& name)
{
    juce::Array<juce::File> found;

    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (task.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            found.add (task.getFile());

    return found;
}

/** Loads a preset as the editor does and runs the message loop until the load's final steps
    ran; false when that took longer than the timeout. */
inline bool loadPresetAndWait (KragmoorProcessor& processor, const juce::File& file, int timeoutMilliseconds = 20000)
{
    processor.loadPreset (file);
    return pumpUntil ([&]
                      { return ! processor.isLoadingPreset(); },
                      timeoutMilliseconds);
}

/** Saves a preset as the editor does and runs the message loop until the answer came: empty
    when the file was written, else the error text the caller got ("no answer" on a timeout). */
inline juce::String savePresetAndWait (KragmoorProcessor& processor, const juce::File& file, int timeoutMilliseconds = 20000)
{
    // Shared, so an answer after a timeout has somewhere to go.
    auto answer = std::make_shared<std::optional<juce::String>>();
    processor.savePreset (file, [answer] (bool saved, const juce::String& error)
                          { *answer = saved ? juce::String() : error; });

    pumpUntil ([&]
               { return answer->has_value(); },
               timeoutMilliseconds);
    return answer->value_or ("no answer");
}

/** Runs the message loop until no file step or relink search is pending and no block of the
    processor's engine is loading. */
inline bool waitForLoads (KragmoorProcessor& processor, int timeoutMilliseconds = 20000)
{
    return pumpUntil ([&]
                      {
                          if (processor.isSteppingFile() || processor.isRelinking())
                              return false;

                          for (const auto& block : processor.engine.getBlocks())
                              if (processor.engine.isLoading (block.id))
                                  return false;
                          return true; },
                      timeoutMilliseconds);
}

/** Keeps a processor's relink worker busy with a job of the test's own until release() (at the
    latest at the end of the scope), so every relink search queued behind it waits, not yet
    started. The job also ends when the worker is asked to stop (the processor is destroyed),
    and after 10 s at the latest, so a test that never releases it fails instead of hanging; it
    holds its signals itself, as it may outlive the processor and this object. */
class RelinkWorkerHold
{
public:
    explicit RelinkWorkerHold (KragmoorProcessor& processor)
    {
        KragmoorProcessorTestAccess::queueOnRelinkWorker (processor, [s = signals] (const std::atomic<bool>& stop)
                                                          {
                                                              s->holding.signal();

                                                              for (int waited = 0; waited < 10000 && ! s->released.wait (1); ++waited)
                                                              {
                                                                  if (stop.load())
                                                                  {
                                                                      s->askedToStop = true;
                                                                      break;
                                                                  }
                                                              }

                                                              s->ended.signal(); });
    }

    ~RelinkWorkerHold() { release(); }

    /** Waits until the worker runs the job; false after 10 s. */
    [[nodiscard]] bool waitUntilHolding() { return signals->holding.wait (10000); }

    /** Lets the worker go on to the searches queued behind. */
    void release() { signals->released.signal(); }

    /** Waits until the job has ended; false after 10 s. */
    [[nodiscard]] bool waitUntilEnded() { return signals->ended.wait (10000); }

    /** Whether the job ended because the worker was asked to stop. */
    [[nodiscard]] bool wasAskedToStop() const noexcept { return signals->askedToStop.load(); }

private:
    struct Signals
    {
        juce::WaitableEvent holding { true }, released { true }, ended { true };
        std::atomic<bool> askedToStop { false };
    };

    std::shared_ptr<Signals> signals = std::make_shared<Signals>();
};

/** Keeps a processor's preset worker busy with a job of the test's own until release() (at the
    latest at the end of the scope), so every preset job queued behind it waits, not yet
    started. The job waits at most 10 s, so a test that never gets to release it fails instead
    of hanging; it holds its signals itself, as it may outlive the processor and this object. */
class PresetWorkerHold
{
public:
    explicit PresetWorkerHold (KragmoorProcessor& processor)
    {
        KragmoorProcessorTestAccess::queueOnPresetWorker (processor, [s = signals]
                                                          {
                                                              s->holding.signal();
                                                              s->released.wait (10000); });
    }

    ~PresetWorkerHold() { release(); }

    /** Waits until the worker runs the job; false after 10 s. */
    [[nodiscard]] bool waitUntilHolding() { return signals->holding.wait (10000); }

    /** Lets the worker go on to the jobs queued behind. */
    void release() { signals->released.signal(); }

private:
    struct Signals
    {
        juce::WaitableEvent holding { true }, released { true };
    };

    std::shared_ptr<Signals> signals = std::make_shared<Signals>();
};

/** Relinks a block as the block menu does, but holds the search until the picked file's own
    load has reported, then runs the message loop until the search's result went in: so the
    status line shows what the result set, not a race with the own load's message. False on a
    timeout. */
inline bool relinkAndWait (KragmoorProcessor& processor, int blockId, const juce::File& file, int timeoutMilliseconds = 20000)
{
    RelinkWorkerHold hold (processor);
    processor.relink (blockId, file);

    const bool loaded = pumpUntil ([&]
                                   { return ! processor.engine.isLoading (blockId); },
                                   timeoutMilliseconds);
    hold.release();

    return pumpUntil ([&]
                      { return ! processor.isRelinking(); },
                      timeoutMilliseconds)
           && loaded;
}
} // namespace kgmtest
