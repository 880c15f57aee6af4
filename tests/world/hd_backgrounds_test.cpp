// Entering a camera view with the user's own pictures (HD backgrounds): which layers they replace,
// the common size, the mask drawn smooth, the play-log lines, and the game's pictures kept where
// the user's cannot be used.
#include "level_folder_fixture.h"

#include "app/play_log.h"
#include "common/files.h"
#include "data/view_image.h"
#include "kit/png_writer.h"
#include "render/image_files.h"
#include "render/renderer_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace duskward::leveltest {
namespace {

using Pixels = std::vector<std::uint32_t>;
using Bytes = std::vector<std::uint8_t>;

// The picture an entry should hand the renderer for the game's file of that index: one flat
// colour, except that the top kMaskedRows rows take the colour of the same index with bit 7 set,
// so index 0x05 would have 0x85 there. The two colours let a comparison catch a layer that is
// shifted or flipped as well as one taken from the wrong file.
Pixels viewPixels(std::uint8_t index)
{
    Pixels pixels(std::size_t{kViewWidth} * kViewHeight, paletteColour(index));
    std::fill_n(pixels.begin(), std::size_t{kViewWidth} * kMaskedRows,
                paletteColour(static_cast<std::uint8_t>(index | 0x80)));
    return pixels;
}

// Level 1, camera 2, with its D and S pictures (and B where asked), entered with the play log on.
class HdBackgrounds : public LevelFolder {
protected:
    // The base fixture is built first, so its program folder is there before the log starts.
    // Stopping comes before starting so that a log still running is not carried into this test.
    HdBackgrounds()
    {
        stopPlayLog();
        startPlayLog();
    }
    // Runs before the base fixture and its folders are torn down, so the log is stopped while its
    // folder is still there.
    ~HdBackgrounds() override { stopPlayLog(); }

    // Writes the game's pictures, selects the level and enters the view; the user's files must be
    // put before this call to be seen by it. The lit bits are only added, never cleared, so a test
    // that goes back to an unlit view has to reset the progress itself.
    void enter(std::string_view letters = "DS", bool lit = false)
    {
        writeView(1, 2, letters);
        selectLevel(1);
        if (lit)
            viewer.scripts.progress.levels[1] |= kLevelLitBits;
        viewer.enterCameraView();
    }
    std::filesystem::path put(const std::string& relative, const Bytes& bytes) const
    {
        return program.write("UserData/" + relative, bytes);
    }
    // The block size tells pictures apart: two of the same size but with different blocks have
    // different pixels, which shows whose file reached a layer.
    static Bytes picture(int width, int height, int block)
    {
        return kit::pngFile(width, height, kit::gridPicture(width, height, block));
    }
    // The lines logged since the start line.
    std::vector<std::string> logLines() const
    {
        // Reads the log back from disk while it is still running. A line counts only once its
        // newline is there; an unfinished tail is dropped.
        std::vector<std::string> lines;
        std::string line;
        for (const std::uint8_t c : kit::readWholeFile(program.path() / "UserData" / "play.log")) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            // rfind with position 0 tests for a prefix only. The start line is left out so that
            // tests can compare the whole list.
            if (line.rfind("==== play log started", 0) != 0)
                lines.push_back(line);
            line.clear();
        }
        return lines;
    }
    const RendererState& r() const { return rendererState(); }
    // The game's own 640 x 480 pair and its point-sampled mask went to the renderer.
    void expectTheGamesPictures() const
    {
        EXPECT_EQ(r().picture.width, kViewWidth);
        EXPECT_EQ(r().picture.height, kViewHeight);
        EXPECT_EQ(r().picture.basePixels, viewPixels(kIndexD));
        EXPECT_EQ(r().picture.flashlightPixels, viewPixels(kIndexS));
        EXPECT_EQ(r().mask.width, kPictureWidth);
        EXPECT_FALSE(r().smoothMask);
    }
};

// The user has no D picture here, so the game's 640 x 480 one is doubled to 1280 x 960: both
// layers must end up the same size.
TEST_F(HdBackgrounds, OnlyTheSPictureGivesTheGamesBaseLayerResizedToIt)
{
    put("Backgrounds/L001_C02_S.png", picture(1280, 960, 80));
    enter();
    ASSERT_EQ(r().picture.width, 1280);
    ASSERT_EQ(r().picture.height, 960);
    EXPECT_EQ(r().picture.flashlightPixels, kit::gridPicture(1280, 960, 80));
    EXPECT_EQ(r().picture.basePixels, resizeImageRgba(viewPixels(kIndexD), kViewWidth, kViewHeight, 1280, 960));
    EXPECT_EQ(logLines(), std::vector<std::string>{"custom background: L001_C02_S (1280x960)"});
    // The game's mask, point-sampled.
    EXPECT_EQ(r().mask.width, kPictureWidth);
    EXPECT_FALSE(r().smoothMask);
}

TEST_F(HdBackgrounds, BothPicturesReplaceTheirLayersAndAreNamedInOneLine)
{
    put("Backgrounds/L001_C02_D.png", picture(1280, 960, 64));
    put("Backgrounds/L001_C02_S.jpg", picture(1280, 960, 32)); // a PNG behind another extension
    enter();
    EXPECT_EQ(r().picture.width, 1280);
    EXPECT_EQ(r().picture.basePixels, kit::gridPicture(1280, 960, 64));
    EXPECT_EQ(r().picture.flashlightPixels, kit::gridPicture(1280, 960, 32));
    EXPECT_EQ(logLines(), std::vector<std::string>{"custom background: L001_C02_D L001_C02_S (1280x960)"});
}

// Width and height are chosen separately: the larger of 1000 and 800, and the larger of 600 and
// 900, give 1000 x 900. Neither file has that size, so both are resized, and proportions are not
// kept.
TEST_F(HdBackgrounds, PicturesOfOtherSizesAreBothBroughtToTheLargerWidthAndHeight)
{
    put("Backgrounds/L001_C02_D.png", picture(1000, 600, 50));
    put("Backgrounds/L001_C02_S.png", picture(800, 900, 50));
    enter();
    ASSERT_EQ(r().picture.width, 1000);
    ASSERT_EQ(r().picture.height, 900);
    EXPECT_EQ(r().picture.basePixels, resizeImageRgba(kit::gridPicture(1000, 600, 50), 1000, 600, 1000, 900));
    EXPECT_EQ(r().picture.flashlightPixels, resizeImageRgba(kit::gridPicture(800, 900, 50), 800, 900, 1000, 900));
    EXPECT_EQ(logLines(), std::vector<std::string>{"custom background: L001_C02_D L001_C02_S (1000x900)"});
}

TEST_F(HdBackgrounds, TheUsersPictureIsThatOfThePictureTheViewShows)
{
    put("Backgrounds/L001_C02_D.png", picture(64, 48, 8));
    put("Backgrounds/L001_C02_B.png", picture(64, 48, 16));
    put("Masks/L001_C02_D_mask.png", kit::pictureFile(kit::PictureFormat::Png, 8, 8, 1, Bytes(64, 1)));
    put("Masks/L001_C02_B_mask.png", kit::pictureFile(kit::PictureFormat::Png, 8, 8, 1, Bytes(64, 2)));
    // block and mask identify the file that was used: 8 and 1 belong to the user's D files, 16 and
    // 2 to the B files.
    struct Case {
        const char* letters;
        bool lit;
        int block;
        std::uint8_t mask;
        const char* line;
    };
    const Case cases[] = {
        {"DS", false, 8, 1, "L001_C02_D"},
        {"DBS", false, 8, 1, "L001_C02_D"},
        {"DBS", true, 16, 2, "L001_C02_B"},
        // A lit view without its lights-on picture shows, and takes the user's picture of, D.
        {"DS", true, 8, 1, "L001_C02_D"},
    };
    for (const Case& c : cases) {
        // The third case writes a B picture; left in place, it would give the fourth case the
        // lights-on picture it must do without. Removing a file that is not there is no error.
        std::filesystem::remove(game.path() / "levels" / "1" / "view_02B");
        // Clears the lit bits set by an earlier case, since enter only adds them.
        viewer.scripts.progress = ProgressState{};
        enter(c.letters, c.lit);
        const std::string what = std::string(c.letters) + (c.lit ? " lit" : "");
        // The small picture is brought to the game's S picture's size.
        EXPECT_EQ(r().picture.basePixels, resizeImageRgba(kit::gridPicture(64, 48, c.block), 64, 48, 640, 480))
            << what;
        EXPECT_EQ(r().mask.pixels, Bytes(64, c.mask)) << what;
        const auto lines = logLines();
        // The log grows over the cases, so only its last two lines belong to this one. The check
        // must end the test on failure: size() - 2 is unsigned and would wrap around on a shorter
        // list.
        ASSERT_GE(lines.size(), 2u) << what;
        EXPECT_EQ(lines[lines.size() - 2], std::string("custom background: ") + c.line + " (640x480)") << what;
        EXPECT_EQ(lines.back(), std::string("custom mask: ") + c.line + "_mask (8x8)") << what;
    }
}

TEST_F(HdBackgrounds, AMaskAloneReplacesTheGamesMaskAndDrawsItSmooth)
{
    Bytes mask(2048 * 1024, 0);
    // Row 100 starts at byte 2048 * 100, so the top 100 rows are 0 and the rest 255.
    std::fill(mask.begin() + 2048 * 100, mask.end(), 255);
    put("Masks/L001_C02_D_mask.png", kit::pictureFile(kit::PictureFormat::Png, 2048, 1024, 1, mask));
    enter();
    // The mask's 2048 x 1024 has no say in the common size: the pictures stay as the game has
    // them.
    EXPECT_EQ(r().picture.width, kViewWidth);
    EXPECT_EQ(r().picture.basePixels, viewPixels(kIndexD));
    EXPECT_EQ(r().picture.flashlightPixels, viewPixels(kIndexS));
    EXPECT_EQ(r().mask.width, 2048);
    EXPECT_EQ(r().mask.height, 1024);
    EXPECT_EQ(r().mask.pixels, mask);
    EXPECT_TRUE(r().smoothMask);
    EXPECT_EQ(logLines(), std::vector<std::string>{"custom mask: L001_C02_D_mask (2048x1024)"});
    // The geometry is the camera's as ever.
    EXPECT_EQ(r().backgroundVertices, viewer.cameraView.maskVertices);
}

TEST_F(HdBackgrounds, PicturesThatCannotBeUsedLeaveTheGamesAndAreLogged)
{
    // Three different failures: a header that claims 10,000,000,000 pixels, a PNG that lost its
    // last 30 bytes, and half of the eight-byte PNG signature. Each gets its own line, D, S, then
    // mask, and here the name keeps its extension.
    put("Backgrounds/L001_C02_D.png", kit::forgedPngHeader(100000, 100000));
    const Bytes good = picture(128, 96, 16);
    put("Backgrounds/L001_C02_S.png", Bytes(good.begin(), good.end() - 30));
    put("Masks/L001_C02_D_mask.png", Bytes{0x89, 'P', 'N', 'G'});
    enter();
    expectTheGamesPictures();
    EXPECT_EQ(logLines(), (std::vector<std::string>{"custom picture not used: L001_C02_D.png (100000x100000)",
                                                    "custom picture not used: L001_C02_S.png (unreadable)",
                                                    "custom picture not used: L001_C02_D_mask.png (unreadable)"}));
    // Unusable files of the user's do not stop the view from being entered.
    EXPECT_TRUE(viewer.cameraViewReady);
}

TEST_F(HdBackgrounds, APairWhoseCommonSizeIsBeyondTheLimitsLeavesTheGamesPairAndMask)
{
    // Each within 2^26 pixels; together 8193 x 8193.
    put("Backgrounds/L001_C02_D.png", picture(8193, 1, 1));
    // Each file has only 8193 pixels, but the larger width and height together make 8193 * 8193 =
    // 67,125,249, just over 2^26 = 67,108,864. The log gives this common size, not the files' own.
    put("Backgrounds/L001_C02_S.png", picture(1, 8193, 1));
    // A readable mask, yet it is neither used nor logged once the pair is refused; the game's mask
    // stays with the game's pictures.
    put("Masks/L001_C02_D_mask.png", kit::pictureFile(kit::PictureFormat::Png, 8, 8, 1, Bytes(64, 9)));
    enter();
    expectTheGamesPictures();
    EXPECT_EQ(logLines(), (std::vector<std::string>{"custom picture not used: L001_C02_D.png (8193x8193)",
                                                    "custom picture not used: L001_C02_S.png (8193x8193)"}));
}

TEST_F(HdBackgrounds, WithTheSettingOffNothingIsLookedUp)
{
    put("Backgrounds/L001_C02_S.png", picture(1280, 960, 80));
    // Removed so that finding the folder afterwards would prove a lookup had taken place.
    std::filesystem::remove_all(program.path() / "UserData" / "Masks");
    viewer.settings.hdBackgrounds = false;
    enter();
    expectTheGamesPictures();
    EXPECT_TRUE(logLines().empty());
    EXPECT_FALSE(std::filesystem::exists(program.path() / "UserData" / "Masks")) << "not even made";
    EXPECT_TRUE(viewer.customImages.litPixels.empty()) << "nothing kept";

    // On again: the folders are made and the picture used.
    viewer.settings.hdBackgrounds = true;
    // Entered directly: the level and the game's files from enter are still in place, so only the
    // setting differs.
    viewer.enterCameraView();
    EXPECT_EQ(r().picture.width, 1280);
    EXPECT_TRUE(std::filesystem::is_directory(program.path() / "UserData" / "Masks"));
}

TEST_F(HdBackgrounds, AViewWithoutTheGamesPicturesLooksForNone)
{
    put("Backgrounds/L001_C02_D.png", picture(64, 48, 8));
    // Takes the picture just put with it; a lookup would make the folder again, which is what is
    // checked below.
    std::filesystem::remove_all(program.path() / "UserData" / "Backgrounds");
    // Without the game's S picture the view counts as having no picture, and the user's folders
    // are not touched.
    enter("D");
    EXPECT_FALSE(viewer.cameraViewHasPicture);
    EXPECT_FALSE(std::filesystem::exists(program.path() / "UserData" / "Backgrounds"));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(HdBackgrounds, EnteringTheViewAgainShowsAChangedFileAndLogsAgain)
{
    put("Backgrounds/L001_C02_D.png", picture(1280, 960, 64));
    put("Backgrounds/L001_C02_S.png", picture(1280, 960, 32));
    enter();
    viewer.enterCameraView();
    EXPECT_EQ(r().picture.basePixels, kit::gridPicture(1280, 960, 64));
    put("Backgrounds/L001_C02_D.png", picture(1280, 960, 128));
    const auto path = program.path() / "UserData" / "Backgrounds" / "L001_C02_D.png";
    // Moves the file's time on by three seconds, so the change shows even if both writes fell
    // within one step of the file system's clock.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(3));
    viewer.enterCameraView();
    EXPECT_EQ(r().picture.basePixels, kit::gridPicture(1280, 960, 128));
    EXPECT_EQ(r().picture.flashlightPixels, kit::gridPicture(1280, 960, 32));
    // One line for each of the three entries, including the second, where no file had changed.
    EXPECT_EQ(logLines(), std::vector<std::string>(3, "custom background: L001_C02_D L001_C02_S (1280x960)"));
}

TEST_F(HdBackgrounds, EnteringAgainKeepsTheResizedLayerUntilItsPictureOrSizeChanges)
{
    put("Backgrounds/L001_C02_S.png", picture(1280, 960, 80));
    enter();
    const Pixels doubled = resizeImageRgba(viewPixels(kIndexD), kViewWidth, kViewHeight, 1280, 960);
    EXPECT_EQ(r().picture.basePixels, doubled);
    viewer.enterCameraView();
    EXPECT_EQ(r().picture.basePixels, doubled);

    // Another size of the user's picture: the game's picture is brought to that one.
    put("Backgrounds/L001_C02_S.png", picture(800, 600, 80));
    // The game's D picture is the same as before, but the layer kept at 1280 x 960 no longer fits
    // and has to be made anew from the 640 x 480 original.
    viewer.enterCameraView();
    EXPECT_EQ(r().picture.width, 800);
    EXPECT_EQ(r().picture.basePixels, resizeImageRgba(viewPixels(kIndexD), kViewWidth, kViewHeight, 800, 600));

    // The level's lights come on: its lights-on picture is the base now, at the same size.
    writeView(1, 2, "DBS");
    // Set without selecting the level again, as when the lights come on during play.
    viewer.scripts.progress.levels[1] |= kLevelLitBits;
    viewer.enterCameraView();
    // The size is still 800 x 600 and only the source has changed from D to B, so a resized layer
    // kept by size alone would still show D.
    EXPECT_EQ(r().picture.basePixels, resizeImageRgba(viewPixels(kIndexB), kViewWidth, kViewHeight, 800, 600));
}

} // namespace
} // namespace duskward::leveltest
