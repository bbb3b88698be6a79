#pragma once

// What the processor's benchmark programs share: a private home for the run, the message loop
// and their main().

#include "processor/KragmoorProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace kgmbench
{
/** A private home for the run (settings, the files the benchmarks write), removed at the end. */
class BenchmarkHome
{
public:
    BenchmarkHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kgm-bench-XXXXXX";

        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();

        root = juce::File (juce::String::fromUTF8 (pattern.c_str()));

        for (const auto& [name, folder] : { std::pair { "HOME", "home" }, { "XDG_CONFIG_HOME", "home/.config" }, { "XDG_DATA_HOME", "home/.local/share" }, { "XDG_DOCUMENTS_DIR", "home/Documents" } })
        {
            const auto path = root.getChildFile (folder);
            path.createDirectory();
            ::setenv (name, path.getFullPathName().toRawUTF8(), 1);
        }
    }

    ~BenchmarkHome() { root.deleteRecursively(); }

    juce::File root;
};

/** The private home, made in runInPrivateHome() before JUCE starts. */
inline juce::File benchmarkRoot;

inline void pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 12000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

inline bool isLoadingAny (const KragmoorProcessor& processor)
{
    for (const auto& block : processor.engine.getBlocks())
        if (processor.engine.isLoading (block.id))
            return true;

    return false;
}

/** The body of a benchmark program's main(): runs the benchmarks the command line names. */
inline int runInPrivateHome (int argc, char** argv)
{
    // The private home first, then JUCE, whose message thread is this main thread; both go in
    // reverse order once the benchmarks are done.
    const BenchmarkHome home;
    benchmarkRoot = home.root;
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace kgmbench
