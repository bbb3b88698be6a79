#include "processor/ParameterState.h"

#include "processor/StateValues.h"

#include <cmath>

namespace ParameterState
{
namespace
{
const juce::Identifier parameterTag ("PARAM");
const juce::Identifier idAttribute ("id");
const juce::Identifier valueAttribute ("value");

float defaultValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

/** The "PARAM" child of `state` for `id`: the first one, as the parameter tree takes it. */
juce::ValueTree parameterChild (const juce::ValueTree& state, const juce::String& id)
{
    for (const auto& child : state)
        if (child.hasType (parameterTag) && child.getProperty (idAttribute).toString() == id)
            return child;

    return {};
}
} // namespace

float sanitisedValue (const juce::RangedAudioParameter& parameter, const juce::var& stored)
{
    const auto& range = parameter.getNormalisableRange();
    const auto value = (float) StateValues::readNumber (stored, defaultValue (parameter), { range.start, range.end });

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return value >= 0.5f ? 1.0f : 0.0f;

    return range.snapToLegalValue (value);
}

void sanitise (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    // Whatever else a document carries would be kept by the tree and written into every later
    // state: only the first "PARAM" child of each parameter stays, as the tree reads it.
    state.removeAllProperties (nullptr);
    juce::StringArray seen;

    for (int i = 0; i < state.getNumChildren();)
    {
        auto child = state.getChild (i);
        const auto id = child.getProperty (idAttribute).toString();
        auto* parameter = child.hasType (parameterTag) && ! seen.contains (id) ? parameters.getParameter (id) : nullptr;

        if (parameter == nullptr)
        {
            state.removeChild (i, nullptr);
            continue;
        }

        // A kept entry holds what the tree writes there, its id and value: anything else on it
        // (an attribute, a child) would travel into every later state too.
        seen.add (id);
        const auto value = sanitisedValue (*parameter, child.getProperty (valueAttribute));
        child.removeAllProperties (nullptr);
        child.removeAllChildren (nullptr);
        child.setProperty (idAttribute, id, nullptr);
        child.setProperty (valueAttribute, value, nullptr);
        ++i;
    }

    // A parameter without an entry takes its default; its entry says so, as the tree would
    // otherwise make one without a value and write it so into every later state.
    for (auto* processorParameter : parameters.processor.getParameters())
    {
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processorParameter); parameter != nullptr && ! seen.contains (parameter->getParameterID()))
        {
            juce::ValueTree entry (parameterTag);
            entry.setProperty (idAttribute, parameter->getParameterID(), nullptr);
            entry.setProperty (valueAttribute, defaultValue (*parameter), nullptr);
            state.appendChild (entry, nullptr);
        }
    }
}

void apply (const juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* processorParameter : parameters.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processorParameter);

        if (parameter == nullptr)
            continue;

        const auto child = parameterChild (state, parameter->getParameterID());
        const auto wanted = child.isValid() ? sanitisedValue (*parameter, child.getProperty (valueAttribute))
                                            : defaultValue (*parameter);
        const auto normalised = parameter->convertTo0to1 (wanted);
        const auto* raw = parameters.getRawParameterValue (parameter->getParameterID());

        if (parameter->getValue() != normalised || (raw != nullptr && raw->load() != wanted))
            parameter->setValueNotifyingHost (normalised);
    }
}

float RawValue::read() const noexcept
{
    const auto v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? juce::jlimit (minimum, maximum, v) : fallback;
}

RawValue rawValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    auto* parameter = parameters.getParameter (id);
    jassert (parameter != nullptr); // every id the processor reads is in its layout

    const auto& range = parameter->getNormalisableRange();
    return { parameters.getRawParameterValue (id), range.start, range.end, defaultValue (*parameter) };
}
} // namespace ParameterState
