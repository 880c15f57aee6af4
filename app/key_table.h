// The keyboard table of the platform layer: the game's DirectInput key codes and SDL's physical
// scancodes (USB HID usages). Private to app/; other modules go through platform.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace duskward {

struct KeyTableRow {
    std::int32_t code;      // DirectInput key code, 1-255
    std::int32_t scancode;  // SDL scancode
};

constexpr std::size_t kKeyTableRows = 97;

// Searched first to last; the first matching row wins in both directions. Numlock (69) and
// Scroll Lock (70) have no row.
inline constexpr std::array<KeyTableRow, kKeyTableRows> kKeyTable = {{
    {1, 41}, {2, 30}, {3, 31}, {4, 32}, {5, 33}, {6, 34}, {7, 35}, {8, 36}, {9, 37}, {10, 38},
    {11, 39}, {12, 45}, {13, 46}, {14, 42}, {15, 43}, {16, 20}, {17, 26}, {18, 8}, {19, 21},
    {20, 23}, {21, 28}, {22, 24}, {23, 12}, {24, 18}, {25, 19}, {26, 47}, {27, 48}, {28, 40},
    {29, 224}, {30, 4}, {31, 22}, {32, 7}, {33, 9}, {34, 10}, {35, 11}, {36, 13}, {37, 14},
    {38, 15}, {39, 51}, {40, 52}, {41, 53}, {42, 225}, {43, 49}, {44, 29}, {45, 27}, {46, 6},
    {47, 25}, {48, 5}, {49, 17}, {50, 16}, {51, 54}, {52, 55}, {53, 56}, {54, 229}, {55, 85},
    {56, 226}, {57, 44}, {58, 57}, {59, 58}, {60, 59}, {61, 60}, {62, 61}, {63, 62}, {64, 63},
    {65, 64}, {66, 65}, {67, 66}, {68, 67}, {71, 95}, {72, 96}, {73, 97}, {74, 86}, {75, 92},
    {76, 93}, {77, 94}, {78, 87}, {79, 89}, {80, 90}, {81, 91}, {82, 98}, {83, 99}, {87, 68},
    {88, 69}, {156, 88}, {157, 228}, {181, 84}, {184, 230}, {199, 74}, {200, 82}, {201, 75},
    {203, 80}, {205, 79}, {207, 77}, {208, 81}, {209, 78}, {210, 73}, {211, 76},
}};

// The scancode of the first row with this key code; -1 when no row has it.
std::int32_t scancodeForKeyCode(std::int32_t code);
// The key code of the first row with this scancode; -1 when no row has it.
std::int32_t keyCodeForScancode(std::int32_t scancode);

}  // namespace duskward
