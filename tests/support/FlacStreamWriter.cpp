#include "FlacStreamWriter.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>

#include <cstddef>
#include <memory>

namespace kgmtest
{
namespace
{
struct EncoderDeleter
{
    void operator() (FLAC__StreamEncoder* encoder) const noexcept { FLAC__stream_encoder_delete (encoder); }
};

FLAC__StreamEncoderWriteStatus append (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, std::uint32_t, std::uint32_t, void* user)
{
    auto& out = *static_cast<std::vector<std::uint8_t>*> (user);
    out.insert (out.end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
} // namespace

std::vector<std::uint8_t> encodeFlac (const std::vector<std::vector<std::int32_t>>& channels, unsigned bits, unsigned rate, bool lengthKnown, unsigned blockSize)
{
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder (FLAC__stream_encoder_new());

    if (encoder == nullptr || channels.empty())
        return {};

    const auto frames = channels.front().size();
    auto* e = encoder.get();
    FLAC__stream_encoder_set_channels (e, (std::uint32_t) channels.size());
    FLAC__stream_encoder_set_bits_per_sample (e, bits);
    FLAC__stream_encoder_set_sample_rate (e, rate);
    FLAC__stream_encoder_set_compression_level (e, 5);
    FLAC__stream_encoder_set_streamable_subset (e, false); // 4 bits and high rates lie outside the subset

    if (blockSize != 0)
        FLAC__stream_encoder_set_blocksize (e, blockSize);

    // Without a seek callback the encoder cannot rewrite the header at the end: the count it
    // holds is the estimate given here.
    if (lengthKnown)
        FLAC__stream_encoder_set_total_samples_estimate (e, frames);

    std::vector<std::uint8_t> out;

    if (FLAC__stream_encoder_init_stream (e, append, nullptr, nullptr, nullptr, &out) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return {};

    std::vector<const FLAC__int32*> pointers;

    for (const auto& channel : channels)
        pointers.push_back (channel.data());

    if (! FLAC__stream_encoder_process (e, pointers.data(), (std::uint32_t) frames) || ! FLAC__stream_encoder_finish (e))
        return {};

    return out;
}

namespace
{
/** Bits written most significant first, as FLAC stores them. */
class BitWriter
{
public:
    void write (std::uint64_t value, int numBits)
    {
        for (int i = numBits - 1; i >= 0; --i)
            bit (((value >> i) & 1) != 0);
    }

    void bit (bool one)
    {
        if (used % 8 == 0)
            bytes.push_back (0);

        if (one)
            bytes.back() = (std::uint8_t) (bytes.back() | (0x80u >> (used % 8)));

        ++used;
    }

    /** Zero bits up to the next whole byte. */
    void align() { used = bytes.size() * 8; }

    std::vector<std::uint8_t> bytes;

private:
    std::size_t used = 0;
};

/** FLAC's frame header checksum: polynomial x^8 + x^2 + x + 1, starting from 0. */
std::uint8_t crc8 (const std::uint8_t* data, std::size_t size)
{
    unsigned crc = 0;

    for (std::size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];

        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
    }

    return (std::uint8_t) crc;
}

/** FLAC's frame checksum: polynomial x^16 + x^15 + x^2 + 1, starting from 0. */
std::uint16_t crc16 (const std::uint8_t* data, std::size_t size)
{
    unsigned crc = 0;

    for (std::size_t i = 0; i < size; ++i)
    {
        crc ^= (unsigned) data[i] << 8;

        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x8005) & 0xffff : (crc << 1) & 0xffff;
    }

    return (std::uint16_t) crc;
}

/** A frame number as FLAC codes it: in the manner of UTF-8, up to 31 bits. */
void writeCodedNumber (BitWriter& out, std::uint32_t value)
{
    if (value < 0x80)
    {
        out.write (value, 8);
        return;
    }

    int continuation = value < 0x800 ? 1 : value < 0x10000 ? 2 : value < 0x200000 ? 3 : value < 0x4000000 ? 4 : 5;
    const auto lead = (0xff00u >> (continuation + 1)) & 0xffu;
    out.write (lead | (value >> (6 * continuation)), 8);

    while (--continuation >= 0)
        out.write (0x80u | ((value >> (6 * continuation)) & 0x3fu), 8);
}
} // namespace

std::vector<std::uint8_t> encodeRiceZeroFlac (const std::vector<std::vector<std::int32_t>>& channels, unsigned bits, unsigned rate, unsigned blockSize, bool lengthKnown)
{
    if (channels.empty() || channels.size() > 8 || bits < 4 || bits > 32 || rate == 0 || rate >= (1u << 20)
        || blockSize < 1 || blockSize > 65535 || channels.front().empty())
        return {};

    const auto frames = channels.front().size();

    for (const auto& channel : channels)
        if (channel.size() != frames)
            return {};

    BitWriter out;
    out.write (0x664c6143, 32); // "fLaC"
    out.write (0x80, 8);        // the last metadata block: stream information
    out.write (34, 24);
    out.write (blockSize, 16);  // smallest and largest block size
    out.write (blockSize, 16);
    out.write (0, 24);          // smallest and largest frame size: not known
    out.write (0, 24);
    out.write (rate, 20);
    out.write (channels.size() - 1, 3);
    out.write (bits - 1, 5);
    out.write (lengthKnown ? frames : 0, 36);
    out.write (0, 64);          // no MD5 signature
    out.write (0, 64);

    std::uint32_t frameNumber = 0;

    for (std::size_t start = 0; start < frames; start += blockSize, ++frameNumber)
    {
        const auto length = (unsigned) std::min<std::size_t> (blockSize, frames - start);
        const auto frameStart = out.bytes.size();

        out.write (0x3ffe, 14);                 // sync code
        out.write (0, 1);                       // reserved
        out.write (0, 1);                       // fixed block size
        out.write (0x7, 4);                     // block size minus one follows in 16 bits
        out.write (0x0, 4);                     // rate from the stream information
        out.write (channels.size() - 1, 4);     // channels coded on their own
        out.write (0x0, 3);                     // depth from the stream information
        out.write (0, 1);                       // reserved
        writeCodedNumber (out, frameNumber);
        out.write (length - 1, 16);
        out.write (crc8 (out.bytes.data() + frameStart, out.bytes.size() - frameStart), 8);

        for (const auto& channel : channels)
        {
            out.write (0, 1);      // padding
            out.write (0x08, 6);   // fixed predictor of order 0
            out.write (0, 1);      // no wasted bits
            out.write (0, 2);      // residual coded with 4-bit Rice parameters
            out.write (0, 4);      // partition order 0: one partition
            out.write (0, 4);      // Rice parameter 0

            for (std::size_t i = start; i < start + length; ++i)
            {
                // Folded to an unsigned number, then in unary: that many zeros and a one.
                const auto residual = (std::int64_t) channel[i];
                const auto folded = residual >= 0 ? (std::uint64_t) residual * 2 : (std::uint64_t) (-residual) * 2 - 1;

                for (std::uint64_t z = 0; z < folded; ++z)
                    out.bit (false);

                out.bit (true);
            }
        }

        out.align();
        const auto check = crc16 (out.bytes.data() + frameStart, out.bytes.size() - frameStart);
        out.write (check, 16);
    }

    return std::move (out.bytes);
}
} // namespace kgmtest
