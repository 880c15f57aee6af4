#pragma once
// The game's text scrambling, for fixtures of the scrambled text tables ("NpcCarac.csv",
// "weap.csv", "Xa.txt"): the inverse of duskward::descrambleText.
#include <cstdint>
#include <string_view>
#include <vector>

namespace kit {

// Scrambles the bytes in place, as the game stores its scrambled text files.
void scrambleText(std::vector<std::uint8_t>& data);

// The text scrambled into a new byte vector.
std::vector<std::uint8_t> scrambleText(std::string_view text);

} // namespace kit
