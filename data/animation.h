#pragma once
// Skeletal animation records shared by the models, the level rows and the world: the pose that
// sampling an animation gives, and the timed events that an animation reports.
#include <array>
#include <cstdint>
#include <vector>

namespace duskward {

// A sampled pose: one entry per bone of the model.
struct Pose {
    std::vector<std::array<float, 3>> translations;
    std::vector<std::array<float, 3>> rotations; // Euler angles in radians about x, y and z
    std::vector<std::array<float, 3>> scales;

    bool operator==(const Pose&) const = default;
};

// An event of an animation, reported when the animation's clock crosses its frame. Kinds used by
// the world: 100 footstep (value: column of the level's footstep table), 101 weapon sound or
// state, 102 hand variant swap.
struct AnimationEvent {
    std::uint16_t frame = 0;
    std::int16_t kind = 0;
    std::uint16_t value = 0;
    std::uint16_t extra = 0;

    bool operator==(const AnimationEvent&) const = default;
};

} // namespace duskward
