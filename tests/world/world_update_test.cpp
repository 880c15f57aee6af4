// The world update: trigger planes and their camera filter, zones and their actions, the scripts'
// requests for a camera, a hero placement and a level, and the hero's walk along a script path.
#include "world_frame_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>

namespace duskward::worldtest {
namespace {

using Lines = std::vector<std::string>;

// Shared integers the room's scripts count into.
constexpr std::uint16_t kTriggerEntered = 0;
// The numbers step by four, the size of the std::int32_t a count is read into, so no two counters
// overlap. A new counter continues at 28.
constexpr std::uint16_t kTriggerLeft = 4;
constexpr std::uint16_t kZoneIn = 8;
constexpr std::uint16_t kZoneOut = 12;
constexpr std::uint16_t kFirstAction = 16;
constexpr std::uint16_t kSecondAction = 20;
constexpr std::uint16_t kLevelAction = 24;

// Trigger plane 0 lies across y = 200, its front toward the entry; zone 0 holds y >= 300 and
// zone 1 y >= 500.
constexpr float kPlaneY = 200.0f;
constexpr float kFirstZoneY = 300.0f;
// The second zone lies wholly inside the first, so the tests choose their points by region: 150 is
// before the plane, 250 past it but in no zone, 400 in zone 0 alone, 600 in both.
constexpr float kSecondZoneY = 500.0f;

// The normal points toward smaller y and the distance is negated with it. For y = 200, a hero at
// 150 gives -150 + 200 = 50, in front, and one at 250 gives -50, behind. Turning only one of the
// two signs would move the plane to y = -200.
kit::FileTriggerPlane planeAcrossY(float y)
{
    kit::FileTriggerPlane trigger;
    trigger.plane = plane(0.0f, -1.0f, 0.0f, -y);
    return trigger;
}

// A volume is the set of points in front of all its planes; with this single one it is open on
// every other side, so x and z play no part.
std::vector<kit::FilePlane> beyondY(float y)
{
    return {plane(0.0f, 1.0f, 0.0f, y)};
}

std::array<float, 3> at(float y)
{
    return {0.0f, y, 0.0f};
}

// Geometry, rows and scripts have to be filled in before enterRoom, which builds the viewer's room
// from them. After that a test drives the viewer frame by frame. newMessages hands out the lines
// since its last call, so a call whose result is dropped clears what the setup steps logged.
class WorldUpdate : public WorldFrame {
protected:
    // The trigger plane with its row for `camera`, and zone 0 with its scripts and its action.
    void addTriggerAndZone(std::int16_t camera = -1)
    {
        geometry.planes = {planeAcrossY(kPlaneY)};
        geometry.zones = {beyondY(kFirstZoneY)};
        kit::FileTriggerRow trigger;
        // -1 lets the row fire under any camera; another number ties it to the camera of that
        // number.
        trigger.camera = camera;
        trigger.enterScript = countingScript(kTriggerEntered);
        trigger.leaveScript = countingScript(kTriggerLeft);
        writer.addTriggerRows({trigger});
        kit::FileZoneRow zone;
        zone.enterScript = countingScript(kZoneIn);
        zone.leaveScript = countingScript(kZoneOut);
        zone.actionScript = countingScript(kFirstAction);
        writer.addZoneRows({zone});
    }
};

struct CameraFilterCase {
    std::int16_t rowCamera;
    std::int32_t currentCamera;
    bool fires;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it, so it has
// to stay in the namespace of the struct.
void PrintTo(const CameraFilterCase& c, std::ostream* out)
{
    *out << "row camera " << c.rowCamera << " under camera " << c.currentCamera;
}

class TriggerCameraFilter : public WorldUpdate, public ::testing::WithParamInterface<CameraFilterCase> {};

TEST_P(TriggerCameraFilter, ARowOfAnotherCameraIsSkippedSilently)
{
    const CameraFilterCase c = GetParam();
    addTriggerAndZone(c.rowCamera);
    // Both views are written before the room is entered, so that cameras 3 and 5 are in
    // cameraNumbers for the search below.
    writeView(1, 3);
    writeView(1, 5);
    enterRoom();
    const auto camera = std::find(viewer.cameraNumbers.begin(), viewer.cameraNumbers.end(), c.currentCamera);
    // Without this stop a missing camera would give an index one past the end of the list.
    ASSERT_NE(camera, viewer.cameraNumbers.end());
    // cameraIndex is a place in cameraNumbers, while the trigger row holds the camera's number;
    // the filter has to compare numbers.
    viewer.cameraIndex = static_cast<std::size_t>(camera - viewer.cameraNumbers.begin());

    // This frame only gives the trigger test a starting point in front of the plane. The step from
    // 150 to 250 is then the one crossing of y = 200.
    updateAt(at(150.0f));
    newMessages();
    updateAt(at(250.0f));
    EXPECT_EQ(newMessages(), c.fires ? Lines{"pass trigger 0 entering"} : Lines{});
    // The message and the count are checked apart: a filtered row must neither log a line nor
    // start its script.
    EXPECT_EQ(count(kTriggerEntered), c.fires ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, TriggerCameraFilter,
                         ::testing::Values(CameraFilterCase{3, 5, false}, CameraFilterCase{3, 3, true},
                                           CameraFilterCase{-1, 5, true}, CameraFilterCase{-1, 3, true}));

TEST_F(WorldUpdate, CrossingFromTheFrontEntersAndCrossingBackLeaves)
{
    addTriggerAndZone();
    enterRoom();
    // The first frame after the placement counts no crossing, however far the hero went.
    updateAt(at(250.0f));
    // The uncounted frame still recorded its position, so going from 250 to 150 is a true crossing
    // from behind and runs the leave script.
    updateAt(at(150.0f));
    newMessages();
    EXPECT_EQ(count(kTriggerLeft), 1);

    updateAt(at(250.0f));
    // A move from 250 to 260 stays behind the plane and adds no line.
    updateAt(at(260.0f));
    updateAt(at(150.0f));
    EXPECT_EQ(newMessages(), (Lines{"pass trigger 0 entering", "pass trigger 0 leaving"}));
    // The hero reached 250 twice but entered once, as the first arrival came right after the
    // placement. It left twice, once before the messages were dropped.
    EXPECT_EQ(count(kTriggerEntered), 1);
    EXPECT_EQ(count(kTriggerLeft), 2);
}

TEST_F(WorldUpdate, PlanesAndZonesWithoutRowsAndRowsWithoutZonesAreSkipped)
{
    // Plane 1 and zone 1 have no rows; zone row 2 has no volume.
    geometry.planes = {planeAcrossY(kPlaneY), planeAcrossY(kPlaneY + 20.0f)};
    // Both zones have the same volume, and the step from 150 to 400 crosses both planes, at 200
    // and 220. Only the missing rows can keep the second of each pair silent.
    geometry.zones = {beyondY(kFirstZoneY), beyondY(kFirstZoneY)};
    kit::FileTriggerRow trigger;
    trigger.enterScript = countingScript(kTriggerEntered);
    writer.addTriggerRows({trigger});
    kit::FileZoneRow zone;
    zone.enterScript = countingScript(kZoneIn);
    writer.addZoneRows({zone});
    enterRoom();
    updateAt(at(150.0f));
    newMessages();
    updateAt(at(400.0f));
    EXPECT_EQ(newMessages(), (Lines{"pass trigger 0 entering", "zone 0 in"}));
    EXPECT_EQ(count(kTriggerEntered), 1);
    EXPECT_EQ(count(kZoneIn), 1);
    EXPECT_EQ(viewer.activeZones, std::vector<std::int32_t>{0});

    // With more rows than volumes the zones are tested afresh as far as both reach.
    viewer.level.zoneRows.resize(3);
    // The hero never left zone 0, yet it says "in" again: once the number of rows changes, the old
    // inside flags no longer count.
    updateAt(at(410.0f));
    EXPECT_EQ(newMessages(), (Lines{"zone 0 in", "zone 1 in"}));
    // There is one flag for each row, not for each volume; the third row has no volume to be
    // inside of and stays false.
    EXPECT_EQ(viewer.zonesInside, (std::vector<bool>{true, true, false}));
}

TEST_F(WorldUpdate, APlacedHeroGetsTheInOfItsZoneAgainAndCrossesNothingByTheJump)
{
    addTriggerAndZone();
    kit::FileWaypoint inZone;
    inZone.position = {0.0f, 400.0f, 0.0f};
    inZone.heading = 1.0f;
    writer.addWaypoints({inZone});
    enterRoom();
    updateAt(at(150.0f));
    newMessages();

    // The placement is the index of a waypoint, here the only one, at y = 400 behind the trigger
    // plane and inside zone 0.
    viewer.scripts.heroPlacement = 0;
    viewer.updateWorld(10.0f);
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{0.0f, 400.0f, 0.0f}));
    EXPECT_FLOAT_EQ(viewer.heroState.heading, 1.0f);
    EXPECT_TRUE(viewer.heroPlaced);
    // With the probe invalid the next frame has no earlier point to draw a line from. Had it kept
    // y = 150, the jump to 400 would count as a crossing of y = 200.
    EXPECT_FALSE(viewer.triggerProbe.valid);
    viewer.updateWorld(10.0f);
    EXPECT_EQ(newMessages(), Lines{"zone 0 in"});
    EXPECT_EQ(viewer.activeZones, std::vector<std::int32_t>{0});
    EXPECT_EQ(viewer.actionZone, 0);

    // Placed where it already stands: the zone says "in" once more, and never "out".
    viewer.scripts.heroPlacement = 0;
    viewer.updateWorld(10.0f);
    viewer.updateWorld(10.0f);
    EXPECT_EQ(newMessages(), Lines{"zone 0 in"});
    EXPECT_EQ(count(kZoneIn), 2);
    EXPECT_EQ(count(kZoneOut), 0);
    EXPECT_EQ(count(kTriggerEntered), 0);
    // The zone was entered twice without a leave between, and still it stands in the list once.
    EXPECT_EQ(viewer.activeZones, std::vector<std::int32_t>{0});
}

TEST_F(WorldUpdate, TheUseKeyStartsTheActionOfTheZoneEnteredLast)
{
    geometry.zones = {beyondY(kFirstZoneY), beyondY(kSecondZoneY)};
    kit::FileZoneRow first;
    first.actionScript = countingScript(kFirstAction);
    kit::FileZoneRow second;
    second.actionScript = countingScript(kSecondAction);
    writer.addZoneRows({first, second});
    writer.setScripts(0, 0, countingScript(kLevelAction));
    enterRoom();

    // tryZoneAction only starts the script; the update that follows, with no time passing, lets it
    // run so that its counter goes up.
    const auto use = [this] {
        viewer.tryZoneAction();
        viewer.scripts.update(0.0f);
    };
    updateAt(at(400.0f));
    // At 600 the hero is in both zones, and the one entered last takes the action.
    updateAt(at(600.0f));
    EXPECT_EQ(newMessages(), (Lines{"zone 0 in", "zone 1 in"}));
    EXPECT_EQ(viewer.actionZone, 1);
    use();
    EXPECT_EQ(count(kSecondAction), 1);
    EXPECT_EQ(newMessages(), Lines{"zone 1 action"});

    updateAt(at(400.0f));
    // Leaving zone 1 hands the action back to zone 0, which the hero has been in all along.
    EXPECT_EQ(viewer.actionZone, 0);
    use();
    EXPECT_EQ(count(kFirstAction), 1);
    EXPECT_EQ(newMessages(), (Lines{"zone 1 out", "zone 0 action"}));

    // Outside every zone with an action the level's own action starts, without a line.
    updateAt(at(150.0f));
    EXPECT_EQ(viewer.actionZone, -1);
    newMessages();
    use();
    EXPECT_EQ(count(kLevelAction), 1);
    EXPECT_EQ(newMessages(), Lines{});
}

TEST_F(WorldUpdate, AZoneWithoutAnActionScriptLeavesTheActionToTheZoneBefore)
{
    geometry.zones = {beyondY(kFirstZoneY), beyondY(kSecondZoneY)};
    kit::FileZoneRow first;
    first.actionScript = countingScript(kFirstAction);
    kit::FileZoneRow second; // no action
    writer.addZoneRows({first, second});
    enterRoom();
    // One step enters both zones in the same frame. Both become active, but a row without an
    // action script must not take actionZone from zone 0.
    updateAt(at(600.0f));
    EXPECT_EQ(viewer.activeZones, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(viewer.actionZone, 0);
}

struct FacingCase {
    float facingDegrees; // the angle of the direction the hero faces
    bool starts;
};

TEST_F(WorldUpdate, AFacingZoneStartsItsActionOnlyWithinItsTolerance)
{
    // A zone without planes holds every point, so the hero's place has no say in this test.
    geometry.zones = {{}};
    kit::FileZoneRow zone;
    zone.flags = 2;
    zone.facingDirection = 90;
    zone.facingTolerance = 45;
    zone.actionScript = countingScript(kFirstAction);
    writer.addZoneRows({zone});
    enterRoom();
    updateAt(at(150.0f));
    // The zone already has the action before any heading is tried, so a case that starts nothing
    // fails by its facing alone.
    ASSERT_EQ(viewer.actionZone, 0);

    // The range is 90 - 45 = 45 to 90 + 45 = 135 degrees: 46 and 134 start the action, 44 and 136
    // do not. The exact ends are left out, and -90 faces straight away.
    const FacingCase cases[] = {{0.0f, false},  {100.0f, true}, {90.0f, true},   {46.0f, true},
                                {44.0f, false}, {134.0f, true}, {136.0f, false}, {-90.0f, false}};
    for (const FacingCase& c : cases) {
        // Facing 90 degrees is heading 0 (+y).
        viewer.heroState.heading = (c.facingDegrees - 90.0f) * std::numbers::pi_v<float> / 180.0f;
        // The counter goes on rising through the loop, so each case is judged by the difference.
        const std::int32_t before = count(kFirstAction);
        newMessages();
        viewer.tryZoneAction();
        viewer.scripts.update(0.0f);
        EXPECT_EQ(count(kFirstAction) - before, c.starts ? 1 : 0) << c.facingDegrees;
        EXPECT_EQ(newMessages(), c.starts ? Lines{"zone 0 action"} : Lines{}) << c.facingDegrees;
    }
}

TEST_F(WorldUpdate, WithEveryScriptBusyTheActionSaysSo)
{
    // No test position reaches y = 5000. The two far zones only push the usable one to index 2, so
    // that the message has to name the right zone.
    const std::vector<kit::FilePlane> nowhere = beyondY(5000.0f);
    geometry.zones = {nowhere, nowhere, {}};
    kit::FileZoneRow zone;
    zone.actionScript = countingScript(kFirstAction);
    writer.addZoneRows({kit::FileZoneRow{}, kit::FileZoneRow{}, zone});
    const std::int32_t busy = countingScript(kSecondAction);
    enterRoom();
    updateAt(at(150.0f));
    ASSERT_EQ(viewer.actionZone, 2);
    // Every context is taken after the zone is entered, and no script update runs in between, so
    // all are still busy when the action asks for one.
    for (std::size_t i = 0; i < kScriptContextCount; ++i)
        ASSERT_TRUE(viewer.scripts.startAt(busy));
    newMessages();
    viewer.tryZoneAction();
    EXPECT_EQ(newMessages(), Lines{"zone 2 action not started: 16 scripts busy"});
}

TEST_F(WorldUpdate, NoActionWhileTheHeroIsNotPlacedOrAQuestionOrMessageIsUp)
{
    geometry.zones = {{}};
    kit::FileZoneRow zone;
    zone.actionScript = countingScript(kFirstAction);
    writer.addZoneRows({zone});
    enterRoom();
    updateAt(at(150.0f));
    newMessages();

    // Each obstacle is set alone and taken away before the next, so every call has just one reason
    // to refuse. The single script update at the end would show a start by any of them.
    viewer.scripts.message.pending = true;
    viewer.tryZoneAction();
    viewer.scripts.message.pending = false;
    viewer.scripts.question.active = true;
    viewer.tryZoneAction();
    viewer.scripts.question.active = false;
    viewer.heroPlaced = false;
    viewer.tryZoneAction();
    viewer.heroPlaced = true;
    viewer.heroIndex = 1;
    viewer.tryZoneAction();
    viewer.scripts.update(0.0f);
    EXPECT_EQ(count(kFirstAction), 0);
    EXPECT_EQ(newMessages(), Lines{});
}

TEST_F(WorldUpdate, ACameraRequestEntersAnotherViewOfTheLevelOnly)
{
    writeView(1, 2);
    enterRoom();
    ASSERT_EQ(viewer.cameraNumbers, (std::vector<std::int32_t>{0, 2}));
    // The view entry writes the camera number for the scripts; 99 shows that it did not run.
    viewer.scripts.cameraNumber = 99;

    // 0 is the camera already shown, 7 has no view in this level and -1 is no request. All three
    // must leave the view alone.
    for (const std::int32_t unchanged : {0, 7, -1}) {
        viewer.scripts.cameraRequest = unchanged;
        viewer.updateWorld(10.0f);
        EXPECT_EQ(viewer.cameraIndex, 0u) << unchanged;
        EXPECT_EQ(viewer.scripts.cameraNumber, 99) << unchanged;
        EXPECT_EQ(viewer.scripts.cameraRequest, -1) << "the request is taken";
    }
    viewer.scripts.cameraRequest = 2;
    viewer.updateWorld(10.0f);
    // Camera number 2 is the second entry of cameraNumbers, hence index 1.
    EXPECT_EQ(viewer.cameraIndex, 1u);
    EXPECT_EQ(viewer.scripts.cameraNumber, 2);
    EXPECT_TRUE(viewer.cameraViewReady);
}

TEST_F(WorldUpdate, APlacementAtAWaypointThatIsNotANumberLeavesTheHeroWhereItWas)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    std::vector<kit::FileWaypoint> waypoints(4);
    waypoints[0].position = {kNan, 10.0f, 0.0f};
    waypoints[1].position = {0.0f, kInfinity, 0.0f};
    waypoints[2].position = {10.0f, 20.0f, 0.0f};
    // The position of waypoint 2 is good and only its heading is not; the placement is refused as
    // a whole, so the hero does not move either.
    waypoints[2].heading = kNan;
    waypoints[3].position = {30.0f, 40.0f, 0.0f};
    writer.addWaypoints(waypoints);
    enterRoom();
    updateAt(at(150.0f));
    // The list holds points 0 to 3, so 4 is the first index past it. -2 is a negative index other
    // than the -1 that stands for no request.
    for (const std::int32_t point : {0, 1, 2, 4, -2}) {
        viewer.scripts.heroPlacement = point;
        viewer.updateWorld(10.0f);
        EXPECT_EQ(viewer.heroState.position, at(150.0f)) << point;
        // A refused placement must not break the trigger test: the hero did not jump, so its last
        // point still counts.
        EXPECT_TRUE(viewer.triggerProbe.valid) << point;
    }
    viewer.scripts.heroPlacement = 3;
    viewer.updateWorld(10.0f);
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{30.0f, 40.0f, 0.0f}));
    EXPECT_FALSE(viewer.triggerProbe.valid);
}

TEST_F(WorldUpdate, ALevelRequestChangesTheLevel)
{
    enterRoom();
    // The hero is moved off first, so that standing at the entry afterwards proves a new
    // placement.
    updateAt(at(450.0f));
    viewer.scripts.levelRequest = 1;
    viewer.updateWorld(10.0f);
    EXPECT_EQ(viewer.scripts.levelRequest, -1);
    EXPECT_EQ(viewer.startEntryId, 1) << "the level the hero came from";
    EXPECT_EQ(viewer.heroState.position, kEntry);
    EXPECT_TRUE(viewer.levelLoaded);
}

TEST_F(WorldUpdate, TheViewIsEnteredAgainWhenTheLevelsLightsChange)
{
    enterRoom();
    ASSERT_FALSE(viewer.viewLit);
    // As in the camera test, 99 survives for as long as no view is entered; the first update shows
    // that unchanged lights do not enter it.
    viewer.scripts.cameraNumber = 99;
    viewer.updateWorld(10.0f);
    EXPECT_EQ(viewer.scripts.cameraNumber, 99);
    *viewer.scripts.levelByte(1) |= kLevelLitBits;
    viewer.updateWorld(10.0f);
    EXPECT_TRUE(viewer.viewLit);
    EXPECT_EQ(viewer.scripts.cameraNumber, 0);
}

TEST_F(WorldUpdate, TheGlintClockWrapsAtItsPeriodAndTheItemTimerRunsWhileShown)
{
    enterRoom();
    viewer.glintTime = 14390.0f;
    viewer.updateWorld(25.0f);
    // 14390 + 25 = 14415, and 15 is left over past the period of 14400. The clock keeps this rest
    // instead of starting at zero, so no time is lost at the wrap.
    EXPECT_FLOAT_EQ(viewer.glintTime, 15.0f);
    viewer.updateWorld(25.0f);
    EXPECT_FLOAT_EQ(viewer.glintTime, 40.0f);
    // Two updates have passed without moving the timer, because no item was shown.
    EXPECT_EQ(viewer.receivedItemTimer, 0.0f);
    viewer.receivedItemShown = true;
    viewer.updateWorld(25.0f);
    EXPECT_EQ(viewer.receivedItemTimer, 25.0f);
}

TEST_F(WorldUpdate, TheCountOfMissingNativesIsKeptForTheTitle)
{
    enterRoom();
    viewer.scripts.missingNatives = {5, 9};
    viewer.updateWorld(10.0f);
    EXPECT_EQ(viewer.titleNativeCount, 2u);
    EXPECT_EQ(viewer.windowTitleCount, 2u) << "the title shows the count";
}

// The walk path: waypoint 0 at the origin facing +y, waypoint 1 600 units ahead turned by a
// quarter; forward is the Forward bit, backward the Back bit.
class ScriptWalk : public WorldUpdate {
protected:
    void SetUp() override
    {
        std::vector<kit::FileWaypoint> points(3);
        points[1].position = {0.0f, 600.0f, 0.0f};
        points[1].heading = std::numbers::pi_v<float> / 2.0f;
        points[2].position = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
        writer.addWaypoints(points);
        enterRoom();
        // The values go by position: from and to point, the idle, forward and backward animations,
        // the held bits for forward and backward, length, progress. The length is stored here and
        // not measured from the waypoints, so it has to match their distance of 600.
        viewer.walkPath = {0, 1, kIdle, kWalk, kWalk, HeldInput::Forward, HeldInput::Back, 600.0f, 0.0f};
        model = heroModel();
    }

    void walk(std::uint32_t held, float ms)
    {
        viewer.heldInputSnapshot = held;
        // Only the path step is called, not the whole world update, so no trigger, zone or script
        // takes part.
        viewer.followWalkPath(model, ms);
    }

    Model model;
};

TEST_F(ScriptWalk, ForwardTravelMovesTheHeroAlongTheLineAndTurnsItOnTheWay)
{
    walk(HeldInput::Forward, 100.0f); // the switch to the walk: no travel yet
    EXPECT_EQ(viewer.walkPath.progress, 0.0f);
    EXPECT_EQ(viewer.heroState.animation, model.animationIndex(kWalk));
    walk(HeldInput::Forward, 100.0f);
    const float travelled = 100.0f * kWalkUnitsPerMs;
    EXPECT_NEAR(viewer.walkPath.progress, travelled, 1e-3f);
    EXPECT_NEAR(viewer.heroState.position[1], travelled, 1e-3f);
    EXPECT_NEAR(viewer.heroState.position[0], 0.0f, 1e-4f);
    // The heading turns in proportion to the way covered: a quarter turn times travelled / 600, so
    // halfway it would be an eighth.
    EXPECT_NEAR(viewer.heroState.heading, std::numbers::pi_v<float> / 2.0f * travelled / 600.0f, 1e-5f);

    // Back plays the backward animation, whose forward travel takes progress off.
    walk(HeldInput::Back, 50.0f);
    // Both directions use the same animation here, so turning back is no switch and the full 50 ms
    // count at once.
    EXPECT_NEAR(viewer.walkPath.progress, travelled - 50.0f * kWalkUnitsPerMs, 1e-3f);
    // Without either the hero idles where it is.
    const float progress = viewer.walkPath.progress;
    walk(0, 100.0f);
    // The first idle frame makes the switch and the second plays it; neither may add travel.
    walk(0, 100.0f);
    EXPECT_EQ(viewer.heroState.animation, model.animationIndex(kIdle));
    EXPECT_EQ(viewer.walkPath.progress, progress);
}

TEST_F(ScriptWalk, TheProgressStaysBetweenTheEnds)
{
    walk(HeldInput::Forward, 100.0f);
    // 30 steps of 100 ms are 3000 ms, which covers the 600 units as long as the walk makes at
    // least 0.2 units per ms.
    for (int i = 0; i < 30; ++i)
        walk(HeldInput::Forward, 100.0f);
    // Exact equality holds because the progress is cut off at the length itself, not merely
    // brought near it.
    EXPECT_EQ(viewer.walkPath.progress, 600.0f);
    EXPECT_NEAR(viewer.heroState.position[1], 600.0f, 1e-3f);
    for (int i = 0; i < 30; ++i)
        walk(HeldInput::Back, 100.0f);
    EXPECT_EQ(viewer.walkPath.progress, 0.0f);
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

TEST_F(ScriptWalk, APathOfNoLengthKeepsTheHeroAtItsFirstPoint)
{
    // The share of the way is progress over length, which would be 0 / 0 here and put NaN into
    // position and heading.
    viewer.walkPath.length = 0.0f;
    walk(HeldInput::Forward, 100.0f);
    // The second call matters: the first only switches the animation and would not travel on a
    // good path either.
    walk(HeldInput::Forward, 100.0f);
    EXPECT_EQ(viewer.walkPath.progress, 0.0f);
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(viewer.heroState.heading, 0.0f);
}

TEST_F(ScriptWalk, AnAnimationTheModelLacksFallsBackToTheIdleOne)
{
    viewer.walkPath.forwardAnimation = 77;
    walk(HeldInput::Forward, 100.0f);
    EXPECT_EQ(viewer.heroState.animation, model.animationIndex(kIdle));
}

TEST_F(ScriptWalk, PointsThatAreNotNumbersOrOutsideTheListLeaveTheHeroWhereItIs)
{
    // This place is off the path, so a write of either end or of any point between them would
    // show.
    viewer.heroState.position = {5.0f, 6.0f, 0.0f};
    // Of the three points, 2 has an x that is not a number; 3 lies just past the list and -1
    // before it.
    for (const std::int32_t to : {2, 3, -1}) {
        viewer.walkPath.toPoint = to;
        walk(HeldInput::Forward, 100.0f);
        walk(HeldInput::Forward, 100.0f);
        EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{5.0f, 6.0f, 0.0f})) << to;
    }
}

} // namespace
} // namespace duskward::worldtest
