/*
 * Recognises one fixed WaveNet layout by walking a parsed JSON config. isA2Shape checks the top
 * level (a single layer array, no head or condition_dsp, a numeric head_scale, in_channels absent
 * or 1) and hands that one array to layerArrayIsA2, which compares every setting with the 23-entry
 * tables below. The small helpers treat a missing key and a null the same way and accept
 * integer-valued floats, so 3.0 counts as 3. Any exception thrown while reading becomes a false
 * answer.
 */
#include "nam/A2Shape.h"

#include "nam/WaveNetConfig.h"

#include <cmath>

namespace nam
{
namespace
{
constexpr int layerCount = 23;
// One entry per layer; a file's kernel_sizes and dilations lists must match these tables element
// for element, with the same count of 23.
constexpr int kernelSizes[layerCount] = { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
constexpr int dilations[layerCount] = { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239 };

using Json = nlohmann::json;

bool absentOrNull (const Json& object, const char* key)
{
    const auto found = object.find (key);
    return found == object.end() || found->is_null();
}

// An integer-valued number equal to `expected`.
bool isInteger (const Json& v, long long expected)
{
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.get<long long>() == expected;
    if (v.is_number_float())
        return v.get<double>() == static_cast<double> (expected);
    return false;
}

bool keyIs (const Json& object, const char* key, long long expected)
{
    const auto found = object.find (key);
    return found != object.end() && isInteger (*found, expected);
}

// Absent (or null) counts as the format's default.
bool keyIsOrDefault (const Json& object, const char* key, long long expected, long long fallback)
{
    // A missing key passes only when the expected value is the default: groups absent, with
    // expected 1 and fallback 1, passes.
    return absentOrNull (object, key) ? expected == fallback : keyIs (object, key, expected);
}

// Fails only on a present value that is neither null nor boolean; otherwise `result` gets that
// value or the fallback.
bool boolOrDefault (const Json& object, const char* key, bool fallback, bool& result)
{
    const auto found = object.find (key);
    if (found == object.end() || found->is_null())
    {
        result = fallback;
        return true;
    }
    if (! found->is_boolean())
        return false;
    result = found->get<bool>();
    return true;
}

bool intList (const Json& v, const int (&expected)[layerCount])
{
    if (! v.is_array() || v.size() != layerCount)
        return false;
    for (int i = 0; i < layerCount; ++i)
        if (! isInteger (v[static_cast<std::size_t> (i)], expected[i]))
            return false;
    return true;
}

// Inactive means absent, null, false, or an object whose "active" is false; an object without
// "active" counts as active and so fails.
bool filmInactive (const Json& array, const char* key)
{
    const auto found = array.find (key);
    if (found == array.end() || found->is_null())
        return true;
    if (found->is_boolean())
        return ! found->get<bool>();
    if (! found->is_object())
        return false;
    bool active = true;
    return boolOrDefault (*found, "active", true, active) && ! active;
}

bool layerArrayIsA2 (const Json& a, int& channels)
{
    if (! a.is_object())
        return false;
    if (! keyIs (a, "input_size", 1) || ! keyIs (a, "condition_size", 1))
        return false;

    const auto c = a.find ("channels");
    const auto b = a.find ("bottleneck");
    if (c == a.end() || b == a.end())
        return false;
    // Channels and bottleneck must agree on 3 or on 8; 3 with 8 is rejected, and this is the only
    // place `channels` is set.
    if (isInteger (*c, 3) && isInteger (*b, 3))
        channels = 3;
    else if (isInteger (*c, 8) && isInteger (*b, 8))
        channels = 8;
    else
        return false;

    // The singular kernel_size must be absent, so a file giving one size for all layers is not
    // this shape.
    if (a.contains ("kernel_size") || ! a.contains ("kernel_sizes") || ! intList (a["kernel_sizes"], kernelSizes))
        return false;
    if (! a.contains ("dilations") || ! intList (a["dilations"], dilations))
        return false;

    const auto activations = a.find ("activation");
    if (activations == a.end() || ! activations->is_array() || activations->size() != layerCount)
        return false;
    for (const auto& activation : *activations)
    {
        if (! activation.is_object())
            return false;
        const auto type = activation.find ("type");
        if (type == activation.end() || ! type->is_string() || type->get<std::string>() != "LeakyReLU")
            return false;
        const auto slope = activation.find ("negative_slope");
        // A missing or null slope is accepted; a given one must lie within 1e-7 of 0.01.
        if (slope != activation.end() && ! slope->is_null())
            if (! slope->is_number() || std::abs (slope->get<double>() - 0.01) > 1e-7)
                return false;
    }

    if (! absentOrNull (a, "gating_mode"))
    {
        const auto& modes = a["gating_mode"];
        if (! modes.is_array() || modes.size() != layerCount)
            return false;
        for (const auto& mode : modes)
            if (! mode.is_string() || mode.get<std::string>() != "none")
                return false;
    }
    bool gated = false;
    if (! boolOrDefault (a, "gated", false, gated) || gated)
        return false;

    if (! absentOrNull (a, "secondary_activation"))
    {
        const auto& secondary = a["secondary_activation"];
        if (! secondary.is_array() || secondary.size() != layerCount)
            return false;
        for (const auto& s : secondary)
            if (! s.is_null())
                return false;
    }

    // head1x1 may be a bool or an object; either way it must end up inactive, and an object
    // without "active" defaults to inactive.
    if (! absentOrNull (a, "head1x1"))
    {
        const auto& h = a["head1x1"];
        bool active = false;
        if (h.is_boolean())
            active = h.get<bool>();
        else if (! h.is_object() || ! boolOrDefault (h, "active", false, active))
            return false;
        if (active)
            return false;
    }

    const auto layer1x1 = a.find ("layer1x1");
    if (layer1x1 == a.end() || ! layer1x1->is_object())
        return false;
    bool active = true;
    // Unlike head1x1, layer1x1 must be present, active (the default when unset) and in one group.
    if (! boolOrDefault (*layer1x1, "active", true, active) || ! active || ! keyIsOrDefault (*layer1x1, "groups", 1, 1))
        return false;

    const auto head = a.find ("head");
    if (head == a.end() || ! head->is_object())
        return false;
    bool bias = false;
    if (! keyIs (*head, "out_channels", 1) || ! keyIs (*head, "kernel_size", 16) || ! keyIsOrDefault (*head, "head_dilation", 1, 1))
        return false;
    const auto biasValue = head->find ("bias");
    if (biasValue == head->end() || ! biasValue->is_boolean())
        return false;
    bias = biasValue->get<bool>();
    // Bias must be written out as true; unlike the keys with defaults, an absent bias fails here.
    if (! bias)
        return false;

    for (const char* key : filmKeys)
        if (! filmInactive (a, key))
            return false;

    if (! keyIsOrDefault (a, "groups_input", 1, 1) || ! keyIsOrDefault (a, "groups_input_mixin", 1, 1))
        return false;

    return absentOrNull (a, "slimmable");
}
} // namespace

bool isA2Shape (const nlohmann::json& config, int* channels)
{
    // Cleared first, so a false answer leaves 0 in `channels`.
    if (channels != nullptr)
        *channels = 0;
    try
    {
        if (! config.is_object())
            return false;
        const auto layers = config.find ("layers");
        if (layers == config.end() || ! layers->is_array() || layers->size() != 1)
            return false;
        if (! absentOrNull (config, "head") || ! absentOrNull (config, "condition_dsp"))
            return false;
        const auto scale = config.find ("head_scale");
        if (scale == config.end() || ! scale->is_number())
            return false;
        if (! absentOrNull (config, "in_channels") && ! keyIs (config, "in_channels", 1))
            return false;

        int found = 0;
        // Element 0 is read only after the size check above has ensured the array holds exactly
        // one.
        if (! layerArrayIsA2 ((*layers)[0], found))
            return false;
        if (channels != nullptr)
            *channels = found;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace nam
