/*
 * Splits the equaliser of each amp and cab block in an old chain out into an eq block of its own.
 * migrateChain() first marks every id already in use. It then walks the blocks in order, asking
 * bandsChangeSound() whether the bands matter and firstFreeSlot() for an id, so the new eq blocks
 * take the lowest unused ids.
 */
#include "processor/ChainMigration.h"

#include <optional>

namespace
{
/** The band test of an equaliser block, applied to the bands alone. */
bool bandsChangeSound (const kgm::EqSettings& eq) noexcept
{
    // A fresh eq-typed block carries only the bands, so hasActiveEq() judges them alone.
    kgm::Block bandsOnly;
    bandsOnly.type = kgm::BlockType::eq;
    bandsOnly.eq = eq;
    return bandsOnly.hasActiveEq();
}
} // namespace

int firstFreeSlot (UsedSlots& used) noexcept
{
    for (size_t id = 0; id < used.size(); ++id)
    {
        if (! used[id])
        {
            used[id] = true;
            return (int) id;
        }
    }

    return -1;
}

std::vector<kgm::Block> migrateChain (const std::vector<kgm::Block>& blocks)
{
    UsedSlots used {};

    // Ids outside 0 .. 23, such as the -1 that readSlot() gives, mark nothing.
    for (const auto& block : blocks)
        if (block.id >= 0 && block.id < (int) used.size())
            used[(size_t) block.id] = true;

    std::vector<kgm::Block> migrated;
    // Each input block adds at most one eq block.
    migrated.reserve (blocks.size() * 2);

    for (auto block : blocks)
    {
        if (block.type != kgm::BlockType::amp && block.type != kgm::BlockType::cab)
        {
            migrated.push_back (block);
            continue;
        }

        std::optional<kgm::Block> eqBlock;

        if (bandsChangeSound (block.eq))
        {
            const int id = firstFreeSlot (used);

            if (id < 0)
            {
                // No id left for an eq block: the block keeps its bands, shown as the full equaliser.
                block.eqSimple = false;
                migrated.push_back (block);
                continue;
            }

            kgm::Block e;
            e.id = id;
            e.type = kgm::BlockType::eq;
            e.lane = block.lane;
            e.on = block.on;
            e.eq = block.eq;
            eqBlock = e;
        }

        // The flat simple layout replaces the bands, whether they moved to the new eq block or
        // changed nothing.
        block.eq = kgm::EqSettings::simple (0.0f, 0.0f, 0.0f);
        block.eqSimple = true;
        migrated.push_back (block);

        if (eqBlock.has_value())
            migrated.push_back (*eqBlock);
    }

    return migrated;
}
