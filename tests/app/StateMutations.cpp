/*
 * Builds hostile variants of a saved plugin state for tests of state loading. A StateMutator keeps
 * the real state and a random generator seeded at construction. next() applies mutateOnce to that
 * state and sometimes stacks more changes on the result, so one seed and one real state give one
 * sequence of cases. Byte-level changes (bit flips, overwrites, cuts, insertions, length lies)
 * work on the whole state. Text-level changes split off the document text with textOf, edit the
 * XML as a plain string using the position helpers below, and rebuild it with stateOf; when there
 * is no text or nothing to change they fall back to flipBits. handMadeStates and handMadeDocuments
 * return fixed cases with descriptions instead.
 */
#include "StateMutations.h"

#include "HostedPlugin.h"
#include "support/BinaryDocument.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

namespace kgmtest
{
namespace
{
constexpr std::size_t documentHeaderSize = 8; // "VC2!" and the 32-bit length of the text

/** The processor's document text and the wrapper's private data of a state. */
struct StateText
{
    // The document's bytes without its 8-byte header and its final byte. They are kept as raw
    // bytes, so text that is not UTF-8 survives every edit.
    std::string xml;
    // Carried through unchanged, so stateOf can rebuild the state around an edited document.
    juce::MemoryBlock privateData;
};

// Splits a state and strips the document's wrapping. From a plugin part of 20 bytes, the text is
// the 11 bytes from byte 8 on, and the last byte is left out. When the state does not split, or
// its plugin part is no longer than the header, nothing is returned and the callers fall back to
// flipBits.
std::optional<StateText> textOf (const juce::MemoryBlock& state)
{
    const auto parts = splitComponentState (state);

    if (! parts.has_value() || parts->pluginPart.getSize() < documentHeaderSize + 1)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (parts->pluginPart.getData());
    return StateText { std::string (bytes + documentHeaderSize, parts->pluginPart.getSize() - documentHeaderSize - 1),
                       parts->privateData };
}

/** A state again, with the document's length and the trailer consistent. */
juce::MemoryBlock stateOf (const std::string& xml, const juce::MemoryBlock& privateData)
{
    return joinComponentState (kgmtest::binaryDocument (xml), privateData);
}

// Each value is narrowed to one byte, so 0xff and -1 give the same byte. This spells headers and
// trailers byte by byte.
juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryOutputStream out;
    for (auto value : values)
        out.writeByte ((char) value);
    return out.getMemoryBlock();
}

// Concatenates the pieces in order, with nothing between them.
juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> pieces)
{
    juce::MemoryBlock result;
    for (const auto& piece : pieces)
        result.append (piece.getData(), piece.getSize());
    return result;
}

/** Positions of the values of all attributes (just after `="`) and their lengths. */
std::vector<std::pair<std::size_t, std::size_t>> attributeValues (const std::string& xml)
{
    std::vector<std::pair<std::size_t, std::size_t>> values;

    // Searches the text for =" rather than parsing it, so anything that looks like an attribute
    // counts. For a="12" b="x" the first match is at 1, giving a value at 3 of length 2. The next
    // search starts inside that value and finds the match at 8.
    for (auto start = xml.find ("=\""); start != std::string::npos; start = xml.find ("=\"", start + 2))
    {
        const auto end = xml.find ('"', start + 2);
        // An unterminated value ends the scan, and the values found before it are kept.
        if (end == std::string::npos)
            break;
        // The stored value excludes both of its quotes.
        values.emplace_back (start + 2, end - start - 2);
    }

    return values;
}

/** Positions and lengths of the numbers in attribute values. */
std::vector<std::pair<std::size_t, std::size_t>> numbers (const std::string& xml)
{
    std::vector<std::pair<std::size_t, std::size_t>> found;

    for (const auto& [start, length] : attributeValues (xml))
    {
        const auto value = xml.substr (start, length);
        // Keeps values made only of digits, dots, signs and exponent letters. So "1e-5" counts,
        // but so do "e" and "--". An empty value never counts.
        if (! value.empty() && value.find_first_not_of ("0123456789.-+eE") == std::string::npos)
            found.emplace_back (start, length);
    }

    return found;
}

/** The start and end (after its closing tag) of every element named `tag`. */
std::vector<std::pair<std::size_t, std::size_t>> elements (const std::string& xml, const std::string& tag)
{
    std::vector<std::pair<std::size_t, std::size_t>> found;
    const auto open = "<" + tag;

    // Each search resumes one byte after the last match, so nested elements with the same name
    // each get an entry.
    for (auto start = xml.find (open); start != std::string::npos; start = xml.find (open, start + 1))
    {
        const auto next = start + open.size();
        // The name must be followed by a space, > or /, so <Blocks is not taken for <Block. A
        // match at the very end of the text is skipped.
        if (next >= xml.size() || (xml[next] != ' ' && xml[next] != '>' && xml[next] != '/'))
            continue;

        const auto closeOfTag = xml.find ('>', start);
        if (closeOfTag == std::string::npos)
            break;

        // A self-closing tag ends just after its >. For <Band/> at 0 the range is 0 to 7.
        if (xml[closeOfTag - 1] == '/')
        {
            found.emplace_back (start, closeOfTag + 1);
            continue;
        }

        // The element ends just past its closing tag. For </Block> at 40 the end is 40 + 5 + 3 =
        // 48, the closing tag being 8 bytes. An element that is never closed is left out.
        const auto close = xml.find ("</" + tag + ">", closeOfTag);
        if (close != std::string::npos)
            found.emplace_back (start, close + tag.size() + 3);
    }

    return found;
}

// Attribute values that hostileValue draws from. They include near-numbers, values at and past the
// limits of integer and floating types, character references, paths and addresses, block type
// names in several cases, and raw byte sequences.
const char* const hostileTexts[] = {
    "nan",
    "NaN",
    "-nan",
    "inf",
    "-inf",
    "Infinity",
    "1e38",
    "-1e38",
    "3.5e38",
    "1e308",
    "-1e308",
    "1e999",
    "-1e999",
    "1e-320",
    "-0",
    "",
    " ",
    "0x7fffffff",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "9223372036854775807",
    "99999999999999999999999",
    "12abc",
    "+",
    "-",
    ".",
    "1e",
    "--1",
    "1,5",
    "١٢",
    "&#0;",
    "&amp;&lt;&gt;",
    "&#xD800;",
    "&#x110000;",
    "&unknown;",
    "&#65;&#x42;",
    "../../../../../../../../etc/passwd",
    "/dev/zero",
    "/dev/urandom",
    "/proc/self/mem",
    "/",
    "//",
    "~",
    "/tmp",
    "C:\\Windows\\win.ini",
    "\\\\server\\share\\x.nam",
    "file:///etc/passwd",
    "http://127.0.0.1:1/x.nam",
    "amp",
    "cab",
    "eq",
    "delay",
    "reverb",
    "Amp",
    "AMP",
    "lstm",
    "1",
    "0",
    "true",
    "false",
    "yes",
    "\xff\xfe",
    "\xc0\x80",
    "\xed\xa0\x80",
    "\xf4\x90\x80\x80",
    "\xe2\x82",
    "\xf8\x88\x80\x80\x80",
    "a\xf4",
};

/** Text for a description: bytes outside printable ASCII as \xNN. */
juce::String printable (const std::string& bytes)
{
    juce::String text;
    for (const auto c : bytes)
    {
        const auto byte = (unsigned char) c;
        // Only bytes 0x20 to 0x7e pass as they are. A tab becomes \x09 and byte 255 becomes \xff,
        // padded to two digits, so a description stays on one readable line whatever the bytes
        // hold.
        if (byte >= 0x20 && byte < 0x7f)
            text << (char) byte;
        else
            text << "\\x" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2);
    }
    return text;
}

// Single byte values that overwriteBytes and insertBytes draw from, including XML's markup
// characters and whitespace.
const int interestingBytes[] = { 0x00, 0xff, 0x80, 0x7f, 0x01, '<', '>', '"', '\'', '&', '=', '/', ' ', '\n', 0xc0, 0xe0, 0xf0, 0xf8, 0xfe };
} // namespace

//==============================================================================
StateMutator::StateMutator (juce::MemoryBlock realState, juce::int64 seed)
    : real (std::move (realState))
    , random (seed)
{
}

HostileState StateMutator::next()
{
    // Mostly one change; sometimes a few stacked.
    auto result = mutateOnce (real);
    // Two draws in ten add one to three extra changes, since nextInt (3) gives 0 to 2 and one is
    // added. Each extra change works on the bytes already changed, not on the real state.
    const auto extra = random.nextInt (10) < 2 ? 1 + random.nextInt (3) : 0;

    for (int i = 0; i < extra; ++i)
    {
        auto more = mutateOnce (result.bytes);
        result.bytes = std::move (more.bytes);
        // Descriptions are joined with semicolons in the order the changes were applied, so the
        // text reads as a recipe for the bytes.
        result.description << "; " << more.description;
    }

    return result;
}

HostileState StateMutator::mutateOnce (const juce::MemoryBlock& state)
{
    HostileState result;
    auto& text = result.description;

    // The sixteen outcomes are weighted by their case labels. Bit flips get 2, overwrites 1, cuts
    // 2, insertions 1, length lies 2, attribute changes 3, number changes 3, and structure changes
    // the remaining 2 (14 and 15).
    switch (random.nextInt (16))
    {
        case 0:
        case 1:
            result.bytes = flipBits (state, text);
            break;
        case 2:
            result.bytes = overwriteBytes (state, text);
            break;
        case 3:
        case 4:
            result.bytes = cut (state, text);
            break;
        case 5:
            result.bytes = insertBytes (state, text);
            break;
        case 6:
        case 7:
            result.bytes = lieAboutLengths (state, text);
            break;
        case 8:
        case 9:
        case 10:
            result.bytes = mangleAttribute (state, text);
            break;
        case 11:
        case 12:
        case 13:
            result.bytes = mangleNumbers (state, text);
            break;
        default:
            result.bytes = mangleStructure (state, text);
            break;
    }

    // lieAboutLengths on an empty state changes nothing and writes no description, so such a
    // result is labelled "empty".
    if (result.bytes.isEmpty() && text.isEmpty())
        text = "empty";

    return result;
}

juce::MemoryBlock StateMutator::flipBits (const juce::MemoryBlock& state, juce::String& description)
{
    auto bytes = state;
    const auto count = 1 + random.nextInt (8);
    description << "flipped bits at";

    // An empty state stops the loop at once, leaving only the heading in the description. The same
    // position may be drawn twice, and a second flip of the same bit undoes the first.
    for (int i = 0; i < count && ! bytes.isEmpty(); ++i)
    {
        const auto position = (size_t) pick ((int) bytes.getSize());
        const auto bit = random.nextInt (8);
        // XOR with one bit. Position 10 with bit 3 turns byte 0x41 into 0x49 and is recorded as "
        // 10.3".
        bytes[position] = (char) (bytes[position] ^ (1 << bit));
        description << " " << (int) position << "." << bit;
    }

    return bytes;
}

juce::MemoryBlock StateMutator::overwriteBytes (const juce::MemoryBlock& state, juce::String& description)
{
    auto bytes = state;
    const auto count = 1 + random.nextInt (4);
    description << "overwrote bytes at";

    for (int i = 0; i < count && ! bytes.isEmpty(); ++i)
    {
        const auto position = (size_t) pick ((int) bytes.getSize());
        const auto value = interestingBytes[pick ((int) std::size (interestingBytes))];
        bytes[position] = (char) value;
        // The value is written in decimal, so '<' shows as 60.
        description << " " << (int) position << "=" << value;
    }

    return bytes;
}

juce::MemoryBlock StateMutator::cut (const juce::MemoryBlock& state, juce::String& description)
{
    const auto size = (int) state.getSize();

    if (random.nextBool())
    {
        // Truncation keeps the first length bytes, so a length of 0 gives an empty state.
        const auto length = pick (size);
        description << "cut to " << length << " bytes";
        return juce::MemoryBlock (state.getData(), (size_t) length);
    }

    const auto start = pick (size);
    // The removed span is either short, with the draw capped at 16, or bounded by what lies after
    // start. jmin keeps end within the state. With size 100, start 90 and length 20, end is 100
    // and the last 10 bytes go.
    const auto length = 1 + pick (random.nextBool() ? 16 : size - start);
    const auto end = juce::jmin (size, start + length);
    description << "removed bytes " << start << " to " << end;

    // Joins the bytes before start with the bytes from end on.
    auto bytes = juce::MemoryBlock (state.getData(), (size_t) start);
    bytes.append (static_cast<const char*> (state.getData()) + end, (size_t) (size - end));
    return bytes;
}

juce::MemoryBlock StateMutator::insertBytes (const juce::MemoryBlock& state, juce::String& description)
{
    // The range passed is one more than the size, as an insertion can also go after the last byte.
    const auto position = pick ((int) state.getSize() + 1);
    juce::MemoryOutputStream inserted;

    switch (random.nextInt (3))
    {
        case 0:
        {
            // Up to 64 bytes, each from nextInt (256), so any byte value can appear.
            const auto count = 1 + random.nextInt (64);
            for (int i = 0; i < count; ++i)
                inserted.writeByte ((char) random.nextInt (256));
            description << "inserted " << count << " random bytes at " << position;
            break;
        }
        case 1:
        {
            // A run of up to 4096 copies of one byte from interestingBytes, written in one call.
            const auto count = 1 + random.nextInt (4096);
            const auto value = interestingBytes[pick ((int) std::size (interestingBytes))];
            inserted.writeRepeatedByte ((juce::uint8) value, (size_t) count);
            description << "inserted " << count << " bytes " << value << " at " << position;
            break;
        }
        default:
        {
            // Repeats an existing span of at most 4096 bytes that lies within the state. With
            // start 10, length 5 and 3 copies, 15 bytes are inserted.
            const auto start = pick ((int) state.getSize());
            const auto length = 1 + pick (juce::jmin (4096, (int) state.getSize() - start));
            const auto copies = 1 + random.nextInt (8);
            for (int i = 0; i < copies; ++i)
                inserted.write (static_cast<const char*> (state.getData()) + start, (size_t) length);
            description << "inserted " << copies << " copies of bytes " << start << "+" << length << " at " << position;
            break;
        }
    }

    // Rebuilt as the prefix, then the inserted bytes, then the rest from position, so no original
    // byte is lost.
    auto bytes = juce::MemoryBlock (state.getData(), (size_t) position);
    bytes.append (inserted.getData(), inserted.getDataSize());
    bytes.append (static_cast<const char*> (state.getData()) + position, state.getSize() - (size_t) position);
    return bytes;
}

juce::MemoryBlock StateMutator::lieAboutLengths (const juce::MemoryBlock& state, juce::String& description)
{
    auto bytes = state;
    const auto size = (juce::int64) bytes.getSize();
    // The candidates are zero and one, minus one, the state's size and its neighbours, size less
    // 30 to 32, the 31- and 32-bit limits, 4 GiB plus 1 MiB, the 64-bit extremes and one random
    // value.
    const juce::int64 lies[] = { 0, 1, -1, size, size + 1, size - 1, size - 30, size - 31, size - 32, 0x7fffffff, (juce::int64) 0x80000000, (juce::int64) 0xffffffff, ((juce::int64) 1 << 32) + (1 << 20), std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::min(), random.nextInt64() };
    const auto lie = lies[pick ((int) std::size (lies))];

    // Half the time, when the state holds at least 8 bytes, the lie goes little-endian into bytes
    // 4 to 7. A lie of 101 writes 65 hex, 0, 0, 0, and -1 writes four 0xff bytes. Otherwise it
    // goes into the 8 bytes that begin 23 from the end, 8 bytes of size followed by the 15-byte
    // marker. On a state of 100 bytes that is bytes 77 to 84.
    if (random.nextBool() && size >= 8)
    {
        // The document's own 32-bit text length.
        const auto value = (juce::uint32) lie;
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) (4 + i)] = (char) (value >> (8 * i));
        // The description shows the value after truncation to 32 bits, so a lie of -1 reads
        // 4294967295.
        description << "document length " << (juce::int64) value;
    }
    else if (size >= 23)
    {
        // The wrapper's 64-bit private-data size in front of its marker.
        for (int i = 0; i < 8; ++i)
            bytes[(size_t) (size - 23 + i)] = (char) ((juce::uint64) lie >> (8 * i));
        description << "private data size " << lie;
    }

    // A state under 8 bytes, or under 23 when the second branch is taken, comes back unchanged.
    return bytes;
}

std::string StateMutator::hostileValue()
{
    // There are eight outcomes. One gives 1 to 200000 'A's, one a random double scaled by a power
    // of ten from -40 to 39 with either sign, and one a random 32-bit integer. The other five take
    // a text from hostileTexts.
    switch (random.nextInt (8))
    {
        case 0:
            return std::string ((size_t) (1 + random.nextInt (200000)), 'A');
        case 1:
            return juce::String (random.nextDouble() * std::pow (10.0, random.nextInt (80) - 40) * (random.nextBool() ? 1 : -1)).toStdString();
        case 2:
            return std::to_string (random.nextInt());
        default:
            break;
    }

    // Raw bytes: some of these are not UTF-8 on purpose.
    return hostileTexts[pick ((int) std::size (hostileTexts))];
}

juce::MemoryBlock StateMutator::mangleAttribute (const juce::MemoryBlock& state, juce::String& description)
{
    auto text = textOf (state);
    if (! text.has_value())
        return flipBits (state, description);

    const auto values = attributeValues (text->xml);
    if (values.empty())
        return flipBits (state, description);

    // One value is chosen at random. Its start and length index the raw text.
    const auto [start, length] = values[(size_t) pick ((int) values.size())];
    const auto replacement = hostileValue();

    // The name is taken as the bytes between the space before the value and its =". With a space
    // at 10 in front of id="x", the value starts at 15 and the name is bytes 11 and 12. Without a
    // space before it, npos + 1 wraps to 0 and the name runs from the text's start.
    const auto nameStart = text->xml.rfind (' ', start) + 1;
    const auto name = text->xml.substr (nameStart, start - 2 - nameStart);
    // Only the first 40 bytes of the replacement are shown, with its full size added when it is
    // longer, so a 200000-byte value keeps the description short.
    description << "attribute " << printable (name) << " := " << printable (replacement.substr (0, 40)).quoted()
                << (replacement.size() > 40 ? " (" + juce::String ((int) replacement.size()) + " bytes)" : juce::String());
    text->xml.replace (start, length, replacement);
    return stateOf (text->xml, text->privateData);
}

juce::MemoryBlock StateMutator::mangleNumbers (const juce::MemoryBlock& state, juce::String& description)
{
    auto text = textOf (state);
    if (! text.has_value())
        return flipBits (state, description);

    auto found = numbers (text->xml);
    if (found.empty())
        return flipBits (state, description);

    // Either one number, or every number in the document.
    const char* const near[] = { "-1", "0", "1", "23", "24", "25", "100", "-100", "1000", "-1000", "1e6", "1e38", "nan", "inf", "-inf", "1e-45", "0.5", "-0.5", "7", "9", "65536" };
    // One draw in five replaces every number with the same text from near. Otherwise a single
    // number chosen at random is replaced.
    const bool all = random.nextInt (5) == 0;
    const std::string replacement = near[pick ((int) std::size (near))];
    description << (all ? "every number" : "a number") << " := " << juce::String (replacement);

    if (! all)
        found = { found[(size_t) pick ((int) found.size())] };

    // Replacing from the last position backwards keeps earlier positions valid. With numbers at 5
    // and 20 and the replacement "65536", doing 20 first leaves 5 correct; doing 5 first would
    // shift the other number to 23.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        text->xml.replace (it->first, it->second, replacement);

    return stateOf (text->xml, text->privateData);
}

juce::MemoryBlock StateMutator::mangleStructure (const juce::MemoryBlock& state, juce::String& description)
{
    auto text = textOf (state);
    if (! text.has_value())
        return flipBits (state, description);

    auto& xml = text->xml;
    // The Block ranges are found once, on the unchanged text, and cases 0 and 2 use them.
    const auto blocks = elements (xml, "Block");

    // Six cases. When there is no Block element, case 0 falls through to 1 and case 2 to 3.
    switch (random.nextInt (6))
    {
        case 0:
            if (! blocks.empty())
            {
                // One block many times: more blocks than a chain holds, slots taken twice.
                const auto [start, end] = blocks[(size_t) pick ((int) blocks.size())];
                // Half the time 1 to 30 copies are made, otherwise 1 to 400.
                const auto copies = 1 + random.nextInt (random.nextBool() ? 30 : 400);
                const auto block = xml.substr (start, end - start);
                std::string many;
                for (int i = 0; i < copies; ++i)
                    many += block;
                // The copies go right after the chosen block's end, so the original stays where it
                // was, followed by them.
                xml.insert (end, many);
                description << "block repeated " << copies << " times";
                break;
            }
            [[fallthrough]];
        case 1:
        {
            // Elements nested inside each other, as deep as a hostile file likes.
            const auto depth = 1 + random.nextInt (random.nextBool() ? 40 : 2000);
            const char* tags[] = { "Block", "Band", "Chain", "View", "PARAM", "Kragmoor" };
            const std::string tag = tags[pick ((int) std::size (tags))];
            std::string nested;
            // All the opening tags come first, with slot counting 0 to 29 and then wrapping,
            // followed by as many closing tags, so the insertion is well formed. Depth 2 with Band
            // gives <Band slot="0"><Band slot="1"></Band></Band>.
            for (int i = 0; i < depth; ++i)
                nested += "<" + tag + " slot=\"" + std::to_string (i % 30) + "\">";
            for (int i = 0; i < depth; ++i)
                nested += "</" + tag + ">";
            const auto chain = xml.find ("<Chain");
            // The nest goes just after the > of the first <Chain. Without a Chain it goes after
            // the text's first >, and at the very start when there is no > at all.
            const auto at = chain == std::string::npos ? xml.find ('>') : xml.find ('>', chain);
            xml.insert (at == std::string::npos ? 0 : at + 1, nested);
            description << tag << " nested " << depth << " deep";
            break;
        }
        case 2:
            if (! blocks.empty())
            {
                const auto [start, end] = blocks[(size_t) pick ((int) blocks.size())];
                // Erases the block's whole range, its closing tag included.
                xml.erase (start, end - start);
                description << "a block removed";
                break;
            }
            [[fallthrough]];
        case 3:
        {
            // Bands beyond the eight a block holds, or bands of unknown kinds.
            const auto bands = elements (xml, "Band");
            if (bands.empty())
                return flipBits (state, description);
            const auto [start, end] = bands[(size_t) pick ((int) bands.size())];
            const auto band = xml.substr (start, end - start);
            // The copies follow the chosen band, so the band appears up to 101 times in a row.
            const auto copies = 1 + random.nextInt (100);
            std::string many;
            for (int i = 0; i < copies; ++i)
                many += band;
            xml.insert (end, many);
            description << "band repeated " << copies << " times";
            break;
        }
        case 4:
        {
            // A tag renamed: the reader must not care, or must skip it.
            const char* from[] = { "<Chain", "<Block", "<Band", "<View", "<PARAM", "<Kragmoor" };
            // The two names are drawn independently, so <Chain may be renamed <Chain and the text
            // stays as it was. Only the first occurrence of the old name changes; the closing tags
            // keep the old name.
            const char* to[] = { "<chain", "<Blocks", "<X", "<Chain", "<Block", "<View", "<Kragmoor" };
            const std::string old = from[pick ((int) std::size (from))];
            const std::string replacement = to[pick ((int) std::size (to))];
            const auto at = xml.find (old);
            if (at == std::string::npos)
                return flipBits (state, description);
            xml.replace (at, old.size(), replacement);
            description << "tag " << juce::String (old.substr (1)) << " renamed " << juce::String (replacement.substr (1));
            break;
        }
        default:
        {
            // An attribute given many times, or a huge number of attributes.
            const auto at = xml.find ("<Block ");
            if (at == std::string::npos)
                return flipBits (state, description);
            // Adds 1 to 5000 attributes named a0="0", a1="1" and so on.
            const auto count = 1 + random.nextInt (5000);
            std::string attributes;
            for (int i = 0; i < count; ++i)
                attributes += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
            // at + 6 is the space just after "<Block", so the new attributes come first and the
            // block's own attributes follow them.
            xml.insert (at + 6, attributes);
            description << count << " extra attributes on a block";
            break;
        }
    }

    // Every case that reaches this point wraps the edited text again with the original private
    // data.
    return stateOf (xml, text->privateData);
}

//==============================================================================
std::vector<HostileState> StateMutator::handMadeStates (const juce::MemoryBlock& realState)
{
    std::vector<HostileState> states;
    // The marker's 15 bytes, without a terminating zero.
    const juce::MemoryBlock identifier ("JUCEPrivateData", 15);
    const auto parts = splitComponentState (realState);
    // When the real state does not split, the whole of it serves as the document and the private
    // data is empty.
    const auto document = parts.has_value() ? parts->pluginPart : realState;
    const auto privateData = parts.has_value() ? parts->privateData : juce::MemoryBlock();
    // This is the size of the whole real state, not of the document, and the lies below count from
    // it.
    const auto size = (std::uint64_t) realState.getSize();

    const auto add = [&] (juce::MemoryBlock bytes, const char* description)
    { states.push_back ({ std::move (bytes), description }); };

    add ({}, "no bytes");
    add (bytesOf ({ 0 }), "one zero byte");
    add (identifier, "the marker alone");
    // Eight 0xff bytes, then the marker: 23 bytes shaped like a trailer with nothing before it and
    // its size field at its maximum.
    add (joined ({ bytesOf ({ 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }), identifier }), "the marker after a size of all ones");
    // 23 bytes, the length of a size and a marker: 22 zeros, then the byte in the description.
    add (joined ({ juce::MemoryBlock (22, true), bytesOf ({ 0xf4 }) }), "a UTF-8 lead byte where the marker ends");
    add (joinComponentState ({}, {}, 1), "a trailer that claims one byte");

    // Each case keeps the real document and data and writes a different size. The sizes are one
    // past the whole state, 4 GiB plus 1 MiB, 2 to the 63rd, all ones, the two values around size
    // - 31, and zero.
    for (const std::uint64_t lie : { size + 1, (std::uint64_t { 1 } << 32) + (1u << 20), std::uint64_t { 1 } << 63, ~std::uint64_t { 0 }, size - 31 + 1, size - 31, std::uint64_t { 0 } })
        add (joinComponentState (document, privateData, lie), "the real state, private data size lying");

    // Eight zero bytes stand where the size belongs.
    add (joined ({ document, bytesOf ({ 0, 0, 0, 0, 0, 0, 0, 0 }), identifier }), "a trailer without its size");
    // The private data is followed by 1 << 20 = 1048576 zero bytes.
    add (joinComponentState (document, joined ({ privateData, juce::MemoryBlock (1 << 20, true) })), "a MiB of zeros after the private data");
    add (joinComponentState (document, bytesOf ({ 'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0, 0x84, 0xff, 0xff, 0xff, 0x7f })),
         "private data with two billion properties");
    add (joinComponentState (document, bytesOf ({ 'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0, 0, 0x84, 0xff, 0xff, 0xff, 0x7f })),
         "private data with two billion children");

    // The document's own wrapping.
    const auto header = [] (juce::uint32 length)
    { return joined ({ juce::MemoryBlock ("VC2!", 4), bytesOf ({ (int) (length & 0xff), (int) ((length >> 8) & 0xff), (int) ((length >> 16) & 0xff), (int) (length >> 24) }) }); };

    // The header writes the length little-endian after "VC2!". A length of 11 gives 0b 00 00 00,
    // which matches the 11 bytes of <Kragmoor/>.
    add (header (0x7fffffff), "a document header claiming 2 GiB, nothing after it");
    add (joined ({ header (0xffffffff), juce::MemoryBlock ("<Kragmoor/>", 11) }), "a document header claiming 4 GiB");
    // The header claims five bytes where eleven follow.
    add (joined ({ header (5), juce::MemoryBlock ("<Kragmoor/>", 11) }), "a document cut by its own length");
    add (joined ({ header (11), juce::MemoryBlock ("<Kragmoor/>", 11) }), "a document without its zero byte");
    add (joinComponentState (joined ({ header (11), juce::MemoryBlock ("<Kragmoor/>", 11), bytesOf ({ 0 }) }), privateData), "an empty document");
    // The header claims 2000 bytes where 12 follow, so a reader that trusts it would run past the
    // document into the trailer.
    add (joinComponentState (joined ({ header (2000), juce::MemoryBlock ("<Kragmoor/>", 11), bytesOf ({ 0 }) }), privateData), "a document length running into the trailer");

    return states;
}

std::vector<HostileState> StateMutator::handMadeDocuments()
{
    std::vector<HostileState> states;

    const auto add = [&] (const std::string& xml, const char* description)
    {
        // Each text is wrapped by binaryDocument alone, with no private data or trailer around it.
        states.push_back ({ kgmtest::binaryDocument (xml), description });
    };

    // nested (n) opens n Block tags inside one Chain and closes them all, so the text stays well
    // formed at any depth.
    const auto nested = [] (int depth)
    {
        std::string xml = "<Kragmoor><Chain eqVersion=\"2\">";
        for (int i = 0; i < depth; ++i)
            xml += "<Block>";
        for (int i = 0; i < depth; ++i)
            xml += "</Block>";
        return xml + "</Chain></Kragmoor>";
    };

    // Numbers the processor must not take as they are.
    add ("<Kragmoor><PARAM id=\"panA\" value=\"nan\"/><Chain eqVersion=\"2\"><Block slot=\"0\" type=\"eq\" lane=\"2\"/></Chain></Kragmoor>",
         "branch A's balance not a number, a block in branch B");
    add ("<Kragmoor><PARAM id=\"input\" value=\"-1e308\"/><PARAM id=\"levelB\" value=\"inf\"/></Kragmoor>", "parameters far outside their ranges");
    add ("<Kragmoor><PARAM id=\"calibrate\" value=\"0.11\"/><PARAM id=\"normalize\" value=\"0.89\"/></Kragmoor>", "switches between on and off");
    add ("<Kragmoor><Chain eqVersion=\"2\"><Block slot=\"0\" type=\"eq\" level=\"100\" input=\"100\" eqLevel=\"100\"/></Chain></Kragmoor>",
         "an equaliser block 300 dB loud");
    add ("<Kragmoor><Chain eqVersion=\"2\"><Block slot=\"0\" type=\"eq\" level=\"1e38\" input=\"1e38\" eqLevel=\"1e38\"/></Chain></Kragmoor>",
         "an equaliser block with gains of 1e38 dB");
    add ("<Kragmoor><Chain eqVersion=\"2\"><Block slot=\"0\" type=\"eq\"><Band on=\"1\" type=\"0\" freq=\"440\" gain=\"500\" q=\"1e30\"/></Block></Chain></Kragmoor>",
         "an equaliser band lifting 500 dB");

    // Text and structure the document reader must refuse.
    add ("<Kragmoor>\xf8", "a document ending in a byte that is never UTF-8");
    add ("<Kragmoor><Chain eqVersion=\"2\"><Block slot=\"0\" type=\"amp\" file=\"\xed\xa0\x80\xf4\x90\x80\x80\"/></Chain></Kragmoor>", "a file name that is not UTF-8");
    // Each of the 20000 levels adds 7 bytes to open and 8 to close, 300000 bytes in all.
    add (nested (20000), "blocks nested 20,000 deep");

    // Attributes the framework decodes as binary data, allocating the count in front of the dot
    // first: "-1." threw std::bad_alloc out of setState (78 bytes), a large count took 256 MiB.
    add ("<Kragmoor><PARAM id=\"output\" value=\"-7.0\" base64:x=\"-1.\"/></Kragmoor>", "a base64: attribute of a count of -1");
    add ("<Kragmoor><Chain eqVersion=\"2\"><Block slot=\"0\" type=\"eq\" base64:level=\"268435456.AAAA\"/></Chain></Kragmoor>",
         "a base64: attribute of a count of 256 MiB");

    std::string manyMissing = "<Kragmoor><Chain eqVersion=\"2\">";
    // 200 blocks spread over slots 0 to 23, so slots 0 to 7 are named 9 times and the rest 8. Each
    // block points at a different file.
    for (int i = 0; i < 200; ++i)
        manyMissing += "<Block slot=\"" + std::to_string (i % 24) + "\" type=\"amp\" file=\"/nowhere/missing" + std::to_string (i) + ".nam\"/>";
    manyMissing += "</Chain><View browserRoot=\"/usr\"/></Kragmoor>";
    add (manyMissing, "200 missing amplifier files with /usr as the browser's folder");

    // Last, as it may end the run.
    add (nested (100000), "blocks nested 100,000 deep");

    return states;
}
} // namespace kgmtest
