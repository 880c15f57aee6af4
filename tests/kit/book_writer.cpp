/*
 * Composes book screens and page pictures from flat colours, so that a test can tell by colour
 * alone which piece covers a pixel. bookScreen only builds the screen; writeBookScreen turns it
 * into file bytes and stores them, while writePagePicture fills a picture directly.
 */
#include "kit/book_writer.h"

#include "kit/front_end_writer.h"
#include "kit/picture_writer.h"

namespace kit {
namespace {

constexpr std::uint16_t kPageWidth = 640;
constexpr std::uint16_t kPageHeight = 480;
// The left and right widths must add up to kPageWidth: 512 + 128 = 640.
constexpr std::uint16_t kLeftWidth = 512;
constexpr std::uint16_t kRightWidth = 128;
constexpr std::uint16_t kArrowSide = 32;

BitmapRecord piece(const char* name, std::uint16_t width, std::uint16_t height, std::uint16_t colour)
{
    return flatBitmap(name, width, height, width, height, colour);
}

} // namespace

ScreenWriter bookScreen(std::span<const std::string> texts)
{
    ScreenWriter screen;
    addBlockFont(screen, kBookFontName, kBookFontHeight);
    screen.bitmap(piece("BMP_LEFT", kLeftWidth, kPageHeight, kBookLeftColour));
    screen.bitmap(piece("BMP_RIGHT", kRightWidth, kPageHeight, kBookRightColour));
    screen.bitmap(piece("BMP_PREV", kArrowSide, kArrowSide, kBookArrowColour));
    screen.bitmap(piece("BMP_NEXT", kArrowSide, kArrowSide, kBookArrowColour));
    screen.texts(texts);
    return screen;
}

void writeBookScreen(const TempFolder& folder, std::string_view name, std::span<const std::string> texts)
{
    // The name is used as given, folder included, whereas writePagePicture adds "book/" and ".VRM"
    // itself.
    folder.write(name, bookScreen(texts).file());
}

void writePagePicture(const TempFolder& folder, std::string_view name, std::uint16_t colour)
{
    VrmPicture picture;
    // The stride equals the width, so rows carry no padding and the picture needs exactly 640 *
    // 480 = 307200 words.
    picture.stride = kPageWidth;
    picture.rows = kPageHeight;
    picture.width = kPageWidth;
    picture.height = kPageHeight;
    picture.words.assign(std::size_t{kPageWidth} * kPageHeight, colour);
    folder.write("book/" + std::string(name) + ".VRM", vrmFile(picture));
}

} // namespace kit
