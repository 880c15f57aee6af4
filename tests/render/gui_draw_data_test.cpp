// The GUI library's draw data merged into the renderer's GUI lists. The renderer is not running;
// its setters keep what they are handed, which the tests read through its state.
#include "render/gui_draw_data.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>

#include "kit/allocation_count.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "render_fixture.h"

namespace duskward {
namespace {

int callbackRuns = 0;

void countRun(const ImDrawList*, const ImDrawCmd*)
{
    ++callbackRuns;
}

// A GUI context of its own, without a window or fonts of ours, for frames drawn by hand.
class GuiDrawData : public rendertest::RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(320, 200);
        io.DeltaTime = 1.0f / 60.0f;
        // Nothing here draws text; the flag lets the library's default font stand unbuilt.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context_);
        RendererTest::TearDown();
    }

    // Something on both the background and the foreground draw list, with a callback between
    // two commands of the foreground list, each under a clip rectangle of its own.
    const ImDrawData& drawFrame()
    {
        ImGui::NewFrame();
        ImDrawList& back = *ImGui::GetBackgroundDrawList();
        back.PushClipRect(ImVec2(1, 2), ImVec2(300, 190));
        back.AddRectFilled(ImVec2(10, 10), ImVec2(50, 40), 0xFF0000FF);
        back.AddTriangleFilled(ImVec2(0, 0), ImVec2(20, 0), ImVec2(0, 20), 0x8000FF00);
        back.PopClipRect();
        ImDrawList& front = *ImGui::GetForegroundDrawList();
        front.PushClipRect(ImVec2(5, 6), ImVec2(100, 110));
        front.AddRectFilled(ImVec2(60, 60), ImVec2(90, 80), 0xFFFF0000);
        front.AddCallback(countRun, nullptr);
        front.PopClipRect();
        front.PushClipRect(ImVec2(7, 8), ImVec2(200, 150));
        front.AddRectFilled(ImVec2(100, 100), ImVec2(140, 120), 0xFFFFFFFF);
        front.PopClipRect();
        ImGui::Render();
        return *ImGui::GetDrawData();
    }

    ImGuiContext* context_ = nullptr;
};

TEST_F(GuiDrawData, ListsAreMergedInOrderWithTheirIndicesRaisedAndCallbacksLeftOut)
{
    const ImDrawData& data = drawFrame();
    ASSERT_EQ(data.CmdLists.Size, 2);
    const ImDrawList& back = *data.CmdLists[0];
    const ImDrawList& front = *data.CmdLists[1];
    ASSERT_EQ(back.CmdBuffer.Size, 1);
    ASSERT_EQ(front.CmdBuffer.Size, 3);
    ASSERT_NE(front.CmdBuffer[1].UserCallback, nullptr);
    callbackRuns = 0;

    submitGuiDrawData(data);
    const RendererState& s = rendererState();
    EXPECT_EQ(callbackRuns, 0);

    const auto backVertices = std::uint32_t(back.VtxBuffer.Size);
    const auto backIndices = std::uint32_t(back.IdxBuffer.Size);
    ASSERT_EQ(s.guiVertices.size(), std::size_t(back.VtxBuffer.Size + front.VtxBuffer.Size));
    ASSERT_EQ(s.guiIndices.size(), std::size_t(back.IdxBuffer.Size + front.IdxBuffer.Size));
    for (std::uint32_t i = 0; i < s.guiVertices.size(); ++i) {
        const ImDrawVert& v = i < backVertices ? back.VtxBuffer[int(i)] : front.VtxBuffer[int(i - backVertices)];
        const GuiVertex& g = s.guiVertices[i];
        EXPECT_EQ(g.x, v.pos.x) << i;
        EXPECT_EQ(g.y, v.pos.y) << i;
        EXPECT_EQ(g.u, v.uv.x) << i;
        EXPECT_EQ(g.v, v.uv.y) << i;
        EXPECT_EQ(g.colour, v.col) << i;
    }
    for (std::uint32_t i = 0; i < backIndices; ++i)
        EXPECT_EQ(s.guiIndices[i], back.IdxBuffer[int(i)]) << i;
    for (std::uint32_t i = 0; i < std::uint32_t(front.IdxBuffer.Size); ++i)
        EXPECT_EQ(s.guiIndices[backIndices + i], front.IdxBuffer[int(i)] + backVertices) << i;

    // The callback's command is left out; the others keep their clip rectangles.
    ASSERT_EQ(s.guiCommands.size(), 3u);
    const ImDrawCmd* sources[] = {&back.CmdBuffer[0], &front.CmdBuffer[0], &front.CmdBuffer[2]};
    const std::uint32_t bases[] = {0, backIndices, backIndices};
    for (std::size_t i = 0; i < 3; ++i) {
        const GuiDrawCommand& c = s.guiCommands[i];
        const ImDrawCmd& source = *sources[i];
        EXPECT_EQ(c.firstIndex, bases[i] + source.IdxOffset) << i;
        EXPECT_EQ(c.indexCount, source.ElemCount) << i;
        EXPECT_EQ(c.clipX0, source.ClipRect.x) << i;
        EXPECT_EQ(c.clipY0, source.ClipRect.y) << i;
        EXPECT_EQ(c.clipX1, source.ClipRect.z) << i;
        EXPECT_EQ(c.clipY1, source.ClipRect.w) << i;
    }
    EXPECT_GT(s.guiCommands[1].firstIndex, 0u);
    EXPECT_GT(s.guiCommands[2].firstIndex, s.guiCommands[1].firstIndex);
    EXPECT_EQ(s.guiCommands[0].clipX0, 1.0f);
    EXPECT_EQ(s.guiCommands[2].clipY1, 150.0f);
}

TEST_F(GuiDrawData, AFrameNoLargerThanAnEarlierOneAllocatesNothing)
{
    submitGuiDrawData(drawFrame());
    const ImDrawData& data = drawFrame();
    kit::AllocationCount count;
    submitGuiDrawData(data);
    EXPECT_EQ(count.count(), 0u);
    EXPECT_FALSE(rendererState().guiCommands.empty());
}

TEST_F(GuiDrawData, ClearingHandsTheRendererThreeEmptyLists)
{
    submitGuiDrawData(drawFrame());
    ASSERT_FALSE(rendererState().guiVertices.empty());
    clearGuiDrawLists();
    EXPECT_TRUE(rendererState().guiVertices.empty());
    EXPECT_TRUE(rendererState().guiIndices.empty());
    EXPECT_TRUE(rendererState().guiCommands.empty());
}

} // namespace
} // namespace duskward
