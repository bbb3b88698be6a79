// What a long text in a document costs, and what of it the next state carries: a preset whose
// parameter entry holds a note of letters (a legitimate size) or of DEL characters (which the
// framework's writer spells "&#127;"), and a host's state whose view holds a gear key of DEL
// characters. Each is put in place once (a preset through loadPreset(), a state through
// setStateInformation()), then the state is written and read back in a new processor.
//
// Counters: "doc_MB" the document, "load_s" putting it in place, "load_peak_MB" the most
// memory that took above what the process held before, "save_MB" and "save_s" the next state
// and its writing, "restore_s" reading that state back.

#include "ProcessorBenchmarkSupport.h"
#include "support/BinaryDocument.h"
#include "support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include <malloc.h>

namespace
{
using namespace kgmbench;

enum Form
{
    noteOfLetters = 0,
    noteOfDel,
    gearKeyOfDel
};

std::string documentOf (Form form, int megabytes)
{
    const std::string text ((std::size_t) megabytes << 20, form == noteOfLetters ? 'A' : '\x7f');

    if (form == gearKeyOfDel)
        return "<Kragmoor><PARAM id=\"output\" value=\"-7.0\"/><Chain eqVersion=\"2\"/><View t3kGear=\"" + text + "\"/></Kragmoor>";

    return "<Kragmoor kragmoorPreset=\"1\"><PARAM id=\"output\" value=\"-7.0\" note=\"" + text + "\"/><Chain eqVersion=\"2\"/></Kragmoor>";
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void carried (benchmark::State& benchmarkState)
{
    const auto form = (Form) benchmarkState.range (0);
    const auto megabytes = (int) benchmarkState.range (1);
    juce::MemoryBlock binary;
    const auto preset = benchmarkRoot.getChildFile ("Carried.krag");

    {
        const auto document = documentOf (form, megabytes);

        if (form == gearKeyOfDel)
            binary = kgmtest::binaryDocument (document);
        else
            preset.replaceWithData (document.data(), document.size());
    }

    // Freed blocks go back to the system at once, so that the resident size follows the heap.
    mallopt (M_MMAP_THRESHOLD, 64 << 10);
    mallopt (M_TRIM_THRESHOLD, 64 << 10);

    for (auto _ : benchmarkState)
    {
        KragmoorProcessor processor;
        malloc_trim (0);
        std::ofstream ("/proc/self/clear_refs") << "5"; // the peak resident size starts anew
        const auto before = kgmtest::statusBytes ("VmRSS");
        auto start = std::chrono::steady_clock::now();

        if (form == gearKeyOfDel)
        {
            processor.setStateInformation (binary.getData(), (int) binary.getSize());
        }
        else
        {
            processor.loadPreset (preset);
            pumpUntil ([&]
                       { return ! processor.isLoadingPreset(); });
        }

        benchmarkState.counters["load_s"] = secondsSince (start);
        benchmarkState.counters["load_peak_MB"] = (kgmtest::statusBytes ("VmHWM") - before) / (1 << 20);

        juce::MemoryBlock saved;
        start = std::chrono::steady_clock::now();
        processor.getStateInformation (saved);
        benchmarkState.counters["save_s"] = secondsSince (start);
        benchmarkState.counters["save_MB"] = (double) saved.getSize() / (1 << 20);

        KragmoorProcessor again;
        start = std::chrono::steady_clock::now();
        again.setStateInformation (saved.getData(), (int) saved.getSize());
        benchmarkState.counters["restore_s"] = secondsSince (start);
    }

    benchmarkState.counters["doc_MB"] = (double) megabytes;
}
} // namespace

BENCHMARK (carried)
    ->ArgNames ({ "form", "MB" })
    ->Args ({ noteOfLetters, 64 })
    ->Args ({ noteOfDel, 64 })
    ->Args ({ noteOfDel, 190 })
    ->Args ({ gearKeyOfDel, 64 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
