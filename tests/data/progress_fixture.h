#pragma once
// A creature of a level with the fields that its progress slot stores, for the tests of packing
// progress (tests/data) and of the `Viewer` storing it (tests/world).
#include "data/level_file.h"

#include <cstdint>

namespace duskward::progress_test {

inline LevelActor actorWith(std::int32_t slot, std::int32_t mode, std::int32_t aiState, std::int32_t life, bool active,
                            bool untargetable, std::int32_t scriptTarget)
{
    LevelActor actor;
    actor.progressSlot = slot;
    actor.mode = mode;
    actor.aiState = aiState;
    actor.life = life;
    actor.active = active;
    actor.untargetable = untargetable;
    actor.scriptTarget = scriptTarget;
    return actor;
}

} // namespace duskward::progress_test
