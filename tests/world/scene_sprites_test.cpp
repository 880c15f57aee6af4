// The sprites of the scene on the world's side: the order in which the running effects are drawn,
// the glints of the objects that can be picked up, the hand-over to the renderer, and the step and
// wading effects that the hero and the creatures feed near the floor. The camera sits at the
// world's origin looking along +y with focal length 320, so that camera space is world space.
#include "common/game_random.h"
#include "kit/bone_matrices.h"
#include "render/renderer_state.h"
#include "world/hero_movement.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

// Passed to the viewer as effectGroundZ. With parts that reach 5 either way, a bone touches while
// its height lies roughly between -3 and 7, and the bone heights in the tests below are picked
// well inside or well outside that band.
constexpr float kGround = 2.0f;

// The definition shared by every effect of the tests. It has a single particle, so an instance
// adds at most one sprite and the length of a sprite list counts the instances drawn. The emission
// lasts 1000, which is what makes a far larger emitted time work as a mark of an idle effect.
std::shared_ptr<const EffectDefinition> plainEffect()
{
    auto d = std::make_shared<EffectDefinition>();
    d->particleCount = 1;
    d->particleLife = 100;
    d->emissionDuration = 1000;
    RgbaImage sprite;
    sprite.width = 4;
    sprite.height = 4;
    sprite.pixels.assign(16, 0xFFFFFFFFu);
    d->sprite = SharedImage(std::move(sprite));
    return d;
}

// A model of four shadow bones (root, hips, two feet), each range of rest vertices 10 units tall:
// a bone touches the floor when its height lies within 5 of it.
Model fourPartModel()
{
    Model model;
    model.bones.resize(4);
    // Bone i owns the vertices 2i and 2i + 1 and its range ends one past them, so bone 2 has {4,
    // 6}. The pair spans z from 0 to 10, and half of that height is the reach of 5.
    for (std::uint32_t i = 0; i < 4; ++i) {
        model.vertices.push_back({0.0f, 0.0f, 0.0f});
        model.vertices.push_back({1.0f, 1.0f, 10.0f});
        model.vertexRanges.push_back({2 * i, 2 * i + 2});
    }
    return model;
}

// Holds a viewer that is ready to collect sprites, with one effect definition and an atlas built
// for it. The tests change single fields from there and read the resulting sprite lists or effect
// instances.
class SceneSprites : public ::testing::Test {
protected:
    // Some tests call this again between their cases. It puts back only what it assigns: the
    // hero's state, the lamp and the examination fields keep the values of the case before, so a
    // test that depends on them has to set them itself.
    void SetUp() override
    {
        CameraView& view = viewer.cameraView;
        view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        view.focalLength = 320.0f;
        viewer.cameraViewReady = true;
        viewer.levelLoaded = true;
        viewer.effectGroundZ = kGround;
        // The renderer's state is shared by the whole program, so sprites handed over by an
        // earlier test would otherwise still be in it.
        rendererState() = RendererState{};
        viewer.effectDefinitions = {effect};
        // The atlas is built after the definitions are set because collectSprites gives nothing
        // unless there is a rect for each definition.
        viewer.buildEffectAtlas(HandLight{}, viewer.effectDefinitions);
    }

    // An instance whose one particle is shown at depth 100 + tag with red `tag`.
    EffectInstance tagged(std::uint8_t tag) const
    {
        EffectInstance instance(effect);
        EffectParticle& p = instance.particles()[0];
        p.y = 100.0f + tag;
        p.size = 8192.0f;
        p.age = 1;
        // The red value travels through to the sprite's colour, where tags() reads it back. This
        // lets a test tell which instance a sprite came from.
        p.red = tag;
        return instance;
    }

    // Red sits in the lowest byte of the colour, so the mask gives back the tag. The result keeps
    // the order of the sprites, and an instance that shows nothing leaves no entry.
    static std::vector<int> tags(std::span<const SpriteQuad> sprites)
    {
        std::vector<int> out;
        for (const SpriteQuad& s : sprites)
            out.push_back(static_cast<int>(s.colour & 0xFFu));
        return out;
    }

    // A shown object at `place` with the flags given, pickable or not.
    static LevelObject object(const Vec3& place, std::uint16_t flags, bool pickable = true)
    {
        LevelObject o;
        o.position = place;
        o.flags = flags;
        o.shown = true;
        o.pickable = pickable;
        return o;
    }

    std::shared_ptr<const EffectDefinition> effect = plainEffect();
    // The owner must stay declared before the reference below it, since members are initialised in
    // the order of their declaration and the reference is bound to what the owner points at.
    std::unique_ptr<Viewer> owner = std::make_unique<Viewer>();
    Viewer& viewer = *owner;
};

// The order of the sprites ----------------------------------------------------------------------

TEST_F(SceneSprites, EveryRunningEffectIsDrawnInTheGamesOrderWithTheCreaturesStepsSlotBySlot)
{
    viewer.levelEmitters = {tagged(1), tagged(2)};
    viewer.muzzleEffects = {tagged(3)};
    viewer.streamEffects = {tagged(4)};
    viewer.thrownWeapons.resize(2);
    viewer.thrownWeapons[0].flightEffects = {tagged(5)};
    viewer.thrownWeapons[0].explosionEffects = {tagged(6)};
    viewer.thrownWeapons[1].explosionEffects = {tagged(7)};
    viewer.actorEffects.resize(2);
    // Slots 0 and 5 are filled on different creatures and the rest stay default-made. Those empty
    // instances must add no sprite, or the expected list would have extra entries.
    viewer.actorEffects[0].slotEffects[0] = tagged(8);
    viewer.actorEffects[1].slotEffects[5] = tagged(9);
    viewer.objectEffects.resize(1);
    viewer.objectEffects[0].effects[1] = tagged(10);
    viewer.ambientEffect = tagged(11);
    viewer.ambientOn = true;
    viewer.heroEffects = {tagged(12), tagged(13), tagged(14)};
    // The tags encode creature, set and slot: creature 0 gets 20 to 22 in its first set and 23 to
    // 25 in its second, creature 1 gets 30 to 35 in the same way.
    for (std::size_t a = 0; a < 2; ++a)
        for (std::size_t set = 0; set < 2; ++set)
            for (std::size_t slot = 0; slot < 3; ++slot)
                viewer.actorEffects[a].footEffects[set][slot] = tagged(std::uint8_t(20 + 10 * a + 3 * set + slot));
    viewer.heroTrailEffect = tagged(40);

    // The step effects go creature by creature, then slot by slot, with both sets of a slot side
    // by side. Hence 20 is followed by 23 (slot 0 of either set) and then by 21 and 24 (slot 1),
    // not by 21 and 22.
    const std::vector<int> expected{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 20, 23,
                                    21, 24, 22, 25, 30, 33, 31, 34, 32, 35, 40};
    EXPECT_EQ(tags(viewer.collectSprites()), expected);

    // The falling particles only while they are on.
    viewer.ambientOn = false;
    // Of the 27 sprites exactly one goes, so switching off the falling particles leaves the other
    // effects alone.
    const auto without = tags(viewer.collectSprites());
    EXPECT_EQ(std::count(without.begin(), without.end(), 11), 0);
    EXPECT_EQ(without.size(), expected.size() - 1);
}

TEST_F(SceneSprites, NoneWhileTheViewIsNotReadyOrTheAtlasHasNoRectPerDefinition)
{
    viewer.levelEmitters = {tagged(1)};
    // Shows that the emitter does give a sprite, so the empty lists below can only come from the
    // condition changed just before each of them.
    ASSERT_EQ(viewer.collectSprites().size(), 1u);
    viewer.cameraViewReady = false;
    EXPECT_TRUE(viewer.collectSprites().empty());
    viewer.cameraViewReady = true;
    // A new level's definitions before the atlas is built for them.
    viewer.effectDefinitions.push_back(plainEffect());
    EXPECT_TRUE(viewer.collectSprites().empty());
    // The emitter's own definition is still the first of the two, so its sprite returns as soon as
    // the atlas has a rect for both.
    viewer.buildEffectAtlas(HandLight{}, viewer.effectDefinitions);
    EXPECT_EQ(viewer.collectSprites().size(), 1u);
}

TEST_F(SceneSprites, TheFrameHandsTheParticlesThenTheGlintsToTheRenderer)
{
    viewer.levelEmitters = {tagged(1), tagged(2)};
    viewer.blinkTexture = RgbaImage{8, 8, std::vector<std::uint32_t>(64, 0xFFFFFFFFu)};
    // The glint's place in the atlas is not set by hand here. The glint can only appear if
    // submitSceneEffects rebuilds the stale atlas, with the blink picture in it, before it adds
    // the glints.
    viewer.effectAtlasStale = true;
    viewer.level.objects = {object({0.0f, 400.0f, 0.0f}, 0x10)};
    viewer.glintTime = 800.0f; // the pulse's top
    viewer.submitSceneEffects();
    const auto& sprites = rendererState().sprites;
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(tags(std::span(sprites).first(2)), (std::vector<int>{1, 2}));
    // The glint comes last, after both particles. At the top of its pulse a plain glint is an
    // opaque grey of 127 in each channel, the level that the flashlight test compares with.
    EXPECT_EQ(sprites[2].blend, 1);
    EXPECT_EQ(sprites[2].colour, 0xFF7F7F7Fu);
}

// Glints ------------------------------------------------------------------------------------------

TEST_F(SceneSprites, GlintsShowOnShownPickableObjectsWithAGlintFlagOnlyWithTheGlintPicture)
{
    // Set directly, so that these cases need no blink picture and no rebuild of the atlas.
    viewer.glintPlace = AtlasRect{0, 500, 8, 8};
    viewer.glintTime = 800.0f;
    struct Case {
        const char* what;
        LevelObject object;
        bool glints;
    };
    // The same object as in the first case except for shown, so only that field can take its glint
    // away. The other failing cases also differ from it in one property each.
    LevelObject hidden = object({0.0f, 400.0f, 0.0f}, 0x10);
    hidden.shown = false;
    const Case cases[] = {
        {"flag 0x10", object({0.0f, 400.0f, 0.0f}, 0x10), true},
        {"flag 0x100", object({0.0f, 400.0f, 0.0f}, 0x100), true},
        {"no glint flag", object({0.0f, 400.0f, 0.0f}, 0x2E), false},
        {"not pickable", object({0.0f, 400.0f, 0.0f}, 0x10, false), false},
        {"hidden", hidden, false},
        {"behind the camera", object({0.0f, -400.0f, 0.0f}, 0x10), false},
    };
    // Each case gets a list of its own, so that a glint from one case cannot be counted in the
    // next. The flags 0x2E have neither 0x10 nor 0x100 set, though several other bits are.
    for (const Case& c : cases) {
        viewer.level.objects = {c.object};
        std::vector<SpriteQuad> list;
        viewer.addObjectGlints(list);
        EXPECT_EQ(list.size(), c.glints ? 1u : 0u) << c.what;
    }

    viewer.level.objects = {object({0.0f, 400.0f, 0.0f}, 0x10)};
    std::vector<SpriteQuad> list;
    viewer.glintPlace = AtlasRect{};
    viewer.addObjectGlints(list);
    EXPECT_TRUE(list.empty()) << "without the glint picture";
    // The place is put back before the level is taken away, so that the missing level is the only
    // reason left for an empty list.
    viewer.glintPlace = AtlasRect{0, 500, 8, 8};
    viewer.levelLoaded = false;
    viewer.addObjectGlints(list);
    EXPECT_TRUE(list.empty()) << "without a level";
}

TEST_F(SceneSprites, AGlintSeenOnlyInTheFlashlightShowsInsideTheBeamByItsStrength)
{
    viewer.glintPlace = AtlasRect{0, 500, 8, 8};
    viewer.glintTime = 800.0f; // brightness 255
    LampLight& lamp = viewer.lampLight;
    lamp.place = {0.0f, 300.0f, 0.0f};
    lamp.direction = {0.0f, 1.0f, 0.0f};
    const Vec3 inBeam{0.0f, 400.0f, 0.0f};
    // Flags 0x50 are the glint flag 0x10 together with 0x40, which ties the glint to the lamp.
    // Both objects are in front of the camera, the first 100 ahead of the lamp and the second 50
    // behind it, so only the beam can tell them apart.
    viewer.level.objects = {object(inBeam, 0x50), object({0.0f, 250.0f, 0.0f}, 0x50)}; // the second behind the lamp

    std::vector<SpriteQuad> list;
    viewer.addObjectGlints(list);
    EXPECT_TRUE(list.empty()) << "the lamp is off";

    lamp.lit = true;
    viewer.addObjectGlints(list);
    ASSERT_EQ(list.size(), 1u);
    // Worked out from the lamp's own range and cone, so the expected colour follows if their
    // defaults change.
    const float strength = spotFactor({0.0f, 300.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 400.0f, 0.0f},
                                      BeamShape{lamp.range, lamp.cone});
    ASSERT_GT(strength, 0.0f);
    // The strength is scaled to 255, multiplied by the pulse's 255 / 256 and cut to a whole
    // number: a strength of 1 gives 254. A strength of 0.5 would give 127, the same as a plain
    // glint, and the last check makes sure that the place chosen does not fall on that value.
    const auto grey = static_cast<std::uint32_t>(255.0f * (strength * 255.0f) / 256.0f);
    EXPECT_EQ(list[0].colour, 0xFF000000u | grey | grey << 8 | grey << 16);
    EXPECT_NE(grey, 127u); // not the plain glint's level
}

// The hero's step and wading effects ------------------------------------------------------------

class HeroEffects : public SceneSprites {
protected:
    // Marks each hero effect with an emitted time that a start puts back to 0. A test can then see
    // from that one field whether an effect was started or left alone.
    void SetUp() override
    {
        SceneSprites::SetUp();
        hero.model = fourPartModel();
        for (EffectInstance& e : viewer.heroEffects) {
            e = EffectInstance(effect);
            e.emittedTime = kUntouched;
        }
        viewer.heroTrailEffect = EffectInstance(effect);
        viewer.heroTrailEffect.emittedTime = kUntouched;
    }

    static constexpr std::int32_t kUntouched = 5000; // past the emission: no update changes it
    Hero hero;
};

TEST_F(HeroEffects, AStepStartsWhereThePartTouchesTheFloorLeadBy230MsOfTheHerosSpeed)
{
    // The lead is the distance moved, divided by the elapsed time and multiplied by 230. For 33 ms
    // that is 3.3 / 33 * 230 = 23 along x. For 100 ms the divisor stops at 66, which gives 11.5.
    // For 0 ms there must be no division at all.
    struct Case {
        float elapsed;
        std::array<float, 2> lead; // the hero moved (3.3, 6.6) since the last frame
    };
    // 33 ms: 0.1 and 0.2 units a ms; 100 ms counts as 66; no time, no lead.
    for (const Case& c : {Case{33.0f, {23.0f, 46.0f}}, Case{100.0f, {3.3f * 230.0f / 66.0f, 6.6f * 230.0f / 66.0f}},
                          Case{0.0f, {0.0f, 0.0f}}}) {
        SetUp();
        // Has to be set anew for each case, because the update stores the hero's current place
        // here. Without it the second case would see no movement and so no lead.
        viewer.lastHeroPlace = {0.0f, 0.0f, 0.0f};
        viewer.heroState.position = {3.3f, 6.6f, 0.0f};
        // Only bone 2 touches the floor (its height 1 is within 5 of 2).
        const auto bones = kit::translationMatrices({{0, 0, 50}, {0, 0, 40}, {5, 0, 1}, {0, 0, 30}});
        viewer.updateHeroEffectEmitters(hero, bones, c.elapsed);
        const std::string what = std::to_string(c.elapsed) + " ms";
        const EffectInstance& step = viewer.heroEffects[0];
        // Place of the hero, offset of the bone and lead add up: 3.3 + 5 + 23 = 31.3 for the first
        // case. The height is the floor's, not the bone's.
        EXPECT_NEAR(step.x, 3.3f + 5.0f + c.lead[0], 1e-3f) << what;
        EXPECT_NEAR(step.y, 6.6f + c.lead[1], 1e-3f) << what;
        EXPECT_FLOAT_EQ(step.z, kGround) << what;
        EXPECT_EQ(step.emittedTime, 0) << what;
        // Effects are filled in the order in which touching parts are found, not by bone number:
        // bone 2 is the only one to touch and takes effect 0, so effect 1 stays idle.
        EXPECT_EQ(viewer.heroEffects[1].emittedTime, kUntouched) << what;
        EXPECT_EQ(viewer.heroTrailEffect.emittedTime, kUntouched) << what << ": a foot is on the floor";
        EXPECT_EQ(viewer.lastHeroPlace, viewer.heroState.position) << what;
    }
}

TEST_F(HeroEffects, StepTimersComeFromTheGamesRandomNumbersBy700PerPartOr150WhileRunning)
{
    struct Case {
        std::uint32_t seed;
        std::int32_t state;
        int perPart;
    };
    const auto bones = kit::translationMatrices({{0, 0, 1}, {0, 0, 40}, {0, 0, 2}, {0, 0, 3}}); // three parts touch
    for (const Case& c : {Case{1, kHeroWalk, 700}, Case{77, kHeroWalk, 700}, Case{12345, kHeroIdle, 700},
                          Case{1, kHeroRun, 150}, Case{4242, kHeroRun, 150}}) {
        SetUp();
        viewer.heroState.state = c.state;
        // The generator is seeded twice with the same number, first to learn the draws and then to
        // let the update make them again. This holds only while the update draws one number for
        // each touching part, in order, and none before them.
        seedGameRand(c.seed);
        // A braced list is evaluated from left to right, so draws[j] is the number that step j
        // will get.
        std::array<int, 3> draws{gameRand(), gameRand(), gameRand()};
        seedGameRand(c.seed);
        viewer.updateHeroEffectEmitters(hero, bones, 16.0f);
        for (std::size_t j = 0; j < 3; ++j) {
            const std::int32_t timer = viewer.heroEffects[j].emissionTimer;
            // Three touching parts give a range of 2100, or 450 while running, and 10 is the least
            // wait. A draw of 4203 while walking leaves 3 and is raised to 10, while a draw of
            // 1000 while running leaves 100.
            EXPECT_EQ(timer, std::max(10, draws[j] % (3 * c.perPart))) << c.seed << ", step " << j;
            EXPECT_GE(timer, 10);
            EXPECT_LT(timer, 3 * c.perPart);
        }
    }
}

TEST_F(HeroEffects, TheHeroWadesOnlyWithHisHipsUnderTheSurfaceAndNoPartOnTheFloor)
{
    viewer.heroState.heading = std::numbers::pi_v<float> / 2.0f; // (x, y) turns to (-y, x)
    viewer.heroState.position = {100.0f, 200.0f, -150.0f};
    // No part within 5 of the floor at 2; the hips at 100 - 150 = -50, under it.
    const auto bones = kit::translationMatrices({{0, 0, 300}, {4, 0, 100}, {0, 0, 300}, {0, 0, 300}});
    viewer.updateHeroEffectEmitters(hero, bones, 16.0f);
    const EffectInstance& wade = viewer.heroTrailEffect;
    EXPECT_EQ(wade.emittedTime, 0);
    // The hips' offset (4, 0) turns to (0, 4) by the heading, which puts the effect at (100, 204).
    // Unlike a step, it is expected without any lead.
    EXPECT_NEAR(wade.x, 100.0f, 1e-3f);
    EXPECT_NEAR(wade.y, 204.0f, 1e-3f);
    EXPECT_FLOAT_EQ(wade.z, kGround);
    EXPECT_EQ(viewer.heroEffects[0].emittedTime, kUntouched);

    // Hips above the surface: no wading.
    SetUp();
    // Raising the hero by 150 is the only change, as the heading outlives SetUp. The hips are now
    // at 100, and still no part touches the floor.
    viewer.heroState.position = {100.0f, 200.0f, 0.0f};
    viewer.updateHeroEffectEmitters(hero, bones, 16.0f);
    EXPECT_EQ(viewer.heroTrailEffect.emittedTime, kUntouched);
}

TEST_F(HeroEffects, NothingStartsWithoutAStepEffectOrBehindAClosedUpExamination)
{
    // Three parts touch the floor, so steps would start in both halves of this test if nothing
    // held them back.
    const auto bones = kit::translationMatrices({{0, 0, 1}, {0, 0, 40}, {0, 0, 2}, {0, 0, 3}});
    viewer.examinedObject = 0;
    viewer.examineTimer = 2500.0f;
    viewer.updateHeroEffectEmitters(hero, bones, 16.0f);
    EXPECT_EQ(viewer.heroEffects[0].emittedTime, kUntouched);

    SetUp();
    // Takes the examination out of play, since SetUp does not reset it and it would hide what the
    // missing effect does.
    viewer.examinedObject = -1;
    // An empty first effect stops the others too. The check is therefore on effect 1, which is
    // intact and would start for the second touching part.
    viewer.heroEffects[0] = EffectInstance();
    viewer.updateHeroEffectEmitters(hero, bones, 16.0f);
    EXPECT_EQ(viewer.heroEffects[1].emittedTime, kUntouched);
}

// A creature's step effects -----------------------------------------------------------------------

class CreatureSteps : public SceneSprites {
protected:
    // Gives the creature everything the update asks for, so that a test can take away one
    // condition at a time. All effects of both sets start out with the idle mark.
    void SetUp() override
    {
        SceneSprites::SetUp();
        viewer.levelModels = {fourPartModel()};
        // Selects the creature's model in levelModels, which has a single entry here.
        actor.number = 0;
        actor.active = true;
        actor.mode = kActorActive;
        actor.anim.position = {10.0f, 20.0f, 0.0f};
        // Bones 0 and 2 touch the floor.
        actor.anim.pose.translations = {{1, 0, 1}, {0, 0, 40}, {2, 0, 3}, {0, 0, 30}};
        // Without rotation and at unit scale the pose moves the bones by their translations alone.
        // The expected places are then plain sums with the creature's position, such as 10 + 1 =
        // 11 for bone 0.
        actor.anim.pose.rotations.assign(4, {0, 0, 0});
        actor.anim.pose.scales.assign(4, {1, 1, 1});
        for (auto& set : record.footEffects)
            for (EffectInstance& e : set) {
                e = EffectInstance(effect);
                e.emittedTime = kUntouched;
            }
    }

    static constexpr std::int32_t kUntouched = 5000;
    LevelActor actor;
    ActorEffects record;
};

TEST_F(CreatureSteps, TheFirstSetStartsWithRandomTimersAndTheSecondWithItsFlagAfterTwoHundredAPart)
{
    for (const bool second : {false, true}) {
        SetUp();
        // Chooses which set is fed. It is assigned on each pass because SetUp leaves it as it was.
        actor.secondEmitters = second;
        seedGameRand(99);
        const std::array<int, 2> draws{gameRand(), gameRand()};
        seedGameRand(99);
        viewer.updateActorEffectSlots(actor, record, 16);
        const auto& used = record.footEffects[second ? 1 : 0];
        const auto& other = record.footEffects[second ? 0 : 1];
        const std::string what = second ? "second set" : "first set";
        EXPECT_EQ(used[0].emittedTime, 0) << what;
        EXPECT_FLOAT_EQ(used[0].x, 11.0f) << what;
        EXPECT_FLOAT_EQ(used[0].y, 20.0f) << what;
        EXPECT_FLOAT_EQ(used[0].z, kGround) << what;
        EXPECT_EQ(used[1].emittedTime, 0) << what;
        EXPECT_FLOAT_EQ(used[1].x, 12.0f) << what;
        // Only two parts touch, so the third effect of the set in use stays idle, just like the
        // whole of the other set.
        EXPECT_EQ(used[2].emittedTime, kUntouched) << what;
        for (const EffectInstance& e : other)
            EXPECT_EQ(e.emittedTime, kUntouched) << what;
        // With two touching parts the first set waits for a draw within 800, but at least 10,
        // while the second waits a fixed 2 * 200 = 400 and takes nothing from the draws.
        for (std::size_t j = 0; j < 2; ++j)
            EXPECT_EQ(used[j].emissionTimer, second ? 400 : std::max(10, draws[j] % 800)) << what << ", slot " << j;
    }
}

TEST_F(CreatureSteps, OnlyAnActiveCreatureInModeOneWithAPoseAModelAndAFirstEffectFeedsThem)
{
    struct Case {
        const char* what;
        // Applied after SetUp has restored the creature and its record, so that the changes of the
        // cases do not pile up. The lambdas capture nothing, which is what lets them convert to a
        // plain function pointer.
        void (*change)(LevelActor&, ActorEffects&);
    };
    const Case cases[] = {
        {"not active", [](LevelActor& a, ActorEffects&) { a.active = false; }},
        {"dying", [](LevelActor& a, ActorEffects&) { a.mode = kActorDying; }},
        {"without a pose", [](LevelActor& a, ActorEffects&) { a.anim.pose = Pose{}; }},
        {"without a model", [](LevelActor& a, ActorEffects&) { a.number = 3; }},
        {"no first effect", [](LevelActor&, ActorEffects& r) { r.footEffects[0][0] = EffectInstance(); }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.change(actor, record);
        viewer.updateActorEffectSlots(actor, record, 16);
        // Looks at the second effect because the last case empties the first. With two parts on
        // the floor it would start in each case if the condition were not checked.
        EXPECT_EQ(record.footEffects[0][1].emittedTime, kUntouched) << c.what;
    }
}

TEST_F(CreatureSteps, TheWorldUpdateFeedsTheStepsOfEachCreatureWithARecord)
{
    // Two creatures face one record, so the update has to cope with the shorter list and must not
    // reach past its end for the second creature.
    viewer.level.actors = {actor, actor};
    viewer.actorEffects = {record}; // the second creature has none
    viewer.updateActorEffects(16);
    // The viewer holds copies, so the outcome is read from its own record and not from the
    // fixture's, which stays unchanged.
    EXPECT_EQ(viewer.actorEffects[0].footEffects[0][0].emittedTime, 0);
    EXPECT_FLOAT_EQ(viewer.actorEffects[0].footEffects[0][0].x, 11.0f);
}

} // namespace
} // namespace duskward
