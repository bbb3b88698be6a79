// fuzz_state: the fuzzer's bytes are a host's saved state for the plug-in; the processor
// restores it, plays, loads what the state names (or carries), and writes a state that must
// restore again.

#include "FuzzSupport.h"
#include "ProcessorRun.h"

#include <limits>

namespace
{
//==============================================================================
// The entry point under test: the host hands the plug-in its saved state.
void restoreHostState (KragmoorProcessor& processor, const std::uint8_t* data, std::size_t size)
{
    processor.setStateInformation (data, (int) size);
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
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    kgmfuzz::runProcessorAround ([data, size] (KragmoorProcessor& processor)
                                 { restoreHostState (processor, data, size); });
    return 0;
}
