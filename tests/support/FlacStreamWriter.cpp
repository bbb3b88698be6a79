#include "FlacStreamWriter.h"

#include <FLAC/stream_encoder.h>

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
} // namespace kgmtest
