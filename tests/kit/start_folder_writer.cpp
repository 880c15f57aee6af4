#include "kit/start_folder_writer.h"

#include "kit/actor_table_writer.h"
#include "kit/camera_writer.h"
#include "kit/chunk_writer.h"
#include "kit/effect_writer.h"
#include "kit/game_tables.h"
#include "kit/head_writer.h"
#include "kit/level_writer.h"
#include "kit/model_writer.h"
#include "kit/script_assembler.h"
#include "kit/song_writer.h"
#include "kit/text_scramble.h"
#include "kit/view_image_writer.h"
#include "kit/voice_writer.h"
#include "kit/wav_writer.h"
#include "kit/weapon_writer.h"
#include "script/script_machine.h"

#include <algorithm>
#include <bit>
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
// An effect emitter's flag that keeps it emitting from the start; the effect track kind of the
// blend index.
constexpr std::uint16_t kEmitterWithoutEnd = 1;
constexpr std::int32_t kEffectTrackBlendIndexKind = 9;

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

// The floor seen by the camera: x -2000 .. 2000, depth 100 .. 4000.
constexpr float kFloorLeft = -2000.0f;
constexpr float kFloorRight = 2000.0f;
constexpr float kFloorNear = 100.0f;
constexpr float kFloorFar = 4000.0f;

// The floor as a grid of kStartFloorSquare squares: one strip per row of squares.
void floorGrid(FileCamera& camera)
{
    const auto columns = static_cast<std::uint32_t>((kFloorRight - kFloorLeft) / kStartFloorSquare) + 1;
    const auto rows = static_cast<std::uint32_t>((kFloorFar - kFloorNear) / kStartFloorSquare) + 1;
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            camera.vertices.push_back(meshVertex(kFloorLeft + kStartFloorSquare * static_cast<float>(c),
                                                 kFloorNear + kStartFloorSquare * static_cast<float>(r),
                                                 -kStartCameraHeight));
    for (std::uint32_t r = 0; r + 1 < rows; ++r) {
        const auto first = static_cast<std::uint32_t>(camera.indices.size());
        for (std::uint32_t c = 0; c < columns; ++c) {
            camera.indices.push_back(r * columns + c);
            camera.indices.push_back((r + 1) * columns + c);
        }
        camera.polygons.push_back({0, first, 2 * columns});
    }
}

// The camera at (0, 0, 100) looking along +y; its depth mesh is the floor, one strip of four (a
// grid for a hero with a flashlight).
std::vector<std::uint8_t> cameraFile(const StartScene& scene = {})
{
    FileCamera camera;
    std::copy(scene.shadowLight.begin(), scene.shadowLight.end(), camera.shadowLightValues.begin());
    camera.position = {0.0f, 0.0f, kStartCameraHeight};
    camera.fieldOfView = 2.0f * std::atan(kViewWidth / 2.0f / kStartFocalLength);
    if (scene.flashlight) {
        floorGrid(camera);
        return kit::cameraFile(camera);
    }
    camera.vertices = {meshVertex(kFloorLeft, kFloorNear, -kStartCameraHeight),
                       meshVertex(kFloorRight, kFloorNear, -kStartCameraHeight),
                       meshVertex(kFloorLeft, kFloorFar, -kStartCameraHeight),
                       meshVertex(kFloorRight, kFloorFar, -kStartCameraHeight)};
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

// Walks are 1000 frames at one frame per millisecond, looping. The loop is longer than the longest
// step of a frame (100 ms): a step that wraps the loop carries the root only from the loop's
// start, and a loop as long as the step would carry it nowhere.
constexpr std::uint16_t kWalkFrames = 1000;

// An animation of `frames` frames at one frame per millisecond, looping or played once.
AnimationSpec plainAnimation(std::uint16_t frames, bool loops)
{
    AnimationSpec animation;
    animation.length = frames;
    animation.flags = loops ? 1 : 0;
    return animation;
}

// A block whose channel 0 moves bone 0 along +y by `unitsPerMs` a frame over a walk's loop; the
// walk (the block's animation 1, after an idle) plays that channel.
AnimationBlockSpec blockWithWalk(float unitsPerMs, std::uint16_t idleFrames)
{
    AnimationBlockSpec block;
    ChannelSpec root;
    root.bone = 0;
    root.translation = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, unitsPerMs * kWalkFrames, 0.0f, kWalkFrames}};
    block.channels = {root};
    AnimationSpec walk = plainAnimation(kWalkFrames, true);
    walk.channels = {0};
    block.animations = {plainAnimation(idleFrames, true), walk};
    return block;
}

// The hero's idle (number 0) and walk (number 1).
AnimationBlockSpec walkAnimations()
{
    AnimationBlockSpec block = blockWithWalk(kWalkUnitsPerMs, kWalkFrames);
    block.numberRows = {{0, 1, -1, -1, -1, -1, -1, -1, -1, -1}};
    return block;
}

// The creature's idle (number 1), walk (number 2) and rearing (number 16); with `blend`, the idle
// goes over into the walk through a blend of kCreatureBlendMs; with `strike`, the strike (number
// 6) and its hit.
AnimationBlockSpec creatureAnimations(bool blend, bool strike)
{
    AnimationBlockSpec block =
        blockWithWalk(strike ? kCreatureStrikingUnitsPerMs : kCreatureUnitsPerMs, kCreatureIdleFrames);
    if (blend) {
        TransitionSpec intoWalk;
        intoWalk.blendDuration = kCreatureBlendMs;
        intoWalk.target = 1;
        block.animations[0].transitions = {intoWalk};
    }
    block.animations.push_back(plainAnimation(kCreatureRearFrames, false));
    block.numberRows = {{-1, 0, 1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, 2, -1, -1, -1}};
    if (strike) {
        AnimationSpec hit = plainAnimation(kCreatureStrikeFrames, false);
        hit.events = {{kCreatureStrikeEventFrame, 1, kCreatureStrikeReach, 0}};
        block.animations.push_back(hit);
        block.numberRows[0][6] = 3;
        // The lunge carries it forward at a constant speed (a travel of speed x 0.030003 a frame).
        AnimationSpec lunge = plainAnimation(kCreatureLungeFrames, false);
        lunge.flags |= 4;
        lunge.moveSpeed = kCreatureStrikingUnitsPerMs / 0.030003f;
        block.animations.push_back(lunge);
        block.numberRows[0][4] = 4;
    }
    return block;
}

// What level 1's file holds beyond the start: the walking hero's rows, a creature, and the
// test's own enter script and texts.
struct LevelContents {
    bool walking = false;
    bool creature = false;
    bool behindWall = false; // the creature of kind 2 behind a wall, and path nodes
    bool striking = false;   // the creature of kind 0 strikes
    bool lively = false;
    StartLevelScripts scripts;
    StartScene scene;
};

// The lively level's effects (the emitter's, then the ambient effect's) and its one property
// animation: shown, blended in mode kLivelyBlendMode and coloured for its whole length.
constexpr std::int32_t kLivelyAnimationMs = 500;

void addLivelyEffects(G3dbBodyWriter& body)
{
    FileEffect emitted;
    emitted.particleCount = 32;
    emitted.particleLife = 300;
    emitted.emissionPeriod = 10;
    emitted.tracks = {fileTrack(0, {{{0.0f, 0.0f, 0.05f}, 0}})};
    FileEffect falling = emitted;
    falling.particleCount = 64;
    falling.particleLife = 2000;
    falling.tracks = {fileTrack(0, {{{0.0f, 0.0f, -0.1f}, 0}})};
    addEffects(body, std::vector<FileEffect>{emitted, falling});
    FilePropertyAnimation animation;
    animation.length = kLivelyAnimationMs;
    animation.tracks = {fileTrack(0, {{{1.0f, 0.0f, 0.0f}, 0}}), fileTrack(1, {{{1.0f, 0.0f, 0.0f}, 0}}),
                        fileTrack(2, {{{static_cast<float>(kLivelyBlendMode), 0.0f, 0.0f}, 0}}),
                        fileTrack(4, {{{40.0f, 80.0f, 120.0f}, 0}, {{120.0f, 80.0f, 40.0f}, kLivelyAnimationMs}})};
    addPropertyAnimations(body, std::vector<FilePropertyAnimation>{animation});
}

// The lively level's enter script: the emitter's state -1 (emitting without end, native 117 on
// its handle), the light switched on (native 130), the ambient effect on (native 105), and part 0
// of the object asked to start (native 133).
std::vector<std::uint8_t> livelyEnterScript()
{
    constexpr std::uint16_t kHandle = 0;
    return scriptCode([](ScriptAssembler& a) {
        callNative(a, 116, {0}, true);
        a.op(ScriptOpcode::StoreSharedInt, kHandle);
        a.pushInt(-1).op(ScriptOpcode::LoadSharedInt, kHandle).callNative(117).op(ScriptOpcode::Drop, 8);
        callNative(a, 129, {0}, true);
        a.op(ScriptOpcode::StoreSharedInt, kHandle);
        a.op(ScriptOpcode::LoadSharedInt, kHandle).callNative(130).op(ScriptOpcode::Drop, 4);
        a.pushInt(1).pushInt(0).callNative(105).op(ScriptOpcode::Drop, 8);
        callNative(a, 37, {0}, true);
        a.op(ScriptOpcode::StoreSharedInt, kHandle);
        a.pushInt(0).op(ScriptOpcode::LoadSharedInt, kHandle).callNative(133).op(ScriptOpcode::Drop, 8);
        a.op(ScriptOpcode::End);
    });
}

void addLivelyRows(LevelWriter& writer)
{
    writer.addEffectEmitters({{0, 0, {kStartEntry[0] + 100.0f, kStartEntry[1] + 300.0f, 0.0f}, {}, 0.0f}});
    writer.addAnimatedLights({{0, 0, {kStartEntry[0], kStartEntry[1] + 200.0f, 80.0f}}});
    writer.setLevelFlags(2);
    writer.setLevelEffect(0, 1);
}

// The still particle's effect: one particle that lives long, never moves and is added (a blend
// index track of 1 from its start).
void addStillParticleEffect(G3dbBodyWriter& body)
{
    constexpr std::uint16_t kSide = 8;
    FileEffect still;
    still.particleCount = 1;
    still.particleLife = kStartParticleLifeMs;
    still.startValue = kStartParticleSize;
    still.spriteWidth = kSide;
    still.spriteHeight = kSide;
    still.spriteFlags = 1;
    still.spriteStored.assign(std::size_t{kSide} * kSide, kStartParticleColour);
    still.tracks = {fileTrack(kEffectTrackBlendIndexKind, {{{1.0f, 0.0f, 0.0f}, 0}})};
    addEffects(body, std::vector<FileEffect>{still});
}

// The talking hero's body: the kit's template-0 head on bone 1, whose rest translation is its
// pivot: posed at rest, its points stay where the model has them.
ModelObjectSpec talkingHeadObject()
{
    HeadShape shape;
    shape.lips.assign(kMouthTemplate0Lips.begin(), kMouthTemplate0Lips.end());
    shape.pivot = kStartHeadPivot;
    shape.headPoints = kStartHeadFacePoints + 1;
    return headObject(shape);
}

// The object's model, the hero's body (the most points) and, with a creature, its model.
std::vector<std::uint8_t> levelModels(const LevelContents& contents)
{
    std::vector<ModelObjectSpec> objects = {
        contents.scene.drawnObject ? blockObject(kStartBlockSide, kStartBlockSide, kStartBlockColour)
                                   : pointsObject(4),
        pointsObject(kStartHeroPoints)};
    if (contents.scene.flashlight)
        objects.back().bones.push_back({kStartHand, kStartHand, 0, kStartHeroPoints, kStartHeroPoints});
    if (contents.scene.talkingHead)
        objects.back() = talkingHeadObject();
    if (contents.walking)
        objects.back().animation = walkAnimations();
    if (contents.creature) {
        objects.push_back(pointsObject(kStartHeroPoints / 2));
        objects.back().animation = creatureAnimations(contents.behindWall, contents.striking);
    }
    if (contents.scene.sceneCharacter)
        objects.push_back(blockObject(kStartBlockSide, kStartBlockSide, kStartCharacterColour));
    if (contents.scene.activeActor)
        objects.push_back(blockObject(kStartBlockSide, kStartBlockSide, kStartActorColour));
    ModelBody body = modelBody(objects);
    if (contents.lively)
        addLivelyEffects(body.body);
    if (contents.scene.stillParticle)
        addStillParticleEffect(body.body);
    return g3dbChunk(body.body.data());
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

// The flat floor; with `wall`, the creature's L-shaped wall on it.
FileCollisionGrid walkGrid(bool wall)
{
    FileCollisionGrid grid = flatFloorGrid();
    if (!wall)
        return grid;
    // Each part of the wall is two faces back to back, each bounded by two edges. A face's edges
    // bound the centre of a sphere touching it, so the two parts reach past each other by
    // kCornerOverlap: a line of sight does not slip through the corner.
    const auto part = [&grid](FilePlane face, FilePlane from, FilePlane to) {
        grid.faces.push_back({-1, 0, 0, face, 2, {from, to}});
        grid.faces.push_back({-1, 0, 0, {0, {-face.normal[0], -face.normal[1], 0.0f}, -face.d}, 2, {from, to}});
    };
    constexpr float kCornerOverlap = 40.0f;
    part({0, {0.0f, -1.0f, 0.0f}, -kCreatureWallY}, {0, {1.0f, 0.0f, 0.0f}, grid.originX},
         {0, {-1.0f, 0.0f, 0.0f}, -(kCreatureWallEnd + kCornerOverlap)});
    part({0, {1.0f, 0.0f, 0.0f}, kCreatureWallEnd}, {0, {0.0f, 1.0f, 0.0f}, kCreatureWallFoot},
         {0, {0.0f, -1.0f, 0.0f}, -(kCreatureWallY + kCornerOverlap)});
    std::vector<std::uint16_t> faces;
    for (std::size_t i = 0; i < grid.faces.size(); ++i)
        faces.push_back(static_cast<std::uint16_t>(i));
    for (auto& cell : grid.cellLists)
        cell = faces;
    return grid;
}

void addWalkRows(LevelWriter& writer, bool wall)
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
    writer.addCollisionGrid(walkGrid(wall));
}

void addCreature(LevelWriter& writer, bool behindWall)
{
    FileActor creature;
    creature.number = kCreatureModel;
    creature.kind = behindWall ? 2 : 0;
    creature.startMode = 1;
    creature.position = {kStartEntry[0], kStartEntry[1] + kCreatureAhead, kStartEntry[2]};
    creature.heading = 3.14159265f; // facing -y, toward the hero
    writer.addActors({creature});
    if (!behindWall)
        return;
    std::vector<FilePathNode> nodes;
    for (std::size_t i = 0; i < kCreatureRoute.size(); ++i) {
        FilePathNode node;
        node.position = kCreatureRoute[i];
        if (i > 0)
            node.neighbours.push_back(static_cast<std::uint8_t>(i - 1));
        if (i + 1 < kCreatureRoute.size())
            node.neighbours.push_back(static_cast<std::uint8_t>(i + 1));
        nodes.push_back(node);
    }
    writer.addPathNodes(nodes);
}

std::vector<std::uint8_t> levelFile(const LevelContents& contents)
{
    LevelWriter writer;
    const std::vector<std::uint8_t> enter = contents.lively                      ? livelyEnterScript()
                                            : contents.scripts.enterScript.empty() ? enterScript()
                                                                                   : contents.scripts.enterScript;
    writer.setScripts(static_cast<std::int32_t>(writer.addScript(enter)), 0, 0);
    FileEntryPoint entry;
    entry.position = kStartEntry;
    entry.camera = static_cast<std::int16_t>(kStartView);
    entry.defaultTag = 100;
    writer.addEntryPoints({entry});
    FileObject object;
    object.position = kStartObject;
    object.flags = contents.scene.drawnObject ? 0x6 : 0x2; // shown; drawn as a model
    if (contents.lively) {
        object.flags |= 0x84; // drawn as a model with part blocks: part 0 plays the animation
        object.partAnimation = {0, -1, -1, -1};
    }
    writer.addObjects({object});
    writer.setAmbient({}, {contents.scene.darkAmbient[0], contents.scene.darkAmbient[1], contents.scene.darkAmbient[2]});
    if (contents.scene.lampRadius > 0) {
        FileLight lamp;
        lamp.position = contents.scene.lampPlace;
        lamp.dark = contents.scene.lampColour;
        lamp.innerRadius = contents.scene.lampInnerRadius;
        lamp.radius = contents.scene.lampRadius;
        writer.addLights({lamp});
    }
    if (contents.walking)
        addWalkRows(writer, contents.behindWall);
    if (!contents.scripts.texts.empty())
        writer.addTexts(contents.scripts.texts);
    if (contents.creature)
        addCreature(writer, contents.behindWall);
    if (contents.lively)
        addLivelyRows(writer);
    if (contents.scene.stillParticle)
        writer.addEffectEmitters({{0, kEmitterWithoutEnd, kStartParticle, {}, 0.0f}});
    // The scene's figures are drawn from the models after the object's, the hero's and the
    // creature's.
    std::int16_t figureModel = contents.creature ? 3 : 2;
    if (contents.scene.sceneCharacter)
        writer.addSceneCharacters({{kStartCharacter, {}, 0.0f, figureModel++, 1}});
    if (contents.scene.activeActor) {
        FileActor actor;
        actor.number = figureModel;
        actor.startMode = 1;
        actor.position = kStartActor;
        writer.addActors({actor});
    }
    std::vector<std::uint8_t> file = writer.file();
    const std::vector<std::uint8_t> models = levelModels(contents);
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

void writeLevelOne(const TempFolder& folder, const std::string& gameFolder, const LevelContents& contents)
{
    const std::string level = gamePath(gameFolder, "levels/" + std::to_string(kStartLevel) + "/");
    folder.write(level + "Harrowell01", levelFile(contents));
    const std::vector<std::uint8_t> picture = viewPicture(startViewColour);
    folder.write(level + "view_00D", picture);
    folder.write(level + "view_00S", picture);
    folder.write(level + "view_00", cameraFile(contents.scene));
    if (contents.walking || contents.scene.secondView) {
        const std::vector<std::uint8_t> second = viewPicture(walkViewColour);
        folder.write(level + "view_01D", second);
        folder.write(level + "view_01S", second);
        folder.write(level + "view_01", cameraFile());
    }
}

} // namespace

void writeStartFolder(const TempFolder& folder, const std::string& gameFolder, const StartLevelScripts& scripts)
{
    LevelContents contents;
    contents.scripts = scripts;
    writeLevelOne(folder, gameFolder, contents);
}

void writeStartFolder(const TempFolder& folder, const std::string& gameFolder, const StartScene& scene)
{
    LevelContents contents;
    contents.scene = scene;
    writeLevelOne(folder, gameFolder, contents);
    if (scene.flashlight) {
        HandFile hand;
        hand.colour = {255, 240, 200};
        hand.beamWord = 0x00FFFFFF;
        hand.tail = modelFile({pointsObject(3)});
        folder.write(gamePath(gameFolder, "lefthand/harrowell/hand1"), handFile(hand));
    }
}

namespace {

void writeWalkingLevel(const TempFolder& folder, const std::string& gameFolder, bool creature, bool behindWall,
                       bool lively, bool striking = false)
{
    LevelContents contents;
    contents.walking = true;
    contents.creature = creature;
    contents.behindWall = behindWall;
    contents.striking = striking;
    contents.lively = lively;
    writeLevelOne(folder, gameFolder, contents);
    folder.write(gamePath(gameFolder, "weapon/harrowell/righthd"), emptyHandFile());
}

} // namespace

void writeWalkFolder(const TempFolder& folder, const std::string& gameFolder)
{
    writeWalkingLevel(folder, gameFolder, false, false, false);
}

void writeLivelyWalkFolder(const TempFolder& folder, const std::string& gameFolder)
{
    writeWalkingLevel(folder, gameFolder, false, false, true);
}

void writeCreatureFolder(const TempFolder& folder, const std::string& gameFolder, CreatureSetting setting)
{
    const bool behindWall = setting == CreatureSetting::behindWall;
    const bool striking = setting == CreatureSetting::striking;
    writeWalkingLevel(folder, gameFolder, true, behindWall, false, striking);
    // Value 2 of a row is the hit of the kind's creatures.
    const int first = striking ? kCreatureStrikeDamage - 2 : 10;
    const ActorKindBlock kinds[] = {actorKindBlock(kCreatureKindName, 0, first),
                                    actorKindBlock(kCreatureKindName, 2, first)};
    const std::vector<std::uint8_t> table = scrambleText(npcCaracText({kinds, behindWall ? 2u : 1u}));
    folder.write(gamePath(gameFolder, "NpcCarac.csv"), table);
}

namespace {

constexpr std::uint16_t kLoadSongNative = 93;
constexpr std::uint16_t kPlaySequenceNative = 94;
constexpr std::uint16_t kSelectSectionNative = 51;
constexpr std::uint16_t kPlaySoundNative = 45;
constexpr std::int32_t kFullLevel = 127;
// The sequence's rate makes a delta of 1 one 5 ms tick of the music.
constexpr std::uint32_t kTickRate = 200000;
constexpr std::uint32_t kTicksPerMarker = 20;

constexpr auto kTextSlot = static_cast<std::uint16_t>(duskward::ScriptText::kSlotSize);

std::vector<std::uint8_t> soundEnterScript()
{
    return scriptCode([](ScriptAssembler& a) {
        a.pushText(kSoundSong).callNative(kLoadSongNative).op(ScriptOpcode::Drop, kTextSlot);
        // The sequence's name in the text slot at byte 0, its levels, section and times after it,
        // and a word for the channel it gets; all dropped after the call.
        a.pushInt(0).pushInt(0).pushInt(0).pushInt(kFullLevel).pushInt(kFullLevel).pushText(kSoundSequence);
        a.callNative(kPlaySequenceNative).op(ScriptOpcode::Drop, static_cast<std::uint16_t>(kTextSlot + 4 * 5));
        callNative(a, kSelectSectionNative, {0, 1, 0, 0});
        for (const std::int32_t sound : {0, 1}) {
            callNative(a, kPlaySoundNative, {sound, 60, 0, kFullLevel, kFullLevel}, true);
            a.op(ScriptOpcode::Drop, 4);
        }
        a.op(ScriptOpcode::End);
    });
}

// Sections 0 and 1, each a note and its end marker; section 0 starts with a marker of its own.
std::vector<std::uint8_t> soundSong()
{
    SequenceWriter writer(kTickRate, 4);
    writer.section(0, writer.here()).section(1, writer.here());
    writer.noteOn(0, 0, 60).sectionMarker(kTicksPerMarker, 0).noteOff(kTicksPerMarker, 0).sectionMarker(0, 1);
    writer.section(2, writer.here()).section(3, writer.here());
    writer.noteOn(0, 0, 67).noteOff(kTicksPerMarker, 0).sectionMarker(0, 2);
    return songFile(1, kSoundSequence, writer.chunk());
}

// Level 1's bank of kSoundBankSamples after the anchors of the catalogue, and an instrument 0
// that plays its sample at the sample's own rate.
std::vector<std::uint8_t> soundFolderExecutable()
{
    SoundTables tables = anchorSoundTables();
    std::vector<SampleRecord>& samples = tables.sampleTables[0];
    BankRow levelBank{"levels\\1\\harrowell01.", {}};
    for (const char* sample : kSoundBankSamples) {
        const auto known = std::find_if(samples.begin(), samples.end(),
                                        [sample](const SampleRecord& record) { return record.name == sample; });
        // Entry {0, r} names record r + 1: record 0 is the anchor.
        levelBank.entries.push_back({0, static_cast<std::int32_t>(known - samples.begin()) - 1});
        if (known == samples.end())
            samples.push_back({0, sample, 0});
    }
    tables.banks.push_back(levelBank);
    // 100 times the sample's rate of 22050 Hz, as float bits.
    tables.firstInstruments[0].baseRate = std::bit_cast<std::uint32_t>(2205000.0f);
    return soundExecutable(tables);
}

} // namespace

void writeSoundFolder(const TempFolder& folder, const std::string& gameFolder)
{
    StartLevelScripts scripts;
    scripts.enterScript = soundEnterScript();
    writeStartFolder(folder, gameFolder, scripts);
    folder.write(gamePath(gameFolder, "gloam4.exe"), soundFolderExecutable());
    std::string song = kSoundSong;
    std::replace(song.begin(), song.end(), '\\', '/');
    folder.write(gamePath(gameFolder, song.substr(1)), soundSong());
    const std::vector<std::int16_t> tone(2205, 6000);
    for (const char* sample : {"door1", "step2", "bass01c"})
        folder.write(gamePath(gameFolder, "Sound2/" + std::string(sample) + ".wav"), pcm16Wav(tone, 1, 22050));
}

void writeVoiceFolder(const TempFolder& folder, const std::string& gameFolder)
{
    StartLevelScripts scripts;
    scripts.enterScript = scriptCode([](ScriptAssembler& a) {
        for (const std::int32_t line : {0, 1})
            callNative(a, kPlayVoiceNative, {line});
        a.op(ScriptOpcode::End);
    });
    writeStartFolder(folder, gameFolder, scripts);
    SoundTables tables = anchorSoundTables();
    std::array<std::string, 16> names{};
    names[0] = "HA_ING_12";
    names[1] = "HA_ING_13";
    tables.voiceArchives = {names};
    folder.write(gamePath(gameFolder, "gloam4.exe"), soundExecutable(tables));
    folder.write(gamePath(gameFolder, "Xa.txt"), scrambleText("0,0\r\n0,1\r\n"));
    folder.write(gamePath(gameFolder, "xa/Xa00.xa"),
                 afsArchive(std::vector<std::vector<std::uint8_t>>{adxSpeech(22050, 2205), adxSpeech(22050, 4410)}));
    const std::vector<std::int16_t> tone(2205, 6000);
    folder.write(gamePath(gameFolder, "Dialog/HA_ING_12.wav"), pcm16Wav(tone, 1, 22050));
}

void writeLipSyncFolder(const TempFolder& folder, const std::string& gameFolder)
{
    LevelContents contents;
    contents.scene.talkingHead = true;
    contents.scripts.enterScript = scriptCode([](ScriptAssembler& a) {
        callNative(a, kPlayVoiceNative, {0});
        a.op(ScriptOpcode::End);
    });
    writeLevelOne(folder, gameFolder, contents);
    SoundTables tables = anchorSoundTables();
    // The first name of the table is the anchor by which it is found.
    std::array<std::string, 16> names{};
    names[0] = "HA_ING_12";
    names[1] = kLipSyncVoiceName;
    tables.voiceArchives = {names};
    folder.write(gamePath(gameFolder, "gloam4.exe"), soundExecutable(tables));
    folder.write(gamePath(gameFolder, "Xa.txt"), scrambleText("0,1\r\n"));
    // A square wave of 200 Hz near full scale: loud from its first sample to its last.
    std::vector<std::int16_t> loud(static_cast<std::size_t>(22050 * kLipSyncVoiceSeconds));
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i / 55) % 2 == 0 ? 24000 : -24000;
    folder.write(gamePath(gameFolder, std::string("Dialog/") + kLipSyncVoiceName + ".wav"), pcm16Wav(loud, 1, 22050));
}

} // namespace kit
