// What a host's state or a preset carries on into the next state the program writes: only what
// the program itself writes there, each text within the bounds of what it stands for. A
// parameter entry's note of DEL characters was kept and grew sixfold with every save (the
// framework's writer spells DEL "&#127;"): a preset of 190 MB loaded, the next save took
// 1,140 MB, and restoring it was refused, so the project reopened at the defaults. A view's
// gear key of 64 MB took 832 MB to put in place.

#include "ProcessorTestSupport.h"
#include "processor/StateDocument.h"
#include "processor/StateValues.h"
#include "support/BinaryDocument.h"
#include "tone3000/CaptureInfo.h"
#include "tone3000/Library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using kgmtest::TestEnvironment;

/** Longer than any text a state keeps; the writer would spell it in up to 12 MiB. */
constexpr std::size_t textBytes = 2u << 20;

juce::MemoryBlock stateOf (KragmoorProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** Where two states first differ, with some of each from there; empty when they are equal. */
std::string firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto size = std::min (a.getSize(), b.getSize());
    size_t at = 0;

    while (at < size && a[at] == b[at])
        ++at;

    if (at == size && a.getSize() == b.getSize())
        return {};

    const auto from = [at] (const juce::MemoryBlock& state)
    { return std::string (static_cast<const char*> (state.getData()) + at, std::min<size_t> (state.getSize() - at, 120)); };

    return "sizes " + std::to_string (a.getSize()) + " and " + std::to_string (b.getSize()) + ", from byte " + std::to_string (at)
           + ":\n  " + from (a) + "\n  " + from (b);
}

void restore (KragmoorProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

//==============================================================================
/** A document of the output at -7 dB, an amp without a file and a cab whose file is missing,
    with a view; each place of `pieces` (in this order) holds its piece: root attribute,
    parameter attribute, parameter child, unknown element, chain attribute, amp attribute,
    amp file, band attribute, cab title, view attribute. */
std::string documentWith (const std::vector<std::string>& pieces)
{
    const auto piece = [&pieces] (size_t i)
    { return i < pieces.size() ? pieces[i] : std::string(); };

    return "<Kragmoor" + piece (0) + "><PARAM id=\"output\" value=\"-7.0\"" + piece (1) + ">" + piece (2) + "</PARAM>" + piece (3)
           + "<Chain eqVersion=\"2\"" + piece (4) + "><Block slot=\"0\" type=\"amp\"" + piece (5) + piece (6) + "><Band on=\"1\" type=\"3\"" + piece (7)
           + "/></Block><Block slot=\"1\" type=\"cab\" file=\"/nowhere/Missing.wav\"" + piece (8) + "/></Chain>"
           + "<View selected=\"1\" tunerA4=\"442\"" + piece (9) + "/></Kragmoor>";
}

enum class Source
{
    hostState,
    preset
};

struct Place
{
    const char* name;
    size_t index;       // of the piece in documentWith()
    const char* before; // the piece up to the text; the text is quoted with '
    const char* after;

    /** A preset's view never applies: its places are read from a host's state only. */
    [[nodiscard]] bool inView() const noexcept { return index == 9; }

    /** The document with `text` in this place, or without the piece when `text` is empty. */
    [[nodiscard]] std::string document (const std::string& text) const
    {
        std::vector<std::string> pieces (10);
        if (! text.empty())
            pieces[index] = before + text + after;
        return documentWith (pieces);
    }
};

const Place places[] = {
    { "RootAttribute", 0, " note='", "'" },
    { "ParameterAttribute", 1, " note='", "'" },
    { "ParameterChild", 2, "<Note text='", "'/>" },
    { "UnknownElement", 3, "<Note text='", "'/>" },
    { "ChainAttribute", 4, " note='", "'" },
    { "BlockAttribute", 5, " note='", "'" },
    { "MissingFile", 6, " file='", "'" },
    { "BandAttribute", 7, " note='", "'" },
    { "MissingFileTitle", 8, " t3kTitle='", "'" },
    { "ViewAttribute", 9, " note='", "'" },
    { "BrowserFolder", 9, " browserRoot='", "'" },
    { "TunerTuning", 9, " tunerTuning='", "'" },
    { "GearKey", 9, " t3kGear='", "'" },
    { "PresetPath", 9, " preset='", "'" },
};

struct CarriedCase
{
    std::string name;
    Place place;
    char filler; // the text is textBytes of it
};

void PrintTo (const CarriedCase& c, std::ostream* out) { *out << c.name; }

std::vector<CarriedCase> carriedCases()
{
    std::vector<CarriedCase> cases;

    // DEL, which the writer spells in six bytes, everywhere; the note of a parameter entry
    // also of a legitimate letter, of quotes (six bytes) and of U+0001 (four).
    for (const auto& place : places)
        cases.push_back ({ std::string (place.name) + "OfDel", place, '\x7f' });

    for (const auto& [name, filler] : { std::pair { "Letters", 'A' }, { "Quotes", '"' }, { "Controls", '\x01' } })
        cases.push_back ({ std::string ("ParameterAttributeOf") + name, places[1], filler });

    return cases;
}

class CarriedText : public ::testing::TestWithParam<CarriedCase>
{
protected:
    void SetUp() override { home = kgmtest::freshMachine(); }

    /** The state a processor writes once `document` is put in place from `source`; its output
        parameter goes to `output`. */
    juce::MemoryBlock nextStateAfter (Source source, const std::string& document, float& output) const
    {
        KragmoorProcessor processor;

        if (source == Source::hostState)
        {
            restore (processor, kgmtest::binaryDocument (document));
        }
        else
        {
            const auto file = home.getChildFile ("Presets/Carried.krag");
            EXPECT_TRUE (file.getParentDirectory().createDirectory());
            EXPECT_TRUE (file.replaceWithData (document.data(), document.size()));
            EXPECT_TRUE (kgmtest::loadPresetAndWait (processor, file));
        }

        EXPECT_TRUE (kgmtest::waitForLoads (processor));
        output = processor.parameters.getRawParameterValue ("output")->load();
        return stateOf (processor);
    }

    juce::File home;
};

// Whatever the text, the next state is the one the document without it gives (the program
// writes nothing of it again), and that state reads back whole: restored, it writes itself.
TEST_P (CarriedText, TheNextStateHoldsOnlyWhatTheProgramWritesAndReadsBackWhole)
{
    const auto& c = GetParam();
    const auto document = c.place.document (std::string (textBytes, c.filler));
    const auto without = c.place.document ({});

    for (const auto source : { Source::hostState, Source::preset })
    {
        if (source == Source::preset && c.place.inView())
            continue;

        SCOPED_TRACE (source == Source::preset ? "as a preset" : "as a host's state");
        float output = 0.0f, outputWithout = 0.0f;
        const auto next = nextStateAfter (source, document, output);
        const auto legitimate = nextStateAfter (source, without, outputWithout);

        EXPECT_EQ (output, -7.0f); // the document was put in place
        EXPECT_EQ (outputWithout, -7.0f);
        ASSERT_GT (next.getSize(), 0u);
        EXPECT_LT (next.getSize(), textBytes);
        EXPECT_EQ (firstDifference (next, legitimate), "");

        KragmoorProcessor again;
        restore (again, next);
        ASSERT_TRUE (kgmtest::waitForLoads (again));
        EXPECT_EQ (firstDifference (stateOf (again), next), "");
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          CarriedText,
                          ::testing::ValuesIn (carriedCases()),
                          [] (const auto& testInfo)
                          { return testInfo.param.name; });

//==============================================================================
class CarriedTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kgmtest::freshMachine();
        t3k::clearSidecarCaches();
    }
};

/** `count` times the character U+10FFFF, which the writer spells longest ("&#1114111;"). */
juce::String longest (int count)
{
    return juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x10ffff), count);
}

// The largest state the program writes without embedded files: every text as long as it may
// be, of the costliest character. It reads back whole; a text one character longer is not
// written at all, as the reader would not keep it.
TEST_F (CarriedTextTest, TheLongestTextsAStateKeepsReadBackWhole)
{
    using StateValues::Text;
    const auto pathLength = StateValues::maxTextLength (Text::path);
    const auto nameLength = StateValues::maxTextLength (Text::name);

    for (const int extra : { 0, 1 })
    {
        SCOPED_TRACE (extra);
        std::vector<kgm::Block> blocks;

        for (int id = 0; id < kgm::AmpEngine::maxBlocks; ++id)
        {
            kgm::Block block;
            block.id = id;
            block.type = kgm::BlockType::cab;
            block.eq = kgm::defaultEqFor (block.type);
            block.missingFile = longest (pathLength + extra);
            block.missingTitle = longest (nameLength + extra);
            blocks.push_back (block);
        }

        KragmoorProcessor processor;
        processor.engine.setChain (blocks);
        processor.editView ([&] (KragmoorProcessor::ViewState& view)
                            {
                                view.browserRoot = longest (pathLength + extra);
                                view.preset = longest (pathLength + extra);
                                view.tunerTuning = longest (StateValues::maxTextLength (Text::tuning) + extra);
                                view.t3kGear = longest (StateValues::maxTextLength (Text::gearKey) + extra); });

        const auto state = stateOf (processor);
        const auto document = StateDocument::fromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (document, nullptr) << state.getSize();

        const auto* view = document->getChildByName ("View");
        const auto* block = document->getChildByName ("Chain")->getFirstChildElement();
        ASSERT_NE (view, nullptr);
        ASSERT_NE (block, nullptr);

        if (extra == 0)
        {
            EXPECT_EQ (view->getStringAttribute ("browserRoot").length(), pathLength);
            EXPECT_EQ (view->getStringAttribute ("t3kGear").length(), StateValues::maxTextLength (Text::gearKey));
            EXPECT_EQ (block->getStringAttribute ("file").length(), pathLength);
            EXPECT_EQ (block->getStringAttribute ("t3kTitle").length(), nameLength);
        }
        else
        {
            EXPECT_EQ (view->getStringAttribute ("browserRoot"), "");
            EXPECT_EQ (view->getStringAttribute ("preset"), "");
            EXPECT_EQ (view->getStringAttribute ("tunerTuning"), KragmoorProcessor::ViewState().tunerTuning);
            EXPECT_EQ (view->getStringAttribute ("t3kGear"), "");
            EXPECT_EQ (block->getStringAttribute ("file"), "");
            EXPECT_FALSE (block->hasAttribute ("t3kTitle"));
        }

        KragmoorProcessor again;
        restore (again, state);
        EXPECT_EQ (firstDifference (stateOf (again), state), "");
    }
}

// A capture of the TONE3000 library carries its details into the state from its
// "capture.json", which a restore writes from the document's details: from either, what does
// not fit what it stands for is written empty, and the state reads back whole.
TEST_F (CarriedTextTest, ACapturesDetailsAreCarriedOnlyAsFarAsTheyFit)
{
    const auto toneFolder = t3k::downloadFolder().getChildFile ("815 Plexi");
    const auto model = kgmtest::copyModel ("lstm.nam", toneFolder, "Gain #5.nam");
    const auto tooLong = juce::String::repeatedString ("a", StateValues::maxTextLength (StateValues::Text::address) + 1);

    juce::DynamicObject::Ptr details (new juce::DynamicObject());
    details->setProperty ("id", 815);
    details->setProperty ("title", "Plexi");
    details->setProperty ("creator", "anna");
    details->setProperty ("url", tooLong);
    details->setProperty ("license", "CC BY 4.0");
    details->setProperty ("image", "https://img/815.png");
    ASSERT_TRUE (toneFolder.getChildFile ("capture.json").replaceWithText (juce::JSON::toString (juce::var (details.get()))));

    const auto capturesDetails = [] (const juce::MemoryBlock& state)
    {
        juce::StringArray found;
        const auto document = kgmtest::xmlOf (state);
        const auto* block = document != nullptr ? document->getChildByName ("Chain")->getFirstChildElement() : nullptr;

        for (const auto* name : { "t3kTitle", "t3kCreator", "t3kUrl", "t3kLicense", "t3kImage" })
            found.add (block != nullptr ? block->getStringAttribute (name, "(none)") : "(no block)");

        return found;
    };

    // From the file beside the capture.
    juce::MemoryBlock state;
    {
        KragmoorProcessor processor;
        processor.loadIntoBlock (0, model);
        ASSERT_TRUE (kgmtest::waitForLoads (processor));
        state = stateOf (processor);
    }

    EXPECT_EQ (capturesDetails (state), juce::StringArray ("Plexi", "anna", "", "CC BY 4.0", "https://img/815.png"));

    // From the document, on a machine without the capture: restored into the library.
    const auto document = kgmtest::xmlOf (state);
    ASSERT_NE (document, nullptr);
    auto* block = document->getChildByName ("Chain")->getFirstChildElement();
    block->setAttribute ("t3kCreator", juce::String::repeatedString ("\x7f", (int) textBytes));
    block->setAttribute ("t3kUrl", "https://www.tone3000.com/tones/815");
    block->setAttribute ("t3kImage", juce::String::repeatedString ("\"", (int) textBytes));

    kgmtest::freshMachine (" second machine");
    ASSERT_TRUE (toneFolder.deleteRecursively());
    t3k::clearSidecarCaches();
    KragmoorProcessor second;
    restore (second, kgmtest::binaryOf (*document));
    ASSERT_TRUE (kgmtest::waitForLoads (second));
    ASSERT_TRUE (juce::File (second.engine.getBlock (0)->file).isAChildOf (t3k::downloadFolder()));

    const auto next = stateOf (second);
    EXPECT_LT (next.getSize(), state.getSize() + 65536);
    EXPECT_EQ (capturesDetails (next), juce::StringArray ("Plexi", "", "https://www.tone3000.com/tones/815", "CC BY 4.0", ""));

    KragmoorProcessor again;
    restore (again, next);
    ASSERT_TRUE (kgmtest::waitForLoads (again));
    EXPECT_EQ (firstDifference (stateOf (again), next), "");
}
} // namespace
