// The tools panel drawn by the renderer on Vulkan (Mesa's software renderer on Xvfb) over a plain
// picture, read back through a screenshot and compared with the panel's colours blended as the GUI
// layer blends them, within 2/255.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/embedded_files_table.h"
#include "render/frame_fixture.h"
#include "render/renderer.h"
#include "screens/tools_panel_drawing.h"
#include "tools_panel_fixture.h"

namespace duskward {
namespace {

using screenstest::englishView;
using screenstest::expectedGeometry;
using screenstest::PanelGeometry;
using Rgb = std::array<float, 3>; // 0..255

constexpr int kWidth = 960;
constexpr int kHeight = 720;
constexpr int kTolerance = 2;
constexpr int kRowLine = 216; // a column through the rows, clear of their borders and labels

Rgb rgbOf(std::uint32_t colour)
{
    return {float(colour & 0xFF), float(colour >> 8 & 0xFF), float(colour >> 16 & 0xFF)};
}

// `colour` (the GUI library's packed form) blended with its alpha over `under`.
Rgb over(std::uint32_t colour, const Rgb& under)
{
    const float a = float(colour >> 24) / 255.0f;
    const Rgb top = rgbOf(colour);
    return {top[0] * a + under[0] * (1 - a), top[1] * a + under[1] * (1 - a), top[2] * a + under[2] * (1 - a)};
}

const Rgb kPicture = {200, 180, 160};
const Rgb kDarkened = over(0x96000000, kPicture); // 105/255 of the picture
const Rgb kPanel = over(0xFA281E1A, kDarkened);
const Rgb kFirstRow = {200, 120, 40};
const Rgb kFirstRowSelected = {220, 140, 55};
const Rgb kOtherRow = over(0xEB302622, kPanel);
const Rgb kOtherRowSelected = over(0xF5423530, kPanel);
const Rgb kAccent = {232, 160, 60};
const Rgb kTrack = {50, 54, 66};
const Rgb kFinished = {90, 200, 110};

class ToolsPanelPixels : public rendertest::FramePixelTest {
protected:
    void SetUp() override
    {
        FramePixelTest::SetUp();
        setProgramEmbeddedFiles(duskwardEmbeddedFiles());
    }
    void TearDown() override
    {
        shutdownToolsPanel();
        setProgramEmbeddedFiles({});
        FramePixelTest::TearDown();
    }

    // The panel of `view` drawn over the plain picture; its layout in `geometry`.
    rendertest::Picture drawPanel(const ToolsPanelView& view, PanelGeometry& geometry)
    {
        rendertest::Picture picture;
        if (!start(kWidth, kHeight)) {
            ADD_FAILURE() << "the renderer did not start";
            return picture;
        }
        const auto colour = rendertest::rgba(int(kPicture[0]), int(kPicture[1]), int(kPicture[2]));
        rendertest::setPlainPicture(colour, colour);
        int hovered = 0, clicked = 0;
        drawToolsPanel(view, kWidth, kHeight, -1, -1, false, hovered, clicked);
        geometry = expectedGeometry(view, kWidth, kHeight);
        EXPECT_TRUE(capture(picture)) << "no screenshot arrived";
        return picture;
    }

    static bool near(const rendertest::Picture& picture, int x, int y, const Rgb& expected)
    {
        const std::array<int, 3> actual = picture.rgb(std::uint32_t(x), std::uint32_t(y));
        for (int i = 0; i < 3; ++i)
            if (std::abs(actual[i] - int(std::lround(expected[i]))) > kTolerance)
                return false;
        return true;
    }

    static void expectPixel(const rendertest::Picture& picture, float x, float y, const Rgb& expected,
                            const std::string& what)
    {
        const int px = int(std::floor(x));
        const int py = int(std::floor(y));
        if (picture.width == 0 || near(picture, px, py, expected))
            return;
        const std::array<int, 3> actual = picture.rgb(std::uint32_t(px), std::uint32_t(py));
        ADD_FAILURE() << what << " at (" << px << ", " << py << "): (" << actual[0] << ", " << actual[1] << ", "
                      << actual[2] << ") instead of (" << std::lround(expected[0]) << ", " << std::lround(expected[1])
                      << ", " << std::lround(expected[2]) << ")";
    }

    // A row's fill down the line x = 216: near its top, in its middle and near its bottom, clear
    // of the rounded corners; and the panel in the gap below it.
    static void expectRow(const rendertest::Picture& picture, const PanelGeometry& g, int row, const Rgb& fill)
    {
        const float top = g.rowTops[std::size_t(row)];
        const std::string what = "row " + std::to_string(row);
        for (float y : {top + 12, top + g.rowHeight / 2, top + g.rowHeight - 12})
            expectPixel(picture, kRowLine, y, fill, what);
        expectPixel(picture, kRowLine, top + g.rowHeight + 6, kPanel, "the gap below " + what);
    }
};

TEST_F(ToolsPanelPixels, TheFirstRowSelectedAndAFinishedExport)
{
    ToolsPanelView view = englishView(0);
    view.progress = 1;
    view.finished = true;
    view.progressText = "Done: 300 / 300  \xE2\x80\xA2  312 PNG";
    PanelGeometry g;
    const rendertest::Picture picture = drawPanel(view, g);
    ASSERT_EQ(picture.width, std::uint32_t(kWidth));
    ASSERT_EQ(g.scale, 1.0f);

    // The backdrop darkens the picture outside the panel, whose left edge lies at x 180.
    ASSERT_EQ(g.left, 180.0f);
    const float middle = g.top + g.height / 2;
    expectPixel(picture, 5, 5, kDarkened, "the backdrop");
    expectPixel(picture, kWidth - 5, kHeight - 5, kDarkened, "the backdrop");
    expectPixel(picture, 179, middle, kDarkened, "left of the panel");
    EXPECT_FALSE(near(picture, 180, int(middle), kDarkened)) << "the panel's edge";
    expectPixel(picture, 184, middle, kPanel, "the panel");
    expectPixel(picture, g.left + g.width / 2, g.top + 4, kPanel, "the panel");

    expectRow(picture, g, 0, kFirstRowSelected);
    for (int row = 1; row < kToolsPanelRowCount; ++row)
        expectRow(picture, g, row, kOtherRow);

    const float trackMiddle = g.trackTop + 5;
    expectPixel(picture, kRowLine, trackMiddle, kFinished, "the finished fill's start");
    expectPixel(picture, g.textLeft + g.textWidth / 2, trackMiddle, kFinished, "the finished fill");
    expectPixel(picture, g.textLeft + g.textWidth - 6, trackMiddle, kFinished, "the finished fill's end");
}

TEST_F(ToolsPanelPixels, TheSecondRowSelectedAndARunningExport)
{
    ToolsPanelView view = englishView(1);
    view.progress = 0.5f;
    PanelGeometry g;
    const rendertest::Picture picture = drawPanel(view, g);
    ASSERT_EQ(picture.width, std::uint32_t(kWidth));

    expectRow(picture, g, 0, kFirstRow);
    expectRow(picture, g, 1, kOtherRowSelected);
    expectRow(picture, g, 2, kOtherRow);
    expectRow(picture, g, 3, kOtherRow);
    // The highlighted row's border is the accent; row 0 always has it.
    for (int row : {0, 1})
        expectPixel(picture, g.textLeft, g.rowTops[std::size_t(row)] + g.rowHeight / 2, kAccent,
                    "the border of row " + std::to_string(row));

    const float trackMiddle = g.trackTop + 5;
    expectPixel(picture, kRowLine, trackMiddle, kAccent, "the running fill");
    expectPixel(picture, g.textLeft + g.textWidth / 4, trackMiddle, kAccent, "the running fill");
    expectPixel(picture, g.textLeft + g.textWidth * 3 / 4, trackMiddle, kTrack, "the track past the fill");
}

} // namespace
} // namespace duskward
