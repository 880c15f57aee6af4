// bgfx's callback into the renderer: screenshots written as BMP files, fatal errors, and the slots
// that do nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__linux__)
#include <csignal>
#include <sys/resource.h>
#endif

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "render/renderer_callback.h"

namespace {

using namespace duskward;

// Puts the bytes together lowest first, as BMP stores its numbers, so the result does not depend
// on the byte order of the machine: 46 00 00 00 in hex gives 70. The caller must know that at + 3
// lies inside the vector, since the index is not checked.
std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Each byte is widened to 32 unsigned bits before its shift, because a plain byte would become
    // a signed int and a top byte of 0x80 or more would not fit after a shift by 24.
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

// The two-byte form of u32At, with the same lowest-byte-first order and the same need for the
// caller to check the size first.
std::uint16_t u16At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// A source picture of `width` x `height` whose pixel (x, y) holds the bytes
// (x, y, 0x40 + row tag, alpha) with the given pitch; padding bytes are 0xEE.
std::vector<std::uint8_t> sourcePicture(std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                                        std::uint8_t alpha)
{
    // Filling everything with 0xEE first means that the loops only overwrite pixels and leave the
    // padding recognisable. A 2 x 3 picture with pitch 20 takes 60 bytes: 24 of pixels and 36 of
    // padding. The last row has its padding too.
    std::vector<std::uint8_t> bytes(std::size_t(pitch) * height, 0xEE);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are a pitch apart and not width x 4: with pitch 20, pixel (1, 2) starts at byte
            // 2 x 20 + 4 = 44.
            std::uint8_t* p = &bytes[std::size_t(y) * pitch + x * 4];
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = std::uint8_t(0x40 + y);
            p[3] = alpha;
        }
    }
    return bytes;
}

// GoogleTest builds a new fixture object for each test, so every test works with a TempFolder
// object of its own.
class ScreenshotBmp : public ::testing::Test {
protected:
    kit::TempFolder folder;
    std::string path(const char* name) const { return (folder.path() / name).string(); }
};

TEST_F(ScreenshotBmp, TwoByTwoIsSeventyBytesWithTheHeaderFilledIn)
{
    const auto source = sourcePicture(2, 2, 8, 0);
    ASSERT_TRUE(writeScreenshotBmp(path("a.bmp"), 2, 2, 8, source.data(), source.size(), false));
    const auto bytes = kit::readWholeFile(path("a.bmp"));
    // 54 header bytes and 2 x 2 pixels of 4 bytes make 70. This is an assertion because the reads
    // below index the vector unchecked.
    ASSERT_EQ(bytes.size(), 70u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(u32At(bytes, 2), 70u);
    EXPECT_EQ(u32At(bytes, 6), 0u);
    // The pixels start at 54: 14 bytes of file header and the 40 bytes of picture header whose own
    // size stands at offset 14.
    EXPECT_EQ(u32At(bytes, 10), 54u);
    EXPECT_EQ(u32At(bytes, 14), 40u);
    EXPECT_EQ(u32At(bytes, 18), 2u);
    EXPECT_EQ(u32At(bytes, 22), 2u);
    // One plane, 32 bits per pixel, no compression, and 16 bytes of pixel data, which is the file
    // size less the headers.
    EXPECT_EQ(u16At(bytes, 26), 1u);
    EXPECT_EQ(u16At(bytes, 28), 32u);
    EXPECT_EQ(u32At(bytes, 30), 0u);
    EXPECT_EQ(u32At(bytes, 34), 16u);
    for (std::size_t at : {38, 42, 46, 50})
        EXPECT_EQ(u32At(bytes, at), 0u) << at;
}

TEST_F(ScreenshotBmp, WritesRowsBottomUpForBothFlips)
{
    const std::uint32_t width = 3, height = 4, pitch = 12;
    // The source alpha of 0x7F differs from the expected 0xFF, so an alpha byte copied from the
    // source would be noticed.
    const auto source = sourcePicture(width, height, pitch, 0x7F);
    for (bool yflip : {false, true}) {
        const std::string file = path(yflip ? "flip.bmp" : "noflip.bmp");
        ASSERT_TRUE(writeScreenshotBmp(file, width, height, pitch, source.data(), source.size(), yflip));
        const auto bytes = kit::readWholeFile(file);
        ASSERT_EQ(bytes.size(), 54u + width * height * 4);
        // Here i counts rows in file order. For i = 0 the source row is 3 without the flip and 0
        // with it, because a flipped source is already bottom-up like the file.
        for (std::uint32_t i = 0; i < height; ++i) {
            // Without the flip the source is top-down, so the file starts with its last row.
            const std::uint32_t sourceRow = yflip ? i : height - 1 - i;
            for (std::uint32_t x = 0; x < width; ++x) {
                // Rows follow each other without gaps, since 4-byte pixels already meet the BMP
                // rule that a row is a multiple of 4 bytes. Pixel 2 of file row 1 is at 54 + (3 +
                // 2) x 4 = 74.
                const std::size_t at = 54 + (std::size_t(i) * width + x) * 4;
                EXPECT_EQ(bytes[at], x) << "flip " << yflip << " row " << i;
                EXPECT_EQ(bytes[at + 1], sourceRow) << "flip " << yflip << " row " << i;
                EXPECT_EQ(bytes[at + 2], 0x40 + sourceRow) << "flip " << yflip << " row " << i;
                EXPECT_EQ(bytes[at + 3], 0xFF) << "alpha is forced to FF";
            }
        }
    }
}

TEST_F(ScreenshotBmp, RowsAOverBGiveBThenA)
{
    // Two rows of one pixel: A on top, B below.
    const std::uint8_t source[8] = {'A', 'A', 'A', 0, 'B', 'B', 'B', 0};
    ASSERT_TRUE(writeScreenshotBmp(path("ab.bmp"), 1, 2, 4, source, sizeof(source), false));
    const auto bytes = kit::readWholeFile(path("ab.bmp"));
    ASSERT_EQ(bytes.size(), 62u);
    // The extra parentheses round the expected vector keep the preprocessor from taking the commas
    // inside the braces as separators between macro arguments.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 54, bytes.end()),
              (std::vector<std::uint8_t>{'B', 'B', 'B', 0xFF, 'A', 'A', 'A', 0xFF}));
}

TEST_F(ScreenshotBmp, SkipsThePaddingOfAWidePitch)
{
    const std::uint32_t width = 2, height = 3, pitch = 20;
    const auto source = sourcePicture(width, height, pitch, 0);
    // With yflip set the rows keep their source order, which is what the row check at the end
    // relies on.
    ASSERT_TRUE(writeScreenshotBmp(path("wide.bmp"), width, height, pitch, source.data(), source.size(), true));
    const auto bytes = kit::readWholeFile(path("wide.bmp"));
    ASSERT_EQ(bytes.size(), 54u + 24);
    // No pixel byte can be 0xEE by itself: x and y stay below 3, the third byte is 0x40 to 0x42
    // and alpha is written as 0xFF. A hit can only come from padding.
    for (std::size_t at = 54; at < bytes.size(); ++at)
        EXPECT_NE(bytes[at], 0xEE) << "padding byte copied at " << at;
    // A written row is 8 bytes, so 54 + 8 is the first pixel of the second row, and the byte after
    // it holds y.
    EXPECT_EQ(bytes[54 + 8 + 1], 1) << "second written row is source row 1";
}

TEST_F(ScreenshotBmp, LastRowMayEndTheData)
{
    // The last row needs only width x 4 bytes, not a whole pitch.
    const std::uint32_t width = 2, height = 3, pitch = 16;
    const auto source = sourcePicture(width, height, pitch, 0);
    // Two whole pitches and one bare row: 2 x 16 + 8 = 40 bytes, although the source vector has
    // 48.
    const std::uint64_t tight = std::uint64_t(height - 1) * pitch + width * 4;
    EXPECT_TRUE(writeScreenshotBmp(path("tight.bmp"), width, height, pitch, source.data(), tight, false));
    // With 39 bytes the last pixel lacks one byte, and the refusal must come without a file being
    // left behind.
    EXPECT_FALSE(writeScreenshotBmp(path("short.bmp"), width, height, pitch, source.data(), tight - 1, false));
    EXPECT_FALSE(std::filesystem::exists(path("short.bmp")));
}

TEST_F(ScreenshotBmp, RefusesDataThatDoesNotHoldThePicture)
{
    const auto source = sourcePicture(4, 4, 16, 0);
    struct Case {
        const char* what;
        std::uint32_t width, height, pitch;
        const void* data;
        std::uint64_t size;
    };
    // A good call here would be 4 x 4 with pitch 16 and 64 bytes. For the widest pitch, 3 x
    // 0xFFFFFFFF + 16 would wrap to 13 in 32 bits and seem to fit into 64 bytes, so the needed
    // size has to be worked out in 64 bits. The last case has 4 GiB of pixels, more than the
    // 32-bit size field of a BMP can state.
    const Case cases[] = {
        {"pitch narrower than a row", 4, 4, 12, source.data(), source.size()},
        {"no data", 4, 4, 16, nullptr, source.size()},
        {"size short by one row", 4, 4, 16, source.data(), source.size() - 16},
        {"size of zero", 4, 4, 16, source.data(), 0},
        {"pitch so wide the rows leave the data", 4, 4, 0xFFFFFFFFu, source.data(), source.size()},
        {"too large for a BMP file", 0x8000, 0x8000, 0x20000, source.data(), source.size()},
    };
    for (const Case& c : cases) {
        // All cases share one name, so a file left by one of them would fail the later ones as
        // well.
        const std::string file = path("refused.bmp");
        EXPECT_FALSE(writeScreenshotBmp(file, c.width, c.height, c.pitch, c.data, c.size, false)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(file + ".part")) << c.what;
    }
}

TEST_F(ScreenshotBmp, PathThatCannotBeOpenedWritesNothing)
{
    const auto source = sourcePicture(2, 2, 8, 0);
    EXPECT_FALSE(writeScreenshotBmp(path("missing/folder/a.bmp"), 2, 2, 8, source.data(), source.size(), false));
    // The missing parent folder must not be created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    EXPECT_FALSE(writeScreenshotBmp("", 2, 2, 8, source.data(), source.size(), false));
}

TEST_F(ScreenshotBmp, FolderInTheWayLeavesNoPartialFile)
{
    // A file cannot take the place of a folder, so the call has to fail, and both the folder and
    // the absence of a partial file are checked afterwards.
    folder.makeFolder("taken.bmp");
    const auto source = sourcePicture(2, 2, 8, 0);
    EXPECT_FALSE(writeScreenshotBmp(path("taken.bmp"), 2, 2, 8, source.data(), source.size(), false));
    EXPECT_TRUE(std::filesystem::is_directory(path("taken.bmp")));
    EXPECT_FALSE(std::filesystem::exists(path("taken.bmp.part")));
}

TEST_F(ScreenshotBmp, ReplacesAnEarlierShot)
{
    // The sizes differ, 54 + 4 = 58 bytes and then 54 + 12 = 66, so the final size tells which
    // shot is on disk.
    const auto first = sourcePicture(1, 1, 4, 0);
    const auto second = sourcePicture(3, 1, 12, 0);
    ASSERT_TRUE(writeScreenshotBmp(path("same.bmp"), 1, 1, 4, first.data(), first.size(), false));
    ASSERT_TRUE(writeScreenshotBmp(path("same.bmp"), 3, 1, 12, second.data(), second.size(), false));
    EXPECT_EQ(kit::readWholeFile(path("same.bmp")).size(), 54u + 12);
}

#if defined(__linux__)
// A write that fails halfway (here: the process may not write files past 1000 bytes) leaves the
// earlier file as it was and no partial file.
TEST_F(ScreenshotBmp, FailedWriteLeavesNoTruncatedFile)
{
    const auto small = sourcePicture(2, 2, 8, 0);
    ASSERT_TRUE(writeScreenshotBmp(path("shot.bmp"), 2, 2, 8, small.data(), small.size(), false));
    const auto before = kit::readWholeFile(path("shot.bmp"));

    // This picture needs 54 + 32 x 32 x 4 = 4150 bytes, well past the limit of 1000, while the
    // first shot of 70 bytes was written before the limit applied.
    const auto big = sourcePicture(32, 32, 128, 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. Once the signal is
    // ignored, the write itself fails and the function can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered. A process without privileges could not raise a lowered hard
    // limit again, and the old values must come back below.
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked only after the limit and the handler are restored, so that
    // the test's own output is not held to the limit.
    const bool written = writeScreenshotBmp(path("shot.bmp"), 32, 32, 128, big.data(), big.size(), false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(kit::readWholeFile(path("shot.bmp")), before);
    EXPECT_FALSE(std::filesystem::exists(path("shot.bmp.part")));
}
#endif

TEST_F(ScreenshotBmp, CallbackWritesTheFileBgfxNames)
{
    RendererCallback callback;
    const auto source = sourcePicture(2, 2, 8, 0);
    callback.screenShot(path("cb.bmp").c_str(), 2, 2, 8, source.data(), std::uint32_t(source.size()), false);
    EXPECT_EQ(kit::readWholeFile(path("cb.bmp")).size(), 70u);
    // A null path has nothing to check afterwards; the test passes if the call returns.
    callback.screenShot(nullptr, 2, 2, 8, source.data(), std::uint32_t(source.size()), false);
}

TEST(RendererCallback, HasNoShaderCache)
{
    RendererCallback callback;
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    // A size of 0 is how the callback tells bgfx that it has no cached entry for an id.
    EXPECT_EQ(callback.cacheReadSize(42), 0u);
    EXPECT_FALSE(callback.cacheRead(42, buffer, sizeof(buffer)));
    callback.cacheWrite(42, buffer, sizeof(buffer));
    EXPECT_EQ(callback.cacheReadSize(42), 0u) << "nothing is cached";
    // The refused read must also have left the caller's buffer as it was.
    EXPECT_EQ(buffer[0], 1);
}

TEST(RendererFatal, OnlyADebugCheckLetsBgfxGoOn)
{
    EXPECT_TRUE(rendererFatalIsRecoverable(bgfx::Fatal::DebugCheck));
    for (auto code : {bgfx::Fatal::InvalidShader, bgfx::Fatal::UnableToInitialize, bgfx::Fatal::UnableToCreateTexture,
                      bgfx::Fatal::DeviceLost})
        EXPECT_FALSE(rendererFatalIsRecoverable(code)) << code;
}

TEST(RendererFatal, DescribesTheCodeAndText)
{
    EXPECT_EQ(describeRendererFatal(bgfx::Fatal::DeviceLost, "gone"), "renderer fatal error 4 (device lost): gone");
    EXPECT_EQ(describeRendererFatal(bgfx::Fatal::DebugCheck, "check"), "renderer fatal error 0 (debug check): check");
    // An empty text and a null one both drop the colon, so the message ends after the name of the
    // code.
    EXPECT_EQ(describeRendererFatal(bgfx::Fatal::InvalidShader, ""), "renderer fatal error 1 (invalid shader)");
    EXPECT_EQ(describeRendererFatal(bgfx::Fatal::UnableToCreateTexture, nullptr),
              "renderer fatal error 3 (unable to create texture)");
    // A value outside the enum still shows its number, with "unknown" in place of a name.
    EXPECT_EQ(describeRendererFatal(bgfx::Fatal::Enum(17), "odd"), "renderer fatal error 17 (unknown): odd");
}

TEST(RendererFatal, DebugCheckIsLoggedAndReturns)
{
    RendererCallback callback;
    testing::internal::CaptureStderr();
    callback.fatal("file.cpp", 12, bgfx::Fatal::DebugCheck, "a check failed");
    // The comparison is exact: one line with a line break at its end, and without the file name
    // and line number handed to the callback.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "renderer fatal error 0 (debug check): a check failed\n");
}

// Any other fatal error ends the program with exit code 1 after logging it. The message box has
// no video driver to show on in the test's child process, so it does not wait for a click.
TEST(RendererFatalDeathTest, OtherErrorsEndTheProgram)
{
    // In this style the child runs the test program anew up to this test, instead of going on from
    // a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* old = std::getenv("SDL_VIDEO_DRIVER");
    // The text is copied because the pointer from getenv may no longer be valid once the variable
    // is changed.
    const std::string saved = old != nullptr ? old : "";
    // This must come before EXPECT_EXIT, since the child takes over the environment as it is when
    // it starts.
    kit::setVariable("SDL_VIDEO_DRIVER", "offscreen");
    // The expected text is a regular expression searched for in the child's stderr, hence the
    // escaped parentheses.
    EXPECT_EXIT(
        {
            RendererCallback callback;
            callback.fatal("file.cpp", 12, bgfx::Fatal::DeviceLost, "the device went away");
        },
        testing::ExitedWithCode(1), "renderer fatal error 4 \\(device lost\\): the device went away");
    // A variable that was not set is removed again, because setting it to an empty text would not
    // be the same state.
    if (old != nullptr)
        kit::setVariable("SDL_VIDEO_DRIVER", saved.c_str());
    else
        kit::removeVariable("SDL_VIDEO_DRIVER");
}

} // namespace
