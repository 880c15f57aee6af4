#pragma once
// Short names of the hero's action bits for the tables of the movement tests.
#include "world/hero_movement.h"

#include <cstdint>

namespace duskward::herotest {

enum : std::uint32_t {
    F = HeroAction::Forward,
    B = HeroAction::Back,
    R = HeroAction::Run,
    L = HeroAction::TurnLeft,
    T = HeroAction::TurnRight,
    H = HeroAction::HalfTurn,
    A = HeroAction::Aim,
    U = HeroAction::Use,
};

} // namespace duskward::herotest
