// Reading settings files whose value is an element that the framework's writer spells longer
// than the file holds it (each character of it a reference: a DEL byte "&#127;", a four-byte
// character "&#128512;", a control character "&#1;"), against legitimate files of the same
// size: time, and the peak of the process's resident memory above what it held before.
//
// The shared settings as the program reads them (the file's bytes, SettingsFileCheck, then
// SettingsFile::parse), and the standalone program's settings as it reads them at its start
// (StandaloneSettings: the bytes, the checks of the file and of its values, the parse). For
// comparison, the one-line text of the shared form's element made by the framework's writer,
// as the program once made it. Run by hand (the largest files take seconds each):
//
//   cmake --build build --target standalone_benchmarks
//   build/tests/app/standalone_benchmarks --benchmark_filter=Reading

#include "app/StandaloneSettings.h"
#include "services/RegularFile.h"
#include "services/SettingsFile.h"
#include "services/SettingsFileCheck.h"
#include "support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <malloc.h>

namespace
{
/** What the file's one value holds. */
enum class Content
{
    plainText,          ///< legitimate: an attribute of plain text (the shared form), a state in base 64 (the standalone one)
    escapedElement,     ///< legitimate: an element as the framework wrote it, every character a reference
    elementOfDel,       ///< an element of DEL bytes
    elementOfFourBytes, ///< an element of four-byte characters
    elementOfControls,  ///< an element of control characters
};

const char* contentName (Content content)
{
    switch (content)
    {
        case Content::plainText: return "plain";
        case Content::escapedElement: return "references";
        case Content::elementOfDel: return "DEL";
        case Content::elementOfFourBytes: return "4-byte";
        case Content::elementOfControls: return "control";
    }

    return "";
}

/** `piece` again and again, to `bytes` bytes (whole pieces, then ASCII to the byte). */
std::string filled (const std::string& piece, std::size_t bytes)
{
    std::string text;
    text.reserve (bytes);

    while (text.size() + piece.size() <= bytes)
        text += piece;

    text.append (bytes - text.size(), 'x');
    return text;
}

/** A settings document of about `bytes` bytes whose first value, `key`, holds `content`;
    `standalone` adds what the standalone program's file holds beside it. */
std::string settingsDocument (Content content, std::size_t bytes, bool standalone)
{
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    std::string tail = "</PROPERTIES>\n";

    if (standalone)
        tail = "  <VALUE name=\"lastStateFile\" val=\"/home/player/Set 1.state\"/>\n" + tail;

    const auto room = bytes - head.size() - tail.size() - 100;

    if (content == Content::plainText)
    {
        if (standalone)
        {
            // The state in the framework's base 64: its byte count, ".", the characters.
            const auto stateBytes = room / 4 * 3;
            const auto text = std::to_string (stateBytes) + "." + filled ("AbCd+9.z", (stateBytes * 8 + 5) / 6);
            return head + "  <VALUE name=\"filterState\" val=\"" + text + "\"/>\n" + tail;
        }

        return head + "  <VALUE name=\"favourites\" val=\"" + filled ("/home/player/Captures/Plexi Lead.nam;", room) + "\"/>\n" + tail;
    }

    std::string piece;

    switch (content)
    {
        case Content::escapedElement: piece = "&#127;"; break;
        case Content::elementOfDel: piece = "\x7f"; break;
        case Content::elementOfFourBytes: piece = "\xf0\x9f\x98\x80"; break;
        case Content::elementOfControls: piece = "\x01"; break;
        case Content::plainText: break;
    }

    return head + "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT>" + filled (piece, room)
           + "</MIDIINPUT></DEVICESETUP></VALUE>\n" + tail;
}

/** Measures the peak of resident memory above what the process holds when it is made. */
class PeakMemory
{
public:
    PeakMemory()
    {
        // Large blocks are mapped and given back when freed, and the heap trimmed, so that
        // what an earlier reading freed is not counted as held (glibc otherwise raises its
        // threshold for mapping after the first large block is freed, and keeps the rest).
        mallopt (M_MMAP_THRESHOLD, 128 * 1024);
        mallopt (M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim (0);

        // Sets the peak back to the resident memory of the moment.
        std::ofstream ("/proc/self/clear_refs") << "5";
        before = kgmtest::statusBytes ("VmRSS");
    }

    [[nodiscard]] double aboveStartBytes() const { return kgmtest::statusBytes ("VmHWM") - before; }

private:
    double before = 0.0;
};

/** A folder of the benchmark's own, with the settings file in it. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile (".kgm-settings-reading", {});
};

void writeDocument (const juce::File& file, Content content, std::size_t bytes, bool standalone)
{
    const auto document = settingsDocument (content, bytes, standalone);
    file.replaceWithData (document.data(), document.size());
}

/** The shared settings as the program reads them: the bytes, the check, the parse. */
void readingTheSharedSettings (benchmark::State& state)
{
    const auto content = (Content) state.range (0);
    const auto bytes = (std::size_t) state.range (1) * 1000 * 100;
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("Kragmoor.settings");
    writeDocument (file, content, bytes, false);
    double peak = 0.0;
    bool read = false;

    for (auto _ : state)
    {
        const PeakMemory memory;

        {
            auto found = readRegularFile (file, SettingsFileCheck::maxBytes);
            read = found.wasRead() && SettingsFileCheck::check (found.bytes.getData(), found.bytes.getSize()).wasOk()
                   && SettingsFile::parse (found.bytes).has_value();
        }

        peak = std::max (peak, memory.aboveStartBytes());
    }

    state.SetLabel (contentName (content));
    state.counters["file_MB"] = (double) file.getSize() / 1.0e6;
    state.counters["peak_MB"] = peak / 1.0e6;
    state.counters["read"] = read ? 1.0 : 0.0;
}

/** The same file's element made into text by the framework's one-line writer after the parse,
    as the program once read it. */
void frameworkSpellingOfTheSharedSettings (benchmark::State& state)
{
    const auto content = (Content) state.range (0);
    const auto bytes = (std::size_t) state.range (1) * 1000 * 100;
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("Kragmoor.settings");
    writeDocument (file, content, bytes, false);
    double peak = 0.0;
    std::size_t spelledBytes = 0;

    for (auto _ : state)
    {
        const PeakMemory memory;

        {
            auto found = readRegularFile (file, SettingsFileCheck::maxBytes);
            const auto document = juce::parseXML (juce::String::createStringFromData (found.bytes.getData(), (int) found.bytes.getSize()));

            if (document != nullptr)
                if (const auto* value = document->getFirstChildElement(); value != nullptr && value->getFirstChildElement() != nullptr)
                    spelledBytes = value->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8();
        }

        peak = std::max (peak, memory.aboveStartBytes());
    }

    state.SetLabel (contentName (content));
    state.counters["file_MB"] = (double) file.getSize() / 1.0e6;
    state.counters["peak_MB"] = peak / 1.0e6;
    state.counters["text_MB"] = (double) spelledBytes / 1.0e6;
}

/** The standalone program's settings as it reads them at its start; a file it sets aside is
    put back for the next iteration. */
void readingTheStandaloneSettings (benchmark::State& state)
{
    const auto content = (Content) state.range (0);
    const auto bytes = (std::size_t) state.range (1) * 1000 * 100;
    ScratchFolder scratch;
    juce::PropertiesFile::Options options;
    options.applicationName = "NAM Kragmoor";
    options.filenameSuffix = ".settings";
    options.folderName = scratch.folder.getFullPathName();
    const auto file = options.getDefaultFile();
    writeDocument (file, content, bytes, true);
    const auto fileBytes = file.getSize();
    double peak = 0.0;
    bool read = false;

    for (auto _ : state)
    {
        const PeakMemory memory;

        {
            const StandaloneSettings settings (options);
            read = ! settings.wasDamaged();

            state.PauseTiming();

            if (settings.setAsideFile() != juce::File())
                settings.setAsideFile().moveFileTo (file);

            state.ResumeTiming();
        }

        peak = std::max (peak, memory.aboveStartBytes());
    }

    state.SetLabel (contentName (content));
    state.counters["file_MB"] = (double) fileBytes / 1.0e6;
    state.counters["peak_MB"] = peak / 1.0e6;
    state.counters["read"] = read ? 1.0 : 0.0;
}

/** Each content at each size, in units of 100 kB. */
void contentsAtSizes (benchmark::internal::Benchmark* benchmark, std::initializer_list<std::int64_t> sizes)
{
    for (const auto size : sizes)
        for (const auto content : { Content::plainText, Content::escapedElement, Content::elementOfDel, Content::elementOfFourBytes, Content::elementOfControls })
            benchmark->Args ({ (std::int64_t) content, size });
}
} // namespace

BENCHMARK (readingTheSharedSettings)->Apply ([] (auto* b) { contentsAtSizes (b, { 155 }); })->ArgNames ({ "content", "size_100kB" })->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (frameworkSpellingOfTheSharedSettings)->Args ({ (std::int64_t) Content::escapedElement, 155 })->Args ({ (std::int64_t) Content::elementOfDel, 155 })->Args ({ (std::int64_t) Content::elementOfFourBytes, 155 })->Args ({ (std::int64_t) Content::elementOfControls, 155 })->ArgNames ({ "content", "size_100kB" })->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (readingTheStandaloneSettings)->Apply ([] (auto* b) { contentsAtSizes (b, { 640, 2560 }); })->ArgNames ({ "content", "size_100kB" })->Unit (benchmark::kMillisecond)->Iterations (1);
