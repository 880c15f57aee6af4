#include "kit/start_folder_writer.h"

#include "kit/camera_writer.h"
#include "kit/chunk_writer.h"
#include "kit/level_writer.h"
#include "kit/model_writer.h"
#include "kit/script_assembler.h"
#include "kit/view_image_writer.h"
#include "kit/weapon_writer.h"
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

using ViewColour = std::array<std::uint8_t, 3> (*)(int x, int y);

std::vector<std::uint8_t> viewPicture(ViewColour colour)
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
            const auto rgb = colour(x, y);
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

// A model of one bone holding `points` points.
ModelObjectSpec pointsObject(std::uint32_t points)
{
    ModelObjectSpec object;
    object.bones = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1, 0, points}};
    for (std::uint32_t i = 0; i < points; ++i) {
        PointSpec point;
        point.position = {static_cast<float>(i), 0.0f, static_cast<float>(i % 3)};
        object.points.push_back(point);
    }
    return object;
}

// Idle (number 0) and the walk (number 1): 1000 frames at one frame per millisecond, looping; the
// walk's root channel moves bone 0 along +y by kWalkUnitsPerMs a frame. The loop is longer than
// the longest step of a frame (100 ms): a step that wraps the loop carries the root only from the
// loop's start, and a loop as long as the step would carry it nowhere.
AnimationBlockSpec walkAnimations()
{
    constexpr std::uint16_t kFrames = 1000;
    AnimationBlockSpec block;
    ChannelSpec root;
    root.bone = 0;
    root.translation = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, kWalkUnitsPerMs * kFrames, 0.0f, kFrames}};
    block.channels = {root};
    AnimationSpec idle;
    idle.length = kFrames;
    idle.flags = 1; // loops
    AnimationSpec walk = idle;
    walk.channels = {0};
    block.animations = {idle, walk};
    block.numberRows = {{0, 1, -1, -1, -1, -1, -1, -1, -1, -1}};
    return block;
}

// The hero's body (the most points) and a smaller model for the object.
std::vector<std::uint8_t> levelModels(bool walking)
{
    std::vector<ModelObjectSpec> objects = {pointsObject(4), pointsObject(kStartHeroPoints)};
    if (walking)
        objects.back().animation = walkAnimations();
    return g3dbChunk(modelBody(objects).body.data());
}

// The empty right hand: a weapon file whose rows play idle (row 0) and the walk (row 1).
std::vector<std::uint8_t> emptyHandFile()
{
    WeapFile file;
    file.modelIndex = 0;
    file.kind = 0;
    std::array<std::int16_t, 10> idle{};
    std::array<std::int16_t, 10> walk{};
    walk.fill(1);
    file.rows = {idle, walk};
    file.tail = modelFile({pointsObject(3)});
    return weapFile(file);
}

// A flat floor at height 0 over -2000 .. 2000 in x and 0 .. 4000 in y.
FileCollisionGrid walkFloor()
{
    FileCollisionGrid grid;
    grid.originX = -2000.0f;
    grid.originY = 0.0f;
    grid.cellWidth = 250.0f;
    grid.cellHeight = 250.0f;
    grid.faces = {{-1, 2, 0, {2, {0.0f, 0.0f, 1.0f}, 0.0f}, 0, {}}};
    for (auto& cell : grid.cellLists)
        cell = {0};
    return grid;
}

void addWalkRows(LevelWriter& writer)
{
    const auto askForView = writer.addScript(scriptCode([](ScriptAssembler& a) {
        a.pushInt(kWalkView).callNative(kCameraRequestNative).op(ScriptOpcode::Drop, 4).op(ScriptOpcode::End);
    }));
    FileTriggerRow trigger;
    trigger.enterScript = static_cast<std::int32_t>(askForView);
    writer.addTriggerRows({trigger});
    writer.addZoneRows({FileZoneRow{}});
    FileTriggerGeometry geometry;
    FileTriggerPlane across;
    across.plane = {0, {0.0f, -1.0f, 0.0f}, -kWalkTriggerY};
    geometry.planes = {across};
    geometry.zones = {{{0, {0.0f, 1.0f, 0.0f}, kWalkZoneY}}};
    writer.addTriggerGeometry(geometry);
    writer.addCollisionGrid(walkFloor());
}

std::vector<std::uint8_t> levelFile(bool walking, const StartLevelScripts& scripts)
{
    LevelWriter writer;
    const std::vector<std::uint8_t> enter = scripts.enterScript.empty() ? enterScript() : scripts.enterScript;
    writer.setScripts(static_cast<std::int32_t>(writer.addScript(enter)), 0, 0);
    FileEntryPoint entry;
    entry.position = kStartEntry;
    entry.camera = static_cast<std::int16_t>(kStartView);
    entry.defaultTag = 100;
    writer.addEntryPoints({entry});
    FileObject object;
    object.position = kStartObject;
    object.flags = 0x2; // shown
    writer.addObjects({object});
    if (walking)
        addWalkRows(writer);
    if (!scripts.texts.empty())
        writer.addTexts(scripts.texts);
    std::vector<std::uint8_t> file = writer.file();
    const std::vector<std::uint8_t> models = levelModels(walking);
    file.insert(file.end(), models.begin(), models.end());
    return file;
}

} // namespace

std::array<std::uint8_t, 3> startViewColour(int x, int y)
{
    return blockColour(x / kStartBlock, y / kStartBlock);
}

std::array<std::uint8_t, 3> walkViewColour(int x, int y)
{
    const int column = x / kStartBlock;
    const int row = y / kStartBlock;
    return {static_cast<std::uint8_t>(200 - 20 * column), static_cast<std::uint8_t>(230 - 40 * row),
            static_cast<std::uint8_t>(20 + 30 * column)};
}

namespace {

std::string gamePath(const std::string& gameFolder, const std::string& path)
{
    return (gameFolder.empty() ? "" : gameFolder + "/") + path;
}

void writeLevelOne(const TempFolder& folder, const std::string& gameFolder, bool walking,
                   const StartLevelScripts& scripts = {})
{
    const std::string level = gamePath(gameFolder, "levels/" + std::to_string(kStartLevel) + "/");
    folder.write(level + "Harrowell01", levelFile(walking, scripts));
    const std::vector<std::uint8_t> picture = viewPicture(startViewColour);
    folder.write(level + "view_00D", picture);
    folder.write(level + "view_00S", picture);
    folder.write(level + "view_00", cameraFile());
}

} // namespace

void writeStartFolder(const TempFolder& folder, const std::string& gameFolder, const StartLevelScripts& scripts)
{
    writeLevelOne(folder, gameFolder, false, scripts);
}

void writeWalkFolder(const TempFolder& folder, const std::string& gameFolder)
{
    writeLevelOne(folder, gameFolder, true);
    const std::string level = gamePath(gameFolder, "levels/" + std::to_string(kStartLevel) + "/");
    const std::vector<std::uint8_t> picture = viewPicture(walkViewColour);
    folder.write(level + "view_01D", picture);
    folder.write(level + "view_01S", picture);
    folder.write(level + "view_01", cameraFile());
    folder.write(gamePath(gameFolder, "weapon/harrowell/righthd"), emptyHandFile());
}

} // namespace kit
