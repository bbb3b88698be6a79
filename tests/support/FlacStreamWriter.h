#pragma once

#include <cstdint>
#include <vector>

/** FLAC streams for tests and fuzz seeds, made with libFLAC's own stream encoder. */
namespace kgmtest
{
/** Encodes `channels` (one list of samples per channel, all of one length) as a FLAC stream of
    `bits` bits per sample (4 to 32; each sample within that depth's range) at `rate` Hz.

    With `lengthKnown` the stream information carries the sample count; without it the count
    stays 0, as an encoder that cannot go back to the header leaves it (an unknown length).
    `blockSize` 0 takes the encoder's default. Returns the file's bytes, empty when the
    encoder refuses the settings. */
[[nodiscard]] std::vector<std::uint8_t> encodeFlac (const std::vector<std::vector<std::int32_t>>& channels,
                                                    unsigned bits,
                                                    unsigned rate,
                                                    bool lengthKnown = true,
                                                    unsigned blockSize = 0);
} // namespace kgmtest
