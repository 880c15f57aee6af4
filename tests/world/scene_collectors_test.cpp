// The draw list's collectors beyond the hero and the objects: creatures and their death effects,
// scene characters, thrown weapons, beams, the examined object, the received item, and the
// weapon's point.
//
// Most cases pose a "slider": a model whose bone 1 carries two points and whose animations move
// that bone along one axis by one unit a frame, so that a posed point tells the time at which its
// model was posed.
#include "world/scene_items.h"

#include "render/renderer_state.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

// The slider's bone 1 stands here in its rest pose.
constexpr float kRestX = 500.0f;

// Channel moving bone 1 from 0 to `length` along `axis` over `length` frames.
AnimationChannel slide(std::size_t axis, std::uint32_t length)
{
    // Two keys make a straight line: `length` units over `length` frames, so at frame 34 of a
    // 100-frame channel the bone stands at 34. That equality is what lets the tests read a
    // position as a time.
    AnimationChannel channel;
    channel.bone = 1;
    Vec3 end{};
    end[axis] = static_cast<float>(length);
    channel.translationKeys = {{{0, 0, 0}, 0.0f}, {end, static_cast<float>(length)}};
    return channel;
}

// A slider with animation numbers 0 (index 0, along x) and 1 (index 1, along y), both looping,
// `length` frames long at one frame a millisecond; with `animated` false, without animations.
Model slider(std::uint32_t length = 100, bool animated = true, std::size_t textures = 1)
{
    Model model;
    ModelBone root;
    ModelBone moved;
    moved.parent = 0;
    // The rest offset lies outside the 0 to 100 range of a default slider's animation. A keyed
    // translation takes the place of this offset instead of adding to it, so an expected x of 34
    // means posed and 500 means left at rest.
    moved.translation = {kRestX, 0, 0};
    moved.firstPoint = 0;
    moved.endPoint = 2;
    model.bones = {root, moved};
    ModelPoint a;
    a.normal = {0, -1, 0};
    ModelPoint b = a;
    b.position = {0, 0, 10};
    // Point `a` stays at the bone's own origin, so once posed it gives the bone's position
    // directly. Both points belong to bone 1, whose point range is 0 to 2.
    model.points = {a, b};
    MeshPart part;
    part.indices = {0, 1, 1};
    model.parts = {part};
    model.vertices = {{0, 0, 0}};
    // One range per bone: the root owns no shadow vertex and bone 1 owns the single one. A posed
    // shadow mesh of this model is therefore exactly 3 floats, the size the tests check for.
    model.vertexRanges = {{0, 0}, {0, 1}};
    // The pictures themselves don't matter, just how many there are. Giving the models different
    // counts lets a test tell from an item's texture base which models were counted before its
    // own.
    for (std::size_t t = 0; t < textures; ++t) {
        RgbaImage picture;
        picture.width = picture.height = 1;
        picture.pixels = {0xFFFFFFFFu};
        model.textures.push_back(SharedImage(picture));
    }
    // Leaving here keeps the channels, the animations and the number table empty, so there is
    // nothing to pose from and the bone stays at `kRestX`.
    if (!animated)
        return model;
    // Animation c uses channel c alone, so the axis that moved tells which animation was played: x
    // for index 0, y for index 1.
    model.channels = {slide(0, length), slide(1, length)};
    for (std::uint32_t c = 0; c < 2; ++c) {
        Animation animation;
        animation.length = length;
        animation.flags = kAnimationFlagLoop;
        animation.rate = 4096;
        animation.channelList = {c};
        model.animations.push_back(animation);
    }
    // The position in the table is the animation number and the entry its index, with -1 for a
    // number the model lacks. Number 7, used further down, is such a missing one.
    model.animationTable = {{0, 1, -1, -1, -1, -1, -1, -1, -1, -1}};
    return model;
}

// Where the slider's bone 1 stands in a posed item (its first point, model space).
Vec3 slid(const SceneDrawItem& item)
{
    // `at` throws when the item has no points, which fails the test instead of reading past the
    // end.
    return item.points.at(0).position;
}

// The matrix is stored row by row: m[0] to m[2] give the x of the result. Applying it to a unit
// axis yields the matching column, which is how the tests read where a model's axes point.
Vec3 times(const Matrix3& m, const Vec3& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

void expectNear(const Vec3& got, const Vec3& expected, const std::string& what, float tolerance = 1e-4f)
{
    // A NaN in `got` fails here as well, because its difference from any number is never within
    // the tolerance.
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], expected[k], tolerance) << what << " [" << k << "]";
}

// An item of an entity standing on its floor: its model, turned by `heading`, at `place`, casting
// its shadow there, with its model's texture base.
void expectStanding(const SceneDrawItem& item, const Model* model, float heading, const Vec3& place,
                    std::int32_t textureBase, const std::string& what)
{
    // The pointers are compared, not the contents: an item must refer to the viewer's own model.
    // Such a list can therefore be read only as long as the vector holding the models is not
    // rebuilt.
    EXPECT_EQ(item.model, model) << what;
    // Compared without tolerance, so the collector has to arrive at the very same floats as
    // `headingRotation` does for this heading.
    EXPECT_EQ(item.rotation, headingRotation(heading)) << what;
    EXPECT_EQ(item.translation, place) << what;
    EXPECT_EQ(item.castsShadow, 1) << what;
    // Height is the third coordinate, so the floor the shadow falls on is the z of the entity's
    // place.
    EXPECT_EQ(item.floorHeight, place[2]) << what;
    EXPECT_EQ(item.textureBase, textureBase) << what;
}

// The time the viewer's clock reports. It lives outside the fixture because `testClock` takes no
// arguments; the fixture's constructor sets it back to 0 so that no test starts with the time of
// another.
std::uint64_t g_now = 0;
std::uint64_t testClock()
{
    return g_now;
}

// Gives each test a new viewer with a loaded level, a clock under the test's control and a default
// renderer state. The derived fixtures further down add their scene in constructors that run after
// this one, so they can build on what it sets.
class SceneCollectors : public ::testing::Test {
protected:
    SceneCollectors()
    {
        // `rendererState()` gives access to state that outlives a test. It is set back here and
        // again in the destructor, so nothing leaks in from an earlier test or out to a later one.
        rendererState() = RendererState{};
        g_now = 0;
        viewer->clock = testClock;
        viewer->levelLoaded = true;
    }
    // The body runs before the members are destroyed, so the renderer state is already back to its
    // defaults when the viewer goes.
    ~SceneCollectors() override { rendererState() = RendererState{}; }

    // An active creature drawn from level model `model` at `place`, facing `heading`.
    static LevelActor creature(std::int32_t model, const Vec3& place = {}, float heading = 0.0f)
    {
        LevelActor actor;
        actor.number = model;
        actor.mode = kActorActive;
        actor.active = true;
        actor.anim.position = place;
        actor.anim.heading = heading;
        return actor;
    }

    // Runs one collector by itself into a new list, so the count and the indices a test sees come
    // from that collector alone. The returned items still point at models inside `viewer`.
    SceneDrawList collect(void (Viewer::*collector)(SceneDrawList&))
    {
        SceneDrawList list;
        (viewer.get()->*collector)(list);
        return list;
    }

    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
};

TEST_F(SceneCollectors, ActiveCreaturesWithAModelAndAShownLookAreCollected)
{
    // One row, one scene. After the first row each one breaks a single condition, so a failure
    // names the condition at fault. `shown` has no effect in the row without an effect record, as
    // there is no look to hide.
    struct Case {
        const char* what;
        std::int32_t model;
        bool active;
        bool record;    // the creature has an effect record
        bool shown;     // its look, when it has one
        bool loaded;    // the level is loaded
        bool collected;
    };
    const Case cases[] = {
        {"active, model 1", 1, true, true, true, true, true},
        {"without an effect record", 1, true, false, true, true, true},
        {"not active", 1, false, true, true, true, false},
        {"its look hidden", 1, true, true, false, true, false},
        {"model -1", -1, true, true, true, true, false},
        {"model past the list", 2, true, true, true, true, false},
        {"no level loaded", 1, true, true, true, false, false},
    };
    viewer->levelModels = {slider(), slider()};
    for (const Case& c : cases) {
        LevelActor actor = creature(c.model);
        actor.active = c.active;
        viewer->level.actors = {actor};
        // Effect records are matched to creatures by index. An empty list means that creature 0
        // has no record, and it must then still be drawn.
        viewer->actorEffects.assign(c.record ? 1 : 0, ActorEffects{});
        if (c.record)
            viewer->actorEffects[0].part.target.seen = c.shown;
        viewer->levelLoaded = c.loaded;
        const SceneDrawList list = collect(&Viewer::collectActorItems);
        EXPECT_EQ(list.count, c.collected ? 1u : 0u) << c.what;
    }
}

TEST_F(SceneCollectors, ACreatureIsPlacedByItsHeadingOnItsFloorWithItsLook)
{
    // The texture counts 2 and 3 differ from each other and from the model index 1, so a texture
    // base of 2 can only be the sum of the textures before model 1.
    viewer->levelModels = {slider(100, true, 2), slider(100, true, 3)};
    viewer->level.actors = {creature(1, {10, 20, 30}, 0.7f)};
    viewer->actorEffects.resize(1);
    viewer->actorEffects[0].part.target = PartTarget{true, true, 2, true, {9, 8, 7}};
    const SceneDrawList list = collect(&Viewer::collectActorItems);
    ASSERT_EQ(list.count, 1u);
    const SceneDrawItem& item = list.items[0];
    // After level model 0's two textures.
    expectStanding(item, &viewer->levelModels[1], 0.7f, {10, 20, 30}, 2, "the creature");
    // The flags arrive as 1 and the numbers unchanged. 9, 8 and 7 differ so that a swapped order
    // would show.
    EXPECT_EQ(item.look, (ModelLook{1, 1, 0, 2, 1, 9, 8, 7}));
    EXPECT_EQ(item.vertices.size(), 3u) << "it casts a shadow from its mesh";
    EXPECT_TRUE(item.pointPivots.empty());
}

TEST_F(SceneCollectors, ACreatureIsPosedByItsStateElseByItsFirstAnimationOnTheClock)
{
    // Rows with animation rely on the remainder: 1234 mod 100 is 34, 1334 mod 100 is 34 again, and
    // 1234 mod 1000 is 234. A length of 0 has no remainder to take, so that creature is expected
    // at rest.
    struct Case {
        const char* what;
        Model model;
        bool pose;      // the creature's state holds a pose (bone 1 at x 7)
        std::uint64_t now;
        float x;        // where bone 1 stands
    };
    const Case cases[] = {
        {"its pose", slider(), true, 1234, 7.0f},
        {"no pose: animation 0 at the clock mod its length", slider(100), false, 1234, 34.0f},
        {"the clock one loop later", slider(100), false, 1334, 34.0f},
        {"a longer first animation", slider(1000), false, 1234, 234.0f},
        {"no pose, no animations: at rest", slider(100, false), false, 1234, kRestX},
        {"no pose, a first animation of length 0: at rest", slider(0), false, 1234, kRestX},
    };
    for (const Case& c : cases) {
        viewer->levelModels = {c.model};
        LevelActor actor = creature(0);
        // A pose has one entry per bone, here two. With the root at 0, bone 1 ends at x 7, which
        // can't be mistaken for the 34 that the clock would give.
        if (c.pose) {
            actor.anim.pose.translations = {{0, 0, 0}, {7, 0, 0}};
            actor.anim.pose.rotations = {{0, 0, 0}, {0, 0, 0}};
            actor.anim.pose.scales = {{1, 1, 1}, {1, 1, 1}};
        }
        viewer->level.actors = {actor};
        g_now = c.now;
        const SceneDrawList list = collect(&Viewer::collectActorItems);
        ASSERT_EQ(list.count, 1u) << c.what;
        EXPECT_FLOAT_EQ(slid(list.items[0])[0], c.x) << c.what;
    }
}

TEST_F(SceneCollectors, ADeathEffectShowsLevelModelFiveOnlyWhereItRunsAndShows)
{
    struct Case {
        const char* what;
        std::size_t models;
        bool running;
        bool shown;
        bool collected;
    };
    const Case cases[] = {
        {"six models, running, shown", 6, true, true, true},
        {"five models", 5, true, true, false},
        {"not running", 6, false, true, false},
        {"its look hidden", 6, true, false, false},
    };
    for (const Case& c : cases) {
        // Index 5 exists only when there are at least six models. With five, the effect must be
        // dropped rather than read past the end of the list.
        viewer->levelModels.assign(c.models, slider());
        // The creature itself is gone: only its death effect can show.
        viewer->level.actors = {creature(0)};
        viewer->level.actors[0].active = false;
        viewer->actorEffects.assign(1, ActorEffects{});
        DeathEffect& death = viewer->actorEffects[0].death;
        death.running = c.running;
        // The clock stands at 0 in this test, so a bone found at 25 proves that the effect is
        // posed by its own elapsed time and not by the clock.
        death.elapsedMs = 25.0f;
        death.place = {1, 2, 3};
        death.heading = -1.5f;
        death.part.target.seen = c.shown;
        // Set on the effect's own part, to check that the item takes its look from there and not
        // from the creature's part in the same record.
        death.part.target.flat = true;
        const SceneDrawList list = collect(&Viewer::collectActorItems);
        ASSERT_EQ(list.count, c.collected ? 1u : 0u) << c.what;
        if (!c.collected)
            continue;
        const SceneDrawItem& item = list.items[0];
        EXPECT_EQ(item.model, &viewer->levelModels[5]);
        EXPECT_FLOAT_EQ(slid(item)[0], 25.0f) << "animation 0 at the effect's elapsed time";
        EXPECT_EQ(item.rotation, headingRotation(-1.5f));
        EXPECT_EQ(item.translation, (Vec3{1, 2, 3}));
        EXPECT_EQ(item.look.flat, 1);
        EXPECT_TRUE(item.vertices.empty()) << "points only";
        EXPECT_EQ(item.castsShadow, 0);
        // Five models with one texture each come before model 5, so its textures start at 5.
        EXPECT_EQ(item.textureBase, 5);
    }
}

TEST_F(SceneCollectors, SceneCharactersThatAreNotHiddenAreCollectedStandingWhereTheyAre)
{
    viewer->levelModels = {slider(), slider(100, true, 4)};
    const auto character = [](std::int32_t model, std::int32_t state, const Vec3& place, float heading) {
        SceneCharacter c;
        c.model = model;
        c.state = state;
        c.anim.position = place;
        c.anim.heading = heading;
        return c;
    };
    // State 5 is the hidden one. The last character has state 6, which shows that a higher state
    // does not hide it too. Models -1 and 2 lie on either side of the valid indices 0 and 1.
    viewer->level.sceneCharacters = {character(1, 0, {5, 6, 7}, 0.25f), character(1, 5, {}, 0.0f),
                                     character(-1, 0, {}, 0.0f), character(2, 0, {}, 0.0f),
                                     character(0, 6, {8, 9, 10}, 3.0f)};
    SceneDrawList list = collect(&Viewer::collectSceneCharacterItems);
    ASSERT_EQ(list.count, 2u) << "the hidden one and those without a model are left out";
    const SceneDrawItem& first = list.items[0];
    expectStanding(first, &viewer->levelModels[1], 0.25f, {5, 6, 7}, 1, "the first character");
    // Unlike a creature without a pose, a scene character does not fall back on its first
    // animation. The clock is at 0 here, so that fallback would have put the bone at 0 and not at
    // 500.
    EXPECT_FLOAT_EQ(slid(first)[0], kRestX) << "no pose: at rest";
    // The last of the five characters comes second: those left out leave no gap in the list, and
    // the order of the rest is kept.
    EXPECT_EQ(list.items[1].model, &viewer->levelModels[0]);
    EXPECT_EQ(list.items[1].translation, (Vec3{8, 9, 10}));

    viewer->levelLoaded = false;
    list = collect(&Viewer::collectSceneCharacterItems);
    EXPECT_EQ(list.count, 0u);
}

// A hero whose weapon variant has a muzzle model (the beam's) and a thrown model, both sliders.
Hero beamHero()
{
    // The weapon has 1 texture, the muzzle model 2 and the thrown model 3, while the body has
    // none. In that order their textures start at 0, 1 and 3, the bases that the thrown weapon and
    // beam tests expect.
    Hero hero;
    ModelBone root;
    ModelBone right;
    right.parent = 0;
    // The positive x is what makes bone 1 count as the right hand. The weapon's point tests turn
    // it to -10 to take the hand away.
    right.pivot = {10, 0, 50};
    hero.model.bones = {root, right};
    ModelVariant weapon;
    weapon.model = slider();
    weapon.slotModel = slider(100, true, 2);
    weapon.hasSlotModel = true;
    weapon.secondModel = slider(100, true, 3);
    weapon.hasSecondModel = true;
    hero.modelVariants = {weapon};
    return hero;
}

TEST_F(SceneCollectors, ThrownWeaponsInFlightOrLyingAreDrawnAlongTheirFlight)
{
    viewer->heroes = {beamHero()};
    // The thrown weapons keep a pointer to this variant, so `viewer->heroes` must not be replaced
    // or resized while they are in use.
    const ModelVariant& variant = viewer->heroes[0].modelVariants[0];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::int32_t state;
        Vec3 velocity;
        Vec3 along; // where the model's y axis points; none drawn when zero
    };
    // The direction is the velocity brought to length 1: (0, 3, 4) has length 5 and gives (0, 0.6,
    // 0.8). Below a speed of 1e-6, or with NaN or infinity, there is no usable direction and the
    // model keeps its own y axis. Straight up and straight down are tried because a side axis
    // built from the vertical vanishes there.
    const Case cases[] = {
        {"flying along x", kThrownFlying, {3, 0, 0}, {1, 0, 0}},
        {"flying up and forward", kThrownFlying, {0, 3, 4}, {0, 0.6f, 0.8f}},
        {"flying straight up", kThrownFlying, {0, 0, 2}, {0, 0, 1}},
        {"flying straight down", kThrownFlying, {0, 0, -2}, {0, 0, -1}},
        {"lying at rest", kThrownLanded, {0, 0, 0}, {0, 1, 0}},
        {"slower than 1e-6", kThrownLanded, {5e-7f, 0, 0}, {0, 1, 0}},
        {"a velocity that is not a number", kThrownFlying, {nan, 1, 0}, {0, 1, 0}},
        {"an endless velocity", kThrownFlying, {inf, 0, 0}, {0, 1, 0}},
        {"exploding", kThrownExploding, {3, 0, 0}, {}},
        {"dying away", kThrownDyingAway, {3, 0, 0}, {}},
        {"done", kThrownDone, {3, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        ThrownWeapon weapon;
        weapon.variant = &variant;
        weapon.state = c.state;
        weapon.velocity = c.velocity;
        weapon.place = {100, 200, 300};
        viewer->thrownWeapons = {weapon};
        const SceneDrawList list = collect(&Viewer::collectAnimatedPartItems);
        // A direction has length 1, so the zero vector is free to mark the states in which nothing
        // is drawn.
        const bool drawn = c.along != Vec3{};
        ASSERT_EQ(list.count, drawn ? 1u : 0u) << c.what;
        if (!drawn)
            continue;
        const SceneDrawItem& item = list.items[0];
        EXPECT_EQ(item.model, &variant.secondModel) << c.what;
        expectNear(times(item.rotation, {0, 1, 0}), c.along, c.what);
        // A rotation: its z axis is x cross y.
        const Vec3 x = times(item.rotation, {1, 0, 0});
        const Vec3 y = times(item.rotation, {0, 1, 0});
        // Together with the dot product below, this rules out a mirrored or skewed matrix, which
        // could still send the y axis the right way.
        expectNear(times(item.rotation, {0, 0, 1}),
                   {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]}, c.what);
        EXPECT_NEAR(x[0] * y[0] + x[1] * y[1] + x[2] * y[2], 0.0f, 1e-6f) << c.what;
        EXPECT_EQ(item.translation, (Vec3{100, 200, 300})) << c.what;
        EXPECT_FLOAT_EQ(slid(item)[0], kRestX) << c.what << ": at rest";
        EXPECT_TRUE(item.vertices.empty()) << c.what;
        EXPECT_EQ(item.castsShadow, 0) << c.what;
        EXPECT_EQ(item.additiveAllowed, 1) << c.what;
        // After the hero's body (no textures), the weapon (1) and the muzzle model (2).
        EXPECT_EQ(item.textureBase, 3) << c.what;
    }
    // At rest the model lies as it is.
    viewer->thrownWeapons[0].state = kThrownLanded;
    // The weapon of the last case is used again, now landed and without velocity. The rotation
    // must then be the identity exactly, not merely close to it.
    viewer->thrownWeapons[0].velocity = {};
    EXPECT_EQ(collect(&Viewer::collectAnimatedPartItems).items[0].rotation, kIdentityRotation);

    // A weapon without a thrown model, or without a variant, is left out.
    ModelVariant bare;
    ThrownWeapon weapon;
    weapon.variant = &bare;
    ThrownWeapon orphan;
    // The null pointer has to be checked before the variant's thrown model is looked at. Both
    // weapons keep their default state, and neither may add an item.
    orphan.variant = nullptr;
    viewer->thrownWeapons = {weapon, orphan};
    EXPECT_EQ(collect(&Viewer::collectAnimatedPartItems).count, 0u);
}

TEST_F(SceneCollectors, ABeamReachesEachShotTargetFromTheWeaponsPointBeyondOneUnit)
{
    viewer->heroes = {beamHero()};
    viewer->heroIndex = 0;
    viewer->weaponPoint = {10, 20, 30};
    // The clock stays at 0, so an animation time of 34 (1234 mod 100) can only come from the fire
    // time.
    viewer->weaponFireState.fireMs = 1234;
    const Vec3 far{10, 420, 30};
    const Vec3 slanted{40, -20, 150};
    const Vec3 above{10, 20, 90};
    const Vec3 near{10.5f, 20.5f, 30.5f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Seen from the weapon's point, `far` is 400 units away, `slanted` 130 (offset 30, -40, 120)
    // and `above` 60. `near` is about 0.87 away, inside the limit of 1, and gets no beam. The NaN
    // target sits in the middle so that skipping it must not stop the targets after it.
    viewer->fireState.shotTargets = {far, near, slanted, {nan, 0, 0}, above};
    const SceneDrawList list = collect(&Viewer::collectWeaponEffectItems);
    ASSERT_EQ(list.count, 3u) << "the target within 1 unit and the one that is not a number get none";
    const Model& beam = viewer->heroes[0].modelVariants[0].slotModel;
    // The targets that get a beam, in the order they were shot at, with the two skipped ones taken
    // out.
    const Vec3 reached[] = {far, slanted, above};
    for (std::size_t i = 0; i < list.count; ++i) {
        const SceneDrawItem& item = list.items[i];
        const std::string what = "beam " + std::to_string(i);
        EXPECT_EQ(item.model, &beam) << what;
        // 200 model units along z reach the target.
        const Vec3 end = times(item.rotation, {0, 0, 200});
        // The beam's z axis carries the stretch, distance / 200: for the slanted target 130 / 200
        // = 0.65, for the far one 2. The end point has to meet the target after the weapon's point
        // is added.
        expectNear({end[0] + item.translation[0], end[1] + item.translation[1], end[2] + item.translation[2]},
                   reached[i], what, 1e-3f);
        EXPECT_EQ(item.translation, viewer->weaponPoint) << what;
        EXPECT_FLOAT_EQ(slid(item)[0], 34.0f) << what << ": animation 0 at the fire time mod 100";
        EXPECT_TRUE(item.vertices.empty()) << what;
        EXPECT_EQ(item.castsShadow, 0) << what;
        EXPECT_EQ(item.additiveAllowed, 1) << what;
        EXPECT_EQ(item.textureBase, 1) << what;
    }
    // The beam's side axes stay unit and square to it.
    const Vec3 x = times(list.items[1].rotation, {1, 0, 0});
    const Vec3 y = times(list.items[1].rotation, {0, 1, 0});
    // Item 1 is the slanted beam, neither level nor upright. Its z axis has length 0.65, yet x and
    // y must keep length 1: a beam grows longer with distance, not thicker.
    EXPECT_NEAR(std::hypot(x[0], x[1], x[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(y[0], y[1], y[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(x[2], 0.0f, 1e-6f) << "the side axis lies level";
}

TEST_F(SceneCollectors, BeamsNeedTargetsAndAWeaponWithItsSecondModel)
{
    struct Case {
        const char* what;
        bool targets;
        std::size_t heroIndex;
        std::uint64_t variant;
        bool slotModel;
        std::size_t beams;
    };
    // `heroIndex` 1 and variant 1 are each one past a list of a single entry, the nearest index
    // that must be turned down.
    const Case cases[] = {
        {"all there", true, 0, 0, true, 1},       {"no targets", false, 0, 0, true, 0},
        {"no hero", true, 1, 0, true, 0},         {"variant past the list", true, 0, 1, true, 0},
        {"no second model", true, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        // Built again for every row, so the flag and variant set for one row don't carry over to
        // the next.
        viewer->heroes = {beamHero()};
        viewer->heroes[0].modelVariants[0].hasSlotModel = c.slotModel;
        viewer->heroes[0].currentVariant = c.variant;
        viewer->heroIndex = c.heroIndex;
        viewer->fireState.shotTargets.clear();
        if (c.targets)
            viewer->fireState.shotTargets = {{0, 300, 0}};
        EXPECT_EQ(collect(&Viewer::collectWeaponEffectItems).count, c.beams) << c.what;
    }
}

TEST_F(SceneCollectors, ABeamsAnimationTimeIsTheFireTimeModItsLengthCountedAsAtLeastOne)
{
    struct Case {
        std::uint32_t length;
        bool animated;
        std::int64_t fireMs;
        float x;
    };
    // The largest fire time leaves 7 when divided by 100, so the remainder has to be taken in 64
    // bits before turning to float, which would lose the last digits. A negative time is expected
    // at frame 0. Length 0 counts as 1, and 1234 mod 1 is 0: the beam is posed at its start, where
    // a creature with such an animation stays at rest.
    const Case cases[] = {
        {100, true, 1234, 34.0f},
        {100, true, 0, 0.0f},
        {100, true, std::numeric_limits<std::int64_t>::max(), static_cast<float>(std::numeric_limits<std::int64_t>::max() % 100)},
        {100, true, -5, 0.0f},
        {0, true, 1234, 0.0f},
        {100, false, 1234, kRestX},
    };
    viewer->weaponPoint = {};
    viewer->fireState.shotTargets = {{0, 300, 0}};
    for (const Case& c : cases) {
        viewer->heroes = {beamHero()};
        viewer->heroes[0].modelVariants[0].slotModel = slider(c.length, c.animated);
        viewer->weaponFireState.fireMs = c.fireMs;
        const SceneDrawList list = collect(&Viewer::collectWeaponEffectItems);
        ASSERT_EQ(list.count, 1u) << c.length << " " << c.fireMs;
        EXPECT_FLOAT_EQ(slid(list.items[0])[0], c.x) << c.length << " " << c.fireMs;
    }
}

// Every collector into a list whose items' storage holds another frame's points, shadow vertices,
// bone positions and pivots: the items come out the same as collected into a new list. The
// items' vectors keep their size from frame to frame and are written over, so an item that casts
// no shadow (muzzle flash, death effect, thrown weapon, beam, received item) must still end with
// no vertices, and every item with exactly its model's points.
TEST_F(SceneCollectors, ItemsCollectedIntoAReusedListAreTheSameAsIntoANewOne)
{
    viewer->heroes = {beamHero()};
    viewer->heroIndex = 0;
    // One matrix for each of the hero's two bones.
    viewer->heroBoneMatrices = {kIdentityMatrix, kIdentityMatrix};
    viewer->fireLightCountdown = 1; // the muzzle flash shows
    viewer->levelModels.assign(6, slider());
    viewer->level.actors = {creature(0, {5, 6, 7}), creature(1)};
    // The second creature is inactive but keeps its place in the list, so that effect record 1
    // still belongs to it. It adds a death effect and no body.
    viewer->level.actors[1].active = false;
    viewer->actorEffects.assign(2, ActorEffects{});
    // This reference stays valid because `actorEffects` is not resized after the assignment above.
    DeathEffect& death = viewer->actorEffects[1].death;
    death.running = true;
    death.elapsedMs = 25.0f;
    death.part.target.seen = true;
    ThrownWeapon thrown;
    thrown.variant = &viewer->heroes[0].modelVariants[0];
    thrown.state = kThrownFlying;
    thrown.velocity = {0, 3, 4};
    viewer->thrownWeapons = {thrown};
    viewer->weaponPoint = {10, 20, 30};
    viewer->fireState.shotTargets = {{10, 420, 30}, {40, -20, 150}};
    ModelSlot& received = viewer->modelSlots[kReceivedItemSlot];
    received.model = slider(100, false, 2);
    received.loaded = true;
    viewer->receivedItemShown = true;
    viewer->cameraView.focalLength = 256.0f;
    viewer->cameraViewReady = true;

    // The order of the calls fixes the item indices used below: 0 body, 1 weapon, 2 flash, 3
    // creature, 4 death effect, 5 thrown weapon, 6 and 7 beams, 8 received item. Scene characters
    // and the examined object are absent and add nothing. That matters for the comparison, since
    // an examined object's animation would move on between the two runs.
    const auto collectAll = [this](SceneDrawList& list) {
        list.clear();
        viewer->collectHeroItems(list);
        viewer->collectActorItems(list);
        viewer->collectSceneCharacterItems(list);
        viewer->collectAnimatedPartItems(list);
        viewer->collectWeaponEffectItems(list);
        viewer->collectExaminedObjectItems(list);
        viewer->collectCloseUpItem(list);
    };
    SceneDrawList fresh;
    collectAll(fresh);
    ASSERT_EQ(fresh.count, 9u) << "body, weapon, flash, creature, death effect, thrown weapon, two beams, item";

    SceneDrawList reused;
    // Sixteen used items are more than the nine needed, so each collected item lands in old
    // storage. The old sizes, at least 7 points and 15 vertex floats, are larger than what the
    // scene's models need, so leftovers would show up as vectors that are too long.
    for (std::size_t i = 0; i < 16; ++i) {
        SceneDrawItem& item = reused.append();
        item.points.assign(7 + i, ModelPoint{{9, 9, 9}, {9, 9, 9}, 9, 9});
        item.vertices.assign(3 * (5 + i), 9.0f);
        item.bonePositions.assign(6, 9.0f);
        item.pointPivots.assign(3 * (7 + i), 9.0f);
    }
    collectAll(reused);
    // Checked before the loop, which reads both lists by the same index.
    ASSERT_EQ(reused.count, fresh.count);
    for (std::size_t i = 0; i < fresh.count; ++i) {
        const SceneDrawItem& want = fresh.items[i];
        const SceneDrawItem& got = reused.items[i];
        const std::string what = "item " + std::to_string(i);
        EXPECT_EQ(got.model, want.model) << what;
        // Compares whole vectors, so a stale tail fails as much as a wrong value does.
        EXPECT_EQ(got.points, want.points) << what;
        EXPECT_EQ(got.vertices, want.vertices) << what;
        EXPECT_EQ(got.bonePositions, want.bonePositions) << what;
        EXPECT_EQ(got.pointPivots, want.pointPivots) << what;
        EXPECT_EQ(got.castsShadow, want.castsShadow) << what;
    }
    // The items that cast no shadow have no vertices, the others their model's.
    const std::size_t shadowless[] = {2, 4, 5, 6, 7, 8};
    for (const std::size_t i : shadowless)
        EXPECT_TRUE(reused.items[i].vertices.empty()) << "item " << i;
    // The sharpest case of reuse: the old points must shrink to none, because the hero's body
    // model was given bones alone.
    EXPECT_TRUE(reused.items[0].points.empty()) << "the body has no points";
    EXPECT_EQ(reused.items[1].vertices.size(), 3u) << "the weapon's one shadow vertex";
    EXPECT_EQ(reused.items[3].vertices.size(), 3u) << "the creature's one shadow vertex";
}

class ExaminedObject : public SceneCollectors {
protected:
    ExaminedObject()
    {
        // A length of 1000 keeps the few 16 ms steps of these tests far from the loop's end. Model
        // 0 has one texture, which makes the examined object's texture base 1.
        viewer->levelModels = {slider(), slider(1000, true, 2)};
        LevelObject object;
        object.model = 1;
        // Object 0 is a filler, so that `examinedObject` 1 is a real index and a collector that
        // always took the first object would fail.
        viewer->level.objects = {LevelObject{}, object};
        viewer->examinedObject = 1;
        viewer->heroState.position = {4, 5, 6};
        viewer->heroState.heading = 1.25f;
    }
};

TEST_F(ExaminedObject, ItIsHeldAtTheHerosPlaceAndCastsItsShadowThere)
{
    // Place and heading must be those of the hero set in the fixture; the object's own are left at
    // their defaults.
    const SceneDrawList list = collect(&Viewer::collectExaminedObjectItems);
    ASSERT_EQ(list.count, 1u);
    const SceneDrawItem& item = list.items[0];
    expectStanding(item, &viewer->levelModels[1], 1.25f, {4, 5, 6}, 1, "the examined object");
    EXPECT_FALSE(item.vertices.empty());
}

TEST_F(ExaminedObject, ItsAnimationAdvancesSixteenMillisecondsADrawnFrame)
{
    // Its own animation, 0 to begin with (the first frame starts it), in place: its place and
    // heading are set back each frame.
    viewer->examinedPose.position = {50, 60, 70};
    viewer->examinedPose.heading = 2.0f;
    SceneDrawList list;
    for (int frame = 0; frame < 4; ++frame) {
        list.clear();
        // This collector changes the viewer: each call moves the animation on by 16 ms without
        // asking the clock, which stands at 0 here. The bone is found at 0, 16, 32 and 48. It must
        // therefore be called once per drawn frame.
        viewer->collectExaminedObjectItems(list);
        ASSERT_EQ(list.count, 1u);
        EXPECT_FLOAT_EQ(slid(list.items[0])[0], 16.0f * static_cast<float>(frame)) << frame;
        EXPECT_EQ(viewer->examinedPose.position, (Vec3{0, 0, 0}));
    }
    EXPECT_EQ(viewer->examinedPose.heading, 0.0f);

    // The hero's script animation (number 1, along y) when the model has it; one it lacks leaves
    // the pose's own animation.
    for (const std::int32_t script : {1, 7}) {
        // Without the reset, the animation would go on from the time the earlier frames had
        // reached, not from 0.
        viewer->examinedPose.reset();
        viewer->scriptAnimation = script;
        list.clear();
        viewer->collectExaminedObjectItems(list);
        // The first call starts the animation at 0 and the second shows it at 16. The list isn't
        // cleared in between, so the second frame is item 1.
        viewer->collectExaminedObjectItems(list);
        const Vec3 at = slid(list.items[1]);
        // Script animation 1 moves the bone along y. Number 7 has -1 in the model's table, so
        // animation 0 plays and the movement is along x.
        EXPECT_FLOAT_EQ(script == 1 ? at[1] : at[0], 16.0f) << script;
    }

    // A model without animations stays at rest.
    viewer->levelModels[1] = slider(100, false);
    viewer->scriptAnimation = -1;
    viewer->examinedPose.reset();
    list.clear();
    viewer->collectExaminedObjectItems(list);
    ASSERT_EQ(list.count, 1u);
    EXPECT_FLOAT_EQ(slid(list.items[0])[0], kRestX);
}

TEST_F(ExaminedObject, AClosingExaminationEndsAtTwoSecondsAndBadIndicesAddNothing)
{
    struct Case {
        const char* what;
        std::int32_t object;
        std::int32_t model;
        bool closing;
        float time;
        std::size_t items;
        std::int32_t after; // examinedObject afterwards
    };
    // The limit is inclusive: at 2000 ms the same call adds no item and sets `examinedObject` to
    // -1. The two bad-index rows that are closing at 2000 ms keep their index, so the object and
    // model checks come before the end of the examination.
    const Case cases[] = {
        {"closing, 1999 ms", 1, 1, true, 1999.0f, 1, 1},
        {"closing, 2000 ms", 1, 1, true, 2000.0f, 0, -1},
        {"not closing, 5000 ms", 1, 1, false, 5000.0f, 1, 1},
        {"none examined", -1, 1, false, 0.0f, 0, -1},
        {"object past the list", 2, 1, true, 2000.0f, 0, 2},
        {"object without a model", 1, -1, true, 2000.0f, 0, 1},
        {"object's model past the list", 1, 2, false, 0.0f, 0, 1},
    };
    for (const Case& c : cases) {
        // Everything is set again for each row because the collector itself may have changed
        // `examinedObject` in the row before.
        viewer->examinedObject = c.object;
        viewer->examineClosing = c.closing;
        viewer->examineTimer = c.time;
        viewer->level.objects[1].model = c.model;
        EXPECT_EQ(collect(&Viewer::collectExaminedObjectItems).count, c.items) << c.what;
        EXPECT_EQ(viewer->examinedObject, c.after) << c.what;
    }
}

// The received item: a box of points from (10, 20, 30) to (16, 28, 30) (radius 5 about its middle
// (13, 24, 30)) in view of a camera at (0, -100, 50) looking along +y, focal length 256.
class ReceivedItem : public SceneCollectors {
protected:
    ReceivedItem()
    {
        // The model is changed in place through this reference, so the slot holds these points
        // when a test collects. Its two points still belong to bone 1 with its rest offset of 500.
        Model& model = viewer->modelSlots[kReceivedItemSlot].model;
        model = slider(100, false, 2);
        model.points.resize(2);
        model.points[0].position = {10, 20, 30};
        model.points[1].position = {16, 28, 30};
        viewer->modelSlots[kReceivedItemSlot].loaded = true;
        viewer->receivedItemShown = true;
        CameraView& view = viewer->cameraView;
        view.position = {0, -100, 50};
        // With the identity the camera looks along +y with z up, so a distance from the camera is
        // simply added to its y.
        view.rotation = kIdentityRotation;
        view.focalLength = kFocal;
        viewer->cameraViewReady = true;
        viewer->levelModels = {slider()};
    }

    // With these numbers the final distance is 5 x 256 / 128 = 10. Radius x focal / distance is
    // then 128 whatever the item's size, so large and small items end up equally big on the
    // screen.
    static constexpr float kFocal = 256.0f;
    static constexpr float kRadius = 5.0f;
    // Its final distance from the camera: radius x focal / 128.
    static constexpr float kDistance = kRadius * kFocal / 128.0f;
};

TEST_F(ReceivedItem, ItFliesInFromThreeTimesItsDistanceAndTurnsSixtyDegreesASecond)
{
    constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
    struct Case {
        float time;
        float distance; // in units of its final distance
        float degrees;
    };
    // The fly-in factors 3, 1.5 and 1 at 0, 250 and 500 ms have reciprocals 1/3, 2/3 and 1, so the
    // item's size on the screen grows evenly. Afterwards the distance stays put while the turning
    // goes on: 6500 ms makes 390 degrees, the same as 30. A negative or NaN time counts as 0.
    const Case cases[] = {
        {0.0f, 3.0f, 0.0f},      {250.0f, 1.5f, 15.0f}, {500.0f, 1.0f, 30.0f},
        {1000.0f, 1.0f, 60.0f},  {-40.0f, 3.0f, 0.0f},  {std::numeric_limits<float>::quiet_NaN(), 3.0f, 0.0f},
        {6500.0f, 1.0f, 30.0f},
    };
    for (const Case& c : cases) {
        viewer->receivedItemTimer = c.time;
        const SceneDrawList list = collect(&Viewer::collectCloseUpItem);
        ASSERT_EQ(list.count, 1u) << c.time;
        const SceneDrawItem& item = list.items[0];
        EXPECT_EQ(item.model, &viewer->modelSlots[kReceivedItemSlot].model);
        // With a final distance of 10 the item's y goes from -70 at the start through -85 to -90,
        // always at the camera's own x and height.
        expectNear(item.translation, {0, -100 + c.distance * kDistance, 50}, std::to_string(c.time), 1e-3f);
        // Its y axis points up the screen; it turns about it.
        const float a = c.degrees * kDegree;
        expectNear(times(item.rotation, {0, 1, 0}), {0, 0, 1}, std::to_string(c.time));
        expectNear(times(item.rotation, {1, 0, 0}), {std::cos(a), std::sin(a), 0}, std::to_string(c.time));
        // At time 0 this is (0, -1, 0): the model's z axis starts out pointing back at the camera.
        expectNear(times(item.rotation, {0, 0, 1}), {std::sin(a), -std::cos(a), 0}, std::to_string(c.time));
        // Centred on its box, unposed.
        expectNear(item.points[0].position, {-3, -4, 0}, std::to_string(c.time));
        // The points are taken relative to the box's middle: (16, 28, 30) less (13, 24, 30) is (3,
        // 4, 0). Had the model been posed, bone 1's offset of 500 would show up in x.
        expectNear(item.points[1].position, {3, 4, 0}, std::to_string(c.time));
        EXPECT_FLOAT_EQ(item.lighting, 128.0f / 255.0f);
        EXPECT_EQ(item.castsShadow, 0);
        EXPECT_TRUE(item.vertices.empty());
        EXPECT_EQ(item.textureBase, 1) << "after the level model's one texture";
    }
}

TEST_F(ReceivedItem, TheCameraTurnsItIntoTheWorld)
{
    // A camera turned to look along +x: camera (x, y, z) is world (y, -x, z).
    CameraView& view = viewer->cameraView;
    view.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    view.position = {0, 0, 0};
    // At 500 ms the fly-in is over, so the distance is the final one, 10.
    viewer->receivedItemTimer = 500.0f;
    const SceneDrawList list = collect(&Viewer::collectCloseUpItem);
    ASSERT_EQ(list.count, 1u);
    expectNear(list.items[0].translation, {kDistance, 0, 0}, "in front of the camera");
    expectNear(times(list.items[0].rotation, {0, 1, 0}), {0, 0, 1}, "up the screen");
}

TEST_F(ReceivedItem, ASmallItemIsKeptAtARadiusOfOne)
{
    Model& model = viewer->modelSlots[kReceivedItemSlot].model;
    // A single point makes a box of radius 0, which would put the item at distance 0, right in the
    // camera. Counted as radius 1 it lands 256 / 128 = 2 units away, at y -98.
    model.points.resize(1);
    model.points[0].position = {3, 3, 3};
    viewer->receivedItemTimer = 500.0f;
    const SceneDrawList list = collect(&Viewer::collectCloseUpItem);
    ASSERT_EQ(list.count, 1u);
    expectNear(list.items[0].translation, {0, -100 + kFocal / 128.0f, 50}, "radius 1");
    expectNear(list.items[0].points[0].position, {0, 0, 0}, "centred");
}

TEST_F(ReceivedItem, NothingIsShownWithoutTheSlotTheViewOrPoints)
{
    struct Case {
        const char* what;
        bool shown;
        bool loaded;
        bool ready;
        bool points;
    };
    const Case cases[] = {
        {"not shown", false, true, true, true},
        {"slot not loaded", true, false, true, true},
        {"view not ready", true, true, false, true},
        {"a model without points", true, true, true, false},
    };
    for (const Case& c : cases) {
        viewer->receivedItemShown = c.shown;
        viewer->modelSlots[kReceivedItemSlot].loaded = c.loaded;
        viewer->cameraViewReady = c.ready;
        // The points are not put back afterwards, so the row without points has to remain the
        // last.
        if (!c.points)
            viewer->modelSlots[kReceivedItemSlot].model.points.clear();
        EXPECT_EQ(collect(&Viewer::collectCloseUpItem).count, 0u) << c.what;
    }
}

// The hero of the weapon's point: bone 1 its right hand, whose matrix moves by (100, 0, 0); the
// weapon's points (0, 0, 0), (3, 4, 0), (0, 0, 5), (-3, -4, 0) around it.
class WeaponPoint : public SceneCollectors {
protected:
    WeaponPoint()
    {
        // A hero of the fixture's own, not one in `viewer->heroes`: the tested method gets the
        // hero and the bone matrices as arguments and takes just the position and heading from the
        // viewer.
        hero = beamHero();
        ModelVariant& variant = hero.modelVariants[0];
        variant.model.points.resize(4);
        const Vec3 places[] = {{0, 0, 0}, {3, 4, 0}, {0, 0, 5}, {-3, -4, 0}};
        for (std::size_t i = 0; i < 4; ++i)
            variant.model.points[i].position = places[i];
        variant.slotModel.points.resize(3);
        // The mean of these points is (2, 12, 1), while the middle of their box would have z 1.5.
        // The third point's z of 3 is there to tell the two apart.
        const Vec3 muzzle[] = {{0, 10, 0}, {2, 12, 0}, {4, 14, 3}};
        for (std::size_t i = 0; i < 3; ++i)
            variant.slotModel.points[i].position = muzzle[i];
        variant.hasSlotModel = false;
        bones.assign(2, kIdentityMatrix);
        // Element 12 is the x of the matrix's translation. Bone 0 keeps the identity, so using the
        // wrong bone would leave the result 100 units off.
        bones[1][12] = 100.0f;
        viewer->heroState.position = {1000, 2000, 3000};
        // A quarter turn takes (x, y) to (-y, x), which is how the expected places below are
        // worked out by hand.
        viewer->heroState.heading = std::numbers::pi_v<float> / 2.0f; // x goes to y
        // A value none of the computed points can have, so an untouched point is recognisable.
        viewer->weaponPoint = {-1, -1, -1};
    }

    Hero hero;
    std::vector<Matrix4> bones;
};

TEST_F(WeaponPoint, ItIsThePointFarthestFromTheHandTheFirstOfEqualsTurnedAndPlacedWithTheHero)
{
    // Points two, three and four are all 5 from the hand, so the first of them must win. Taking a
    // later one would give (1000, 2100, 3005) or (1004, 2097, 3000) instead.
    viewer->updateHeroPartPoint(hero, bones);
    // (3, 4, 0) is the first of three at distance 5 from the hand: (103, 4, 0) on the hand, turned.
    expectNear(viewer->weaponPoint, {1000 - 4, 2000 + 103, 3000}, "farthest", 1e-3f);
}

TEST_F(WeaponPoint, WithASecondModelItIsTheMiddleOfItsPoints)
{
    hero.modelVariants[0].hasSlotModel = true;
    viewer->updateHeroPartPoint(hero, bones);
    // The middle (2, 12, 1) on the hand: (102, 12, 1), turned.
    expectNear(viewer->weaponPoint, {1000 - 12, 2000 + 102, 3001}, "mean", 1e-3f);
}

TEST_F(WeaponPoint, ItStaysWhereItWasWithoutAVariantABoneOrPoints)
{
    struct Case {
        const char* what;
        std::uint64_t variant;
        std::size_t matrices;
        bool handBone;
        bool points;
    };
    // Each row takes away one thing the method needs. One matrix for two bones leaves the hand's
    // index just past the end.
    const Case cases[] = {
        {"variant past the list", 1, 2, true, true},
        {"hand bone past the matrices", 0, 1, true, true},
        {"no hand bone on the right", 0, 2, false, true},
        {"an empty point list", 0, 2, true, false},
    };
    for (const Case& c : cases) {
        // Changes go to a copy, so the fixture's hero is whole again for the next row.
        Hero h = hero;
        h.currentVariant = c.variant;
        if (!c.handBone)
            h.model.bones[1].pivot[0] = -10.0f;
        if (!c.points)
            h.modelVariants[0].model.points.clear();
        bones.resize(c.matrices);
        viewer->updateHeroPartPoint(h, bones);
        EXPECT_EQ(viewer->weaponPoint, (Vec3{-1, -1, -1})) << c.what;
        // Brings back the second matrix that the shorter row cut off. Its shift of 100 isn't
        // restored, which doesn't matter as these rows expect no point to be computed.
        bones.assign(2, kIdentityMatrix);
    }
}

} // namespace
} // namespace duskward
