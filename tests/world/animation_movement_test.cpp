// Playing animations on an `AnimationState` and moving its owner: constant-speed and root-motion
// travel, the clock's events, blends between animations and their start windows, turning, and the
// collision grid's walls, floors and keep-away places.
#include "world/animation_movement.h"

#include "data/animation_state.h"
#include "data/model.h"
#include "kit/allocation_count.h"
#include "tests/data/collision_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace duskward {
namespace {

using collision_test::filePlane;
using collision_test::gridOf;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTravelPerFrame = 0.030003f;

// An animation of `length` frames at one frame per millisecond.
Animation animationOf(std::uint32_t length, std::uint32_t flags, float moveSpeed = 0.0f)
{
    Animation a;
    a.length = length;
    a.flags = flags;
    a.moveSpeed = moveSpeed;
    a.rate = 4096;
    return a;
}

// Two bones; animation numbers 0-9 name animations 0-9.
Model modelOf(std::vector<Animation> animations)
{
    Model model;
    model.bones.resize(2);
    model.bones[1].parent = 0;
    model.bones[1].translation = {0.0f, 0.0f, 10.0f};
    model.animations = std::move(animations);
    std::array<std::int16_t, 10> row{};
    row.fill(-1);
    for (std::size_t i = 0; i < model.animations.size() && i < row.size(); ++i)
        row[i] = static_cast<std::int16_t>(i);
    model.animationTable = {row};
    return model;
}

// A walk at constant speed 10: 0.30003 units per millisecond.
Model walkingModel()
{
    return modelOf({animationOf(100, kAnimationFlagLoop | kAnimationFlagMoveSpeed, 10.0f)});
}

// A state already playing the walk (animation 0) at a place.
AnimationState walkerAt(std::array<float, 3> place, float heading = 0.0f)
{
    AnimationState s;
    s.animation = 0;
    s.pose.translations.resize(2);
    s.position = place;
    s.heading = heading;
    return s;
}

TEST(AnimationAdvance, Walking1000MsAtConstantSpeedMovesExactlyTheComputedDistance)
{
    struct Case {
        std::string steps;
        std::vector<float> frames;
        float heading;
    };
    std::vector<float> sixty(62, 16.0f);
    sixty.push_back(8.0f);
    const std::vector<float> tenths(10, 100.0f);
    std::vector<float> uneven;
    for (int i = 0; i < 40; ++i)
        uneven.push_back(i % 2 ? 17.5f : 32.5f);
    const Case cases[] = {
        {"16 ms", sixty, 0.0f},  {"100 ms", tenths, 0.0f},   {"uneven", uneven, 0.0f},
        {"16 ms", sixty, kPi / 2}, {"100 ms", tenths, -kPi / 2}, {"uneven", uneven, 2.5f},
    };
    const Model model = walkingModel();
    const float distance = 1000.0f * 10.0f * kTravelPerFrame; // 300.03
    for (const Case& c : cases) {
        AnimationState s = walkerAt({5.0f, -7.0f, 3.0f}, c.heading);
        for (const float dt : c.frames)
            EXPECT_NE(advance(s, model, 0, dt, 0.0f, nullptr, false), kAnimationEnded);
        EXPECT_NEAR(s.position[0], 5.0f - std::sin(c.heading) * distance, 2e-3f) << c.steps << " " << c.heading;
        EXPECT_NEAR(s.position[1], -7.0f + std::cos(c.heading) * distance, 2e-3f) << c.steps << " " << c.heading;
        EXPECT_EQ(s.position[2], 3.0f);
        EXPECT_EQ(s.heading, c.heading);
    }
}

TEST(AnimationAdvance, RootMotionMovesAndTurnsByTheRootChannelsChange)
{
    Model model = modelOf({animationOf(100, 0)});
    AnimationChannel root;
    root.bone = 0;
    root.translationKeys = {{{0.0f, 0.0f, 0.0f}, 0.0f}, {{20.0f, 100.0f, 4.0f}, 100.0f}};
    root.rotationKeys = {{{0.0f, 0.0f, 0.0f}, 0.0f}, {{0.0f, 0.0f, 1.0f}, 100.0f}};
    model.channels = {root};
    model.animations[0].channelList = {0};

    AnimationState s;
    EXPECT_EQ(advance(s, model, 0, 0.0f, 0.0f, nullptr, false), kAnimationRunning) << "switched at once";
    EXPECT_EQ(s.animation, 0);
    EXPECT_EQ(s.time, 0.0f);
    EXPECT_EQ(advance(s, model, 0, 50.0f, 0.0f, nullptr, false), kAnimationRunning);
    EXPECT_NEAR(s.heading, 0.5f, 1e-6f);
    // The move (10, 50, 2) is turned by the new heading.
    EXPECT_NEAR(s.position[0], std::cos(0.5f) * 10.0f - std::sin(0.5f) * 50.0f, 1e-4f);
    EXPECT_NEAR(s.position[1], std::sin(0.5f) * 10.0f + std::cos(0.5f) * 50.0f, 1e-4f);
    EXPECT_NEAR(s.position[2], 2.0f, 1e-6f);
    EXPECT_EQ(s.rootTranslation, (std::array<float, 3>{10.0f, 50.0f, 2.0f}));

    // Dropped onto a floor, the height of the root does not count.
    const std::array<float, 3> before = s.position;
    EXPECT_EQ(advance(s, model, 0, 60.0f, 0.0f, nullptr, true), kAnimationEnded);
    EXPECT_EQ(s.time, 100.0f);
    EXPECT_EQ(s.position[2], before[2]);
    EXPECT_NEAR(s.heading, 1.0f, 1e-6f);
}

TEST(AnimationAdvance, TheHeadingStaysWithinPlusMinusPi)
{
    const Model model = walkingModel();
    AnimationState s;
    const float turns[] = {3.0f, 3.0f, -10.0f, 7.0f, kPi, -kPi, 100.0f};
    for (const float turn : turns) {
        advance(s, model, 0, 16.0f, turn, nullptr, false);
        EXPECT_GE(s.heading, -kPi);
        EXPECT_LE(s.heading, kPi);
    }
    EXPECT_NEAR(s.heading, std::remainder(3.0f + 3.0f - 10.0f + 7.0f + 100.0f, 2.0f * kPi), 1e-4f);
}

// The frames of the events crossed at the last advance, in order.
std::vector<std::uint16_t> framesOf(const AnimationState& s)
{
    std::vector<std::uint16_t> frames;
    for (const AnimationEvent& e : s.events)
        frames.push_back(e.frame);
    return frames;
}

TEST(AnimationAdvance, EventsAreReportedWhenTheClockPassesTheirFrames)
{
    Animation looping = animationOf(100, kAnimationFlagLoop);
    looping.events = {{0, 100, 1, 0}, {50, 100, 2, 0}, {99, 101, 3, 0}};
    Animation backwards = animationOf(100, kAnimationFlagLoop | kAnimationFlagBackwards);
    backwards.events = looping.events;
    const Model model = modelOf({looping, backwards});

    struct Step {
        float dt;
        std::vector<std::uint16_t> frames;
    };
    const std::vector<Step> forwards = {
        {40, {0}}, {40, {50}}, {40, {0, 99}}, // wraps from 80 to 20: frame 0 again, and 99
        {40, {50}}, {40, {99}},               // ends exactly at the wrap (time 0)
        {40, {0}}, {200, {0, 50, 99}},        // a long step that wraps twice reports each once
    };
    AnimationState s;
    advance(s, model, 0, 0.0f, 0.0f, nullptr, false);
    for (std::size_t i = 0; i < forwards.size(); ++i) {
        advance(s, model, 0, forwards[i].dt, 0.0f, nullptr, false);
        EXPECT_EQ(framesOf(s), forwards[i].frames) << "step " << i << " to " << s.time;
    }

    const std::vector<Step> back = {
        {0, {}}, {30, {99}}, {40, {50}}, {40, {0, 99}}, // from 30 to -10: wraps to 90
    };
    AnimationState b;
    for (std::size_t i = 0; i < back.size(); ++i) {
        advance(b, model, 1, back[i].dt, 0.0f, nullptr, false);
        EXPECT_EQ(framesOf(b), back[i].frames) << "backwards step " << i << " to " << b.time;
    }
}

// Animation 0 may change to 1 in frames 20-30, which start 1 at frames 0-10; to 2 at any frame
// after a blend of 100 ms at travel speed 5; to 3 at once (a blend of 0 ms).
Model transitionModel()
{
    Animation first = animationOf(100, kAnimationFlagLoop);
    AnimationTransition windowed;
    windowed.target = 1;
    windowed.blendDuration = 100;
    windowed.blendSpeed = 5.9f;
    windowed.ranges = {{20, 30, 0, 10}, {60, 60, 40, 90}};
    AnimationTransition anyTime = windowed;
    anyTime.target = 2;
    anyTime.ranges.clear();
    AnimationTransition atOnce = anyTime;
    atOnce.target = 3;
    atOnce.blendDuration = 0;
    first.transitions = {windowed, anyTime, atOnce};
    Animation backwardsTarget = animationOf(80, kAnimationFlagBackwards);
    Model model = modelOf({first, animationOf(100, kAnimationFlagLoop), backwardsTarget, animationOf(50, 0),
                           animationOf(50, 0)});
    AnimationChannel lifted;
    lifted.bone = 1;
    lifted.translationKeys = {{{0.0f, 0.0f, 30.0f}, 0.0f}};
    model.channels = {lifted};
    model.animations[1].channelList = {0};
    return model;
}

TEST(AnimationAdvance, AChangeWaitsForAStartWindowAndBlendsIntoTheTarget)
{
    const Model model = transitionModel();
    AnimationState s;
    advance(s, model, 0, 10.0f, 0.0f, nullptr, false);
    ASSERT_EQ(s.time, 0.0f);
    advance(s, model, 0, 10.0f, 0.0f, nullptr, false);
    ASSERT_EQ(s.time, 10.0f);

    // Time 10 lies in no window: the old animation plays on.
    advance(s, model, 1, 5.0f, 0.0f, nullptr, false);
    EXPECT_FALSE(s.inTransition);
    EXPECT_EQ(s.animation, 0);
    EXPECT_EQ(s.time, 15.0f);
    advance(s, model, 1, 10.0f, 0.0f, nullptr, false);
    EXPECT_EQ(s.time, 25.0f);
    EXPECT_FALSE(s.inTransition);

    // Time 25 lies in the first window: the target starts at frame 5.
    advance(s, model, 1, 0.0f, 0.0f, nullptr, false);
    ASSERT_TRUE(s.inTransition);
    EXPECT_EQ(s.transitionAnimation, 1);
    EXPECT_EQ(s.transitionStartTime, 5.0f);
    EXPECT_EQ(s.transitionLength, 100.0f);
    EXPECT_EQ(s.transitionSpeed, 5.0f) << "truncated toward zero";
    EXPECT_EQ(s.transitionTo.translations[1][2], 30.0f);
    EXPECT_EQ(s.transitionFrom.translations[1][2], 10.0f);

    // Halfway: the pose is half-way, and the owner travels at the blend's speed.
    EXPECT_EQ(advance(s, model, 1, 50.0f, 0.0f, nullptr, false), kAnimationRunning);
    EXPECT_TRUE(s.inTransition);
    EXPECT_NEAR(s.pose.translations[1][2], 20.0f, 1e-5f);
    EXPECT_NEAR(s.position[1], 50.0f * 5.0f * kTravelPerFrame, 1e-5f);
    EXPECT_EQ(s.animation, 0) << "still the old animation until the blend ends";

    // The blend ends 20 ms into this step; those 20 ms are played on the target at once.
    advance(s, model, 1, 70.0f, 0.0f, nullptr, false);
    EXPECT_FALSE(s.inTransition);
    EXPECT_EQ(s.animation, 1);
    EXPECT_EQ(s.time, 25.0f);
    EXPECT_EQ(s.pose.translations[1][2], 30.0f);
}

TEST(AnimationAdvance, TheWindowsAndSwitchesOfATransitionTable)
{
    struct Case {
        std::string name;
        float time;          // of animation 0 when the change is asked for
        std::int32_t wanted;
        bool blends;
        std::int32_t animation; // playing afterwards (the old one while a blend runs)
        float after;            // its time, or the blend's start frame
    };
    const Case cases[] = {
        {"first window, its start", 20.0f, 1, true, 0, 0.0f},
        {"first window, its end", 30.0f, 1, true, 0, 10.0f},
        {"a window of one frame", 60.0f, 1, true, 0, 40.0f},
        {"between the windows", 45.0f, 1, false, 0, 45.0f},
        {"no windows: any time, a backwards target from its end", 45.0f, 2, true, 0, 80.0f},
        {"a blend of 0 ms switches at once", 45.0f, 3, false, 3, 0.0f},
        {"no transition switches at once", 45.0f, 4, false, 4, 0.0f},
        {"no animation", 45.0f, -1, false, -1, 0.0f},
        {"an index the model lacks is no animation", 45.0f, 99, false, -1, 0.0f},
    };
    const Model model = transitionModel();
    for (const Case& c : cases) {
        AnimationState s;
        advance(s, model, 0, 0.0f, 0.0f, nullptr, false);
        s.time = c.time;
        const std::int32_t result = advance(s, model, c.wanted, 0.0f, 0.0f, nullptr, false);
        EXPECT_EQ(s.inTransition, c.blends) << c.name;
        EXPECT_EQ(s.animation, c.animation) << c.name;
        EXPECT_EQ(c.blends ? s.transitionStartTime : s.time, c.after) << c.name;
        EXPECT_EQ(result, c.animation < 0 ? kAnimationEnded : kAnimationRunning) << c.name;
    }
    // Without a pose yet, any change switches at once.
    AnimationState fresh;
    fresh.animation = 0;
    fresh.time = 25.0f;
    advance(fresh, model, 1, 0.0f, 0.0f, nullptr, false);
    EXPECT_FALSE(fresh.inTransition);
    EXPECT_EQ(fresh.animation, 1);
}

TEST(AnimationAdvance, NoAnimationEndsAtOnceAndANonLoopingOneEndsAtItsLength)
{
    const Model model = modelOf({animationOf(30, 0)});
    AnimationState s;
    EXPECT_EQ(advance(s, model, -1, 16.0f, 0.0f, nullptr, false), kAnimationEnded);
    EXPECT_EQ(advance(s, Model{}, 0, 16.0f, 0.0f, nullptr, false), kAnimationEnded);
    EXPECT_EQ(advance(s, model, 0, 0.0f, 0.0f, nullptr, false), kAnimationRunning);
    EXPECT_EQ(advance(s, model, 0, 20.0f, 0.0f, nullptr, false), kAnimationRunning);
    EXPECT_EQ(advance(s, model, 0, 20.0f, 0.0f, nullptr, false), kAnimationEnded);
    EXPECT_EQ(s.time, 30.0f);
}

// A floor at height 0 over x and y from -800 to 800, with a wall across y = 300 facing -y, and a
// raised floor of stairs at 40 in the cells from y = 500.
kit::FileCollisionGrid roomGrid()
{
    kit::FileCollisionGrid g;
    g.originX = -800.0f;
    g.originY = -800.0f;
    g.cellWidth = 100.0f;
    g.cellHeight = 100.0f;
    g.faces = {
        {-1, 2, 0, filePlane(0, 0, 1, 0, 2), 0, {}},
        {-1, 0, 0, filePlane(0, -1, 0, -300), 0, {}},
        {3, 0x0A, 0, filePlane(0, 0, 1, 40, 2), 0, {}},
    };
    g.faceIds = {{1, 0}, {1, 0}, {1, 0}, {1, 9}};
    for (std::size_t cy = 0; cy < 16; ++cy)
        for (std::size_t cx = 0; cx < 16; ++cx) {
            auto& list = g.cellLists[cx + 16 * cy];
            if (cy >= 13)
                list = {2};
            else
                list = {0, 1};
        }
    return g;
}

TEST(AnimationAdvance, WithAGridTheOwnerSlidesAlongWallsAndStandsOnTheFloor)
{
    const CollisionGrid grid = gridOf(roomGrid());
    const Model model = walkingModel();

    AnimationState s = walkerAt({0.0f, 200.0f, 25.0f});
    advance(s, model, 0, 100.0f, 0.0f, &grid, true);
    EXPECT_NEAR(s.position[1], 200.0f + 30.003f, 1e-3f);
    EXPECT_EQ(s.position[2], 0.0f) << "dropped onto the floor";
    EXPECT_EQ(s.floorFlags, 2);
    EXPECT_EQ(s.floorNormal, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    for (int i = 0; i < 10; ++i)
        advance(s, model, 0, 100.0f, 0.0f, &grid, true);
    EXPECT_LT(s.position[1], 300.0f - 20.0f + 0.01f) << "the wall stops the body's radius short of it";
    EXPECT_GT(s.position[1], 250.0f);
}

TEST(AnimationAdvance, WalkingOffEveryFloorKeepsTheHeightAndClearsTheFloorFlags)
{
    kit::FileCollisionGrid file = roomGrid();
    for (auto& list : file.cellLists)
        list.clear();
    file.cellLists[8 + 16 * 8] = {0}; // one floor cell: x 0-100, y 0-100
    const CollisionGrid grid = gridOf(file);
    const Model model = walkingModel();
    AnimationState s = walkerAt({50.0f, 50.0f, 10.0f});
    advance(s, model, 0, 16.0f, 0.0f, &grid, true);
    EXPECT_EQ(s.position[2], 0.0f);
    EXPECT_EQ(s.floorFlags, 2);
    s.position[2] = 12.0f;
    advance(s, model, 0, 200.0f, 0.0f, &grid, true);
    EXPECT_GT(s.position[1], 100.0f);
    EXPECT_EQ(s.position[2], 12.0f);
    EXPECT_EQ(s.floorFlags, 0);
}

TEST(AnimationAdvance, StairsGiveTheirTagFlagsAndTheStairColumn)
{
    const CollisionGrid grid = gridOf(roomGrid());
    AnimationState s;
    s.position = {0.0f, 550.0f, 20.0f};
    EXPECT_TRUE(dropToFloor(s, grid));
    EXPECT_EQ(s.position[2], 40.0f);
    EXPECT_EQ(s.floorTag, 9);
    EXPECT_EQ(s.floorFlags, 0x0A);
    EXPECT_EQ(s.floorColumn(), 2);
    s.position = {0.0f, 550.0f, -100.0f}; // below the floor: none found from 60 above the feet
    EXPECT_FALSE(dropToFloor(s, grid));
    EXPECT_EQ(s.position[2], -100.0f);
    EXPECT_EQ(s.floorFlags, 0);
}

TEST(AnimationAdvance, AMoveKeepsFortyUnitsFromTheKeepAwayPlaces)
{
    kit::FileCollisionGrid file = roomGrid();
    for (auto& list : file.cellLists)
        list = {0};
    const CollisionGrid grid = gridOf(file);
    const Model model = walkingModel();
    struct Case {
        std::array<float, 3> place;
        float endY;
    };
    // The walker goes from (0, 0) 30.003 units along +y.
    const Case cases[] = {
        {{0.0f, 50.0f, 0.0f}, 10.0f},        // straight ahead: stopped 40 short
        {{0.0f, 80.0f, 0.0f}, 30.003f},      // far enough
        {{0.0f, 50.0f, 150.0f}, 30.003f},    // on another floor
        {{0.0f, 30.003f, 0.0f}, 30.003f},    // exactly at the target: no direction to push
    };
    for (const Case& c : cases) {
        AnimationState s = walkerAt({0.0f, 0.0f, 0.0f});
        s.keepAway = {c.place};
        advance(s, model, 0, 100.0f, 0.0f, &grid, true);
        EXPECT_NEAR(s.position[1], c.endY, 1e-3f) << c.place[1] << " " << c.place[2];
        EXPECT_NEAR(s.position[0], 0.0f, 1e-4f);
    }
}

TEST(AnimationAdvance, PlayingAllocatesNothingOnceTheStateHasItsSizes)
{
    const CollisionGrid grid = gridOf(roomGrid());
    Model model = transitionModel();
    model.animations[0].events = {{10, 100, 1, 0}, {60, 100, 2, 0}};
    AnimationState s;
    s.position = {0.0f, -500.0f, 0.0f};
    s.keepAway = {{300.0f, 300.0f, 0.0f}};
    // Warm up through every path: switches, a blend and its end, events.
    for (int i = 0; i < 40; ++i)
        advance(s, model, i < 20 ? 0 : 1, 16.0f, 0.01f, &grid, true);
    for (int i = 0; i < 10; ++i)
        advance(s, model, 0, 16.0f, 0.01f, &grid, true);
    kit::AllocationCount count;
    for (int i = 0; i < 200; ++i)
        advance(s, model, (i / 25) % 2, 16.0f, 0.01f, &grid, true);
    EXPECT_EQ(count.count(), 0u);
}

} // namespace
} // namespace duskward
