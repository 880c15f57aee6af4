// Loading the front end from written screen files: the menu atlas's places, the rewrite of the
// logo and the glow, the white entry, pictures cut at the atlas's edges, and what missing files,
// bitmaps and fonts leave out.
#include "screens/menu_resources.h"

#include "data/rgba_image.h"
#include "kit/front_end_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

std::uint32_t atlasAt(const MenuState& menu, std::int32_t x, std::int32_t y)
{
    return menu.atlasPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(menu.atlasWidth) +
                            static_cast<std::size_t>(x)];
}

// The atlas word of a flat kit bitmap's colour.
std::uint32_t flatColour(const std::array<std::uint8_t, 3>& c)
{
    return argb1555ToRgba(kit::pixel1555(c[0], c[1], c[2], true));
}

class MenuResources : public ::testing::Test {
protected:
    bool load(const kit::FrontEndOptions& options = {})
    {
        kit::writeFrontEnd(game, "", options);
        return loadFrontEnd(game.path().string(), menu);
    }

    kit::TempGameFolder game;
    MenuState menu;
};

TEST(MenuAtlasPixels, TheLogoAndGlowBecomeWhiteWithTheirBrightnessAsAlpha)
{
    struct Case {
        std::uint32_t in;
        std::uint32_t out;
    };
    const std::vector<Case> cases = {
        {rgba(40, 80, 200, 255), rgba(51, 102, 255, 200)},
        {rgba(255, 255, 255, 255), rgba(255, 255, 255, 255)},
        {rgba(10, 10, 10, 128), rgba(255, 255, 255, 10)},
        // Alpha 0 keeps its colour bytes; black with any alpha becomes transparent black.
        {rgba(40, 80, 200, 0), rgba(40, 80, 200, 0)},
        {rgba(0, 0, 0, 1), 0},
        {rgba(0, 0, 0, 255), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brightnessToAlpha(c.in), c.out) << std::hex << c.in;
}

TEST_F(MenuResources, ThePicturesLandAtTheirPlacesWithTheirUsedSizes)
{
    ASSERT_TRUE(load());
    EXPECT_EQ(menu.atlasWidth, 2048);
    EXPECT_EQ(menu.atlasHeight, 1024);
    ASSERT_EQ(menu.atlasPixels.size(), 2048u * 1024u);
    EXPECT_EQ(menu.dataFolder, game.path().string());

    std::vector<std::string> names;
    for (const AtlasEntry& entry : menu.atlasEntries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"BMP_OLDBOOK", "BMP_HARROWELL", "BMP_MIREVA", "BMP_HARROWELL2",
                                               "BMP_MIREVA2", "LOGO_FRONT", "BMP_COURIER7", "SPRITE_GLOW", "WHITE",
                                               "BMP_C7_ING"}));
    struct Place {
        const char* name;
        std::int32_t x, y;
    };
    for (const Place& p : {Place{"BMP_HARROWELL", 512, 0}, Place{"BMP_MIREVA", 1024, 0},
                           Place{"BMP_HARROWELL2", 1536, 0}, Place{"BMP_MIREVA2", 0, 512},
                           Place{"LOGO_FRONT", 512, 512}, Place{"SPRITE_GLOW", 1024, 512}}) {
        const auto entry = menu.findAtlasEntry(p.name);
        ASSERT_TRUE(entry) << p.name;
        EXPECT_EQ(entry->x, p.x) << p.name;
        EXPECT_EQ(entry->y, p.y) << p.name;
    }
    // A hero's picture: the used size in its entry, the whole stored size in the atlas, its
    // colour as it stands.
    const kit::FrontEndBitmap& harrowell = kit::kSelectBitmaps[0];
    const auto entry = menu.findAtlasEntry("BMP_HARROWELL");
    EXPECT_EQ(entry->width, harrowell.width - kit::kFrontEndUnusedEdge);
    EXPECT_EQ(entry->height, harrowell.height - kit::kFrontEndUnusedEdge);
    EXPECT_EQ(atlasAt(menu, 512, 0), flatColour(harrowell.colour));
    EXPECT_EQ(atlasAt(menu, 512 + harrowell.width - 1, harrowell.height - 1), flatColour(harrowell.colour));
    EXPECT_EQ(atlasAt(menu, 512 + harrowell.width, 0), 0u);
    EXPECT_EQ(atlasAt(menu, 512, harrowell.height), 0u);
    // The logo is rewritten, the fonts are not.
    EXPECT_EQ(atlasAt(menu, 512, 512), brightnessToAlpha(flatColour(kit::kMenuBitmaps[0].colour)));
    EXPECT_NE(atlasAt(menu, 512, 512), flatColour(kit::kMenuBitmaps[0].colour));
    EXPECT_EQ(atlasAt(menu, 1024, 512), brightnessToAlpha(flatColour(kit::kMenuBitmaps[1].colour)));
    EXPECT_EQ(atlasAt(menu, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(atlasAt(menu, 1024, 768), 0xFFFFFFFFu);
}

TEST_F(MenuResources, TheWhiteEntrySamplesOnlyItsWhiteBlock)
{
    ASSERT_TRUE(load());
    const auto white = menu.findAtlasEntry("WHITE");
    ASSERT_TRUE(white);
    EXPECT_EQ(*white, (AtlasEntry{"WHITE", 1409, 513, 2, 2}));
    for (std::int32_t y = 512; y < 516; ++y)
        for (std::int32_t x = 1408; x < 1412; ++x)
            EXPECT_EQ(atlasAt(menu, x, y), 0xFFFFFFFFu) << x << "," << y;
    // The texture coordinates with the half-pixel inset lie strictly inside the block.
    const float left = (white->x + 0.5f) / 2048.0f;
    const float right = (white->x + white->width - 0.5f) / 2048.0f;
    const float top = (white->y + 0.5f) / 1024.0f;
    const float bottom = (white->y + white->height - 0.5f) / 1024.0f;
    EXPECT_GT(left, 1408.0f / 2048.0f);
    EXPECT_LT(right, 1412.0f / 2048.0f);
    EXPECT_GT(top, 512.0f / 1024.0f);
    EXPECT_LT(bottom, 516.0f / 1024.0f);
    // Bilinear filtering reaches half a texel beyond the coordinates: still white.
    EXPECT_GE(left * 2048.0f - 0.5f, 1408.0f);
    EXPECT_LE(right * 2048.0f + 0.5f, 1412.0f);
}

TEST_F(MenuResources, PicturesLargerThanTheirPlaceAreCutAtTheAtlasEdges)
{
    kit::FrontEndOptions options;
    const std::uint16_t logo = kit::pixel1555(0, 31, 0, true);
    options.extraMenuBitmaps.push_back(kit::flatBitmap("LOGO_FRONT", 3000, 600, 3000, 600, logo));
    const std::uint16_t font = kit::pixel1555(31, 0, 0, true);
    options.extraInGameBitmaps.push_back(kit::flatBitmap("BMP_C7_ING", 1500, 300, 1500, 300, font));
    ASSERT_TRUE(load(options));

    const std::uint32_t green = brightnessToAlpha(argb1555ToRgba(logo));
    // The logo from (512, 512) to the right and bottom edges; the glow, the white block and the
    // in-game font overwrite it later in the table's order.
    EXPECT_EQ(atlasAt(menu, 512, 512), green);
    EXPECT_EQ(atlasAt(menu, 2047, 600), green);
    EXPECT_EQ(atlasAt(menu, 1023, 1023), green);
    EXPECT_EQ(atlasAt(menu, 511, 512), 0u);
    // The in-game font fills its 1024 x 256 place to the atlas's corner.
    const std::uint32_t red = argb1555ToRgba(font);
    EXPECT_EQ(atlasAt(menu, 1024, 768), red);
    EXPECT_EQ(atlasAt(menu, 2047, 768), red);
    EXPECT_EQ(atlasAt(menu, 2047, 1023), red);
    EXPECT_EQ(atlasAt(menu, 2047, 767), green);
    // The entries keep the pictures' used sizes.
    EXPECT_EQ(menu.findAtlasEntry("LOGO_FRONT")->width, 3000);
    EXPECT_EQ(menu.findAtlasEntry("BMP_C7_ING")->height, 300);
    // Nothing was written outside the atlas: its size is as it was.
    EXPECT_EQ(menu.atlasPixels.size(), 2048u * 1024u);
}

TEST_F(MenuResources, WithoutEitherTitleScreenFileThereIsNoFrontEndAndTheStateIsNew)
{
    for (const bool withMenu : {false, true}) {
        kit::TempGameFolder folder;
        kit::FrontEndOptions options;
        options.menuScreen = withMenu;
        options.selectScreen = !withMenu;
        kit::writeFrontEnd(folder, "", options);
        MenuState state;
        state.screenType = ScreenType::Options;
        state.atlasEntries = {{"OLD", 0, 0, 1, 1}};
        state.stereoMode = 0;
        EXPECT_FALSE(loadFrontEnd(folder.path().string(), state)) << withMenu;
        EXPECT_EQ(state.screenType, ScreenType::MainMenu);
        EXPECT_TRUE(state.atlasEntries.empty());
        EXPECT_TRUE(state.atlasPixels.empty());
        EXPECT_EQ(state.stereoMode, 1);
        EXPECT_EQ(state.dataFolder, folder.path().string());
    }
}

TEST_F(MenuResources, MissingBitmapsLeaveTheirEntriesOutAndTheInGameFileIsOptional)
{
    kit::FrontEndOptions options;
    options.bitmaps = false;
    options.inGameScreen = false;
    ASSERT_TRUE(load(options));
    std::vector<std::string> names;
    for (const AtlasEntry& entry : menu.atlasEntries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"BMP_OLDBOOK", "BMP_COURIER7", "WHITE"}));
    EXPECT_TRUE(menu.inGameScreen.texts.empty());
}

TEST_F(MenuResources, TheMenuFontIsTheInGameFontElseTheCourierFontElseNone)
{
    ASSERT_TRUE(load());
    ASSERT_NE(menuFont(menu), nullptr);
    EXPECT_EQ(menuFont(menu)->name, "BMP_C7_ING");
    EXPECT_EQ(menuFont(menu)->maxHeight, kit::kInGameFontHeight);

    kit::TempGameFolder noInGame;
    kit::FrontEndOptions options;
    options.inGameScreen = false;
    kit::writeFrontEnd(noInGame, "", options);
    MenuState fallback;
    ASSERT_TRUE(loadFrontEnd(noInGame.path().string(), fallback));
    ASSERT_NE(menuFont(fallback), nullptr);
    EXPECT_EQ(menuFont(fallback)->name, "BMP_COURIER7");
    EXPECT_EQ(menuFont(fallback)->maxHeight, kit::kCourierHeight);

    kit::TempGameFolder noFonts;
    options.fonts = false;
    kit::writeFrontEnd(noFonts, "", options);
    MenuState none;
    ASSERT_TRUE(loadFrontEnd(noFonts.path().string(), none));
    EXPECT_EQ(menuFont(none), nullptr);
}

TEST_F(MenuResources, TheScreensTextsAreKept)
{
    ASSERT_TRUE(load());
    ASSERT_GT(menu.menuScreen.texts.size(), 32u);
    EXPECT_EQ(menu.menuScreen.texts[32], "menu text 32");
    EXPECT_EQ(menu.selectScreen.texts[2], "select text 2");
    EXPECT_EQ(menu.inGameScreen.texts[39], "ingame text 39");
}

} // namespace
} // namespace duskward
