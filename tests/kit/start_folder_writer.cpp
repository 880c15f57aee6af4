#include "kit/start_folder_writer.h"

#include "kit/camera_writer.h"
#include "kit/chunk_writer.h"
#include "kit/level_writer.h"
#include "kit/model_writer.h"
#include "kit/script_assembler.h"
#include "kit/view_image_writer.h"
#include "script/script_machine.h"

#include <cmath>
#include <string>
#include <vector>

namespace kit {
namespace {

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
constexpr int kBlockColumns = kViewWidth / kStartBlock;
// Picture files have power-of-two sides; the view is their top-left 640 x 480.
constexpr std::uint16_t kFileWidth = 1024;
constexpr std::uint16_t kFileHeight = 512;
// Palette index 0 fills the file outside the view; the blocks use 1, 2, ... (below 128: no block
// is covered by scenery).
constexpr std::uint8_t kOutsideIndex = 0;

std::uint8_t blockIndex(int x, int y)
{
    return static_cast<std::uint8_t>(1 + x / kStartBlock + kBlockColumns * (y / kStartBlock));
}

std::array<std::uint8_t, 3> blockColour(int column, int row)
{
    return {static_cast<std::uint8_t>(20 + 30 * column), static_cast<std::uint8_t>(30 + 40 * row),
            static_cast<std::uint8_t>(200 - 20 * column)};
}

std::vector<std::uint8_t> viewPicture()
{
    ViewPicture picture;
    picture.width = kFileWidth;
    picture.height = kFileHeight;
    picture.pixels.assign(std::size_t{kFileWidth} * kFileHeight, kOutsideIndex);
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x)
            picture.pixels[static_cast<std::size_t>(y) * kFileWidth + static_cast<std::size_t>(x)] = blockIndex(x, y);
    for (int y = 0; y < kViewHeight; y += kStartBlock)
        for (int x = 0; x < kViewWidth; x += kStartBlock) {
            const auto rgb = startViewColour(x, y);
            picture.palette[blockIndex(x, y)] = {rgb[2], rgb[1], rgb[0]};
        }
    return viewImageFile(picture);
}

// Where a camera-space point lands on the picture, as texture coordinates of the view.
FileCameraVertex meshVertex(float x, float y, float z)
{
    const float u = (kViewWidth / 2.0f + kStartFocalLength * x / y) / kViewWidth;
    const float v = (kViewHeight / 2.0f - kStartFocalLength * z / y) / kViewHeight;
    return {{x, y, z}, u, v};
}

// The camera at (0, 0, 100) looking along +y; its depth mesh is the floor, one strip of four.
std::vector<std::uint8_t> cameraFile()
{
    FileCamera camera;
    camera.position = {0.0f, 0.0f, kStartCameraHeight};
    camera.fieldOfView = 2.0f * std::atan(kViewWidth / 2.0f / kStartFocalLength);
    camera.vertices = {meshVertex(-2000.0f, 100.0f, -kStartCameraHeight),
                       meshVertex(2000.0f, 100.0f, -kStartCameraHeight),
                       meshVertex(-2000.0f, 4000.0f, -kStartCameraHeight),
                       meshVertex(2000.0f, 4000.0f, -kStartCameraHeight)};
    camera.indices = {0, 1, 2, 3};
    camera.polygons = {{0, 0, 4}};
    return kit::cameraFile(camera);
}

std::vector<std::uint8_t> enterScript()
{
    return scriptCode([](ScriptAssembler& a) {
        a.pushInt(kStartEnterMark).op(ScriptOpcode::StoreSharedInt, 0).op(ScriptOpcode::End);
    });
}

// The hero's body (the most points) and a smaller model for the object.
std::vector<std::uint8_t> levelModels()
{
    std::vector<ModelObjectSpec> objects;
    for (const std::uint32_t points : {4u, kStartHeroPoints}) {
        ModelObjectSpec object;
        object.bones = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1, 0, points}};
        for (std::uint32_t i = 0; i < points; ++i) {
            PointSpec point;
            point.position = {static_cast<float>(i), 0.0f, static_cast<float>(i % 3)};
            object.points.push_back(point);
        }
        objects.push_back(std::move(object));
    }
    return g3dbChunk(modelBody(objects).body.data());
}

std::vector<std::uint8_t> levelFile()
{
    LevelWriter writer;
    writer.setScripts(static_cast<std::int32_t>(writer.addScript(enterScript())), 0, 0);
    FileEntryPoint entry;
    entry.position = kStartEntry;
    entry.camera = static_cast<std::int16_t>(kStartView);
    entry.defaultTag = 100;
    writer.addEntryPoints({entry});
    FileObject object;
    object.position = kStartObject;
    object.flags = 0x2; // shown
    writer.addObjects({object});
    std::vector<std::uint8_t> file = writer.file();
    const std::vector<std::uint8_t> models = levelModels();
    file.insert(file.end(), models.begin(), models.end());
    return file;
}

} // namespace

std::array<std::uint8_t, 3> startViewColour(int x, int y)
{
    return blockColour(x / kStartBlock, y / kStartBlock);
}

void writeStartFolder(const TempFolder& folder, const std::string& gameFolder)
{
    const std::string level =
        (gameFolder.empty() ? "" : gameFolder + "/") + "levels/" + std::to_string(kStartLevel) + "/";
    folder.write(level + "Harrowell01", levelFile());
    const std::vector<std::uint8_t> picture = viewPicture();
    folder.write(level + "view_00D", picture);
    folder.write(level + "view_00S", picture);
    folder.write(level + "view_00", cameraFile());
}

} // namespace kit
