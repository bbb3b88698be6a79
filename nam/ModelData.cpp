/*
 * Turns one JSON model object into a checked ModelData. It applies a nesting-depth guard and the
 * version check, then reads the architecture and config, every weight as a float, an optional
 * sample rate and three optional metadata numbers. Each failure goes through the reader, which
 * names the object by where.
 */
#include "nam/ModelData.h"

#include "nam/ConfigReader.h"
#include "nam/Limits.h"
#include "nam/LoadError.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace nam
{
namespace
{
// "MAJOR.MINOR.PATCH": 0.5.0 up to any 0.7.x.
void checkVersion (const ConfigReader& reader)
{
    const auto& v = reader.value ("version");
    if (! v.is_string())
        reader.fail ("\"version\" must be a text such as \"0.5.4\" (found " + ConfigReader::describe (v) + ")");

    const auto text = v.get<std::string>();
    int parts[3] = {};
    int count = 0;
    std::size_t pos = 0;
    bool wellFormed = ! text.empty();
    // Each pass reads one number of up to 6 digits and, for the first two numbers, the dot after
    // it; pos must then sit at the end of the text. "0.5.4" gives {0, 5, 4}. "0.5" fails for lack
    // of a third number, "0.5.4-rc" fails for the text left over, and a seventh digit fails where
    // a dot is expected.
    while (wellFormed && count < 3)
    {
        std::size_t digits = 0;
        long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 6)
        {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        wellFormed = digits > 0;
        parts[count++] = static_cast<int> (value);
        if (count < 3)
        {
            wellFormed = wellFormed && pos < text.size() && text[pos] == '.';
            ++pos;
        }
    }
    if (! wellFormed || pos != text.size())
        reader.fail ("the version \"" + text + "\" is not of the form MAJOR.MINOR.PATCH");

    // 0.4.9 is too old, 0.7.12 passes, and 0.8.0 and 1.0.0 are too new.
    const bool tooOld = parts[0] == 0 && parts[1] < 5;
    const bool tooNew = parts[0] > 0 || parts[1] > 7;
    if (tooOld || tooNew)
        reader.fail ("model file version " + text + " is not supported (supported: 0.5.0 to 0.7.x)");
}

std::optional<double> optionalNumber (const nlohmann::json& metadata, const char* key)
{
    const auto found = metadata.find (key);
    // A missing key, a non-number or a non-finite value all count as absent rather than as a
    // failure.
    if (found == metadata.end() || ! found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

ModelData ModelData::read (const nlohmann::json& object, const std::string& where, int depth)
{
    // The top object has depth 0, so depth 8 is the deepest accepted.
    if (depth > limits::nestingDepth)
        throw LoadError (where + ": model objects are nested too deeply");

    const ConfigReader reader (object, where);
    checkVersion (reader);

    ModelData data;
    data.where = where;
    data.depth = depth;
    data.architecture = reader.text ("architecture");
    const auto& config = reader.value ("config");
    if (! config.is_object())
        reader.fail ("\"config\" must be a JSON object (found " + ConfigReader::describe (config) + ")");
    data.config = config;

    const auto& weights = reader.value ("weights");
    if (! weights.is_array())
        reader.fail ("\"weights\" must be a list of numbers (found " + ConfigReader::describe (weights) + ")");
    // This is checked before reserve, so the allocation stays within the limit.
    if (weights.size() > static_cast<std::size_t> (limits::weights))
        reader.fail ("the model has " + std::to_string (weights.size()) + " weights; at most " + std::to_string (limits::weights) + " are supported");
    data.weights.reserve (weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
    {
        const auto& w = weights[i];
        // A non-number becomes NaN so that the same finiteness test rejects it. The float bound
        // rejects values such as 1e39 that would overflow the cast.
        const double value = w.is_number() ? w.get<double>() : std::numeric_limits<double>::quiet_NaN();
        if (! std::isfinite (value) || std::abs (value) > std::numeric_limits<float>::max())
            reader.fail ("weight " + std::to_string (i + 1) + " is not a number a float can hold (found " + ConfigReader::describe (w) + ")");
        data.weights.push_back (static_cast<float> (value));
    }

    if (reader.has ("sample_rate"))
    {
        // A rate of 0 or below states nothing usable: the rate counts as unknown.
        const double rate = reader.number ("sample_rate");
        data.facts.expectedSampleRate = rate > 0.0 ? rate : -1.0;
    }

    const auto metadata = object.find ("metadata");
    // A metadata entry that is absent or not an object is ignored, unlike a bad config.
    if (metadata != object.end() && metadata->is_object())
    {
        data.facts.loudness = optionalNumber (*metadata, "loudness");
        data.facts.inputLevel = optionalNumber (*metadata, "input_level_dbu");
        data.facts.outputLevel = optionalNumber (*metadata, "output_level_dbu");
    }
    return data;
}
} // namespace nam
