// fuzz_seed_writer <folder>: writes the seed corpora of the fuzz targets into <folder>/<kind>/
// with the program's own writers (state, presets, audio files, pictures) and from the shapes of
// the repository's example captures (their configs, with weights made up here). The seeds in
// fuzz/seeds were made with it:
//
//     build-fuzz/fuzz/fuzz_seed_writer fuzz/seeds

#include "FuzzSupport.h"

#include "support/FlacStreamWriter.h"

#include "processor/KragmoorProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <tuple>

namespace
{
// Folder that every seed lands under; main sets it once from the command line before any writer
// runs, and writeStateSeeds reads a model seed back from it.
juce::File outputRoot;

// Creates the folder for `kind` if needed and replaces any earlier file of that name, so running
// the writer twice overwrites rather than appends; a failed write ends in kgmfuzz::fail.
void writeSeed (const juce::String& kind, const juce::String& name, const void* data, size_t size)
{
    auto folder = outputRoot.getChildFile (kind);
    folder.createDirectory();
    if (! folder.getChildFile (name).replaceWithData (data, size))
        kgmfuzz::fail ("a seed cannot be written");
}

void writeSeed (const juce::String& kind, const juce::String& name, const juce::MemoryBlock& data)
{
    writeSeed (kind, name, data.getData(), data.getSize());
}

void writeSeed (const juce::String& kind, const juce::String& name, const juce::String& text)
{
    writeSeed (kind, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
/** A capture of the given shape with made-up weights (a slow sine), written compactly. */
std::string modelText (nlohmann::json model)
{
    // On a non-const object operator[] inserts a null for a missing key, whose size is 0, so a
    // capture without weights keeps a null there and the loop does nothing.
    auto& weights = model["weights"];
    // Keeps the example's weight count and replaces each value: i = 0 gives round(200 · sin 0.3) /
    // 1000 = 59 / 1000 = 0.059, i = 1 gives round(168.3) / 1000 = 0.168, so every weight lies
    // within ±0.2 at three decimals.
    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = std::round (200.0 * std::sin (0.7 * (double) i + 0.3)) / 1000.0;

    // Drops the metadata so the seed holds only what shapes the model; dump() with no indent gives
    // one compact line.
    model.erase ("metadata");
    return model.dump();
}

void writeModelSeeds()
{
    // The example captures are read from the source tree named at build time by KGM_SOURCE_DIR, so
    // the writer must run where that tree still exists.
    const auto examples = juce::File (KGM_SOURCE_DIR).getChildFile ("tests/data/nam");

    // A linear capture of eight taps, the smallest model there is.
    nlohmann::json linear = { { "version", "0.5.4" },
                              { "architecture", "Linear" },
                              { "config", { { "receptive_field", 8 }, { "bias", true } } },
                              { "weights", std::vector<double> (9, 0.0) },
                              { "sample_rate", 48000 } };
    // Eight taps plus a bias make nine weights; modelText swaps the zeros for the sine values.
    writeSeed ("nam", "linear_8.nam", juce::String (modelText (linear)));

    // The shapes of the small example captures: every architecture and the container.
    for (auto* name : { "lstm.nam", "convnet_bn.nam", "wavenet.nam", "wavenet_posthead.nam", "wavenet_condition_dsp.nam", "slimmable_wavenet.nam" })
    {
        std::ifstream stream (examples.getChildFile (name).getFullPathName().toStdString());
        // A missing example leaves the stream empty, and nlohmann::json::parse throws on it,
        // ending the run with no seed for that name or the ones after it.
        const auto example = nlohmann::json::parse (stream);
        writeSeed ("nam", name, juce::String (modelText (example)));
    }
}

//==============================================================================
/** A decaying click of `length` samples per channel (the right one inverted). */
juce::AudioBuffer<float> click (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, (float) std::pow (0.9, i) * (i % 3 == 0 ? 0.8f : -0.3f) * (c == 0 ? 1.0f : -1.0f));
    return buffer;
}

juce::MemoryBlock audioFile (juce::AudioFormat& format, double rate, int channels, int bits, int length)
{
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        // The writer is asked for before ownership passes, so on failure the stream is still held
        // by its unique_ptr.
        if (writer == nullptr)
            kgmfuzz::fail ("an audio writer cannot be made");
        stream.release(); // the writer owns it now
        // The inner braces destroy the writer, and with it the stream, before `bytes` is returned,
        // so whatever they write or trim on closing is already in the block.
        writer->writeFromAudioSampleBuffer (click (channels, length), 0, length);
    }
    return bytes;
}

/** The click as a FLAC stream from libFLAC's encoder, of any depth, its length declared or
    left open (0 in the stream information). */
std::vector<std::uint8_t> flacFile (unsigned rate, int channels, unsigned bits, int length, bool lengthKnown)
{
    const auto buffer = click (channels, length);
    // The largest positive integer of the depth, 2^(bits−1) − 1: 2047 for 12 bits and 2147483647
    // for 32 bits; the click never exceeds 0.8 in magnitude, so the rounded samples stay in range.
    const auto fullScale = std::ldexp (1.0, (int) bits - 1) - 1.0;
    std::vector<std::vector<std::int32_t>> samples ((size_t) channels);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            samples[(size_t) c].push_back ((std::int32_t) std::lround (fullScale * buffer.getSample (c, i)));

    auto bytes = kgmtest::encodeFlac (samples, bits, rate, lengthKnown);
    if (bytes.empty())
        kgmfuzz::fail ("a FLAC stream cannot be made");
    return bytes;
}

void writeResponseSeeds()
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    writeSeed ("ir", "mono_16bit_48k.wav", audioFile (wav, 48000.0, 1, 16, 64));
    writeSeed ("ir", "stereo_float_44k.wav", audioFile (wav, 44100.0, 2, 32, 48));
    writeSeed ("ir", "mono_24bit_96k.aiff", audioFile (aiff, 96000.0, 1, 24, 96));
    writeSeed ("ir", "stereo_16bit_48k.flac", audioFile (flac, 48000.0, 2, 16, 200));

    // Depths of 12, 20 and 32 bits come from the libFLAC path, each 300 samples per channel; only
    // the 32-bit one leaves its length out of the stream information.
    for (const auto& [name, rate, channels, bits, known] : { std::tuple { "mono_12bit_44k.flac", 44100u, 1, 12u, true },
                                                             std::tuple { "stereo_20bit_96k.flac", 96000u, 2, 20u, true },
                                                             std::tuple { "mono_32bit_48k_length_unknown.flac", 48000u, 1, 32u, false } })
    {
        const auto bytes = flacFile (rate, channels, bits, 300, known);
        writeSeed ("ir", name, bytes.data(), bytes.size());
    }

    // Recipes from which fuzz_ir builds a file (an input that does not begin like an audio
    // file): the last byte picks WAV, RF64, AIFF or FLAC, the others the chunks, their sizes
    // and the samples.
    const char* kinds[] = { "wav", "rf64", "aiff", "flac" };

    for (int kind = 0; kind < 4; ++kind)
    {
        juce::MemoryOutputStream recipe;

        // Fills 512 recipe bytes from (i·37 + kind·11) mod 251 + 1, which keeps each byte between
        // 1 and 251 and never zero; for kind 2, i = 1 gives (37 + 22) mod 251 + 1 = 60.
        for (int i = 0; i < 512; ++i)
            recipe.writeByte ((char) ((i * 37 + kind * 11) % 251 + 1));

        // The final byte, 0 to 3, is the format choice, in the order of `kinds`.
        recipe.writeByte ((char) kind);
        writeSeed ("ir", juce::String ("recipe-") + kinds[kind] + ".bin", recipe.getMemoryBlock());
    }
}

//==============================================================================
void writeTemporaryAudio (const juce::File& file)
{
    juce::WavAudioFormat wav;
    const auto bytes = audioFile (wav, 48000.0, 1, 16, 64);
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool loadsFinished (const KragmoorProcessor& processor)
{
    // Answers true as soon as no block reports a load in progress, and also for an empty chain.
    for (const auto& block : processor.engine.getBlocks())
        if (processor.engine.isLoading (block.id))
            return false;
    return true;
}

/** Saves the processor's sound as a preset file (the save runs on the preset worker) and
    returns the file's text. */
juce::String presetText (KragmoorProcessor& processor, const juce::String& name)
{
    // The file goes to the scratch folder under `name`, and the callback records the save's result
    // in `saved`.
    const auto file = kgmfuzz::scratchFolder().getChildFile (name);
    std::optional<bool> saved;
    processor.savePreset (file, [&saved] (bool written, const juce::String&)
                          { saved = written; });

    // Waits for the callback with a limit of 10000; thanks to the short-circuit `||`, `*saved` is
    // read only when the wait saw a value, and both a timeout and a failed save end in
    // kgmfuzz::fail.
    if (! kgmfuzz::pumpMessagesUntil ([&saved]
                                      { return saved.has_value(); },
                                      10000)
        || ! *saved)
        kgmfuzz::fail ("a preset cannot be saved");

    return file.loadFileAsString();
}

void writeStateSeeds()
{
    {
        KragmoorProcessor processor;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        writeSeed ("state", "default.state", state);
        writeSeed ("preset", "default.krag", presetText (processor, "default.krag"));
    }

    // Every block type in every lane, with a model and a response carried inside the document.
    KragmoorProcessor processor;
    const auto modelFile = kgmfuzz::scratchFolder().getChildFile ("tiny.nam");
    const auto responseFile = kgmfuzz::scratchFolder().getChildFile ("click.wav");
    // Reads back the linear seed written by writeModelSeeds, so main must call that first.
    modelFile.replaceWithText (outputRoot.getChildFile ("nam/linear_8.nam").loadFileAsString());
    writeTemporaryAudio (responseFile);

    // The first two blocks of a new processor's chain take the model and the response; the code
    // needs the chain to hold at least two.
    const auto blocks = processor.engine.getBlocks();
    const auto amp = blocks[0].id;
    const auto cab = blocks[1].id;
    processor.loadIntoBlock (amp, modelFile);
    processor.loadIntoBlock (cab, responseFile);

    const auto eq = processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::branchA);
    const auto delay = processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::branchB);
    processor.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::back);
    processor.engine.setBand (eq, 0, { true, kgm::EqBandType::lowCut, 80.0f, 0.0f, 0.7f, 3 });
    processor.engine.setBand (eq, 3, { true, kgm::EqBandType::bell, 800.0f, -4.0f, 1.5f, 1 });
    processor.engine.setFxValue (delay, 1, 0.5f);
    processor.engine.setLevel (amp, -3.0f);
    processor.engine.setQuality (amp, 0.5f);
    processor.editView ([cab] (KragmoorProcessor::ViewState& view)
                        {
                            view.selected = cab;
                            view.tunerA4 = 442.0f; });

    // Lets the message loop run until both loads end, with a limit of 10000, so the state taken
    // next is made after the background loads.
    kgmfuzz::pumpMessagesUntil ([&processor]
                                { return loadsFinished (processor); },
                                10000);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    writeSeed ("state", "full_chain.state", state);

    writeSeed ("preset", "full_chain.krag", presetText (processor, "full_chain.krag"));

    // A chain whose files are missing: names, sizes and hashes but no data.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    // Builds a variant of the full chain in which every block loses its embedded `fileData`, and
    // each block with a non-empty `file` gets a path that does not exist, built from its own
    // `fileName`.
    for (auto* chain : xml->getChildWithTagNameIterator ("Chain"))
        for (auto* block : chain->getChildWithTagNameIterator ("Block"))
        {
            block->removeAttribute ("fileData");
            if (block->getStringAttribute ("file").isNotEmpty())
                block->setAttribute ("file", "/nowhere/Downloads/TONE3000/815 Plexi/" + block->getStringAttribute ("fileName"));
            block->setAttribute ("t3kTitle", "Plexi");
        }
    juce::MemoryBlock missing;
    // copyXmlToBinary is the counterpart of getXmlFromBinary, so the result has the same binary
    // wrapping as the state it was read from.
    juce::AudioProcessor::copyXmlToBinary (*xml, missing);
    writeSeed ("state", "missing_files.state", missing);
}

//==============================================================================
void writeServiceSeeds()
{
    // One item in the service's JSON form, with values of unexpected types mixed in: a count as
    // text, a null avatar, a blank tag and non-ASCII text, parsed as UTF-8.
    const auto tone = juce::String::fromUTF8 (R"({"id": 815, "title": "Plexi Lead", "description": "Bright", "gear": "amp", "format": "nam",
 "license": "cc-by-4.0", "url": "https://www.tone3000.com/tones/815", "images": ["https://img.tone3000.com/815.png"],
 "makes": [{"name": "Marshall"}], "tags": [{"name": "crunch"}, {"name": " "}],
 "user": {"display_name": "Jörg", "username": "joerg", "url": "https://www.tone3000.com/joerg", "avatar_url": null, "is_verified": true},
 "models_count": 3, "irs_count": 0, "downloads_count": 1200, "favorites_count": "17"})");

    writeSeed ("t3k_json", "tone.json", tone);
    writeSeed ("t3k_json", "tone_list.json", R"({"data": [)" + tone + R"(, {"id": 2, "gear": "ir", "title": "Cab"}, {"id": 3, "gear": "full-rig"}], "page": 2, "total_pages": 9})");
    writeSeed ("t3k_json", "models.json", R"({"data": [{"id": 1, "name": "Crunch", "model_url": "https://cdn.tone3000.com/a/crunch.nam?sig=1", "size": "standard"},
 {"id": 2, "name": "Cab", "model_url": "https://cdn.tone3000.com/b/cab.WAV", "size": null}], "total": 2})");
    writeSeed ("t3k_json", "user.json", R"({"id": 7, "display_name": "", "username": "ada"})");
    writeSeed ("t3k_json", "token_answer.json", R"({"access_token": "eyJhbGciOi.a.b", "refresh_token": "r-123", "expires_in": "3600", "token_type": "Bearer"})");
    writeSeed ("t3k_json", "token_record.json", R"({"access_token": "a-1", "refresh_token": "r-1", "expires_at": 4102444800000})");
    writeSeed ("t3k_json", "error.json", R"({"error": "invalid_grant", "error_description": "The code has expired"})");
}

//==============================================================================
void writePictureSeeds()
{
    // A 5 × 3 transparent picture with one opaque and one half-transparent pixel, so the encoders
    // see both colour and alpha.
    juce::Image image (juce::Image::ARGB, 5, 3, true);
    image.setPixelAt (1, 1, juce::Colours::orange);
    image.setPixelAt (4, 2, juce::Colours::blue.withAlpha (0.5f));

    // Encodes the same picture with the given format; a failed encode ends in kgmfuzz::fail.
    const auto encoded = [&image] (juce::ImageFileFormat& format)
    {
        juce::MemoryOutputStream out;
        if (! format.writeImageToStream (image, out))
            kgmfuzz::fail ("a picture cannot be encoded");
        return out.getMemoryBlock();
    };

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    writeSeed ("picture", "tiny.png", encoded (png));
    writeSeed ("picture", "tiny.jpg", encoded (jpeg));

    // A 2 x 2 GIF: screen, a two-colour table, one image, a few LZW codes.
    juce::MemoryOutputStream gif;
    gif.write ("GIF89a", 6);
    // JUCE's writeShort stores values little-endian, the order GIF uses, so these two give a 2 × 2
    // logical screen.
    gif.writeShort (2);
    gif.writeShort (2);
    gif.writeByte ((char) 0x80);
    gif.writeByte (0);
    gif.writeByte (0);
    gif.write ("\xff\x80\x00\x00\x00\xff", 6);
    gif.writeByte (',');
    gif.writeShort (0);
    gif.writeShort (0);
    gif.writeShort (2);
    gif.writeShort (2);
    gif.writeByte (0);
    gif.write ("\x02\x03\x44\x34\x05\x00;", 7);
    writeSeed ("picture", "tiny.gif", gif.getMemoryBlock());
}

//==============================================================================
void writeListenerSeeds()
{
    // A full callback request: a request line with code, state and item id, headers, and the blank
    // line that ends the request.
    writeSeed ("listener", "callback.txt", "GET /callback?code=abc123&state=s-9f&tone_id=815 HTTP/1.1\r\nHost: 127.0.0.1:40123\r\nUser-Agent: fuzz\r\n\r\n");
    // A cancelled callback whose query uses percent-encoding, a '+' for a space, and a fragment.
    writeSeed ("listener", "cancelled.txt", "GET /callback?canceled=true&state=s%2B9f&error=access+denied#frag HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // A path other than the callback, then a POST with a body, each shaped as a complete request.
    writeSeed ("listener", "other_path.txt", "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    writeSeed ("listener", "post.txt", "POST /callback HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: fuzz_seed_writer <folder>\n";
        return 2;
    }

    outputRoot = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    kgmfuzz::initialise();

    writeModelSeeds();
    writeResponseSeeds();
    writeStateSeeds();
    writeServiceSeeds();
    writePictureSeeds();
    writeListenerSeeds();
    return 0;
}
