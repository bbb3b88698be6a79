/*
 * Wraps one JSON object of a model file with a text naming its place, and turns its keys into
 * checked ints, doubles, booleans, strings, integer lists and nested readers. Each typed getter
 * looks its key up through value() and, for numbers, converts through toInteger or toNumber. Any
 * mismatch goes to fail(), which throws a LoadError prefixed with the place. Nested readers extend
 * the place, so a message shows the path to the offending key.
 */
#include "nam/ConfigReader.h"

#include "nam/LoadError.h"

#include <cmath>

namespace nam
{
ConfigReader::ConfigReader (const nlohmann::json& o, std::string where)
    : node (o)
    , place (std::move (where))
{
    // Checked up front so every later find() runs on an object; a list, for example, fails here
    // with "must be a JSON object, not a list".
    if (! node.is_object())
        fail ("must be a JSON object, not " + describe (node));
}

bool ConfigReader::has (const char* key) const
{
    const auto found = node.find (key);
    // An explicit null is treated like an absent key, so the fallback overloads return their
    // fallback for it.
    return found != node.end() && ! found->is_null();
}

const nlohmann::json& ConfigReader::value (const char* key) const
{
    const auto found = node.find (key);
    if (found == node.end() || found->is_null())
        fail (std::string ("the key \"") + key + "\" is missing");
    return *found;
}

int ConfigReader::toInteger (const nlohmann::json& v, const std::string& what, int min, int max) const
{
    const auto complain = [&]
    {
        fail (what + " must be a whole number from " + std::to_string (min) + " to " + std::to_string (max) + " (found " + describe (v) + ")");
    };

    // Non-negative integers arrive as unsigned; the unsigned comparison with max runs first, so a
    // huge value is refused before the narrowing cast to a signed type.
    if (v.is_number_unsigned())
    {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t> (max) || static_cast<std::int64_t> (u) < min)
            complain();
        return static_cast<int> (u);
    }
    if (v.is_number_integer())
    {
        const auto i = v.get<std::int64_t>();
        if (i < min || i > max)
            complain();
        return static_cast<int> (i);
    }
    // 16.0 passes as 16, while 16.5, infinities and NaN fail the isfinite or floor test; the range
    // test runs in double, so the cast to int below stays in range.
    if (v.is_number_float())
    {
        // Some writers store whole numbers as 16.0.
        const double d = v.get<double>();
        if (! std::isfinite (d) || d != std::floor (d) || d < min || d > max)
            complain();
        return static_cast<int> (d);
    }
    // Strings, booleans, lists, objects and null all end here; the return after it is never
    // reached because fail() throws.
    complain();
    return 0;
}

double ConfigReader::toNumber (const nlohmann::json& v, const std::string& what) const
{
    if (! v.is_number())
        fail (what + " must be a number (found " + describe (v) + ")");
    const double d = v.get<double>();
    if (! std::isfinite (d))
        fail (what + " must be a finite number");
    return d;
}

int ConfigReader::integer (const char* key, int min, int max) const
{
    return toInteger (value (key), std::string ("\"") + key + "\"", min, max);
}

int ConfigReader::integer (const char* key, int min, int max, int fallback) const
{
    // A present value of the wrong type or range still throws: only an absent or null key yields
    // the fallback.
    return has (key) ? integer (key, min, max) : fallback;
}

double ConfigReader::number (const char* key) const
{
    return toNumber (value (key), std::string ("\"") + key + "\"");
}

double ConfigReader::number (const char* key, double fallback) const
{
    return has (key) ? number (key) : fallback;
}

bool ConfigReader::boolean (const char* key) const
{
    const auto& v = value (key);
    if (! v.is_boolean())
        fail (std::string ("\"") + key + "\" must be true or false (found " + describe (v) + ")");
    return v.get<bool>();
}

bool ConfigReader::boolean (const char* key, bool fallback) const
{
    return has (key) ? boolean (key) : fallback;
}

std::string ConfigReader::text (const char* key) const
{
    const auto& v = value (key);
    if (! v.is_string())
        fail (std::string ("\"") + key + "\" must be a text (found " + describe (v) + ")");
    return v.get<std::string>();
}

std::vector<int> ConfigReader::integers (const char* key, int min, int max, int maxCount) const
{
    const auto& v = value (key);
    // Empty lists are refused as well as non-lists, and the length cap is checked before any entry
    // is converted; each entry's message names its 1-based position, such as "entry 3".
    if (! v.is_array() || v.empty())
        fail (std::string ("\"") + key + "\" must be a non-empty list of whole numbers (found " + describe (v) + ")");
    if (v.size() > static_cast<std::size_t> (maxCount))
        fail (std::string ("\"") + key + "\" has " + std::to_string (v.size()) + " entries; at most " + std::to_string (maxCount) + " are supported");

    std::vector<int> result;
    result.reserve (v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        result.push_back (toInteger (v[i], std::string ("\"") + key + "\" entry " + std::to_string (i + 1), min, max));
    return result;
}

ConfigReader ConfigReader::object (const char* key, const std::string& name) const
{
    // The child borrows a node inside this reader's node and appends to the place: a place "X" and
    // name "block 2" give "X, block 2".
    return ConfigReader (value (key), place + ", " + name);
}

void ConfigReader::fail (const std::string& message) const
{
    throw LoadError (place + ": " + message);
}

std::string ConfigReader::describe (const nlohmann::json& v)
{
    if (v.is_array())
        return "a list";
    if (v.is_object())
        return "an object";
    auto text = v.dump();
    // Texts over 40 characters keep their first 37 plus "...", so the result is at most 40
    // characters long.
    if (text.size() > 40)
        text = text.substr (0, 37) + "...";
    return text;
}
} // namespace nam
