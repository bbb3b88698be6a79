#pragma once

#include "processor/KragmoorProcessor.h"
#include "services/PartFile.h"
#include "services/Translation.h"
#include "support/EngineAccess.h"
#include "support/MessagePump.h"
#include "support/ProcessorAccess.h"
#include "support/ResponseFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#if JUCE_LINUX
    #include <csignal>
    #include <fcntl.h>
    #include <sys/syscall.h>
    #include <unistd.h>
#endif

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
    // The settings writer may be creating the program's folders at the same moment.
    (void) createFolder (folder);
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

/** A state in the framework's binary form as XML; null when it holds none. */
inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

/** XML in the framework's binary form. */
inline juce::MemoryBlock binaryOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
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

/** Whether the system can tell where a thread of this process waits. */
inline bool canSeeWhereThreadsWait()
{
    return juce::File ("/proc/thread-self/syscall").loadFileAsString().isNotEmpty();
}

/** Waits until a thread named `name` sleeps in the kernel waiting for the lock at `lock` (a
    contended std::mutex waits with a futex call on its own address, which the system shows
    as the thread's current call). Checks the threads' state only, never runs the message
    loop. False after eventWaitMilliseconds. */
inline bool waitUntilThreadWaitsForLock (const juce::String& name, const void* lock)
{
    const auto address = (juce::uint64) reinterpret_cast<std::uintptr_t> (lock);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (kgmtest::eventWaitMilliseconds);

    while (std::chrono::steady_clock::now() < until)
    {
        for (const auto& task : threadsNamed (name))
        {
            // "<call number> <first argument> ...", the first argument of a futex call being
            // the address waited on.
            const auto call = juce::StringArray::fromTokens (task.getChildFile ("syscall").loadFileAsString(), " ", {});

            if (call.size() > 1 && call[0].getIntValue() == SYS_futex && call[1].startsWith ("0x")
                && (juce::uint64) call[1].substring (2).getHexValue64() == address)
                return true;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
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
    and after eventWaitMilliseconds at the latest, so a test that never releases it fails instead of hanging; it
    holds its signals itself, as it may outlive the processor and this object. */
class RelinkWorkerHold
{
public:
    explicit RelinkWorkerHold (KragmoorProcessor& processor)
    {
        KragmoorProcessorTestAccess::queueOnRelinkWorker (processor, [s = signals] (const std::atomic<bool>& stop)
                                                          {
                                                              s->holding.signal();

                                                              for (int waited = 0; waited < kgmtest::eventWaitMilliseconds && ! s->released.wait (1); ++waited)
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

    /** Waits until the worker runs the job; false after eventWaitMilliseconds. */
    [[nodiscard]] bool waitUntilHolding() { return signals->holding.wait (kgmtest::eventWaitMilliseconds); }

    /** Lets the worker go on to the searches queued behind. */
    void release() { signals->released.signal(); }

    /** Waits until the job has ended; false after eventWaitMilliseconds. */
    [[nodiscard]] bool waitUntilEnded() { return signals->ended.wait (kgmtest::eventWaitMilliseconds); }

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

/** Keeps a worker thread busy with a job of the test's own until release() (at the latest at
    the end of the scope), so every job queued behind it waits, not yet started. The job waits
    at most eventWaitMilliseconds, so a test that never gets to release it fails instead of hanging; it holds
    its signals itself, as it may outlive the worker and this object. */
class WorkerHold
{
public:
    /** `queue` puts the job on the worker. */
    explicit WorkerHold (const std::function<void (std::function<void()>)>& queue)
    {
        queue ([s = signals]
               {
                   s->holding.signal();
                   s->released.wait (kgmtest::eventWaitMilliseconds); });
    }

    ~WorkerHold() { release(); }

    /** Waits until the worker runs the job; false after eventWaitMilliseconds. */
    [[nodiscard]] bool waitUntilHolding() { return signals->holding.wait (kgmtest::eventWaitMilliseconds); }

    /** Lets the worker go on to the jobs queued behind. */
    void release() { signals->released.signal(); }

private:
    struct Signals
    {
        juce::WaitableEvent holding { true }, released { true };
    };

    std::shared_ptr<Signals> signals = std::make_shared<Signals>();
};

/** Holds a processor's preset worker (see WorkerHold). */
class PresetWorkerHold : public WorkerHold
{
public:
    explicit PresetWorkerHold (KragmoorProcessor& processor)
        : WorkerHold ([&processor] (std::function<void()> job)
                      { KragmoorProcessorTestAccess::queueOnPresetWorker (processor, std::move (job)); })
    {
    }
};

/** Holds the thread on which a processor's engine loads files into blocks (see WorkerHold):
    a file chosen meanwhile stays on its way. */
class FileLoadHold : public WorkerHold
{
public:
    explicit FileLoadHold (KragmoorProcessor& processor)
        : WorkerHold ([&processor] (std::function<void()> job)
                      { kgm::AmpEngineTestAccess::queueOnLoader (processor.engine, std::move (job)); })
    {
    }
};

/** A host restoring a state on a thread of its own, named `threadName`. With
    Hold::whileApplying it stops in the middle of applying the state (when the gate takes the
    state's value, before the chain) until finish(): meanwhile it holds the processor's lock
    for applying whole states, but also the parameter tree's lock and the lock of the gate's
    listeners, so the test must neither run the message loop nor add or remove a listener of
    the gate then. It waits at most eventWaitMilliseconds, so a test that never lets it go on fails instead of
    hanging. */
class HostRestore : private juce::AudioProcessorValueTreeState::Listener
{
public:
    enum class Hold
    {
        no,
        whileApplying
    };

    HostRestore (KragmoorProcessor& p, juce::MemoryBlock state, const juce::String& threadName, Hold hold)
        : processor (p)
        , holding (hold == Hold::whileApplying)
    {
        // Only a held host listens: while it is held, adding or removing a listener of the
        // gate would wait for it.
        if (holding)
            processor.parameters.addParameterListener ("gate", this);

        thread = std::thread ([this, state = std::move (state), threadName]
                              {
                                  juce::Thread::setCurrentThreadName (threadName);
                                  hostThread = std::this_thread::get_id();
                                  processor.setStateInformation (state.getData(), (int) state.getSize()); });
    }

    ~HostRestore() override
    {
        finish();

        if (holding)
            processor.parameters.removeParameterListener ("gate", this);
    }

    /** Waits until the host stopped in the middle of applying its state; false after eventWaitMilliseconds. */
    [[nodiscard]] bool waitUntilHeld() { return held.wait (kgmtest::eventWaitMilliseconds); }

    /** Lets the host finish its restore and waits for it. */
    void finish()
    {
        released.signal();

        if (thread.joinable())
            thread.join();
    }

private:
    void parameterChanged (const juce::String&, float) override
    {
        if (holding && std::this_thread::get_id() == hostThread.load() && ! held.wait (0))
        {
            held.signal();
            released.wait (kgmtest::eventWaitMilliseconds);
        }
    }

    KragmoorProcessor& processor;
    const bool holding;
    std::atomic<std::thread::id> hostThread {};
    juce::WaitableEvent held { true }, released { true };
    std::thread thread;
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

#if JUCE_LINUX
/** A regular, empty file that blocks whoever opens it until the test lets go. The test holds a
    write lease on it: another open waits until the lease is given up, and the lease shows the
    test that the open is waiting. (A named pipe would block as well, but readers of named
    files pass by pipes.) Leases need a file system that grants them; isMade() tells. */
class BlockingFile
{
public:
    explicit BlockingFile (const juce::File& f)
        : file (f)
    {
        if (const int creator = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600); creator >= 0)
            close (creator);

        holder = open (file.getFullPathName().toRawUTF8(), O_RDONLY);

        // The lease break is announced with a signal that is ignored unless someone catches it.
        made = holder >= 0 && fcntl (holder, F_SETSIG, SIGURG) == 0 && fcntl (holder, F_SETLEASE, F_WRLCK) == 0;
    }

    ~BlockingFile()
    {
        release();
        file.deleteFile();
    }

    [[nodiscard]] bool isMade() const noexcept { return made; }

    /** Waits until a reader is waiting to open the file, or `finished` says the reader gave up
        first. */
    [[nodiscard]] bool waitForReader (const std::function<bool()>& finished) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (std::chrono::steady_clock::now() < until && ! finished())
        {
            // While an open waits, the lease reads as the type it must be lowered to.
            if (fcntl (holder, F_GETLEASE) != F_WRLCK)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return false;
    }

    /** Lets the reader go on: it reads an empty file. */
    void release()
    {
        if (holder >= 0)
        {
            (void) fcntl (holder, F_SETLEASE, F_UNLCK);
            close (holder);
        }

        holder = -1;
    }

private:
    juce::File file;
    bool made = false;
    int holder = -1;
};
#endif
} // namespace kgmtest
