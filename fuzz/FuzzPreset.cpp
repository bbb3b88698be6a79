// fuzz_preset: the fuzzer's bytes are a .krag preset file; the processor loads it on its preset
// worker, the result is taken on this (the message) thread, then it plays, loads what the
// preset names (or carries), and writes a state that must restore again.

#include "FuzzSupport.h"
#include "ProcessorRun.h"

#include "services/Translation.h"

namespace
{
constexpr int presetTimeoutMilliseconds = 20000;

//==============================================================================
// The entry point under test: the player opens a preset file and waits for the worker's result.
void loadPresetFromBytes (KragmoorProcessor& processor, const std::uint8_t* data, std::size_t size)
{
    const auto file = kgmfuzz::writeScratchFile ("preset.krag", data, size);
    const auto blocksBefore = processor.engine.getBlocks().size();

    processor.loadPreset (file);
    kgmfuzz::require (kgmfuzz::pumpMessagesUntil ([&processor]
                                                  { return ! processor.isLoadingPreset(); },
                                                  presetTimeoutMilliseconds),
                      "a preset load finishes");

    const auto status = processor.getStatus();
    const auto says = [&status, &file] (const char* key)
    { return status == i18n::trFormat (key, { file.getFileName() }); };

    kgmfuzz::require (! says ("Lade {0} …"), "a finished load says how it ended");

    // The job catches what a reader throws; a preset this small never makes it throw.
    kgmfuzz::require (! says ("Preset lässt sich nicht laden: {0}"), "a preset load never ends by an exception");

    if (says ("Kein Kragmoor-Preset: {0}") || says ("Preset zu groß: {0}")
        || says ("Preset hat zu viele Elemente oder ist zu tief verschachtelt: {0}")
        || says ("Preset enthält unzulässige base64-Attribute: {0}"))
    {
        kgmfuzz::require (processor.statusIsError, "a refused preset is reported as an error");
        kgmfuzz::require (processor.engine.getBlocks().size() == blocksBefore, "a refused preset changes nothing");
    }
}
//==============================================================================
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    kgmfuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    kgmfuzz::runProcessorAround ([data, size] (KragmoorProcessor& processor)
                                 { loadPresetFromBytes (processor, data, size); });
    return 0;
}
