/*
 * Builds the level, hero and viewer that a world test runs in. The helper functions make a model,
 * a hero and script code in memory. WorldFrame collects a test's additions in its room, then
 * enterRoom writes them as level files, points the viewer at the folder and places the hero.
 * Whatever goes into the room must be added before enterRoom, because the viewer reads the level
 * from the written files. After that a test drives updates with updateAt and reads the results
 * back through count, from script memory, and newMessages, from the play log.
 */
#include "world_frame_fixture.h"

#include "app/play_log.h"
#include "common/paths.h"
#include "data/level_folders.h"
#include "kit/camera_writer.h"
#include "kit/chunk_writer.h"
#include "kit/script_assembler.h"


namespace duskward::worldtest {
namespace {

std::vector<WeaponAnimationRow> handRows()
{
    // Sixteen rows make index 15, the reload row, the last valid one. Rows not named below keep
    // the idle animation.
    std::vector<WeaponAnimationRow> rows(16);
    for (WeaponAnimationRow& row : rows)
        row.animations.fill(kIdle);
    rows[1].animations.fill(kWalk);
    rows[4].animations.fill(kAim);
    rows[5].animations.fill(kShoot);
    rows[15].animations.fill(kReload);
    return rows;
}

} // namespace

Model heroModel()
{
    // The walk travels at a constant speed of 10 a frame.
    return clipModel({{kIdle, 100, true},
                      {kWalk, 100, true, 10.0f},
                      {kAim, 100, true},
                      {kShoot, 30, false},
                      {kReload, 40, false},
                      {kScripted, 100, false},
                      {kDying, 50, false},
                      {kDead, 10, true}},
                     kHeroBones);
}

Model clipModel(std::initializer_list<Clip> clips, std::size_t bones, std::array<float, 3> boneStep)
{
    Model model;
    model.bones.resize(bones);
    for (std::size_t i = 1; i < bones; ++i) {
        // Bone 0 keeps its default parent and translation; each later bone hangs on the one before
        // it, so bone 2 has parent 1.
        model.bones[i].parent = static_cast<std::int32_t>(i) - 1;
        model.bones[i].translation = boneStep;
    }
    // Twenty rows of ten take the numbers 0 to 199. A cell left at -1 has no clip.
    model.animationTable.assign(20, {});
    for (auto& row : model.animationTable)
        row.fill(-1);
    for (const Clip& clip : clips) {
        Animation animation;
        animation.length = clip.length;
        animation.flags = (clip.loops ? kAnimationFlagLoop : 0u) | (clip.speed > 0.0f ? kAnimationFlagMoveSpeed : 0u);
        animation.rate = 4096;
        animation.moveSpeed = clip.speed;
        // Number 141 lands in row 14, column 1. The cell takes the list's size before the push,
        // which is the index the new animation is about to get.
        model.animationTable[static_cast<std::size_t>(clip.number / 10)][static_cast<std::size_t>(clip.number % 10)] =
            static_cast<std::int16_t>(model.animations.size());
        model.animations.push_back(animation);
    }
    return model;
}

Hero testHero(std::int32_t weaponKind, std::int32_t roundsPerShot)
{
    Hero hero;
    hero.name = "Harrowell";
    hero.modelName = "Harrowell01";
    hero.model = heroModel();
    ModelVariant emptyHand;
    emptyHand.name = "weapon/harrowell/righthd";
    emptyHand.weaponRecords = handRows();
    ModelVariant weapon;
    weapon.name = "weapon/harrowell/weapon" + std::to_string(kWeapon);
    weapon.weaponRecords = handRows();
    weapon.weaponKind = weaponKind;
    // The order must match kEmptyHand (0) and kWeaponVariant (1), which tests use as indices into
    // this list.
    hero.modelVariants = {emptyHand, weapon};
    WeaponTableRow row;
    row.number = kWeapon;
    row.roundsPerShot = roundsPerShot;
    row.weaponItem = kWeaponItem;
    row.ammunitionItem = kAmmunitionItem;
    hero.weaponRows = {row};
    return hero;
}

std::vector<std::uint8_t> countingCode(std::uint16_t address)
{
    return kit::scriptCode([address](kit::ScriptAssembler& a) {
        a.op(ScriptOpcode::LoadSharedInt, address)
            .pushInt(1)
            .op(ScriptOpcode::Add)
            .op(ScriptOpcode::StoreSharedInt, address)
            .op(ScriptOpcode::End);
    });
}

kit::FilePlane plane(float nx, float ny, float nz, float d)
{
    kit::FilePlane p;
    p.normal = {nx, ny, nz};
    p.d = d;
    return p;
}

Room::Room() : grid(leveltest::flatGrid(0.0f))
{
    kit::FileEntryPoint entry;
    entry.position = kEntry;
    entry.defaultTag = 100;
    entries.push_back(entry);
}

void writeRoom(const kit::TempFolder& game, Room& room)
{
    room.writer.addEntryPoints(room.entries);
    room.writer.addCollisionGrid(room.grid);
    if (!room.geometry.planes.empty() || !room.geometry.zones.empty())
        room.writer.addTriggerGeometry(room.geometry);
    std::vector<std::uint8_t> file = room.writer.file();
    // The G3DB chunk goes behind the finished bytes of the level writer, and an empty body adds no
    // chunk at all.
    if (!room.g3dbBody.empty()) {
        const std::vector<std::uint8_t> g3db = kit::g3dbChunk(room.g3dbBody);
        file.insert(file.end(), g3db.begin(), g3db.end());
    }
    game.write("levels/1/Harrowell01", file);
    game.write("levels/1/view_00D", leveltest::pictureFile(leveltest::kIndexD));
    game.write("levels/1/view_00S", leveltest::pictureFile(leveltest::kIndexS));
    game.write("levels/1/view_00", kit::cameraFile(leveltest::floorCamera()));
}

bool enterRoom(Viewer& viewer, const std::string& gameFolder, const Hero& hero)
{
    viewer.dataFolder = gameFolder;
    // The lists come from the folder's contents, so the level and its view must already be
    // written. The return value checks that index 0 really is level 1.
    viewer.levelNumbers = listLevels(gameFolder);
    viewer.levelIndex = 0;
    viewer.cameraNumbers = listLevelViews(gameFolder, 1);
    viewer.cameraIndex = 0;
    viewer.heroes = {hero};
    viewer.heroIndex = 0;
    viewer.enterCameraView();
    viewer.reloadLevel();
    viewer.enterLevel(false);
    return viewer.levelLoaded && viewer.cameraViewReady && viewer.currentLevelNumber() == 1;
}

WorldFrame::WorldFrame()
{
    // The override comes before the log starts, so that the new log opens in this test's own
    // folder.
    setProgramFolderOverride(program_.path().string());
    stopPlayLog();
    startPlayLog();
}

WorldFrame::~WorldFrame()
{
    // The log stops while program_ still exists; members are destroyed only after this body.
    stopPlayLog();
    setProgramFolderOverride("");
}

std::int32_t WorldFrame::countingScript(std::uint16_t address)
{
    return static_cast<std::int32_t>(writer.addScript(countingCode(address)));
}

void WorldFrame::enterRoom(const Hero& hero)
{
    writeRoom(game, room);
    // A failed assertion leaves only this function, and the calling test carries on.
    ASSERT_TRUE(worldtest::enterRoom(viewer, game.path().string(), hero));
}

std::int32_t WorldFrame::count(std::uint16_t address) const
{
    const auto& m = viewer.scripts.sharedMemory;
    // The integer is stored low byte first: bytes 1, 2, 0, 0 give 513. Shifting unsigned values
    // keeps a high top byte out of the sign bit.
    return static_cast<std::int32_t>(std::uint32_t{m[address]} | std::uint32_t{m[address + 1u]} << 8 |
                                     std::uint32_t{m[address + 2u]} << 16 | std::uint32_t{m[address + 3u]} << 24);
}

void WorldFrame::updateAt(const std::array<float, 3>& place)
{
    viewer.heroState.position = place;
    viewer.updateWorld(10.0f);
}

std::vector<std::string> WorldFrame::newMessages()
{
    const std::vector<std::string> all = leveltest::gameLogMessages(program_.path());
    std::vector<std::string> fresh;
    // The whole log is read each time and the lines already handed out are skipped: with 2 read
    // and 5 present, the last 3 are returned.
    for (std::size_t i = messagesRead_; i < all.size(); ++i)
        fresh.push_back(all[i]);
    messagesRead_ = all.size();
    return fresh;
}

} // namespace duskward::worldtest
