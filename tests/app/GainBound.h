#pragma once

#include <juce_core/juce_core.h>

namespace kgmtest
{
/** The largest gain, as a factor of amplitude, that the chain described by a plug-in state
    document (as the processor writes it back) may legitimately apply to a signal.

    Every value is first limited to the range its control offers (a value the processor holds
    outside that range counts only as far as the control reaches, so a runaway gain shows up
    as output louder than this bound). The bound is deliberately generous: each block counts
    with its input and output levels, the boosts of its equaliser bands (with room for the
    resonance of a high Q) and a margin for what its kind may add (a model's own gain, an
    impulse response's sum, a delay's feedback, a reverb's build-up); the blocks count as if
    they all ran in one line and were on. It catches gains that no setting reaches, not small
    excesses.
*/
[[nodiscard]] double legitimateGainBound (const juce::XmlElement& document, double impulseResponseGain);
} // namespace kgmtest
