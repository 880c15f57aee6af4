// The export of the game's view pictures and masks on a thread of its own: the files and their
// names, their pixels, the counters, starting while running and again, stopping inside a camera,
// files that cannot be written and a thread that cannot be started.
#include "render/background_export.h"

#include "common/files.h"
#include "common/paths.h"
#include "data/view_image.h"
#include "kit/temp_folder.h"
#include "kit/view_image_writer.h"
#include "kit/wait.h"
#include "render/hd_backgrounds.h"
#include "render/image_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// Long enough for an export of a few cameras under ThreadSanitizer on a busy machine.
constexpr std::chrono::milliseconds kExportTimeout{120000};

struct View {
    std::int32_t level;
    std::int32_t camera;
    const char* letters; // the pictures the game has: "DS", "DBS", ...
};

// Holds the worker at the start of its first camera until let go, and records every camera begun.
class CameraGate {
public:
    // Let go when `release` holds (polled), or without it when `open` is set.
    ExportCameraHook hook(std::function<bool()> release = {})
    {
        if (!release)
            release = [this] { return open.load(); };
        return [this, release = std::move(release)](std::int32_t level, std::int32_t camera) {
            bool first = false;
            {
                std::lock_guard lock(mutex_);
                first = begun_.empty();
                begun_.emplace_back(level, camera);
            }
            if (first) {
                held_.store(true);
                if (!kit::waitUntil(kExportTimeout, release))
                    timedOut_.store(true);
            }
        };
    }
    bool waitUntilHeld() const
    {
        return kit::waitUntil(kExportTimeout, [this] { return held_.load(); });
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> begun() const
    {
        std::lock_guard lock(mutex_);
        return begun_;
    }
    bool timedOut() const { return timedOut_.load(); }

    std::atomic<bool> open{false};

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::int32_t, std::int32_t>> begun_;
    std::atomic<bool> held_{false};
    std::atomic<bool> timedOut_{false};
};

// A game folder and a program folder (with its UserData) of the test's own.
class ConcurrentBackgroundExport : public ::testing::Test {
protected:
    ConcurrentBackgroundExport() { setProgramFolderOverride(pathToUtf8(program.path())); }
    ~ConcurrentBackgroundExport() override
    {
        gate.open.store(true); // a test that failed while the worker was held
        setProgramFolderOverride("");
    }

    static std::string viewFile(const View& view, char letter)
    {
        std::string name = "levels/" + std::to_string(view.level) + "/view_";
        name += static_cast<char>('0' + view.camera / 10 % 10);
        name += static_cast<char>('0' + view.camera % 10);
        return name + letter;
    }
    // 1024 x 512 pictures like the game's, each of its own pattern.
    void writeViews(std::initializer_list<View> views) const
    {
        for (const View& view : views)
            for (const char* letter = view.letters; *letter; ++letter) {
                const auto seed = static_cast<std::uint8_t>(view.level * 13 + view.camera * 3 + *letter);
                game.write(viewFile(view, *letter), kit::viewImageFile(kit::patternedViewPicture(1024, 512, seed)));
            }
    }

    std::string dataFolder() const { return pathToUtf8(game.path()); }
    std::filesystem::path exports() const { return program.path() / "UserData" / "Exports"; }
    // The names of every entry of a folder, sorted; none when it is not there.
    static Names namesIn(const std::filesystem::path& folder)
    {
        Names names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            names.push_back(pathToUtf8(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
    Names listed(const char* folder) const { return namesIn(exports() / folder); }

    bool start() { return startBackgroundExport(exporter, dataFolder()); }
    // Waits for the worker to end, and joins it.
    void finish()
    {
        ASSERT_TRUE(kit::waitUntil(kExportTimeout, [this] { return exporter.finished.load(); }));
        EXPECT_FALSE(exporter.running.load());
        stopBackgroundExport(exporter);
    }
    void expectCounts(std::int32_t done, std::int32_t total, std::int32_t written, std::int32_t failed) const
    {
        EXPECT_EQ(exporter.camerasDone.load(), done);
        EXPECT_EQ(exporter.camerasTotal.load(), total);
        EXPECT_EQ(exporter.filesWritten.load(), written);
        EXPECT_EQ(exporter.filesFailed.load(), failed);
    }
    // A run that has counted its cameras and is held inside the first.
    void expectHeldInTheFirstOf(std::int32_t cameras) const
    {
        EXPECT_TRUE(exporter.running.load());
        EXPECT_FALSE(exporter.finished.load());
        EXPECT_FALSE(exporter.cancel.load());
        expectCounts(0, cameras, 0, 0);
    }

    kit::TempGameFolder game;
    kit::TempFolder program;
    // Before the exporter, so that a worker held in it is let go and joined before it goes.
    CameraGate gate;
    BackgroundExporter exporter;
};

TEST_F(ConcurrentBackgroundExport, EveryPictureOfEveryCameraIsWrittenUnderItsOverrideName)
{
    struct Case {
        std::vector<View> views;
        std::int32_t cameras;
        Names backgrounds;
        Names masks;
    };
    const Case cases[] = {
        // Two cameras with D and S pictures: four pictures and two masks; S never has a mask.
        {{{1, 2, "DS"}, {3, 1, "DS"}},
         2,
         {"L001_C02_D.png", "L001_C02_S.png", "L003_C01_D.png", "L003_C01_S.png"},
         {"L001_C02_D_mask.png", "L003_C01_D_mask.png"}},
        // A B picture adds its picture and its mask.
        {{{1, 2, "DBS"}, {3, 1, "DS"}},
         2,
         {"L001_C02_B.png", "L001_C02_D.png", "L001_C02_S.png", "L003_C01_D.png", "L003_C01_S.png"},
         {"L001_C02_B_mask.png", "L001_C02_D_mask.png", "L003_C01_D_mask.png"}},
        // A view counts by its S picture, which alone gives no mask.
        {{{12, 40, "S"}}, 1, {"L012_C40_S.png"}, {}},
        // Pictures without their S picture make no camera.
        {{{1, 2, "DB"}, {2, 5, "DS"}}, 1, {"L002_C05_D.png", "L002_C05_S.png"}, {"L002_C05_D_mask.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backgrounds[0]);
        kit::TempGameFolder caseGame;
        kit::TempFolder caseProgram;
        setProgramFolderOverride(pathToUtf8(caseProgram.path()));
        for (const View& view : c.views)
            for (const char* letter = view.letters; *letter; ++letter)
                caseGame.write(viewFile(view, *letter), kit::viewImageFile(kit::patternedViewPicture(1024, 512, 1)));
        ASSERT_TRUE(startBackgroundExport(exporter, pathToUtf8(caseGame.path())));
        finish();
        expectCounts(c.cameras, c.cameras, static_cast<std::int32_t>(c.backgrounds.size() + c.masks.size()), 0);
        EXPECT_EQ(namesIn(caseProgram.path() / "UserData/Exports/Backgrounds"), c.backgrounds);
        EXPECT_EQ(namesIn(caseProgram.path() / "UserData/Exports/Masks"), c.masks);
    }
}

TEST_F(ConcurrentBackgroundExport, TheFilesHoldTheViewAndTheMaskOfTheWholePicture)
{
    writeViews({{1, 2, "DBS"}});
    // A picture of exactly the view's size, its indices in the order the game stores them.
    const View small{4, 7, "DS"};
    for (const char letter : {'D', 'S'}) {
        Bytes stored(std::size_t{kViewWidth} * kViewHeight);
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i] = static_cast<std::uint8_t>(i * 11 + static_cast<std::size_t>(letter));
        game.write(viewFile(small, letter),
                   kit::viewImageFileStored("VRAM", kViewWidth, kViewHeight, stored,
                                            kit::patternedViewPicture(1, 1, 0).palette)); // its palette
    }
    ASSERT_TRUE(start());
    finish();
    expectCounts(2, 2, 8, 0);

    const std::string backgrounds = pathToUtf8(exports() / "Backgrounds") + "/";
    const std::string masks = pathToUtf8(exports() / "Masks") + "/";
    const View views[] = {{1, 2, "DBS"}, small};
    for (const View& view : views)
        for (std::int32_t variant = 0; variant < 3; ++variant) {
            const std::string name = customImageBaseName(view.level, view.camera, variant);
            SCOPED_TRACE(name);
            ViewImage image;
            if (!readViewImage(dataFolder(), view.level, view.camera, variant, image)) {
                EXPECT_FALSE(std::filesystem::exists(utf8Path(backgrounds + name + ".png")));
                continue;
            }
            std::vector<std::uint32_t> view640;
            ASSERT_TRUE(readViewImageRgba(dataFolder(), view.level, view.camera, variant, view640));
            std::int32_t width = 0;
            std::int32_t height = 0;
            std::vector<std::uint32_t> pixels;
            ASSERT_TRUE(loadImageRgba(backgrounds + name + ".png", width, height, pixels));
            EXPECT_EQ(width, kViewWidth);
            EXPECT_EQ(height, kViewHeight);
            EXPECT_EQ(pixels, view640);

            Bytes mask;
            const bool haveMask = loadImageGrey(masks + name + "_mask.png", width, height, mask);
            ASSERT_EQ(haveMask, variant != kViewVariantFlashlight);
            if (!haveMask)
                continue;
            EXPECT_EQ(width, image.width);
            EXPECT_EQ(height, image.height);
            EXPECT_EQ(mask, viewMaskBytes(image));
        }
    // The view pictures differ from each other, so none was written under another's name.
    EXPECT_NE(kit::readWholeFile(exports() / "Backgrounds/L001_C02_D.png"),
              kit::readWholeFile(exports() / "Backgrounds/L001_C02_B.png"));
}

TEST_F(ConcurrentBackgroundExport, PicturesThatCannotBeReadGiveNoFileWhileTheirCameraCounts)
{
    writeViews({{1, 2, "S"}});
    // Camera 1: a damaged S picture (one byte short) and a D picture that is not one.
    Bytes damaged = kit::viewImageFile(kit::patternedViewPicture(1024, 512, 3));
    damaged.pop_back();
    game.write("levels/1/view_01S", damaged);
    game.write("levels/1/view_01D", std::string_view("LMVR but nothing more"));
    // Camera 3: a D picture below 640 x 480, and an S picture of 1024 x 256.
    game.write("levels/1/view_03D", kit::viewImageFile(kit::patternedViewPicture(512, 512, 4)));
    game.write("levels/1/view_03S", kit::viewImageFile(kit::patternedViewPicture(1024, 256, 5)));
    ASSERT_TRUE(start());
    finish();
    expectCounts(3, 3, 1, 0);
    EXPECT_EQ(listed("Backgrounds"), Names{"L001_C02_S.png"});
    EXPECT_EQ(listed("Masks"), Names{});
}

TEST_F(ConcurrentBackgroundExport, WithoutUserDataTheExportFinishesAtOnceWithNoFiles)
{
    writeViews({{1, 2, "DS"}, {1, 3, "DS"}});
    // A file where the program folder should be: UserData cannot be had.
    setProgramFolderOverride(pathToUtf8(program.write("file", std::string_view("x"))));
    ASSERT_TRUE(start());
    finish();
    EXPECT_TRUE(exporter.finished.load());
    EXPECT_EQ(exporter.camerasDone.load(), 0);
    EXPECT_EQ(exporter.filesWritten.load(), 0);
    EXPECT_EQ(exporter.filesFailed.load(), 0);

    // The worker alone, on this thread, with no UserData folder: nothing is made anywhere.
    BackgroundExporter direct;
    direct.running.store(true);
    exportBackgroundsWorker(direct, dataFolder(), "");
    EXPECT_TRUE(direct.finished.load());
    EXPECT_FALSE(direct.running.load());
    EXPECT_EQ(direct.camerasDone.load(), 0);
    EXPECT_EQ(direct.filesWritten.load(), 0);
    EXPECT_EQ(namesIn(program.path()), Names{"file"});
}

TEST_F(ConcurrentBackgroundExport, AStartWhileRunningChangesNothing)
{
    writeViews({{1, 2, "DS"}, {1, 3, "DS"}});
    exporter.cameraStarted = gate.hook();
    ASSERT_TRUE(start());
    ASSERT_TRUE(gate.waitUntilHeld());
    const std::thread::id worker = exporter.thread.get_id();

    EXPECT_FALSE(start());
    EXPECT_EQ(exporter.thread.get_id(), worker);
    expectHeldInTheFirstOf(2);

    gate.open.store(true);
    finish();
    EXPECT_FALSE(gate.timedOut());
    // One export, not two.
    expectCounts(2, 2, 6, 0);
    EXPECT_EQ(gate.begun(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 2}, {1, 3}}));
}

TEST_F(ConcurrentBackgroundExport, AFinishedExportStartedAgainCountsFromZero)
{
    writeViews({{1, 2, "DS"}, {1, 3, "DS"}});
    ASSERT_TRUE(start());
    finish();
    expectCounts(2, 2, 6, 0);
    EXPECT_TRUE(exporter.cancel.load()) << "the stop that joined the finished thread";

    exporter.cameraStarted = gate.hook();
    ASSERT_TRUE(start());
    ASSERT_TRUE(gate.waitUntilHeld());
    expectHeldInTheFirstOf(2);
    gate.open.store(true);
    finish();
    expectCounts(2, 2, 6, 0);

    // A finished thread that nobody joined is joined by the next start.
    exporter.cameraStarted = {};
    ASSERT_TRUE(start());
    ASSERT_TRUE(kit::waitUntil(kExportTimeout, [this] { return exporter.finished.load(); }));
    ASSERT_TRUE(exporter.thread.joinable());
    ASSERT_TRUE(start());
    finish();
    expectCounts(2, 2, 6, 0);
}

TEST_F(ConcurrentBackgroundExport, AStopInsideACameraLetsItWriteAllItsFilesAndBeginsNoOther)
{
    writeViews({{1, 2, "DBS"}, {1, 3, "DS"}, {2, 1, "DS"}});
    exporter.cameraStarted = gate.hook([this] { return exporter.cancel.load(); });
    ASSERT_TRUE(start());
    ASSERT_TRUE(gate.waitUntilHeld());
    stopBackgroundExport(exporter);

    EXPECT_FALSE(gate.timedOut());
    EXPECT_FALSE(exporter.thread.joinable());
    EXPECT_FALSE(exporter.running.load());
    EXPECT_TRUE(exporter.finished.load());
    // The camera under way: three pictures and two masks.
    expectCounts(1, 3, 5, 0);
    EXPECT_EQ(gate.begun(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 2}}));
    EXPECT_EQ(listed("Backgrounds"), (Names{"L001_C02_B.png", "L001_C02_D.png", "L001_C02_S.png"}));
    EXPECT_EQ(listed("Masks"), (Names{"L001_C02_B_mask.png", "L001_C02_D_mask.png"}));

    // Stopping again, or an exporter that never ran, is harmless.
    stopBackgroundExport(exporter);
    BackgroundExporter idle;
    stopBackgroundExport(idle);
    EXPECT_FALSE(idle.finished.load());
}

TEST_F(ConcurrentBackgroundExport, AFolderInTheWayOfAFileCountsOneFailureAndIsLeftAlone)
{
    writeViews({{1, 2, "DS"}, {1, 3, "DS"}});
    ASSERT_TRUE(start());
    finish();
    expectCounts(2, 2, 6, 0);
    const Names backgrounds = listed("Backgrounds");
    const Names masks = listed("Masks");
    std::vector<Bytes> earlier;
    for (const std::string& name : backgrounds)
        earlier.push_back(kit::readWholeFile(exports() / "Backgrounds" / name));

    // The S picture of camera 2 has a folder in its place, which holds a file of the user's.
    std::filesystem::remove(exports() / "Backgrounds/L001_C02_S.png");
    program.write("UserData/Exports/Backgrounds/L001_C02_S.png/notes.txt", std::string_view("mine"));
    ASSERT_TRUE(start());
    finish();
    expectCounts(2, 2, 5, 1);
    EXPECT_TRUE(std::filesystem::is_directory(exports() / "Backgrounds/L001_C02_S.png"));
    EXPECT_EQ(kit::readWholeFile(exports() / "Backgrounds/L001_C02_S.png/notes.txt"), (Bytes{'m', 'i', 'n', 'e'}));
    // The other files are there whole, as before, and no temporary file is left.
    EXPECT_EQ(listed("Backgrounds"), backgrounds);
    EXPECT_EQ(listed("Masks"), masks);
    for (std::size_t i = 0; i < backgrounds.size(); ++i) {
        if (backgrounds[i] != "L001_C02_S.png") {
            EXPECT_EQ(kit::readWholeFile(exports() / "Backgrounds" / backgrounds[i]), earlier[i]) << backgrounds[i];
        }
    }

    // A file in the place of the masks' folder fails both masks too, and stays as it was.
    const std::string_view notAFolder("not a folder");
    std::filesystem::remove_all(exports() / "Masks");
    program.write("UserData/Exports/Masks", notAFolder);
    ASSERT_TRUE(start());
    finish();
    expectCounts(2, 2, 3, 3);
    EXPECT_EQ(kit::readWholeFile(exports() / "Masks"), Bytes(notAFolder.begin(), notAFolder.end()));
}

TEST_F(ConcurrentBackgroundExport, AThreadThatCannotStartLeavesNoRunAndALaterStartWorks)
{
    writeViews({{1, 2, "DS"}, {1, 3, "DS"}});
    ASSERT_TRUE(start());
    finish();
    expectCounts(2, 2, 6, 0);

    static std::atomic<int> attempts{0};
    attempts.store(0);
    exporter.launch = [](std::function<void()>) -> std::thread {
        attempts.fetch_add(1);
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_FALSE(start());
    EXPECT_EQ(attempts.load(), 1);
    EXPECT_FALSE(exporter.running.load());
    EXPECT_FALSE(exporter.finished.load());
    EXPECT_FALSE(exporter.thread.joinable());
    expectCounts(0, 0, 0, 0);

    // A launcher that hands back no thread is no run either.
    exporter.launch = [](std::function<void()>) { return std::thread(); };
    EXPECT_FALSE(start());
    EXPECT_FALSE(exporter.running.load());

    exporter.launch = launchExportThread;
    ASSERT_TRUE(start());
    finish();
    expectCounts(2, 2, 6, 0);
}

} // namespace
} // namespace duskward
