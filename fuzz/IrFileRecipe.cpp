/*
 * Builds one impulse-response file by reading choices from the recipe with a FuzzedDataProvider,
 * strictly in the order the code asks for them. The same recipe therefore always gives the same
 * file, and reordering any Consume call changes what every stored recipe builds. Writer collects
 * the bytes. chunk frames a body under a size field that sizeField makes true or false.
 * otherChunks scatters unrelated chunks around the ones that carry samples. FLAC files start from
 * streams that libFLAC encodes once and keeps in a static cache, then damaged copies of their
 * parts are spliced in.
 */
#include "IrFileRecipe.h"

#include "support/FlacStreamWriter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace kgmfuzz
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

/** Appends fields to a byte list. */
struct Writer
{
    // Copies exactly the first four characters, so the string must hold at least four. fourCc pads
    // its raw codes to four so this always holds.
    void tag (const std::string& fourCc) { data.insert (data.end(), fourCc.begin(), fourCc.begin() + 4); }
    // Only the low eight bits are kept.
    void byte (std::uint32_t v) { data.push_back ((std::uint8_t) v); }
    void bytes (const Bytes& b) { data.insert (data.end(), b.begin(), b.end()); }

    // Writes the low `size` bytes of v. For example, 0x1234 with size 2 is 12 34 big-endian and 34
    // 12 little-endian.
    void number (std::uint64_t v, int size, bool bigEndian)
    {
        for (int i = 0; i < size; ++i)
            byte ((std::uint32_t) (v >> (8 * (bigEndian ? size - 1 - i : i))));
    }

    Bytes data;
};

/** A size field as the recipe wants it: mostly true, else one of the lies damaged files tell. */
std::uint32_t sizeField (FuzzedDataProvider& in, std::uint64_t trueSize)
{
    // Sizes are cut to 32 bits. The bodies built here are a few kilobytes, so the true size
    // survives the cut.
    const auto size = (std::uint32_t) trueSize;

    // Six of the twelve picks (6 to 11) keep the true size, so about half the fields are honest.
    // Once the recipe is used up the provider returns 0, and every later field claims size 0.
    switch (in.ConsumeIntegralInRange<int> (0, 11))
    {
        case 0:
            return 0;
        case 1:
            return size + in.ConsumeIntegralInRange<std::uint32_t> (1, 64);
        case 2:
            // Takes away at most `size`, so the result never wraps below zero. For example, size
            // 10 minus a pick of 64 gives 0.
            return size - std::min (size, in.ConsumeIntegralInRange<std::uint32_t> (1, 64));
        case 3:
            return 0xfffffff8;
        case 4:
            return 0xffffffff;
        case 5:
            return in.ConsumeIntegral<std::uint32_t>();
        default:
            return size;
    }
}

/** A four-character code from `known`, or four bytes of the recipe. */
std::string fourCc (FuzzedDataProvider& in, std::initializer_list<const char*> known)
{
    // One past the last known code means raw bytes, so each list gets one extra outcome.
    const auto index = in.ConsumeIntegralInRange<size_t> (0, known.size());

    if (index < known.size())
        return *(known.begin() + index);

    // The recipe may hold fewer than four bytes. resize pads with spaces so Writer::tag still
    // finds four.
    auto code = in.ConsumeBytesAsString (4);
    code.resize (4, ' ');
    return code;
}

Bytes someBytes (FuzzedDataProvider& in, size_t most)
{
    // The length is drawn first, and the bytes may come up short if the recipe ends.
    return in.ConsumeBytes<std::uint8_t> (in.ConsumeIntegralInRange<size_t> (0, most));
}

/** One chunk of a RIFF (little-endian) or IFF (big-endian) file, padded to an even size. */
void chunk (Writer& out, const std::string& id, const Bytes& body, std::uint32_t claimedSize, bool bigEndian)
{
    // The claimed size is written as given and may differ from the body. A pad byte added below is
    // never counted in it.
    out.tag (id);
    out.number (claimedSize, 4, bigEndian);
    out.bytes (body);

    // RIFF and IFF keep chunks at even offsets, so an odd body gets one zero byte after it.
    if (body.size() % 2 != 0)
        out.byte (0);
}

//==============================================================================
/** A chunk that a reader of samples has no use for: LIST (nested up to three deep), a size
    table or another kind; or a few loose bytes. */
void otherChunk (FuzzedDataProvider& in, Writer& out, bool bigEndian, int depth)
{
    // Cases 0 and 1 both give a LIST, so lists are twice as likely as ds64 (2), a known kind (3),
    // loose bytes (4) or a second sample chunk (5).
    switch (in.ConsumeIntegralInRange<int> (0, 5))
    {
        case 0:
        case 1:
        {
            Writer list;
            // A LIST body starts with its form type, then sub-chunks follow.
            list.tag (fourCc (in, { "INFO", "adtl" }));

            for (int n = in.ConsumeIntegralInRange<int> (0, 5); n > 0; --n)
            {
                // Depth stops at three, which bounds the recursion. A nested call may itself
                // produce a LIST or any other case.
                if (depth < 3 && in.ConsumeBool())
                {
                    otherChunk (in, list, bigEndian, depth + 1);
                }
                else
                {
                    const auto body = someBytes (in, 64);
                    // The sub-chunk codes include LIST itself, so a sub-chunk can claim to be a
                    // list while holding raw bytes.
                    chunk (list, fourCc (in, { "ICMS", "IKEY", "ITCH", "INAM", "ISFT", "labl", "note", "ltxt", "junk", "LIST" }), body, sizeField (in, body.size()), bigEndian);
                }
            }

            // The list's size is measured over its sub-chunks, including their pad bytes, before
            // any lie.
            chunk (out, "LIST", list.data, sizeField (in, list.data.size()), bigEndian);
            break;
        }

        case 2:
        {
            Writer table;
            // The table is always little-endian. Only the chunk header follows `bigEndian`.
            table.number (in.ConsumeIntegral<std::uint64_t>(), 8, false);
            table.number (in.ConsumeIntegral<std::uint64_t>(), 8, false);
            table.number (in.ConsumeIntegral<std::uint64_t>(), 8, false);
            table.bytes (someBytes (in, 36));
            chunk (out, "ds64", table.data, sizeField (in, table.data.size()), bigEndian);
            break;
        }

        case 3:
        {
            const auto body = someBytes (in, 256);
            const auto id = bigEndian ? fourCc (in, { "MARK", "COMT", "INST", "APPL", "NAME", "AUTH", "(c) ", "ANNO", "ID3 ", "chan", "FVER", "PEAK" })
                                      : fourCc (in, { "junk", "JUNK", "bext", "PAD ", "cue ", "smpl", "inst", "acid", "fact", "PEAK", "iXML" });
            chunk (out, id, body, sizeField (in, body.size()), bigEndian);
            break;
        }

        case 4:
            // Loose bytes outside any chunk, which can leave the chunks after them at odd offsets.
            out.bytes (someBytes (in, 32));
            break;

        default:
        {
            const auto body = someBytes (in, 16);
            chunk (out, bigEndian ? "SSND" : "data", body, sizeField (in, body.size()), bigEndian); // a second one
            break;
        }
    }
}

void otherChunks (FuzzedDataProvider& in, Writer& out, bool bigEndian)
{
    // From zero to three extra chunks each time.
    for (int n = in.ConsumeIntegralInRange<int> (0, 3); n > 0; --n)
        otherChunk (in, out, bigEndian, 0);
}

//==============================================================================
BuiltIrFile buildWav (FuzzedDataProvider& in, bool rf64)
{
    // The sample bytes come straight from the recipe: up to 4096 of them.
    const auto samples = someBytes (in, 4096);

    Writer format;
    // Code 1 appears twice, so it is picked more often.
    const auto tag = in.PickValueInArray<std::uint32_t> ({ 1, 3, 0xfffe, 1, 2 });
    // The ConsumeIntegral inside the list runs whether or not its entry is picked, so each pick
    // uses the same recipe bytes in any case.
    const auto channels = in.PickValueInArray<std::uint32_t> ({ 1, 2, 6, 12, 1, 2, in.ConsumeIntegral<std::uint16_t>() });
    const auto bits = in.PickValueInArray<std::uint32_t> ({ 16, 24, 32, 8, 64, 12, in.ConsumeIntegral<std::uint16_t>() });
    const auto rate = in.PickValueInArray<std::uint32_t> ({ 48000, 44100, 96000, 8000, 768000, 7999, 1, 0, in.ConsumeIntegral<std::uint32_t>() });
    // The true value is channels × bits / 8; for example, 2 × 24 / 8 = 6.
    const auto blockAlign = in.ConsumeBool() ? channels * bits / 8 : in.ConsumeIntegral<std::uint16_t>();
    format.number (tag, 2, false);
    format.number (channels, 2, false);
    format.number (rate, 4, false);
    // The byte rate is a 32-bit unsigned product, so large rates and alignments wrap modulo 2^32.
    format.number (rate * blockAlign, 4, false);
    format.number (blockAlign, 2, false);
    format.number (bits, 2, false);

    // The extension is always present for tag 0xfffe and sometimes for the others.
    if (tag == 0xfffe || in.ConsumeBool())
    {
        static constexpr std::uint8_t guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // 22 is the count of bytes that follow: 2 valid bits + 4 mask + 2 code + 14 tail.
        format.number (22, 2, false);
        format.number (in.ConsumeIntegral<std::uint16_t>(), 2, false); // valid bits
        format.number (in.ConsumeIntegral<std::uint32_t>(), 4, false); // channel mask
        format.number (in.PickValueInArray<std::uint32_t> ({ 1, 3, 0x55 }), 2, false);
        format.bytes (Bytes (std::begin (guidTail), std::end (guidTail)));

        // Flipping the last bit of the tail makes it differ from guidTail.
        if (in.ConsumeBool())
            format.data.back() ^= 1;
    }

    Writer body;
    body.tag ("WAVE");
    otherChunks (in, body, false);

    // The ds64 table is written only in RF64 files, and only sometimes, so an RF64 may lack it.
    if (rf64 && in.ConsumeBool())
    {
        Writer table;
        table.number (in.ConsumeIntegral<std::uint32_t>(), 8, false);
        // The data length in the table is true, one more, 0, all ones or from the recipe.
        table.number (in.PickValueInArray<std::uint64_t> ({ samples.size(), samples.size() + 1, 0, ~0ull, in.ConsumeIntegral<std::uint64_t>() }), 8, false);
        table.number (samples.size() / 2, 8, false);
        table.number (0, 4, false);
        chunk (body, "ds64", table.data, sizeField (in, table.data.size()), false);
    }

    // In one file of sixteen the format chunk is left out.
    if (in.ConsumeIntegralInRange<int> (0, 15) != 0)
        chunk (body, "fmt ", format.data, sizeField (in, format.data.size()), false);

    otherChunks (in, body, false);
    // In RF64, 0xffffffff in the data chunk's size sends a reader to the ds64 table for the
    // length.
    chunk (body, "data", samples, rf64 && in.ConsumeBool() ? 0xffffffff : sizeField (in, samples.size()), false);
    otherChunks (in, body, false);

    Writer file;
    file.tag (rf64 ? "RF64" : "RIFF");
    // An RF64 header always claims 0xffffffff. A RIFF header gets a true or lying size.
    file.number (rf64 ? 0xffffffff : sizeField (in, body.data.size()), 4, false);
    file.bytes (body.data);
    return { file.data, "response.wav" };
}

//==============================================================================
BuiltIrFile buildAiff (FuzzedDataProvider& in)
{
    const auto aifc = in.ConsumeBool();
    const auto samples = someBytes (in, 4096);

    Writer common;
    // The last entry is consumed even when not picked, as in buildWav.
    const auto channels = in.PickValueInArray<std::uint32_t> ({ 1, 2, 10, 1, in.ConsumeIntegral<std::uint16_t>() });
    const auto bits = in.PickValueInArray<std::uint32_t> ({ 16, 24, 8, 32, 12, in.ConsumeIntegral<std::uint16_t>() });
    common.number (channels, 2, true);
    // The frame count is true for 16-bit mono (bytes / 2), or 1, a large count, or from the
    // recipe.
    common.number (in.PickValueInArray<std::uint32_t> ({ (std::uint32_t) samples.size() / 2, 1, 4000000, in.ConsumeIntegral<std::uint32_t>() }), 4, true);
    common.number (bits, 2, true);

    // The rate as an 80-bit float: a usual one, or exponent and mantissa from the recipe.
    const auto rate = in.PickValueInArray<double> ({ 44100.0, 48000.0, 2.0, 768000.0, 0.5, 8000.0, 7999.5 });
    int exponent = 0;
    // frexp gives rate = fraction × 2^exponent with fraction in [0.5, 1). The extended format
    // keeps the leading 1 in the mantissa's top bit. So it stores exponent − 1 + 16383, and the
    // mantissa is fraction × 2^64, which lies in [2^63, 2^64). For 44100 the exponent is 16, so
    // 16398 is stored.
    const auto fraction = std::frexp (rate, &exponent);

    if (in.ConsumeBool())
    {
        common.number ((std::uint32_t) (exponent - 1 + 16383), 2, true);
        common.number ((std::uint64_t) std::ldexp (fraction, 64), 8, true);
    }
    else
    {
        // An exponent and mantissa from the recipe can give any value, including ones that are not
        // numbers.
        common.number (in.ConsumeIntegral<std::uint16_t>(), 2, true);
        common.number (in.ConsumeIntegral<std::uint64_t>(), 8, true);
    }

    if (aifc)
    {
        common.tag (fourCc (in, { "NONE", "twos", "sowt", "fl32", "fl64", "ima4", "FL32" }));
        const auto name = someBytes (in, 8);
        // The name is stored as a count byte and then the name, padded to an even total. A 4-byte
        // name takes 1 + 4 = 5 bytes, so a zero follows.
        common.byte ((std::uint32_t) name.size());
        common.bytes (name);

        if (name.size() % 2 == 0)
            common.byte (0);
    }

    Writer sound;
    // The offset is 0 twice as often as 4, 1 or a recipe value. The block size that follows always
    // comes from the recipe.
    sound.number (in.PickValueInArray<std::uint32_t> ({ 0, 0, 4, 1, in.ConsumeIntegral<std::uint32_t>() }), 4, true);
    sound.number (in.ConsumeIntegral<std::uint32_t>(), 4, true);
    sound.bytes (samples);

    Writer body;
    body.tag (aifc ? "AIFC" : "AIFF");
    otherChunks (in, body, true);

    // Both sizes are drawn before the order is used, so each chunk keeps its own size field
    // wherever it lands.
    const auto soundFirst = in.ConsumeBool();
    const auto commonSize = sizeField (in, common.data.size());
    const auto soundSize = sizeField (in, sound.data.size());

    if (soundFirst)
        chunk (body, "SSND", sound.data, soundSize, true);
    else
        chunk (body, "COMM", common.data, commonSize, true);

    otherChunks (in, body, true);

    if (soundFirst)
        chunk (body, "COMM", common.data, commonSize, true);
    else
        chunk (body, "SSND", sound.data, soundSize, true);

    otherChunks (in, body, true);

    Writer file;
    file.tag ("FORM");
    file.number (sizeField (in, body.data.size()), 4, true);
    file.bytes (body.data);
    // Both extensions name the same content.
    return { file.data, in.ConsumeBool() ? "response.aiff" : "response.aif" };
}

//==============================================================================
/** A real FLAC stream, cut into its stream information and its audio frames. */
struct FlacTemplate
{
    // The stream information block's body, which is 34 bytes in every FLAC stream.
    std::array<std::uint8_t, 34> streamInfo {};
    Bytes frames;
};

/** A stream written by libFLAC's encoder: `channels` decaying tones of `bits` bits at `rate`,
    its length in the header or left open. */
FlacTemplate makeFlacTemplate (int channels, unsigned bits, unsigned rate, bool lengthKnown)
{
    // The largest positive sample at this depth: 32767 for 16 bits, 7 for 4 bits.
    const auto fullScale = std::ldexp (1.0, (int) bits - 1) - 1.0;
    std::vector<std::vector<std::int32_t>> samples ((size_t) channels);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 700; ++i)
            samples[(size_t) c].push_back ((std::int32_t) std::lround (fullScale * std::exp (-i / 90.0) * std::cos (0.07 * i * (c + 1))));

    const auto encoded = kgmtest::encodeFlac (samples, bits, rate, lengthKnown, 256);
    FlacTemplate result;
    const auto* bytes = encoded.data();
    const auto size = encoded.size();

    // A stream needs the 4-byte magic, a 4-byte block header and 34 bytes of information, which is
    // 42 in all. Anything shorter or unmarked leaves a zeroed template with no frames.
    if (size < 42 || std::memcmp (bytes, "fLaC", 4) != 0)
        return result;

    // The information is taken from offset 8, right after the magic and the first block header.
    std::memcpy (result.streamInfo.data(), bytes + 8, 34);
    // The walk goes through the metadata blocks from just past the magic. Each header holds a last
    // flag in bit 7 and a 24-bit big-endian length.
    size_t position = 4;

    for (;;)
    {
        // If a header is cut off, the template keeps no frames.
        if (position + 4 > size)
            return result;

        const auto last = (bytes[position] & 0x80) != 0;
        // A header 00 00 00 22 gives length 34, so the first block moves the position from 4 to
        // 42.
        position += 4 + ((size_t) bytes[position + 1] << 16 | (size_t) bytes[position + 2] << 8 | bytes[position + 3]);

        if (last)
            break;
    }

    // Everything after the last metadata block counts as audio frames.
    if (position < size)
        result.frames.assign (bytes + position, bytes + size);

    return result;
}

/** Streams of every kind of depth, some of unknown length (0 in the stream information). */
constexpr int numFlacTemplates = 6;

// The templates are encoded once, on first use. Their depths are 16, 24, 12, 20, 32 and 4 bits,
// with lengths known or left open. `which` must be below numFlacTemplates.
const FlacTemplate& flacTemplate (int which)
{
    static const std::array<FlacTemplate, numFlacTemplates> templates { makeFlacTemplate (2, 16, 48000, true),
                                                                        makeFlacTemplate (1, 24, 44100, true),
                                                                        makeFlacTemplate (2, 12, 44100, false),
                                                                        makeFlacTemplate (1, 20, 96000, true),
                                                                        makeFlacTemplate (2, 32, 48000, false),
                                                                        makeFlacTemplate (1, 4, 8000, true) };
    return templates[(size_t) which];
}

/** The body of a metadata block of `type`, with lengths inside it true or lying. */
Bytes metadataBody (FuzzedDataProvider& in, std::uint32_t type)
{
    Writer body;

    switch (type)
    {
        // Counts and lengths lie through sizeField, but the loop always writes `count` true
        // entries.
        case 4: // comments: little-endian lengths
        {
            const auto vendor = someBytes (in, 24);
            body.number (sizeField (in, vendor.size()), 4, false);
            body.bytes (vendor);
            const auto count = in.ConsumeIntegralInRange<std::uint32_t> (0, 4);
            body.number (sizeField (in, count), 4, false);

            for (std::uint32_t i = 0; i < count; ++i)
            {
                const auto entry = someBytes (in, 32);
                body.number (sizeField (in, entry.size()), 4, false);
                body.bytes (entry);
            }

            break;
        }

        case 6: // picture: big-endian lengths
        {
            // A picture type straight from the recipe.
            body.number (in.ConsumeIntegral<std::uint32_t>(), 4, true);

            for (int field = 0; field < 2; ++field) // type name, description
            {
                const auto text = someBytes (in, 16);
                body.number (sizeField (in, text.size()), 4, true);
                body.bytes (text);
            }

            for (int field = 0; field < 4; ++field) // width, height, depth, colours
                body.number (in.ConsumeIntegral<std::uint32_t>(), 4, true);

            const auto data = someBytes (in, 64);
            body.number (sizeField (in, data.size()), 4, true);
            body.bytes (data);
            break;
        }

        case 5: // cue sheet: a fixed head, then tracks
            // Up to 395 bytes, then one byte, then up to 72 more. Each part is short when the
            // recipe runs out.
            body.bytes (in.ConsumeBytes<std::uint8_t> (395));
            body.byte (in.ConsumeIntegral<std::uint8_t>());
            body.bytes (someBytes (in, 72));
            break;

        case 3: // seek table: 18 bytes a point
            // Up to four points, but the length need not be a multiple of 18.
            body.bytes (someBytes (in, 18 * 4));
            break;

        case 1: // padding
            // Zero bytes, up to 64 of them.
            body.data.resize (in.ConsumeIntegralInRange<size_t> (0, 64), 0);
            break;

        default:
            body.bytes (someBytes (in, 48));
            break;
    }

    return body.data;
}

void blockHeader (Writer& out, FuzzedDataProvider& in, std::uint32_t type, bool last, size_t length)
{
    // Bit 7 marks the last block, and the low seven bits hold the type.
    out.byte ((last ? 0x80u : 0u) | (type & 0x7f));

    // The true length is listed three times in seven. The lies are 0, 0xffffff, one more and one
    // less (kept at or above 0). The mask keeps 24 bits.
    const auto lied = in.PickValueInArray<std::uint32_t> ({ (std::uint32_t) length, (std::uint32_t) length, (std::uint32_t) length, 0, 0xffffff, (std::uint32_t) length + 1, (std::uint32_t) length - std::min<std::uint32_t> ((std::uint32_t) length, 1) });
    out.number (lied & 0xffffff, 3, true);
}

BuiltIrFile buildFlac (FuzzedDataProvider& in)
{
    const auto& real = flacTemplate (in.ConsumeIntegralInRange<int> (0, numFlacTemplates - 1));
    Writer file;

    if (in.ConsumeIntegralInRange<int> (0, 7) == 0)
    {
        const auto tag = someBytes (in, 32);
        // The magic plus version byte 3 make the four tag bytes. The revision and flags bytes that
        // follow are zero.
        file.tag ("ID3\x03");
        file.byte (0);
        file.byte (0);
        const auto size = in.ConsumeBool() ? (std::uint32_t) tag.size() : in.ConsumeIntegral<std::uint32_t>();

        // The size takes four bytes of seven bits each (shifts 21, 14, 7, 0); 300 becomes 0, 0, 2,
        // 44. One byte in ten keeps its top bit, which breaks that rule.
        for (int shift = 21; shift >= 0; shift -= 7)
            file.byte ((size >> shift) & (in.ConsumeIntegralInRange<int> (0, 9) == 0 ? 0xff : 0x7f));

        file.bytes (tag);
    }

    file.tag ("fLaC");

    auto info = real.streamInfo;

    // In one stream of four, one or two bytes of the information are replaced.
    if (in.ConsumeIntegralInRange<int> (0, 3) == 0)
    {
        // Any field may change: block and frame sizes, rate, channels, bits, length.
        const auto at = in.ConsumeIntegralInRange<size_t> (0, info.size() - 1);
        info[at] = in.ConsumeIntegral<std::uint8_t>();

        if (in.ConsumeBool())
            info[in.ConsumeIntegralInRange<size_t> (0, info.size() - 1)] = in.ConsumeIntegral<std::uint8_t>();
    }

    const auto numBlocks = in.ConsumeIntegralInRange<int> (0, 4);
    // If numBlocks is 3, then 1 marks block 0 with blocks 1 and 2 after it, 0 marks none, and 2 to
    // 7 mark block 2.
    const auto lastFlag = in.ConsumeIntegralInRange<int> (0, 7); // 0: never set, 1: early, else right

    // The information block is usually type 0, and type 1 in one of sixteen. It is marked last
    // only when no other blocks follow and lastFlag is not 0.
    blockHeader (file, in, in.ConsumeIntegralInRange<int> (0, 15) == 0 ? 1 : 0, numBlocks == 0 && lastFlag != 0, info.size());
    file.bytes (Bytes (info.begin(), info.end()));

    for (int i = 0; i < numBlocks; ++i)
    {
        // The list includes type 127, which is invalid, a second type 0, and types with no case of
        // their own in metadataBody.
        const auto type = in.PickValueInArray<std::uint32_t> ({ 4, 6, 5, 3, 1, 2, 127, 0, 9 });
        const auto body = metadataBody (in, type);
        const auto last = lastFlag == 1 ? i == 0 : lastFlag != 0 && i == numBlocks - 1;
        blockHeader (file, in, type, last, body.size());
        file.bytes (body);
    }

    auto frames = real.frames;

    // 0 cuts, 1 and 2 flip bytes, 3 replaces with recipe bytes, and 4 and 5 keep the frames whole.
    switch (in.ConsumeIntegralInRange<int> (0, 5))
    {
        case 0:
            frames.resize (in.ConsumeIntegralInRange<size_t> (0, frames.size()));
            break;
        case 1:
        case 2:
            // The flips stop if there are no frames, as when the template could not be read.
            for (int n = in.ConsumeIntegralInRange<int> (1, 8); n > 0 && ! frames.empty(); --n)
                frames[in.ConsumeIntegralInRange<size_t> (0, frames.size() - 1)] ^= in.ConsumeIntegral<std::uint8_t>();
            break;
        case 3:
            frames = someBytes (in, 2048);
            break;
        default:
            break;
    }

    file.bytes (frames);
    file.bytes (someBytes (in, 64)); // whatever follows the stream
    return { file.data, "response.flac" };
}
} // namespace

// 0 is a RIFF WAV, 1 an RF64 WAV, 2 an AIFF and 3 a FLAC. An empty recipe draws 0, which gives a
// RIFF WAV.
BuiltIrFile buildIrFile (const std::uint8_t* recipe, std::size_t size)
{
    FuzzedDataProvider in (recipe, size);

    switch (in.ConsumeIntegralInRange<int> (0, 3))
    {
        case 0:
            return buildWav (in, false);
        case 1:
            return buildWav (in, true);
        case 2:
            return buildAiff (in);
        default:
            return buildFlac (in);
    }
}
} // namespace kgmfuzz
