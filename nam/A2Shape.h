#pragma once

#include <nlohmann/json.hpp>

namespace nam
{
/** Whether a WaveNet `config` has the fixed shape of an A2 capture: one layer array of 23
    layers with the A2 kernel sizes and dilations, LeakyReLU (0.01) everywhere, no gating,
    FiLM, head1x1, groups, post-stack head or condition model, a 16-tap head with one output,
    and 3 (small) or 8 (full) channels. Never throws; anything unexpected answers false.
    `channels`, when given, receives the channel count (3 or 8) when the answer is true. */
[[nodiscard]] bool isA2Shape (const nlohmann::json& waveNetConfig, int* channels = nullptr);
} // namespace nam
