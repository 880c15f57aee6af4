// The frame's draw list beyond the hero and the level's objects: the level's creatures and their
// death effects, its scene characters, the weapons the hero threw, the beams of a weapon that
// reaches several creatures at once, the object the hero examines and the item he has just
// received; and the weapon's point, where shots, beams and thrown weapons start.
//
// Every collector appends to the frame's list, posing into the `Viewer`'s `sceneBoneMatrices`,
// and allocates nothing once the list and the matrices have held the largest frame. Indices read
// from the level (models, states) and the `Viewer`'s own (variants, bones, slots) are tested; an
// entity whose index names nothing is left out.
//
// Glowing things (thrown weapons, beams, the death effect) are points only: they cast no shadow
// and draw their additive parts additively. The received item is drawn in front of the camera,
// lit from the eye, and casts no shadow either.
#include "world/scene_items.h"

#include "world/animation_movement.h"
#include "world/viewer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

// A scene character in this state is hidden.
constexpr std::int32_t kSceneCharacterHidden = 5;
// Scene characters speak as 1 + their index.
constexpr std::int32_t kFirstSceneCharacter = 1;
// A thrown weapon slower than this (units per ms) lies with its model's y axis along world y.
constexpr float kAtRestSpeed = 1.0e-6f;
// A direction closer than this to the vertical turns about world x instead.
constexpr float kVerticalSide = 1.0e-4f;
// A beam's model reaches this far along its z axis; it is stretched to reach its target, and a
// target within kBeamNearest of the weapon's point gets none.
constexpr float kBeamModelLength = 200.0f;
constexpr float kBeamNearest = 1.0f;
// The examined object's animation advances this much in every drawn frame, however long.
constexpr float kExamineStepMs = 16.0f;
// The examination ends this long after it began to close.
constexpr float kExamineClosesMs = 2000.0f;
// The received item flies in from three times its distance over kReceivedFlyMs and turns by
// kReceivedTurnPerMs; it is lit from the camera at 128/255.
constexpr float kReceivedFlyMs = 500.0f;
constexpr float kReceivedTurnPerMs = std::numbers::pi_v<float> / 3.0f / 1000.0f;
constexpr float kReceivedFullTurnMs = 6000.0f;
constexpr float kReceivedLighting = 128.0f / 255.0f;
// Its distance is its radius times the focal length over this.
constexpr float kReceivedDistanceScale = 128.0f;

const Model* levelModelOf(const std::vector<Model>& models, std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < models.size() ? &models[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

// Speakers of voice lines are 32-bit: an index too large for one keeps the largest.
std::int32_t speakerOf(std::int32_t first, std::size_t index)
{
    const auto room = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - first);
    return first + static_cast<std::int32_t>(std::min(index, room));
}

// A creature is posed by its animation state; one that holds no pose yet plays its first
// animation by the clock, so that it still moves. A first animation of length 0 leaves it at rest.
void poseCreature(const Model& model, const AnimationState& state, std::uint64_t now, std::vector<Matrix4>& out)
{
    if (state.pose.translations.empty() && !model.animations.empty() && model.animations.front().length != 0) {
        model.poseMatrices(0, static_cast<float>(now % model.animations.front().length), out);
        return;
    }
    poseModel(model, &state, out);
}

// An entity standing on the floor at `place`, turned by `heading`: it casts its shadow there.
void standAt(SceneDrawItem& item, float heading, const Vec3& place)
{
    item.rotation = headingRotation(heading);
    item.translation = place;
    item.castsShadow = 1;
    item.floorHeight = place[2];
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The horizontal unit vector at a right angle to the unit vector `d`, turning it about the
// vertical (d.y, -d.x, 0); world x for a vertical `d`.
Vec3 sideOf(const Vec3& d)
{
    const float l = std::hypot(d[1], -d[0]);
    if (!(l >= kVerticalSide))
        return {1.0f, 0.0f, 0.0f};
    return {d[1] / l, -d[0] / l, 0.0f};
}

// The row-major matrix whose columns are a, b and c.
Matrix3 fromColumns(const Vec3& a, const Vec3& b, const Vec3& c)
{
    return {a[0], b[0], c[0], a[1], b[1], c[1], a[2], b[2], c[2]};
}

bool isFinite(const Vec3& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float distanceSquared(const Vec3& a, const Vec3& b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The middle of the bounding box of the model's points and the largest distance of a point from
// it, at least 1. The model has points.
void boundingSphere(const Model& model, Vec3& centre, float& radius)
{
    Vec3 low = model.points.front().position;
    Vec3 high = low;
    for (const ModelPoint& point : model.points)
        for (std::size_t k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], point.position[k]);
            high[k] = std::max(high[k], point.position[k]);
        }
    for (std::size_t k = 0; k < 3; ++k)
        centre[k] = (low[k] + high[k]) / 2.0f;
    float farthest = 1.0f;
    for (const ModelPoint& point : model.points)
        farthest = std::max(farthest, distanceSquared(point.position, centre));
    radius = std::sqrt(farthest);
}

// A thrown weapon's model turned so that its y axis runs along its flight: the columns are the
// side, the direction and their cross product. A weapon at rest, or one whose velocity is not a
// number, lies along world y.
Matrix3 yAxisAlong(const Vec3& velocity)
{
    Vec3 d{0.0f, 1.0f, 0.0f};
    const float speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
    if (isFinite(velocity) && std::isfinite(speed) && speed >= kAtRestSpeed)
        d = {velocity[0] / speed, velocity[1] / speed, velocity[2] / speed};
    const Vec3 side = sideOf(d);
    return fromColumns(side, d, cross(side, d));
}

// A beam's model turned so that its z axis points from `from` at `target`, stretched so that its
// length reaches it; false for a target within kBeamNearest or not a number.
bool beamRotation(const Vec3& from, const Vec3& target, Matrix3& out)
{
    Vec3 d{target[0] - from[0], target[1] - from[1], target[2] - from[2]};
    const float e = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(e > kBeamNearest) || !std::isfinite(e))
        return false;
    for (float& c : d)
        c /= e;
    const Vec3 side = sideOf(d);
    const float stretch = e / kBeamModelLength;
    out = fromColumns(side, cross(d, side), {d[0] * stretch, d[1] * stretch, d[2] * stretch});
    return true;
}

} // namespace

void Viewer::collectActorItems(SceneDrawList& list)
{
    if (!levelLoaded)
        return;
    const std::uint64_t now = clock != nullptr ? clock() : 0;
    for (std::size_t i = 0; i < level.actors.size(); ++i) {
        const LevelActor& actor = level.actors[i];
        const Model* model = actor.active ? levelModelOf(levelModels, actor.number) : nullptr;
        if (model == nullptr)
            continue;
        // A creature no animation has touched has the look of a new item: shown.
        const ModelLook look = i < actorEffects.size() ? lookOfPart(actorEffects[i].part.target) : ModelLook{};
        if (look.shown == 0)
            continue;
        poseCreature(*model, actor.anim, now, sceneBoneMatrices);
        SceneDrawItem& item = list.append();
        poseItem(item, *model, sceneBoneMatrices);
        standAt(item, actor.anim.heading, actor.anim.position);
        item.look = look;
        item.textureBase = modelTextureBase(model);
    }

    // Where creatures died, level model 5 plays its first animation once; it glows and casts no
    // shadow. Levels with five models or fewer have none.
    const Model* shape = levelModelOf(levelModels, static_cast<std::int32_t>(kDeathEffectModel));
    if (shape == nullptr)
        return;
    for (const ActorEffects& record : actorEffects) {
        const DeathEffect& death = record.death;
        const ModelLook look = lookOfPart(death.part.target);
        if (!death.running || look.shown == 0)
            continue;
        shape->poseMatrices(0, death.elapsedMs, sceneBoneMatrices);
        SceneDrawItem& item = list.append();
        item.model = shape;
        shape->transformBonePoints(sceneBoneMatrices, item.points);
        item.vertices.clear();
        item.rotation = headingRotation(death.heading);
        item.translation = death.place;
        item.look = look;
        item.textureBase = modelTextureBase(shape);
    }
}

void Viewer::collectSceneCharacterItems(SceneDrawList& list)
{
    if (!levelLoaded)
        return;
    for (std::size_t i = 0; i < level.sceneCharacters.size(); ++i) {
        const SceneCharacter& character = level.sceneCharacters[i];
        const Model* model = levelModelOf(levelModels, character.model);
        if (character.state == kSceneCharacterHidden || model == nullptr)
            continue;
        poseModel(*model, &character.anim, sceneBoneMatrices);
        SceneDrawItem& item = list.append();
        poseItem(item, *model, sceneBoneMatrices);
        standAt(item, character.anim.heading, character.anim.position);
        applyLipSync(*model, sceneBoneMatrices, item, speakerOf(kFirstSceneCharacter, i));
        item.textureBase = modelTextureBase(modelOfMouthRig(item.model));
    }
}

void Viewer::collectAnimatedPartItems(SceneDrawList& list)
{
    for (const ThrownWeapon& weapon : thrownWeapons) {
        if ((weapon.state != kThrownFlying && weapon.state != kThrownLanded) || weapon.variant == nullptr ||
            !weapon.variant->hasSecondModel)
            continue;
        const Model& model = weapon.variant->secondModel;
        poseModel(model, nullptr, sceneBoneMatrices);
        SceneDrawItem& item = list.append();
        item.model = &model;
        model.transformBonePoints(sceneBoneMatrices, item.points);
        item.vertices.clear();
        item.rotation = yAxisAlong(weapon.velocity);
        item.translation = weapon.place;
        item.additiveAllowed = 1;
        item.textureBase = modelTextureBase(&model);
    }
}

void Viewer::collectWeaponEffectItems(SceneDrawList& list)
{
    const std::vector<Vec3>& targets = fireState.shotTargets;
    if (targets.empty() || heroIndex >= heroes.size())
        return;
    const Hero& hero = heroes[heroIndex];
    if (hero.currentVariant >= hero.modelVariants.size() || !hero.modelVariants[hero.currentVariant].hasSlotModel)
        return;
    const Model& model = hero.modelVariants[hero.currentVariant].slotModel;

    // The beam's first animation runs on the fire's clock.
    float time = 0.0f;
    if (!model.animations.empty()) {
        const std::uint64_t length = std::max<std::uint64_t>(model.animations.front().length, 1);
        time = static_cast<float>(static_cast<std::uint64_t>(std::max<std::int64_t>(weaponFireState.fireMs, 0)) %
                                  length);
    }
    model.poseMatrices(0, time, sceneBoneMatrices);
    const std::int32_t textureBase = modelTextureBase(&model);
    for (const Vec3& target : targets) {
        Matrix3 rotation{};
        if (!beamRotation(weaponPoint, target, rotation))
            continue;
        SceneDrawItem& item = list.append();
        item.model = &model;
        model.transformBonePoints(sceneBoneMatrices, item.points);
        item.vertices.clear();
        item.rotation = rotation;
        item.translation = weaponPoint;
        item.additiveAllowed = 1;
        item.textureBase = textureBase;
    }
}

void Viewer::collectExaminedObjectItems(SceneDrawList& list)
{
    if (examinedObject < 0 || static_cast<std::size_t>(examinedObject) >= level.objects.size())
        return;
    const Model* model = levelModelOf(levelModels, level.objects[static_cast<std::size_t>(examinedObject)].model);
    if (model == nullptr)
        return;
    if (examineClosing && examineTimer >= kExamineClosesMs) {
        examinedObject = -1;
        return;
    }

    // The object turns in the hero's hands: its animation plays in place, by one fixed step a
    // frame; a script's animation of the hero plays on it when its model has that animation.
    examinedPose.position = {};
    examinedPose.heading = 0.0f;
    std::int32_t animation = scriptAnimation >= 0 ? model->animationIndex(scriptAnimation) : -1;
    if (animation < 0 && !model->animations.empty())
        animation = std::max(examinedPose.animation, 0);
    if (animation >= 0)
        advance(examinedPose, *model, animation, kExamineStepMs, 0.0f, nullptr, false);

    poseModel(*model, &examinedPose, sceneBoneMatrices);
    SceneDrawItem& item = list.append();
    poseItem(item, *model, sceneBoneMatrices);
    standAt(item, heroState.heading, heroState.position);
    item.textureBase = modelTextureBase(model);
}

void Viewer::collectCloseUpItem(SceneDrawList& list)
{
    const ModelSlot& slot = modelSlots[kReceivedItemSlot];
    // A model without points has no box to centre on: nothing is shown.
    if (!receivedItemShown || !slot.loaded || !cameraViewReady || slot.model.points.empty())
        return;
    const Model& model = slot.model;
    Vec3 centre{};
    float radius = 1.0f;
    boundingSphere(model, centre, radius);

    const float time = std::isfinite(receivedItemTimer) ? std::max(receivedItemTimer, 0.0f) : 0.0f;
    const float f = std::min(time / kReceivedFlyMs, 1.0f);
    const float distance = (3.0f - 2.0f * f * (2.0f - f)) * radius * cameraView.focalLength / kReceivedDistanceScale;
    const float a = std::fmod(time, kReceivedFullTurnMs) * kReceivedTurnPerMs;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // The model's y axis points up on the screen; it turns about it. Then into the world.
    const Matrix3 turn{c, 0.0f, s, s, 0.0f, -c, 0.0f, 1.0f, 0.0f};
    const std::array<float, 9>& m = cameraView.rotation;

    SceneDrawItem& item = list.append();
    item.model = &model;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t k = 0; k < 3; ++k)
            item.rotation[3 * r + k] =
                m[3 * r] * turn[k] + m[3 * r + 1] * turn[3 + k] + m[3 * r + 2] * turn[6 + k];
    item.points.assign(model.points.begin(), model.points.end());
    item.vertices.clear();
    for (ModelPoint& point : item.points)
        for (std::size_t k = 0; k < 3; ++k)
            point.position[k] -= centre[k];
    cameraView.cameraToWorld({0.0f, distance, 0.0f}, item.translation);
    item.lighting = kReceivedLighting;
    item.textureBase = modelTextureBase(&model);
}

void Viewer::updateHeroPartPoint(const Hero& hero, std::span<const Matrix4> boneMatrices)
{
    if (hero.currentVariant >= hero.modelVariants.size())
        return;
    const std::int32_t bone = hero.model.findSideBone(false);
    if (bone < 0 || static_cast<std::size_t>(bone) >= boneMatrices.size())
        return;
    const ModelVariant& variant = hero.modelVariants[hero.currentVariant];
    const Model& source = variant.hasSlotModel ? variant.slotModel : variant.model;
    if (source.points.empty())
        return;
    const Matrix4& m = boneMatrices[static_cast<std::size_t>(bone)];

    // The muzzle's model marks the muzzle all over: its middle. Without one, the weapon's point
    // farthest from the hand is its muzzle.
    Vec3 point{};
    if (variant.hasSlotModel) {
        std::array<double, 3> sum{};
        for (const ModelPoint& p : source.points) {
            const Vec3 placed = placeByMatrix(m, p.position);
            for (std::size_t k = 0; k < 3; ++k)
                sum[k] += placed[k];
        }
        for (std::size_t k = 0; k < 3; ++k)
            point[k] = static_cast<float>(sum[k] / static_cast<double>(source.points.size()));
    } else {
        const Vec3 hand{m[12], m[13], m[14]};
        float farthest = -1.0f;
        for (const ModelPoint& p : source.points) {
            const Vec3 placed = placeByMatrix(m, p.position);
            const float d = distanceSquared(placed, hand);
            if (d > farthest) {
                farthest = d;
                point = placed;
            }
        }
    }
    const Matrix3 turn = headingRotation(heroState.heading);
    for (std::size_t r = 0; r < 3; ++r)
        weaponPoint[r] = turn[3 * r] * point[0] + turn[3 * r + 1] * point[1] + turn[3 * r + 2] * point[2] +
                         heroState.position[r];
}

} // namespace duskward
