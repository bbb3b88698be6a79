/*
 * Parses a .nam file as JSON and copies its header fields into NamInfo. The lookup helpers return
 * empty text or false for missing keys, for wrong value types and for parents that are not
 * objects, so absent fields simply leave the defaults. Parse errors, and a root that is not an
 * object, are caught and turned into one translated message. isA2 is the only check here that
 * swallows every exception.
 */
#include "engine/NamInfo.h"

#include "nam/A2Shape.h"
#include "services/RegularFile.h"
#include "services/Translation.h"
#include "services/UntrustedText.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace kgm
{
namespace
{
juce::String textOf (const nlohmann::json& object, const char* key)
{
    if (object.is_object())
        if (const auto found = object.find (key); found != object.end() && found->is_string())
            return juce::String::fromUTF8 (found->get_ref<const std::string&>().c_str());

    return {};
}

bool numberOf (const nlohmann::json& object, const char* key, double& value)
{
    if (object.is_object())
    {
        if (const auto found = object.find (key); found != object.end() && found->is_number())
        {
            value = found->get<double>();
            return true;
        }
    }

    return false;
}
} // namespace

bool isA2 (const nlohmann::json& root)
{
    // A config lookup or the shape check may throw; any exception reads as "not A2".
    try
    {
        const auto architecture = textOf (root, "architecture");

        if (architecture == "SlimmableContainer")
            return true;

        if (architecture == "WaveNet" && root.contains ("config"))
            return nam::isA2Shape (root["config"]);
    }
    catch (...)
    {
    }

    return false;
}

juce::String readNamInfo (const juce::File& file, NamInfo& info)
{
    if (! isRegularFile (file))
        return i18n::tr ("Datei nicht lesbar");

    const auto path = file.getFullPathName();
    // The path text is converted as UTF-8, so file names with non-ASCII characters still open.
    std::ifstream stream (std::filesystem::u8path (path.toStdString()), std::ios::binary);

    if (! stream.is_open())
        return i18n::tr ("Datei nicht lesbar");

    try
    {
        const auto root = nlohmann::json::parse (stream);

        // A root that is not an object (an array, a number) has no header: let the reader say so.
        (void) root.get_ref<const nlohmann::json::object_t&>();

        info = NamInfo {};
        info.path = path;

        // A missing metadata entry, or one that is not an object, reads as an object with no keys,
        // so every metadata lookup comes back empty.
        static const nlohmann::json noKeys = nlohmann::json::object();
        const auto metadataIt = root.find ("metadata");
        const auto& meta = metadataIt != root.end() && metadataIt->is_object() ? *metadataIt : noKeys;

        info.name = textOf (meta, "name");
        if (info.name.isEmpty())
            info.name = file.getFileNameWithoutExtension();

        info.version = textOf (root, "version");
        info.creator = textOf (meta, "modeled_by");
        // For example, no make and the model "X" give " X", which trims to "X"; with neither
        // present the result is empty.
        info.gear = (textOf (meta, "gear_make") + " " + textOf (meta, "gear_model")).trim();

        info.isA2 = isA2 (root);
        const auto architecture = textOf (root, "architecture");
        if (info.isA2)
            info.architecture = "A2";
        else if (architecture == "WaveNet")
            info.architecture = "WaveNet (A1)";
        else
            info.architecture = architecture;

        // The default of 48000 stays unless the file gives a positive number.
        if (double rate = 0.0; numberOf (root, "sample_rate", rate) && rate > 0.0)
            info.sampleRate = rate;

        // loudness and inputLevelDbu are written only when a number is found.
        info.hasLoudness = numberOf (meta, "loudness", info.loudness);
        info.hasInputLevel = numberOf (meta, "input_level_dbu", info.inputLevelDbu);
    }
    catch (const std::exception& e)
    {
        // The reader's message passes through textFromUntrustedBytes, with its byte length, before
        // it goes into the text.
        return i18n::trFormat ("Keine gültige .nam-Datei ({0})", { textFromUntrustedBytes (e.what(), std::strlen (e.what())) });
    }

    return {};
}
} // namespace kgm
