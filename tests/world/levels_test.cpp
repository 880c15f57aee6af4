// Levels and camera views on game folders written by the kit: entering a view (what the renderer
// is handed), the level file names tried, the level change a script requests, stepping through the
// levels, placing the hero, the resets and the timed turn.
#include "level_folder_fixture.h"

#include "data/level_folders.h"
#include "data/view_image.h"
#include "kit/data_file_reads.h"
#include "kit/script_assembler.h"
#include "render/renderer_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace duskward::leveltest {
namespace {

// The code of a script that makes shared integer 0 ten times itself plus `digit`, so that the
// order in which scripts ran can be read off its decimal digits.
std::vector<std::uint8_t> appendDigitCode(std::int32_t digit)
{
    // The assembler's output holds a block header before the code. The callers hand the result to
    // addScript as bare code, so the front part is cut off again below.
    kit::ScriptAssembler a;
    const std::uint32_t block = a.block();
    // Works on a stack: load the old value, times 10, plus the digit, store. Starting from 0, a
    // run with digit 3 and then one with digit 2 leaves 3 and then 32; the other order would leave
    // 23.
    a.op(ScriptOpcode::LoadSharedInt, 0)
        .pushInt(10)
        .op(ScriptOpcode::Multiply)
        .pushInt(digit)
        .op(ScriptOpcode::Add)
        .op(ScriptOpcode::StoreSharedInt, 0)
        .op(ScriptOpcode::End);
    const std::vector<std::uint8_t> data = a.finish();
    // The block's offset plus the header size is where the first instruction lies.
    return {data.begin() + block + ScriptBlock::kHeaderSize, data.end()};
}

// Puts the integer together from its four bytes, lowest first, so the result does not depend on
// the byte order of the machine running the tests.
std::int32_t sharedInt0(const Viewer& viewer)
{
    const auto& m = viewer.scripts.sharedMemory;
    return static_cast<std::int32_t>(std::uint32_t{m[0]} | std::uint32_t{m[1]} << 8 | std::uint32_t{m[2]} << 16 |
                                     std::uint32_t{m[3]} << 24);
}

// As large as the visible view, 640 x 480, and not as the 1024 x 512 picture file.
std::vector<std::uint32_t> repeated(std::uint32_t colour)
{
    return std::vector<std::uint32_t>(std::size_t{kViewWidth} * kViewHeight, colour);
}

// What the renderer should hold for a pictureFile of this index once it has been cut to the view
// and looked up in the palette.
std::vector<std::uint32_t> viewPixels(std::uint8_t index)
{
    std::vector<std::uint32_t> pixels = repeated(paletteColour(index));
    // The covered rows keep bit 7 in their index, so they show another palette entry: index 5 is
    // drawn with the colour of 133. The count uses the view's width, as the cut rows are 640
    // pixels long.
    std::fill_n(pixels.begin(), std::size_t{kViewWidth} * kMaskedRows,
                paletteColour(static_cast<std::uint8_t>(index | 0x80)));
    return pixels;
}

// Adds the bits to those the level already has, so a case that needs an unlit level must reset the
// progress first. The number is used as an array index unchecked and has to be below 256.
void lightLevel(Viewer& viewer, std::int32_t level)
{
    viewer.scripts.progress.levels[static_cast<std::size_t>(level)] |= kLevelLitBits;
}

using LevelsAndViews = LevelFolder;

TEST_F(LevelsAndViews, EnteringAViewHandsTheRendererThePicturePairMaskAndGeometry)
{
    writeView(1, 0, "DBS");
    writeView(1, 2, "DS");
    selectLevel(1);
    // The view list is {0, 2}, so index 1 is view 2. Index and number differ on purpose of the
    // checks below: the scripts must be told the number 2. View 2 has no lights-on picture, which
    // does not matter while the level is unlit.
    viewer.cameraIndex = 1;
    viewer.enterCameraView();

    EXPECT_TRUE(viewer.cameraViewHasPicture);
    EXPECT_TRUE(viewer.cameraViewReady);
    EXPECT_FALSE(viewer.viewLit);
    EXPECT_EQ(viewer.scripts.cameraNumber, 2);
    const RendererState& r = rendererState();
    EXPECT_EQ(r.picture.width, kViewWidth);
    EXPECT_EQ(r.picture.height, kViewHeight);
    EXPECT_TRUE(r.picture.dirty);
    EXPECT_EQ(r.picture.basePixels, viewPixels(kIndexD));
    EXPECT_EQ(r.picture.flashlightPixels, viewPixels(kIndexS));

    // The mask is the whole base picture's: 0 under scenery (bit 7), else 255.
    ASSERT_EQ(r.mask.width, kPictureWidth);
    ASSERT_EQ(r.mask.height, kPictureHeight);
    // The mask keeps the size of the picture file while the picture itself is cut to the view, so
    // its covered rows are 1024 wide.
    std::vector<std::uint8_t> mask(std::size_t{kPictureWidth} * kPictureHeight, 255);
    std::fill_n(mask.begin(), std::size_t{kPictureWidth} * kMaskedRows, 0);
    EXPECT_EQ(r.mask.pixels, mask);
    EXPECT_FALSE(r.smoothMask);

    // The floor quad's strip (kind 0) makes the first group, the wall's triangle the second.
    EXPECT_EQ(r.backgroundVertices, viewer.cameraView.maskVertices);
    ASSERT_EQ(r.backgroundVertices.size(), 7u);
    EXPECT_EQ(r.backgroundVertices[6], (BackgroundVertex{0.0f, 1500.0f, 200.0f, 0.5f, 0.2f}));
    // The strip of four, 0 1 2 3, becomes the triangles 0 1 2 and 1 3 2. The second one swaps its
    // last two corners so that both wind the same way; taken straight from the strip, 1 2 3 would
    // face the other way.
    EXPECT_EQ(r.backgroundIndices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6}));
    EXPECT_EQ(r.firstIndexGroup, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(r.secondIndexGroup, (std::vector<std::uint32_t>{4, 5, 6}));
    // Half the view's width over the tangent of half the angle: 320 / 0.5 = 640. The tolerance is
    // for the rounding on the way through the arc tangent and back.
    EXPECT_NEAR(r.focalLength, kFocalLength, 1e-3f);
    EXPECT_NEAR(viewer.cameraView.focalLength, kFocalLength, 1e-3f);
    // The written camera has no glass.
    EXPECT_TRUE(r.glassMask.pixels.empty());
}

// The lights-on picture is the base only if the level is lit and the file exists; the other three
// combinations fall back to the lights-off picture. viewLit follows the level alone, so it stays
// true in the case that is lit but has no such file.
TEST_F(LevelsAndViews, ALitLevelShowsItsLightsOnPictureAndOtherwiseTheLightsOffOne)
{
    struct Case {
        bool lit;
        bool hasB;
        std::uint8_t base;
        std::size_t readsOfB; // a missing picture is not read
        std::size_t readsOfD;
    };
    const Case cases[] = {{false, true, kIndexD, 0, 1},
                          {true, true, kIndexB, 1, 0},
                          {true, false, kIndexD, 0, 1},
                          {false, false, kIndexD, 0, 1}};
    for (const Case& c : cases) {
        // A new folder for each case, because a lights-on picture left by an earlier case would
        // spoil those that expect it to be missing.
        kit::TempGameFolder folder;
        viewer.dataFolder = folder.path().string();
        const std::string base = "levels/4/view_01";
        folder.write(base + "D", pictureFile(kIndexD));
        folder.write(base + "S", pictureFile(kIndexS));
        if (c.hasB)
            folder.write(base + "B", pictureFile(kIndexB));
        folder.write(base, kit::cameraFile(floorCamera()));
        // lightLevel only adds bits, so without this reset the fourth case would still be lit from
        // the third.
        viewer.scripts.progress = ProgressState{};
        if (c.lit)
            lightLevel(viewer, 4);
        viewer.levelNumbers = {4};
        viewer.levelIndex = 0;
        viewer.cameraNumbers = listLevelViews(viewer.dataFolder, 4);
        viewer.cameraIndex = 0;
        // Created after the files are written and listed, right before the view is entered, so the
        // counts are about the entering.
        const kit::DataFileReads reads;
        viewer.enterCameraView();
        EXPECT_EQ(viewer.viewLit, c.lit) << c.lit << c.hasB;
        EXPECT_TRUE(viewer.cameraViewHasPicture);
        // A lit view without its lights-on picture still enters, showing and masking the
        // lights-off one.
        EXPECT_TRUE(viewer.cameraViewReady) << c.lit << c.hasB;
        EXPECT_EQ(rendererState().picture.basePixels, viewPixels(c.base)) << c.lit << c.hasB;
        EXPECT_EQ(rendererState().picture.flashlightPixels, viewPixels(kIndexS));

        // Each file is read once: the one read of the base picture gives the picture and the mask.
        const auto readsOf = [&](char letter) { return reads.count(viewFilePath(viewer.dataFolder, 4, 1, letter)); };
        EXPECT_EQ(readsOf('B'), c.readsOfB) << c.lit << c.hasB;
        EXPECT_EQ(readsOf('D'), c.readsOfD) << c.lit << c.hasB;
        EXPECT_EQ(readsOf('S'), 1u) << c.lit << c.hasB;
        EXPECT_EQ(readsOf(0), 1u) << "the camera file";
        // Base picture, flashlight picture and camera file. A second read of the base picture for
        // the mask would already fail the counts above.
        EXPECT_EQ(reads.paths().size(), 3u) << c.lit << c.hasB;
        EXPECT_EQ(rendererState().mask.pixels.size(), std::size_t{kPictureWidth} * kPictureHeight);
        // The first pixel lies in the covered rows and the last one far below them, which tells a
        // mask of the base picture from one filled with a single value.
        EXPECT_EQ(rendererState().mask.pixels.front(), 0);
        EXPECT_EQ(rendererState().mask.pixels.back(), 255);
    }
}

TEST_F(LevelsAndViews, OnlyBothLightBitsLightALevelBelow256)
{
    struct Case {
        std::int32_t level;
        std::uint8_t bits;
        bool lit;
    };
    // The pair of bits is 0x30, and either half alone is not enough. 255 is the last number that
    // can be lit.
    const Case cases[] = {{3, 0x30, true}, {3, 0x20, false}, {3, 0x10, false}, {255, 0x30, true}, {256, 0x30, false}};
    for (const Case& c : cases) {
        Viewer fresh;
        fresh.levelNumbers = {c.level};
        // Level 256 has no entry to write, so this case only asks that the number is turned down.
        // The test with level 300 at the end of the file repeats the question with the whole table
        // filled.
        if (c.level < 256)
            fresh.scripts.progress.levels[static_cast<std::size_t>(c.level)] = c.bits;
        EXPECT_EQ(fresh.isLevelLit(), c.lit) << c.level << " " << int(c.bits);
    }
}

// The 3D passes need the base picture, the flashlight picture and the camera. With both pictures
// but no camera the view still counts as having a picture; with one picture missing it does not.
TEST_F(LevelsAndViews, AViewWithoutItsSecondPictureOrCameraTurnsThe3DPassesOff)
{
    struct Case {
        const char* letters;
        bool camera;
        bool picture;
    };
    // The order matters, as one viewer goes through the cases: the second sets
    // cameraViewHasPicture, and the third must clear it again.
    const Case cases[] = {{"D", true, false}, {"DS", false, true}, {"S", true, false}};
    for (const Case& c : cases) {
        kit::TempGameFolder folder;
        viewer.dataFolder = folder.path().string();
        const std::string base = "levels/2/view_03";
        for (const char* l = c.letters; *l; ++l)
            folder.write(base + *l, pictureFile(*l == 'D' ? kIndexD : kIndexS));
        if (c.camera)
            folder.write(base, kit::cameraFile(floorCamera()));
        // What an earlier view left with the renderer.
        rendererState().focalLength = 500.0f;
        // These values are not empty, so the checks below fail if entering merely skips the setup
        // and leaves the old geometry in place.
        rendererState().backgroundIndices = {0, 1, 2};
        rendererState().glassMask.pixels = {255};
        viewer.levelNumbers = {2};
        viewer.cameraNumbers = {3};
        viewer.enterCameraView();
        EXPECT_EQ(viewer.cameraViewHasPicture, c.picture) << c.letters << c.camera;
        EXPECT_FALSE(viewer.cameraViewReady) << c.letters << c.camera;
        EXPECT_EQ(rendererState().focalLength, 0.0f);
        EXPECT_TRUE(rendererState().backgroundIndices.empty());
        EXPECT_TRUE(rendererState().backgroundVertices.empty());
        EXPECT_TRUE(rendererState().mask.pixels.empty());
        EXPECT_TRUE(rendererState().glassMask.pixels.empty());
        // The scripts learn the camera number even when the view is not ready.
        EXPECT_EQ(viewer.scripts.cameraNumber, 3);
    }
}

TEST_F(LevelsAndViews, ALevelWithoutViewsIsEnteredAsCameraZeroWithoutPicture)
{
    // An empty folder is enough to be listed as a level, and it gives an empty view list.
    game.makeFolder("levels/9");
    selectLevel(9);
    ASSERT_TRUE(viewer.cameraNumbers.empty());
    // A number from an earlier view. It has to be replaced by 0, since no list entry exists to
    // take a number from.
    viewer.scripts.cameraNumber = 7;
    viewer.enterCameraView();
    EXPECT_EQ(viewer.scripts.cameraNumber, 0);
    EXPECT_FALSE(viewer.cameraViewHasPicture);
    EXPECT_FALSE(viewer.cameraViewReady);
    EXPECT_EQ(rendererState().picture.width, 0);
    EXPECT_EQ(rendererState().focalLength, 0.0f);
}

TEST_F(LevelsAndViews, EnteringAViewRefreshesTheWindowTitle)
{
    writeView(1, 0, "DBS");
    selectLevel(1);
    viewer.scripts.missingNatives = {5, 12};
    viewer.enterCameraView();
    // The count is the number of missing natives, two here, and not one of their numbers. It was
    // not set by hand, so entering the view must have refreshed it.
    EXPECT_EQ(viewer.windowTitleCount, 2u);
}

// Level 5 written under some of the names, each file with a lit colour of its own.
class LevelFileNames : public LevelFolder {
protected:
    // Replaces the hero list, so the one hero is also the current one and no second hero can
    // influence which file is tried.
    void setHero(const std::string& modelName)
    {
        Hero hero;
        hero.name = "Hero";
        hero.modelName = modelName;
        viewer.heroes = {hero};
        viewer.heroIndex = 0;
    }
};

// The names are tried in a fixed order: the current hero's model, then Harrowell01, then Mireva01.
// A file of any other name is found only through a hero of that model, which is why Mireva01 with
// nothing but Other01 in the folder reads no file.
TEST_F(LevelFileNames, TheCurrentHerosModelIsTriedFirstThenBothHeroes)
{
    struct Case {
        const char* hero; // empty: no current hero
        std::vector<std::string> files;
        std::string read; // empty: no file reads
    };
    const Case cases[] = {
        {"Mireva01", {"Harrowell01", "Mireva01"}, "Mireva01"},
        {"Harrowell01", {"Harrowell01", "Mireva01"}, "Harrowell01"},
        {"", {"Harrowell01", "Mireva01"}, "Harrowell01"},
        {"Mireva01", {"Harrowell01"}, "Harrowell01"},
        {"", {"Mireva01"}, "Mireva01"},
        {"Other01", {"Mireva01", "Other01", "Harrowell01"}, "Other01"},
        {"Other01", {"Mireva01"}, "Mireva01"},
        {"Mireva01", {"Other01"}, ""},
        {"", {}, ""},
    };
    const std::vector<std::string> names = {"Harrowell01", "Mireva01", "Other01"};
    for (const Case& c : cases) {
        kit::TempGameFolder folder;
        viewer.dataFolder = folder.path().string();
        for (const std::string& file : c.files) {
            kit::LevelWriter writer;
            // Marks start at 1, so Harrowell01, Mireva01 and Other01 carry 1, 2 and 3. The lit
            // ambient colour read back then tells which of the files was chosen.
            const auto mark = static_cast<std::uint8_t>(
                1 + (std::find(names.begin(), names.end(), file) - names.begin()));
            writer.setAmbient({mark, mark, mark}, {0, 0, 0});
            folder.write("levels/5/" + file, writer.file());
        }
        if (*c.hero)
            setHero(c.hero);
        else
            viewer.heroes.clear();
        viewer.levelNumbers = {5};
        viewer.levelIndex = 0;
        // Trigger state of an earlier level. It refers to zones by index, so it has to go on each
        // reload, also on one that reads no file.
        viewer.triggerProbe.valid = true;
        viewer.zonesInside = {true};
        viewer.activeZones = {0};
        viewer.actionZone = 0;
        viewer.reloadLevel();

        const std::string what = std::string("hero '") + c.hero + "'";
        EXPECT_EQ(viewer.levelLoaded, !c.read.empty()) << what;
        if (!c.read.empty()) {
            const auto mark = 1 + (std::find(names.begin(), names.end(), c.read) - names.begin());
            EXPECT_EQ(viewer.level.litAmbient[0], mark) << what;
            EXPECT_EQ(viewer.scripts.level(), &viewer.level) << what;
        } else {
            // After a failed read neither the data of a level from an earlier case nor the
            // scripts' pointer to it may remain.
            EXPECT_EQ(viewer.level, LevelData{}) << what;
            EXPECT_EQ(viewer.scripts.level(), nullptr) << what;
        }
        // The number is handed to the scripts whether or not a file was read.
        EXPECT_EQ(viewer.scripts.levelNumber, 5);
        EXPECT_FALSE(viewer.triggerProbe.valid);
        EXPECT_TRUE(viewer.zonesInside.empty());
        EXPECT_TRUE(viewer.activeZones.empty());
        EXPECT_EQ(viewer.actionZone, -1);
    }
}

TEST_F(LevelFileNames, ACreatureStartsWithItsKindsLife)
{
    kit::LevelWriter writer;
    std::vector<kit::FileActor> actors(4);
    actors[0].kind = 3;  // a kind with a row
    actors[1].kind = 4;  // a kind whose row is empty
    actors[2].kind = 16; // no kind
    actors[3].kind = -1;
    writer.addActors(actors);
    writeLevel(5, "Harrowell01", writer);
    // A row counts as filled by its name. Kind 4 has a life value of 55 but no name, so its
    // creature gets -1, just like the kinds 16 and -1 that lie outside the table.
    viewer.actorKinds[3].name = "crawler";
    viewer.actorKinds[3].values[1] = 77;
    viewer.actorKinds[4].values[1] = 55;
    viewer.levelNumbers = {5};
    // The kinds must be set before this call, as the lives are handed out while the level is read.
    // With no heroes in the list, Harrowell01 is the first name tried.
    viewer.reloadLevel();
    ASSERT_TRUE(viewer.levelLoaded);
    ASSERT_EQ(viewer.level.actors.size(), 4u);
    EXPECT_EQ(viewer.level.actors[0].life, 77);
    EXPECT_EQ(viewer.level.actors[1].life, -1);
    EXPECT_EQ(viewer.level.actors[2].life, -1);
    EXPECT_EQ(viewer.level.actors[3].life, -1);
}

// Two levels: 1, whose level-change script appends 1, and 2, whose enter script appends 3 and
// whose entry point for heroes from level 1 appends 2 and looks through camera 3.
class LevelChange : public LevelFolder {
protected:
    void SetUp() override
    {
        kit::LevelWriter first;
        // The second argument is the script run on leaving; level 2 below uses the first one, the
        // script run on entering.
        first.setScripts(0, static_cast<std::int32_t>(first.addScript(appendDigitCode(1))), 0);
        kit::FileActor creature;
        creature.progressSlot = 12;
        creature.startMode = 1;
        first.addActors({creature});
        kit::FileObject thing;
        thing.flags = 0x3; // a progress slot, shown
        thing.progressSlot = 40;
        first.addObjects({thing});
        writeLevel(1, "Harrowell01", first);
        writeView(1, 0);

        kit::LevelWriter second;
        const auto enter = static_cast<std::int32_t>(second.addScript(appendDigitCode(3)));
        const auto arrival = static_cast<std::int32_t>(second.addScript(appendDigitCode(2)));
        second.setScripts(enter, 0, 0);
        // Listed first and far away, so that simply taking the first entry point would put the
        // hero at (500, 500) and look through camera 0.
        kit::FileEntryPoint elsewhere;
        elsewhere.id = 7;
        elsewhere.camera = 0;
        elsewhere.position = {500.0f, 500.0f, 0.0f};
        kit::FileEntryPoint fromFirst;
        // Matches the number of the level the hero comes from, which is how the entry point is
        // chosen.
        fromFirst.id = 1;
        fromFirst.camera = 3;
        // The height of 30 is above the floor at -8, so the tests can see whether the hero is
        // dropped onto it.
        fromFirst.position = {120.0f, -40.0f, 30.0f};
        fromFirst.heading = 1.25f;
        fromFirst.arrivalScript = arrival;
        second.addEntryPoints({elsewhere, fromFirst});
        // Shares progress slot 40 with the object of level 1, so what level 1 stores decides
        // whether this one is shown.
        kit::FileObject other = thing;
        other.flags = 0x1; // same slot, not shown in the file
        second.addObjects({other});
        second.addCollisionGrid(flatGrid(-8.0f));
        writeLevel(2, "Harrowell01", second);
        writeView(2, 0);
        writeView(2, 3);

        // Comes after all the writes, because selectLevel lists the folder. Level 1 is read but
        // not entered through enterLevel, so startEntryId is still -1 when a test begins.
        selectLevel(1);
        viewer.reloadLevel();
        ASSERT_TRUE(viewer.levelLoaded);
    }
};

TEST_F(LevelChange, TheOldLevelsScriptRunsBeforeTheNewLevelsEnterAndArrivalScripts)
{
    // The digits give the order: 1 from the old level, then 1 x 10 + 3 = 13 on entering, then 13 x
    // 10 + 2 = 132 on arrival. The leaving script has finished by the time changeLevel returns;
    // the other two wait for the next update. The shared integer has to survive the change for
    // this to work.
    ASSERT_TRUE(viewer.changeLevel(2));
    EXPECT_EQ(sharedInt0(viewer), 1) << "the level-change script ran at once";
    viewer.scripts.update(16.0f);
    EXPECT_EQ(sharedInt0(viewer), 132) << "then the enter script, then the arrival script";
}

TEST_F(LevelChange, TheNewLevelIsEnteredAtTheEntryForTheOldLevelThroughItsCamera)
{
    // A life set after the file was read, so finding 33 in the progress proves that the running
    // state was stored and not the file's.
    viewer.level.actors[0].life = 33;
    viewer.level.objects[0].shown = true;
    ASSERT_TRUE(viewer.changeLevel(2));
    EXPECT_EQ(viewer.currentLevelNumber(), 2);
    EXPECT_EQ(viewer.startEntryId, 1);
    EXPECT_EQ(viewer.cameraNumbers, (std::vector<std::int32_t>{0, 3}));
    // Camera 3 is second in the list {0, 3}, so the entry's camera number has to be looked up and
    // not used as an index.
    EXPECT_EQ(viewer.cameraIndex, 1u);
    EXPECT_EQ(viewer.scripts.cameraNumber, 3);
    EXPECT_TRUE(viewer.cameraViewReady);
    EXPECT_TRUE(viewer.heroPlaced);
    EXPECT_FALSE(viewer.triggerProbe.valid);
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{120.0f, -40.0f, -8.0f})) << "dropped to the floor";
    EXPECT_EQ(viewer.heroState.heading, 1.25f);
    // The flag value comes from the face that flatGrid writes, which shows that the hero stands on
    // that face.
    EXPECT_EQ(viewer.heroState.floorFlags, 2);
    EXPECT_EQ(viewer.scripts.progress.levels[2] & kLevelVisited, kLevelVisited);
    // The old level's creature and object were stored; the new level's object shares the slot
    // and takes the stored state.
    EXPECT_EQ(viewer.scripts.progress.actors[12].packedState >> 9 & 0x3FF, 33u);
    EXPECT_EQ(viewer.scripts.progress.objects[40], 3);
    ASSERT_EQ(viewer.level.objects.size(), 1u);
    // The file of level 2 has this object hidden. It is shown only because the state of level 1
    // was stored before level 2 was read and then applied to it.
    EXPECT_TRUE(viewer.level.objects[0].shown);
}

TEST_F(LevelChange, ALevelChangeEndsTheScriptsHoldOnTheHeroAndTheFades)
{
    // Gives the fields a value other than their resting one, so that an untouched field is
    // noticed. The two animation flags rest at true, hence the false here.
    viewer.radio.running = true;
    viewer.radio.continuationEntry = 4;
    viewer.radio.waitSlots[3].commandType = 2;
    viewer.scriptControl = true;
    viewer.holdPosition = true;
    viewer.walkPathActive = true;
    viewer.scriptAnimationOnFloor = false;
    viewer.scriptAnimationFlag = false;
    viewer.forcedInput = 5;
    viewer.scriptAnimation = 3;
    viewer.targetPoint = 2;
    viewer.turn.active = true;
    viewer.fade.active = true;
    viewer.stayFaded = true;
    viewer.examinedObject = 4;
    viewer.voiceHandle = 9;
    viewer.scripts.caption = "kept";
    ASSERT_TRUE(viewer.changeLevel(2));
    EXPECT_FALSE(viewer.radio.running);
    EXPECT_EQ(viewer.radio.continuationEntry, -1);
    // Compared with a fresh slot as a whole, so a field that was left over would be found too.
    EXPECT_EQ(viewer.radio.waitSlots[3], SceneWaitSlot{});
    EXPECT_FALSE(viewer.scriptControl);
    EXPECT_FALSE(viewer.holdPosition);
    EXPECT_FALSE(viewer.walkPathActive);
    EXPECT_TRUE(viewer.scriptAnimationOnFloor);
    EXPECT_TRUE(viewer.scriptAnimationFlag);
    EXPECT_EQ(viewer.forcedInput, 0u);
    EXPECT_EQ(viewer.scriptAnimation, -1);
    EXPECT_EQ(viewer.targetPoint, -1);
    EXPECT_FALSE(viewer.turn.active);
    EXPECT_FALSE(viewer.fade.active);
    EXPECT_FALSE(viewer.stayFaded);
    EXPECT_EQ(viewer.examinedObject, -1);
    // Only the reset of the hero's control as a whole forgets the voice and the caption.
    EXPECT_EQ(viewer.voiceHandle, 9);
    EXPECT_EQ(viewer.scripts.caption, "kept");
}

TEST_F(LevelChange, ANumberThatIsNoLevelIsRefusedBeforeAnythingRunsOrIsStored)
{
    // If the creature were stored, this life would change the progress, so the comparison below
    // can notice it.
    viewer.level.actors[0].life = 33;
    const ProgressState before = viewer.scripts.progress;
    const LevelData level = viewer.level;
    viewer.scriptControl = true;
    // Only 1 and 2 exist. 3 is the next free number, while -1, 256 and 0 lie at or beyond the ends
    // of the range that has progress entries. The current level is still 1 after each refusal, so
    // the four can share one loop.
    for (const std::int32_t number : {3, -1, 256, 0}) {
        EXPECT_FALSE(viewer.changeLevel(number)) << number;
        // No context is running, so the leaving script was not even started. The number must
        // therefore be checked before the first side effect of a change.
        EXPECT_EQ(viewer.scripts.runningContextCount(), 0u) << number;
        EXPECT_EQ(sharedInt0(viewer), 0) << number;
        EXPECT_EQ(viewer.scripts.progress, before) << number;
        EXPECT_EQ(viewer.level, level) << number;
        EXPECT_EQ(viewer.currentLevelNumber(), 1) << number;
        EXPECT_EQ(viewer.startEntryId, -1) << number;
        EXPECT_TRUE(viewer.scriptControl) << number;
    }
}

TEST(StepLevel, TheIndexMovesWithWrapAroundAndTheFirstCameraIsChosen)
{
    struct Case {
        std::size_t count;
        std::size_t index;
        std::int64_t delta;
        std::size_t result;
    };
    // The result is index plus delta modulo the count, brought back to zero or above. 1 - 4 = -3
    // gives 0 of 3, and 2 - 1000001 = -999999 leaves -3 of 4, which becomes 1. A plain remainder
    // in C++ would stay negative there.
    const Case cases[] = {
        {3, 0, -1, 2}, {3, 2, 1, 0},  {3, 1, 0, 1},       {3, 1, -4, 0},
        {3, 0, 7, 1},  {1, 0, -1, 0}, {4, 2, -1000001, 1}, {3, 5, 1, 0}, // an index past the list counts modulo
    };
    for (const Case& c : cases) {
        Viewer viewer;
        // Numbers from 10 up, so that a level number cannot be mistaken for an index.
        for (std::size_t i = 0; i < c.count; ++i)
            viewer.levelNumbers.push_back(static_cast<std::int32_t>(10 + i));
        viewer.levelIndex = c.index;
        // A list from the level before, with its second view chosen. Both have to be replaced, or
        // the index could point past the new list.
        viewer.cameraNumbers = {4, 5};
        viewer.cameraIndex = 1;
        viewer.stepLevel(c.delta);
        EXPECT_EQ(viewer.levelIndex, c.result) << c.count << " " << c.index << " " << c.delta;
        EXPECT_TRUE(viewer.cameraNumbers.empty()) << "no such folders";
        EXPECT_EQ(viewer.cameraIndex, 0u);
    }
}

// With no levels there is nothing to take a remainder by, so the step has to stop before the
// division. The camera list stays as well, unlike in a step that does move.
TEST(StepLevel, AnEmptyListChangesNothing)
{
    Viewer viewer;
    viewer.levelIndex = 0;
    viewer.cameraNumbers = {4};
    viewer.cameraIndex = 0;
    viewer.stepLevel(-1);
    viewer.stepLevel(1);
    EXPECT_EQ(viewer.levelIndex, 0u);
    EXPECT_EQ(viewer.cameraNumbers, (std::vector<std::int32_t>{4}));
}

TEST_F(LevelsAndViews, SteppingBackFromTheFirstLevelSelectsTheLastWithItsViews)
{
    // Sorted as text, 10 would come before 2 and the step back from 2 would reach 10. Landing on
    // 31 needs the levels in order of number.
    for (const std::int32_t level : {2, 10, 31})
        game.makeFolder("levels/" + std::to_string(level));
    // Written in falling order but expected as {1, 4}, so the views are sorted by number too.
    writeView(31, 4);
    writeView(31, 1);
    selectLevel(2);
    viewer.stepLevel(-1);
    EXPECT_EQ(viewer.currentLevelNumber(), 31);
    EXPECT_EQ(viewer.cameraNumbers, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(viewer.currentCameraNumber(), 1);
}

TEST(TurnHeroToward, TheTurnTakesTheShortWayRound)
{
    constexpr float kPi = std::numbers::pi_v<float>;
    struct Case {
        float heading;
        std::array<float, 2> point; // relative to the hero at (10, 20)
        bool turnAway;
        float change;
    };
    // The direction toward an offset (dx, dy) is atan2(-dx, dy).
    const Case cases[] = {
        {3.0f, {-std::sin(-3.0f), std::cos(-3.0f)}, false, -3.0f + 2.0f * kPi - 3.0f}, // about +0.283
        {0.0f, {0.0f, 5.0f}, false, 0.0f},
        {0.0f, {-5.0f, 0.0f}, false, kPi / 2},
        {0.0f, {-5.0f, 0.0f}, true, -kPi / 2},
        {-3.0f, {-std::sin(3.0f), std::cos(3.0f)}, false, 6.0f - 2.0f * kPi}, // about -0.283
        {-3.0f, {-std::sin(3.0f), std::cos(3.0f)}, true, 6.0f - kPi},      // away: the other way round
    };
    for (const Case& c : cases) {
        Viewer viewer;
        // The target is waypoint 1, with an empty one before it, so an index that is off by one
        // would aim at the wrong place. The offsets are moved by the hero's position because the
        // direction is relative to the hero.
        viewer.level.waypoints = {{}, {10.0f + c.point[0], 20.0f + c.point[1], 0.0f, 0.0f}};
        viewer.heroState.position = {10.0f, 20.0f, 0.0f};
        viewer.heroState.heading = c.heading;
        viewer.turnHeroToward(1, 500.0f, c.turnAway);
        EXPECT_TRUE(viewer.turn.active);
        EXPECT_EQ(viewer.turn.startHeading, c.heading);
        // The change is compared and not the target itself, which may lie beyond pi: from 3.0 it
        // comes to about 3.283.
        EXPECT_NEAR(viewer.turn.targetHeading - c.heading, c.change, 1e-4f) << c.heading;
        EXPECT_LE(std::fabs(viewer.turn.targetHeading - c.heading), kPi + 1e-5f);
        EXPECT_EQ(viewer.turn.durationMs, 500.0f);
        EXPECT_EQ(viewer.turn.elapsedMs, 0.0f);
        EXPECT_EQ(viewer.heroState.heading, c.heading) << "a timed turn starts from the heading";
    }
}

TEST(TurnHeroToward, AShortTurnIsMadeAtOnceAndAPointOutsideTheListIsIgnored)
{
    Viewer viewer;
    viewer.level.waypoints = {{-5.0f, 0.0f, 0.0f, 0.0f}};
    // Half a millisecond is short enough to set the heading at once, yet the turn still counts as
    // active. With a duration of 0 below, the heading is set and no turn remains.
    viewer.turnHeroToward(0, 0.5f, false);
    EXPECT_TRUE(viewer.turn.active);
    EXPECT_NEAR(viewer.heroState.heading, std::numbers::pi_v<float> / 2, 1e-6f);
    // The hero already faces the point, so turning away is exactly half a turn. It ends at -pi / 2
    // and not at 3 pi / 2, the same direction written differently.
    viewer.turnHeroToward(0, 0.0f, true);
    EXPECT_FALSE(viewer.turn.active);
    EXPECT_NEAR(viewer.heroState.heading, -std::numbers::pi_v<float> / 2, 1e-6f);

    const TimedTurn before = viewer.turn;
    const float heading = viewer.heroState.heading;
    // Before the list, one past its only entry, and far beyond. The turn is inactive at this
    // point, so one started by mistake would be seen.
    for (const std::int32_t point : {-1, 1, 1000}) {
        viewer.turnHeroToward(point, 300.0f, false);
        EXPECT_EQ(viewer.turn.active, before.active);
        EXPECT_EQ(viewer.turn.durationMs, before.durationMs);
        EXPECT_EQ(viewer.heroState.heading, heading);
    }
}

TEST_F(LevelsAndViews, ResettingFadesClearsTheRenderersFadesBandsAndShake)
{
    // Viewer and renderer hold separate copies of bars, fades and shake. Both are filled here,
    // because a reset of the viewer's side alone would leave the last drawn values on the screen.
    viewer.fade.active = true;
    viewer.stayFaded = true;
    viewer.shake = {10, 25.0f};
    viewer.cinemaBars = true;
    viewer.barsHeight = 40;
    viewer.walkPathActive = true;
    viewer.examinedObject = 3;
    rendererState().cinemaBars = 40.0f;
    rendererState().blackFade = 1.0f;
    rendererState().whiteFade = 0.5f;
    rendererState().shakeX = 4.0f;
    rendererState().shakeY = -3.0f;
    viewer.resetFades();
    EXPECT_FALSE(viewer.fade.active);
    EXPECT_FALSE(viewer.stayFaded);
    EXPECT_EQ(viewer.shake.remainingMs, 0.0f);
    EXPECT_FALSE(viewer.cinemaBars);
    EXPECT_EQ(viewer.barsHeight, 0);
    // The scripted walk and the examined object end together with the fades, although they are not
    // drawn effects.
    EXPECT_FALSE(viewer.walkPathActive);
    EXPECT_EQ(viewer.examinedObject, -1);
    EXPECT_EQ(rendererState().cinemaBars, 0.0f);
    EXPECT_EQ(rendererState().blackFade, 0.0f);
    EXPECT_EQ(rendererState().whiteFade, 0.0f);
    EXPECT_EQ(rendererState().shakeX, 0.0f);
    EXPECT_EQ(rendererState().shakeY, 0.0f);
}

TEST(ResetHeroControl, EndsTheScriptsHoldAndForgetsTheVoiceAndCaption)
{
    Viewer viewer;
    viewer.radio.running = true;
    viewer.scriptControl = true;
    viewer.scriptAnimation = 2;
    viewer.scriptAnimationOnFloor = false;
    viewer.turn.active = true;
    viewer.voiceHandle = 5;
    viewer.scripts.caption = "a caption";
    // Set only to show that it survives. A level change clears the fades but keeps voice and
    // caption; this reset does the opposite.
    viewer.fade.active = true;
    viewer.resetHeroControl();
    EXPECT_FALSE(viewer.radio.running);
    EXPECT_FALSE(viewer.scriptControl);
    EXPECT_EQ(viewer.scriptAnimation, -1);
    EXPECT_TRUE(viewer.scriptAnimationOnFloor);
    EXPECT_FALSE(viewer.turn.active);
    EXPECT_EQ(viewer.voiceHandle, -1);
    EXPECT_TRUE(viewer.scripts.caption.empty());
    EXPECT_TRUE(viewer.fade.active) << "fades have their own reset";
}

// One level with a view, a floor at -5 and, as the test says, entry points.
class HeroPlacement : public LevelFolder {
protected:
    // Adds the floor to the writer and then writes the file, so a test puts its scripts and entry
    // points in before calling this. The writer is changed and should not be passed twice.
    void enter(kit::LevelWriter& writer, bool keepCamera = false)
    {
        writer.addCollisionGrid(flatGrid(-5.0f));
        writeLevel(6, "Harrowell01", writer);
        writeView(6, 0);
        writeView(6, 2);
        selectLevel(6);
        // The view has to be ready before enterLevel, which may need a picture point to place the
        // hero. The level has to be read before it too, for the entry points and the floor.
        viewer.enterCameraView();
        viewer.reloadLevel();
        viewer.enterLevel(keepCamera);
    }
};

TEST_F(HeroPlacement, WithoutAnEntryPointTheHeroStandsUnderTheFirstPicturePointWithAFloor)
{
    // The camera looks level, so the middle of the picture shows no floor; 0.7 x 480 does, at a
    // depth of 100 x 640 / 96.
    kit::LevelWriter writer;
    // A picture point has no direction of its own, so this value must come through unchanged.
    viewer.heroState.heading = 0.75f;
    enter(writer);
    EXPECT_TRUE(viewer.heroPlaced);
    EXPECT_NEAR(viewer.heroState.position[0], 0.0f, 1e-3f);
    // Row 336 is 96 below the middle, so the depth is 100 x 640 / 96, about 666.7. That uses the
    // camera's own floor, 100 below it. Measured to the grid's floor at -5 it would be 700; the
    // grid only sets the height the hero ends at.
    EXPECT_NEAR(viewer.heroState.position[1], 100.0f * 640.0f / 96.0f, 1e-2f);
    EXPECT_EQ(viewer.heroState.position[2], -5.0f);
    EXPECT_EQ(viewer.heroState.heading, 0.75f) << "a picture point keeps the heading";
    EXPECT_EQ(viewer.scripts.progress.levels[6] & kLevelVisited, kLevelVisited);
}

TEST_F(HeroPlacement, AnEntryThatIsNotANumberCountsAsNone)
{
    // The hero goes to the first picture point with a floor, as without an entry, and neither
    // the entry's camera nor its scripts are taken.
    kit::LevelWriter writer;
    const auto enterScript = static_cast<std::int32_t>(writer.addScript(appendDigitCode(3)));
    writer.setScripts(enterScript, 0, 0);
    kit::FileEntryPoint entry;
    entry.camera = 2;
    entry.defaultTag = 100;
    // One bad coordinate is enough. With the same camera and tag but finite numbers, the entry is
    // taken in the test about keeping the camera, so it is the position that rules it out here.
    entry.position = {1.0f, std::numeric_limits<float>::quiet_NaN(), 50.0f};
    writer.addEntryPoints({entry});
    enter(writer);
    EXPECT_TRUE(viewer.heroPlaced);
    EXPECT_NEAR(viewer.heroState.position[1], 100.0f * 640.0f / 96.0f, 1e-2f);
    EXPECT_EQ(viewer.cameraIndex, 0u);
    viewer.scripts.update(1.0f);
    // The level's own enter script stays out as well when no usable entry is found, so the integer
    // is still 0 after an update.
    EXPECT_EQ(sharedInt0(viewer), 0);
}

TEST_F(HeroPlacement, APlacementThatIsNotFiniteLeavesTheHeroWhereItWas)
{
    kit::LevelWriter writer;
    enter(writer);
    // Finite values that none of the refused placements contain, so that a partial write of
    // position or heading would be seen.
    viewer.heroState.position = {1.0f, 2.0f, 3.0f};
    viewer.heroState.heading = 0.5f;
    viewer.heroPlaced = false;
    viewer.triggerProbe.valid = true;
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Each case has exactly one bad value, going through x, y, z and the heading, so no check can
    // hide behind another.
    for (const auto& [place, heading] : {std::pair{std::array<float, 3>{kNan, 0.0f, 0.0f}, 0.0f},
                                         std::pair{std::array<float, 3>{0.0f, -kInfinity, 0.0f}, 0.0f},
                                         std::pair{std::array<float, 3>{0.0f, 0.0f, kInfinity}, 0.0f},
                                         std::pair{std::array<float, 3>{0.0f, 0.0f, 0.0f}, kNan}}) {
        EXPECT_FALSE(viewer.placeHero(place, heading));
        EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(viewer.heroState.heading, 0.5f);
        EXPECT_FALSE(viewer.heroPlaced);
        // A refused placement leaves the trigger probe valid, as the hero has not moved. One that
        // is taken, below, must invalidate it.
        EXPECT_TRUE(viewer.triggerProbe.valid);
    }
    // A placement that is taken stands the hero on the floor.
    EXPECT_TRUE(viewer.placeHero({10.0f, 20.0f, 300.0f}, -2.0f));
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{10.0f, 20.0f, -5.0f}));
    EXPECT_EQ(viewer.heroState.heading, -2.0f);
    EXPECT_TRUE(viewer.heroPlaced);
    EXPECT_FALSE(viewer.triggerProbe.valid);
}

TEST_F(HeroPlacement, APicturePointNeedsAReadyViewAndAFloorInIt)
{
    // The constructor only prepares folders, so at this point there is no camera to send a ray
    // through.
    EXPECT_FALSE(viewer.placeHeroAtScreenPoint(320.0f, 400.0f)) << "no view entered";
    kit::LevelWriter writer;
    enter(writer);
    viewer.heroPlaced = false;
    viewer.triggerProbe.valid = true;
    // Row 240 is the horizon of a camera that looks level, and row 100 is above it, so neither ray
    // ever comes down to the floor.
    EXPECT_FALSE(viewer.placeHeroAtScreenPoint(320.0f, 240.0f));
    EXPECT_FALSE(viewer.placeHeroAtScreenPoint(320.0f, 100.0f));
    EXPECT_FALSE(viewer.heroPlaced);
    EXPECT_TRUE(viewer.triggerProbe.valid);
    // Row 400 is 160 below the middle: depth 100 x 640 / 160 = 400. Column 480 is 160 to the
    // right, which at that depth is 160 x 400 / 640 = 100.
    EXPECT_TRUE(viewer.placeHeroAtScreenPoint(480.0f, 400.0f));
    EXPECT_TRUE(viewer.heroPlaced);
    EXPECT_FALSE(viewer.triggerProbe.valid);
    EXPECT_NEAR(viewer.heroState.position[0], 100.0f, 1e-3f);
    EXPECT_NEAR(viewer.heroState.position[1], 400.0f, 1e-3f);
}

TEST_F(HeroPlacement, KeepingTheCameraStartsOnlyTheEnterScript)
{
    kit::LevelWriter writer;
    const auto enterScript = static_cast<std::int32_t>(writer.addScript(appendDigitCode(3)));
    writer.setScripts(enterScript, 0, 0);
    kit::FileEntryPoint entry;
    entry.camera = 2;
    entry.defaultTag = 100;
    entry.position = {1.0f, 2.0f, 50.0f};
    entry.arrivalScript = static_cast<std::int32_t>(writer.addScript(appendDigitCode(2)));
    writer.addEntryPoints({entry});
    // The entry still gives the hero's place, but its camera 2 and its arrival script are left
    // out.
    enter(writer, true);
    EXPECT_TRUE(viewer.heroPlaced);
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{1.0f, 2.0f, -5.0f}));
    EXPECT_EQ(viewer.cameraIndex, 0u);
    viewer.scripts.update(1.0f);
    EXPECT_EQ(sharedInt0(viewer), 3);

    // Entering again without keeping the camera runs both scripts: 3 x 10 + 3 = 33, then 33 x 10 +
    // 2 = 332. It also switches to view 2.
    viewer.enterLevel(false);
    EXPECT_EQ(viewer.currentCameraNumber(), 2);
    EXPECT_EQ(viewer.scripts.cameraNumber, 2);
    viewer.scripts.update(1.0f);
    EXPECT_EQ(sharedInt0(viewer), 332);
}

TEST_F(LevelsAndViews, ALevelNumberOf256OrMoreIsNeverLitNorMarkedVisited)
{
    writeView(300, 0, "DBS");
    kit::LevelWriter writer;
    writeLevel(300, "Harrowell01", writer);
    selectLevel(300);
    // Fills the whole table, so a number cut down to a byte would be noticed: 300 - 256 = 44, and
    // entry 44 would say lit. The view has a lights-on picture, which would then be shown in place
    // of the lights-off one.
    viewer.scripts.progress.levels.fill(0xFF);
    const ProgressState before = viewer.scripts.progress;
    viewer.enterCameraView();
    EXPECT_FALSE(viewer.viewLit);
    EXPECT_EQ(rendererState().picture.basePixels, viewPixels(kIndexD));
    viewer.reloadLevel();
    viewer.enterLevel(false);
    EXPECT_EQ(viewer.scripts.progress, before);
}

} // namespace
} // namespace duskward::leveltest
