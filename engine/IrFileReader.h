#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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
    empty       ///< no samples, or a sample rate of 0
};

/** What a file's header declares, already checked against the file's real size and the limits
    below. */
struct IrFileHeader
{
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numFrames = 0; ///< the declared count, but no more than the data bytes that are there hold
};

/** The limits of an impulse-response file. */
struct IrFileLimits
{
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
    static constexpr int maxChannels = 8;
    static constexpr int maxChunksBeforeAudio = 10000;
};

/** Reads the header of a WAV (RIFF or RF64), AIFF (or AIFC) or FLAC from the start of `stream`
    without allocating for its contents: the sample format must be plain integer or floating
    point samples, the rate within IrFileLimits, one to eight channels, and every chunk before
    the samples inside the file. Reads only the chunk headers and the format description.
    Any thread but the audio thread. */
[[nodiscard]] IrReadStatus readIrFileHeader (juce::InputStream& stream, IrFileType type, IrFileHeader& header);

/** Reads the start of an impulse response from `stream`: at most its first second (the file's
    rate in frames, truncated) of its first one or two channels, as floats from -1 to 1 at the file's rate (`sampleRate`). The
    header is checked with readIrFileHeader before anything is allocated; the samples are then
    decoded by libsndfile, which reads through the stream. The buffer holds the frames that
    were really there. Any thread but the audio thread; allocates at most the returned buffer
    and a small read buffer. */
[[nodiscard]] IrReadStatus readIrFile (juce::InputStream& stream, IrFileType type, juce::AudioBuffer<float>& samples, double& sampleRate);
} // namespace kgm
