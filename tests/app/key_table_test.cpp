// The keyboard table between the game's DirectInput codes and SDL's scancodes.
#include "app/key_table.h"

#include "app/platform.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace duskward {
namespace {

TEST(KeyTable, HasNinetySevenRowsWithDistinctCodesAndScancodes)
{
    // Sets drop duplicates, so a size equal to the row count means that no value occurs twice. A
    // repeat would make one direction of the lookup ambiguous.
    std::set<std::int32_t> codes, scancodes;
    for (const KeyTableRow& row : kKeyTable) {
        codes.insert(row.code);
        scancodes.insert(row.scancode);
    }
    EXPECT_EQ(kKeyTable.size(), 97u);
    EXPECT_EQ(codes.size(), 97u);
    EXPECT_EQ(scancodes.size(), 97u);
}

TEST(KeyTable, LooksUpEveryRowInBothDirections)
{
    for (const KeyTableRow& row : kKeyTable) {
        EXPECT_EQ(scancodeForKeyCode(row.code), row.scancode) << "code " << row.code;
        EXPECT_EQ(keyCodeForScancode(row.scancode), row.code) << "scancode " << row.scancode;
    }
}

TEST(KeyTable, KnownKeysSitWhereTheGameExpectsThem)
{
    struct Known {
        std::int32_t code;
        SDL_Scancode scancode;
    };
    // The test above compares the table with itself. These pairs are fixed independently, so a
    // wrong row that is consistent in both directions still fails here.
    const Known known[] = {
        {1, SDL_SCANCODE_ESCAPE},   {28, SDL_SCANCODE_RETURN},   {29, SDL_SCANCODE_LCTRL},
        {42, SDL_SCANCODE_LSHIFT},  {57, SDL_SCANCODE_SPACE},    {200, SDL_SCANCODE_UP},
        {203, SDL_SCANCODE_LEFT},   {205, SDL_SCANCODE_RIGHT},   {208, SDL_SCANCODE_DOWN},
        {156, SDL_SCANCODE_KP_ENTER}, {157, SDL_SCANCODE_RCTRL}, {184, SDL_SCANCODE_RALT},
        {87, SDL_SCANCODE_F11},     {88, SDL_SCANCODE_F12},      {16, SDL_SCANCODE_Q},
        {44, SDL_SCANCODE_Z},       {41, SDL_SCANCODE_GRAVE},    {43, SDL_SCANCODE_BACKSLASH},
        {83, SDL_SCANCODE_KP_PERIOD}, {211, SDL_SCANCODE_DELETE}, {199, SDL_SCANCODE_HOME},
    };
    for (const Known& k : known)
        EXPECT_EQ(scancodeForKeyCode(k.code), static_cast<std::int32_t>(k.scancode)) << k.code;
}

TEST(KeyTable, CodesAndScancodesWithoutARowGiveNone)
{
    // 69 and 70 have names, Numlock and Scroll-lock, but no row, and 257 is the mouse button. The
    // smallest int is written as a subtraction because 2147483648 does not fit an int.
    for (std::int32_t code : {-1, 0, 69, 70, 84, 86, 255, 256, 257, 511, -2147483647 - 1, 2147483647})
        EXPECT_EQ(scancodeForKeyCode(code), -1) << code;
    // 71 and 83 are SDL's scroll lock and num lock, the same two keys seen from the other side.
    for (std::int32_t scancode : {-1, 0, 1, 2, 3, 70, 71, 83, 100, 227, 231, 511, 512, 100000})
        EXPECT_EQ(keyCodeForScancode(scancode), -1) << scancode;
}

TEST(KeyTable, EveryRowPressesItsCodeThroughTheKeyDownHandler)
{
    for (const KeyTableRow& row : kKeyTable) {
        std::vector<std::int32_t> commands, pressed;
        const auto scancode = static_cast<SDL_Scancode>(row.scancode);
        // SDL supplies the keycode that belongs to the scancode, as a real event would carry it.
        // Just the pressed list is checked, since a key may produce a command as well.
        handleKeyDown(row.scancode, SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false),
                      SDL_KMOD_NONE, false, commands, pressed);
        EXPECT_EQ(pressed, std::vector<std::int32_t>{row.code}) << "scancode " << row.scancode;
    }
}

TEST(KeyTable, EveryRowIsFoundByItsPlatformName)
{
    for (const KeyTableRow& row : kKeyTable) {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(row.scancode));
        // Both guards end the test at once: a null name cannot be indexed, and an empty one could
        // not identify a key.
        ASSERT_NE(name, nullptr);
        ASSERT_NE(name[0], '\0') << "scancode " << row.scancode;
        EXPECT_EQ(keyCodeFromName(name), row.code) << name;
    }
}

}  // namespace
}  // namespace duskward
