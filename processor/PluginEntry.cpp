#include "processor/KragmoorProcessor.h"

// The creation function that both deliverables (the standalone program and the VST3 plug-in)
// call; the wrapper owns the processor it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return std::make_unique<KragmoorProcessor>().release();
}
