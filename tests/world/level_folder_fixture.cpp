/*
 * Builds a small game folder on disk and points a Viewer at it, so that tests load levels and
 * views from real files. The free functions make picture, camera and grid data in memory;
 * writeView and writeLevel store such data under the level's numbered folder. selectLevel lists
 * what is there, so it comes after the writes, and it loads no level itself. The renderer state
 * and the program folder override outlive a fixture object, so the constructor and destructor both
 * set them.
 */
#include "level_folder_fixture.h"

#include "common/files.h"
#include "common/paths.h"
#include "data/level_folders.h"
#include "kit/chunk_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace duskward::leveltest {
namespace {

// The first byte is the index itself, so no two of the 256 entries are equal. Index 5 gives {5,
// 250, 5}.
std::array<std::uint8_t, 3> paletteEntry(std::uint8_t index)
{
    // Blue, green, red.
    return {index, static_cast<std::uint8_t>(255 - index), static_cast<std::uint8_t>(index / 2 + 3)};
}

// Keeps the last two decimal digits: view 3 with 'D' gives view_03D, and 103 would too. Letter 0
// adds nothing, which names the camera file.
std::string viewName(std::int32_t view, char letter)
{
    std::string name = "view_";
    name += static_cast<char>('0' + view / 10 % 10);
    name += static_cast<char>('0' + view % 10);
    if (letter)
        name += letter;
    return name;
}

} // namespace

// Red ends up in the lowest byte under an opaque top byte: index 5 becomes 0xFF05FA05.
std::uint32_t paletteColour(std::uint8_t index)
{
    const auto e = paletteEntry(index);
    return 0xFF000000u | std::uint32_t{e[0]} << 16 | std::uint32_t{e[1]} << 8 | e[2];
}

std::vector<std::uint8_t> pictureFile(std::uint8_t index)
{
    kit::ViewPicture picture;
    picture.width = kPictureWidth;
    picture.height = kPictureHeight;
    picture.pixels.assign(std::size_t{kPictureWidth} * kPictureHeight, index);
    // Rows are counted at the full 1024 width. Index 5 becomes 133 here, which has a palette
    // colour of its own.
    std::fill_n(picture.pixels.begin(), std::size_t{kPictureWidth} * kMaskedRows,
                static_cast<std::uint8_t>(index | 0x80));
    for (int i = 0; i < 256; ++i)
        picture.palette[static_cast<std::size_t>(i)] = paletteEntry(static_cast<std::uint8_t>(i));
    return kit::viewImageFile(picture);
}

kit::FileCamera floorCamera(float x, float y)
{
    kit::FileCamera camera;
    camera.position = {x, y, kCameraHeight};
    camera.fieldOfView = 2.0f * std::atan(0.5f);
    camera.vertices = {
        {{-1000.0f, 100.0f, -kCameraHeight}, 0.0f, 1.0f},   {{1000.0f, 100.0f, -kCameraHeight}, 1.0f, 1.0f},
        {{-1000.0f, 2000.0f, -kCameraHeight}, 0.0f, 0.5f},  {{1000.0f, 2000.0f, -kCameraHeight}, 1.0f, 0.5f},
        {{-200.0f, 1500.0f, -kCameraHeight}, 0.4f, 0.55f}, {{200.0f, 1500.0f, -kCameraHeight}, 0.6f, 0.55f},
        {{0.0f, 1500.0f, 200.0f}, 0.5f, 0.2f},
    };
    camera.indices = {0, 1, 2, 3, 4, 5, 6};
    // Kind, first index, count. The wall comes first in the file although its group is expected
    // second, so grouping has to follow the kind.
    camera.polygons = {{1, 4, 3}, {0, 0, 4}};
    return camera;
}

kit::FileCollisionGrid flatGrid(float floor)
{
    kit::FileCollisionGrid grid;
    grid.originX = -800.0f;
    grid.originY = -800.0f;
    grid.cellWidth = 100.0f;
    grid.cellHeight = 100.0f;
    grid.faces = {{-1, 2, 0, {2, {0.0f, 0.0f, 1.0f}, floor}, 0, {}}};
    // Each cell names face 0, so the one floor is found wherever the grid reaches.
    for (auto& cell : grid.cellLists)
        cell = {0};
    return grid;
}

// A log that cannot be opened gives an empty list.
std::vector<std::string> gameLogMessages(const std::filesystem::path& programFolder)
{
    std::ifstream in(programFolder / "UserData" / "play.log", std::ios::binary);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) {
        const std::size_t hero = line.find("  hero ");
        if (hero == std::string::npos)
            continue;
        // The marker is 7 characters long, so the search starts behind it. A game line without a
        // second double space still adds an empty message.
        const std::size_t end = line.find("  ", hero + 7);
        all.push_back(end == std::string::npos ? "" : line.substr(end + 2));
    }
    return all;
}

LevelFolder::LevelFolder()
{
    rendererState() = RendererState{};
    setProgramFolderOverride(pathToUtf8(program.path()));
    viewer.dataFolder = game.path().string();
}

// The members are destroyed after this body, so the override is gone before the program folder is.
LevelFolder::~LevelFolder()
{
    setProgramFolderOverride("");
    rendererState() = RendererState{};
}

void LevelFolder::writeView(std::int32_t level, std::int32_t view, std::string_view letters, bool camera)
{
    const std::string folder = "levels/" + std::to_string(level) + "/";
    for (const char letter : letters) {
        const std::uint8_t index = letter == 'D' ? kIndexD : letter == 'B' ? kIndexB : kIndexS;
        game.write(folder + viewName(view, letter), pictureFile(index));
    }
    if (camera)
        game.write(folder + viewName(view, 0), kit::cameraFile(floorCamera()));
}

void LevelFolder::writeLevel(std::int32_t level, const std::string& name, const kit::LevelWriter& writer,
                             std::span<const std::uint8_t> g3dbBody)
{
    std::vector<std::uint8_t> file = writer.file();
    if (!g3dbBody.empty()) {
        const std::vector<std::uint8_t> g3db = kit::g3dbChunk(g3dbBody);
        file.insert(file.end(), g3db.begin(), g3db.end());
    }
    game.write("levels/" + std::to_string(level) + "/" + name, file);
}

// A failed assertion returns from this function only; the caller goes on with the old index.
void LevelFolder::selectLevel(std::int32_t level)
{
    viewer.levelNumbers = listLevels(viewer.dataFolder);
    const auto found = std::find(viewer.levelNumbers.begin(), viewer.levelNumbers.end(), level);
    ASSERT_NE(found, viewer.levelNumbers.end()) << "level " << level << " was not written";
    viewer.levelIndex = static_cast<std::size_t>(found - viewer.levelNumbers.begin());
    viewer.cameraNumbers = listLevelViews(viewer.dataFolder, level);
    viewer.cameraIndex = 0;
}

} // namespace duskward::leveltest
