#pragma once

#include "processor/KragmoorProcessor.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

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
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, (float) std::pow (0.97, i) * (i % 2 == 0 ? 0.8f : -0.3f));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, length);
    }
    return file;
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

/** Runs the message loop until no file step is pending and no block of the processor's
    engine is loading. */
inline bool waitForLoads (KragmoorProcessor& processor, int timeoutMilliseconds = 20000)
{
    return pumpUntil ([&]
                      {
                          if (processor.isSteppingFile())
                              return false;

                          for (const auto& block : processor.engine.getBlocks())
                              if (processor.engine.isLoading (block.id))
                                  return false;
                          return true; },
                      timeoutMilliseconds);
}
} // namespace kgmtest
