#include "processor/StateApplier.h"

#include "processor/ParameterState.h"

#include <cstring>
#include <utility>

namespace
{
const juce::String parameterPrefix ("parameter:");
const juce::String blockPrefix ("block:");
const juce::String viewField ("view");
const juce::String lowLatencyField ("lowLatency");

/** A float as text that tells every value apart, not-a-number included. */
juce::String exactText (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return juce::String::toHexString ((int) bits);
}

/** Everything of a block that the user sets, with the number of its latest file choice: a load
    ending (or failing) changes nothing here, a file chosen does. */
juce::String blockText (const kgm::Block& block, int fileChoice)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) block.type);
    out.writeInt ((int) block.lane);
    out.writeBool (block.on);
    out.writeBool (block.eqOn);
    out.writeBool (block.eqPost);
    out.writeBool (block.eqSimple);

    for (const auto value : { block.level, block.quality, block.input, block.eqLevel })
        out.writeFloat (value);

    for (const auto& band : block.eq.bands)
    {
        out.writeBool (band.on);
        out.writeInt ((int) band.type);
        out.writeInt (band.slope);

        for (const auto value : { band.freq, band.gain, band.q })
            out.writeFloat (value);
    }

    for (const auto value : block.fx)
        out.writeFloat (value);

    out.writeInt (fileChoice);
    return out.getMemoryBlock().toBase64Encoding();
}

/** Sets the "PARAM" child of `id` in a parameter state to `value`, adding it when missing. */
void setParameterValue (juce::ValueTree& state, const juce::String& id, float value)
{
    auto child = state.getChildWithProperty ("id", id);

    if (! child.isValid())
    {
        child = juce::ValueTree ("PARAM");
        child.setProperty ("id", id, nullptr);
        state.appendChild (child, nullptr);
    }

    child.setProperty ("value", value, nullptr);
}
} // namespace

StateApplier::StateApplier (juce::AudioProcessorValueTreeState& parameterTree,
                            kgm::AmpEngine& ampEngine,
                            std::function<juce::ValueTree()> viewOfProcessor,
                            std::function<void (const juce::ValueTree&)> setViewOfProcessor)
    : parameters (parameterTree)
    , engine (ampEngine)
    , viewOf (std::move (viewOfProcessor))
    , setView (std::move (setViewOfProcessor))
{
}

//==============================================================================
LaterEdits::Fields StateApplier::parameterFields() const
{
    LaterEdits::Fields fields;

    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            fields[parameterPrefix + ranged->paramID] = exactText (ranged->convertFrom0to1 (ranged->getValue()));

    return fields;
}

LaterEdits::Fields StateApplier::viewFields() const
{
    // The view is one field: its parts are edited together, and a state keeps it whole.
    return { { viewField, viewOf().toXmlString() } };
}

LaterEdits::Fields StateApplier::chainFields (const kgm::AmpEngine::ChainCopy& chain)
{
    LaterEdits::Fields fields;

    for (int id = 0; id < kgm::AmpEngine::maxBlocks; ++id)
        fields[blockPrefix + juce::String (id)] = {};

    for (const auto& block : chain.blocks)
        if (block.id >= 0 && block.id < kgm::AmpEngine::maxBlocks)
            fields[blockPrefix + juce::String (block.id)] = blockText (block, chain.fileChoice[(size_t) block.id]);

    fields[lowLatencyField] = chain.lowLatency ? "1" : "0";
    return fields;
}

std::uint64_t StateApplier::noteRequest()
{
    auto fields = parameterFields();
    fields.merge (viewFields());
    fields.merge (chainFields (engine.copyChain()));
    return edits.mark (fields);
}

//==============================================================================
std::optional<StateApplier::Ready> StateApplier::read (const juce::XmlElement& document,
                                                       StateRestore::Source source,
                                                       const juce::Identifier& parameterType,
                                                       const juce::String& browserRoot,
                                                       double processingRate,
                                                       std::uint64_t asked,
                                                       const ReadStop& stop)
{
    Ready ready;
    ready.asked = asked;
    ready.state = StateRestore::prepare (document, source, parameterType, browserRoot, &stop.stopped);

    if (stop.stopped.load())
        return std::nullopt;

    if (ready.state.hasChain)
    {
        ready.chain = kgm::AmpEngine::decodeChain (ready.state.blocks, processingRate, &stop.keepGoing);

        if (ready.chain.stopped)
            return std::nullopt;
    }

    return ready;
}

StateApplier::Ready StateApplier::newPreset (std::uint64_t asked) const
{
    Ready ready;
    ready.asked = asked;
    ready.state.hasChain = true;

    // The tree as it stands (its order kept), every value at its default.
    ready.state.parameters = parameters.copyState();

    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            setParameterValue (ready.state.parameters, ranged->paramID, ranged->convertFrom0to1 (ranged->getDefaultValue()));

    int id = 0;

    for (const auto type : { kgm::BlockType::amp, kgm::BlockType::cab })
    {
        kgm::Block block;
        block.id = id++;
        block.type = type;
        block.lane = kgm::Lane::front;
        block.eq = kgm::defaultEqFor (type);
        ready.state.blocks.push_back (block);
    }

    ready.chain.blocks = ready.state.blocks;
    return ready;
}

//==============================================================================
void StateApplier::putParameters (Ready& ready)
{
    auto& state = ready.state.parameters;

    // Sane values first; a value the user changed since the state was asked for stays.
    ParameterState::sanitise (state, parameters);

    for (const auto& name : edits.changedSince (ready.asked, parameterFields()))
    {
        const auto id = name.fromFirstOccurrenceOf (parameterPrefix, false, false);

        if (auto* parameter = parameters.getParameter (id))
            setParameterValue (state, id, parameter->convertFrom0to1 (parameter->getValue()));
    }

    // Every parameter is then set to exactly its value, since the tree skips a parameter whose
    // stored value rounds to the current one. Listeners hear of it on this thread.
    edits.beginWriting (parameterPrefix);
    parameters.replaceState (state);
    ParameterState::apply (state, parameters);
    edits.settle (parameterFields());
}

void StateApplier::putInPlace (Ready& ready, const std::function<void()>& thenView)
{
    putParameters (ready);

    auto& state = ready.state;
    const bool viewChanged = ! edits.changedSince (ready.asked, viewFields()).empty();
    edits.beginWriting (viewField);

    if (state.view.isValid() && ! viewChanged)
        setView (state.view);

    if (state.hasChain)
    {
        const LaterEdits::Fields lowLatencyNow { { lowLatencyField, engine.isLowLatency() ? "1" : "0" } };

        if (state.lowLatency.has_value() && edits.changedSince (ready.asked, lowLatencyNow).empty())
            engine.setLowLatency (*state.lowLatency);

        // Decided under the engine's editing mutex, so no edit slips in between. The resources
        // the chain replaces stay in `ready`, freed when the caller lets it go.
        const auto after = engine.setDecodedChain (ready.chain, [this, asked = ready.asked] (const kgm::AmpEngine::ChainCopy& live)
                                                   {
                                                std::array<bool, kgm::AmpEngine::maxBlocks> keep {};

                                                for (const auto& name : edits.changedSince (asked, chainFields (live)))
                                                {
                                                    const int id = name.fromFirstOccurrenceOf (blockPrefix, false, false).getIntValue();

                                                    if (name.startsWith (blockPrefix) && id >= 0 && id < kgm::AmpEngine::maxBlocks)
                                                        keep[(size_t) id] = true;
                                                }

                                                return keep; });
        edits.settle (chainFields (after));
    }

    if (thenView)
        thenView();

    edits.settle (viewFields());
}
