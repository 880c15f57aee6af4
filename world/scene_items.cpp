// The frame's draw list on the world's side: the hero's items and their placement, the level's
// objects, the list of models whose textures the renderer holds and where each model's textures
// start in it.
//
// The scene model list is, in this order: the current hero's body; the current hand variant's
// model when the body has a hand bone on its left; the current model variant's model when the body
// has one on its right, followed by the variant's muzzle-flash model and its thrown-weapon model
// when it has them; every model of the level; the received item's model while it is shown. The
// renderer's texture list is the textures of these models one after the other, so a model's
// texture base is the sum of the texture counts of the models before it. The list is short; it is
// walked again for every base rather than kept, and the textures are handed over again only when
// the list itself changes (`Viewer::refreshModelTextures`).
#include "world/scene_items.h"

#include "world/viewer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace duskward {
namespace {

// Level objects speak as 1000 + their index.
constexpr std::int32_t kFirstObjectSpeaker = 1000;
// Objects drawn as models have this flag bit.
constexpr std::uint16_t kObjectDrawnAsModel = 4;
// Behind a close-up shown this long (ms) the hero is no longer drawn.
constexpr float kExamineHidesHeroMs = 2000.0f;

// The body: points placed by the bones, each lit at the bone that moves it.
void appendBodyItem(SceneDrawList& list, const Hero& hero, std::span<const Matrix4> boneMatrices)
{
    const Model& model = hero.model;
    SceneDrawItem& item = list.append();
    item.model = &model;
    model.transformBonePoints(boneMatrices, item.points);
    transformPartVertices(item, model, boneMatrices);
    const std::size_t pointCount = item.points.size();
    item.pointPivots.assign(3 * pointCount, 0.0f);
    const std::size_t boneCount = std::min(model.bones.size(), boneMatrices.size());
    for (std::size_t i = 0; i < boneCount; ++i) {
        const ModelBone& bone = model.bones[i];
        const Matrix4& m = boneMatrices[i];
        const std::size_t end = std::min<std::size_t>(bone.endPoint, pointCount);
        for (std::size_t j = bone.firstPoint; j < end; ++j) {
            item.pointPivots[3 * j] = m[12];
            item.pointPivots[3 * j + 1] = m[13];
            item.pointPivots[3 * j + 2] = m[14];
        }
    }
}

// The bone a variant hangs on; -1 when it does not name one of the matrices.
std::int32_t carryingBone(const Hero& hero, bool leftHand, std::size_t matrixCount)
{
    const std::int32_t bone = hero.model.findSideBone(leftHand);
    return bone >= 0 && static_cast<std::size_t>(bone) < matrixCount ? bone : -1;
}

// A carried model: its points placed by the hand's matrix, lit at the hand.
void appendCarriedItem(SceneDrawList& list, const Model& model, const Matrix4& hand)
{
    SceneDrawItem& item = list.append();
    item.model = &model;
    model.transformPoints(hand, item.points);
    composePartMatrix(item, model, hand);
    if (item.points.empty())
        return;
    item.pointPivots.resize(3 * item.points.size());
    for (std::size_t j = 0; j < item.points.size(); ++j) {
        item.pointPivots[3 * j] = hand[12];
        item.pointPivots[3 * j + 1] = hand[13];
        item.pointPivots[3 * j + 2] = hand[14];
    }
}

// Calls `visit` with each model of the scene model list, in its order, until it answers true.
template <typename Visit>
void visitSceneModels(const Viewer& viewer, Visit&& visit)
{
    if (viewer.heroIndex < viewer.heroes.size()) {
        const Hero& hero = viewer.heroes[viewer.heroIndex];
        if (visit(hero.model))
            return;
        if (hero.currentHand < hero.handVariants.size() && hero.model.findSideBone(true) >= 0 &&
            visit(hero.handVariants[hero.currentHand].model))
            return;
        if (hero.currentVariant < hero.modelVariants.size() && hero.model.findSideBone(false) >= 0) {
            const ModelVariant& variant = hero.modelVariants[hero.currentVariant];
            if (visit(variant.model))
                return;
            if (variant.hasSlotModel && visit(variant.slotModel))
                return;
            if (variant.hasSecondModel && visit(variant.secondModel))
                return;
        }
    }
    for (const Model& model : viewer.levelModels)
        if (visit(model))
            return;
    const ModelSlot& received = viewer.modelSlots[kReceivedItemSlot];
    if (viewer.receivedItemShown && received.loaded)
        visit(received.model);
}

} // namespace

ModelLook lookOfPart(const PartTarget& target)
{
    ModelLook look;
    look.shown = target.seen ? 1 : 0;
    look.blended = target.blended ? 1 : 0;
    look.mode = target.blendMode;
    look.flat = target.flat ? 1 : 0;
    look.red = target.colour[0];
    look.green = target.colour[1];
    look.blue = target.colour[2];
    return look;
}

void poseModel(const Model& model, const AnimationState* state, std::vector<Matrix4>& boneMatrices)
{
    if (state != nullptr && !state->pose.translations.empty()) {
        model.computeBoneMatrices(state->pose, boneMatrices);
        return;
    }
    const std::size_t count = std::min<std::size_t>(model.animations.size(), std::numeric_limits<std::int32_t>::max());
    model.poseMatrices(static_cast<std::int32_t>(count), 0.0f, boneMatrices);
}

void poseItem(SceneDrawItem& item, const Model& model, std::span<const Matrix4> boneMatrices)
{
    item.model = &model;
    model.transformBonePoints(boneMatrices, item.points);
    transformPartVertices(item, model, boneMatrices);
    item.pointPivots.clear();
}

Matrix3 headingRotation(float heading)
{
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    return {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
}

std::size_t buildPosedParts(SceneDrawList& list, const Hero& hero, std::span<const Matrix4> boneMatrices,
                            bool showMuzzleFlash)
{
    const std::size_t first = list.count;
    appendBodyItem(list, hero, boneMatrices);

    if (hero.currentHand < hero.handVariants.size()) {
        const std::int32_t bone = carryingBone(hero, true, boneMatrices.size());
        if (bone >= 0)
            appendCarriedItem(list, hero.handVariants[hero.currentHand].model,
                              boneMatrices[static_cast<std::size_t>(bone)]);
    }
    if (hero.currentVariant < hero.modelVariants.size()) {
        const std::int32_t bone = carryingBone(hero, false, boneMatrices.size());
        if (bone >= 0) {
            const ModelVariant& variant = hero.modelVariants[hero.currentVariant];
            const Matrix4& hand = boneMatrices[static_cast<std::size_t>(bone)];
            appendCarriedItem(list, variant.model, hand);
            if (showMuzzleFlash && variant.hasSlotModel) {
                // The flash glows: it draws additively and casts no shadow (it has no vertices).
                SceneDrawItem& flash = list.append();
                flash.model = &variant.slotModel;
                variant.slotModel.transformPoints(hand, flash.points);
                flash.vertices.clear();
                flash.additiveAllowed = 1;
            }
        }
    }
    return list.count - first;
}

void Viewer::placeHeroItems(SceneDrawList& list, std::size_t first)
{
    const Matrix3 rotation = headingRotation(heroState.heading);
    for (std::size_t i = first; i < list.count; ++i) {
        SceneDrawItem& item = list.items[i];
        item.rotation = rotation;
        item.translation = heroState.position;
        item.castsShadow = 1;
        item.floorHeight = heroState.position[2];
        item.textureBase = modelTextureBase(modelOfMouthRig(item.model));
    }
}

bool Viewer::closeUpHidesHero() const
{
    return examinedObject >= 0 && !examineClosing && examineTimer >= kExamineHidesHeroMs;
}

void Viewer::collectHeroItems(SceneDrawList& list)
{
    const Hero& hero = heroes[heroIndex];
    const std::size_t first = list.count;
    if (buildPosedParts(list, hero, heroBoneMatrices, fireLightCountdown > 0) > 0)
        applyLipSync(hero.model, heroBoneMatrices, list.items[first], 0);
    if (closeUpHidesHero())
        list.truncate(first);
    placeHeroItems(list, first);
}

void Viewer::collectObjectItems(SceneDrawList& list)
{
    if (!levelLoaded)
        return;
    for (std::size_t i = 0; i < level.objects.size(); ++i) {
        const LevelObject& object = level.objects[i];
        if (!object.shown || (object.flags & kObjectDrawnAsModel) == 0 || object.model < 0 ||
            static_cast<std::size_t>(object.model) >= levelModels.size())
            continue;
        // An object no animation has touched has the look of a new item: shown.
        const ModelLook look = i < objectEffects.size() ? lookOfPart(objectEffects[i].look) : ModelLook{};
        if (look.shown == 0)
            continue;
        const Model& model = levelModels[static_cast<std::size_t>(object.model)];
        poseModel(model, &object.animation, sceneBoneMatrices);
        SceneDrawItem& item = list.append();
        poseItem(item, model, sceneBoneMatrices);
        item.rotation = rotationFromAngles(object.angles[0], object.angles[1], object.angles[2]);
        item.translation = object.position;
        item.castsShadow = 1;
        item.floorHeight = object.position[2];
        item.look = look;
        applyLipSync(model, sceneBoneMatrices, item,
                     kFirstObjectSpeaker + static_cast<std::int32_t>(std::min<std::size_t>(
                                               i, std::numeric_limits<std::int32_t>::max() - kFirstObjectSpeaker)));
        item.textureBase = modelTextureBase(modelOfMouthRig(item.model));
    }
}

std::vector<const Model*> Viewer::collectSceneModels() const
{
    std::vector<const Model*> models;
    collectSceneModels(models);
    return models;
}

void Viewer::collectSceneModels(std::vector<const Model*>& out) const
{
    out.clear();
    visitSceneModels(*this, [&out](const Model& model) {
        out.push_back(&model);
        return false;
    });
}

std::int32_t Viewer::modelTextureBase(const Model* model) const
{
    std::uint64_t base = 0;
    bool found = false;
    visitSceneModels(*this, [&](const Model& listed) {
        if (&listed == model) {
            found = true;
            return true;
        }
        base += listed.textures.size();
        return false;
    });
    if (!found)
        return 0;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(base, std::numeric_limits<std::int32_t>::max()));
}

void Viewer::refreshModelTextures()
{
    collectSceneModels(sceneModelScratch);
    if (sceneModelScratch != uploadedModels)
        uploadModelTextures();
}

void Viewer::uploadModelTextures()
{
    collectSceneModels(uploadedModels);
    std::vector<ModelTexture> textures;
    for (const Model* model : uploadedModels)
        appendModelTextures(*model, textures);
    setModelTextures(textures);
}

} // namespace duskward
