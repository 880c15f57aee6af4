#include "render/screen_effects.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <memory>

namespace duskward {
namespace {

// A menu model of one triangle in front of the menu camera, with a 32-texel texture.
void giveMenuModel(Viewer& viewer)
{
    Model& model = viewer.menuModel;
    model.points.resize(3);
    model.points[1].position = {50, 0, 0};
    model.points[2].position = {0, 0, 50};
    MeshPart part;
    part.indices = {0, 1, 2};
    model.parts = {part};
    RgbaImage texture;
    texture.width = 32;
    texture.height = 32;
    texture.pixels.assign(32 * 32, 0xFFFFFFFFu);
    model.textures = {SharedImage(texture)};
    viewer.menuModelLoaded = true;
}

TEST(SwayingMenuMesh, TheMenuModelSwaysOnByTheElapsedTimeAndTheListStaysInTheViewer)
{
    auto viewer = std::make_unique<Viewer>();
    giveMenuModel(*viewer);
    const std::span<const SpriteQuad> first = viewer->buildSwayingMenuMesh(33);
    EXPECT_FLOAT_EQ(viewer->menuSwayPhase, 4096.0f - 20.0f);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.data(), viewer->menuMeshQuads.data());

    std::vector<SpriteQuad> expected;
    buildMenuMesh(viewer->menuModel, 4096.0f - 40.0f, expected);
    const std::span<const SpriteQuad> second = viewer->buildSwayingMenuMesh(33);
    ASSERT_EQ(second.size(), expected.size());
    EXPECT_FLOAT_EQ(viewer->menuSwayPhase, 4096.0f - 40.0f);
    EXPECT_EQ(second[0].x, expected[0].x);
    EXPECT_EQ(second[0].y, expected[0].y);
}

TEST(SwayingMenuMesh, WithoutTheModelOrItsTextureTheMeshIsEmpty)
{
    struct Case {
        const char* name;
        bool loaded;
        bool texture;
    };
    for (const Case c : {Case{"not loaded", false, true}, Case{"no texture", true, false}}) {
        auto viewer = std::make_unique<Viewer>();
        giveMenuModel(*viewer);
        viewer->menuModelLoaded = c.loaded;
        if (!c.texture)
            viewer->menuModel.textures.clear();
        viewer->menuMeshQuads.resize(4);
        EXPECT_TRUE(viewer->buildSwayingMenuMesh(16).empty()) << c.name;
        EXPECT_TRUE(viewer->menuMeshQuads.empty()) << c.name;
    }
}

} // namespace
} // namespace duskward
