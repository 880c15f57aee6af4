// The tools panel's frames without a window: the renderer is not running, and its setters keep
// what they are handed, which the tests read through its state.
#include "screens/tools_panel_drawing.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "app/embedded_files_table.h"
#include "render/gui_draw_data.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "tools_panel_fixture.h"

namespace duskward {
namespace {

using screenstest::englishView;
using screenstest::expectedGeometry;
using screenstest::PanelGeometry;
using screenstest::panelFont;

// Packed with alpha in the top byte, then blue, green and red: red 0x30, green 0x35, blue 0x42 at
// alpha 0xF5. It fills a highlighted row other than row 0, which has colours of its own.
constexpr std::uint32_t kRowHighlighted = 0xF5423530;

// Each test gets a blank renderer state and the stored fonts. The GUI context, the fonts and the
// last frame's lists outlive a draw() call, so the frames of one test build on each other, and
// TearDown has to remove all of it for the next test.
class ToolsPanelDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test's body from running on a live renderer, whose state
        // the next line would overwrite.
        ASSERT_FALSE(rendererState().initialised) << "an earlier test left the renderer running";
        rendererState() = RendererState{};
        setProgramEmbeddedFiles(duskwardEmbeddedFiles());
    }
    void TearDown() override
    {
        // The panel keeps its GUI context and fonts from frame to frame. Left alive, they would
        // give the next test fonts that are already built at this test's scale.
        shutdownToolsPanel();
        setProgramEmbeddedFiles({});
        rendererState() = RendererState{};
    }

    // Draws one frame; the rows' answers land in hovered_ and clicked_.
    void draw(const ToolsPanelView& view, int width, int height, float mouseX = -1, float mouseY = -1,
              bool clicked = false)
    {
        drawToolsPanel(view, width, height, mouseX, mouseY, clicked, hovered_, clicked_);
    }

    // 99 is neither a row nor the -1 for no row, so a first frame that leaves the answers
    // unwritten fails the comparison.
    int hovered_ = 99;
    int clicked_ = 99;
};

TEST_F(ToolsPanelDrawing, ScaleIsTheWindowHeightOver720AndAtLeastAHalf)
{
    struct Case {
        int height;
        float scale;
    };
    // 300 lines would give 0.4167 and are raised to 0.5; 360 lines give exactly 0.5, where the
    // lower limit and the plain division meet.
    const Case cases[] = {{720, 1.0f}, {300, 0.5f}, {360, 0.5f}, {1, 0.5f}, {1440, 2.0f}, {1080, 1.5f}, {725, 725.0f / 720}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(toolsPanelScale(c.height), c.scale) << c.height;
}

TEST_F(ToolsPanelDrawing, FontsAreRebuiltOnlyWhenTheScaleMovesByAHundredth)
{
    // The steps share one context, so each starts from the fonts that the step before left. The
    // order matters: 725 keeps the scale of 1 from 720, while the last 720 has to rebuild upwards
    // from 0.5.
    struct Step {
        int height;
        float fontScale; // of the fonts after the frame
    };
    // 725 lines give 1.0069, too close to 1 to rebuild; 790 give 1.0972.
    const Step steps[] = {{720, 1.0f}, {725, 1.0f}, {790, 790.0f / 720}, {300, 0.5f}, {720, 1.0f}};
    const ToolsPanelView view = englishView();
    for (const Step& step : steps) {
        draw(view, 1280, step.height);
        EXPECT_FLOAT_EQ(toolsPanelFontScale(), step.fontScale) << step.height;
        // Still four after a rebuild: the new fonts replace the old ones instead of joining them.
        ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 4) << step.height;
        // Heights at scale 1 of the title, rows, body and small fonts. At 790 lines the title's 30
        // becomes 30 x 1.0972 = 32.9.
        const float sizes[] = {30, 17, 17, 14};
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(panelFont(i)->LegacySize, sizes[i] * step.fontScale) << step.height << " font " << i;
        EXPECT_FALSE(rendererState().guiCommands.empty()) << step.height;
    }
}

TEST_F(ToolsPanelDrawing, TheAtlasGoesToTheRendererWhole)
{
    draw(englishView(), 1280, 720);
    const ImTextureData* texture = ImGui::GetIO().Fonts->TexData;
    ASSERT_NE(texture, nullptr);
    const HeldTexture<std::uint32_t>& atlas = rendererState().guiAtlas;
    EXPECT_EQ(atlas.width, texture->Width);
    EXPECT_EQ(atlas.height, texture->Height);
    ASSERT_EQ(atlas.pixels.size(), std::size_t(texture->Width) * std::size_t(texture->Height));
    // The GUI library leaves a texture in a waiting status until its creation or update has been
    // carried out, so OK shows that the frame answered the request.
    EXPECT_EQ(texture->Status, ImTextureStatus_OK);
    EXPECT_EQ(texture->TexID, ImTextureID(1));
    // The atlas's pixels are RGBA bytes; the renderer's words hold red in the low byte.
    for (std::size_t i = 0; i < atlas.pixels.size(); i += 997) {
        // Pixels holds four bytes a pixel, so the second sample, pixel 997, starts at byte 3988.
        // Sampling keeps the loop short, and the size check above covers the rest of the array.
        const unsigned char* p = texture->Pixels + i * 4;
        const std::uint32_t word = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24;
        ASSERT_EQ(atlas.pixels[i], word) << i;
    }
    // Every command samples that atlas: none points to a texture that an earlier frame left behind.
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
        for (const ImDrawCmd& command : list->CmdBuffer)
            EXPECT_EQ(command.GetTexID(), ImTextureID(1));
}

struct HitCase {
    int width;
    int height;
};

// GoogleTest finds this by argument lookup and prints the window's size in its messages; without
// it the parameter would appear as raw bytes.
void PrintTo(const HitCase& c, std::ostream* out)
{
    *out << c.width << " x " << c.height;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// beside the one from ToolsPanelDrawing.
class ToolsPanelHits : public ToolsPanelDrawing, public ::testing::WithParamInterface<HitCase> {};

TEST_P(ToolsPanelHits, RowsTakeTheirLeftAndTopEdgesButNotTheirRightAndBottomEdges)
{
    const auto [width, height] = GetParam();
    const ToolsPanelView view = englishView();
    // This frame builds the fonts at the case's scale. expectedGeometry measures the description
    // with them, and without them it would place the rows too high.
    draw(view, width, height);
    const PanelGeometry g = expectedGeometry(view, width, height);
    ASSERT_EQ(toolsPanelFontScale(), g.scale);
    const float left = g.textLeft;
    const float right = g.textLeft + g.textWidth;
    const float middleX = (left + right) / 2;
    // Far less than the gap between rows, which is 12 at scale 1 and 6 at a half, so a probe just
    // above a row lands in the gap and not in the row before.
    const float inch = 0.25f;
    for (int row = 0; row < kToolsPanelRowCount; ++row) {
        const float top = g.rowTops[std::size_t(row)];
        const float bottom = top + g.rowHeight;
        const float middleY = (top + bottom) / 2;
        struct Probe {
            float x, y;
            int row;
            const char* what;
        };
        // At 1280 x 720 the rows run from x 372 to x 908: 372 and 907.75 hit, 371.75 and 908 miss.
        // The probes across an edge stay in the middle of the other axis, so that one edge decides
        // each answer.
        const Probe probes[] = {
            {left, middleY, row, "on the left edge"},
            {left - inch, middleY, -1, "left of the left edge"},
            {right - inch, middleY, row, "left of the right edge"},
            {right, middleY, -1, "on the right edge"},
            {middleX, top, row, "on the top edge"},
            {middleX, top - inch, -1, "above the top edge"},
            {middleX, bottom - inch, row, "above the bottom edge"},
            {middleX, bottom, -1, "on the bottom edge"},
        };
        for (const Probe& probe : probes) {
            draw(view, width, height, probe.x, probe.y);
            EXPECT_EQ(hovered_, probe.row) << "row " << row << ", " << probe.what << " at scale " << g.scale;
            EXPECT_EQ(clicked_, -1);
        }
    }
}

// The height makes the test's name, as in Height720, so cases added here need different heights.
// The 300 lines fall below the lower limit and test the scale of a half.
INSTANTIATE_TEST_SUITE_P(AtScaleOneAndAHalf, ToolsPanelHits, ::testing::Values(HitCase{1280, 720}, HitCase{640, 300}),
                         [](const auto& info) { return "Height" + std::to_string(info.param.height); });

TEST_F(ToolsPanelDrawing, AHoveredRowIsClickedOnlyWithTheClickFlag)
{
    const ToolsPanelView view = englishView();
    draw(view, 1280, 720);
    const PanelGeometry g = expectedGeometry(view, 1280, 720);
    const float x = g.textLeft + 20;
    const float y = g.rowTops[2] + 10;
    draw(view, 1280, 720, x, y, false);
    EXPECT_EQ(hovered_, 2);
    EXPECT_EQ(clicked_, -1);
    draw(view, 1280, 720, x, y, true);
    EXPECT_EQ(hovered_, 2);
    EXPECT_EQ(clicked_, 2);
    // A click between two rows takes none.
    draw(view, 1280, 720, x, g.rowTops[2] - 4, true);
    EXPECT_EQ(hovered_, -1);
    EXPECT_EQ(clicked_, -1);
}

// The vertical extent of the vertices drawn in `colour`; false when there are none.
bool colourExtent(std::uint32_t colour, float& top, float& bottom)
{
    // The first match sets both ends and later ones widen them; with no match, top and bottom keep
    // the caller's values. The whole packed value is compared, so the same colour at another alpha
    // does not count.
    bool found = false;
    for (const GuiVertex& v : rendererState().guiVertices) {
        if (v.colour != colour)
            continue;
        top = found ? std::min(top, v.y) : v.y;
        bottom = found ? std::max(bottom, v.y) : v.y;
        found = true;
    }
    return found;
}

TEST_F(ToolsPanelDrawing, AHoveredRowIsHighlightedLikeASelectedOne)
{
    // Row 0 is selected because its highlight has another colour. No vertex has kRowHighlighted
    // until another row is hovered, and the extent measured then belongs to that row alone.
    ToolsPanelView view = englishView(0);
    draw(view, 1280, 720);
    const PanelGeometry g = expectedGeometry(view, 1280, 720);
    float top = 0, bottom = 0;
    EXPECT_FALSE(colourExtent(kRowHighlighted, top, bottom)) << "only row 0 is selected";

    draw(view, 1280, 720, g.textLeft + 5, g.rowTops[2] + 5);
    ASSERT_TRUE(colourExtent(kRowHighlighted, top, bottom));
    // The solid vertices of an anti-aliased fill can lie a little inside the rectangle, hence the
    // slack of one pixel.
    EXPECT_NEAR(top, g.rowTops[2], 1.0f);
    EXPECT_NEAR(bottom, g.rowTops[2] + g.rowHeight, 1.0f);

    view.selectedRow = 3;
    // The mouse is back at (-1, -1). Were row 2 still highlighted, the top would come out 58
    // higher than row 3's.
    draw(view, 1280, 720);
    ASSERT_TRUE(colourExtent(kRowHighlighted, top, bottom));
    EXPECT_NEAR(top, g.rowTops[3], 1.0f);
}

TEST_F(ToolsPanelDrawing, AMouseOutsideTheWindowHoversNothing)
{
    // In a window this small the panel overflows it, and row 0 covers (-1, -1).
    const ToolsPanelView view = englishView();
    draw(view, 200, 60);
    // The scale is 0.5 and the panel 300 wide, so its left edge is (200 - 300) / 2 = -50 and the
    // rows start at -50 + 16 = -34. Their tops depend on the description's measured height, so the
    // assertions below check that row 0 really covers the point.
    const PanelGeometry g = expectedGeometry(view, 200, 60);
    ASSERT_LE(g.textLeft, -1.0f);
    ASSERT_LE(g.rowTops[0], -1.0f);
    ASSERT_GT(g.rowTops[0] + g.rowHeight, -1.0f);
    draw(view, 200, 60, -1, -1, true);
    EXPECT_EQ(hovered_, -1);
    EXPECT_EQ(clicked_, -1);
    // Inside the window the same row answers.
    draw(view, 200, 60, 0, 0, true);
    EXPECT_EQ(hovered_, 0);
    EXPECT_EQ(clicked_, 0);
}

TEST_F(ToolsPanelDrawing, AWindowSmallerThanAPixelDrawsNothing)
{
    struct Case {
        int width, height;
    };
    // The mouse and the click flag are set as if a row could be hit, so the -1 answers come from
    // the window's size.
    for (const Case c : {Case{0, 720}, Case{1280, 0}, Case{-5, 720}, Case{1280, -1}}) {
        draw(englishView(), c.width, c.height, 10, 10, true);
        EXPECT_EQ(hovered_, -1) << c.width << " x " << c.height;
        EXPECT_EQ(clicked_, -1);
        EXPECT_TRUE(rendererState().guiVertices.empty());
        EXPECT_TRUE(rendererState().guiCommands.empty());
        EXPECT_TRUE(rendererState().guiAtlas.pixels.empty());
        // No earlier frame built fonts in this test, and these frames return without building them
        // either.
        EXPECT_EQ(toolsPanelFontScale(), 0.0f);
    }
}

TEST_F(ToolsPanelDrawing, WithoutBothStoredFontsNothingIsDrawnOrHandedOver)
{
    const EmbeddedFileSet& all = duskwardEmbeddedFiles();
    const EmbeddedFile onlySemiBold[] = {all.files[1]};
    struct Case {
        const char* what;
        EmbeddedFileSet files;
    };
    const Case cases[] = {{"no stored files", {}}, {"the semibold cut only", {onlySemiBold, all.glyphRanges}}};
    for (const Case& c : cases) {
        // Each case starts without a context, so that nothing the case before set up can hide a
        // missing font.
        shutdownToolsPanel();
        setProgramEmbeddedFiles(c.files);
        const ToolsPanelView view = englishView();
        draw(view, 1280, 720);
        // The second frame, with a click at the window's middle, shows that a failed font load
        // stays harmless when the panel is drawn again.
        draw(view, 1280, 720, 640, 400, true);
        EXPECT_EQ(hovered_, -1) << c.what;
        EXPECT_EQ(clicked_, -1) << c.what;
        EXPECT_EQ(toolsPanelFontScale(), 0.0f) << c.what;
        EXPECT_TRUE(rendererState().guiVertices.empty()) << c.what;
        EXPECT_TRUE(rendererState().guiIndices.empty()) << c.what;
        EXPECT_TRUE(rendererState().guiCommands.empty()) << c.what;
        EXPECT_TRUE(rendererState().guiAtlas.pixels.empty()) << c.what;
        EXPECT_FALSE(rendererState().guiAtlas.dirty) << c.what;
    }
}

TEST_F(ToolsPanelDrawing, TextsOfAnyLengthAreDrawnWithoutACrash)
{
    std::string words;
    // The phrase has 24 characters, so the loop stops after 8334 rounds at 200016. Its blanks
    // offer places to wrap, which oneWord below lacks.
    while (words.size() < 200000)
        words += "background mask picture ";
    const std::string oneWord(120000, 'W');
    // Lines of the narrowest glyphs, each as wide as any window: the most that one text can show.
    std::string lines;
    for (int i = 0; i < 2000; ++i)
        lines += std::string(800, 'i') + "\n";
    // A three-byte sequence cut after two bytes, two bytes that UTF-8 does not use, a two-byte
    // lead followed by a blank, and a lead as the last byte, where a decoder could run past the
    // end.
    const std::string broken = "\xE2\x80 \xFF\xFE \xC3 truncated \xE2";

    struct Case {
        const char* what;
        ToolsPanelView view;
    };
    std::vector<Case> cases;
    ToolsPanelView view = englishView();
    view.description = words;
    cases.push_back({"a long description", view});
    view.description = oneWord;
    cases.push_back({"a description of one long word", view});
    view = englishView();
    for (std::string& row : view.rows)
        row = oneWord;
    view.title = words;
    view.subtitle = lines;
    view.heading = lines;
    view.progressText = lines;
    view.infoLines = {lines, oneWord};
    view.footer = lines;
    cases.push_back({"every line long", view});
    view = englishView();
    view.title = view.description = view.footer = broken;
    view.rows = {broken, broken, broken, broken};
    cases.push_back({"broken UTF-8", view});
    // Even without texts the backdrop, the panel and the rows remain, so commands are still
    // expected below.
    view = ToolsPanelView{};
    cases.push_back({"no texts at all", view});

    for (const Case& c : cases) {
        for (int height : {300, 720, 2160}) {
            draw(c.view, height * 16 / 9, height, 10, 10, true);
            EXPECT_FALSE(rendererState().guiCommands.empty()) << c.what << " at " << height;
            // A 16-bit index reaches 65536 vertices, or 16384 glyphs of four each. The 120000
            // letters of oneWord alone would need 480000, so the frame has to leave out text that
            // cannot be seen.
            EXPECT_LE(rendererState().guiVertices.size(), 65536u) << c.what << " at " << height;
        }
    }
}

// Whether a vertex of the frame lies on a corner of the glyph's rectangle in the atlas.
bool glyphDrawn(const ImFontGlyph& glyph)
{
    // Exact comparison works because a glyph's quad takes its texture coordinates from the glyph
    // unchanged. A quad cut by clipping would not match, so both corners have to be found.
    bool topLeft = false, bottomRight = false;
    for (const GuiVertex& v : rendererState().guiVertices) {
        topLeft = topLeft || (v.u == glyph.U0 && v.v == glyph.V0);
        bottomRight = bottomRight || (v.u == glyph.U1 && v.v == glyph.V1);
    }
    return topLeft && bottomRight;
}

TEST_F(ToolsPanelDrawing, TheEnDashAndTheBulletAreDrawnAsTheirOwnGlyphs)
{
    const ToolsPanelView view = englishView();
    ASSERT_EQ(view.subtitle.find('?'), std::string::npos);
    ASSERT_EQ(view.progressText.find('?'), std::string::npos);
    draw(view, 1280, 720);
    ImFont* small = panelFont(3);
    ASSERT_NE(small, nullptr);
    // Glyphs are baked per size. Asking for the size that the panel draws with gives the
    // rectangles its vertices use; another size would have its own.
    ImFontBaked* baked = small->GetFontBaked(small->LegacySize);
    for (ImWchar c : {ImWchar(0x2013), ImWchar(0x2022)}) {
        // The lookup without fallback returns null for a missing glyph, where FindGlyph would
        // return the question mark and hide the fault. The en dash comes from the subtitle, the
        // bullet from the progress text.
        const ImFontGlyph* glyph = baked->FindGlyphNoFallback(c);
        ASSERT_NE(glyph, nullptr) << std::hex << c;
        ASSERT_TRUE(glyph->Visible);
        EXPECT_TRUE(glyphDrawn(*glyph)) << std::hex << c;
    }
    // No text of the view holds a question mark, the stand-in for a missing glyph.
    const ImFontGlyph* fallback = baked->FindGlyph(ImWchar(0xFFFF));
    ASSERT_NE(fallback, nullptr);
    // U+FFFF is a noncharacter without a glyph, so looking it up yields the fallback.
    EXPECT_EQ(fallback->Codepoint, unsigned('?'));
    EXPECT_FALSE(glyphDrawn(*fallback));
}

TEST_F(ToolsPanelDrawing, AfterShutDownTheNextFrameStartsAfresh)
{
    draw(englishView(), 1280, 720);
    ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
    shutdownToolsPanel();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(toolsPanelFontScale(), 0.0f);
    shutdownToolsPanel(); // a second call does nothing
    // Empties the first frame's lists, so that the commands found below come from the new frame.
    clearGuiDrawLists();
    draw(englishView(), 1280, 1080);
    EXPECT_FLOAT_EQ(toolsPanelFontScale(), 1.5f);
    EXPECT_FALSE(rendererState().guiCommands.empty());
}

} // namespace
} // namespace duskward
