#pragma once

#include "engine/AmpEngine.h"

/** The block of the engine's chain that has `id`, or nullptr. The pointer is valid until the
    chain changes next. Message thread. */
[[nodiscard]] inline const kgm::Block* findBlockById (const kgm::AmpEngine& engine, int id) noexcept
{
    for (const auto& block : engine.blocks)
        if (block.id == id)
            return &block;

    return nullptr;
}
