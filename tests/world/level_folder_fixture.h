#pragma once
// Game folders for the tests of levels and camera views: level files written with the kit's level
// writer (a "DRAM" chunk, optionally followed by a G3DB chunk with effects and property
// animations), views with their three pictures and camera file, and a `Viewer` pointed at the
// folder. Every picture is 1024 x 512 like the game's; its view (the top-left 640 x 480) is one
// palette index with its first rows marked as covered by scenery (bit 7), and the camera looks
// level from 100 units above a floor. The program folder (and so UserData) is a folder of the
// test's own.
#include "kit/camera_writer.h"
#include "kit/level_writer.h"
#include "kit/temp_folder.h"
#include "kit/view_image_writer.h"
#include "render/renderer_state.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward::leveltest {

inline constexpr std::uint16_t kPictureWidth = 1024;
inline constexpr std::uint16_t kPictureHeight = 512;
// Rows at the top of every view picture whose indices carry bit 7 (masked).
inline constexpr int kMaskedRows = 10;
// The palette index of each picture letter.
inline constexpr std::uint8_t kIndexD = 5;
inline constexpr std::uint8_t kIndexB = 6;
inline constexpr std::uint8_t kIndexS = 7;
// The camera: field of view 2 atan(1/2), so the focal length is 640; 100 units above the floor.
inline constexpr float kFocalLength = 640.0f;
inline constexpr float kCameraHeight = 100.0f;

// The RGBA word of a palette index in every written picture.
std::uint32_t paletteColour(std::uint8_t index);
// A whole picture file of one index, its first kMaskedRows rows with bit 7 set.
std::vector<std::uint8_t> pictureFile(std::uint8_t index);
// The camera of every written view, at (x, y, 100) looking along +y. Its depth mesh: a floor quad
// (kind 0, vertices 0-3, one strip of four) and a wall triangle (kind 1, vertices 4-6).
kit::FileCamera floorCamera(float x = 0.0f, float y = 0.0f);
// A level's collision grid: one flat floor at height `floor` over -800..800 in x and y.
kit::FileCollisionGrid flatGrid(float floor);

// The messages of every game line of the play log in the UserData folder of `programFolder` (the
// text after the line's prefix), in order.
std::vector<std::string> gameLogMessages(const std::filesystem::path& programFolder);

class LevelFolder : public ::testing::Test {
protected:
    LevelFolder();
    ~LevelFolder() override;

    // Writes the view's pictures of the given letters ("DBS" for all three) and, with `camera`,
    // its camera file.
    void writeView(std::int32_t level, std::int32_t view, std::string_view letters = "DS", bool camera = true);
    // Writes a level file under a name; `g3dbBody`, when not empty, follows as a G3DB chunk.
    void writeLevel(std::int32_t level, const std::string& name, const kit::LevelWriter& writer,
                    std::span<const std::uint8_t> g3dbBody = {});
    // The viewer's level list from the folder, the level of that number current with its views.
    void selectLevel(std::int32_t level);

    kit::TempGameFolder game;
    // The program folder, whose UserData folder holds the user's own pictures.
    kit::TempFolder program;
    Viewer viewer;
};

} // namespace duskward::leveltest
