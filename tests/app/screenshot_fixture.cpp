/*
 * Maps points of the 640 x 480 picture to screenshot pixels and compares the colours found there
 * with expected ones. Single lookups and the whole-view check share one mapping, so a test can
 * give picture coordinates whatever the window's size. The rest filters the play log and provides
 * user pictures, with the colour function that predicts them.
 */
#include "screenshot_fixture.h"

#include "kit/png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace duskward::test {

std::array<double, 2> onScreen(const kit::Picture& shot, double x, double y)
{
    // At 1920 x 1080 the area is 1440 x 1080 with 240 pixels left free on each side, so x 320
    // lands at 960.
    const double width = shot.width;
    const double height = shot.height;
    const double shownWidth = std::min(width, height * 4.0 / 3.0);
    const double shownHeight = shownWidth * 3.0 / 4.0;
    return {(width - shownWidth) / 2.0 + x * shownWidth / 640.0,
            (height - shownHeight) / 2.0 + y * shownHeight / 480.0};
}

std::array<int, 3> pictureRgb(const kit::Picture& shot, double x, double y)
{
    // The cast drops the fraction, so x must stay below 640 and y below 480: in a 4:3 shot, 640
    // would give the column just past the last.
    const auto at = onScreen(shot, x, y);
    return shot.rgb(static_cast<std::uint32_t>(at[0]), static_cast<std::uint32_t>(at[1]));
}

void expectViewPicture(const std::filesystem::path& file, std::array<std::uint8_t, 3> (*viewColour)(int x, int y),
                       int block)
{
    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(file, shot));
    ASSERT_GE(shot.width, 320u);
    ASSERT_GE(shot.height, 240u);
    const int kBlock = block;
    // Keeps the corner samples off the block edges, where scaling may mix neighbouring colours: 4
    // for a block of 32, 9 for 64.
    const int kInset = std::max(4, block * 3 / 20);
    constexpr int kTolerance = 6;
    int wrong = 0;
    for (int top = 0; top < 480; top += kBlock)
        for (int left = 0; left < 640; left += kBlock) {
            // One colour, taken at the top left corner, stands for the whole block, so `block`
            // must match the pattern's own size.
            const auto colour = viewColour(left, top);
            for (const auto& [dx, dy] : {std::pair{kBlock / 2, kBlock / 2}, std::pair{kInset, kInset},
                                         std::pair{kBlock - kInset, kInset}, std::pair{kInset, kBlock - kInset},
                                         std::pair{kBlock - kInset, kBlock - kInset}}) {
                const auto at = onScreen(shot, left + dx, top + dy);
                const auto x = static_cast<std::uint32_t>(at[0]);
                const auto y = static_cast<std::uint32_t>(at[1]);
                const auto got = shot.rgb(x, y);
                bool near = true;
                for (int c = 0; c < 3; ++c)
                    near = near && std::abs(got[static_cast<std::size_t>(c)] - colour[static_cast<std::size_t>(c)]) <=
                                       kTolerance;
                // Every mismatch is counted but only the first ten are printed; the check after
                // the loops reports the total.
                if (!near && ++wrong <= 10)
                    ADD_FAILURE() << "picture point " << left + dx << "," << top + dy << " at " << x << "," << y
                                  << " of " << shot.width << "x" << shot.height << ": " << got[0] << " " << got[1]
                                  << " " << got[2] << ", expected " << int{colour[0]} << " " << int{colour[1]} << " "
                                  << int{colour[2]};
            }
        }
    EXPECT_EQ(wrong, 0) << file;
}

std::vector<std::string> worldLines(const std::vector<std::string>& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : log) {
        const auto at = line.find(" s  level ");
        // Skips the four characters " s  ", so the kept line begins with "level".
        if (at != std::string::npos)
            lines.push_back(line.substr(at + 4));
    }
    return lines;
}

std::array<std::uint8_t, 3> userPictureColour(int x, int y)
{
    // Doubling turns picture coordinates into those of the 1280-pixel image: x 40 becomes 80,
    // which is in block column 1.
    const std::uint32_t colour = kit::gridColour(2 * x / kUserBlock, 2 * y / kUserBlock);
    return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16)};
}

void writeUserPictures(const ProgramCopy& copy)
{
    const auto picture = kit::pngFile(1280, 960, kit::gridPicture(1280, 960, kUserBlock));
    copy.temp().write("UserData/Backgrounds/L001_C00_D.png", picture);
    copy.temp().write("UserData/Backgrounds/L001_C00_S.png", picture);
}

} // namespace duskward::test
