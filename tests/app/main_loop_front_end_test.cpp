// The front-end frame's own steps on the fake clock: the character choice's slide and typing
// with its sound, the credits' end, the menus' animation and the picture handed to the 2D layer
// on every screen but the inventory, the book and the in-game menu.
#include "app/main_loop.h"

#include "fake_clock.h"
#include "kit/front_end_writer.h"
#include "kit/temp_folder.h"
#include "render/renderer_state.h"
#include "screens/front_end_drawing.h"
#include "screens/menu_resources.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using test::fakeClockLoop;
using test::g_now;

bool sameQuads(const std::vector<OverlayQuad>& a, const std::vector<OverlayQuad>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const OverlayQuad& p, const OverlayQuad& q) {
        return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height && p.uLeft == q.uLeft &&
               p.vTop == q.vTop && p.uRight == q.uRight && p.vBottom == q.vBottom && p.colour == q.colour &&
               p.textured == q.textured && p.underSprites == q.underSprites && p.additive == q.additive;
    });
}

class MainLoopFrontEndPicture : public ::testing::Test {
protected:
    MainLoopFrontEndPicture()
    {
        kit::writeFrontEnd(game);
        viewer.frontEndLoaded = loadFrontEnd(game.path().string(), viewer.menu);
        viewer.bankSoundHook = [this](const std::string& bank, std::int32_t index) { sounds.emplace_back(bank, index); };
        rendererState() = RendererState{};
    }

    kit::TempGameFolder game;
    Viewer viewer;
    std::vector<std::pair<std::string, std::int32_t>> sounds;
};

TEST_F(MainLoopFrontEndPicture, TheCharacterChoiceSlidesAndTypesWithASoundForNewLetters)
{
    ASSERT_TRUE(viewer.frontEndLoaded);
    viewer.menu.screenType = ScreenType::CharacterChoice;
    viewer.menu.typedCharacters = -1.0f;
    MainLoop loop = fakeClockLoop(1100, 1000);
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    // 100 ms: four letters of "Tobias Harrowell", the panel halfway and more from -320.
    EXPECT_EQ(viewer.menu.typedCharacters, 4.0f);
    EXPECT_NEAR(viewer.menu.slidePosition, -320.0f * std::pow(0.5f, 3.0f), 0.01f);
    EXPECT_EQ(sounds, (std::vector<std::pair<std::string, std::int32_t>>{{"menu\\select2.", 1}}));

    // A frame of no time types nothing and sounds nothing.
    sounds.clear();
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    EXPECT_TRUE(sounds.empty());

    // During the start fade the description stands still.
    viewer.menu.startCountdown = 100.0f;
    g_now = 1200;
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    EXPECT_EQ(viewer.menu.typedCharacters, 4.0f);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(MainLoopFrontEndPicture, TheCreditsEndOnTheMainMenuWithCreditsSelected)
{
    viewer.menu.screenType = ScreenType::Credits;
    viewer.menu.menuScreen.texts[32] = "a\nb";
    // The last line's top is 1 pixel below the screen's top; 21 ms take it there.
    viewer.menu.creditsScroll = -15.0f;
    MainLoop loop = fakeClockLoop(1020, 1000);
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Credits);
    g_now = 1041;
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::Credits);
    EXPECT_EQ(viewer.inputEdges.menuStartTime, 1041u);
    // The same frame draws the main menu, its drum in place.
    EXPECT_TRUE(sameQuads(rendererState().overlayQuads, buildFrontEndDrawList(viewer.menu, 0.0f)));
    EXPECT_EQ(viewer.menu.itemPositions[static_cast<std::size_t>(viewer.menu.selection)], 336.0f);
}

TEST_F(MainLoopFrontEndPicture, EachFrameAnimatesTheMenusAndHandsOverTheirPicture)
{
    viewer.menu.screenType = ScreenType::MainMenu;
    viewer.menu.rebuildItems(MenuItem::NewGame);
    viewer.inputEdges.menuStartTime = 1000;
    MainLoop loop = fakeClockLoop(3000, 2900);
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    // 100 ms: three steps of the glow.
    EXPECT_EQ(viewer.menu.glow, 24);
    EXPECT_EQ(viewer.menu.itemPositions[1], 336.0f);
    const auto& drawn = rendererState().overlayQuads;
    EXPECT_TRUE(sameQuads(drawn, buildFrontEndDrawList(viewer.menu, 2.0f)));
    EXPECT_GT(drawn.size(), 3u);
}

TEST_F(MainLoopFrontEndPicture, TheInventoryTheBookAndTheInGameMenuKeepTheirOwnPictures)
{
    for (const ScreenType type : {ScreenType::Inventory, ScreenType::Book, ScreenType::InGameMenu}) {
        viewer.menu.screenType = type;
        OverlayQuad mark;
        mark.x = 12.5f;
        rendererState().overlayQuads = {mark};
        MainLoop loop = fakeClockLoop(2000, 1950);
        ASSERT_TRUE(runFrontEndFrame(viewer, loop));
        const auto& drawn = rendererState().overlayQuads;
        EXPECT_FALSE(sameQuads(drawn, buildFrontEndDrawList(viewer.menu, 0.0f))) << static_cast<int>(type);
    }
}

} // namespace
} // namespace duskward
