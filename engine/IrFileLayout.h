#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace kgm
{
/** The audio file formats an impulse response may come in, known by the file's extension. */
enum class IrFileType
{
    wav,
    aiff,
    flac
};

/** The type named by the extension of `fileName` (.wav, .aif, .aiff, .flac in any letter case);
    nullopt for any other name. */
[[nodiscard]] std::optional<IrFileType> irFileTypeOf (const juce::String& fileName);

/** Why a file gave no samples. */
enum class IrReadStatus
{
    ok,
    unreadable, ///< not a file of its type, damaged, or beyond the limits below
    empty       ///< no samples, or a sample rate of 0 or below
};

/** The limits of an impulse-response file. */
struct IrFileLimits
{
    /** Below this rate a file is refused as unreadable: 8 kHz is the lowest rate audio is
        stored at, and a response below it cannot hold a cabinet's sound (nothing above half
        its rate). Converting it would also stretch the converter's kernel over seconds. */
    static constexpr double minSampleRate = 8000.0;

    /** Above this rate a file is refused: one second of it would be more than 768000 frames. */
    static constexpr double maxSampleRate = 768000.0;

    /** Chunks (WAV, AIFF) or metadata blocks (FLAC) before the samples; a file with more is
        refused, so a header of endless tiny chunks cannot keep the reader busy. */
    static constexpr int maxChunksBeforeAudio = 10000;
};

/** How a WAV or AIFF file stores one sample. */
struct PcmEncoding
{
    enum class Kind
    {
        signedInteger,   ///< two's complement, left-justified in its bytes
        unsignedInteger, ///< offset binary (8-bit WAV)
        floating         ///< IEEE 754, 4 or 8 bytes
    };

    Kind kind = Kind::signedInteger;
    int bytesPerSample = 2; ///< 1 to 4 for integers, 4 or 8 for floats
    bool bigEndian = false;
};

/** Where a file keeps its audio and what its header declares, checked against the file's real
    size. A plain value. */
struct IrFileLayout
{
    double sampleRate = 0.0;    ///< from IrFileLimits::minSampleRate to IrFileLimits::maxSampleRate
    int numChannels = 0;        ///< as declared: 1 to 65535 (WAV, AIFF), 1 to 8 (FLAC)
    juce::int64 numFrames = 0;  ///< at least 1: the declared count, for WAV and AIFF no more than the bytes there hold;
                                ///< a FLAC stream of unknown length (a count of 0) gives one second's frames
    juce::int64 audioStart = 0; ///< offset of the first frame (WAV, AIFF) or of the first FLAC frame
    juce::int64 audioBytes = 0; ///< bytes of audio from `audioStart` on that lie inside the file
    PcmEncoding encoding;       ///< WAV and AIFF: how each sample is stored

    /** FLAC: the stream information block as the file holds it (its 34 bytes). */
    std::array<juce::uint8, 34> streamInfo {};
};

/** Reads and checks the header of a WAV (RIFF or RF64), AIFF (or AIFC) or FLAC from `stream`:
    plain integer or floating-point samples (no compressed codec in WAV or AIFF), a rate from
    IrFileLimits::minSampleRate to IrFileLimits::maxSampleRate (0 Hz or below counts as empty),
    at least one channel, every chunk before the samples and every FLAC metadata block inside
    the file. The format chunk's block-align field is not used: a frame is the channels times
    the bytes of one sample, as most readers take it. Reads only chunk headers and the format
    description; allocates nothing for the file's contents. Any thread but the audio thread. */
[[nodiscard]] IrReadStatus readIrFileLayout (juce::InputStream& stream, IrFileType type, IrFileLayout& layout);
} // namespace kgm
