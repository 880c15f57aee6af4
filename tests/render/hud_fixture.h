#pragma once
// Helpers of the HUD's pixel test and benchmark: a hero who holds a weapon, and the Aim key held
// through the platform's test mode (which reads injected keys only).
#include "app/platform.h"
#include "world/hero.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hudtest {

inline constexpr std::int32_t kAimKey = 29; // Aim's secondary key in the default bindings

// A hero of this model name ("Harrowell01", "Mireva01") holding weapon `weapon`: his current model
// variant is the weapon's, and his weapon table has its row.
inline duskward::Hero heroHoldingWeapon(const std::string& modelName, const std::string& heroWord,
                                        std::int32_t weapon)
{
    duskward::Hero hero;
    hero.modelName = modelName;
    duskward::ModelVariant variant;
    variant.name = "weapon/" + heroWord + "/weapon" + std::to_string(weapon);
    hero.modelVariants = {variant};
    hero.currentVariant = 0;
    duskward::WeaponTableRow row;
    row.number = weapon;
    hero.weaponRows = {row};
    return hero;
}

// Holds the Aim key (test mode on) or releases it (test mode off again).
inline void holdAimKey(bool held)
{
    if (held)
        duskward::setTestMode(true);
    duskward::injectKey(kAimKey, held);
    std::vector<std::int32_t> commands;
    std::vector<std::int32_t> pressed;
    duskward::pollEvents(commands, pressed);
    if (!held)
        duskward::setTestMode(false);
}

} // namespace hudtest
