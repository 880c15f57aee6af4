// The state tracer's lines and the slow-motion monitor, read back from the play log.
#include "app/state_tracer.h"

#include "app/play_log.h"
#include "common/paths.h"
#include "kit/allocation_count.h"
#include "kit/temp_folder.h"
#include "world/hero_movement.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Each test changes the viewer, calls the tracer as a frame would, and compares the lines this
// added to a real play log in a temporary folder. What the tracer remembers is kept partly in the
// viewer and partly outside it, so a new viewer alone does not give a fresh start.
class TracerLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must be set before the log starts, because the log is written below it. The
        // stop in between ends a log that may still be open from earlier in the process.
        setProgramFolderOverride(program.path().string());
        stopPlayLog();
        startPlayLog();
        resetStateTracer();
        viewer.levelNumbers = {4};
        // Two cameras let the tests switch between index 0 and 1, and each switch begins a new
        // view.
        viewer.cameraNumbers = {1, 2};
    }
    void TearDown() override
    {
        // The log is closed before its folder is given up and removed with the fixture.
        stopPlayLog();
        setProgramFolderOverride("");
        resetStateTracer();
    }

    // The messages of the game lines written so far (the text after the line prefix).
    std::vector<std::string> messages() const
    {
        // The file is read while the log is still open, so a line has to reach the file by the
        // time the call that writes it returns.
        std::ifstream in(program.path() / "UserData" / "play.log", std::ios::binary);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);) {
            const std::size_t hero = line.find("  hero ");
            if (hero == std::string::npos)
                continue;
            // "  hero " is 7 characters long. The hero's part of the prefix runs to the next pair
            // of blanks, and the message starts behind that pair.
            const std::size_t end = line.find("  ", hero + 7);
            // A line without a message still adds an entry, so that the number of entries matches
            // the number of lines.
            result.push_back(end == std::string::npos ? "" : line.substr(end + 2));
        }
        return result;
    }

    // The messages written by one call of the tracer.
    std::vector<std::string> trace(std::uint64_t now = 1000)
    {
        // The log only grows, so the lines of this call are those behind the earlier count. With
        // the default time the clock stands still between calls, and the wait for the view's line
        // never runs out.
        const std::size_t before = messages().size();
        traceStateChanges(viewer, now);
        std::vector<std::string> all = messages();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    // The hero stands at a place: it was there in the previous frame too.
    void standAt(const std::array<float, 3>& place)
    {
        viewer.heroState.position = place;
        // The tracer takes the distance from this stored place to the current one as the movement
        // of the frame; with both equal the hero counts as standing.
        viewer.traceValues = place;
    }

    using Lines = std::vector<std::string>;

    kit::TempFolder program;
    Viewer viewer;
};

TEST_F(TracerLog, AHeroStandingStillGivesOneLineAndWalkingOneAtEachEnd)
{
    EXPECT_EQ(trace(), Lines{"life 100"});
    EXPECT_EQ(trace(), Lines{});
    viewer.heroState.position = {3.0f, 4.0f, 0.0f}; // 5 units
    EXPECT_EQ(trace(), Lines{"moving life 100"});
    // Again 3 and 4 units on the ground, so 5. If the 900 units of height counted, the distance
    // would pass the limit of 500 and the walk would seem to end.
    viewer.heroState.position = {6.0f, 8.0f, 900.0f};
    EXPECT_EQ(trace(), Lines{}) << "still moving; height does not count";
    EXPECT_EQ(trace(), Lines{"life 100"}) << "the walk ended";
    viewer.heroState.position = {6.3f, 8.0f, 0.0f};
    EXPECT_EQ(trace(), Lines{}) << "0.3 units is standing";
    // 506.4 - 6.3 = 500.1 units, just over the limit.
    viewer.heroState.position = {506.4f, 8.0f, 0.0f};
    EXPECT_EQ(trace(), Lines{}) << "a jump of more than 500 units is not walking";
    viewer.heroState.position = {506.4f, 508.0f, 0.0f};
    EXPECT_EQ(trace(), Lines{}) << "exactly 500 units is not walking either";
}

TEST_F(TracerLog, ACameraChangeWritesTheSameStateAgain)
{
    EXPECT_EQ(trace(), Lines{"life 100"});
    // The state's text is the same as before, so the line comes from the change of camera alone.
    viewer.cameraIndex = 1;
    EXPECT_EQ(trace(), Lines{"life 100"});
    viewer.scripts.progress.life = 35;
    EXPECT_EQ(trace(), Lines{"life 35"});
}

TEST_F(TracerLog, ThePiecesOfTheStateInTheirOrder)
{
    viewer.cinemaBars = true;
    viewer.scriptControl = true;
    viewer.forcedInput = 5;
    viewer.holdPosition = true;
    viewer.heroState.state = kHeroAim;
    viewer.heldInputSnapshot = HeldInput::Aim;
    viewer.radio.running = true;
    viewer.scripts.movie = {3, true, false};
    viewer.scripts.picture.name = "\\DOC\\MAP";
    viewer.scripts.picture.active = true;
    viewer.scripts.question.active = true;
    viewer.scripts.message.pending = true;
    // Ten units from the origin, where the previous frame had the hero, which adds "moving".
    viewer.heroState.position = {0.0f, 10.0f, 0.0f};
    viewer.scripts.progress.life = 7;
    // The name is taken from heroStateName(), so this test checks its place in the line and not
    // its wording.
    const std::string aim(heroStateName(kHeroAim));
    EXPECT_EQ(trace(), Lines{"bands led(buttons 5) held " + aim + " aim-key radio-scene video 3 picture \\DOC\\MAP "
                             "question message moving life 7"});

    // This state is written as "grabbed"; the word "held" in the same line comes from
    // holdPosition.
    viewer.heroState.state = kHeroHeld;
    // A movie or picture that is done and a question that has its answer drop out, although their
    // active flags stay set. "moving" goes too, as the hero has not moved since the last call.
    viewer.scripts.movie.done = true;
    viewer.scripts.picture.done = true;
    viewer.scripts.question.answer = 1;
    EXPECT_EQ(trace(), Lines{"bands led(buttons 5) held grabbed aim-key radio-scene message life 7"});
    viewer.scripts.movie = {-1, true, false};
    EXPECT_EQ(trace(), Lines{}) << "a movie request without a number is not shown";
}

TEST_F(TracerLog, ObjectsAreLoggedWhenTheyChangeWhileShownOrPlaying)
{
    viewer.level.objects.resize(3);
    LevelObject& shown = viewer.level.objects[0];
    shown.model = 2;
    shown.moveAnimation = 11;
    shown.shown = true;
    // Only the first two of the four countdowns appear in the line, as 4/5.
    shown.partCountdowns = {4, 5, 6, 7};
    shown.scriptValue = -3;
    // The place is rounded to the nearest unit: 1.4 becomes 1 and -2.6 becomes -3.
    shown.position = {1.4f, -2.6f, 300.0f};
    shown.angles = {0.0f, 1.5f, -3.14159f};
    LevelObject& hidden = viewer.level.objects[1];
    hidden.model = 0;
    LevelObject& untraced = viewer.level.objects[2];
    // An object with a negative model is left out even while shown; its remembered text stays
    // empty.
    untraced.model = -1;
    untraced.shown = true;

    EXPECT_EQ(trace(), (Lines{"life 100",
                              "object 0 shown model 2 animation 11 parts 4/5 value -3 at 1,-3,300 turned 0.00,1.50,-3.14"}));
    // The remembered texts, one per object, hold neither place nor angles. Those are added only to
    // the written line, so an object that merely moves does not count as changed.
    EXPECT_EQ(viewer.traceLists, (Lines{"shown model 2 animation 11 parts 4/5 value -3",
                                        "hidden model 0 animation 0 parts 0/0 value 0", ""}));
    EXPECT_EQ(trace(), Lines{});

    hidden.flags = 8; // playing while hidden
    shown.shown = false;
    EXPECT_EQ(trace(), (Lines{"object 1 hidden model 0 animation 0 playing parts 0/0 value 0 at 0,0,0 turned "
                              "0.00,0.00,0.00"}))
        << "object 0 is now hidden and not playing: its change is noted without a line";
    // The text is updated even when no line is written, so the next comparison is with the latest
    // state.
    EXPECT_EQ(viewer.traceLists[0], "hidden model 2 animation 11 parts 4/5 value -3");

    viewer.level.objects.resize(1);
    EXPECT_EQ(trace(), Lines{});
    // The list shrinks with the objects, so no text of a removed object is left for a later one at
    // the same index.
    EXPECT_EQ(viewer.traceLists.size(), 1u);
}

// A camera at (0, -100, 50) looking along +y with a focal length of 640.
CameraView straightCamera()
{
    CameraView camera;
    camera.position = {0.0f, -100.0f, 50.0f};
    // With this identity matrix the depth is the distance along y, right is along x, and down is
    // the camera's height minus the point's.
    camera.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    camera.focalLength = 640.0f;
    return camera;
}

TEST_F(TracerLog, TheHeroOnThePictureOnceAViewHasLastedASecondAndAHalf)
{
    viewer.cameraView = straightCamera();
    viewer.cameraViewReady = true;
    standAt({10.0f, 60.0f, 0.0f}); // 160 deep, 10 right, 50 down
    EXPECT_EQ(trace(10000), Lines{"life 100"});
    // Exactly 1500 ms after the view began is still too early; the line is due from 1501 ms on.
    EXPECT_EQ(trace(11500), Lines{});
    // The centre of the picture is 320,240. x = 320 + 640 * 10 / 160 = 360 and y = 240 + 640 * 50
    // / 160 = 440.
    EXPECT_EQ(trace(11501), Lines{"hero seen at 360,440 of 640x480 (camera at 0,-100)"});
    EXPECT_EQ(trace(20000), Lines{}) << "once per view";

    viewer.cameraIndex = 1;
    standAt({10.0f, -99.5f, 0.0f}); // half a unit in front of the camera
    EXPECT_EQ(trace(30000), Lines{"life 100"});
    EXPECT_EQ(trace(40000), Lines{}) << "the hero is too close to be on the picture";
    EXPECT_EQ(trace(50000), Lines{}) << "and the view had its turn";

    viewer.cameraIndex = 0;
    viewer.cameraViewReady = false;
    standAt({-20.0f, 300.0f, 50.0f});
    EXPECT_EQ(trace(60000), Lines{"life 100"});
    EXPECT_EQ(trace(70000), Lines{}) << "no view is ready";
    viewer.cameraViewReady = true;
    // 400 deep, 20 to the left and level with the camera: x = 320 - 640 * 20 / 400 = 288, y = 240.
    EXPECT_EQ(trace(70001), Lines{"hero seen at 288,240 of 640x480 (camera at 0,-100)"})
        << "the line is still due once the view is ready";
    viewer.cameraView.focalLength = 0.0f;
    viewer.cameraIndex = 1;
    // This call writes the state for the new camera and starts the wait of the view; its lines are
    // not of interest here.
    trace(80000);
    EXPECT_EQ(trace(90000), Lines{}) << "no line without a focal length";
}

TEST_F(TracerLog, AHeroOnThePictureFarBeyondSixtyFourBitsIsWrittenInFull)
{
    // 2^64 units to the right of a camera that itself stands 2^64 units to the left of the origin.
    viewer.cameraView = straightCamera();
    viewer.cameraView.position[0] = -18446744073709551616.0f;
    viewer.cameraViewReady = true;
    standAt({0.0f, 156.0f, 50.0f}); // 256 deep, level with the camera
    trace(10000);
    // x = 640 * 2^64 / 256 = 2.5 * 2^64, beside which the 320 of the centre is lost in rounding.
    // Powers of two keep the other digits exact.
    EXPECT_EQ(trace(11501),
              Lines{"hero seen at 46116860184273879040,240 of 640x480 (camera at -18446744073709551616,-100)"});

    // Fractions are cut toward zero: a camera 0.75 to the left stands at 0, not at -0.
    resetStateTracer();
    viewer.cameraView = straightCamera();
    viewer.cameraView.position = {-0.75f, -100.0f, 50.0f};
    viewer.cameraIndex = 1;
    standAt({-1.0f, 60.0f, 50.0f}); // 0.25 left of the camera, 160 deep: x 319
    trace(20000);
    EXPECT_EQ(trace(21501), Lines{"hero seen at 319,240 of 640x480 (camera at 0,-100)"});
}

TEST_F(TracerLog, AFrameInWhichNothingChangesAllocatesNothing)
{
    // Texts longer than a string holds without its own storage, for the state and each object.
    viewer.cinemaBars = true;
    viewer.scriptControl = true;
    viewer.forcedInput = 123456;
    viewer.holdPosition = true;
    viewer.radio.running = true;
    viewer.scripts.picture.active = true;
    viewer.scripts.picture.name = "a picture with a long name";
    viewer.scripts.progress.life = -2147483647;
    viewer.levelNumbers = {-2147483647};
    viewer.cameraNumbers = {-2147483647};
    viewer.level.objects.resize(3);
    for (LevelObject& object : viewer.level.objects) {
        object.shown = true;
        object.model = 2147483647;
        object.moveAnimation = -2147483647;
        object.flags = 8;
        object.partCountdowns = {-2147483647, -2147483647, 0, 0};
        object.scriptValue = -2147483647;
    }
    viewer.cameraView = straightCamera();
    viewer.cameraViewReady = true;
    standAt({10.0f, 60.0f, 0.0f});
    EXPECT_EQ(trace(1000).size(), 4u) << "the state and the three objects";
    // This call also lets the tracer's storage reach its full size before the allocations are
    // counted.
    EXPECT_EQ(trace(1016), Lines{});

    std::size_t allocations = 0;
    {
        kit::AllocationCount count;
        // The tracer is called directly because trace() reads the log and allocates strings
        // itself. The count is checked outside the block, away from what the test macros may
        // allocate.
        traceStateChanges(viewer, 1032);
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(trace(1048), Lines{});
    // The view began at 1000, so its line is due at 2501; the quiet frames in between have not
    // used it up.
    EXPECT_EQ(trace(2501), Lines{"hero seen at 360,440 of 640x480 (camera at 0,-100)"}) << "the view's line is still due";
}

TEST_F(TracerLog, ASteadyRunOfSlowFramesClosesTheWindowAtTheFifteenthFrame)
{
    SlowMotionMonitor monitor;
    std::uint64_t now = 5000;
    // The calls fall at 5000 to 6950, so the window is 1950 ms long at the fourteenth frame, short
    // of the 2000 it needs to close.
    for (int frame = 1; frame <= 14; ++frame) {
        monitorSlowMotion(viewer, monitor, now, 150);
        now += 150;
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(monitor.slowFrames, 14);
    monitorSlowMotion(viewer, monitor, now, 150);
    EXPECT_EQ(now, 7100u);
    // Each frame loses what it takes beyond 100 ms: 15 * 50 = 750 of 2100 ms, which leaves 64 %.
    EXPECT_EQ(messages(),
              Lines{"slow motion: the game at 64% of its speed in 2100 ms (15 frames over 100 ms, the slowest 150 ms)"});
    // The frame that closes a window is also the start of the next one, with all counts at zero.
    EXPECT_EQ(monitor.windowStart, 7100u);
    EXPECT_EQ(monitor.slowFrames, 0);
    EXPECT_EQ(monitor.timeLost, 0u);
    EXPECT_EQ(monitor.slowest, 0u);
}

TEST_F(TracerLog, AWindowWithOneSlowFrameEndsWithoutALine)
{
    SlowMotionMonitor monitor;
    monitorSlowMotion(viewer, monitor, 1000, 16);
    monitorSlowMotion(viewer, monitor, 1300, 300);
    // A frame of exactly 100 ms is not slow. If it were, the window would hold two slow frames,
    // and two are enough for a line, as the second window shows.
    monitorSlowMotion(viewer, monitor, 2999, 100);
    EXPECT_EQ(monitor.windowStart, 1000u) << "1999 ms is not yet a window";
    monitorSlowMotion(viewer, monitor, 3000, 1);
    EXPECT_EQ(monitor.windowStart, 3000u);
    EXPECT_TRUE(messages().empty());

    // All of a window lost: 0 %.
    monitorSlowMotion(viewer, monitor, 4000, 5000);
    // The two frames lose 4900 + 1 ms in a window of 2000 ms; the speed stops at 0 % and does not
    // turn negative.
    monitorSlowMotion(viewer, monitor, 5000, 101);
    EXPECT_EQ(messages(),
              Lines{"slow motion: the game at 0% of its speed in 2000 ms (2 frames over 100 ms, the slowest 5000 ms)"});
}

} // namespace
} // namespace duskward
