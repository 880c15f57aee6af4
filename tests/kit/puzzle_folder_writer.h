#pragma once
// The start folder with a puzzle screen (`writePuzzleFolder`): the start folder of
// kit/start_folder_writer.h whose level 1 enter script asks for the puzzle kPuzzleFolderScreen
// (native 113 with kPuzzleFolderValues) and, when its first result is kPuzzleFolderResults[0],
// for kPuzzleFolderMissing, which the folder does not hold (113 again, with the same values).
//
// "puzzle/test" is a puzzle screen written with kit::PuzzleWriter: its DRAM chunk, a G3DB chunk
// with a textured cube and its DR2D chunk. Its picture holds, apart from one another on black, a
// sprite of one colour, a quad with four corner colours, a text in a white block font and the
// cube, seen from a camera at the origin looking along +y and lit by a white light there. Entry
// 0 asks for voice line kPuzzleFolderVoice, calls the empty native kPuzzleFolderMissingNative
// and hands entry kPuzzleFolderPressEntry to the press of Right (mask 1), which finishes the
// puzzle with kPuzzleFolderResults (native 65).
#include "kit/temp_folder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

inline constexpr const char* kPuzzleFolderScreen = "\\puzzle\\test";
inline constexpr const char* kPuzzleFolderMissing = "\\puzzle\\missing";
inline constexpr std::array<std::int32_t, 2> kPuzzleFolderValues{5, 7};
inline constexpr std::array<std::int32_t, 2> kPuzzleFolderResults{9, 4};
inline constexpr std::int32_t kPuzzleFolderVoice = 7;
inline constexpr std::uint16_t kPuzzleFolderMissingNative = 7;
inline constexpr std::uint32_t kPuzzleFolderPressEntry = 20;

// The picture's elements, in the 640 x 480 picture.
inline constexpr std::array<std::int32_t, 2> kPuzzleSpriteAt{40, 40}; // top left, 64 x 64
inline constexpr std::int32_t kPuzzleSpriteSide = 64;
inline constexpr std::uint16_t kPuzzleSpriteColour = 0xFC1F; // 1555: red and blue full, opaque
// The quad's corners, clockwise from the top left, and their colours (red in the low byte).
inline constexpr std::array<std::int32_t, 4> kPuzzleQuadX{480, 600, 600, 480};
inline constexpr std::array<std::int32_t, 4> kPuzzleQuadY{40, 40, 160, 160};
inline constexpr std::array<std::uint32_t, 4> kPuzzleQuadColours{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
// The text "AB" at its pen position, in a block font of glyphs 8 wide and this high.
inline constexpr std::array<std::int32_t, 2> kPuzzleTextAt{40, 400};
inline constexpr std::int16_t kPuzzleFontHeight = 16;
// The cube: its side, the place of its centre, the camera's lens (focal length 640) and its
// texture's colour (RGB565).
inline constexpr float kPuzzleCubeSide = 100.0f;
inline constexpr std::array<std::int32_t, 3> kPuzzleCubeAt{0, 400, 0};
inline constexpr std::uint32_t kPuzzleCameraLens = 240;
inline constexpr std::uint16_t kPuzzleCubeColour = 0x4D2A; // (9, 41, 10)

// The bytes of "puzzle/test".
std::vector<std::uint8_t> puzzleFolderScreen();

// The code of level 1's enter script.
std::vector<std::uint8_t> puzzleFolderEnterScript();

void writePuzzleFolder(const TempFolder& folder, const std::string& gameFolder = "");

} // namespace kit
