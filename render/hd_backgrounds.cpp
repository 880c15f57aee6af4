/*
 * Finds, decodes and keeps track of replacement pictures for one camera view. The view loader
 * builds a base name, starts the background and mask as tasks and takes the lit picture itself;
 * each goes through takePicture, which looks the file up, compares it with the earlier record and
 * then either moves the old pixels over or decodes. The tasks share the result and the earlier
 * images by reference but touch separate fields, so no lock is used and both must finish before
 * the result is returned. The single-picture loaders use the same path with an empty earlier
 * record.
 */
#include "render/hd_backgrounds.h"

#include "common/files.h"
#include "common/paths.h"

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

namespace duskward {
namespace {

// Order is preference: with both a .png and a .jpg of one base name, the .png is used.
constexpr std::array<const char*, 5> kExtensions{".png", ".jpg", ".jpeg", ".bmp", ".tga"};

// The file that a picture of `baseName` would be read from, with its size and modification time;
// an empty path when there is none.
CustomPictureFile lookUp(const std::string& folder, const std::string& baseName)
{
    CustomPictureFile file;
    file.path = findCustomImageFile(folder, baseName);
    if (file.path.empty())
        return file;
    std::error_code ec;
    const std::filesystem::path path = utf8Path(file.path);
    file.size = std::filesystem::file_size(path, ec);
    // A failed query does not leave a usable size, so 0 is stored; the file still counts as found
    // and the loader decides what becomes of it.
    if (ec)
        file.size = 0;
    const auto modified = std::filesystem::last_write_time(path, ec);
    file.modified = ec ? 0 : static_cast<std::int64_t>(modified.time_since_epoch().count());
    return file;
}

void markLoad(CustomPictureFile& file, bool loaded, std::int32_t width, std::int32_t height)
{
    // The size tells the two failures apart: a failed load reporting 20000 x 100 is Refused, one
    // reporting 0 x 0 is Unreadable.
    file.state = loaded ? CustomPictureState::Loaded
                        : width > 0 && height > 0 ? CustomPictureState::Refused : CustomPictureState::Unreadable;
    file.width = width;
    file.height = height;
}

// One picture of a view into its part of the result: taken over from the earlier result when its
// file has not changed, else decoded. Nothing thrown leaves it: a failure counts as not found.
template <typename Pixel, typename Load>
void takePicture(const std::string& folder, const std::string& baseName, CustomPictureFile& previousFile,
                 std::vector<Pixel>& previousPixels, CustomPictureFile& file, std::vector<Pixel>& pixels,
                 std::int32_t& width, std::int32_t& height, Load load) noexcept
{
    try {
        file = lookUp(folder, baseName);
        if (!file.path.empty()) {
            // Refused and Unreadable outcomes are taken over as well, so a bad file is not tried
            // again on each entry until its path, size or time changes.
            if (previousFile.state != CustomPictureState::Absent && file.sameFile(previousFile)) {
                file.state = previousFile.state;
                file.width = previousFile.width;
                file.height = previousFile.height;
                // The move empties the earlier record's pixels, so that record cannot serve as the
                // source a second time.
                if (file.state == CustomPictureState::Loaded)
                    pixels = std::move(previousPixels);
            } else {
                // Starting from 0 makes a loader that fails before it learns a size end up as
                // Unreadable.
                std::int32_t w = 0;
                std::int32_t h = 0;
                const bool loaded = load(file.path, w, h, pixels);
                markLoad(file, loaded, w, h);
            }
        }
    } catch (...) {
        // Clearing the record drops its path and state, so the next load cannot match it and tries
        // the file afresh. Pixels may be partly filled by then.
        file = {};
        pixels.clear();
    }
    // A refused file keeps its stated size in the record, but the view's own width and height
    // become 0 so that nobody draws it.
    const bool loaded = file.state == CustomPictureState::Loaded;
    width = loaded ? file.width : 0;
    height = loaded ? file.height : 0;
}

// Starts a task, or runs it here when it cannot be started.
std::future<void> startTask(CustomTaskLauncher launch, const std::function<void()>& work)
{
    try {
        return launch(work);
    } catch (...) {
        // The launcher received a copy, so `work` is still intact here. The empty future returned
        // afterwards tells the caller that there is nothing to wait for.
        work();
        return {};
    }
}

} // namespace

bool CustomPictureFile::sameFile(const CustomPictureFile& other) const
{
    // Two records without a file never match, although all their fields are equal.
    return !path.empty() && path == other.path && size == other.size && modified == other.modified;
}

std::future<void> launchCustomTask(std::function<void()> work)
{
    // The async policy is named because the default one may defer the work until someone waits,
    // which would end the parallel decoding.
    return std::async(std::launch::async, std::move(work));
}

std::string customImageBaseName(std::int32_t level, std::int32_t camera, std::int32_t variant)
{
    const char letter = variant == 0 ? 'D' : variant == 1 ? 'B' : 'S';
    char name[40];
    // Level 7, camera 3, variant 0 gives L007_C03_D. The widths are minimums: camera 123 gives
    // C123. Even two 11-character numbers need only 28 bytes with the terminator.
    std::snprintf(name, sizeof name, "L%03d_C%02d_%c", static_cast<int>(level), static_cast<int>(camera), letter);
    return name;
}

std::string userDataSubfolder(const std::string& name)
{
    return userDataSubfolder(getUserDataFolder(), name);
}

std::string userDataSubfolder(const std::string& userData, const std::string& name)
{
    // Without this check the name alone would be created relative to the working directory.
    if (userData.empty())
        return {};
    std::error_code ec;
    std::filesystem::create_directories(utf8Path(userData + name), ec);
    return userData + name + "/";
}

std::string findCustomImageFile(const std::string& folder, const std::string& baseName)
{
    // An empty folder would otherwise turn the search to the working directory.
    if (folder.empty())
        return {};
    for (const char* extension : kExtensions) {
        const std::string path = folder + baseName + extension;
        std::error_code ec;
        if (std::filesystem::is_regular_file(utf8Path(path), ec) && !ec)
            return path;
    }
    return {};
}

bool loadCustomBackground(const CustomImageSearch& search, std::int32_t variant, CustomPictureFile& file,
                          std::vector<std::uint32_t>& pixels)
{
    // An empty record is in state Absent, which rules out reuse and forces a decode.
    CustomPictureFile none;
    std::vector<std::uint32_t> unused;
    std::int32_t width = 0;
    std::int32_t height = 0;
    takePicture(search.backgroundsFolder, customImageBaseName(search.level, search.camera, variant), none, unused,
                file, pixels, width, height,
                [&](const std::string& path, std::int32_t& w, std::int32_t& h, std::vector<std::uint32_t>& out) {
                    return loadImageRgba(path, w, h, out, search.limits);
                });
    return file.state == CustomPictureState::Loaded;
}

bool loadCustomMask(const CustomImageSearch& search, CustomPictureFile& file, std::vector<std::uint8_t>& bytes)
{
    CustomPictureFile none;
    std::vector<std::uint8_t> unused;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The mask follows the base picture's variant from `search`, for example L007_C03_D_mask.
    takePicture(search.masksFolder, customImageBaseName(search.level, search.camera, search.variant) + "_mask", none,
                unused, file, bytes, width, height,
                [&](const std::string& path, std::int32_t& w, std::int32_t& h, std::vector<std::uint8_t>& out) {
                    return loadImageGrey(path, w, h, out, search.limits);
                });
    return file.state == CustomPictureState::Loaded;
}

CustomViewImages loadCustomViewImages(const CustomImageSearch& search, CustomViewImages&& previous)
{
    CustomViewImages result;
    const auto loadRgba = [&search](const std::string& path, std::int32_t& w, std::int32_t& h,
                                    std::vector<std::uint32_t>& out) {
        return loadImageRgba(path, w, h, out, search.limits);
    };
    const auto loadGrey = [&search](const std::string& path, std::int32_t& w, std::int32_t& h,
                                    std::vector<std::uint8_t>& out) {
        return loadImageGrey(path, w, h, out, search.limits);
    };
    const std::string baseName = customImageBaseName(search.level, search.camera, search.variant);

    // Each part of the result and of `previous` is touched by one thread only.
    std::future<void> background = startTask(search.launch, [&] {
        takePicture(search.backgroundsFolder, baseName, previous.backgroundFile, previous.backgroundPixels,
                    result.backgroundFile, result.backgroundPixels, result.backgroundWidth, result.backgroundHeight,
                    loadRgba);
    });
    std::future<void> mask = startTask(search.launch, [&] {
        takePicture(search.masksFolder, baseName + "_mask", previous.maskFile, previous.maskBytes, result.maskFile,
                    result.maskBytes, result.maskWidth, result.maskHeight, loadGrey);
    });
    // The lit picture is variant 2 whatever base variant was asked for. takePicture is noexcept,
    // so a failed decode here cannot skip the waits below while tasks still write to `result`.
    takePicture(search.backgroundsFolder, customImageBaseName(search.level, search.camera, 2), previous.litFile,
                previous.litPixels, result.litFile, result.litPixels, result.litWidth, result.litHeight, loadRgba);
    // A future is invalid when its task already ran on this thread, and waiting on an invalid one
    // is undefined.
    if (background.valid())
        background.wait();
    if (mask.valid())
        mask.wait();
    return result;
}

std::string customPictureNotUsedLine(const std::string& path, std::int32_t width, std::int32_t height)
{
    std::string line = "custom picture not used: " + pathToUtf8(utf8Path(path).filename());
    if (width > 0 && height > 0)
        return line + " (" + std::to_string(width) + "x" + std::to_string(height) + ")";
    return line + " (unreadable)";
}

std::vector<std::string> customPictureNotices(const CustomViewImages& images)
{
    std::vector<std::string> lines;
    // Lines come in the order base, lit, mask; absent and loaded pictures add none.
    for (const CustomPictureFile* file : {&images.backgroundFile, &images.litFile, &images.maskFile}) {
        if (file->state == CustomPictureState::Refused)
            lines.push_back(customPictureNotUsedLine(file->path, file->width, file->height));
        else if (file->state == CustomPictureState::Unreadable)
            lines.push_back(customPictureNotUsedLine(file->path, 0, 0));
    }
    return lines;
}

} // namespace duskward
