#pragma once

#include "engine/Block.h"

#include <array>
#include <vector>

/** Chains saved before equaliser blocks existed (a "Chain" with `eqVersion` below 2) kept a
    parametric equaliser inside every amp and cab block. Migration moves each such equaliser
    that shapes the sound into an eq block of its own right after its block, and gives the amp
    or cab block the flat three-knob layout. Pure: any thread. */

/** One flag per block id 0 .. 23: true while some block uses the id. */
using UsedSlots = std::array<bool, 24>;

/** The lowest id whose flag is false, now marked used; -1 when all 24 are taken. */
[[nodiscard]] int firstFreeSlot (UsedSlots& used) noexcept;

/** The migrated chain; `blocks` itself is not changed. Eq, delay and reverb blocks pass
    through unchanged. An amp or cab block whose bands change the sound (a band on that is a
    cut, notch or band-pass, or whose |gain| exceeds 0.05 dB; eqOn and eqLevel are not looked
    at) is followed by a new eq block with the lowest free id, its lane and on flag and a copy
    of its eight bands; every amp and cab block then gets EqSettings::simple (0, 0, 0) and
    eqSimple. When no id is free, the block keeps its bands and gets eqSimple false. */
[[nodiscard]] std::vector<kgm::Block> migrateChain (const std::vector<kgm::Block>& blocks);
