#pragma once
// Writers of the game's actor-kind table ("NpcCarac.csv") and weapon tables ("<x>weap.csv") as
// plain text; kit::scrambleText turns them into the files the game stores.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The block of one actor kind: the block row (name; id) and one value row per value (a blank
// first field, the value in the fifth field).
struct ActorKindBlock {
    std::string name;
    std::string id;
    std::vector<std::string> values;
};

// A block of 32 numeric values: value j is `first` + j.
ActorKindBlock actorKindBlock(std::string name, int id, int first);

// One block's lines, each ended by `lineEnd`.
std::string actorKindLines(const ActorKindBlock& block, std::string_view lineEnd = "\r\n");

// A whole "NpcCarac.csv": a header line, then the blocks.
std::string npcCaracText(std::span<const ActorKindBlock> blocks, std::string_view lineEnd = "\r\n");

// The header line of a weapon table.
inline constexpr std::string_view kWeaponTableHeader =
    "Num;Name;Plain;Aim;ShotsClip;ShotsBox;Rounds;Damage;Interval;Item;Ammo;Hit\r\n";

// Fields joined with ';', then `lineEnd`.
std::string semicolonLine(std::span<const std::string> fields, std::string_view lineEnd = "\r\n");

} // namespace kit
