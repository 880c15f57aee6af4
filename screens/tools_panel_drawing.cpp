// The tools panel's frame on the GUI layer.
//
// The GUI library (version 1.92) bakes glyphs into its font atlas when a text first needs them,
// so the atlas can change in any frame. We play the part of a renderer back end that supports
// such textures: after each frame, every texture that asks to be created or updated is answered
// with identifier 1, every texture that asks to be destroyed is forgotten, and when something
// was created or updated the atlas's current texture goes whole to the renderer as its GUI atlas.
// The renderer holds one GUI atlas only. When the atlas outgrows its texture in the middle of a
// frame, the library moves to a larger texture and the commands drawn before that still point to
// the old one, whose texture coordinates do not fit the new atlas; such a frame is drawn once more,
// all of it then on the new texture.
#include "screens/tools_panel_drawing.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/embedded_files.h"
#include "render/gui_draw_data.h"
#include "render/renderer.h"

namespace duskward {
namespace {

// Colours in the GUI library's packed form, red in the low byte and alpha in the top one, as
// GuiVertex carries them.
namespace colour {
constexpr ImU32 kBackdrop = 0x96000000;
constexpr ImU32 kPanelFill = 0xFA281E1A;
constexpr ImU32 kPanelBorder = 0xFF4E403C;
constexpr ImU32 kText = 0xFFDCE6EB;      // title, row labels, progress text while running
constexpr ImU32 kQuietText = 0xFFA59B96; // subtitle, description, info lines, footer
constexpr ImU32 kAccent = 0xFF3CA0E8;    // bar under the subtitle, heading, highlighted border, running progress
constexpr ImU32 kFirstRowHighlighted = 0xFF378CDC;
constexpr ImU32 kFirstRowNormal = 0xFF2878C8;
constexpr ImU32 kRowHighlighted = 0xF5423530;
constexpr ImU32 kRowNormal = 0xEB302622;
constexpr ImU32 kRowBorder = 0xFF645550;
constexpr ImU32 kFirstRowLabel = 0xFFFFFFFF;
constexpr ImU32 kTrack = 0xFF423632;
constexpr ImU32 kFinished = 0xFF6EC85A; // progress fill and text once the export is done
constexpr ImU32 kSeparator = 0xFF4E403C;
} // namespace colour

// The layout in units of a 720-line window; every length is multiplied by the scale.
namespace layout {
constexpr float kBaseHeight = 720.0f;
constexpr float kMinScale = 0.5f;
constexpr float kRebuildStep = 0.01f; // the fonts follow the scale once it moves this much
constexpr float kPanelWidth = 600.0f;
constexpr float kMargin = 32.0f;
constexpr float kTextWidth = kPanelWidth - 2 * kMargin;
constexpr float kPanelRadius = 14.0f;
constexpr float kTitleStep = 36.0f;
constexpr float kSubtitleStep = 22.0f;
constexpr float kAccentBarTop = 6.0f;
constexpr float kAccentBarBottom = 9.0f;
constexpr float kAccentBarWidth = 48.0f;
constexpr float kAccentBarRadius = 2.0f;
constexpr float kAccentBarStep = 26.0f;
constexpr float kHeadingStep = 26.0f;
constexpr float kDescriptionGap = 22.0f;
constexpr float kRowHeight = 46.0f;
constexpr float kRowStep = 58.0f;
constexpr float kRowRadius = 10.0f;
constexpr float kProgressGap = 6.0f; // drawn, but not counted in the panel's height
constexpr float kTrackHeight = 10.0f;
constexpr float kTrackRadius = 5.0f;
constexpr float kMinFillWidth = 10.0f;
constexpr float kProgressTextTop = 18.0f;
constexpr float kProgressTextStep = 26.0f;
constexpr float kInfoGap = 8.0f;
constexpr float kInfoStep = 22.0f;
constexpr float kFooterGap = 18.0f;
constexpr float kSeparatorAbove = 10.0f; // the separator lies this far above the footer
constexpr float kFooterBlock = 20.0f + 18.0f; // the separator and the footer line in the panel's height
} // namespace layout

// The fonts, from the stored Inter files, in pixels at scale 1.
constexpr const char* kRegularFont = "Inter-Regular.ttf";
constexpr const char* kSemiBoldFont = "Inter-SemiBold.ttf";
constexpr float kTitleSize = 30.0f;
constexpr float kRowSize = 17.0f;
constexpr float kBodySize = 17.0f;
constexpr float kSmallSize = 14.0f;

// The identifier of the GUI atlas's texture in the draw data; the renderer has only that one.
constexpr ImTextureID kAtlasTextureId = 1;

// The library's draw lists index their vertices in 16 bits. Texts are cut to these lengths in
// bytes (a glyph takes four vertices, and no byte gives more than one glyph), so that all of a
// frame stays within the 65,536 vertices of the one draw list, and the library, which reserves
// room for a text's whole length before it draws, never reserves more than that. The cuts lie
// far past what the panel can show.
constexpr std::size_t kMaxDescriptionBytes = 8192;
constexpr std::size_t kMaxLineBytes = 512;

struct PanelFonts {
    ImFont* title = nullptr;
    ImFont* row = nullptr;
    ImFont* body = nullptr;
    ImFont* small = nullptr;
};

struct ToolsPanelGui {
    ImGuiContext* context = nullptr;
    PanelFonts fonts;
    bool fontsTried = false; // fonts were built, or tried, at fontScale
    float fontScale = 0;
    std::vector<std::uint32_t> atlasPixels; // the atlas as colour words for setGuiAtlas
};

ToolsPanelGui& panelGui()
{
    static ToolsPanelGui gui;
    return gui;
}

bool fontsComplete(const PanelFonts& fonts)
{
    return fonts.title && fonts.row && fonts.body && fonts.small;
}

void makeContext(ToolsPanelGui& gui)
{
    IMGUI_CHECKVERSION();
    gui.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(gui.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Glyphs are baked when first drawn and the atlas texture grows as needed; the textures'
    // requests are answered after each frame (answerTextureRequests).
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.Fonts->TexDesiredFormat = ImTextureFormat_RGBA32;
}

// Builds the four fonts at scale s, or none of them when a stored font is missing.
void buildFonts(ToolsPanelGui& gui, float s)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    PanelFonts fonts;
    fonts.title = addEmbeddedFont(kSemiBoldFont, kTitleSize * s);
    fonts.row = addEmbeddedFont(kSemiBoldFont, kRowSize * s);
    fonts.body = addEmbeddedFont(kRegularFont, kBodySize * s);
    fonts.small = addEmbeddedFont(kRegularFont, kSmallSize * s);
    if (!fontsComplete(fonts)) {
        atlas.Clear();
        fonts = {};
    }
    gui.fonts = fonts;
    gui.fontsTried = true;
    gui.fontScale = s;
}

// Answers the textures' requests as a renderer back end would; true when one was created or
// updated, so that the renderer needs the atlas anew.
bool answerTextureRequests(const ImDrawData& drawData)
{
    if (drawData.Textures == nullptr)
        return false;
    bool changed = false;
    for (ImTextureData* texture : *drawData.Textures) {
        switch (texture->Status) {
        case ImTextureStatus_WantCreate:
        case ImTextureStatus_WantUpdates:
            texture->SetTexID(kAtlasTextureId);
            texture->SetStatus(ImTextureStatus_OK);
            changed = true;
            break;
        case ImTextureStatus_WantDestroy:
            texture->SetTexID(ImTextureID_Invalid);
            texture->SetStatus(ImTextureStatus_Destroyed);
            break;
        case ImTextureStatus_OK:
        case ImTextureStatus_Destroyed:
            break;
        }
    }
    return changed;
}

void handOverAtlas(ToolsPanelGui& gui, const ImTextureData* texture)
{
    if (texture == nullptr || texture->Pixels == nullptr || texture->Format != ImTextureFormat_RGBA32)
        return;
    // RGBA bytes in memory order are the renderer's colour words, red in the low byte.
    const std::size_t count = std::size_t(texture->Width) * std::size_t(texture->Height);
    gui.atlasPixels.resize(count);
    std::memcpy(gui.atlasPixels.data(), texture->Pixels, count * sizeof(std::uint32_t));
    setGuiAtlas(texture->Width, texture->Height, gui.atlasPixels);
}

// Whether every command of the frame samples the atlas's current texture.
bool drawnOnCurrentAtlas(const ImDrawData& drawData, const ImTextureData* current)
{
    for (const ImDrawList* list : drawData.CmdLists)
        for (const ImDrawCmd& command : list->CmdBuffer)
            if (command.UserCallback == nullptr && command.TexRef._TexData != current)
                return false;
    return true;
}

// The text cut to at most maxBytes, at the start of a character.
std::string_view cutText(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void drawText(ImDrawList& list, ImFont* font, float x, float y, ImU32 textColour, std::string_view text,
              float wrapWidth = 0.0f)
{
    list.AddText(font, font->LegacySize, ImVec2(x, y), textColour, text.data(), text.data() + text.size(),
                 wrapWidth);
}

ImVec2 measureText(ImFont* font, std::string_view text, float wrapWidth = 0.0f)
{
    return font->CalcTextSizeA(font->LegacySize, FLT_MAX, wrapWidth, text.data(), text.data() + text.size());
}

struct Hits {
    int hovered = -1;
    int clicked = -1;
};

// One frame of the panel, everything on the foreground draw list: the backdrop, the panel, its
// texts and rows, the progress, the info lines and the footer. A mouse outside the window (-1, -1
// when unknown) hovers nothing, even where the panel is larger than the window.
Hits drawPanel(const ToolsPanelView& view, const PanelFonts& fonts, float width, float height, float s, float mouseX,
               float mouseY, bool clicked)
{
    using namespace layout;
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    Hits hits;
    const bool mouseInWindow = mouseX >= 0 && mouseY >= 0 && mouseX < width && mouseY < height;

    list.AddRectFilled(ImVec2(0, 0), ImVec2(width, height), colour::kBackdrop);

    const std::string_view description = cutText(view.description, kMaxDescriptionBytes);
    const float textWidth = kTextWidth * s;
    const float descriptionHeight = measureText(fonts.body, description, textWidth).y;
    const float rowCount = float(kToolsPanelRowCount);
    float panelHeight = (kMargin + kTitleStep + kSubtitleStep + kAccentBarStep) * s +
                        (kHeadingStep + kDescriptionGap) * s + descriptionHeight + rowCount * kRowStep * s;
    if (view.showProgress)
        panelHeight += (kProgressTextTop + kProgressTextStep) * s;
    panelHeight += (float(view.infoLines.size()) * kInfoStep + kInfoGap) * s;
    panelHeight += (kFooterBlock + kMargin) * s;
    const float panelWidth = kPanelWidth * s;
    const float left = std::floor((width - panelWidth) / 2);
    const float top = std::floor((height - panelHeight) / 2);

    list.AddRectFilled(ImVec2(left, top), ImVec2(left + panelWidth, top + panelHeight), colour::kPanelFill,
                       kPanelRadius * s);
    list.AddRect(ImVec2(left, top), ImVec2(left + panelWidth, top + panelHeight), colour::kPanelBorder,
                 kPanelRadius * s, 0, s);

    const float x = left + kMargin * s;
    float y = top + kMargin * s;
    drawText(list, fonts.title, x, y, colour::kText, cutText(view.title, kMaxLineBytes));
    y += kTitleStep * s;
    drawText(list, fonts.small, x, y, colour::kQuietText, cutText(view.subtitle, kMaxLineBytes));
    y += kSubtitleStep * s;
    list.AddRectFilled(ImVec2(x, y + kAccentBarTop * s), ImVec2(x + kAccentBarWidth * s, y + kAccentBarBottom * s),
                       colour::kAccent, kAccentBarRadius * s);
    y += kAccentBarStep * s;
    drawText(list, fonts.row, x, y, colour::kAccent, cutText(view.heading, kMaxLineBytes));
    y += kHeadingStep * s;
    drawText(list, fonts.body, x, y, colour::kQuietText, description, textWidth);
    y += kDescriptionGap * s + descriptionHeight;

    for (int i = 0; i < kToolsPanelRowCount; ++i) {
        const float rowLeft = x;
        const float rowRight = x + textWidth;
        const float rowTop = y;
        const float rowBottom = y + kRowHeight * s;
        if (mouseInWindow && mouseX >= rowLeft && mouseX < rowRight && mouseY >= rowTop && mouseY < rowBottom) {
            hits.hovered = i;
            if (clicked)
                hits.clicked = i;
        }
        const bool highlighted = hits.hovered == i || view.selectedRow == i;
        ImU32 fill = highlighted ? colour::kRowHighlighted : colour::kRowNormal;
        ImU32 border = highlighted ? colour::kAccent : colour::kRowBorder;
        ImU32 label = colour::kText;
        if (i == 0) {
            fill = highlighted ? colour::kFirstRowHighlighted : colour::kFirstRowNormal;
            border = colour::kAccent;
            label = colour::kFirstRowLabel;
        }
        list.AddRectFilled(ImVec2(rowLeft, rowTop), ImVec2(rowRight, rowBottom), fill, kRowRadius * s);
        list.AddRect(ImVec2(rowLeft, rowTop), ImVec2(rowRight, rowBottom), border, kRowRadius * s, 0,
                     (highlighted ? 2.0f : 1.0f) * s);
        const std::string_view text = cutText(view.rows[std::size_t(i)], kMaxLineBytes);
        const ImVec2 size = measureText(fonts.row, text);
        drawText(list, fonts.row, std::floor((rowLeft + rowRight - size.x) / 2),
                 std::floor((rowTop + rowBottom - size.y) / 2), label, text);
        y += kRowStep * s;
    }

    if (view.showProgress) {
        y += kProgressGap * s;
        const float trackBottom = y + kTrackHeight * s;
        list.AddRectFilled(ImVec2(x, y), ImVec2(x + textWidth, trackBottom), colour::kTrack, kTrackRadius * s);
        // Written so that NaN counts as nothing done.
        const float progress = view.progress > 0.0f ? std::min(view.progress, 1.0f) : 0.0f;
        const ImU32 done = view.finished ? colour::kFinished : colour::kAccent;
        if (progress > 0.0f) {
            const float fillWidth = std::max(progress * textWidth, kMinFillWidth * s);
            list.AddRectFilled(ImVec2(x, y), ImVec2(x + fillWidth, trackBottom), done, kTrackRadius * s);
        }
        y += kProgressTextTop * s;
        drawText(list, fonts.small, x, y, view.finished ? colour::kFinished : colour::kText,
                 cutText(view.progressText, kMaxLineBytes));
        y += kProgressTextStep * s;
    }

    y += kInfoGap * s;
    for (const std::string& line : view.infoLines) {
        drawText(list, fonts.small, x, y, colour::kQuietText, cutText(line, kMaxLineBytes));
        y += kInfoStep * s;
    }

    y += kFooterGap * s;
    const float separatorY = y - kSeparatorAbove * s;
    list.AddLine(ImVec2(x, separatorY), ImVec2(x + textWidth, separatorY), colour::kSeparator, s);
    drawText(list, fonts.small, x, y, colour::kQuietText, cutText(view.footer, kMaxLineBytes));
    return hits;
}

} // namespace

float toolsPanelScale(int windowHeight)
{
    return std::max(float(windowHeight) / layout::kBaseHeight, layout::kMinScale);
}

void drawToolsPanel(const ToolsPanelView& view, int windowWidth, int windowHeight, float mouseX, float mouseY,
                    bool clicked, int& hoveredRow, int& clickedRow)
{
    hoveredRow = -1;
    clickedRow = -1;
    if (windowWidth < 1 || windowHeight < 1)
        return;
    const float s = toolsPanelScale(windowHeight);

    ToolsPanelGui& gui = panelGui();
    if (gui.context == nullptr)
        makeContext(gui);
    ImGui::SetCurrentContext(gui.context);
    if (!gui.fontsTried || std::fabs(s - gui.fontScale) >= layout::kRebuildStep)
        buildFonts(gui, s);
    if (!fontsComplete(gui.fonts))
        return;

    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.DisplaySize = ImVec2(float(windowWidth), float(windowHeight));
    // A second pass only when the atlas moved to a new texture during the first (see the top).
    for (int pass = 0; pass < 2; ++pass) {
        ImGui::NewFrame();
        const Hits hits =
            drawPanel(view, gui.fonts, float(windowWidth), float(windowHeight), gui.fontScale, mouseX, mouseY, clicked);
        hoveredRow = hits.hovered;
        clickedRow = hits.clicked;
        ImGui::Render();
        const ImDrawData& drawData = *ImGui::GetDrawData();
        if (answerTextureRequests(drawData))
            handOverAtlas(gui, io.Fonts->TexData);
        if (drawnOnCurrentAtlas(drawData, io.Fonts->TexData))
            break;
    }
    submitGuiDrawData(*ImGui::GetDrawData());
}

float toolsPanelFontScale()
{
    const ToolsPanelGui& gui = panelGui();
    return fontsComplete(gui.fonts) ? gui.fontScale : 0.0f;
}

void shutdownToolsPanel()
{
    ToolsPanelGui& gui = panelGui();
    if (gui.context == nullptr)
        return;
    ImGui::SetCurrentContext(gui.context);
    for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
        if (texture->Status != ImTextureStatus_Destroyed) {
            texture->SetTexID(ImTextureID_Invalid);
            texture->SetStatus(ImTextureStatus_Destroyed);
        }
    }
    ImGui::DestroyContext(gui.context);
    gui = {};
}

} // namespace duskward
