// The message thread while the standalone program's settings file of about 42 MB (the base-64
// text of a 31.5 MB state, as the last run left it) is written after a state load changed the
// last state file: StandaloneSettings::save() takes a copy of the values and hands it to the
// background writer, which builds the text and writes it whole (two flushes). The longest
// delay of a message posted every 2 ms from another thread, from the save until the file is
// written, shows how long the window could not answer. For comparison, the same delays while
// nothing is written (the machine's load alone), and the whole write on the calling thread,
// which the message thread once waited for; and the start's read of such a file. Run by hand:
//
//   cmake --build build --target standalone_benchmarks
//   build/tests/app/standalone_benchmarks --benchmark_filter=Settings\|Writ

#include "app/StandaloneSettings.h"
#include "services/BackgroundWriter.h"
#include "services/SettingsFile.h"
#include "support/MessagePump.h"
#include "support/PingMonitor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
/** The state's bytes: its text in the file is about 42 MB. */
constexpr size_t stateBytes = 31500000;

/** The base-64 text of a state of stateBytes that compresses as little as embedded files do. */
juce::String largeState()
{
    juce::MemoryBlock state (stateBytes);
    juce::Random random (42);

    for (size_t i = 0; i < state.getSize(); ++i)
        state[i] = (char) random.nextInt (256);

    return state.toBase64Encoding();
}

/** A settings file in a scratch folder (on the disk, not in memory) that goes with it. */
struct ScratchSettings
{
    ScratchSettings()
    {
        folder.createDirectory();
        options.applicationName = "NAM Kragmoor";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFullPathName();
    }

    ~ScratchSettings() { folder.deleteRecursively(); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile (".kgm-settings-bench", {});
    juce::PropertiesFile::Options options;
};

/** The message thread from save() until the file is written; the iteration's time is save()'s
    own. */
void messageThreadWhileTheSettingsAreWritten (benchmark::State& state)
{
    ScratchSettings scratch;
    StandaloneSettings settings (scratch.options);
    settings.values().setValue ("filterState", largeState());
    settings.values().setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>");

    kgmtest::PingMonitor pings (2);
    kgmtest::pumpMessages (50);
    double longestStallMs = 0.0;
    double writtenMs = 0.0;
    int load = 0;

    for (auto _ : state)
    {
        // What a state load changes.
        settings.values().setValue ("lastStateFile", "/home/player/Set " + juce::String (++load) + ".state");

        pings.startRecording();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        settings.save();
        const auto handedOver = juce::Time::getMillisecondCounterHiRes();

        if (! kgmtest::pumpUntil ([&settings]
                                  { return settings.isSaved(); },
                                  120000))
            state.SkipWithError ("the settings were not written");

        writtenMs += juce::Time::getMillisecondCounterHiRes() - start;
        // A last ping after the write, so that a stall at its end counts too.
        kgmtest::pumpPostedMessages();
        pings.stopRecording();
        longestStallMs = std::max (longestStallMs, pings.maximumMs());
        state.SetIterationTime ((handedOver - start) / 1000.0);
    }

    state.counters["file_MB"] = (double) settings.file().getSize() / 1.0e6;
    state.counters["stall_max_ms"] = longestStallMs;
    state.counters["written_ms"] = writtenMs / (double) state.iterations();
}

/** For comparison, the same pings while nothing is written, for as long as a write takes: how
    late the machine's load alone makes a message. */
void messageThreadWithoutAWrite (benchmark::State& state)
{
    ScratchSettings scratch;
    kgmtest::PingMonitor pings (2);
    kgmtest::pumpMessages (50);
    double longestStallMs = 0.0;

    for (auto _ : state)
    {
        pings.startRecording();
        kgmtest::pumpMessages (400);
        kgmtest::pumpPostedMessages();
        pings.stopRecording();
        longestStallMs = std::max (longestStallMs, pings.maximumMs());
    }

    state.counters["stall_max_ms"] = longestStallMs;
}

/** The whole write on the calling thread, as the message thread once did it. */
void wholeWriteOnTheCallingThread (benchmark::State& state)
{
    ScratchSettings scratch;
    juce::StringPairArray values;
    values.set ("filterState", largeState());
    values.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>");
    const auto file = scratch.options.getDefaultFile();
    int load = 0;

    for (auto _ : state)
    {
        values.set ("lastStateFile", "/home/player/Set " + juce::String (++load) + ".state");

        if (! SettingsFile::write (file, values))
            state.SkipWithError ("the settings were not written");
    }

    state.counters["file_MB"] = (double) file.getSize() / 1.0e6;
}

/** The start's read of such a file: read as the bytes arrive, checked, parsed, and its values
    checked. */
void readingTheSettingsAtTheStart (benchmark::State& state)
{
    ScratchSettings scratch;
    juce::StringPairArray values;
    values.set ("filterState", largeState());
    values.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>");
    values.set ("lastStateFile", "/home/player/Set 1.state");

    if (! SettingsFile::write (scratch.options.getDefaultFile(), values))
        state.SkipWithError ("the settings were not written");

    for (auto _ : state)
    {
        StandaloneSettings settings (scratch.options);

        if (settings.wasDamaged() || settings.values().getAllProperties().size() != values.size())
            state.SkipWithError ("the settings were not read");
    }
}

/** The largest of the repetitions, for the longest stall. */
double largest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}
} // namespace

BENCHMARK (messageThreadWhileTheSettingsAreWritten)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5)->ComputeStatistics ("max", largest)->ReportAggregatesOnly (true);
BENCHMARK (messageThreadWithoutAWrite)->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5)->ComputeStatistics ("max", largest)->ReportAggregatesOnly (true);
BENCHMARK (wholeWriteOnTheCallingThread)->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (readingTheSettingsAtTheStart)->Unit (benchmark::kMillisecond)->Iterations (5)->Repetitions (5)->ReportAggregatesOnly (true);
