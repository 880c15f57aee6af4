// What the level scripts' world operations (`ViewerWorld`) and the scene commands (`ViewerRadio`)
// do to the `Viewer`, on a room read from a game folder: the hero's facing and hand, the state
// words, the camera, the walks, the level's characters, creatures, objects, emitters and parts,
// and indices that name nothing.
#include "world_frame_fixture.h"

#include "kit/scene_writer.h"
#include "render/renderer_state.h"
#include "world/hero_movement.h"
#include "world/viewer_radio.h"
#include "world/viewer_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace duskward::worldtest {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// NaN compares unequal to everything, itself included, so an expectation of plain equality also
// proves that no NaN came out of a calculation.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The room's waypoints. The hero enters at (0, 100, 0) facing +y.
enum Waypoint : std::int32_t {
    // The values are indices into the waypoint list that `SetUp` fills, so an enumerator can be
    // passed wherever an operation takes a point number.
    kAtEntry = 0,     // (0, 100, 0)
    kAhead = 1,       // (0, 300, 0), heading 0.5
    kLeft = 2,        // (-200, 100, 0): a quarter turn to the hero's left
    kBehind = 3,      // (0, -100, 0)
    kFar = 4,         // (0, 500, 0)
    kOffTheFloor = 5, // (0, 2000, 50): beyond the room's floor
    kNotANumber = 6,  // (NaN, 0, 0)
    kRaised = 7,      // (300, 400, 50), heading 1: 50 above the floor
    // One past the last waypoint, and so also the smallest positive index that names none. The
    // tests pass it as the bad index next to -1.
    kWaypointCount = 8,
};

// The room's floor: one face with a tag, over -800 .. 800.
constexpr std::int32_t kFloorTag = 7;
// The path walk test first puts 0x40 into the hero's floor flags, so finding 0x22 there shows that
// the floor was looked up and not left over.
constexpr std::uint8_t kFloorFlags = 0x22;

// The level's lists hold two of each: the first scene character is shown, the second hidden; the
// first creature is out of play, the second in play; two objects, effect emitters (the second
// emits without end), animated lights and path nodes.
constexpr std::int32_t kTwo = 2;

// A flat grid at height 0 whose first face carries a tag and flags. A test can then tell a floor
// that was looked up (tag 7, flags 0x22) from no floor (tag -1, flags 0) and from a mark it set
// itself, such as tag 99.
kit::FileCollisionGrid taggedFloor()
{
    kit::FileCollisionGrid grid = leveltest::flatGrid(0.0f);
    grid.faces[0].id = 0;
    grid.faces[0].flags = kFloorFlags;
    grid.faceIds = {{1, kFloorTag}};
    return grid;
}

// Puts a level with a few of each thing into the game folder, enters it as a room, and gives each
// test two ways to act on the one `viewer`. A test sets fields of the viewer to marks, calls an
// operation of `world` or `radio`, and reads the fields back. Nothing moves on by itself between
// the calls: walks, turns and animations are started but carried on only by `updateWorld`, so many
// tests write the field that shows an arrival or an end by hand.
class ViewerInterfaces : public WorldFrame {
protected:
    // The level's files, the grid and the hero's hands must be in place before `enterRoom`, since
    // the viewer's lists are built from them there. The assertions at the end check the sizes of
    // those lists, because the tests index them without looking.
    void SetUp() override
    {
        std::vector<kit::FileWaypoint> points(kWaypointCount);
        // Writes through a reference into `points`, so the vector must keep its size while the
        // waypoints are filled in. It is handed to the writer only after the last of them.
        const auto at = [&points](Waypoint p, float x, float y, float z, float heading = 0.0f) {
            points[p].position = {x, y, z};
            points[p].heading = heading;
        };
        at(kAtEntry, 0.0f, 100.0f, 0.0f);
        at(kAhead, 0.0f, 300.0f, 0.0f, 0.5f);
        at(kLeft, -200.0f, 100.0f, 0.0f);
        at(kBehind, 0.0f, -100.0f, 0.0f);
        at(kFar, 0.0f, 500.0f, 0.0f);
        at(kOffTheFloor, 0.0f, 2000.0f, 50.0f);
        // A waypoint that exists but has no usable place: its index passes a range check, so the
        // code behind the check has to cope with the NaN itself.
        at(kNotANumber, kNaN, 0.0f, 0.0f);
        // Lies 50 above the floor to show which placements look for the floor: the hero and a
        // scene character end at height 0, while a creature keeps 50.
        at(kRaised, 300.0f, 400.0f, 50.0f, 1.0f);
        writer.addWaypoints(points);

        kit::FileSceneCharacter shown;
        shown.position = {100.0f, 200.0f, 0.0f};
        shown.flags = 1;
        kit::FileSceneCharacter hidden;
        writer.addSceneCharacters({shown, hidden});
        kit::FileActor off;
        off.position = {10.0f, 20.0f, 0.0f};
        kit::FileActor inPlay;
        inPlay.startMode = 1;
        writer.addActors({off, inPlay});
        kit::FileObject object;
        object.flags = 0x6;
        writer.addObjects({object, object});
        kit::FileEffectEmitter endless;
        // The flag is what makes an emitter start in state -1 when the room is entered. The plain
        // one before it starts in state 0, as the assertion on `emitterStates` below expects.
        endless.flags = 1;
        writer.addEffectEmitters({kit::FileEffectEmitter{}, endless});
        writer.addAnimatedLights({kit::FileAnimatedLight{}, kit::FileAnimatedLight{}});
        writer.addPathNodes({{{10.0f, 20.0f, 30.0f}, {}}, {{40.0f, 50.0f, 60.0f}, {}}});
        room.grid = taggedFloor();
        // The two pictures and the view file of a second camera, number 1. With it the level lists
        // the cameras 0 and 1, so a scene has another one to change to.
        game.write("levels/1/view_01D", leveltest::pictureFile(leveltest::kIndexD));
        game.write("levels/1/view_01S", leveltest::pictureFile(leveltest::kIndexS));
        game.write("levels/1/view_01", kit::cameraFile(leveltest::floorCamera()));

        Hero hero = testHero();
        // The digit at the end of each name is the hand's pose, and it matches the variant's index
        // here: variant 1 is "hand1", the one that can switch the flashlight.
        for (const char* name : {"lefthand/harrowell/hand0", "lefthand/harrowell/hand1", "lefthand/harrowell/hand2"}) {
            ModelVariant hand;
            hand.name = name;
            hero.handVariants.push_back(hand);
        }
        enterRoom(hero);
        ASSERT_EQ(viewer.level.waypoints.size(), std::size_t{kWaypointCount});
        ASSERT_EQ(viewer.level.sceneCharacters.size(), std::size_t{kTwo});
        ASSERT_EQ(viewer.level.actors.size(), std::size_t{kTwo});
        ASSERT_EQ(viewer.level.objects.size(), std::size_t{kTwo});
        ASSERT_EQ(viewer.emitterStates, (std::vector<std::int32_t>{0, -1}));
        ASSERT_EQ(viewer.level.animatedLights.size(), std::size_t{kTwo});
        ASSERT_EQ(viewer.level.pathNodes.size(), std::size_t{kTwo});
        ASSERT_EQ(viewer.cameraNumbers, (std::vector<std::int32_t>{0, 1}));
    }

    // Gives the first hero whatever `heroIndex` says, so it can still be used after `dropHero()`.
    Hero& hero() { return viewer.heroes[0]; }
    // Leaves the viewer without a current hero.
    void dropHero() { viewer.heroIndex = viewer.heroes.size(); }

    // Both act on the same viewer, so what one sets the other can report: an animation started
    // through `world` is seen by `radio.isHeroAnimating()`.
    ViewerWorld world{viewer};
    ViewerRadio radio{viewer};
};

// The hero's facing and its questions -----------------------------------------------------------

TEST_F(ViewerInterfaces, TheFacingIsTheHeadingInWholeCompassDegrees)
{
    // The compass is the heading in degrees plus 90, rounded and brought into 0 .. 359. A heading
    // of 0 gives 90, -pi gives -180 + 90 = -90 and so 270, and a full turn gives 450 and so 90
    // again. Headings that are not finite give 0.
    const struct {
        float heading;
        std::int32_t degrees;
    } cases[] = {
        {0.0f, 90},         {kPi / 2.0f, 180}, {-kPi / 2.0f, 0},
        {kPi, 270},         {-kPi, 270},       {2.0f * kPi, 90},
        // Just either side of the half degree below 0: -0.6 rounds to 359, -0.4 to 0.
        {-90.6f * kPi / 180.0f, 359},
        {-90.4f * kPi / 180.0f, 0},
        {kNaN, 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) {
        viewer.heroState.heading = c.heading;
        EXPECT_EQ(world.getFacing(), c.degrees) << c.heading;
    }
    dropHero();
    // With a hero this heading would give 270, so the 0 can only come from the missing hero.
    viewer.heroState.heading = kPi;
    EXPECT_EQ(world.getFacing(), 0) << "no hero, no facing";
}

// Rounding comes before wrapping: 359.5 becomes 360 and then 0, and -0.5 becomes -1 and then 359.
// Halves go away from zero on both sides, so -1.5 gives -2 and then 358. The value 1e12 does not
// fit 32 bits, so whole turns have to come off before it is narrowed: 1e12 less 2777777777 turns
// of 360 leaves 280.
TEST_F(ViewerInterfaces, CompassDegreesRoundHalvesAwayFromZeroAndWrapIntoOneTurn)
{
    const struct {
        double degrees;
        std::int32_t compass;
    } cases[] = {
        {0.0, 0},     {-0.5, 359},  {0.5, 1},     {-0.49, 0},  {-1.5, 358},  {359.4, 359}, {359.5, 0},
        {360.0, 0},   {-360.5, 359}, {720.5, 1},  {-180.0, 180}, {1e12, 280},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compassDegrees(c.degrees), c.compass) << c.degrees;
}

// The answer needs a current hero in an aiming state, a waypoint with a real place, and a
// difference between the heading and the direction to the point of at most the given degrees. The
// limit is inclusive, so a point straight ahead passes with 0 degrees, and a negative limit lets
// nothing pass.
TEST_F(ViewerInterfaces, TheHeroFacesAPointOnlyWhileAimingAndWithinTheDegrees)
{
    constexpr std::int32_t kAiming = 2;
    constexpr std::int32_t kStanding = 0;
    // The table rests on these two state numbers, so a change to what counts as aiming stops the
    // test here instead of failing row by row.
    ASSERT_TRUE(isAimingState(kAiming));
    ASSERT_FALSE(isAimingState(kStanding));
    // For the point behind, the direction is half a turn, 180 degrees. A heading of 3.0 is 171.9
    // degrees, 8.1 short of it, so 9 degrees are enough and 8 are not. A heading of -3.0 is just
    // as far off on the other side; without taking the short way round it would count as about 352
    // degrees.
    const struct {
        float heading;
        std::int32_t point;
        std::int32_t degrees;
        std::int32_t state;
        bool facing;
    } cases[] = {
        {0.0f, kAhead, 0, kAiming, true},
        {0.0f, kAhead, 0, kStanding, false},
        // A quarter turn away: on the edge at 90 degrees.
        {0.0f, kLeft, 90, kAiming, true},
        {0.0f, kLeft, 89, kAiming, false},
        {kPi / 2.0f, kLeft, 1, kAiming, true},
        {-kPi / 2.0f, kLeft, 179, kAiming, false},
        {-kPi / 2.0f, kLeft, 180, kAiming, true},
        // Behind the hero: the difference is taken the short way round, either side of a half turn.
        {3.0f, kBehind, 9, kAiming, true},
        {3.0f, kBehind, 8, kAiming, false},
        {-3.0f, kBehind, 9, kAiming, true},
        {-3.0f, kBehind, 8, kAiming, false},
        {kPi, kBehind, 1, kAiming, true},
        {0.0f, kBehind, 360, kAiming, true},
        {0.0f, kAhead, -1, kAiming, false},
        // Points that are not there or not numbers, and headings that are not numbers.
        {0.0f, -1, 360, kAiming, false},
        {0.0f, kWaypointCount, 360, kAiming, false},
        {0.0f, kNotANumber, 360, kAiming, false},
        {kNaN, kAhead, 360, kAiming, false},
        {std::numeric_limits<float>::infinity(), kAhead, 360, kAiming, false},
    };
    for (const auto& c : cases) {
        viewer.heroState.heading = c.heading;
        viewer.heroState.state = c.state;
        EXPECT_EQ(world.isFacing(c.point, c.degrees), c.facing)
            << "heading " << c.heading << " point " << c.point << " degrees " << c.degrees << " state " << c.state;
    }
    // A heading and state that pass for the point ahead, so the false below can only come from the
    // missing hero.
    viewer.heroState.heading = 0.0f;
    viewer.heroState.state = kAiming;
    dropHero();
    EXPECT_FALSE(world.isFacing(kAhead, 360)) << "no hero";
}

// The search takes the last "hand" in the name, since the folder "lefthand" holds one too. For
// "lefthand/harrowell/glove2" that last one is the folder's, and a slash follows it, so there is
// no pose. Digits are read up to the first other character, as in "hand3/x", and a number too
// large for 32 bits gives -1 like a missing one.
TEST_F(ViewerInterfaces, TheHandPoseIsTheNumberAfterTheLastHandOfTheHandVariantsName)
{
    const struct {
        const char* name;
        std::int32_t pose;
    } cases[] = {
        {"lefthand/harrowell/hand2", 2},
        {"lefthand/harrowell/hand13", 13},
        {"hand4", 4},
        {"lefthand/hand3/x", 3},
        {"lefthand/harrowell/handx", -1},
        {"lefthand/harrowell/hand", -1},
        {"lefthand/harrowell/glove2", -1},
        {"hand", -1},
        {"h2", -1},
        {"", -1},
        {"lefthand/harrowell/hand99999999999", -1},
    };
    for (const auto& c : cases) {
        hero().handVariants[1].name = c.name;
        hero().currentHand = 1;
        EXPECT_EQ(world.getHandPose(), c.pose) << c.name;
    }
    // One past the last variant, which is how a hero without a current hand is written.
    hero().currentHand = hero().handVariants.size();
    EXPECT_EQ(world.getHandPose(), -1) << "no hand variant";
    // A valid hand again, whose pose would be a number, so that the missing hero alone decides the
    // next answer.
    hero().currentHand = 0;
    dropHero();
    EXPECT_EQ(world.getHandPose(), -1) << "no hero";
}

// Three different values are set up, so a word taken from the wrong place shows at once.
TEST_F(ViewerInterfaces, TheStateWordsAreTheInputTheNewInputAndTheEndOfGameWordAndNothingBeyond)
{
    viewer.heldInputSnapshot = 0x25;
    viewer.pressedInputSnapshot = 0x04;
    world.setStateWord(7);
    EXPECT_EQ(viewer.scriptStateWord, 7);
    // The index counts by its low byte alone. So 256 and -256 read word 0, 0x102 reads word 2, and
    // the smallest 32-bit number, whose low byte is 0, reads word 0 as well. The largest one and
    // -1 both end in 0xFF, which is beyond the three words and gives 0.
    const struct {
        std::int32_t index;
        std::int32_t word;
    } cases[] = {
        {0, 0x25}, {1, 0x04}, {2, 7}, {3, 0}, {255, 0}, {-1, 0}, {256, 0x25}, {0x102, 7}, {-256, 0x25},
        {std::numeric_limits<std::int32_t>::min(), 0x25}, {std::numeric_limits<std::int32_t>::max(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(world.getStateWord(c.index), c.word) << c.index;
}

// The lamp hangs 100 above the hero's entry and shines along +y. The point ahead is 200 forward
// and 100 below, the far one 400 forward, and both are lit. The point to the left has no forward
// distance at all and the one behind has a negative one. The point beyond the floor lies almost on
// the beam's line, but 1900 away.
TEST_F(ViewerInterfaces, APointIsInTheBeamWhileTheLampIsLitAndReachesIt)
{
    LampLight& lamp = viewer.lampLight;
    lamp.place = {0.0f, 100.0f, 100.0f};
    lamp.direction = {0.0f, 1.0f, 0.0f};
    const struct {
        bool lit;
        std::int32_t point;
        bool inBeam;
    } cases[] = {
        {true, kAhead, true},  {false, kAhead, false}, {true, kBehind, false},       {true, kLeft, false},
        {true, kFar, true},    {true, -1, false},      {true, kWaypointCount, false}, {true, kNotANumber, false},
        {true, kOffTheFloor, false},
    };
    for (const auto& c : cases) {
        lamp.lit = c.lit;
        EXPECT_EQ(world.isPointInBeam(c.point), c.inBeam) << c.point << (c.lit ? " lit" : " dark");
    }
}

// The camera -------------------------------------------------------------------------------------

TEST_F(ViewerInterfaces, ASceneEntersAnotherCameraOfTheLevelAndLeavesTheCurrentOneAlone)
{
    // The rows run in order, each starting from the camera the one before it left current. Asking
    // for the camera that is already current, or for a number the level does not have, must not
    // enter a view again.
    const struct {
        std::int32_t camera;
        bool entered;
        std::size_t index;
    } cases[] = {
        {0, false, 0}, {1, true, 1}, {1, false, 1}, {7, false, 1}, {-1, false, 1}, {0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        // Marks that show whether the view was entered: the renderer's focal length and the
        // camera the scripts were told.
        rendererState().focalLength = 500.0f;
        viewer.scripts.cameraNumber = -9;
        EXPECT_EQ(radio.hasCamera(c.camera), c.camera == 0 || c.camera == 1);
        radio.setCamera(c.camera);
        EXPECT_EQ(viewer.cameraIndex, c.index);
        EXPECT_EQ(radio.getCamera(), static_cast<std::int32_t>(c.index));
        // Entering a view loads the focal length of its camera file into the renderer. If the mark
        // of 500 is still there, no view was entered.
        EXPECT_EQ(rendererState().focalLength, c.entered ? leveltest::kFocalLength : 500.0f);
        EXPECT_EQ(viewer.scripts.cameraNumber, c.entered ? static_cast<std::int32_t>(c.index) : -9);
    }
    // With an empty list the camera index names nothing, and the number must come back as -1
    // without reading the list.
    viewer.cameraNumbers.clear();
    EXPECT_EQ(radio.getCamera(), -1);
    EXPECT_FALSE(radio.hasCamera(0));
}

// The game's hold on the hero --------------------------------------------------------------------

TEST_F(ViewerInterfaces, TakingOrGivingBackTheHeroEndsEveryScriptHoldOnIt)
{
    // The scripts and the scenes take and give back the hero and its input the same way.
    const struct {
        const char* name;
        std::function<void(bool)> lead;
        std::function<void(std::uint32_t)> control;
    } operations[] = {
        {"scripts", [this](bool on) { world.setLedByGame(on); }, [this](std::uint32_t bits) { world.setControl(bits); }},
        {"scenes", [this](bool on) { radio.setLedByGame(on); }, [this](std::uint32_t bits) { radio.setControl(bits); }},
    };
    for (const auto& operation : operations)
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(operation.name) + (on ? " take" : " give back"));
            // Starts at the opposite of what the call should set, and the fields after it start
            // away from their resting values, so each expectation below sees a change made by the
            // call.
            viewer.scriptControl = !on;
            viewer.holdPosition = true;
            viewer.forcedInput = 5;
            viewer.scriptAnimation = kScripted;
            viewer.scriptAnimationOnFloor = false;
            viewer.scriptAnimationFlag = false;
            viewer.walkPathActive = true;
            viewer.targetPoint = kAhead;
            viewer.turn.active = true;
            // Taking and giving back clear the same holds; the two differ only in the value left
            // in `scriptControl`. A hold that outlived the change would go on steering the hero
            // for a script that no longer leads it.
            operation.lead(on);
            EXPECT_EQ(viewer.scriptControl, on);
            EXPECT_FALSE(viewer.holdPosition);
            EXPECT_EQ(viewer.forcedInput, 0u);
            EXPECT_EQ(viewer.scriptAnimation, -1);
            EXPECT_TRUE(viewer.scriptAnimationOnFloor);
            EXPECT_TRUE(viewer.scriptAnimationFlag);
            EXPECT_FALSE(viewer.walkPathActive);
            EXPECT_EQ(viewer.targetPoint, -1);
            EXPECT_FALSE(viewer.turn.active);

            // Set again because the call above has just cleared it. Without this the check after
            // `control` would pass whatever `control` does.
            viewer.scriptAnimation = kScripted;
            operation.control(6);
            EXPECT_EQ(viewer.forcedInput, 6u);
            EXPECT_EQ(viewer.scriptAnimation, -1) << "new input ends the scripted animation";
        }
}

// `world` takes the two flags one by one, and they differ here so that a mix-up would show.
// `radio` takes a single flag and sets both from it. The scene's note holds the scene step, the
// index 0 and the animation number.
TEST_F(ViewerInterfaces, AScriptedAnimationPlaysWithItsFlagsAndASceneNotesItForTheVoices)
{
    world.playHeroAnimation(kScripted, false, true);
    EXPECT_EQ(viewer.scriptAnimation, kScripted);
    EXPECT_FALSE(viewer.scriptAnimationOnFloor);
    EXPECT_TRUE(viewer.scriptAnimationFlag);
    EXPECT_TRUE(world.isHeroAnimating());
    EXPECT_TRUE(radio.isHeroAnimating());
    EXPECT_EQ(viewer.heroAddressee, SceneAddressee{}) << "only the scenes' animations are noted";

    viewer.sceneStep = 41;
    radio.playHeroAnimation(kWalk, true);
    EXPECT_EQ(viewer.scriptAnimation, kWalk);
    EXPECT_TRUE(viewer.scriptAnimationOnFloor);
    EXPECT_TRUE(viewer.scriptAnimationFlag);
    EXPECT_EQ(viewer.heroAddressee, (SceneAddressee{41, 0, kWalk}));
    radio.playHeroAnimation(kIdle, false);
    EXPECT_FALSE(viewer.scriptAnimationOnFloor);
    EXPECT_FALSE(viewer.scriptAnimationFlag);

    // -1 stands for no scripted animation, and both interfaces answer from this one field.
    viewer.scriptAnimation = -1;
    EXPECT_FALSE(world.isHeroAnimating());
    EXPECT_FALSE(radio.isHeroAnimating());
}

// Headings grow to the left, so the point on the hero's left lies at pi / 2, and turning away from
// it aims half a turn further, at -pi / 2. A duration of 0 leaves no turn running, yet its target
// heading is still stored.
TEST_F(ViewerInterfaces, TurnsGoTowardThePointAndTheScriptsMayTurnAway)
{
    const struct {
        bool scene;
        std::int32_t point;
        std::int32_t duration;
        bool flip;
        bool turning;
        float target;
    } cases[] = {
        {false, kLeft, 500, false, true, kPi / 2.0f},
        {false, kLeft, 500, true, true, -kPi / 2.0f},
        {true, kLeft, 500, false, true, kPi / 2.0f},
        {true, kBehind, 0, false, false, kPi},
    };
    for (const auto& c : cases) {
        viewer.heroState.heading = 0.0f;
        // Cleared for each row, so that a turn started by the row before cannot be taken for this
        // one's.
        viewer.turn = {};
        if (c.scene)
            radio.turnTo(c.point, c.duration);
        else
            world.turnTo(c.point, c.duration, c.flip);
        EXPECT_EQ(radio.isTurning(), c.turning);
        // Compared modulo a full turn, because pi and -pi are the same direction and either may be
        // stored.
        EXPECT_NEAR(std::remainder(viewer.turn.targetHeading - c.target, 2.0f * kPi), 0.0f, 1e-5f);
        EXPECT_EQ(viewer.turn.durationMs, static_cast<float>(c.duration));
    }
    viewer.turn = {};
    radio.turnTo(kWaypointCount, 500);
    EXPECT_FALSE(radio.isTurning());
}

// The hero's place at the start is remembered along with the target. A point that does not exist
// clears the target, so it also ends a line walk that was already under way, as the first bad
// index here does to the walk to the far point.
TEST_F(ViewerInterfaces, ALineWalkAimsAtThePointFromWhereTheHeroStands)
{
    viewer.heroState.position = {5.0f, 6.0f, 7.0f};
    radio.walkLine(kFar);
    EXPECT_EQ(viewer.targetPoint, kFar);
    EXPECT_EQ(viewer.rememberedPlace, (std::array<float, 3>{5.0f, 6.0f, 7.0f}));
    EXPECT_TRUE(radio.isWalkingLine());
    for (const std::int32_t bad : {-1, static_cast<std::int32_t>(kWaypointCount)}) {
        radio.walkLine(bad);
        EXPECT_EQ(viewer.targetPoint, -1);
        EXPECT_FALSE(radio.isWalkingLine());
    }
}

// The last argument of `walkPath` says which fraction of the line the walk starts at. The floor is
// looked up at that place, not under the hero, and the result replaces the hero's old floor
// whether or not one is found.
TEST_F(ViewerInterfaces, APathWalkStartsAlongTheLineOnTheFloorFoundThere)
{
    // The length is measured in space: the way from (0, 100, 0) to (0, 2000, 50) is 1900 along y
    // and 50 up, about 1900.7.
    const float kToOffTheFloor = std::hypot(1900.0f, 50.0f);
    const std::array<float, 3> noNormal{1.0f, 0.0f, 0.0f};
    const std::array<float, 3> up{0.0f, 0.0f, 1.0f};
    // Progress is the length times the fraction, held within 0 .. 1: 400 * 0.5 = 200, a fraction
    // of 2 stops at 400, and a negative one or a NaN starts at 0. A line of length 0 must give a
    // progress of 0 too. Toward the point off the floor, 0.3 of the way is y = 670, still on the
    // floor, and 0.5 is y = 1050, past its edge at 800.
    const struct {
        std::int32_t from;
        std::int32_t to;
        float speed;
        float length;
        float progress;
        bool floor;
    } cases[] = {
        {kAtEntry, kFar, 0.5f, 400.0f, 200.0f, true},
        {kAtEntry, kFar, 2.0f, 400.0f, 400.0f, true},
        {kAtEntry, kFar, -1.0f, 400.0f, 0.0f, true},
        {kAtEntry, kFar, kNaN, 400.0f, 0.0f, true},
        {kAtEntry, kAtEntry, 0.5f, 0.0f, 0.0f, true},
        // The floor ends at y = 800: at 0.3 of the way to a point beyond it there is floor, at
        // 0.5 and at the point none.
        {kAtEntry, kOffTheFloor, 0.3f, kToOffTheFloor, kToOffTheFloor * 0.3f, true},
        {kAtEntry, kOffTheFloor, 0.5f, kToOffTheFloor, kToOffTheFloor * 0.5f, false},
        {kAtEntry, kOffTheFloor, 1.0f, kToOffTheFloor, kToOffTheFloor, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.to) + " at " + std::to_string(c.speed));
        // Marks that a walk has to replace: both holds on the hero, a running animation time, and
        // a floor with a tag, flags and normal that the room does not have.
        viewer.scriptControl = true;
        viewer.holdPosition = true;
        viewer.walkPathActive = false;
        viewer.heroState.time = 33.0f;
        viewer.heroState.floorTag = 99;
        viewer.heroState.floorFlags = 0x40;
        viewer.heroState.floorNormal = noNormal;
        world.walkPath(c.from, c.to, {kIdle, kWalk, kAim, 0x1, 0x2}, c.speed);
        EXPECT_TRUE(viewer.walkPathActive);
        // A path walk moves the hero itself, so it ends both the scripts' control and the hold on
        // the hero's position.
        EXPECT_FALSE(viewer.scriptControl);
        EXPECT_FALSE(viewer.holdPosition);
        const WalkPath& path = viewer.walkPath;
        EXPECT_EQ(path.fromPoint, c.from);
        EXPECT_EQ(path.toPoint, c.to);
        EXPECT_EQ(path.idleAnimation, kIdle);
        EXPECT_EQ(path.forwardAnimation, kWalk);
        EXPECT_EQ(path.backwardAnimation, kAim);
        EXPECT_EQ(path.forwardMask, 0x1u);
        EXPECT_EQ(path.backwardMask, 0x2u);
        EXPECT_FLOAT_EQ(path.length, c.length);
        EXPECT_FLOAT_EQ(path.progress, c.progress);
        EXPECT_EQ(viewer.heroState.time, 0.0f);
        // Where there is no floor the hero gets -1, no flags and a normal pointing up, not the
        // values of the floor it last stood on.
        EXPECT_EQ(viewer.heroState.floorTag, c.floor ? kFloorTag : -1);
        EXPECT_EQ(viewer.heroState.floorFlags, c.floor ? kFloorFlags : 0);
        EXPECT_EQ(viewer.heroState.floorNormal, up);
    }
}

// If either end names no waypoint the call does nothing, and the hero stays under the scripts'
// control. An end that exists but is not a number still starts the walk. The two cases differ
// because only the index is checked before the walk begins.
TEST_F(ViewerInterfaces, APathWalkNeedsBothPointsAndALevelWithoutCollisionKeepsTheFloor)
{
    // Each pair has one good end and one bad end, on either side and in either order; 8 is the
    // number of waypoints.
    for (const auto& [from, to] : {std::pair{-1, 1}, std::pair{1, -1}, std::pair{1, 8}, std::pair{8, 1}}) {
        viewer.walkPathActive = false;
        viewer.scriptControl = true;
        world.walkPath(from, to, {1, 2, 3, 4, 5}, 0.5f);
        EXPECT_FALSE(viewer.walkPathActive) << from << " to " << to;
        EXPECT_TRUE(viewer.scriptControl);
    }

    // Points that are not numbers walk nowhere, without a floor.
    world.walkPath(kAtEntry, kNotANumber, {1, 2, 3, 4, 5}, 0.5f);
    EXPECT_TRUE(viewer.walkPathActive);
    // The length to a NaN point is itself NaN, and half of it would be too. The comparison with 0
    // fails for a NaN, so this shows that the progress was brought back to a real number.
    EXPECT_EQ(viewer.walkPath.progress, 0.0f);
    EXPECT_EQ(viewer.heroState.floorTag, -1);

    // Without collision data there is no lookup at all, so the mark 99 stays. This differs from a
    // lookup that finds nothing, which writes -1.
    viewer.level.hasCollision = false;
    viewer.heroState.floorTag = 99;
    world.walkPath(kAtEntry, kFar, {1, 2, 3, 4, 5}, 0.5f);
    EXPECT_TRUE(viewer.walkPathActive);
    EXPECT_EQ(viewer.heroState.floorTag, 99);
}

// Ending a path sets the position hold that `walkPath` and `setLedByGame` clear, so the hero does
// not move off by itself once the path stops leading it.
TEST_F(ViewerInterfaces, EndingThePathHoldsTheHeroWhereItIs)
{
    viewer.walkPathActive = true;
    viewer.scriptControl = true;
    world.endPath();
    EXPECT_FALSE(viewer.walkPathActive);
    EXPECT_FALSE(viewer.scriptControl);
    EXPECT_TRUE(viewer.holdPosition);
}

// Fades, shake, bands, rumble and documents ------------------------------------------------------

TEST_F(ViewerInterfaces, FadesShakeAndBandsAreStoredForTheWorldAndTheMainLoop)
{
    world.startFade(2, 40, 200, 750);
    EXPECT_TRUE(viewer.fade.active);
    EXPECT_EQ(viewer.fade.mode, 2);
    EXPECT_EQ(viewer.fade.from, 40);
    EXPECT_EQ(viewer.fade.to, 200);
    EXPECT_EQ(viewer.fade.elapsed, 0.0f);
    EXPECT_EQ(viewer.fade.duration, 750.0f);
    EXPECT_FALSE(viewer.stayFaded);
    // A fade without a duration never becomes active, so nothing has to divide by its length.
    world.startFade(2, 40, 200, 0);
    EXPECT_FALSE(viewer.fade.active);

    // A fade to black stays once it has ended, for the scripts and the scenes alike.
    const std::function<void(std::int32_t)> fadeOuts[] = {[this](std::int32_t ms) { world.fadeOut(ms); },
                                                          [this](std::int32_t ms) { radio.fadeOut(ms); }};
    for (const auto& fadeOut : fadeOuts)
        for (const std::int32_t duration : {4000, 0, -5}) {
            // A leftover time from an earlier fade, and a stay flag that is the opposite of the
            // expected one, so both must be written by the call.
            viewer.fade.elapsed = 12.0f;
            viewer.stayFaded = duration <= 0;
            fadeOut(duration);
            // A duration of 0 or less neither starts the fade nor leaves the picture black,
            // although the mode, the levels and the duration itself are stored all the same.
            EXPECT_EQ(viewer.fade.active, duration > 0) << duration;
            EXPECT_EQ(viewer.stayFaded, duration > 0) << duration;
            EXPECT_EQ(viewer.fade.mode, 1);
            EXPECT_EQ(viewer.fade.from, 0);
            EXPECT_EQ(viewer.fade.to, 255);
            EXPECT_EQ(viewer.fade.elapsed, 0.0f);
            EXPECT_EQ(viewer.fade.duration, static_cast<float>(duration));
        }

    // A second shake replaces the first, even when it is weaker and shorter: 12 for 300 ms gives
    // way to 4 for 90 ms.
    world.shakeScreen(12, 300);
    EXPECT_EQ(viewer.shake.amplitude, 12);
    EXPECT_EQ(viewer.shake.remainingMs, 300.0f);
    radio.shakeScreen(4, 90);
    EXPECT_EQ(viewer.shake.amplitude, 4);
    EXPECT_EQ(viewer.shake.remainingMs, 90.0f);

    world.setBands(true);
    EXPECT_TRUE(viewer.cinemaBars);
    radio.setBands(false);
    EXPECT_FALSE(viewer.cinemaBars);
    radio.setBands(true);
    EXPECT_TRUE(viewer.cinemaBars);
}

// Leading separators of either kind are dropped and backslashes become slashes. A name that climbs
// with ".." or starts with a drive gives an empty path, since it could lead out of the game
// folder, and so does a name with nothing left after its separators.
TEST_F(ViewerInterfaces, ADocumentNameBecomesAPathInTheGameFolderOrNothing)
{
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"books\\diary", "books/diary"},
        {"\\books\\diary", "books/diary"},
        {"/\\/books/diary", "books/diary"},
        {"letter", "letter"},
        {"books\\..\\..\\secret", ""},
        {"\\..\\secret", ""},
        {"C:\\secret", ""},
        {"\\\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scriptDocumentPath(c.name), c.path) << c.name;
        // Called with the refused names as well. Nothing is expected of it here beyond returning.
        world.showDocument(c.name);
    }
}

// The level is held within 0 .. 255 and divided by 255, so 300 counts as 255 and gives 1, and -5
// counts as 0.
TEST_F(ViewerInterfaces, TheFlashOfLightIsClampedToItsLevelsAndShowsFor100Ms)
{
    const struct {
        std::int32_t level;
        float flash;
    } cases[] = {{128, 128.0f / 255.0f}, {255, 1.0f}, {300, 1.0f}, {0, 0.0f}, {-5, 0.0f}};
    for (const auto& c : cases) {
        // Reset for each row, so the 100 below shows that the countdown starts again even for a
        // flash of level 0.
        viewer.flashCountdown = 0;
        radio.setBrightness(c.level);
        EXPECT_FLOAT_EQ(viewer.flashLevel, c.flash) << c.level;
        EXPECT_EQ(viewer.flashCountdown, 100);
    }
}

// Items and the flashlight ---------------------------------------------------------------

TEST_F(ViewerInterfaces, AGivenItemGoesIntoTheInventoryAndIsAnnounced)
{
    constexpr std::int32_t kItem = 77;
    // `giveItem` and `addItem` have the same effect here. Each call adds its own entry to
    // `givenItems`, so the same item given twice is announced twice and not merged into one entry
    // with a count of 2.
    radio.giveItem(kItem);
    radio.addItem(kItem);
    EXPECT_EQ(viewer.scripts.progress.inventory.itemCount(kItem), 2);
    EXPECT_EQ(viewer.scripts.givenItems, (std::vector<ItemCount>{{kItem, 1}, {kItem, 1}}));

    // The hero's weapon rows count: a box of ammunition holds its rounds.
    hero().weaponRows[0].boxRounds = 6;
    // One box given raises the count by 6, the rounds of the hero's weapon row, not by 1.
    radio.giveItem(kAmmunitionItem);
    EXPECT_EQ(viewer.scripts.progress.inventory.itemCount(kAmmunitionItem), 6);

    // Either the text or the model is enough for the item to count as shown; it is over once both
    // are gone.
    const struct {
        const char* text;
        bool modelShown;
        bool shown;
    } cases[] = {{"", false, false}, {"A key", false, true}, {"", true, true}, {"A key", true, true}};
    for (const auto& c : cases) {
        viewer.itemTakenText = c.text;
        viewer.receivedItemShown = c.modelShown;
        EXPECT_EQ(radio.isItemShown(), c.shown) << c.text << c.modelShown;
    }
}

// The hand is judged by its variant's name, so index 3, one past the three variants, counts as a
// hand without the flashlight. A hand that does not hold it leaves the light as it was, whichever
// way it is switched.
TEST_F(ViewerInterfaces, OnlyAHandHoldingTheFlashlightSwitchesIt)
{
    // Hand variants 0-2 are "hand0" .. "hand2": only "hand1" holds the flashlight.
    const struct {
        std::uint64_t hand;
        bool switches;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
    for (const auto& c : cases) {
        hero().currentHand = c.hand;
        // Starts lit, so that switching off is the call that tells the hands apart. Switching on
        // afterwards must leave the light on for each hand, whether the call took effect or was
        // ignored.
        viewer.flashlightOn = true;
        radio.setLight(false);
        EXPECT_EQ(viewer.flashlightOn, !c.switches) << c.hand;
        radio.setLight(true);
        EXPECT_TRUE(viewer.flashlightOn) << c.hand;
    }
    // The hand that could switch the light, so the missing hero alone keeps it on.
    hero().currentHand = 1;
    dropHero();
    radio.setLight(false);
    EXPECT_TRUE(viewer.flashlightOn) << "no hero";
}

// `placeHero` only leaves the waypoint's number with the scripts; the hero moves at the next
// `updateWorld`. A bad index leaves the waiting request as it is and does not cancel it.
TEST_F(ViewerInterfaces, AScenePlacesTheHeroThroughTheScriptsRequest)
{
    radio.placeHero(kRaised);
    EXPECT_EQ(viewer.scripts.heroPlacement, kRaised);
    for (const std::int32_t bad : {-1, static_cast<std::int32_t>(kWaypointCount)}) {
        radio.placeHero(bad);
        EXPECT_EQ(viewer.scripts.heroPlacement, kRaised) << bad;
    }
    // The update carries out the request: the hero takes the waypoint's heading and its x and y,
    // but stands on the floor at 0 instead of at the waypoint's height of 50.
    viewer.updateWorld(10.0f);
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{300.0f, 400.0f, 0.0f}));
    EXPECT_EQ(viewer.heroState.heading, 1.0f);
}

// The hero's variants ----------------------------------------------------------------------------

TEST_F(ViewerInterfaces, AWeaponOfASceneIsHeldAndARememberedVariantComesBack)
{
    // A slot that looks filled and loaded. Changing the variant has to empty it, because the model
    // in it belongs to the old variant and would otherwise go on being shown.
    viewer.modelSlots[0].itemId = kWeaponItem;
    viewer.modelSlots[0].loaded = true;
    radio.saveVariant();
    EXPECT_EQ(viewer.savedVariant, static_cast<std::int32_t>(kEmptyHand));

    radio.useWeapon(kWeapon);
    EXPECT_EQ(hero().currentVariant, kWeaponVariant);
    EXPECT_EQ(viewer.modelSlots[0].itemId, -1) << "the world rebuilds the hero's model";
    EXPECT_FALSE(viewer.modelSlots[0].loaded);

    // A weapon without a variant keeps the one held.
    radio.useWeapon(8);
    EXPECT_EQ(hero().currentVariant, kWeaponVariant);

    // Marked again, since `useWeapon` has already emptied the slot and the check below would pass
    // without any work by `restoreVariant`.
    viewer.modelSlots[0].itemId = kWeaponItem;
    radio.restoreVariant();
    EXPECT_EQ(hero().currentVariant, kEmptyHand);
    EXPECT_EQ(viewer.modelSlots[0].itemId, -1);
}

// The remembered number is checked against the hero's variants before it is used: -1, 2 and 1000
// name none and leave the weapon held. The valid 0 comes last in the table because it changes the
// current variant, which the other rows expect to be the weapon's.
TEST_F(ViewerInterfaces, OnlyAVariantOfTheHeroComesBackAndWithoutAHeroNoneIsRemembered)
{
    hero().currentVariant = kWeaponVariant;
    const struct {
        std::int32_t saved;
        std::uint64_t after;
    } cases[] = {{-1, kWeaponVariant}, {2, kWeaponVariant}, {1000, kWeaponVariant}, {0, kEmptyHand}};
    for (const auto& c : cases) {
        viewer.savedVariant = c.saved;
        radio.restoreVariant();
        EXPECT_EQ(hero().currentVariant, c.after) << c.saved;
    }

    // One past the last variant: there is nothing to remember, and -1 is stored so that a later
    // `restoreVariant` does nothing.
    hero().currentVariant = hero().modelVariants.size();
    radio.saveVariant();
    EXPECT_EQ(viewer.savedVariant, -1) << "no current variant";

    hero().currentVariant = kWeaponVariant;
    dropHero();
    radio.saveVariant();
    EXPECT_EQ(viewer.savedVariant, -1);
    // A mark that both calls below would wipe if they went on without a hero.
    viewer.modelSlots[0].itemId = kWeaponItem;
    radio.restoreVariant();
    radio.useWeapon(kWeapon);
    EXPECT_EQ(viewer.modelSlots[0].itemId, kWeaponItem) << "nothing changes without a hero";
}

// The level's characters, creatures, objects and parts ------------------------------------------

TEST_F(ViewerInterfaces, ASceneCharacterPlaysItsAnimationOnceAndTheSceneIsNoted)
{
    // The step number goes into the note together with the character and the animation, so the
    // note can be matched to the moment of the scene that made it.
    viewer.sceneStep = 12;
    radio.sendCharTo(0, 402);
    // A reference into the viewer's list, so it shows the changes made by later calls as well.
    const SceneCharacter& character = viewer.level.sceneCharacters[0];
    EXPECT_EQ(character.state, 4);
    EXPECT_EQ(character.targetAnimation, 402);
    EXPECT_EQ(viewer.characterAddressee, (SceneAddressee{12, 0, 402}));
    EXPECT_TRUE(radio.isCharGoing(0, 402));
    EXPECT_FALSE(radio.isCharGoing(0, 401));
    EXPECT_FALSE(radio.isCharGoing(1, 402));

    // The world plays it and stands the character again.
    viewer.level.sceneCharacters[0].state = 0;
    EXPECT_FALSE(radio.isCharGoing(0, 402));

    radio.setCharState(1, 6);
    EXPECT_EQ(viewer.level.sceneCharacters[1].state, 6);
}

// A walk records where the character stands now and where it is to go, and the scene waits until
// `arrived` is set. The test sets that field by hand, since no update runs here.
TEST_F(ViewerInterfaces, AWalkOfACharacterWaitsForItsOwnArrival)
{
    SceneCharacter& character = viewer.level.sceneCharacters[0];
    radio.walkChar(0, kFar);
    EXPECT_TRUE(character.walking);
    EXPECT_EQ(character.walkStart, (std::array<float, 3>{100.0f, 200.0f, 0.0f}));
    EXPECT_EQ(character.walkTarget, (std::array<float, 3>{0.0f, 500.0f, 0.0f}));
    EXPECT_TRUE(radio.isCharMoving(0));
    character.arrived = true;
    EXPECT_FALSE(radio.isCharMoving(0));

    // A second walk: the first one's arrival does not end its wait.
    character.anim.position = {0.0f, 500.0f, 0.0f};
    // Starting a walk has to clear `arrived`. If the first walk's value stayed, the scene's wait
    // for this one would be over before the character had moved.
    radio.walkChar(0, kAtEntry);
    EXPECT_TRUE(radio.isCharMoving(0));
    EXPECT_EQ(character.walkStart, (std::array<float, 3>{0.0f, 500.0f, 0.0f}));
    EXPECT_FALSE(radio.isCharMoving(1));
}

// From (100, 200) the entry is 100 to the left and 100 back, which is a heading of 3 pi / 4, about
// 2.36. From a heading of -3.0 the direct difference is 5.36, more than half a turn, so the
// character turns 0.93 the other way and `turnTo` becomes -3.93. The target is kept outside -pi ..
// pi so that moving evenly from `turnFrom` to `turnTo` takes the short way.
TEST_F(ViewerInterfaces, ACharacterTurnsTheShortWayTowardThePoint)
{
    SceneCharacter& character = viewer.level.sceneCharacters[0];
    // The character at (100, 200) facing +y: the entry (0, 100) lies behind it to its left.
    const struct {
        float heading;
        std::int32_t duration;
        bool turning;
        float to;
    } cases[] = {
        {0.0f, 400, true, 3.0f * kPi / 4.0f},
        {-3.0f, 400, true, -3.0f - (2.0f * kPi - 3.0f * kPi / 4.0f - 3.0f)},
        {0.0f, 0, false, 3.0f * kPi / 4.0f},
        {0.0f, -10, false, 3.0f * kPi / 4.0f},
    };
    for (const auto& c : cases) {
        character.anim.heading = c.heading;
        // The opposite of the expected value, and below it a leftover time, so that both have to
        // be set by the call.
        character.turning = !c.turning;
        character.turnElapsed = 50.0f;
        radio.turnChar(0, kAtEntry, c.duration);
        EXPECT_EQ(character.turnFrom, c.heading);
        EXPECT_NEAR(character.turnTo, c.to, 1e-5f) << c.heading;
        EXPECT_EQ(character.turnElapsed, 0.0f);
        EXPECT_EQ(character.turnDuration, static_cast<float>(c.duration));
        EXPECT_EQ(character.turning, c.turning);
        EXPECT_EQ(radio.isCharTurning(0), c.turning);
        // A turn below a millisecond is done at once.
        EXPECT_NEAR(character.anim.heading, c.duration < 1 ? std::remainder(c.to, 2.0f * kPi) : c.heading, 1e-5f);
    }
}

// The place of the moving character, in `anim`, changes, while the one read from the file does
// not. With collision data the height comes from the floor at the point, 0 instead of 50, and the
// floor's tag comes with it.
TEST_F(ViewerInterfaces, APlacedCharacterStandsOnTheFloorAtThePoint)
{
    radio.placeChar(0, kRaised);
    const SceneCharacter& character = viewer.level.sceneCharacters[0];
    EXPECT_EQ(character.anim.position, (std::array<float, 3>{300.0f, 400.0f, 0.0f}));
    EXPECT_EQ(character.anim.heading, 1.0f);
    EXPECT_EQ(character.anim.floorTag, kFloorTag);
    EXPECT_EQ(character.position, (std::array<float, 3>{100.0f, 200.0f, 0.0f})) << "the file's place stays";

    // Without collision data there is no floor to find, so the waypoint's own height of 50 is
    // kept.
    viewer.level.hasCollision = false;
    radio.placeChar(1, kRaised);
    EXPECT_EQ(viewer.level.sceneCharacters[1].anim.position, (std::array<float, 3>{300.0f, 400.0f, 50.0f}));
}

// Each new order has to raise `newState`, so the test lowers it before each of the first two
// calls. Sending a creature to a path node stores the node's number and its place as the goal, and
// drops the entry noted for an earlier arrival.
TEST_F(ViewerInterfaces, ACreatureIsSentToAPathNodeSetPlacedAndPutInAndOutOfPlay)
{
    LevelActor& creature = viewer.level.actors[0];
    creature.newState = false;
    radio.setActor(0, 3);
    EXPECT_EQ(creature.aiState, 3);
    EXPECT_TRUE(creature.newState);
    EXPECT_FALSE(radio.isActorMoving(0));

    creature.newState = false;
    creature.arrivalEntry = 12;
    radio.moveActor(0, 1);
    EXPECT_EQ(creature.scriptTarget, 1);
    EXPECT_EQ(creature.arrivalEntry, -1);
    EXPECT_EQ(creature.goal, (std::array<float, 3>{40.0f, 50.0f, 60.0f}));
    EXPECT_EQ(creature.aiState, 5);
    EXPECT_TRUE(creature.newState);
    EXPECT_TRUE(radio.isActorMoving(0));
    // The list holds two path nodes, so 2 is the first index past its end. The order given before
    // stays in force.
    radio.moveActor(0, 2);
    radio.moveActor(0, -1);
    EXPECT_EQ(creature.scriptTarget, 1) << "a target outside the path nodes changes nothing";

    // Unlike a scene character, a creature is put at the waypoint's own height, with no search for
    // the floor.
    radio.placeActor(0, kRaised);
    EXPECT_EQ(creature.anim.position, (std::array<float, 3>{300.0f, 400.0f, 50.0f}));
    EXPECT_EQ(creature.anim.heading, 1.0f);
    EXPECT_EQ(creature.position, (std::array<float, 3>{10.0f, 20.0f, 0.0f})) << "the stored start place stays";

    // Modes: only an out-of-play creature is put in play, only one in play taken out.
    const struct {
        std::int32_t mode;
        bool enable;
        std::int32_t after;
        bool active;
    } cases[] = {{0, true, 1, true}, {1, false, 0, false}, {2, true, 2, false}, {5, false, 5, false},
                 {1, true, 1, false}, {0, false, 0, false}};
    for (const auto& c : cases) {
        creature.mode = c.mode;
        // Starts false even for a creature in play. So the row that enables one already in mode 1
        // shows that it is left alone entirely, and not activated a second time.
        creature.active = false;
        if (c.enable)
            radio.enableActor(0);
        else
            radio.disableActor(0);
        EXPECT_EQ(creature.mode, c.after) << c.mode << c.enable;
        EXPECT_EQ(creature.active, c.active) << c.mode << c.enable;
    }
}

// Starting to examine an object clears what an earlier one left behind: the pose, the closing flag
// and the timer. Closing starts the timer from 0 again, so the time already spent looking does not
// shorten it.
TEST_F(ViewerInterfaces, AnObjectIsExaminedAndAnimatedAndTheSceneIsNoted)
{
    viewer.examinedPose.time = 9.0f;
    viewer.examineClosing = true;
    viewer.examineTimer = 300.0f;
    radio.examine(1);
    EXPECT_EQ(viewer.examinedObject, 1);
    EXPECT_FALSE(viewer.examineClosing);
    EXPECT_EQ(viewer.examineTimer, 0.0f);
    EXPECT_EQ(viewer.examinedPose, AnimationState{});
    viewer.examineTimer = 300.0f;
    radio.endExamine();
    EXPECT_TRUE(viewer.examineClosing);
    EXPECT_EQ(viewer.examineTimer, 0.0f);

    // -1 means that no object is examined. The closing flag must stay down then, since there is
    // nothing whose closing would ever lower it.
    viewer.examinedObject = -1;
    viewer.examineClosing = false;
    radio.endExamine();
    EXPECT_FALSE(viewer.examineClosing) << "nothing examined, nothing to close";

    viewer.sceneStep = 30;
    EXPECT_FALSE(radio.isObjectAnimating(1));
    radio.playObjectAnimation(1, 4);
    EXPECT_EQ(viewer.level.objects[1].moveAnimation, 4);
    EXPECT_TRUE(radio.isObjectAnimating(1));
    EXPECT_FALSE(radio.isObjectAnimating(0));
    EXPECT_EQ(viewer.objectAddressee, (SceneAddressee{30, 1, 4}));
}

// An emitter takes its number as it is, so 0 also replaces the -1 of the one that emits without
// end.
TEST_F(ViewerInterfaces, EmittersAndAnimatedPartsAreSwitchedAndAStartIsCountedAsUnsigned)
{
    radio.setAnim(0, 250);
    radio.setAnim(1, 0);
    EXPECT_EQ(viewer.emitterStates, (std::vector<std::int32_t>{250, 0}));

    AnimatedLight& light = viewer.level.animatedLights[1];
    // The light is on for any number but 0, while the count of starts is not raised by 0x100,
    // whose low byte is 0. 0x1FF and -1 raise it by one, not by their value. At the largest 32-bit
    // number the count goes on to the smallest, as an unsigned addition does; a signed one would
    // have no defined result.
    const struct {
        std::int32_t on;
        std::int32_t countBefore;
        bool switchedOn;
        std::int32_t countAfter;
    } cases[] = {
        {1, 0, true, 1},
        {0, 1, false, 1},
        {0x100, 1, true, 1},
        {0x1FF, 1, true, 2},
        {-1, 2, true, 3},
        {1, std::numeric_limits<std::int32_t>::max(), true, std::numeric_limits<std::int32_t>::min()},
        {1, -1, true, 0},
    };
    for (const auto& c : cases) {
        light.switchOnCount = c.countBefore;
        radio.setEffect(1, c.on);
        EXPECT_EQ(light.switchedOn, c.switchedOn) << c.on;
        EXPECT_EQ(light.switchOnCount, c.countAfter) << c.on;
    }
    // The calls above name light 1, so its neighbour must still be off.
    EXPECT_FALSE(viewer.level.animatedLights[0].switchedOn);
}

// Indices that name nothing ----------------------------------------------------------------------

TEST_F(ViewerInterfaces, IndicesOutsideTheirListsChangeNothingAndTestFalse)
{
    // The rows with "to" or "at" in their names keep the character or creature valid and make the
    // waypoint the bad index. They turn any index of 0 or more into the number of waypoints,
    // because 2, which is past the end of the other lists, is a real waypoint.
    const struct {
        const char* name;
        std::function<void(ViewerRadio&, std::int32_t)> call;
    } operations[] = {
        {"setAnim", [](ViewerRadio& r, std::int32_t i) { r.setAnim(i, 9); }},
        {"setEffect", [](ViewerRadio& r, std::int32_t i) { r.setEffect(i, 1); }},
        {"setCharState", [](ViewerRadio& r, std::int32_t i) { r.setCharState(i, 2); }},
        {"sendCharTo", [](ViewerRadio& r, std::int32_t i) { r.sendCharTo(i, kAhead); }},
        {"walkChar", [](ViewerRadio& r, std::int32_t i) { r.walkChar(i, kAhead); }},
        {"walkChar to", [](ViewerRadio& r, std::int32_t i) { r.walkChar(0, i < 0 ? i : kWaypointCount); }},
        {"turnChar", [](ViewerRadio& r, std::int32_t i) { r.turnChar(i, kAhead, 100); }},
        {"turnChar to", [](ViewerRadio& r, std::int32_t i) { r.turnChar(0, i < 0 ? i : kWaypointCount, 100); }},
        {"placeChar", [](ViewerRadio& r, std::int32_t i) { r.placeChar(i, kAhead); }},
        {"placeChar at", [](ViewerRadio& r, std::int32_t i) { r.placeChar(0, i < 0 ? i : kWaypointCount); }},
        {"setActor", [](ViewerRadio& r, std::int32_t i) { r.setActor(i, 4); }},
        {"moveActor", [](ViewerRadio& r, std::int32_t i) { r.moveActor(i, 0); }},
        {"placeActor", [](ViewerRadio& r, std::int32_t i) { r.placeActor(i, kAhead); }},
        {"placeActor at", [](ViewerRadio& r, std::int32_t i) { r.placeActor(0, i < 0 ? i : kWaypointCount); }},
        {"enableActor", [](ViewerRadio& r, std::int32_t i) { r.enableActor(i); }},
        {"disableActor", [](ViewerRadio& r, std::int32_t i) { r.disableActor(i); }},
        {"examine", [](ViewerRadio& r, std::int32_t i) { r.examine(i); }},
        {"playObjectAnimation", [](ViewerRadio& r, std::int32_t i) { r.playObjectAnimation(i, 3); }},
        {"placeHero", [](ViewerRadio& r, std::int32_t i) { r.placeHero(i < 0 ? i : kWaypointCount); }},
        {"walkLine", [](ViewerRadio& r, std::int32_t i) { r.walkLine(i < 0 ? i : kWaypointCount); }},
        {"turnTo", [](ViewerRadio& r, std::int32_t i) { r.turnTo(i < 0 ? i : kWaypointCount, 100); }},
    };
    // Not 0, so an operation that noted the scene in spite of its bad index would leave an
    // addressee that differs from an empty one.
    viewer.sceneStep = 5;
    // Each operation gets the two indices nearest to the valid range, -1 and 2, and the two ends
    // of the 32-bit range, where adding to or scaling an unchecked index would overflow.
    for (const auto& operation : operations)
        for (const std::int32_t index : {-1, kTwo, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max()}) {
            SCOPED_TRACE(std::string(operation.name) + " " + std::to_string(index));
            // The waypoints hold a NaN, which equals nothing: the lists the operations write are
            // compared.
            const LevelData level = viewer.level;
            const std::vector<std::int32_t> states = viewer.emitterStates;
            // A copy from before the call. The hero's state is compared as a whole, so a change to
            // a field that no test names would show too.
            const AnimationState hero = viewer.heroState;
            operation.call(radio, index);
            EXPECT_EQ(viewer.level.sceneCharacters, level.sceneCharacters);
            EXPECT_EQ(viewer.level.actors, level.actors);
            EXPECT_EQ(viewer.level.objects, level.objects);
            EXPECT_EQ(viewer.level.animatedLights, level.animatedLights);
            EXPECT_EQ(viewer.emitterStates, states);
            EXPECT_EQ(viewer.heroState, hero);
            EXPECT_EQ(viewer.examinedObject, -1);
            EXPECT_EQ(viewer.scripts.heroPlacement, -1);
            EXPECT_EQ(viewer.targetPoint, -1);
            EXPECT_FALSE(viewer.turn.active);
            EXPECT_EQ(viewer.characterAddressee, SceneAddressee{});
            EXPECT_EQ(viewer.objectAddressee, SceneAddressee{});

            // The questions get the same bad index and must answer false, so that a scene waiting
            // on something that does not exist goes on instead of waiting forever.
            EXPECT_FALSE(radio.isCharGoing(index, kAhead));
            EXPECT_FALSE(radio.isCharMoving(index));
            EXPECT_FALSE(radio.isCharTurning(index));
            EXPECT_FALSE(radio.isActorMoving(index));
            EXPECT_FALSE(radio.isObjectAnimating(index));
            EXPECT_FALSE(world.isPointInBeam(index));
            EXPECT_FALSE(world.isFacing(index, 360));
        }
}

// A scene file played by the world -------------------------------------------------------------

TEST_F(ViewerInterfaces, AScenesCommandsActOnTheWorldAndItsWaitsEndWithTheirEffects)
{
    // Sequence 0: lead the hero, bands on, camera 1 (waiting for it), then send character 0 to
    // animation 402 and wait until it has played; sequence 1 gives the hero back.
    kit::SceneWriter scene;
    scene.sequence();
    // The two plain commands act and the sequence goes on. The two latent ones also hold the
    // sequence back until what they started is done, which is why the hero is given back in
    // sequence 1 only after the character's animation has ended.
    scene.command(5).command(11, {0, 1}).latent(4, 2, {0, 1}).latent(32, 1, {0, 402});
    scene.sequence();
    scene.command(6);
    scene.sequence();
    game.write("cs/test", scene.file());
    // The scene is asked for the way the scripts do it, with a backslash, and is found in the file
    // written as "cs/test".
    viewer.scripts.scene = {"cs\\test", -1};
    // One update carries out the whole of sequence 0, the send of the character included; just the
    // waiting is left for the updates after it.
    viewer.updateScenePlayer(16.0f);
    EXPECT_TRUE(viewer.scriptControl);
    EXPECT_TRUE(viewer.cinemaBars);
    EXPECT_EQ(viewer.currentCameraNumber(), 1);
    EXPECT_EQ(viewer.level.sceneCharacters[0].state, 4);
    EXPECT_EQ(viewer.characterAddressee, (SceneAddressee{viewer.sceneStep, 0, 402}));

    // The camera's wait ends at once; the character's goes on while it plays.
    for (int i = 0; i < 3; ++i)
        viewer.updateScenePlayer(16.0f);
    EXPECT_TRUE(viewer.radio.running);
    EXPECT_TRUE(viewer.scriptControl);
    // Stands the character again by hand, as the world would at the animation's end.
    // `updateScenePlayer` does not move the level's characters on, so without this line the scene
    // would wait for good.
    viewer.level.sceneCharacters[0].state = 0;
    // This one update ends the wait, runs sequence 1, which gives the hero back, and finds nothing
    // more to play.
    viewer.updateScenePlayer(16.0f);
    EXPECT_FALSE(viewer.scriptControl);
    EXPECT_FALSE(viewer.radio.running);
}

} // namespace
} // namespace duskward::worldtest
