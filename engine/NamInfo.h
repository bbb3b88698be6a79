#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace kgm
{
/** What the interface shows of a loaded capture. A plain value, copied out of the engine. */
struct NamInfo
{
    juce::String path;                ///< full path of the file
    juce::String name;                ///< the metadata's name, else the file name without extension
    juce::String architecture;        ///< "A2", "WaveNet (A1)" or the file's own text
    juce::String version;             ///< the file's format version
    juce::String gear;                ///< gear make and model joined by a blank, trimmed
    juce::String creator;             ///< metadata "modeled_by"
    double sampleRate = 48000.0;      ///< the model's own rate in Hz
    bool isA2 = false;                ///< the file is an A2 capture
    bool slimmable = false;           ///< the model can run at smaller sizes
    std::vector<double> allowedSizes; ///< the sizes the model offers, ascending
    bool hasLoudness = false;
    double loudness = 0.0; ///< dB
    bool hasInputLevel = false;
    double inputLevelDbu = 0.0; ///< the input level the capture was made at
};

/** Reads the header of a `.nam` file into `info` (reset to its defaults first).

    Returns an empty text on success, else the translated "Datei nicht lesbar" or
    "Keine gültige .nam-Datei ({0})" with the JSON reader's message. The whole file is parsed.
    Any thread but the audio thread; allocates. */
[[nodiscard]] juce::String readNamInfo (const juce::File& file, NamInfo& info);

/** Whether a parsed `.nam` root describes an A2 capture: a SlimmableContainer, or a WaveNet
    whose "config" has the A2 shape. Never throws. */
[[nodiscard]] bool isA2 (const nlohmann::json& root);
} // namespace kgm
