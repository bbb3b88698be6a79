#include "processor/StateApplier.h"

#include "processor/ParameterState.h"

#include <algorithm>
#include <cstring>
#include <iterator>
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

/** The name of a field of the block in slot `id`. */
juce::String blockField (int id, const juce::String& part)
{
    return blockPrefix + juce::String (id) + ":" + part;
}

juce::String textOf (bool value)
{
    return value ? "1" : "0";
}

juce::String textOf (float value)
{
    return exactText (value);
}

juce::String textOf (const kgm::EqBand& band)
{
    return textOf (band.on) + " " + juce::String ((int) band.type) + " " + juce::String (band.slope) + " "
           + exactText (band.freq) + " " + exactText (band.gain) + " " + exactText (band.q);
}

/** One value of a block that the user sets on its own, which a later edit carries onto the
    state's block of the same type. */
struct BlockSetting
{
    juce::String name;
    std::function<juce::String (const kgm::Block&)> text;
    std::function<void (const kgm::Block& from, kgm::Block& to)> copy;
};

template <typename Value>
BlockSetting settingOf (const char* name, Value kgm::Block::*member)
{
    return { name, [member] (const kgm::Block& b)
             { return textOf (b.*member); },
             [member] (const kgm::Block& from, kgm::Block& to)
             { to.*member = from.*member; } };
}

const std::vector<BlockSetting>& blockSettings()
{
    static const auto settings = []
    {
        std::vector<BlockSetting> list { settingOf ("on", &kgm::Block::on),
                                         settingOf ("level", &kgm::Block::level),
                                         settingOf ("quality", &kgm::Block::quality),
                                         settingOf ("input", &kgm::Block::input),
                                         settingOf ("eqOn", &kgm::Block::eqOn),
                                         settingOf ("eqPost", &kgm::Block::eqPost),
                                         settingOf ("eqLevel", &kgm::Block::eqLevel),
                                         settingOf ("eqSimple", &kgm::Block::eqSimple) };

        for (size_t i = 0; i < (size_t) kgm::EqSettings::numBands; ++i)
            list.push_back ({ "band" + juce::String ((int) i), [i] (const kgm::Block& b)
                              { return textOf (b.eq.bands[i]); },
                              [i] (const kgm::Block& from, kgm::Block& to)
                              { to.eq.bands[i] = from.eq.bands[i]; } });

        for (size_t i = 0; i < (size_t) kgm::Block::numFxValues; ++i)
            list.push_back ({ "fx" + juce::String ((int) i), [i] (const kgm::Block& b)
                              { return textOf (b.fx[i]); },
                              [i] (const kgm::Block& from, kgm::Block& to)
                              { to.fx[i] = from.fx[i]; } });

        return list;
    }();

    return settings;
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
                            std::function<void (const juce::ValueTree&)> setViewOfProcessor,
                            std::function<void (int, int)> moveSelectionOfProcessor)
    : parameters (parameterTree)
    , engine (ampEngine)
    , viewOf (std::move (viewOfProcessor))
    , setView (std::move (setViewOfProcessor))
    , moveSelection (std::move (moveSelectionOfProcessor))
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

LaterEdits::Fields StateApplier::blockFields (const kgm::AmpEngine::ChainCopy& chain)
{
    LaterEdits::Fields fields;

    // A slot's type changes when its block goes or another comes: then the slot holds a new
    // block, whatever its type and settings.
    for (int id = 0; id < kgm::AmpEngine::maxBlocks; ++id)
        fields[blockField (id, "type")] = {};

    for (const auto& block : chain.blocks)
    {
        if (block.id < 0 || block.id >= kgm::AmpEngine::maxBlocks)
            continue;

        const auto id = block.id;
        fields[blockField (id, "type")] = juce::String ((int) block.type) + " " + juce::String (chain.blockNumber[(size_t) id]);
        fields[blockField (id, "file")] = juce::String (chain.fileChoice[(size_t) id]);
        fields[blockField (id, "lane")] = juce::String ((int) block.lane);

        for (const auto& setting : blockSettings())
            fields[blockField (id, setting.name)] = setting.text (block);
    }

    return fields;
}

std::uint64_t StateApplier::noteRequest()
{
    const auto chain = engine.copyChain();
    auto fields = parameterFields();
    fields.merge (viewFields());
    fields.merge (blockFields (chain));
    fields[lowLatencyField] = chain.lowLatency ? "1" : "0";
    return edits.mark (fields);
}

void StateApplier::noteChainChange()
{
    // While a whole state writes the blocks (its loads queued one by one) a look passes them
    // by: the fields are not even gathered, which would take a while for each of 24 blocks.
    if (edits.isBeingWritten (blockPrefix))
        return;

    edits.note (blockFields (engine.copyChain()));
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

    for (const auto& field : edits.changedSince (ready.asked, parameterFields()))
    {
        const auto id = field.first.fromFirstOccurrenceOf (parameterPrefix, false, false);

        if (auto* parameter = parameters.getParameter (id))
            setParameterValue (state, id, parameter->convertFrom0to1 (parameter->getValue()));
    }

    // The parameter tree gets a copy of its own, which its timer writes into on the message
    // thread; the values are set from this one, which nobody else holds. Every parameter is set
    // to exactly its value, since the tree skips a parameter whose stored value rounds to the
    // current one. Listeners hear of it on this thread.
    edits.beginWriting (parameterPrefix);
    parameters.replaceState (state.createCopy());
    ParameterState::apply (state, parameters);
    edits.settle (parameterFields());
}

kgm::AmpEngine::LiveOrigins StateApplier::carryOnto (std::vector<kgm::Block>& next,
                                                     const kgm::AmpEngine::ChainCopy& live,
                                                     const LaterEdits::Fields& changed,
                                                     std::vector<Moved>& moved,
                                                     std::vector<int>& leftOut)
{
    // Per slot, the live block whose file (or running effect) the state's chain takes on.
    kgm::AmpEngine::LiveOrigins origin;
    origin.fill (-1);
    std::vector<const kgm::Block*> added;

    for (const auto& block : live.blocks)
    {
        const auto id = block.id;

        if (id < 0 || id >= kgm::AmpEngine::maxBlocks)
            continue;

        const auto edited = [&changed, id] (const juce::String& part)
        { return changed.count (blockField (id, part)) > 0; };

        if (edited ("type"))
        {
            added.push_back (&block);
            continue;
        }

        const auto target = std::find_if (next.begin(), next.end(), [id] (const kgm::Block& b)
                                          { return b.id == id; });

        // The edit belonged to a block of another type, or to one the state does not have.
        if (target == next.end() || target->type != block.type)
            continue;

        for (const auto& setting : blockSettings())
            if (edited (setting.name))
                setting.copy (block, *target);

        // The block holds, or loads, a file chosen after asking: choices that failed since
        // carry nothing, and one made before asking that arrived later is not the user's
        // edit.
        if (edited ("file") && live.fileChoice[(size_t) id] > changed.at (blockField (id, "file")).getIntValue())
            origin[(size_t) id] = id;

        // Moved to another lane: there, after the state's blocks of that lane.
        if (edited ("lane") && target->lane != block.lane)
        {
            auto moving = *target;
            moving.lane = block.lane;
            next.erase (target);
            next.push_back (moving);
        }
    }

    // Blocks added after asking join the state's chain beside its blocks: in their own slot
    // where the state leaves it free, then in the lowest free ones, as long as there is room.
    std::array<bool, kgm::AmpEngine::maxBlocks> taken {};

    for (const auto& block : next)
        if (block.id >= 0 && block.id < kgm::AmpEngine::maxBlocks)
            taken[(size_t) block.id] = true;

    std::vector<const kgm::Block*> elsewhere;

    for (const auto* block : added)
    {
        if (taken[(size_t) block->id])
        {
            elsewhere.push_back (block);
            continue;
        }

        taken[(size_t) block->id] = true;
        origin[(size_t) block->id] = block->id;
        next.push_back (*block);
    }

    for (const auto* block : elsewhere)
    {
        const auto free = std::find (taken.begin(), taken.end(), false);

        if (free == taken.end())
        {
            leftOut.push_back (block->id); // the state's chain is full
            continue;
        }

        *free = true;
        auto copy = *block;
        copy.id = (int) std::distance (taken.begin(), free);

        // Its file, or the one on its way, loads anew in the new slot; a running delay or
        // reverb goes along.
        if (const auto& pending = live.pendingPath[(size_t) block->id]; pending.isNotEmpty())
            copy.file = pending;

        origin[(size_t) copy.id] = block->id;
        next.push_back (copy);
        moved.push_back ({ block->id, copy.id });
    }

    return origin;
}

bool StateApplier::putInPlace (Ready& ready, const std::function<void()>& thenView)
{
    // The newest action wins, whichever thread asked for it.
    if (ready.asked < newestInPlace)
        return false;

    newestInPlace = ready.asked;
    edits.forgetBefore (ready.asked);
    putParameters (ready);

    auto& state = ready.state;
    const bool viewChanged = ! edits.changedSince (ready.asked, viewFields()).empty();
    const bool viewStays = viewChanged || ! state.view.isValid();
    edits.beginWriting (viewField);

    if (! viewStays)
        setView (state.view);

    if (state.hasChain)
    {
        const LaterEdits::Fields lowLatencyNow { { lowLatencyField, engine.isLowLatency() ? "1" : "0" } };

        const bool lowLatencyChanged = ! edits.changedSince (ready.asked, lowLatencyNow).empty();
        edits.beginWriting (lowLatencyField);

        if (state.lowLatency.has_value() && ! lowLatencyChanged)
            engine.setLowLatency (*state.lowLatency);

        edits.settle ({ { lowLatencyField, engine.isLowLatency() ? "1" : "0" } });

        // Decided under the engine's editing mutex, so no edit slips in between; from then on
        // the engine's change callback takes the blocks as the state writes them. The
        // resources the chain replaces stay in `ready`, freed when the caller lets it go.
        std::vector<Moved> moved;
        std::vector<int> leftOut;
        const auto after = engine.setDecodedChain (ready.chain, [this, &ready, &moved, &leftOut] (const kgm::AmpEngine::ChainCopy& live, std::vector<kgm::Block>& next)
                                                   {
                                                       const auto changed = edits.changedSince (ready.asked, blockFields (live));
                                                       edits.beginWriting (blockPrefix);
                                                       return carryOnto (next, live, changed, moved, leftOut); });
        edits.settle (blockFields (after));
        ready.blocksLeftOut = (int) leftOut.size();

        // The selection follows a block that moved, unless the state brought its own view; on a
        // block left out it goes where the state puts it: the state's own selection, else its
        // first block. (No block moves into the slot of one left out, which the state holds.)
        if (viewStays)
        {
            for (const auto& move : moved)
                moveSelection (move.from, move.to);

            const auto statesSelection = state.view.isValid() ? (int) state.view.getProperty ("selected", -1)
                                                              : (after.blocks.empty() ? -1 : after.blocks.front().id);

            for (const auto id : leftOut)
                moveSelection (id, statesSelection);
        }
    }

    if (thenView)
        thenView();

    edits.settle (viewFields());
    return true;
}
