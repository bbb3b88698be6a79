#pragma once

#include <cstdint>

namespace nam::limits
{
// Bounds on what a model file may ask for. They sit far above any real capture (the largest
// common ones use 16 channels, 23 layers and a few thousand samples of history) and keep a
// broken or hostile file from making the loader allocate gigabytes or run for minutes.

/** Largest model file read, in bytes. */
inline constexpr std::uintmax_t fileBytes = 64u * 1024u * 1024u;

/** Deepest nesting of model objects (containers, condition models). */
inline constexpr int nestingDepth = 8;

/** Channels of any one signal (channels, bottleneck, head sizes, hidden size, ...). */
inline constexpr int channels = 1024;

/** Input or output channels of a whole model. */
inline constexpr int ioChannels = 64;

/** Taps of one convolution (a Linear model's receptive field counts as one). */
inline constexpr int kernelSize = 65536;

/** Dilation of one convolution. */
inline constexpr int dilation = 1 << 20;

/** Layers in one layer array, blocks of a ConvNet, layers of an LSTM. */
inline constexpr int layers = 1024;

/** Layer arrays of a WaveNet, convolutions of a post-stack head, submodels of a container. */
inline constexpr int groupsOfLayers = 64;

/** Weights of one model. */
inline constexpr std::int64_t weights = std::int64_t { 1 } << 26;

/** Samples of history kept by one model, summed over its channels. */
inline constexpr std::int64_t historyFloats = std::int64_t { 1 } << 24;

/** Samples the block-sized parts of a model's buffers may hold, summed over its rows. */
inline constexpr std::int64_t blockFloats = std::int64_t { 1 } << 25;

/** The shortest piece a model's buffers are cut down to (see blockFloats). */
inline constexpr int smallestPiece = 64;

/** Prewarm length in samples. */
inline constexpr std::int64_t prewarmSamples = std::int64_t { 1 } << 24;

/** Frames processed in one piece; longer blocks are processed in pieces of this size. */
inline constexpr int internalBlock = 8192;

/** Largest block size used to count whole prewarm blocks. */
inline constexpr int prewarmBlock = 65536;

/** Block size that a largest block of 0 stands for. */
inline constexpr int defaultBlock = 4096;
} // namespace nam::limits
