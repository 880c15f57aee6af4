// Weapon and hand files: every reader of the "WEAP" chunk (slots, second block, animation rows,
// kind, byte indices) and the hand's light with its sprites. Every reader gets every input, as a
// hero's loading reads one file through several of them.
#include "data/weapon_files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    std::int32_t modelIndex = 0;
    std::vector<std::int32_t> effects;
    std::int32_t firstHalf = 0;
    std::vector<std::int32_t> low;
    std::vector<std::int32_t> high;
    readWeaponSlots(file, modelIndex, effects, &firstHalf, &low, &high);
    WeaponSecondBlock second;
    readWeaponSecondSlots(file, second);
    std::vector<WeaponAnimationRow> rows;
    readWeaponRecords(file, rows);
    readWeaponWord(file);
    std::array<std::int32_t, 7> indices{};
    readWeaponByteIndices(file, indices);
    HandLight light;
    readHandLight(file, light);
    return 0;
}
