#pragma once
// What the program tests read back from a scripted run: where the 640 x 480 picture lands in a
// screenshot, whether a screenshot shows a view's picture, and the world's lines of the play log.
#include "kit/bmp_reader.h"
#include "kit/start_folder_writer.h"
#include "program_fixture.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace duskward::test {

// Where a point of the 640 x 480 picture lands in a frame of this size: the picture fills the
// largest 4:3 area centred in it.
std::array<double, 2> onScreen(const kit::Picture& shot, double x, double y);

// The screenshot's pixel at a point of the picture.
std::array<int, 3> pictureRgb(const kit::Picture& shot, double x, double y);

// The screenshot shows a view's picture filling the frame's 4:3 area: every block of the
// pattern (`block` picture pixels square) in its own colour, sampled at its centre and near its
// corners.
void expectViewPicture(const std::filesystem::path& file, std::array<std::uint8_t, 3> (*viewColour)(int x, int y),
                       int block = kit::kStartBlock);

// The lines of the log that the world wrote about the level and view it shows, without the time.
std::vector<std::string> worldLines(const std::vector<std::string>& log);

// The user's own pictures of the start view: 1280 x 960, blocks of 64 pixels (32 of the 640 x 480
// picture) in colours of their own, as both layers.
inline constexpr int kUserBlock = 64;
std::array<std::uint8_t, 3> userPictureColour(int x, int y);
// Writes them into the copy's UserData/Backgrounds as the start view's D and S pictures.
void writeUserPictures(const ProgramCopy& copy);

} // namespace duskward::test
