// The `Viewer`'s background export: its files, copied where the user's own pictures go, show a view
// exactly as the game's own pictures do, and the Viewer's destruction stops a running export.
#include "level_folder_fixture.h"

#include "common/files.h"
#include "data/progress_state.h"
#include "data/view_image.h"
#include "kit/temp_folder.h"
#include "kit/view_image_writer.h"
#include "kit/wait.h"
#include "render/background_export.h"
#include "render/renderer_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace duskward::leveltest {
namespace {

using Names = std::vector<std::string>;

constexpr std::chrono::milliseconds kExportTimeout{120000};

class ConcurrentViewerBackgroundExport : public LevelFolder {
protected:
    // The view's pictures of the given letters, each of its own pattern, 1024 x 512 as the game's.
    void writePatternedView(std::int32_t level, std::int32_t camera, std::string_view letters)
    {
        const std::string name = "levels/" + std::to_string(level) + "/view_" + (camera < 10 ? "0" : "") +
                                 std::to_string(camera);
        for (const char letter : letters)
            game.write(name + letter, kit::viewImageFile(kit::patternedViewPicture(
                                          kPictureWidth, kPictureHeight, static_cast<std::uint8_t>(letter))));
        writeView(level, camera, "");
    }
    std::filesystem::path userData() const { return program.path() / "UserData"; }
    Names exported(const char* folder) const
    {
        Names names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(userData() / "Exports" / folder, ec))
            names.push_back(pathToUtf8(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// What the renderer was handed for the view's background.
struct ShownView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> base;
    std::vector<std::uint32_t> flashlight;
    std::int32_t maskWidth = 0;
    std::int32_t maskHeight = 0;
    std::vector<std::uint8_t> mask;

    static ShownView now()
    {
        const RendererState& r = rendererState();
        return {r.picture.width, r.picture.height, r.picture.basePixels, r.picture.flashlightPixels,
                r.mask.width,    r.mask.height,    r.mask.pixels};
    }
    bool operator==(const ShownView&) const = default;
};

TEST_F(ConcurrentViewerBackgroundExport, ItsFilesInTheUsersFoldersShowTheViewAsTheGamesOwnPicturesDo)
{
    writePatternedView(1, 2, "DBS");
    writePatternedView(1, 3, "DS");
    selectLevel(1);
    ASSERT_TRUE(startBackgroundExport(viewer.backgroundExport, viewer.dataFolder));
    ASSERT_TRUE(kit::waitUntil(kExportTimeout, [this] { return viewer.backgroundExport.finished.load(); }));
    stopBackgroundExport(viewer.backgroundExport);
    EXPECT_EQ(viewer.backgroundExport.filesWritten.load(), 8);

    for (const char* folder : {"Backgrounds", "Masks"}) {
        std::filesystem::create_directories(userData() / folder);
        for (const std::string& name : exported(folder))
            std::filesystem::copy_file(userData() / "Exports" / folder / name, userData() / folder / name);
    }

    // Each view unlit (D) and lit (B where it has one), with the game's pictures, then the user's.
    for (const std::size_t camera : {0u, 1u}) {
        for (const bool lit : {false, true}) {
            SCOPED_TRACE(std::to_string(viewer.cameraNumbers[camera]) + (lit ? " lit" : " unlit"));
            viewer.cameraIndex = camera;
            viewer.scripts.progress.levels[1] = lit ? kLevelLitBits : 0;
            viewer.settings.hdBackgrounds = false;
            viewer.enterCameraView();
            const ShownView games = ShownView::now();
            ASSERT_EQ(games.maskWidth, kPictureWidth);
            EXPECT_FALSE(rendererState().smoothMask);

            viewer.settings.hdBackgrounds = true;
            viewer.enterCameraView();
            EXPECT_EQ(viewer.customImages.backgroundWidth, kViewWidth) << "the user's picture was taken";
            EXPECT_EQ(viewer.customImages.litWidth, kViewWidth);
            EXPECT_EQ(viewer.customImages.maskWidth, kPictureWidth);
            EXPECT_TRUE(rendererState().smoothMask);
            EXPECT_TRUE(ShownView::now() == games);
        }
    }
}

TEST_F(ConcurrentViewerBackgroundExport, TheViewersDestructionStopsTheExportAfterTheCameraUnderWay)
{
    writePatternedView(1, 2, "DBS");
    writePatternedView(1, 3, "DS");
    writePatternedView(2, 1, "DS");
    auto owner = std::make_unique<Viewer>();
    BackgroundExporter& exporter = owner->backgroundExport;
    std::atomic<int> begun{0};
    std::atomic<bool> timedOut{false};
    // The worker is held inside its first camera until the destruction asks it to stop.
    exporter.cameraStarted = [&](std::int32_t, std::int32_t) {
        if (begun.fetch_add(1) == 0 && !kit::waitUntil(kExportTimeout, [&] { return exporter.cancel.load(); }))
            timedOut.store(true);
    };
    ASSERT_TRUE(startBackgroundExport(exporter, viewer.dataFolder));
    ASSERT_TRUE(kit::waitUntil(kExportTimeout, [&] { return begun.load() > 0; }));
    owner.reset();

    EXPECT_FALSE(timedOut.load());
    EXPECT_EQ(begun.load(), 1);
    // The camera under way wrote its three pictures and two masks, and no other began.
    EXPECT_EQ(exported("Backgrounds"), (Names{"L001_C02_B.png", "L001_C02_D.png", "L001_C02_S.png"}));
    EXPECT_EQ(exported("Masks"), (Names{"L001_C02_B_mask.png", "L001_C02_D_mask.png"}));
}

} // namespace
} // namespace duskward::leveltest
