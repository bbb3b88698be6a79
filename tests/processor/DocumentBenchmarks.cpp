// How long reading an outside XML document takes, and what it holds, with a host's state's
// limits (StateDocument::limits()), for documents of 4, 16 and 64 MB:
// - "state": a host's state as the program writes it, 24 cab blocks whose files (noise, which
//   compression hardly shrinks) are embedded, about the size asked for;
// - "cdata": the root element holding nothing but empty CDATA sections, "<![CDATA[]]>";
// - "textCdata": the root element holding "x<![CDATA[]]>" over and over;
// - "references": one attribute value of "&quot;" over and over, which JUCE's unmended reader
//   read in time quadratic in its length;
// - "value": one attribute value of base-64 letters, as an embedded file's text is;
// - "referenceThenValue": the same value after one "&quot;", which the reader once copied
//   twice more than the value alone.
//
// "scan" is the check alone (UntrustedXml::isAcceptable), "parse" the whole reading
// (UntrustedXml::parse: the check, the copy into a string, JUCE's parse, and freeing the tree).
// "parseUncounted" lifts the bound on text elements, as before the scan counted them: what
// JUCE makes of such a document. "restore" puts the document in place as a host's state
// (setStateInformation on the message thread, up to the end of the block loads it started).
// "peak" is the reading again, to measure the most memory it takes at once; it runs last, as
// it makes the allocator return every block of 64 KiB or more to the system when it is freed
// (so that the process's peak resident size shows each reading's own), for the rest of the
// run.
//
// Counters: "doc_MB" the document's size, "MB_per_s" its bytes per second of reading,
// "held_MB" the heap the parsed tree holds (0 when the document is refused), "nodes" the
// tree's elements and text elements, "peak_MB" the most memory the reading took above what
// the process held before it (the largest of the iterations).

#include "ProcessorBenchmarkSupport.h"
#include "processor/KragmoorProcessor.h"
#include "processor/StateDocument.h"
#include "support/BinaryDocument.h"
#include "support/ProcessMemory.h"
#include "support/ResponseFiles.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>

namespace
{
using namespace kgmbench;

enum Form
{
    state = 0,
    cdata,
    textCdata,
    references,
    value,
    referenceThenValue
};

constexpr int numBlocks = 24;

/** The text of a host's state of 24 cabs whose embedded files make it about `bytes` long. */
std::string stateText (std::size_t bytes)
{
    // Base-64 text of zlib streams that hardly shrink: 4 characters per 3 bytes of 24-bit noise.
    const auto samplesPerFile = (int) (bytes * 3 / 4 / numBlocks / 3);
    const auto folder = benchmarkRoot.getChildFile ("files " + juce::String ((juce::int64) bytes));
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.9f, 0.9f);
    std::vector<kgm::Block> blocks;

    for (int i = 0; i < numBlocks; ++i)
    {
        juce::AudioBuffer<float> buffer (1, samplesPerFile);
        for (int s = 0; s < samplesPerFile; ++s)
            buffer.setSample (0, s, noise (random));

        kgm::Block block;
        block.id = i;
        block.type = kgm::BlockType::cab;
        block.eq = kgm::defaultEqFor (block.type);
        block.file = kgmtest::writeWav (folder.getChildFile ("cab" + juce::String (i) + ".wav"), buffer, 48000.0).getFullPathName();
        blocks.push_back (block);
    }

    KragmoorProcessor source;
    source.engine.setChain (blocks);
    pumpUntil ([&]
               { return ! isLoadingAny (source); });

    juce::MemoryBlock binary;
    source.getStateInformation (binary);

    // "VC2!", the length, the text, a zero byte.
    return std::string (static_cast<const char*> (binary.getData()) + 8, binary.getSize() - 9);
}

std::string repeatedUpTo (std::size_t bytes, const std::string& head, const std::string& piece, const std::string& tail)
{
    std::string text = head;
    text.reserve (bytes);

    while (text.size() + piece.size() + tail.size() <= bytes)
        text += piece;

    return text + tail;
}

/** Each document, made once. */
const std::string& documentOf (Form form, int megabytes)
{
    static std::map<std::pair<int, int>, std::string> made;
    auto& text = made[{ (int) form, megabytes }];

    if (! text.empty())
        return text;

    const auto bytes = (std::size_t) megabytes << 20;
    const std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kragmoor>";

    switch (form)
    {
        case state:      text = stateText (bytes); break;
        case cdata:      text = repeatedUpTo (bytes, root, "<![CDATA[]]>", "</Kragmoor>"); break;
        case textCdata:  text = repeatedUpTo (bytes, root, "x<![CDATA[]]>", "</Kragmoor>"); break;
        case references: text = repeatedUpTo (bytes, "<Kragmoor><View preset=\"", "&quot;", "\"/></Kragmoor>"); break;
        case value:      text = repeatedUpTo (bytes, "<Kragmoor><View preset=\"", "eJztwTEBAAAAwqD+qWcLH6AAAAAAAAAA", "\"/></Kragmoor>"); break;
        case referenceThenValue:
            text = repeatedUpTo (bytes, "<Kragmoor><View preset=\"&quot;", "eJztwTEBAAAAwqD+qWcLH6AAAAAAAAAA", "\"/></Kragmoor>");
            break;
    }

    return text;
}

int nodesIn (const juce::XmlElement& element)
{
    int count = 1;

    for (const auto* child : element.getChildIterator())
        count += child->isTextElement() ? 1 : nodesIn (*child);

    return count;
}

UntrustedXml::Limits uncounted()
{
    auto limits = StateDocument::limits();
    limits.maxTextElements = std::numeric_limits<int>::max();
    return limits;
}

void setCounters (benchmark::State& benchmarkState, const std::string& document, const UntrustedXml::Limits& limits)
{
    // Blocks the allocator maps on their own (large values) count as well.
    const auto heap = []
    {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };

    const auto heapBefore = heap();
    const auto tree = UntrustedXml::parse (document.data(), document.size(), limits);
    const auto heapAfter = heap();

    benchmarkState.counters["doc_MB"] = (double) document.size() / (1 << 20);
    benchmarkState.counters["MB_per_s"] = benchmark::Counter ((double) document.size() / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
    benchmarkState.counters["held_MB"] = tree == nullptr ? 0.0 : (double) (heapAfter - heapBefore) / (1 << 20);
    benchmarkState.counters["nodes"] = tree == nullptr ? 0.0 : (double) nodesIn (*tree);
}

void scan (benchmark::State& benchmarkState)
{
    const auto& document = documentOf ((Form) benchmarkState.range (0), (int) benchmarkState.range (1));
    const auto limits = StateDocument::limits();

    for (auto _ : benchmarkState)
        benchmark::DoNotOptimize (UntrustedXml::isAcceptable (document.data(), document.size(), limits));

    benchmarkState.counters["doc_MB"] = (double) document.size() / (1 << 20);
    benchmarkState.counters["MB_per_s"] = benchmark::Counter ((double) document.size() / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
}

void readWith (benchmark::State& benchmarkState, const UntrustedXml::Limits& limits)
{
    const auto& document = documentOf ((Form) benchmarkState.range (0), (int) benchmarkState.range (1));

    for (auto _ : benchmarkState)
        benchmark::DoNotOptimize (UntrustedXml::parse (document.data(), document.size(), limits));

    setCounters (benchmarkState, document, limits);
}

void parse (benchmark::State& benchmarkState)
{
    readWith (benchmarkState, StateDocument::limits());
}

void parseUncounted (benchmark::State& benchmarkState)
{
    readWith (benchmarkState, uncounted());
}

void restore (benchmark::State& benchmarkState)
{
    const auto& document = documentOf ((Form) benchmarkState.range (0), (int) benchmarkState.range (1));

    const auto binary = kgmtest::binaryDocument (document);

    for (auto _ : benchmarkState)
    {
        benchmarkState.PauseTiming();
        {
            KragmoorProcessor processor;
            benchmarkState.ResumeTiming();
            processor.setStateInformation (binary.getData(), (int) binary.getSize());
            pumpUntil ([&]
                       { return ! isLoadingAny (processor); });
            benchmarkState.PauseTiming();
        }
        benchmarkState.ResumeTiming();
    }

    benchmarkState.counters["doc_MB"] = (double) document.size() / (1 << 20);
}

void peak (benchmark::State& benchmarkState)
{
    const auto& document = documentOf ((Form) benchmarkState.range (0), (int) benchmarkState.range (1));
    const auto limits = StateDocument::limits();

    // Freed blocks go back to the system at once, so that the resident size follows the heap.
    static const bool mapped = mallopt (M_MMAP_THRESHOLD, 64 << 10) != 0 && mallopt (M_TRIM_THRESHOLD, 64 << 10) != 0;
    benchmark::DoNotOptimize (mapped);
    double most = 0.0;

    for (auto _ : benchmarkState)
    {
        benchmarkState.PauseTiming();
        malloc_trim (0);
        std::ofstream ("/proc/self/clear_refs") << "5"; // the peak resident size starts anew
        const auto before = kgmtest::statusBytes ("VmRSS");
        benchmarkState.ResumeTiming();

        benchmark::DoNotOptimize (UntrustedXml::parse (document.data(), document.size(), limits));

        benchmarkState.PauseTiming();
        most = std::max (most, kgmtest::statusBytes ("VmHWM") - before);
        benchmarkState.ResumeTiming();
    }

    benchmarkState.counters["doc_MB"] = (double) document.size() / (1 << 20);
    benchmarkState.counters["peak_MB"] = most / (1 << 20);
}

void allSizes (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "form", "MB" })->Unit (benchmark::kMillisecond)->UseRealTime();

    for (const auto form : { state, cdata, textCdata, references, value, referenceThenValue })
        for (const auto megabytes : { 4, 16, 64 })
            benchmark->Args ({ form, megabytes });
}
} // namespace

BENCHMARK (scan)->Apply (allSizes);
BENCHMARK (parse)->Apply (allSizes);
BENCHMARK (parseUncounted)->Apply (allSizes);
BENCHMARK (restore)->Apply (allSizes)->Iterations (3);
BENCHMARK (peak)->Apply (allSizes)->Iterations (5);

int main (int argc, char** argv)
{
    return kgmbench::runInPrivateHome (argc, argv);
}
