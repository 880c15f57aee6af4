#pragma once
// The user's own pictures for the game's camera views ("HD backgrounds").
//
// The game's backgrounds are 640 x 480. A user may put pictures of any size in their place by
// dropping files into two folders of UserData:
//
//     Backgrounds/L007_C03_D.png        the lights-off picture of level 7, camera 3
//     Backgrounds/L007_C03_B.png        its lights-on picture (the game has one for some views)
//     Backgrounds/L007_C03_S.png        the view as the flashlight shows it
//     Masks/L007_C03_D_mask.png         the mask of a base picture (D or B), grey: white where
//                                       the scenery may hide the actors, black where it never does
//
// The base name is "L%03d_C%02d_%c" of level, camera and variant letter; the extensions .png,
// .jpg, .jpeg, .bmp and .tga are tried in this order and the first that names a regular file is
// taken (a folder, a pipe or a link to either is passed over). The background export writes its
// files under exactly these names.
//
// Entering a view with the setting on loads the view's three pictures at once: the base picture
// and the mask on two tasks of their own while the calling thread decodes the S picture, then it
// waits for both. The calling thread resolves the folders and the size limits first, so that no
// task asks the platform layer for anything; the tasks write only their own part of the result
// and never the play log. Their exceptions stay inside: a task that throws counts its picture as
// not found, and a task that cannot be started runs on the calling thread.
//
// Re-entering a view is frequent (the flashlight key, a closing screen and the level's lights all
// do it), so the last result is handed back in: a picture whose file has the same path, size and
// modification time as before is taken over undecoded, and any change to a file reads it again.
#include "render/image_files.h"

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace duskward {

// What became of the file of one picture.
enum class CustomPictureState : std::uint8_t {
    Absent,     // no file of the name
    Loaded,     // decoded: its pixels are in the record
    Refused,    // its header states a size beyond the limits: not decoded
    Unreadable, // empty, too large a file, damaged, or not a picture
};

// The file of one picture as it was found. `width` and `height` are its decoded size when
// loaded, the size its header states when refused, and 0 otherwise.
struct CustomPictureFile {
    std::string path; // empty when none was found
    std::uint64_t size = 0;
    std::int64_t modified = 0; // the file system's modification time, in its own ticks
    CustomPictureState state = CustomPictureState::Absent;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // The same file as when it was looked at before (path, size and modification time).
    bool sameFile(const CustomPictureFile& other) const;
};

// The user's pictures of one view. A width and height of 0 mean that the picture is not there
// to be used (not found, refused or unreadable; the file records say which).
struct CustomViewImages {
    std::int32_t backgroundWidth = 0; // the base picture (variant D or B)
    std::int32_t backgroundHeight = 0;
    std::int32_t litWidth = 0; // the S picture
    std::int32_t litHeight = 0;
    std::int32_t maskWidth = 0;
    std::int32_t maskHeight = 0;
    std::vector<std::uint32_t> backgroundPixels;
    std::vector<std::uint32_t> litPixels;
    std::vector<std::uint8_t> maskBytes;

    CustomPictureFile backgroundFile;
    CustomPictureFile litFile;
    CustomPictureFile maskFile;
};

// Starts `work` on a thread of its own; may throw std::system_error when no thread can be had.
// Tests replace it to see a task that cannot be started.
using CustomTaskLauncher = std::future<void> (*)(std::function<void()> work);
std::future<void> launchCustomTask(std::function<void()> work);

// What one load looks for, fixed on the calling thread.
struct CustomImageSearch {
    std::int32_t level = 0;
    std::int32_t camera = 0;
    std::int32_t variant = 0;      // of the base picture: 0 D, 1 B (any other value gives S)
    std::string backgroundsFolder; // userDataSubfolder("Backgrounds"); empty: nothing is found
    std::string masksFolder;       // userDataSubfolder("Masks"); empty: nothing is found
    ImageLimits limits;            // maxSide from the renderer's `textureSideLimit`
    CustomTaskLauncher launch = launchCustomTask;
};

// "L%03d_C%02d_%c" with the variant letter: 0 D, 1 B, anything else S.
std::string customImageBaseName(std::int32_t level, std::int32_t camera, std::int32_t variant);

// The folder `name` (it may hold '/', as "Exports/Masks") in UserData, followed by '/', created
// with any missing parents when missing (a failure to create it is ignored); empty when UserData
// itself is unavailable. Asks the platform layer for the program folder: calling thread only.
std::string userDataSubfolder(const std::string& name);
// The same in the UserData folder `userData` resolved before (`getUserDataFolder`, ending with
// '/'); empty when `userData` is empty. Asks nothing of the platform layer: any thread.
std::string userDataSubfolder(const std::string& userData, const std::string& name);

// The first regular file `folder` + `baseName` + extension, in the extension order above; empty
// when there is none or `folder` is empty. A mask's caller adds "_mask" to the base name.
std::string findCustomImageFile(const std::string& folder, const std::string& baseName);

// The view's base picture of `variant` (or its S picture, for variant 2) from `backgroundsFolder`,
// or the mask of the base picture from `masksFolder`, loaded within the limits. True when loaded;
// `file` says what was found either way.
bool loadCustomBackground(const CustomImageSearch& search, std::int32_t variant, CustomPictureFile& file,
                          std::vector<std::uint32_t>& pixels);
bool loadCustomMask(const CustomImageSearch& search, CustomPictureFile& file, std::vector<std::uint8_t>& bytes);

// The base picture, the S picture and the mask of the view, the first and last on tasks of
// their own while the calling thread loads the S picture. Each picture whose file is the same as
// the one in `previous` is moved over from there instead of decoded again.
CustomViewImages loadCustomViewImages(const CustomImageSearch& search, CustomViewImages&& previous = {});

// The play-log line of a picture file that is not used: "custom picture not used: " + the file's
// name + " (" width "x" height ")", or " (unreadable)" for a size of 0.
std::string customPictureNotUsedLine(const std::string& path, std::int32_t width, std::int32_t height);

// The play-log lines for the pictures that were found and are not used:
// "custom picture not used: " + file name + " (" width "x" height ")" for a picture refused for
// its size, or " (unreadable)".
std::vector<std::string> customPictureNotices(const CustomViewImages& images);

} // namespace duskward
