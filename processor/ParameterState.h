#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The host parameters' values on their way in from a state or preset document, and on their
    way to the engine.

    A document may hold any text as a parameter's value ("nan", "-1e308", 0.11 for a switch),
    and the framework's parameter tree takes such values nearly as they stand: it skips a
    parameter whose stored value rounds to its current one, leaving a switch at 0.11. So the
    values are made sane before the tree sees them, and each parameter is then set to exactly
    that value.
*/
namespace ParameterState
{
/** The value that a document's `stored` value gives `parameter`, in the parameter's own
    units: its default when void or not a finite number; else limited to its range and snapped
    to its step; a switch gets exactly 0 or 1. Any thread. */
[[nodiscard]] float sanitisedValue (const juce::RangedAudioParameter& parameter, const juce::var& stored);

/** Keeps of `state` only the first "PARAM" child naming each of `parameters`, with nothing
    but its "id" and its "value" rewritten with sanitisedValue(); every other child and every
    property of `state` goes, and so does every other property and child of a kept entry. A
    parameter without an entry gets one with its default value. Call before
    juce::AudioProcessorValueTreeState::replaceState. */
void sanitise (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

/** After replaceState: sets every parameter whose value differs from the one `state` gives it
    (its sanitised "PARAM" value, or its default when the state has none) to that value,
    notifying the host. */
void apply (const juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

/** A parameter's raw value as the audio callback reads it, kept inside its range. */
struct RawValue
{
    const std::atomic<float>* value = nullptr;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float fallback = 0.0f;

    /** The raw value; the default when it is not finite, else limited to the range. Audio
        thread; wait-free, allocates nothing. */
    [[nodiscard]] float read() const noexcept;
};

/** The raw value of the parameter `id` with its range and default. Message thread. */
[[nodiscard]] RawValue rawValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id);
} // namespace ParameterState
