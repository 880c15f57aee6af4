// The user's own view pictures: their names, the search of the two folders, the load of a view's
// three pictures on tasks, what a re-entry takes over, and the notices of pictures not used.
#include "render/hd_backgrounds.h"

#include "common/files.h"
#include "common/paths.h"
#include "kit/png_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace duskward {
namespace {

using Pixels = std::vector<std::uint32_t>;
using Bytes = std::vector<std::uint8_t>;

TEST(CustomImageBaseName, NamesLevelCameraAndVariantLetter)
{
    // The numbers are padded with zeros to three digits for the level and two for the camera, and
    // a minus sign takes one of those places: -5 becomes L-05 and -1 becomes C-1. Larger numbers
    // are not cut, so 1234 and 100 stay whole. Variant 0 gives D, 1 gives B, and the other values
    // tried (2, 5 and -1) give S.
    struct Case {
        std::int32_t level, camera, variant;
        const char* name;
    };
    const Case cases[] = {
        {7, 3, 2, "L007_C03_S"},   {1, 2, 0, "L001_C02_D"}, {1, 2, 1, "L001_C02_B"},
        {1, 2, 5, "L001_C02_S"},   {1, 2, -1, "L001_C02_S"}, {0, 0, 0, "L000_C00_D"},
        {1234, 100, 1, "L1234_C100_B"}, {-5, -1, 0, "L-05_C-1_D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(customImageBaseName(c.level, c.camera, c.variant), c.name);
}

// A program folder of its own with its UserData folder, and the search of level 1, camera 2.
class CustomPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override has to be in place before the two userDataSubfolder calls below, because
        // they resolve their paths under it.
        setProgramFolderOverride(pathToUtf8(program.path()));
        search.level = 1;
        search.camera = 2;
        search.variant = 0;
        search.backgroundsFolder = userDataSubfolder("Backgrounds");
        search.masksFolder = userDataSubfolder("Masks");
    }
    // The override lives outside the fixture. Left in place, it would still name this test's
    // program folder when the next test runs. TearDown runs before the members are destroyed, so
    // the override goes before the folder object does.
    void TearDown() override { setProgramFolderOverride(""); }

    // The path is relative to UserData. The full path comes back so that a test can read or set
    // the file's modification time later.
    std::filesystem::path put(const std::string& relative, const Bytes& bytes) const
    {
        return program.write("UserData/" + relative, bytes);
    }
    // Always PNG bytes, whatever name the file is then given. Pictures of one size but different
    // block values differ in content, which is how the tests tell which file a result was decoded
    // from.
    static Bytes picture(int width, int height, int block = 8)
    {
        return kit::pngFile(width, height, kit::gridPicture(width, height, block));
    }

    kit::TempFolder program;
    // Tests change this between loads to ask for another variant, camera, limit or way of
    // launching tasks. What they leave alone keeps the values from SetUp or its defaults.
    CustomImageSearch search;
};

TEST_F(CustomPictures, SubfoldersOfUserDataAreMadeWithTheirParents)
{
    // The returned folders end in a slash, so a file name can be appended directly, as the tests
    // below do.
    const std::string userData = pathToUtf8(program.path()) + "/UserData/";
    EXPECT_EQ(search.backgroundsFolder, userData + "Backgrounds/");
    EXPECT_EQ(search.masksFolder, userData + "Masks/");
    EXPECT_EQ(userDataSubfolder("Exports/Masks"), userData + "Exports/Masks/");
    EXPECT_TRUE(std::filesystem::is_directory(program.path() / "UserData" / "Exports" / "Masks"));
    EXPECT_EQ(userDataSubfolder("Exports/Masks"), userData + "Exports/Masks/") << "an existing folder is fine";
    // In a UserData folder resolved before: the same, and nothing without one.
    EXPECT_EQ(userDataSubfolder(userData, "Exports/Backgrounds"), userData + "Exports/Backgrounds/");
    EXPECT_TRUE(std::filesystem::is_directory(program.path() / "UserData" / "Exports" / "Backgrounds"));
    EXPECT_EQ(userDataSubfolder("", "Exports/Backgrounds"), "");

    // Without UserData (a file where the program folder should be) there is no folder.
    const auto file = program.write("file", std::string_view("x"));
    // The program folder is now a regular file, so no directory can be made beneath it. The
    // failure comes back as an empty string, which findCustomImageFile in turn answers with an
    // empty string.
    setProgramFolderOverride(pathToUtf8(file));
    EXPECT_EQ(userDataSubfolder("Backgrounds"), "");
    EXPECT_EQ(findCustomImageFile("", "L001_C02_D"), "");
}

TEST_F(CustomPictures, TheFirstExtensionThatNamesARegularFileIsTaken)
{
    const std::string folder = search.backgroundsFolder;
    EXPECT_EQ(findCustomImageFile(folder, "L001_C02_D"), "");

    // The content is PNG although the name says otherwise, and the file is still found: the search
    // goes by the name and the kind of file, and leaves the bytes to the load.
    put("Backgrounds/L001_C02_D.tga", picture(4, 4));
    EXPECT_EQ(findCustomImageFile(folder, "L001_C02_D"), folder + "L001_C02_D.tga");
    // With jpg, jpeg, bmp and tga all present, jpg wins. Adding a png then beats it, although it
    // was written last.
    put("Backgrounds/L001_C02_D.jpg", picture(4, 4));
    put("Backgrounds/L001_C02_D.jpeg", picture(4, 4));
    put("Backgrounds/L001_C02_D.bmp", picture(4, 4));
    EXPECT_EQ(findCustomImageFile(folder, "L001_C02_D"), folder + "L001_C02_D.jpg");
    put("Backgrounds/L001_C02_D.png", picture(4, 4));
    EXPECT_EQ(findCustomImageFile(folder, "L001_C02_D"), folder + "L001_C02_D.png") << "PNG before JPEG";

    // A folder, a pipe or a link to a folder named like a picture is passed over.
    program.makeFolder("UserData/Backgrounds/L001_C03_D.png");
    // The png name is a directory, so the search has to go on to the next extension instead of
    // stopping at the first name that exists.
    put("Backgrounds/L001_C03_D.jpeg", picture(4, 4));
    EXPECT_EQ(findCustomImageFile(folder, "L001_C03_D"), folder + "L001_C03_D.jpeg");
#ifndef _WIN32
    // Opening a pipe for reading blocks until something writes to it, so a search that opened this
    // candidate to test it would hang here.
    ASSERT_EQ(mkfifo((folder + "L001_C04_D.png").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(program.path() / "UserData", utf8Path(folder + "L001_C04_D.jpg"));
    put("Backgrounds/L001_C04_D.tga", picture(4, 4));
    EXPECT_EQ(findCustomImageFile(folder, "L001_C04_D"), folder + "L001_C04_D.tga");
    // A link to a regular file is taken.
    std::filesystem::create_symlink(utf8Path(folder + "L001_C04_D.tga"), utf8Path(folder + "L001_C05_D.bmp"));
    // The path returned is the link's own, not that of the tga file it points to.
    EXPECT_EQ(findCustomImageFile(folder, "L001_C05_D"), folder + "L001_C05_D.bmp");
#endif
}

TEST_F(CustomPictures, UnicodeFoldersWork)
{
    const auto unicode = program.makeFolder("Spiel \xC3\xA4\xE2\x82\xAC");
    setProgramFolderOverride(pathToUtf8(unicode));
    // SetUp's strings still name the former program folder, so the backgrounds folder has to be
    // resolved again after the override changes. The masks folder is left as it was, since this
    // test only looks at the S picture.
    search.backgroundsFolder = userDataSubfolder("Backgrounds");
    ASSERT_FALSE(search.backgroundsFolder.empty());
    program.write("Spiel \xC3\xA4\xE2\x82\xAC/UserData/Backgrounds/L001_C02_S.png", picture(16, 12));
    const CustomViewImages images = loadCustomViewImages(search);
    EXPECT_EQ(images.litWidth, 16);
    EXPECT_EQ(images.litHeight, 12);
}

TEST_F(CustomPictures, AViewLoadsItsBaseAndSPicturesAndTheBaseMask)
{
    // Each picture in this test has a size of its own (64x48, 32x24, 80x60, 40x30, 4x4), so a
    // mix-up of files shows in the widths alone.
    put("Backgrounds/L001_C02_D.png", picture(64, 48));
    put("Backgrounds/L001_C02_B.png", picture(32, 24)); // another variant: not asked for
    // JPEG is lossy, so the checks below compare this picture's size and pixel count but not its
    // pixel values.
    put("Backgrounds/L001_C02_S.jpg", kit::pictureFile(kit::PictureFormat::Jpeg, 80, 60, 3, Bytes(80 * 60 * 3, 90)));
    const Bytes mask(40 * 30, 255);
    put("Masks/L001_C02_D_mask.png", kit::pictureFile(kit::PictureFormat::Png, 40, 30, 1, mask));
    // A decoy: the mask must be the one named after the base picture, 40x30, and not this 4x4 one
    // named after the S picture.
    put("Masks/L001_C02_S_mask.png", kit::pictureFile(kit::PictureFormat::Png, 4, 4, 1, Bytes(16, 0)));

    const CustomViewImages images = loadCustomViewImages(search);
    EXPECT_EQ(images.backgroundWidth, 64);
    EXPECT_EQ(images.backgroundHeight, 48);
    EXPECT_EQ(images.backgroundPixels, kit::gridPicture(64, 48, 8));
    EXPECT_EQ(images.backgroundFile.state, CustomPictureState::Loaded);
    EXPECT_EQ(images.backgroundFile.path, search.backgroundsFolder + "L001_C02_D.png");
    EXPECT_EQ(images.litWidth, 80);
    EXPECT_EQ(images.litHeight, 60);
    // One element per pixel, 4800 here. The mask likewise holds one byte per pixel, 40 * 30 =
    // 1200.
    EXPECT_EQ(images.litPixels.size(), 80u * 60u);
    EXPECT_EQ(images.maskWidth, 40);
    EXPECT_EQ(images.maskHeight, 30);
    EXPECT_EQ(images.maskBytes, mask);
    EXPECT_TRUE(customPictureNotices(images).empty());

    // Variant B and the mask of B.
    search.variant = 1;
    // The S picture is loaded for this variant too. There is no mask for B, and the mask of D does
    // not stand in for it, so the mask is absent.
    const CustomViewImages lit = loadCustomViewImages(search);
    EXPECT_EQ(lit.backgroundWidth, 32);
    EXPECT_EQ(lit.litWidth, 80);
    EXPECT_EQ(lit.maskWidth, 0);
    EXPECT_EQ(lit.maskFile.state, CustomPictureState::Absent);
}

TEST_F(CustomPictures, MissingRefusedAndUnreadablePicturesHaveNoSizeAndSayWhy)
{
    // The header claims ten thousand million pixels. The picture is refused for its size, and the
    // notice can still quote that size although the width and height in the result are 0.
    put("Backgrounds/L001_C02_D.png", kit::forgedPngHeader(100000, 100000));
    const Bytes good = picture(32, 32);
    // Half of a valid file fails to decode. That is a state apart from a refusal, and its notice
    // says "unreadable" instead of giving a size.
    put("Backgrounds/L001_C02_S.png", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
    const CustomViewImages images = loadCustomViewImages(search);
    EXPECT_EQ(images.backgroundWidth, 0);
    EXPECT_EQ(images.backgroundHeight, 0);
    EXPECT_TRUE(images.backgroundPixels.empty());
    EXPECT_EQ(images.backgroundFile.state, CustomPictureState::Refused);
    EXPECT_EQ(images.litWidth, 0);
    EXPECT_EQ(images.litFile.state, CustomPictureState::Unreadable);
    EXPECT_EQ(images.maskWidth, 0);
    EXPECT_EQ(images.maskFile.state, CustomPictureState::Absent);
    // The background's notice comes before the lit picture's. The missing mask adds none, because
    // having no custom picture is the normal case.
    EXPECT_EQ(customPictureNotices(images),
              (std::vector<std::string>{"custom picture not used: L001_C02_D.png (100000x100000)",
                                        "custom picture not used: L001_C02_S.png (unreadable)"}));

    // The renderer's limit is the search's.
    put("Backgrounds/L001_C02_D.png", picture(300, 20));
    // One side over the limit is enough: 300 exceeds 256 although 20 is well within it.
    search.limits.maxSide = 256;
    const CustomViewImages small = loadCustomViewImages(search);
    EXPECT_EQ(small.backgroundWidth, 0);
    // Only the first notice is compared, because the truncated S picture is still in the folder
    // and has a notice of its own.
    EXPECT_EQ(customPictureNotices(small).at(0), "custom picture not used: L001_C02_D.png (300x20)");
}

TEST_F(CustomPictures, WithoutItsFoldersNothingIsFound)
{
    search.backgroundsFolder.clear();
    search.masksFolder.clear();
    put("Backgrounds/L001_C02_D.png", picture(8, 8));
    const CustomViewImages images = loadCustomViewImages(search);
    EXPECT_EQ(images.backgroundWidth, 0);
    // The picture is on disk, but an empty folder string means there is nowhere to look. That
    // counts as absent, so no notice is given.
    EXPECT_EQ(images.backgroundFile.state, CustomPictureState::Absent);
    EXPECT_TRUE(customPictureNotices(images).empty());
}

// A BMP file of the grid picture.
Bytes bmpPicture(int width, int height, int block)
{
    const Bytes rgb = kit::rgbBytes(kit::gridPicture(width, height, block));
    return kit::pictureFile(kit::PictureFormat::Bmp, width, height, 3, rgb);
}

// Sets a file's modification time back to what it was, after its bytes were changed in place.
void keepModificationTime(const std::filesystem::path& path, std::filesystem::file_time_type time)
{
    std::filesystem::last_write_time(path, time);
}

TEST_F(CustomPictures, AReEntryTakesOverUnchangedFilesAndReadsChangedOnes)
{
    // BMP files: their size depends on the picture's size alone.
    const auto base = put("Backgrounds/L001_C02_D.bmp", bmpPicture(64, 48, 8));
    put("Backgrounds/L001_C02_S.png", picture(64, 48, 4));
    put("Masks/L001_C02_D_mask.png", kit::pictureFile(kit::PictureFormat::Png, 8, 8, 1, Bytes(64, 200)));
    CustomViewImages images = loadCustomViewImages(search);
    ASSERT_EQ(images.backgroundWidth, 64);

    // Same bytes count and time, other content: taken over, so the first decode shows.
    const auto time = std::filesystem::last_write_time(base);
    const Bytes sameSize = bmpPicture(64, 48, 16);
    // Guards the premise of this step: if the byte counts differed, the file would be read again
    // for its size and the unchanged time would prove nothing.
    ASSERT_EQ(sameSize.size(), kit::readWholeFile(base).size());
    program.write("UserData/Backgrounds/L001_C02_D.bmp", sameSize);
    // Has to follow the write, which gives the file a new modification time.
    keepModificationTime(base, time);
    // The earlier result is moved in, so pictures that are taken over come out of it and the new
    // result replaces it.
    images = loadCustomViewImages(search, std::move(images));
    // The file now holds the grid with blocks of 16, so seeing blocks of 8 shows that it was not
    // decoded again. The other two files did not change at all.
    EXPECT_EQ(images.backgroundPixels, kit::gridPicture(64, 48, 8));
    EXPECT_EQ(images.litPixels, kit::gridPicture(64, 48, 4));
    EXPECT_EQ(images.maskBytes, Bytes(64, 200));

    // A new modification time reads the file again.
    keepModificationTime(base, time + std::chrono::seconds(5));
    images = loadCustomViewImages(search, std::move(images));
    EXPECT_EQ(images.backgroundPixels, kit::gridPicture(64, 48, 16));

    // So does another size, and a file that went is gone.
    program.write("UserData/Backgrounds/L001_C02_S.png", picture(20, 10));
    std::filesystem::remove(program.path() / "UserData" / "Masks" / "L001_C02_D_mask.png");
    images = loadCustomViewImages(search, std::move(images));
    EXPECT_EQ(images.litWidth, 20);
    // The earlier result had a mask, and its size and bytes must both go once the file is gone.
    EXPECT_EQ(images.maskWidth, 0);
    EXPECT_TRUE(images.maskBytes.empty());

    // Another view never takes over.
    program.write("UserData/Backgrounds/L001_C03_D.png", picture(64, 48, 8));
    search.camera = 3;
    images = loadCustomViewImages(search, std::move(images));
    EXPECT_EQ(images.backgroundWidth, 64);
    // Camera 3 has no S picture, so anything here would be left over from camera 2. The background
    // width cannot show that, being 64 for both cameras.
    EXPECT_EQ(images.litWidth, 0);
    EXPECT_TRUE(images.litPixels.empty());
}

TEST_F(CustomPictures, AnUnreadableFileIsNotReadAgainUntilItChanges)
{
    const auto broken = put("Backgrounds/L001_C02_D.png", Bytes{1, 2, 3});
    CustomViewImages images = loadCustomViewImages(search);
    EXPECT_EQ(images.backgroundFile.state, CustomPictureState::Unreadable);
    const auto time = std::filesystem::last_write_time(broken);
    // Again three bytes, with the time put back below, so by size and time the file counts as
    // unchanged and its earlier failure stands.
    program.write("UserData/Backgrounds/L001_C02_D.png", Bytes{'B', 'M', 0});
    keepModificationTime(broken, time);
    images = loadCustomViewImages(search, std::move(images));
    EXPECT_EQ(images.backgroundFile.state, CustomPictureState::Unreadable);
    EXPECT_EQ(customPictureNotices(images).size(), 1u) << "still said on every entry";

    // A real picture is longer than three bytes, so the change in size is enough to have it read,
    // whatever its modification time.
    program.write("UserData/Backgrounds/L001_C02_D.png", picture(8, 8));
    images = loadCustomViewImages(search, std::move(images));
    EXPECT_EQ(images.backgroundWidth, 8);
}

TEST(CustomPictureNotUsedLine, NamesTheFileAndItsSizeOrUnreadable)
{
    EXPECT_EQ(customPictureNotUsedLine("/a/b/L001_C00_D.png", 1280, 960),
              "custom picture not used: L001_C00_D.png (1280x960)");
    // A size of 0x0 selects the "unreadable" wording. In both forms the folder part of the path is
    // dropped.
    EXPECT_EQ(customPictureNotUsedLine("/a/b/L001_C00_S.tga", 0, 0),
              "custom picture not used: L001_C00_S.tga (unreadable)");
}

// ---- on tasks -------------------------------------------------------------------------------

std::future<void> cannotStart(std::function<void()>)
{
    // The error std::async itself throws when no thread can be started. The work has not run at
    // this point, so it is left to the caller.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// Starts a task that throws before it does its work.
std::future<void> throwingTask(std::function<void()>)
{
    // The work is dropped without being run. The exception does not leave this function: it is
    // kept in the future and thrown again when the caller asks for the result.
    return std::async(std::launch::async, [] { throw std::runtime_error("task failed"); });
}

class ConcurrentCustomPictures : public CustomPictures {
protected:
    void putThree()
    {
        // The two backgrounds share one size and differ only in their blocks, 8 against 12, so
        // expectThree fails if parallel tasks put a picture in the wrong place.
        put("Backgrounds/L001_C02_D.png", picture(96, 72, 8));
        put("Backgrounds/L001_C02_S.png", picture(96, 72, 12));
        put("Masks/L001_C02_D_mask.png", kit::pictureFile(kit::PictureFormat::Png, 48, 36, 1, Bytes(48 * 36, 77)));
    }
    void expectThree(const CustomViewImages& images)
    {
        EXPECT_EQ(images.backgroundPixels, kit::gridPicture(96, 72, 8));
        EXPECT_EQ(images.litPixels, kit::gridPicture(96, 72, 12));
        EXPECT_EQ(images.maskBytes, Bytes(48 * 36, 77));
        EXPECT_EQ(images.maskWidth, 48);
    }
};

TEST_F(ConcurrentCustomPictures, TheThreePicturesLoadAtOnce)
{
    putThree();
    expectThree(loadCustomViewImages(search));
    // Several views entered at once from threads of their own, each with its two tasks.
    std::vector<std::future<CustomViewImages>> loads;
    // All four loads read the one search object and none changes it. Each get below waits for its
    // load, so none is still using the fixture when the test ends.
    for (int i = 0; i < 4; ++i)
        loads.push_back(std::async(std::launch::async, [this] { return loadCustomViewImages(search); }));
    for (auto& load : loads)
        expectThree(load.get());
}

TEST_F(ConcurrentCustomPictures, TheTasksRunOnThreadsOfTheirOwn)
{
    putThree();
    // Static, so the lambda below can use both without capturing them. They outlast the test body,
    // hence the clear before use.
    static std::vector<std::thread::id> seen;
    static std::mutex mutex;
    seen.clear();
    search.launch = [](std::function<void()> work) {
        // The work is copied into the task, because the parameter it came in is gone once this
        // lambda returns.
        return std::async(std::launch::async, [work] {
            {
                // The lock covers only the list and is released before the work starts. Held
                // longer, it would make the two loads run one after the other.
                std::lock_guard lock(mutex);
                seen.push_back(std::this_thread::get_id());
            }
            work();
        });
    };
    expectThree(loadCustomViewImages(search));
    // Two tasks for three pictures: the third is loaded on the calling thread. The list is read
    // without the lock because each entry is made before its work, and the load has waited for
    // both.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], std::this_thread::get_id());
    EXPECT_NE(seen[1], std::this_thread::get_id());
}

TEST_F(ConcurrentCustomPictures, ATaskThatCannotStartRunsOnTheCallingThread)
{
    putThree();
    // Both launches fail before any work is done, yet all three pictures must arrive, so the load
    // has to catch the error and do the work itself.
    search.launch = cannotStart;
    expectThree(loadCustomViewImages(search));
}

TEST_F(ConcurrentCustomPictures, ATaskThatThrowsLeavesItsPictureNotFound)
{
    putThree();
    // Unlike a failed launch, this hands back a valid future that fails later, and the work is not
    // tried again.
    search.launch = throwingTask;
    const CustomViewImages images = loadCustomViewImages(search);
    EXPECT_EQ(images.backgroundWidth, 0);
    EXPECT_TRUE(images.backgroundPixels.empty());
    // Absent, not Unreadable: the file was never looked at. The background and the mask are the
    // two pictures given to tasks, so both are missing, while the S picture below does not depend
    // on a task.
    EXPECT_EQ(images.backgroundFile.state, CustomPictureState::Absent);
    EXPECT_EQ(images.maskWidth, 0);
    // The calling thread's picture is there all the same.
    EXPECT_EQ(images.litPixels, kit::gridPicture(96, 72, 12));
}

} // namespace
} // namespace duskward
