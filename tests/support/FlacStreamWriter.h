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

/** The same samples as a FLAC stream written here without libFLAC's encoder, each subframe a
    fixed predictor of order 0 (the residuals are the samples themselves) coded with Rice
    parameter 0: a sample of magnitude m takes 2m + 1 bits, so frames of large samples take
    many times the bytes of the samples stored verbatim, which the format allows. Blocks of
    `blockSize` samples (1 to 65535; the last one shorter), each channel on its own, no MD5
    signature, frame sizes left open in the stream information. Returns the file's bytes,
    empty for settings outside those. */
[[nodiscard]] std::vector<std::uint8_t> encodeRiceZeroFlac (const std::vector<std::vector<std::int32_t>>& channels,
                                                            unsigned bits,
                                                            unsigned rate,
                                                            unsigned blockSize,
                                                            bool lengthKnown = true);
} // namespace kgmtest
