// fuzz_preset: the fuzzer's bytes are a .krag preset file; the processor loads it, plays,
// loads what the preset names (or carries), and writes a state that must restore again.

#include "FuzzSupport.h"
#include "ProcessorRun.h"

namespace
{
//==============================================================================
// The entry point under test: the player opens a preset file.
void loadPresetFromBytes (KragmoorProcessor& processor, const std::uint8_t* data, std::size_t size)
{
    const auto file = kgmfuzz::writeScratchFile ("preset.krag", data, size);
    juce::String error;
    const bool loaded = processor.loadPreset (file, error);

    kgmfuzz::require (loaded == error.isEmpty(), "a preset loads exactly when no error is reported");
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
