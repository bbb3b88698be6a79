/*
 * Converts blocks to and from the "Chain" element of the plug-in state. writeBlock() stores a
 * block's settings, its delay or reverb parameters, its file texts with the embedded copy and
 * TONE3000 details, then one Band child per band; writeChain() wraps the blocks with the chain's
 * eqVersion and lowLatency. On reading, dropUnfitTexts() clears carried texts that fail
 * StateValues::fitsText(), readSlot() and readEqVersion() fetch the numbers that the caller
 * checks, and readBlock() rebuilds the settings with defaults and limits, leaving the file to the
 * caller. Both sides bound the carried texts by the same StateValues kinds.
 */
#include "processor/ChainDocument.h"

#include "engine/AmpEngine.h"
#include "engine/FxParams.h"
#include "processor/BlockTypeText.h"
#include "processor/EmbeddedFile.h"
#include "processor/StateValues.h"
#include "tone3000/CaptureInfo.h"

#include <array>
#include <iterator>

namespace
{
const juce::Identifier chainTag ("Chain");
const juce::Identifier blockTag ("Block");
const juce::Identifier bandTag ("Band");

// Delay and reverb are the blocks that carry an fx parameter list; readBlock() also switches their
// eqOn off.
bool isEffect (kgm::BlockType type) noexcept
{
    return type == kgm::BlockType::delay || type == kgm::BlockType::reverb;
}

/** A text of a block element that a state carries on into the next one, and what it stands
    for. */
struct CarriedText
{
    const char* attribute;
    StateValues::Text kind;
};

// The path is checked as a path and the capture title as a name; titleText is also used alone for
// a missing file's title.
constexpr CarriedText fileText { "file", StateValues::Text::path };
constexpr CarriedText titleText { "t3kTitle", StateValues::Text::name };
// The order must match detailsOf(), because writeBlock() pairs captureTexts[i] with details[i].
constexpr CarriedText captureTexts[] = { titleText,
                                         { "t3kCreator", StateValues::Text::name },
                                         { "t3kUrl", StateValues::Text::address },
                                         { "t3kLicense", StateValues::Text::name },
                                         { "t3kImage", StateValues::Text::address } };

/** The capture's details in the order of captureTexts. */
std::array<juce::String, std::size (captureTexts)> detailsOf (const t3k::CaptureInfo& capture)
{
    return { capture.title, capture.creator, capture.url, capture.license, capture.image };
}

/** Removes the attribute when it holds a text that does not fit what it stands for. */
void dropUnfit (juce::ValueTree& element, const CarriedText& text)
{
    // Only an attribute that is present and fails fitsText() is removed; an absent one stays
    // absent, and a value that is not text is judged by its toString().
    if (const auto* value = element.getPropertyPointer (text.attribute); value != nullptr && ! StateValues::fitsText (value->toString(), text.kind))
        element.removeProperty (text.attribute, nullptr);
}
} // namespace

juce::ValueTree ChainDocument::writeBlock (const kgm::Block& block, const juce::String& path)
{
    juce::ValueTree element (blockTag);
    // The slot is the block id; readSlot() turns anything outside 0 .. 23 back into -1.
    element.setProperty ("slot", block.id, nullptr);
    element.setProperty ("type", blockTypeToString ((int) block.type), nullptr);
    element.setProperty ("lane", (int) block.lane, nullptr);
    element.setProperty ("on", block.on, nullptr);
    element.setProperty ("level", (double) block.level, nullptr);
    element.setProperty ("quality", (double) block.quality, nullptr);
    element.setProperty ("input", (double) block.input, nullptr);
    element.setProperty ("eqOn", block.eqOn, nullptr);
    element.setProperty ("eqPost", block.eqPost, nullptr);
    element.setProperty ("eqLevel", (double) block.eqLevel, nullptr);
    element.setProperty ("eqSimple", block.eqSimple, nullptr);

    if (isEffect (block.type))
    {
        // Each parameter is stored as "fx_" plus its schema key; writing stops at the shorter of
        // the schema and block.fx, so a short fx list writes fewer attributes.
        const auto& schema = kgm::fxParams (block.type == kgm::BlockType::reverb);
        for (size_t i = 0; i < schema.size() && i < block.fx.size(); ++i)
            element.setProperty ("fx_" + schema[i].key, (double) block.fx[i], nullptr);
    }

    // Only texts that the reader keeps are written (dropUnfitTexts()), so the state reads back
    // as written: a path that does not fit counts as none, a detail that does not fit as empty.
    const auto fitting = [] (const CarriedText& text, const juce::String& value)
    { return StateValues::boundedText (value, text.kind); };

    const auto file = fitting (fileText, path);
    const auto missingFile = fitting (fileText, block.missingFile);

    // The order of preference is the path being stored, then the block's remembered missing file,
    // then an empty "file".
    if (file.isNotEmpty())
    {
        element.setProperty (fileText.attribute, file, nullptr);
        // Called right after "file" is set, so the four file attributes follow it; for a relative
        // path it adds nothing.
        embedFile (file, element);

        // A relative path gives readCaptureInfo an empty File. The five details are written only
        // when the capture has a positive id, each bounded to its kind, so an unfit one is written
        // empty.
        if (const auto capture = t3k::readCaptureInfo (juce::File::isAbsolutePath (file) ? juce::File (file) : juce::File()); capture.id > 0)
        {
            const auto details = detailsOf (capture);

            for (size_t i = 0; i < details.size(); ++i)
                element.setProperty (captureTexts[i].attribute, fitting (captureTexts[i], details[i]), nullptr);
        }
    }
    else if (missingFile.isNotEmpty())
    {
        // Written back as it was read, so a later session can still relink or re-download it.
        element.setProperty (fileText.attribute, missingFile, nullptr);

        // A missing file keeps only its title, and only when the title fits and is not empty; the
        // other capture details are not carried.
        if (const auto title = fitting (titleText, block.missingTitle); title.isNotEmpty())
            element.setProperty (titleText.attribute, title, nullptr);
    }
    else
    {
        // The attribute is written even when the block has neither a file nor a missing one, and
        // it is then empty.
        element.setProperty ("file", juce::String(), nullptr);
    }

    // Bands are written in order because readBlock() reads children by position, so a band's place
    // in the list decides which band it is.
    for (const auto& band : block.eq.bands)
    {
        juce::ValueTree bandElement (bandTag);
        bandElement.setProperty ("on", band.on, nullptr);
        bandElement.setProperty ("type", (int) band.type, nullptr);
        bandElement.setProperty ("freq", (double) band.freq, nullptr);
        bandElement.setProperty ("gain", (double) band.gain, nullptr);
        bandElement.setProperty ("q", (double) band.q, nullptr);
        bandElement.setProperty ("slope", band.slope, nullptr);
        element.appendChild (bandElement, nullptr);
    }

    return element;
}

juce::ValueTree ChainDocument::writeChain (const std::vector<kgm::Block>& blocks,
                                           bool lowLatency,
                                           const std::function<juce::String (const kgm::Block&)>& pathOf)
{
    juce::ValueTree chain (chainTag);

    for (const auto& block : blocks)
        chain.appendChild (writeBlock (block, pathOf (block)), nullptr);

    // The value stored is always currentEqVersion; readBlock() defaults eqSimple to true only for
    // a chain at that version.
    chain.setProperty ("eqVersion", currentEqVersion, nullptr);
    chain.setProperty ("lowLatency", lowLatency, nullptr);
    return chain;
}

void ChainDocument::dropUnfitTexts (juce::ValueTree& element)
{
    // Checks the path first, then the five capture texts in the order of captureTexts.
    dropUnfit (element, fileText);

    for (const auto& text : captureTexts)
        dropUnfit (element, text);
}

int ChainDocument::readSlot (const juce::ValueTree& element)
{
    // Anything outside 0 .. 23 becomes -1, so no value can move a block into a slot.
    const int slot = StateValues::readInt (element, "slot", -1, -1, kgm::AmpEngine::maxBlocks);
    // readInt admits maxBlocks itself, so this check is what turns 24 into -1. For example, a
    // stored 30 is limited to 24 and becomes -1, and -5 is limited to -1.
    return slot < kgm::AmpEngine::maxBlocks ? slot : -1;
}

int ChainDocument::readEqVersion (const juce::ValueTree& chain)
{
    // An absent value gives 1, the layout from before equaliser blocks existed; a stored 7 is
    // limited to 2.
    return StateValues::readInt (chain, "eqVersion", 1, 0, currentEqVersion);
}

kgm::Block ChainDocument::readBlock (const juce::ValueTree& element, int eqVersion)
{
    kgm::Block block;
    block.id = readSlot (element);
    // Text that is unknown or absent reads as eq.
    block.type = (kgm::BlockType) blockTypeFromString (element.getProperty ("type", juce::String()).toString());
    block.lane = (kgm::Lane) StateValues::readInt (element, "lane", 0, 0, 3);
    block.on = (bool) element.getProperty ("on", true);
    block.level = StateValues::readFloat (element, "level", 0.0, StateValues::blockLevel);
    block.quality = StateValues::readFloat (element, "quality", 1.0, StateValues::blockQuality);
    block.input = StateValues::readFloat (element, "input", 0.0, StateValues::blockInput);
    block.eqOn = (bool) element.getProperty ("eqOn", true);
    block.eqPost = (bool) element.getProperty ("eqPost", true);
    block.eqLevel = StateValues::readFloat (element, "eqLevel", 0.0, StateValues::eqLevel);
    // When the document has no eqSimple, a chain at the current version reads it as true, and an
    // older chain reads it as false (the full equaliser).
    block.eqSimple = (bool) element.getProperty ("eqSimple", eqVersion >= currentEqVersion);

    if (isEffect (block.type))
    {
        // Effect blocks always get eqOn false, whatever the document says.
        block.eqOn = false;

        const bool reverb = block.type == kgm::BlockType::reverb;
        const auto& schema = kgm::fxParams (reverb);
        // The values start at their defaults, so an absent or non-finite parameter keeps its
        // default; each stored value is limited to the schema entry's minimum .. maximum.
        block.fx = kgm::defaultFxValues (reverb);

        for (size_t i = 0; i < schema.size() && i < block.fx.size(); ++i)
        {
            const auto& entry = schema[i];
            block.fx[i] = StateValues::readFloat (element, ("fx_" + entry.key).toRawUTF8(), (double) block.fx[i], { entry.minimum, entry.maximum });
        }
    }

    // The bands start as the parametric layout, so bands that the document lacks keep those
    // defaults.
    block.eq = kgm::EqSettings::parametric();

    // Children are read by position, at most numBands of them, and their tag is not checked, so
    // any child counts as a band.
    for (int i = 0; i < juce::jmin (element.getNumChildren(), kgm::EqSettings::numBands); ++i)
    {
        const auto bandElement = element.getChild (i);
        auto& band = block.eq.bands[(size_t) i];
        band.on = (bool) bandElement.getProperty ("on", false);
        // A band type is limited to 0 .. 6 and a slope to 0 .. 5.
        band.type = (kgm::EqBandType) StateValues::readInt (bandElement, "type", 0, 0, 6);
        band.freq = StateValues::readFloat (bandElement, "freq", 1000.0, StateValues::bandFrequency);
        band.gain = StateValues::readFloat (bandElement, "gain", 0.0, StateValues::bandGain);
        band.q = StateValues::readFloat (bandElement, "q", (double) 0.707f, StateValues::bandQ);
        band.slope = StateValues::readInt (bandElement, "slope", 1, 0, 5);
    }

    return block;
}

juce::String ChainDocument::displayName (const juce::ValueTree& element)
{
    // A TONE3000 title wins over the path.
    if (const auto title = element.getProperty ("t3kTitle", juce::String()).toString(); title.isNotEmpty())
        return title;

    // For example, "C:\Amps\Lead.nam" gives "Lead.nam"; a path with no separator is returned
    // whole.
    return element.getProperty ("file", juce::String()).toString().replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}
