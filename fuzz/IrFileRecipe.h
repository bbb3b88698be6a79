#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** Builds impulse-response files from a fuzzer's recipe bytes, for fuzz_ir. */
namespace kgmfuzz
{
/** A built file and the name whose extension tells the reader its format. */
struct BuiltIrFile
{
    std::vector<std::uint8_t> bytes;
    const char* name = "response.wav";
};

/** Reads `recipe` as a list of choices and builds one file from them: a RIFF or RF64 WAV, an
    AIFF or AIFC, or a FLAC stream (optionally behind an ID3 tag).

    - WAV: chunks before the format chunk, between it and the samples and after them, among
      them LIST chunks (INFO, adtl or any kind) with sub-chunks nested up to three deep, ds64
      size tables, and chunks of other kinds;
    - AIFF: the common and sound chunks in either order with chunks before, between and after;
    - FLAC: the stream information block of a real stream written by libFLAC (4 to 32 bits,
      its length declared or unknown; fields changed or not), metadata
      blocks of every type (comments with lying entry lengths, pictures, cue sheets, the
      invalid type 127) with a last flag that is set, missing or early, then the real stream's
      audio frames, possibly cut or damaged.

    Every size field is either true or a lie (0, a little more or less, 0xFFFFFFF8,
    0xFFFFFFFF, ...), as the recipe says. Sample bytes come from the recipe. Deterministic;
    main thread of the fuzz target. */
[[nodiscard]] BuiltIrFile buildIrFile (const std::uint8_t* recipe, std::size_t size);
} // namespace kgmfuzz
