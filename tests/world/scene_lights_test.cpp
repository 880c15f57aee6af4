// The lights of the scene on the world's side: the frame's scene lights, the flashlight from the
// hero's hand bone with its halo, the glow on the hero, the hand-over to the renderer and when the
// effect atlas is rebuilt. The camera sits at the world's origin looking along +y with focal
// length 320, so that camera space is world space.
#include "kit/light_pictures.h"
#include "render/renderer_state.h"
#include "world/creatures.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

constexpr Vec3 kHeroPlace{100.0f, 200.0f, 0.0f};
// Index of the left hand in both the bones of flashlightHero and the matrices of heroMatrices; the
// two must stay in step.
constexpr std::size_t kHandBone = 1;

// A hero whose body has a root, a left hand (bone 1, pivot x -10) and two bones more, holding the
// hand variant "hand1" (a flashlight pose) with the light given; the variant's model has three
// bones, bone 2's pivot at (0, 5, 0).
Hero flashlightHero(const HandLight& light = kit::haloHandLight())
{
    Hero hero;
    ModelBone root;
    ModelBone hand;
    hand.parent = 0;
    // The negative x makes this the left hand bone; a test below sets it to 10 to take the hand
    // away.
    hand.pivot = {-10.0f, 0.0f, 50.0f};
    ModelBone chest;
    chest.parent = 0;
    ModelBone head;
    head.parent = 0;
    hero.model.bones = {root, hand, chest, head};
    ModelVariant variant;
    // The name decides whether the hand holds a flashlight: hand1 does, while hand2 in the cases
    // below leaves the lamp off.
    variant.name = "lefthand/harrowell/hand1";
    variant.handLight = light;
    ModelBone tip;
    // Bone 2 of the hand's model is where the halo sits. Its pivot lies off the origin, so a halo
    // placed at the hand bone itself would be seen to be wrong.
    tip.pivot = {0.0f, 5.0f, 0.0f};
    variant.model.bones = {ModelBone{}, ModelBone{}, tip};
    hero.handVariants = {variant};
    hero.currentHand = 0;
    return hero;
}

// Four bone matrices; the hand's y axis is (0, -2, 0) (aimed back along -y, twice as long as a unit)
// and its place (-10, 0, 50); bone 3 sits at (1, 2, 3).
std::vector<Matrix4> heroMatrices()
{
    std::vector<Matrix4> matrices(4, kIdentityMatrix);
    // Elements 4 to 6 of a matrix are its y axis and 12 to 14 its place. An axis of length 2 shows
    // whether the lamp's direction is brought to unit length.
    Matrix4& hand = matrices[kHandBone];
    hand[5] = -2.0f;
    hand[12] = -10.0f;
    hand[14] = 50.0f;
    matrices[3][12] = 1.0f;
    matrices[3][13] = 2.0f;
    matrices[3][14] = 3.0f;
    return matrices;
}

// The last field, given here as the radius, is the one that tests further down change as value.
ColourTarget colourTarget(bool visible, std::array<std::uint8_t, 3> colour, bool inBeam, float radius)
{
    return {visible, colour, inBeam, radius};
}

// Colours are given as fractions of 255 and compared within 1e-6, as the division rounds. The text
// names the case when a comparison fails.
void expectLight(const SceneLight& light, const Vec3& place, const Vec3& colour, float inner, float radius,
                 const std::string& what)
{
    EXPECT_FLOAT_EQ(light.x, place[0]) << what;
    EXPECT_FLOAT_EQ(light.y, place[1]) << what;
    EXPECT_FLOAT_EQ(light.z, place[2]) << what;
    EXPECT_NEAR(light.red, colour[0], 1e-6f) << what;
    EXPECT_NEAR(light.green, colour[1], 1e-6f) << what;
    EXPECT_NEAR(light.blue, colour[2], 1e-6f) << what;
    EXPECT_FLOAT_EQ(light.innerRadius, inner) << what;
    EXPECT_FLOAT_EQ(light.radius, radius) << what;
}

// Starts each test from a state in which lights can be collected: the view is ready, a level is
// loaded and the renderer state is fresh. Most tests then set the viewer's fields directly and
// call one step of the frame, so a step can be checked without those that normally feed it.
class SceneLights : public ::testing::Test {
protected:
    void SetUp() override
    {
        CameraView& view = viewer.cameraView;
        // An identity rotation, so that the expected places can be written in world coordinates.
        view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        view.focalLength = 320.0f;
        viewer.cameraViewReady = true;
        viewer.levelLoaded = true;
        // Index 0 leads to level number 1, and setLit writes the progress entry under that number,
        // not under the index.
        viewer.levelNumbers = {1};
        viewer.levelIndex = 0;
        viewer.heroState.position = kHeroPlace;
        rendererState() = RendererState{};
    }

    void setLit(bool lit)
    {
        // Sets the whole progress entry of level 1, so the unlit case also clears any other bits
        // in it.
        viewer.scripts.progress.levels[1] = lit ? kLevelLitBits : 0;
    }

    // The order of these two members matters: the reference is bound from the pointer, which must
    // be initialised first.
    std::unique_ptr<Viewer> owner = std::make_unique<Viewer>();
    Viewer& viewer = *owner;
};

// Scene lights -----------------------------------------------------------------------------------

TEST_F(SceneLights, NoneWhileTheCameraViewIsNotReady)
{
    // A lamp and a running flash would both shine here, so an empty result is due to the view
    // alone.
    viewer.level.lights = {LevelLight{0, 0, 0, {255, 255, 255}, {255, 255, 255}, 10, 100}};
    viewer.flashCountdown = 100;
    viewer.cameraViewReady = false;
    EXPECT_TRUE(viewer.collectSceneLights().empty());
}

TEST_F(SceneLights, LampsShineInTheirLitColourOnlyWhileTheLevelIsLit)
{
    // The first colour applies while the level is lit: 51 / 255 = 0.2. The second applies while it
    // is not: 102 / 255 = 0.4. An unlit lamp still counts as a light, here a blue one.
    viewer.level.lights = {LevelLight{1, 2, 3, {255, 51, 0}, {0, 0, 102}, 10, 300}};
    for (const bool lit : {true, false}) {
        setLit(lit);
        const auto lights = viewer.collectSceneLights();
        ASSERT_EQ(lights.size(), 1u);
        expectLight(lights[0], {1, 2, 3}, lit ? Vec3{1.0f, 0.2f, 0.0f} : Vec3{0.0f, 0.0f, 0.4f}, 10, 300,
                    lit ? "lit" : "unlit");
    }
    // Without a level the lamp is gone altogether, whichever colour it had.
    viewer.levelLoaded = false;
    EXPECT_TRUE(viewer.collectSceneLights().empty());
}

TEST_F(SceneLights, TheFlashShinesFromTheOriginToAHundredThousandFadingWithItsCountdown)
{
    struct Case {
        std::int32_t countdown;
        float level;
        std::size_t lights;
        float grey;
    };
    // The grey is the level times the countdown over 100: 0.5 x 40 / 100 = 0.2. At a countdown of
    // 0 there is no light at all, even with the level at 1.
    for (const Case& c : {Case{100, 0.5f, 1, 0.5f}, Case{40, 0.5f, 1, 0.2f}, Case{100, 1.0f, 1, 1.0f},
                          Case{0, 1.0f, 0, 0.0f}}) {
        viewer.flashCountdown = c.countdown;
        viewer.flashLevel = c.level;
        const auto lights = viewer.collectSceneLights();
        ASSERT_EQ(lights.size(), c.lights) << c.countdown;
        if (c.lights == 1)
            expectLight(lights[0], {0, 0, 0}, {c.grey, c.grey, c.grey}, 0, 100000,
                        "the flash at " + std::to_string(c.countdown));
    }
}

TEST_F(SceneLights, ABlackSourceIsLeftOutButABlackLightPointThatIsOnStillLights)
{
    // The fire light shows and has a radius, so its black colour is the one thing that leaves it
    // out.
    FirePlayer& fire = viewer.firePlayers[0];
    fire.showing = true;
    fire.target = colourTarget(true, {0, 0, 0}, true, 60);
    fire.place = {5, 6, 7};
    viewer.level.animatedLights = {AnimatedLight{-1, 0, 8, 9, 10, true, 1}};
    viewer.lightStates.resize(1);
    viewer.lightStates[0].showing = true;
    viewer.lightStates[0].target = colourTarget(true, {0, 0, 0}, false, 40);

    // Black is dropped for the fire light but not for the light point, which comes through with
    // colour 0 and its radius of 40.
    const auto lights = viewer.collectSceneLights();
    ASSERT_EQ(lights.size(), 1u);
    expectLight(lights[0], {8, 9, 10}, {0, 0, 0}, 0, 40, "the black light point");
}

TEST_F(SceneLights, SourcesComeFromTheFireLightsThatShowAndTheCreaturesAtTheirEyes)
{
    viewer.firePlayers[0] = {{}, colourTarget(true, {255, 0, 0}, false, 60), true, {1, 1, 1}};
    // Player 1 does not show and player 2 is left as it was made, so the sources step from player
    // 0 to player 3.
    viewer.firePlayers[1] = {{}, colourTarget(true, {0, 255, 0}, false, 70), false, {2, 2, 2}}; // stopped
    viewer.firePlayers[3] = {{}, colourTarget(true, {0, 0, 255}, false, 80), true, {3, 3, 3}};
    LevelActor actor;
    actor.kind = 0;
    actor.position = {10, 20, 30};
    viewer.level.actors = {actor};
    // Effects are matched to creatures by index, and an effect without a creature has no place to
    // shine from.
    viewer.actorEffects.resize(2); // the second has no creature
    viewer.actorEffects[0].colourTarget = colourTarget(true, {51, 102, 153}, false, 90);
    viewer.actorEffects[1].colourTarget = colourTarget(true, {255, 255, 255}, false, 90);

    const auto sources = viewer.collectLightSources();
    ASSERT_EQ(sources.size(), 3u);
    // A source points at the viewer's own colour target, so it must not outlive a change to the
    // lists that hold these targets.
    EXPECT_EQ(sources[0].light, &viewer.firePlayers[0].target);
    EXPECT_EQ(sources[1].light, &viewer.firePlayers[3].target);
    EXPECT_EQ(sources[2].light, &viewer.actorEffects[0].colourTarget);
    // The light sits at the eyes: the creature's z of 30 plus the eye height of its kind.
    EXPECT_EQ(sources[2].place, (Vec3{10, 20, 30 + actorEyeHeight(0)}));

    const auto lights = viewer.collectSceneLights();
    ASSERT_EQ(lights.size(), 3u);
    expectLight(lights[0], {1, 1, 1}, {1, 0, 0}, 0, 60, "the fire light");
    expectLight(lights[1], {3, 3, 3}, {0, 0, 1}, 0, 80, "the third further fire light");
    expectLight(lights[2], {10, 20, 30 + actorEyeHeight(0)}, {0.2f, 0.4f, 0.6f}, 0, 90, "the creature's light");
}

TEST_F(SceneLights, ThrownWeaponsLightWhileTheirColourPlaysBetweenTheFireLights)
{
    viewer.firePlayers[0] = {{}, colourTarget(true, {255, 0, 0}, false, 60), true, {1, 1, 1}};
    viewer.firePlayers[1] = {{}, colourTarget(true, {0, 255, 0}, false, 70), true, {2, 2, 2}};
    // Of three weapons just the first gives a light: the second's colour no longer plays, and the
    // third plays but is black.
    viewer.thrownWeapons.resize(3);
    viewer.thrownWeapons[0].place = {10, 0, 0};
    viewer.thrownWeapons[0].colourPlaying = true;
    viewer.thrownWeapons[0].colourTarget = colourTarget(true, {255, 128, 0}, true, 200);
    viewer.thrownWeapons[1].place = {20, 0, 0}; // its colour animation has ended
    viewer.thrownWeapons[1].colourTarget = colourTarget(true, {255, 128, 0}, true, 200);
    viewer.thrownWeapons[2].place = {30, 0, 0};
    viewer.thrownWeapons[2].colourPlaying = true;
    viewer.thrownWeapons[2].colourTarget = colourTarget(true, {0, 0, 0}, true, 200); // black

    const auto sources = viewer.collectLightSources();
    // The order is fire player 0, then the thrown weapons, then the further fire players. The
    // black weapon is already left out at this stage, not later when the lights are made.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].light, &viewer.firePlayers[0].target);
    EXPECT_EQ(sources[1].light, &viewer.thrownWeapons[0].colourTarget);
    EXPECT_EQ(sources[1].place, (Vec3{10, 0, 0}));
    EXPECT_EQ(sources[2].light, &viewer.firePlayers[1].target);

    // It lights the picture too: its colour target says so.
    viewer.heroes = {flashlightHero()};
    viewer.submitSceneEffects();
    EXPECT_TRUE(rendererState().anyPointLight);
    // Both fire lights are marked as not shining into the picture, so the thrown weapon takes
    // point 0 although it is second among the sources.
    EXPECT_EQ(rendererState().pointPlace[0][0], 10.0f);
    // The fourth number is the radius squared: 200 x 200 = 40000.
    EXPECT_EQ(rendererState().pointPlace[0][3], 200.0f * 200.0f);
}

TEST_F(SceneLights, LightPointsArePairedOnlyBelowBothCountsAndShineOnlyWhileOn)
{
    viewer.level.animatedLights = {AnimatedLight{-1, 0, 1, 0, 0, true, 1}, AnimatedLight{-1, 0, 2, 0, 0, true, 1},
                                   AnimatedLight{-1, 0, 3, 0, 0, false, 0}};
    // Two states for three light points: the third point has no state and is passed over.
    viewer.lightStates.resize(2);
    viewer.lightStates[0].showing = true;
    viewer.lightStates[0].target = colourTarget(false, {255, 255, 255}, false, 50); // not on
    viewer.lightStates[1].showing = true;
    // The two points differ in their target's first field, so the one at x 2 must be the light
    // that is left.
    viewer.lightStates[1].target = colourTarget(true, {255, 255, 255}, false, 50);
    auto lights = viewer.collectSceneLights();
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_FLOAT_EQ(lights[0].x, 2.0f);

    viewer.lightStates[1].showing = false; // switched off since
    EXPECT_TRUE(viewer.collectSceneLights().empty());
    viewer.lightStates[1].showing = true;
    // A radius of 0 puts the point out even though it is showing and its colour is white.
    viewer.lightStates[1].target.value = 0.0f;
    EXPECT_TRUE(viewer.collectSceneLights().empty());

    // Now the states outnumber the points, and a state without a point has no place to light from.
    viewer.level.animatedLights.clear(); // more states than lights
    viewer.lightStates[1].target.value = 50.0f;
    EXPECT_TRUE(viewer.collectSceneLights().empty());
}

TEST_F(SceneLights, AllKindsComeInTheirOrderWithTheHeroGlowLast)
{
    setLit(true);
    // Each source gets its own x, 1 for the lamp, 3 for the fire light, 4 for the light point and
    // 5 for the glow. The flash keeps 0, its fixed place, so the x values below spell out the
    // order.
    viewer.level.lights = {LevelLight{1, 0, 0, {255, 255, 255}, {0, 0, 0}, 0, 10}};
    viewer.flashCountdown = 100;
    viewer.flashLevel = 1.0f;
    viewer.firePlayers[0] = {{}, colourTarget(true, {255, 0, 0}, false, 60), true, {3, 0, 0}};
    viewer.level.animatedLights = {AnimatedLight{-1, 0, 4, 0, 0, true, 1}};
    viewer.lightStates.resize(1);
    viewer.lightStates[0].showing = true;
    viewer.lightStates[0].target = colourTarget(true, {0, 255, 0}, false, 20);
    // The glow is set by hand, since updateHeroLight is not called here.
    viewer.heroLight.on = true;
    viewer.heroLight.place = {5, 0, 0};

    const auto lights = viewer.collectSceneLights();
    ASSERT_EQ(lights.size(), 5u);
    const std::array<float, 5> xs{1, 0, 3, 4, 5};
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_FLOAT_EQ(lights[i].x, xs[i]) << i;
    // The glow is a fixed grey of 120 out of 255, about 0.47, with a radius of 80.
    const float glow = 120.0f / 255.0f;
    expectLight(lights[4], {5, 0, 0}, {glow, glow, glow}, 0, 80, "the hero glow");
}

// The glow on the hero --------------------------------------------------------------------------

TEST_F(SceneLights, TheHeroGlowsAboveBoneThreeOnlyWhileTheLampIsLitAndFourMatricesArePosed)
{
    viewer.heroState.heading = std::numbers::pi_v<float> / 2.0f;
    std::vector<Matrix4> matrices = heroMatrices();
    // The glow reads the lamp's state, so in a frame updateFlashlight has to run before
    // updateHeroLight for both to agree.
    viewer.lampLight.lit = true;
    viewer.updateHeroLight(matrices);
    ASSERT_TRUE(viewer.heroLight.on);
    // Bone 3 at (1, 2, 3) raised by 20, turned a quarter left: (-2, 1, 23).
    EXPECT_NEAR(viewer.heroLight.place[0], 98.0f, 1e-4f);
    // The turned offset (-2, 1, 23) is added to the hero's place (100, 200, 0), which gives (98,
    // 201, 23).
    EXPECT_NEAR(viewer.heroLight.place[1], 201.0f, 1e-4f);
    EXPECT_NEAR(viewer.heroLight.place[2], 23.0f, 1e-4f);

    // With three matrices bone 3 has none. The glow was on from the call before, so the update
    // must also switch it off.
    matrices.pop_back();
    viewer.updateHeroLight(matrices);
    EXPECT_FALSE(viewer.heroLight.on);
    viewer.lampLight.lit = false;
    viewer.updateHeroLight(heroMatrices());
    EXPECT_FALSE(viewer.heroLight.on);
}

// The flashlight --------------------------------------------------------------------------------

TEST_F(SceneLights, TheLampSitsAtTheHandBoneAimedAlongItsYAxisTurnedByTheHeading)
{
    viewer.heroState.heading = std::numbers::pi_v<float> / 2.0f;
    // The halo needs the camera view and the lamp does not, so the lamp is still lit and the quad
    // list stays empty.
    viewer.cameraViewReady = false; // no halo: only the lamp
    const Hero hero = flashlightHero();
    viewer.updateFlashlight(hero, heroMatrices());
    const LampLight& lamp = viewer.lampLight;
    ASSERT_TRUE(lamp.lit);
    // (-10, 0, 50) turned a quarter left is (0, -10, 50); the axis (0, -2, 0) becomes (2, 0, 0).
    EXPECT_NEAR(lamp.place[0], 100.0f, 1e-4f);
    // The turned place is added to the hero's: 200 - 10 = 190 for y.
    EXPECT_NEAR(lamp.place[1], 190.0f, 1e-4f);
    EXPECT_NEAR(lamp.place[2], 50.0f, 1e-4f);
    // The turned axis (2, 0, 0) is shortened to length 1 before it is stored.
    EXPECT_NEAR(lamp.direction[0], 1.0f, 1e-5f);
    EXPECT_NEAR(lamp.direction[1], 0.0f, 1e-5f);
    EXPECT_NEAR(lamp.direction[2], 0.0f, 1e-5f);
    EXPECT_EQ(lamp.range, 1875.0f); // beam mode 3
    EXPECT_EQ(lamp.cone, 1250.0f);
    // The bytes become fractions of 255: 0x99 is 153, so red is 0.6, and green and blue are 0.4
    // and 0.2.
    EXPECT_NEAR(lamp.colour[0], 0x99 / 255.0f, 1e-6f);
    EXPECT_NEAR(lamp.colour[1], 0x66 / 255.0f, 1e-6f);
    EXPECT_NEAR(lamp.colour[2], 0x33 / 255.0f, 1e-6f);
    EXPECT_TRUE(viewer.haloQuads.empty());
}

TEST_F(SceneLights, ThePitchComesFromTheAxisHeight)
{
    std::vector<Matrix4> matrices = heroMatrices();
    matrices[kHandBone][4] = 0.0f;
    // The axis (0, 3, 3) is about 4.24 long, so y and z both become 3 / 4.24 = 0.707, the root of
    // one half.
    matrices[kHandBone][5] = 3.0f;
    matrices[kHandBone][6] = 3.0f; // 45 degrees up, forward
    viewer.cameraViewReady = false;
    viewer.updateFlashlight(flashlightHero(), matrices);
    ASSERT_TRUE(viewer.lampLight.lit);
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(viewer.lampLight.direction[0], 0.0f, 1e-5f);
    EXPECT_NEAR(viewer.lampLight.direction[1], h, 1e-5f);
    EXPECT_NEAR(viewer.lampLight.direction[2], h, 1e-5f);
}

TEST_F(SceneLights, TheLampStaysOffWithoutAFlashlightPoseAHandBoneItsMatrixOrAnAxis)
{
    struct Case {
        std::string name;
        bool flashlightOn = true;
        std::string handName = "lefthand/harrowell/hand1";
        bool handBone = true;
        std::size_t matrices = 4;
        float axis = -2.0f;
    };
    // Each case breaks one condition and keeps the defaults for the rest. In the last one the axis
    // has a length of 0.00005, too short to give a direction.
    const std::vector<Case> cases = {
        {"switched off", false},
        {"a hand that holds no flashlight", true, "lefthand/harrowell/hand2"},
        {"no bone on the left", true, "lefthand/harrowell/hand1", false},
        {"no matrix for the hand bone", true, "lefthand/harrowell/hand1", true, 1},
        {"an axis shorter than 0.0001", true, "lefthand/harrowell/hand1", true, 4, 0.00005f},
    };
    for (const Case& c : cases) {
        Hero hero = flashlightHero();
        hero.handVariants[0].name = c.handName;
        if (!c.handBone)
            hero.model.bones[kHandBone].pivot[0] = 10.0f;
        std::vector<Matrix4> matrices = heroMatrices();
        // The axis is written before the list is cut, because with one matrix left the hand's
        // entry no longer exists.
        matrices[kHandBone][5] = c.axis;
        matrices.resize(c.matrices);
        viewer.flashlightOn = c.flashlightOn;
        // A lit lamp and two quads stand for what an earlier frame left behind; the update has to
        // clear them before it gives up, or the old light would stay on.
        viewer.lampLight.lit = true;
        viewer.haloQuads.assign(2, OverlayQuad{});
        viewer.updateFlashlight(hero, matrices);
        EXPECT_FALSE(viewer.lampLight.lit) << c.name;
        EXPECT_TRUE(viewer.haloQuads.empty()) << c.name;
    }
}

TEST_F(SceneLights, TheHaloSitsOnTheHandModelsBoneTwoAndIsCutToTheGlassInItsSecondCopy)
{
    // Heading 0: the lamp at (90, 200, 50) aims along -y, at the camera.
    const Hero hero = flashlightHero();
    viewer.updateFlashlight(hero, heroMatrices());
    ASSERT_TRUE(viewer.lampLight.lit);
    // The first two quads are the streaks, so index 2 is the flare and index 3 the glow.
    ASSERT_EQ(viewer.haloQuads.size(), 4u); // head-on: both streaks, the flare and the glow
    // Bone 2's pivot (0, 5, 0) through the hand's matrix is (-10, -10, 50); at the hero (90, 190, 50).
    const float sx = 320.0f + 320.0f * 90.0f / 190.0f;
    // The projection divides by the depth along y, 190, with the screen's middle at (320, 240).
    // That gives x 320 + 151.6 = 471.6 and y 240 - 84.2 = 155.8, since a greater height means a
    // smaller screen y.
    const float sy = 240.0f - 320.0f * 50.0f / 190.0f;
    // The flare is 96 wide and centred on the projected point, so its corner lies 48 to the left
    // and above.
    EXPECT_NEAR(viewer.haloQuads[2].x, sx - 48.0f, 1e-3f);
    EXPECT_NEAR(viewer.haloQuads[2].y, sy - 48.0f, 1e-3f);
    EXPECT_TRUE(rendererState().effectAtlas.dirty);
    EXPECT_EQ(rendererState().effectAtlas.pixels[0], 0xFF0000FFu); // the flare at (0, 0)

    // With a view matrix (here none that moves anything) a second halo is cut to the glass, which
    // ends at the halo's middle: the streak to the right goes, the flare and glow keep their left
    // halves.
    viewer.cameraView.hasGlass = true;
    viewer.cameraView.glassMatrix = kIdentityMatrix;
    viewer.cameraView.glassRect = {0.0f, 0.0f, sx, 480.0f};
    viewer.updateFlashlight(hero, heroMatrices());
    // The first 4 quads are the plain halo. The copy in the glass adds 3, as the streak to the
    // right lies wholly outside and makes no quad.
    ASSERT_EQ(viewer.haloQuads.size(), 7u);
    const OverlayQuad& streak = viewer.haloQuads[4];
    // The remaining streak runs from 60 left of the middle up to the glass edge and keeps its full
    // width.
    EXPECT_NEAR(streak.x, sx - 60.0f, 1e-3f);
    EXPECT_NEAR(streak.width, 60.0f, 1e-3f);
    const OverlayQuad& flare = viewer.haloQuads[5];
    EXPECT_NEAR(flare.width, 48.0f, 1e-3f);
    // Cutting a quad must cut its picture as well, or the half flare would show the whole picture
    // squeezed. The right edge is at 0.03125 x 1024 = 32 pixels into the atlas.
    EXPECT_NEAR(flare.uRight, 0.03125f, 1e-6f);

    // Without a flare picture, or with a hand model of two bones, there is no halo.
    HandLight noFlare = kit::haloHandLight();
    noFlare.flare = RgbaImage{};
    viewer.updateFlashlight(flashlightHero(noFlare), heroMatrices());
    // A missing flare takes away the halo but not the lamp, whose light does not depend on the
    // pictures.
    EXPECT_TRUE(viewer.lampLight.lit);
    EXPECT_TRUE(viewer.haloQuads.empty());
    Hero twoBones = flashlightHero();
    // Removing the last of three bones leaves no bone 2 to hang the halo on.
    twoBones.handVariants[0].model.bones.pop_back();
    viewer.updateFlashlight(twoBones, heroMatrices());
    EXPECT_TRUE(viewer.haloQuads.empty());
}

// The hand-over to the renderer -----------------------------------------------------------------

TEST_F(SceneLights, TheSpotIsOnOnlyInPlayWithAHeroALitLampAndAReadyView)
{
    struct Case {
        std::string name;
        std::int32_t viewKind = 0;
        bool hero = true;
        bool lit = true;
        bool ready = true;
        bool on = true;
    };
    const std::vector<Case> cases = {
        {"in play", 0, true, true, true, true},
        {"view kind 1", 1, true, true, true, false},
        {"no hero", 0, false, true, true, false},
        {"the lamp not lit", 0, true, false, true, false},
        {"the view not ready", 0, true, true, false, false},
    };
    for (const Case& c : cases) {
        viewer.viewKind = c.viewKind;
        viewer.heroes.clear();
        if (c.hero)
            viewer.heroes.push_back(flashlightHero());
        viewer.heroIndex = 0;
        viewer.cameraViewReady = c.ready;
        viewer.lampLight.lit = c.lit;
        // The lamp is filled in by hand and updateFlashlight is not called, so the hand-over is
        // seen to work from the stored lamp.
        viewer.lampLight.place = {0.0f, 100.0f, 20.0f};
        viewer.lampLight.direction = {0.0f, 1.0f, 0.0f};
        viewer.lampLight.range = 1875.0f;
        viewer.lampLight.cone = 1250.0f;
        viewer.lampLight.colour = {0.5f, 0.25f, 1.0f};
        // Three quads are present in each case, so an empty result shows that the hand-over held
        // them back.
        viewer.haloQuads.assign(3, OverlayQuad{});
        viewer.submitSceneEffects();
        const RendererState& s = rendererState();
        EXPECT_EQ(s.lightLevel, c.viewKind == 1 ? 1.0f : 0.0f) << c.name;
        // The fourth number of the place is the switch, 1 for on and 0 for off; when off, the
        // place itself is zero too.
        EXPECT_EQ(s.spotPlace[3], c.on ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(s.spotPlace[2], c.on ? 20.0f : 0.0f) << c.name;
        // Direction, range, cone and colour are handed over even when the spot is off, so a reader
        // of this state must go by the switch and not by these values.
        EXPECT_EQ(s.spotAim[1], 1.0f) << c.name;
        EXPECT_EQ(s.spotAim[3], 1875.0f) << c.name;
        EXPECT_EQ(s.spotColour[3], 1250.0f) << c.name;
        EXPECT_EQ(s.spotColour[0], 0.5f) << c.name;
        // The halo only while the spot is on, whatever the list holds.
        EXPECT_EQ(s.effectQuads.size(), c.on ? 3u : 0u) << c.name;
    }
}

TEST_F(SceneLights, TheGlassGetsTheLampThroughTheViewMatrix)
{
    viewer.heroes = {flashlightHero()};
    viewer.heroIndex = 0;
    viewer.cameraView.hasGlass = true;
    viewer.cameraView.glassMatrix = kIdentityMatrix;
    // The matrix maps y to 600 - y, so the lamp at 100 appears at 500. The direction is turned but
    // not moved, so its y goes from 1 to -1 without the 600.
    viewer.cameraView.glassMatrix[5] = -1.0f;  // y mirrored ...
    viewer.cameraView.glassMatrix[13] = 600.0f; // ... about y = 300
    viewer.cameraView.glassRect = {10.0f, 20.0f, 30.0f, 40.0f};
    viewer.lampLight.lit = true;
    viewer.lampLight.place = {5.0f, 100.0f, 20.0f};
    viewer.lampLight.direction = {0.0f, 1.0f, 0.0f};
    viewer.submitSceneEffects();
    const RendererState& s = rendererState();
    EXPECT_TRUE(s.glassEnabled);
    EXPECT_EQ(s.glassRect[0], 10.0f);
    EXPECT_EQ(s.glassRect[3], 40.0f);
    EXPECT_FLOAT_EQ(s.glassLampPlace.x, 5.0f);
    EXPECT_FLOAT_EQ(s.glassLampPlace.y, 500.0f);
    EXPECT_FLOAT_EQ(s.glassLampPlace.z, 20.0f);
    EXPECT_FLOAT_EQ(s.glassLampDirection.y, -1.0f);

    viewer.lampLight.lit = false;
    viewer.submitSceneEffects();
    // The glass depends on the view and not on the lamp. With the lamp off it stays enabled, and
    // place and direction fall back to y 0 and y 1.
    EXPECT_TRUE(s.glassEnabled);
    EXPECT_FLOAT_EQ(s.glassLampPlace.y, 0.0f);
    EXPECT_FLOAT_EQ(s.glassLampDirection.y, 1.0f);

    viewer.cameraView.hasGlass = false;
    viewer.submitSceneEffects();
    EXPECT_FALSE(s.glassEnabled);
}

TEST_F(SceneLights, PointLightsAreTheFlashAndWhatShinesIntoThePictureInPlayOnly)
{
    // Half the countdown at full level gives the grey 50 / 100 = 0.5 expected for point 0.
    viewer.flashCountdown = 50;
    viewer.flashLevel = 1.0f;
    viewer.level.animatedLights = {AnimatedLight{-1, 0, 0, 300, 0, true, 1}, AnimatedLight{-1, 0, 0, 310, 0, true, 1},
                                   AnimatedLight{-1, 0, 0, 320, 0, true, 1}};
    viewer.lightStates.resize(3);
    for (LightPlayState& state : viewer.lightStates)
        state.showing = true;
    viewer.lightStates[0].target = colourTarget(true, {255, 0, 0}, true, 40);  // into the picture
    viewer.lightStates[1].target = colourTarget(true, {0, 0, 0}, true, 40);    // black
    viewer.lightStates[2].target = colourTarget(true, {0, 255, 0}, false, 40); // models only
    // Fire player 0 shines into the picture and player 1 does not, so just the one at y 400 may
    // appear.
    viewer.firePlayers[0] = {{}, colourTarget(true, {0, 0, 255}, true, 70), true, {0, 400, 0}};
    viewer.firePlayers[1] = {{}, colourTarget(true, {255, 255, 0}, false, 70), true, {0, 500, 0}};

    viewer.submitSceneEffects();
    const RendererState& s = rendererState();
    ASSERT_TRUE(s.anyPointLight);
    EXPECT_EQ(s.pointPlace[0][3], 100000.0f * 100000.0f); // the flash, radius squared
    EXPECT_FLOAT_EQ(s.pointColour[0][0], 0.5f);
    // The light point at y 300 comes before the fire light at y 400 here, while the lights for the
    // models have the fire lights first. The black point and those marked for models alone use up
    // no slot.
    EXPECT_EQ(s.pointPlace[1][1], 300.0f);
    EXPECT_EQ(s.pointColour[1][0], 1.0f);
    EXPECT_EQ(s.pointPlace[2][1], 400.0f);
    EXPECT_EQ(s.pointColour[2][2], 1.0f);
    // Three lights were found, so the fourth slot has to read 0 and not keep something older.
    EXPECT_EQ(s.pointColour[3][3], 0.0f); // no fourth

    viewer.viewKind = 1;
    viewer.submitSceneEffects();
    EXPECT_FALSE(s.anyPointLight);
}

// The effect atlas -------------------------------------------------------------------------------

TEST_F(SceneLights, TheAtlasIsRebuiltOnlyWhenTheLightOrTheSpritesChange)
{
    RendererState& s = rendererState();
    viewer.buildEffectAtlas(HandLight{}, {});
    ASSERT_TRUE(s.effectAtlas.dirty);
    EXPECT_EQ(s.effectAtlas.width, 1024);
    // An empty light has no flare picture, so the atlas corner where the flare would go holds the
    // filler colour.
    EXPECT_EQ(s.effectAtlas.pixels[0], kEffectAtlasBlack);

    // An equal empty light handed again, as the front end does each frame: nothing.
    s.effectAtlas.dirty = false;
    // The flag was lowered by hand, so it would rise again if the atlas were rebuilt.
    viewer.buildEffectAtlas(HandLight{}, {});
    EXPECT_FALSE(s.effectAtlas.dirty);

    // Another light: rebuilt with its flare.
    const HandLight light = kit::haloHandLight();
    viewer.buildEffectAtlas(light, {});
    EXPECT_TRUE(s.effectAtlas.dirty);
    EXPECT_EQ(s.effectAtlas.pixels[0], 0xFF0000FFu);
    s.effectAtlas.dirty = false;
    // A newly made light with equal contents counts as the same, so the comparison goes by value
    // and not by address.
    viewer.buildEffectAtlas(kit::haloHandLight(), {});
    EXPECT_FALSE(s.effectAtlas.dirty);

    // A sprite set of another size.
    auto sprite = std::make_shared<EffectDefinition>();
    sprite->sprite = SharedImage(kit::plainImage(2, 2, 0xFF123456u));
    viewer.effectDefinitions = {sprite};
    viewer.buildEffectAtlas(light, viewer.effectDefinitions);
    EXPECT_TRUE(s.effectAtlas.dirty);
    ASSERT_EQ(viewer.effectAtlasRects.size(), 1u);
    // The rectangle is x, y, width and height: the first sprite starts at row 136, at the left
    // edge.
    EXPECT_EQ(viewer.effectAtlasRects[0], (AtlasRect{0, 136, 2, 2}));
    // Pixels are stored row by row, so row 136 of an atlas 1024 wide starts at 136 x 1024 =
    // 139264.
    EXPECT_EQ(s.effectAtlas.pixels[136 * 1024], 0xFF123456u);

    // A new level with as many sprites: its pictures go in.
    viewer.loadLevelModels({});
    // The number of sprites is 1 as before and the light is the same, so neither can reveal the
    // change. Loading the level's models has to make the old atlas count as out of date.
    auto other = std::make_shared<EffectDefinition>();
    other->sprite = SharedImage(kit::plainImage(2, 2, 0xFF654321u));
    viewer.effectDefinitions = {other};
    // Lowered after the level load, so the flag checked below comes from the build itself.
    s.effectAtlas.dirty = false;
    viewer.buildEffectAtlas(light, viewer.effectDefinitions);
    EXPECT_TRUE(s.effectAtlas.dirty);
    EXPECT_EQ(s.effectAtlas.pixels[136 * 1024], 0xFF654321u);
}

TEST_F(SceneLights, TheFrameHandsTheHeldLightsAtlasOverOnceAndTheGlintAfterTheSprites)
{
    viewer.heroes = {flashlightHero()};
    viewer.heroIndex = 0;
    viewer.blinkTexture = kit::plainImage(3, 3, 0xFF0A0B0Cu);
    RendererState& s = rendererState();
    viewer.submitSceneEffects();
    EXPECT_TRUE(s.effectAtlas.dirty);
    EXPECT_EQ(s.effectAtlas.pixels[0], 0xFF0000FFu);
    // There are no sprites here, so the glint takes the first place of the sprite area, at row
    // 136.
    EXPECT_EQ(viewer.glintPlace, (AtlasRect{0, 136, 3, 3}));
    s.effectAtlas.dirty = false;
    // Hero, light and sprites are unchanged, so a second frame must not hand the atlas over again.
    viewer.submitSceneEffects();
    EXPECT_FALSE(s.effectAtlas.dirty);

    // Without a hero the atlas holds no halo pictures.
    viewer.heroes.clear();
    // With no hero there is no held light, which counts as a change from the flashlight and causes
    // a rebuild.
    viewer.submitSceneEffects();
    EXPECT_TRUE(s.effectAtlas.dirty);
    EXPECT_EQ(s.effectAtlas.pixels[0], kEffectAtlasBlack);
}

} // namespace
} // namespace duskward
