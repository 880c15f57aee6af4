#pragma once
// Creatures for the tests and the benchmark of the creature step: models made in memory, whose
// animations play one frame per millisecond, and creature rows.
#include "data/animation.h"
#include "data/level_file.h"
#include "data/model.h"

#include <array>
#include <cstdint>
#include <vector>

namespace duskward::worldtest {

struct CreatureAnimation {
    std::int32_t number = 1;
    std::uint32_t length = 100; // frames, one a millisecond
    std::uint32_t flags = 0;
    float moveSpeed = 0.0f; // with kAnimationFlagMoveSpeed
    std::vector<AnimationEvent> events;
};

// Walks travel 10 a frame: 0.30003 units per millisecond.
inline constexpr float kCreatureWalkSpeed = 10.0f;
inline constexpr float kCreatureWalkUnitsPerMs = kCreatureWalkSpeed * 0.030003f;

// A model of one bone whose animation numbers name the given animations, in list order.
Model creatureModel(const std::vector<CreatureAnimation>& animations);

// The animations of the generic machine: 1 the idle (looping), the walks 2 and 3 (looping,
// travelling), and 4, 6, 8, 10, 11 and 16-20 (played once).
std::vector<CreatureAnimation> genericAnimations();

// A creature of a kind, active in mode 1, standing at a place with a heading.
LevelActor creatureAt(std::int32_t kind, const std::array<float, 3>& place, float heading = 0.0f);

} // namespace duskward::worldtest
