// The lights of the scene, the flashlight and its halo, and the effect atlas.
//
// Each in-game frame the world step aims the flashlight from the hero's hand bone
// (`Viewer::updateFlashlight`), sets the glow that the lamp throws on the hero
// (`Viewer::updateHeroLight`) and gathers the lights that the posed models are lit by
// (`Viewer::collectSceneLights`). After the world step the main loop hands the renderer the spot,
// the glass, the point lights that also light the picture, the halo, the effect atlas and the
// frame's sprites (`Viewer::submitSceneEffects`; the sprites come from world/scene_sprites.cpp).
// The lists live in the `Viewer` and keep their storage, so a frame allocates nothing once they
// have held their largest frame; the atlas is rebuilt and handed over only when the hand light or
// the sprite set changes.
#include "world/viewer.h"

#include "world/creatures.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

constexpr float kShortestLampAxis = 0.0001f;
constexpr float kFlashRadius = 100000.0f;
constexpr float kFlashScale = 100.0f; // the flash's countdown (100 ms at its start) per full level
constexpr float kHeroGlowLevel = 120.0f / 255.0f;
constexpr float kHeroGlowRadius = 80.0f;
constexpr float kHeroGlowRaise = 20.0f;
constexpr std::size_t kHeroGlowBone = 3;
constexpr std::size_t kHaloBone = 2; // the hand variant's bone whose pivot the halo sits on
constexpr std::int32_t kFlashlightPose = 1;
constexpr Vec3 kOrigin{0.0f, 0.0f, 0.0f};

const HandLight& emptyHandLight()
{
    static const HandLight light;
    return light;
}

// The rotation about the vertical axis by the heading h.
Vec3 turnByHeading(float heading, const Vec3& v)
{
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    return {c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]};
}

Vec3 plus(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

float unit(std::uint8_t byte)
{
    return static_cast<float>(byte) / 255.0f;
}

SceneLight sceneLight(const Vec3& place, float red, float green, float blue, float innerRadius, float radius)
{
    return {place[0], place[1], place[2], red, green, blue, innerRadius, radius};
}

PointLight pointLight(const CameraView& view, const Vec3& place, float radius, float red, float green, float blue)
{
    Vec3 p{};
    view.worldToCamera(place, p);
    return {p[0], p[1], p[2], radius, red, green, blue};
}

Float3 float3(const Vec3& v)
{
    return {v[0], v[1], v[2]};
}

// The scripted flash's grey: its level while it lasts, fading with its countdown.
float flashGrey(const Viewer& viewer)
{
    return static_cast<float>(viewer.flashCountdown) * viewer.flashLevel / kFlashScale;
}

} // namespace

const HandLight& Viewer::heldHandLight() const
{
    if (heroIndex >= heroes.size())
        return emptyHandLight();
    const Hero& hero = heroes[heroIndex];
    return hero.currentHand < hero.handVariants.size() ? hero.handVariants[hero.currentHand].handLight
                                                       : emptyHandLight();
}

std::span<const LightSource> Viewer::collectLightSources()
{
    lightSources.clear();
    // The weapon's fire light, at its point; a fire player that has stopped showing gives none.
    if (firePlayers[0].showing)
        pushLightSource(lightSources, firePlayers[0].target, firePlayers[0].place);
    // Each thrown weapon's light at its place, while its colour animation plays.
    for (const ThrownWeapon& weapon : thrownWeapons)
        if (weapon.colourPlaying)
            pushLightSource(lightSources, weapon.colourTarget, weapon.place);
    for (std::size_t i = 1; i < firePlayers.size(); ++i)
        if (firePlayers[i].showing)
            pushLightSource(lightSources, firePlayers[i].target, firePlayers[i].place);
    const std::size_t actors = std::min(actorEffects.size(), level.actors.size());
    for (std::size_t i = 0; i < actors; ++i) {
        const LevelActor& actor = level.actors[i];
        const Vec3 eye{actor.position[0], actor.position[1], actor.position[2] + actorEyeHeight(actor.kind)};
        pushLightSource(lightSources, actorEffects[i].colourTarget, eye);
    }
    return lightSources;
}

std::span<const SceneLight> Viewer::collectSceneLights()
{
    sceneLights.clear();
    if (!cameraViewReady)
        return sceneLights;
    if (levelLoaded) {
        const bool lit = isLevelLit();
        for (const LevelLight& lamp : level.lights) {
            const auto& colour = lit ? lamp.litColour : lamp.darkColour;
            sceneLights.push_back(sceneLight({lamp.x, lamp.y, lamp.z}, unit(colour[0]), unit(colour[1]),
                                             unit(colour[2]), lamp.innerRadius, lamp.radius));
        }
    }
    if (flashCountdown > 0) {
        const float g = flashGrey(*this);
        sceneLights.push_back(sceneLight(kOrigin, g, g, g, 0.0f, kFlashRadius));
    }
    for (const LightSource& source : collectLightSources()) {
        const ColourTarget& light = *source.light;
        sceneLights.push_back(sceneLight(source.place, unit(light.colour[0]), unit(light.colour[1]),
                                         unit(light.colour[2]), 0.0f, light.value));
    }
    // A light point that is on lights the models even when black: only its radius is tested.
    const std::size_t points = std::min(lightStates.size(), level.animatedLights.size());
    for (std::size_t i = 0; i < points; ++i) {
        const LightPlayState& state = lightStates[i];
        const ColourTarget& light = state.target;
        if (!state.showing || !light.visible || !(light.value > 0.0f))
            continue;
        const AnimatedLight& point = level.animatedLights[i];
        sceneLights.push_back(sceneLight({point.x, point.y, point.z}, unit(light.colour[0]), unit(light.colour[1]),
                                         unit(light.colour[2]), 0.0f, light.value));
    }
    if (heroLight.on)
        sceneLights.push_back(
            sceneLight(heroLight.place, kHeroGlowLevel, kHeroGlowLevel, kHeroGlowLevel, 0.0f, kHeroGlowRadius));
    return sceneLights;
}

void Viewer::updateFlashlight(const Hero& hero, std::span<const Matrix4> boneMatrices)
{
    lampLight.lit = false;
    haloQuads.clear();
    const std::int32_t bone = hero.model.findSideBone(true);
    if (hero.flashlightHandPose(flashlightOn) != kFlashlightPose || bone < 0 ||
        static_cast<std::size_t>(bone) >= boneMatrices.size() || hero.currentHand >= hero.handVariants.size())
        return;
    const Matrix4& hand = boneMatrices[static_cast<std::size_t>(bone)];
    const Vec3& heroPlace = heroState.position;
    const float heading = heroState.heading;
    lampLight.place = plus(turnByHeading(heading, {hand[12], hand[13], hand[14]}), heroPlace);
    const Vec3 axis = turnByHeading(heading, {hand[4], hand[5], hand[6]});
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(length >= kShortestLampAxis))
        return;

    // The aim goes through its two angles, as the lamp is turned by yaw and pitch.
    const float yaw = std::atan2(-axis[0], axis[1]);
    const float pitch = std::asin(std::clamp(axis[2] / length, -1.0f, 1.0f));
    lampLight.direction = {-std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), std::sin(pitch)};
    lampLight.lit = true;

    const ModelVariant& variant = hero.handVariants[hero.currentHand];
    const HandLight& light = variant.handLight;
    const BeamShape shape = flashlightBeamShape(light.beamMode);
    lampLight.range = shape.range;
    lampLight.cone = shape.cone;
    const std::uint32_t beam = light.beamColour;
    lampLight.colour = {unit(static_cast<std::uint8_t>(beam & 0xFFu)), unit(static_cast<std::uint8_t>(beam >> 8 & 0xFFu)),
                        unit(static_cast<std::uint8_t>(beam >> 16 & 0xFFu))};

    if (!light.on || !isWholePicture(light.flare) || variant.model.bones.size() <= kHaloBone || !cameraViewReady)
        return;
    buildEffectAtlas(light, effectDefinitions);
    const Vec3 halo = plus(turnByHeading(heading, placeByMatrix(hand, variant.model.bones[kHaloBone].pivot)), heroPlace);
    addLampHalo(haloQuads, light, cameraView, halo, lampLight.direction, nullptr);
    if (cameraView.hasGlass) {
        Vec3 mirrored{};
        Vec3 mirroredAim{};
        cameraView.applyViewMatrix(halo, mirrored);
        cameraView.rotateByViewMatrix(lampLight.direction, mirroredAim);
        addLampHalo(haloQuads, light, cameraView, mirrored, mirroredAim, &cameraView.glassRect);
    }
}

void Viewer::updateHeroLight(std::span<const Matrix4> boneMatrices)
{
    heroLight.on = lampLight.lit && boneMatrices.size() > kHeroGlowBone;
    if (!heroLight.on)
        return;
    const Matrix4& m = boneMatrices[kHeroGlowBone];
    heroLight.place = plus(turnByHeading(heroState.heading, {m[12], m[13], m[14] + kHeroGlowRaise}), heroState.position);
}

void Viewer::submitSceneEffects()
{
    const bool asInPlay = viewKind == 0;
    setLightLevel(viewKind == 1 ? 1.0f : 0.0f);

    const bool spotOn = lampLight.lit && cameraViewReady && asInPlay && heroIndex < heroes.size();
    Vec3 spotPlace{};
    Vec3 spotAim{0.0f, 1.0f, 0.0f};
    if (spotOn) {
        cameraView.worldToCamera(lampLight.place, spotPlace);
        cameraView.worldDirectionToCamera(lampLight.direction, spotAim);
    }
    const Float3 spotColour = float3(lampLight.colour);
    setSpotLight(spotOn, float3(spotPlace), float3(spotAim), lampLight.range, lampLight.cone, &spotColour);

    // The lamp as the glass shows it: through the view matrix, then into the camera's space.
    const bool glass = cameraViewReady && cameraView.hasGlass;
    Vec3 glassPlace{};
    Vec3 glassAim{0.0f, 1.0f, 0.0f};
    if (glass && spotOn) {
        Vec3 place{};
        Vec3 aim{};
        cameraView.applyViewMatrix(lampLight.place, place);
        cameraView.rotateByViewMatrix(lampLight.direction, aim);
        cameraView.worldToCamera(place, glassPlace);
        cameraView.worldDirectionToCamera(aim, glassAim);
    }
    const auto& rect = cameraView.glassRect;
    setGlass(glass, rect[0], rect[1], rect[2], rect[3], float3(glassPlace), float3(glassAim));

    pointLights.clear();
    if (cameraViewReady && asInPlay) {
        if (flashCountdown > 0) {
            const float g = flashGrey(*this);
            pointLights.push_back(pointLight(cameraView, kOrigin, kFlashRadius, g, g, g));
        }
        const std::size_t points = std::min(lightStates.size(), level.animatedLights.size());
        for (std::size_t i = 0; i < points; ++i) {
            const LightPlayState& state = lightStates[i];
            const ColourTarget& light = state.target;
            const bool black = light.colour[0] == 0 && light.colour[1] == 0 && light.colour[2] == 0;
            if (!state.showing || !light.visible || !light.secondFlag || !(light.value > 0.0f) || black)
                continue;
            const AnimatedLight& point = level.animatedLights[i];
            pointLights.push_back(pointLight(cameraView, {point.x, point.y, point.z}, light.value, unit(light.colour[0]),
                                             unit(light.colour[1]), unit(light.colour[2])));
        }
        for (const LightSource& source : collectLightSources()) {
            const ColourTarget& light = *source.light;
            if (light.secondFlag)
                pointLights.push_back(pointLight(cameraView, source.place, light.value, unit(light.colour[0]),
                                                 unit(light.colour[1]), unit(light.colour[2])));
        }
    }
    setPointLights(pointLights);

    setEffectQuads(spotOn ? std::span<const OverlayQuad>(haloQuads) : std::span<const OverlayQuad>());
    buildEffectAtlas(heldHandLight(), effectDefinitions);
    collectSprites();
    addObjectGlints(sprites);
    setSprites(sprites);
}

void Viewer::buildEffectAtlas(const HandLight& light,
                              std::span<const std::shared_ptr<const EffectDefinition>> spriteSet)
{
    if (!effectAtlasStale && effectAtlasRects.size() == spriteSet.size() && light == effectAtlasSource)
        return;
    if (&light != &effectAtlasSource)
        effectAtlasSource = light;
    effectAtlasStale = false;

    EffectAtlasSources sources;
    sources.light = &effectAtlasSource;
    if (menuModelLoaded && !menuModel.textures.empty())
        sources.menuTexture = &*menuModel.textures.front();
    sources.sprites = spriteSet;
    sources.glint = &blinkTexture;
    std::vector<std::uint32_t> pixels;
    buildEffectAtlasPixels(sources, pixels, effectAtlasRects, glintPlace);
    spriteRects.build(spriteSet, effectAtlasRects);
    handOverEffectAtlas(kEffectAtlasSide, kEffectAtlasSide, std::move(pixels));
}

} // namespace duskward
