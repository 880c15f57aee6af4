// The frame's draw list on the world's side: the hero's items, their placement, the level's
// objects, the scene model list with its texture bases and the texture uploads.
#include "world/scene_items.h"

#include "render/renderer_state.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

// A square picture of `side` pixels of one colour.
SharedImage picture(std::int32_t width, std::int32_t height, std::uint32_t colour = 0xFF336699u)
{
    // Width and height are taken separately, so the same helper also makes the oblong 4 x 2 and
    // the empty 0 x 0 pictures of the upload test. The pixel count is worked out in size_t and
    // agrees with the stated size, unlike the two pictures that test builds by hand.
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
    return SharedImage(std::move(image));
}

// A model of `points` points on one root bone, one triangle part on texture 0, a shadow mesh of
// one triangle and `textures` textures of 2 x 2.
Model smallModel(std::size_t points, std::size_t textures, float x = 0.0f)
{
    // Callers must pass at least 3 points, because the part's triangle names points 0, 1 and 2
    // whatever the count is. The shadow mesh has 3 vertices of its own and does not grow with the
    // points, so a posed copy holds 3 x 3 = 9 floats for each of these models.
    Model model;
    ModelBone root;
    root.firstPoint = 0;
    // The range is half open: for 4 points the root moves points 0 to 3, and endPoint is 4.
    root.endPoint = static_cast<std::uint32_t>(points);
    model.bones.push_back(root);
    for (std::size_t i = 0; i < points; ++i) {
        ModelPoint p;
        // Points step along x from the given start while z alternates between 0 and 1; with x =
        // 50, point 3 lies at (53, 0, 1). With the default start point 0 is the origin, so once
        // posed by a pure translation it shows the bone's own place.
        p.position = {x + static_cast<float>(i), 0.0f, static_cast<float>(i % 2)};
        p.normal = {0, 0, 1};
        model.points.push_back(p);
    }
    MeshPart part;
    part.texture = 0;
    part.indices = {0, 1, 2};
    model.parts.push_back(part);
    model.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    model.vertexRanges = {{0, 3}};
    model.faces = {{0, 1, 2}};
    // The single triangle shares no edge with another, so its three neighbour entries are -1.
    model.faceNeighbours = {{-1, -1, -1}};
    for (std::size_t t = 0; t < textures; ++t)
        model.textures.push_back(picture(2, 2));
    return model;
}

// The hero's body: a root of 4 points and, without points, a left hand (pivot x -10, bone 1) and a
// right hand (pivot x 10, bone 2).
Model heroBody()
{
    // The root takes all 4 points, which leaves the two hands without a point range of their own.
    // That matters: a bone counts as a hand by the sign of its pivot's x and by moving no points,
    // as the scene model list test shows by changing both.
    Model model = smallModel(4, 1);
    ModelBone left;
    left.parent = 0;
    left.pivot = {-10, 0, 50};
    ModelBone right;
    right.parent = 0;
    right.pivot = {10, 0, 50};
    // The push order fixes the bone numbers that kLeftHand and kRightHand name and that the
    // matrices are matched to.
    model.bones.push_back(left);
    model.bones.push_back(right);
    return model;
}

// Index of the left hand in heroBody, after the root at 0; it must follow that function's push
// order.
constexpr std::size_t kLeftHand = 1;
constexpr std::size_t kRightHand = 2;

// Fills just the name and the main model. testHero adds the slot model and the second model, with
// their flags, to the weapon itself.
ModelVariant variant(const std::string& name, std::size_t points, std::size_t textures)
{
    ModelVariant v;
    v.name = name;
    v.model = smallModel(points, textures);
    return v;
}

// The texture counts are body 1, hand 2, weapon 3, slot model 1 and second model 4, so the running
// sums 0, 1, 3, 6 and 7 all differ and a texture base tells which model it belongs to. The indices
// of the current hand and weapon are not set here; tests that leave them alone expect the first
// entry of each list.
Hero testHero()
{
    Hero hero;
    hero.name = "Harrowell";
    hero.modelName = "Harrowell01";
    hero.model = heroBody();
    hero.handVariants.push_back(variant("lefthand/harrowell/hand0", 3, 2));
    ModelVariant weapon = variant("weapon/harrowell/weapon3", 5, 3);
    weapon.slotModel = smallModel(3, 1);
    weapon.hasSlotModel = true;
    weapon.secondModel = smallModel(3, 4);
    weapon.hasSecondModel = true;
    hero.modelVariants.push_back(weapon);
    return hero;
}

// Bone matrices that place each bone somewhere of its own.
std::vector<Matrix4> boneMatrices(std::size_t count)
{
    // The matrices keep an identity rotation and carry the place in elements 12 to 14: bone 0 is
    // at (100, 7, 0), bone 1 at (200, 7, 3) and bone 2 at (300, 7, 6). Asking for fewer matrices
    // than the hero has bones leaves the later bones without one.
    std::vector<Matrix4> matrices(count, kIdentityMatrix);
    for (std::size_t i = 0; i < count; ++i) {
        matrices[i][12] = 100.0f * static_cast<float>(i + 1);
        matrices[i][13] = 7.0f;
        matrices[i][14] = 3.0f * static_cast<float>(i);
    }
    return matrices;
}

// Gives each test a viewer with one hero, selected, and a fresh renderer state. The renderer state
// is reached through a function and outlives the fixture, so it is reset both before and after a
// test; otherwise uploaded textures and dirty flags would leak into the next one.
class SceneItems : public ::testing::Test {
protected:
    SceneItems()
    {
        rendererState() = RendererState{};
        viewer->heroes.push_back(testHero());
        viewer->heroIndex = 0;
    }
    ~SceneItems() override { rendererState() = RendererState{}; }

    // Refers into the viewer's hero list, so the reference must not be used after that list is
    // cleared or grows.
    Hero& hero() { return viewer->heroes[0]; }

    // The initialiser here runs before the constructor's body, which already uses the viewer.
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
};

// Each case changes one condition of a hero that would otherwise give four items. The models hang
// on bones, so a missing matrix takes away what depends on it: with 2 matrices bone 2 has none,
// and the weapon and its flash go while the hand on bone 1 stays.
TEST_F(SceneItems, TheHeroListHoldsTheBodyTheCarriedModelsAndTheFlashWhenItShows)
{
    struct Case {
        const char* what;
        bool flash;
        bool slotModel;
        std::uint64_t hand;
        std::uint64_t weapon;
        std::size_t matrices;
        std::vector<std::size_t> items; // which models, by the numbers below
    };
    // 0 the body, 1 the hand, 2 the weapon, 3 its muzzle flash.
    const Case cases[] = {
        {"all, flash showing", true, true, 0, 0, 3, {0, 1, 2, 3}},
        {"no flash showing", false, true, 0, 0, 3, {0, 1, 2}},
        {"no flash model", true, false, 0, 0, 3, {0, 1, 2}},
        {"hand index outside its list", true, true, 5, 0, 3, {0, 2, 3}},
        {"weapon index outside its list", true, true, 0, 9, 3, {0, 1}},
        {"right hand bone past the matrices", true, true, 0, 0, 2, {0, 1}},
        {"both hand bones past the matrices", true, true, 0, 0, 1, {0}},
    };
    for (const Case& c : cases) {
        Hero h = testHero();
        h.modelVariants[0].hasSlotModel = c.slotModel;
        h.currentHand = c.hand;
        h.currentVariant = c.weapon;
        // The addresses are taken from this case's own hero, since the list refers to models by
        // pointer and identity shows which one was added. They hold as long as the hero's variant
        // lists are not changed.
        const Model* models[] = {&h.model, &h.handVariants[0].model, &h.modelVariants[0].model,
                                 &h.modelVariants[0].slotModel};
        const std::vector<Matrix4> bones = boneMatrices(c.matrices);
        SceneDrawList list;
        const std::size_t added = buildPosedParts(list, h, bones, c.flash);
        // The list starts empty, so the number returned and the list's count must agree. Both stop
        // the test on failure because the loop below indexes the list by the expected count.
        ASSERT_EQ(added, c.items.size()) << c.what;
        ASSERT_EQ(list.count, c.items.size()) << c.what;
        for (std::size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(list.items[i].model, models[c.items[i]]) << c.what << " item " << i;
        if (!c.flash || !c.slotModel) {
            EXPECT_LE(list.count, 3u) << c.what;
        }
    }
}

TEST_F(SceneItems, HeroBodyPointsAreLitAtTheBonesThatMoveThem)
{
    Hero h = testHero();
    // Bone 0 moves points 0 and 1 only; bone 1 claims points 2 to 9 (past the model's 4 points).
    h.model.bones[0].endPoint = 2;
    // The range 2 to 10 runs past the end of the points, so it must be cut to points 2 and 3; the
    // pivot list below still has 4 x 3 = 12 floats.
    h.model.bones[1].firstPoint = 2;
    h.model.bones[1].endPoint = 10;
    h.model.bones[2].pivot = {10, 0, 50};
    const std::vector<Matrix4> bones = boneMatrices(3);
    SceneDrawList list;
    buildPosedParts(list, h, bones, false);
    const SceneDrawItem& body = list.items[0];
    // Three floats a point: points 0 and 1 take the place of bone 0, points 2 and 3 that of bone
    // 1.
    EXPECT_EQ(body.pointPivots, (std::vector<float>{100, 7, 0, 100, 7, 0, 200, 7, 3, 200, 7, 3}));
    // One place for each of the three bones, including bone 2, which moves no point.
    EXPECT_EQ(body.bonePositions, (std::vector<float>{100, 7, 0, 200, 7, 3, 300, 7, 6}));
    EXPECT_EQ(body.vertices.size(), 9u) << "the shadow mesh, posed";
    ASSERT_EQ(body.points.size(), 4u);
    EXPECT_FLOAT_EQ(body.points[0].position[0], 100.0f) << "placed by bone 0 about its pivot";
}

// A carried model has a root bone of its own, but it is posed through the hero's hand matrix. Its
// points, its pivots and its bone place therefore come out at the hand and not at the model's
// origin.
TEST_F(SceneItems, CarriedModelsHangOnTheHandBonesAndTheFlashOnlyDraws)
{
    const Hero& h = hero();
    const std::vector<Matrix4> bones = boneMatrices(3);
    SceneDrawList list;
    ASSERT_EQ(buildPosedParts(list, h, bones, true), 4u);
    const SceneDrawItem& hand = list.items[1];
    const SceneDrawItem& weapon = list.items[2];
    const SceneDrawItem& flash = list.items[3];
    // The hand on bone 1 (pivot x -10), the weapon on bone 2 (pivot x 10).
    EXPECT_FLOAT_EQ(hand.points[0].position[0], 200.0f);
    EXPECT_FLOAT_EQ(weapon.points[0].position[0], 300.0f);
    // All the weapon's points belong to its single root bone, so each pivot is the place of hero
    // bone 2, (300, 7, 6); x and z are compared.
    for (std::size_t j = 0; j < weapon.points.size(); ++j) {
        EXPECT_EQ(weapon.pointPivots[3 * j], 300.0f);
        EXPECT_EQ(weapon.pointPivots[3 * j + 2], 6.0f);
    }
    EXPECT_EQ(weapon.pointPivots.size(), 3 * weapon.points.size());
    EXPECT_EQ(weapon.bonePositions.size(), 3u) << "one bone of the carried model";
    EXPECT_FALSE(weapon.vertices.empty());
    EXPECT_EQ(weapon.additiveAllowed, 0);
    EXPECT_EQ(flash.additiveAllowed, 1);
    EXPECT_TRUE(flash.vertices.empty()) << "the flash casts no shadow";
    EXPECT_TRUE(flash.pointPivots.empty());
    // The flash hangs on the same right hand bone as the weapon, so its first point lands at the
    // same x.
    EXPECT_FLOAT_EQ(flash.points[0].position[0], 300.0f);
}

TEST_F(SceneItems, HeroItemsArePlacedAtTheHeroWithTheirTextureBases)
{
    viewer->heroState.position = {10, 20, 30};
    viewer->heroState.heading = 0.5f;
    // A countdown above zero makes the flash show, which gives the fourth item.
    viewer->fireLightCountdown = 70;
    viewer->heroBoneMatrices = boneMatrices(3);
    SceneDrawList list;
    viewer->collectHeroItems(list);
    ASSERT_EQ(list.count, 4u);
    const float c = std::cos(0.5f);
    const float s = std::sin(0.5f);
    // Texture bases: the body 1 texture, the hand 2, the weapon 3, then the flash.
    const std::int32_t bases[] = {0, 1, 3, 6};
    // Each base is the previous one plus the previous model's texture count: 0, 0 + 1 = 1, 1 + 2 =
    // 3, 3 + 3 = 6.
    for (std::size_t i = 0; i < list.count; ++i) {
        const SceneDrawItem& item = list.items[i];
        // The heading turns the hero about z. The comparison is exact, so the placement has to use
        // the same float sine and cosine.
        EXPECT_EQ(item.rotation, (Matrix3{c, -s, 0, s, c, 0, 0, 0, 1})) << i;
        EXPECT_EQ(item.translation, (Vec3{10, 20, 30})) << i;
        EXPECT_EQ(item.castsShadow, 1) << i;
        EXPECT_EQ(item.floorHeight, 30.0f) << i;
        EXPECT_EQ(item.textureBase, bases[i]) << i;
    }
}

// Hiding needs three things together: an object index that is not -1, a close-up that is not
// closing, and a timer of at least 2000. The limit itself counts: 1999 still draws the hero and
// 2000 does not.
TEST_F(SceneItems, TheHeroIsNotDrawnBehindACloseUpShownForTwoSeconds)
{
    struct Case {
        std::int32_t object;
        bool closing;
        float time;
        std::size_t items;
    };
    const Case cases[] = {
        {-1, false, 5000, 4}, {0, false, 1999, 4}, {0, false, 2000, 0}, {0, true, 2000, 4}, {3, false, 2500, 0},
    };
    viewer->heroBoneMatrices = boneMatrices(3);
    viewer->fireLightCountdown = 1;
    for (const Case& c : cases) {
        viewer->examinedObject = c.object;
        viewer->examineClosing = c.closing;
        viewer->examineTimer = c.time;
        SceneDrawList list;
        // With this item in the list the expected count is 1 + 4 = 5 or 1 + 0 = 1, so hiding the
        // hero must not clear what is already there.
        list.append(); // an item before the hero's stays
        viewer->collectHeroItems(list);
        EXPECT_EQ(list.count, 1 + c.items) << c.object << " " << c.closing << " " << c.time;
    }
}

// A level of two models, loaded, with the given objects.
void loadLevel(Viewer& viewer, const std::vector<LevelObject>& objects)
{
    // Sets the level's fields directly and leaves the effect records alone, so a test that loads
    // several times clears those itself. The models have 2 and 1 textures and the second starts at
    // x 50, which keeps them apart.
    viewer.levelModels = {smallModel(3, 2), smallModel(5, 1, 50.0f)};
    viewer.level.objects = objects;
    viewer.levelLoaded = true;
}

LevelObject drawnObject(std::int32_t model, const Vec3& place)
{
    LevelObject object;
    object.model = model;
    object.position = place;
    // An object with 0x6 is collected and one with 0x2 is not, so the bit 0x4 decides in the
    // notModel case below.
    object.flags = 0x6;
    object.shown = true;
    return object;
}

TEST_F(SceneItems, ObjectsShownAndDrawnAsModelsAreCollectedWithTheirLook)
{
    struct Case {
        const char* what;
        LevelObject object;
        bool collected;
    };
    // The refused cases each differ in one respect from an object that would be collected. The
    // level has two models, so index 2 is the first one past the list.
    LevelObject hidden = drawnObject(0, {});
    hidden.shown = false;
    LevelObject notModel = drawnObject(0, {});
    notModel.flags = 0x2;
    const Case cases[] = {
        {"shown model 1", drawnObject(1, {}), true},  {"not shown", hidden, false},
        {"not drawn as a model", notModel, false},   {"model -1", drawnObject(-1, {}), false},
        {"model past the list", drawnObject(2, {}), false},
    };
    for (const Case& c : cases) {
        loadLevel(*viewer, {c.object});
        viewer->objectEffects.clear();
        SceneDrawList list;
        viewer->collectObjectItems(list);
        EXPECT_EQ(list.count, c.collected ? 1u : 0u) << c.what;
    }
    // Nothing while no level is loaded.
    loadLevel(*viewer, {drawnObject(0, {})});
    // The object itself would be collected; the loaded flag alone keeps it out.
    viewer->levelLoaded = false;
    SceneDrawList list;
    viewer->collectObjectItems(list);
    EXPECT_EQ(list.count, 0u);
}

TEST_F(SceneItems, AnObjectIsPlacedByItsAnglesAndPosedAtRest)
{
    LevelObject object = drawnObject(1, {5, 600, 7});
    object.angles = {0.1f, 0.2f, 0.3f};
    loadLevel(*viewer, {object});
    SceneDrawList list;
    viewer->collectObjectItems(list);
    ASSERT_EQ(list.count, 1u);
    const SceneDrawItem& item = list.items[0];
    EXPECT_EQ(item.model, &viewer->levelModels[1]);
    // Compared with the shared function, so this checks that the three angles arrive in their
    // order, not the matrix they make.
    EXPECT_EQ(item.rotation, rotationFromAngles(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(item.translation, (Vec3{5, 600, 7}));
    EXPECT_EQ(item.castsShadow, 1);
    // The floor is taken from the object's z, 7, and not from its y of 600.
    EXPECT_EQ(item.floorHeight, 7.0f);
    EXPECT_EQ(item.lighting, -1.0f);
    EXPECT_TRUE(item.pointPivots.empty());
    // The points stay in the model's own space; the object's place and turn travel separately in
    // the translation and rotation.
    EXPECT_EQ(item.points, viewer->levelModels[1].points) << "the rest pose of a model without animations";
    EXPECT_EQ(item.vertices.size(), 9u);
    // Level model 1 comes after the hero's body (1), hand (2), weapon (3, 1, 4) and level model 0 (2).
    EXPECT_EQ(item.textureBase, 1 + 2 + 3 + 1 + 4 + 2);
}

TEST_F(SceneItems, ObjectLooksComeFromTheirEffectRecordsAndAHiddenLookDropsTheObject)
{
    loadLevel(*viewer, {drawnObject(0, {}), drawnObject(1, {}), drawnObject(0, {})});
    // Object 0 has a record as the level made it; object 1 a hidden look; object 2 none.
    viewer->objectEffects.resize(2);
    // Records are matched to objects by index. With two records for three objects, object 2 falls
    // back to a default look and is still drawn.
    viewer->objectEffects[1].look.seen = false;
    SceneDrawList list;
    viewer->collectObjectItems(list);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.items[0].model, &viewer->levelModels[0]);
    EXPECT_EQ(list.items[1].model, &viewer->levelModels[0]) << "object 2, without a record";
    const ModelLook fresh;
    EXPECT_EQ(list.items[0].look, fresh);
    EXPECT_EQ(list.items[1].look, fresh);

    // A look that animations changed.
    viewer->objectEffects[0].look = PartTarget{true, true, 3, true, {10, 20, 30}};
    // Collecting appends, so the list grows from 2 to 4 items and object 0 with its new look is
    // item 2.
    viewer->collectObjectItems(list);
    const ModelLook& look = list.items[2].look;
    EXPECT_EQ(look.shown, 1);
    EXPECT_EQ(look.blended, 1);
    EXPECT_EQ(look.mode, 3);
    EXPECT_EQ(look.flat, 1);
    EXPECT_EQ(look.red, 10);
    EXPECT_EQ(look.green, 20);
    EXPECT_EQ(look.blue, 30);
}

// The order of this list matters beyond this test, because the texture bases are sums over the
// models that come before.
TEST_F(SceneItems, TheSceneModelListRunsFromTheHeroToTheReceivedItem)
{
    loadLevel(*viewer, {});
    const Hero& h = hero();
    std::vector<const Model*> expected{&h.model,
                                       &h.handVariants[0].model,
                                       &h.modelVariants[0].model,
                                       &h.modelVariants[0].slotModel,
                                       &h.modelVariants[0].secondModel,
                                       &viewer->levelModels[0],
                                       &viewer->levelModels[1]};
    EXPECT_EQ(viewer->collectSceneModels(), expected);

    // The received item counts while it is shown and its slot is loaded.
    viewer->modelSlots[2].model = smallModel(3, 1);
    // Loaded but not shown is not enough, and further down shown but not loaded is not either.
    viewer->modelSlots[2].loaded = true;
    EXPECT_EQ(viewer->collectSceneModels(), expected);
    viewer->receivedItemShown = true;
    expected.push_back(&viewer->modelSlots[2].model);
    EXPECT_EQ(viewer->collectSceneModels(), expected);
    viewer->modelSlots[2].loaded = false;
    expected.pop_back();
    EXPECT_EQ(viewer->collectSceneModels(), expected);

    // Without a hand bone on the left the hand is not listed; without one on the right neither the
    // weapon nor its models.
    hero().model.bones[kLeftHand].pivot[0] = 5.0f;
    // A pivot x of 5 no longer marks the left side, so the hand goes while the weapon and its
    // models stay.
    EXPECT_EQ(viewer->collectSceneModels(),
              (std::vector<const Model*>{&h.model, &h.modelVariants[0].model, &h.modelVariants[0].slotModel,
                                         &h.modelVariants[0].secondModel, &viewer->levelModels[0],
                                         &viewer->levelModels[1]}));
    // Giving the right hand bone a point, the range 0 to 1, stops it from counting as a hand, even
    // though its pivot x is still 10.
    hero().model.bones[kRightHand].firstPoint = 0;
    hero().model.bones[kRightHand].endPoint = 1;
    hero().model.bones[kLeftHand].pivot[0] = -5.0f;
    hero().modelVariants[0].hasSecondModel = false;
    EXPECT_EQ(viewer->collectSceneModels(),
              (std::vector<const Model*>{&h.model, &h.handVariants[0].model, &viewer->levelModels[0],
                                         &viewer->levelModels[1]}));

    // No hero: only the level.
    viewer->heroIndex = 1;
    EXPECT_EQ(viewer->collectSceneModels(),
              (std::vector<const Model*>{&viewer->levelModels[0], &viewer->levelModels[1]}));
}

// A model's base is the sum of the texture counts before it; for level model 1 that is 1 + 2 + 3 +
// 1 + 4 + 2 = 13. A model outside the list and a null pointer both give 0, the same as the body,
// so 0 does not prove that a model is listed.
TEST_F(SceneItems, TextureBasesSumTheTexturesOfTheModelsBefore)
{
    loadLevel(*viewer, {});
    const Hero& h = hero();
    const Model unlisted = smallModel(3, 1);
    struct Case {
        const char* what;
        const Model* model;
        std::int32_t base;
    };
    // Textures: body 1, hand 2, weapon 3, flash 1, thrown weapon 4, level models 2 and 1.
    const Case cases[] = {
        {"body", &h.model, 0},
        {"hand", &h.handVariants[0].model, 1},
        {"weapon", &h.modelVariants[0].model, 3},
        {"flash", &h.modelVariants[0].slotModel, 6},
        {"thrown weapon", &h.modelVariants[0].secondModel, 7},
        {"level model 0", &viewer->levelModels[0], 11},
        {"level model 1", &viewer->levelModels[1], 13},
        {"a model not listed", &unlisted, 0},
        {"no model", nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer->modelTextureBase(c.model), c.base) << c.what;
}

TEST_F(SceneItems, TexturesAreUploadedOnlyWhenTheSceneModelListChanges)
{
    loadLevel(*viewer, {});
    RendererState& r = rendererState();
    viewer->refreshModelTextures();
    EXPECT_TRUE(r.modelTexturesDirty);
    // The whole list adds up to 1 + 2 + 3 + 1 + 4 + 2 + 1 = 14 textures.
    EXPECT_EQ(r.modelTextures.size(), 14u);
    EXPECT_EQ(viewer->uploadedModels, viewer->collectSceneModels());

    // The same list: nothing is handed over again.
    r.modelTexturesDirty = false;
    // Flag and list are both emptied by hand, so a second upload would show in either of them.
    r.modelTextures.clear();
    viewer->refreshModelTextures();
    EXPECT_FALSE(r.modelTexturesDirty);
    EXPECT_TRUE(r.modelTextures.empty());

    // Another weapon (here: none) changes the list.
    hero().currentVariant = 4;
    viewer->refreshModelTextures();
    EXPECT_TRUE(r.modelTexturesDirty);
    // Without the weapon and its two models, body 1, hand 2 and the level's 2 + 1 remain. The
    // received item adds 1 more below.
    EXPECT_EQ(r.modelTextures.size(), 6u);
    r.modelTexturesDirty = false;
    viewer->refreshModelTextures();
    EXPECT_FALSE(r.modelTexturesDirty);

    // So does a received item shown.
    viewer->modelSlots[2].model = smallModel(3, 1);
    viewer->modelSlots[2].loaded = true;
    viewer->receivedItemShown = true;
    viewer->refreshModelTextures();
    EXPECT_TRUE(r.modelTexturesDirty);
    EXPECT_EQ(r.modelTextures.size(), 7u);
}

TEST_F(SceneItems, TexturesThatAreNotSquareKeepTheirPlaceEmpty)
{
    // Without a hero the level model is the whole list, so an index in the upload equals the index
    // in this model's textures.
    viewer->heroes.clear();
    viewer->levelModels.resize(1);
    Model& model = viewer->levelModels[0];
    model.textures = {picture(4, 4, 0xFF0000FFu), picture(4, 2), picture(0, 0), picture(2, 2, 0xFF00FF00u)};
    RgbaImage huge;
    // 70000 x 70000 is 4,900,000,000, more than 32 bits hold, so the size check has to multiply in
    // a wider type before comparing with the pixels.
    huge.width = 70000;
    huge.height = 70000;
    model.textures.push_back(SharedImage(huge)); // claims a size its (empty) pixels do not have
    RgbaImage short_;
    short_.width = 4;
    short_.height = 4;
    // A 4 x 4 picture needs 16 pixels and this one has 3, so copying by its stated size would read
    // past the end.
    short_.pixels.assign(3, 0);
    model.textures.push_back(SharedImage(short_));
    viewer->uploadModelTextures();
    const std::vector<ModelTexture>& textures = rendererState().modelTextures;
    ASSERT_EQ(textures.size(), 6u);
    EXPECT_EQ(textures[0].side, 4);
    EXPECT_EQ(textures[0].pixels, std::vector<std::uint32_t>(16, 0xFF0000FFu));
    // The oblong, the empty, the huge and the short picture each leave an entry with side 0.
    // Dropping them instead would move picture 3 and shift the texture numbers after it.
    for (std::size_t i : {1u, 2u, 4u, 5u}) {
        EXPECT_EQ(textures[i].side, 0) << i;
        EXPECT_TRUE(textures[i].pixels.empty()) << i;
    }
    EXPECT_EQ(textures[3].side, 2);
    EXPECT_EQ(textures[3].pixels, std::vector<std::uint32_t>(4, 0xFF00FF00u));
}

TEST_F(SceneItems, PosingUsesTheStatesPoseElseTheRestPose)
{
    Model model = smallModel(3, 0);
    model.bones[0].translation = {5, 0, 0};
    std::vector<Matrix4> bones;
    poseModel(model, nullptr, bones);
    ASSERT_EQ(bones.size(), 1u);
    EXPECT_EQ(bones[0][12], 5.0f) << "the rest pose";

    AnimationState state;
    // The pose holds one entry a bone in each of its three lists, here for the single root.
    state.pose.translations = {{0, 9, 0}};
    state.pose.rotations = {{0, 0, 0}};
    state.pose.scales = {{1, 1, 1}};
    // The same vector is passed again and still has one matrix afterwards, so posing replaces its
    // contents and does not append.
    poseModel(model, &state, bones);
    ASSERT_EQ(bones.size(), 1u);
    EXPECT_EQ(bones[0][13], 9.0f) << "the state's pose";
}

} // namespace
} // namespace duskward
