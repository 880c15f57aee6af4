/*
 * Draws the launcher's widgets on the current GUI window's draw list and loads the pictures and
 * title fonts they use. pagePoint turns page units into screen pixels, and the shapes, texts,
 * pictures and buttons are placed through it. Fonts differ: they already have their scaled pixel
 * size, so text is drawn at that size and measurements are divided by the scale to return to page
 * units. The drawing functions need a window begun in the current frame, and what is drawn later
 * lies on top.
 */
#include "launcher/launcher_page.h"

#include "common/embedded_files.h"
#include "common/picture_decoding.h"
#include "launcher/launcher_main.h"
#include "launcher/page_layout.h"

#include <SDL3/SDL_render.h>

#include <cfloat>
#include <climits>
#include <cstdint>

#ifdef _WIN32
#include "common/files.h"

#include <vector>
#endif

namespace duskward {
namespace {

ImFont* orDefault(ImFont* font)
{
    // A font that could not be loaded falls back to the GUI's current font, so callers need not
    // test for null.
    return font ? font : ImGui::GetFont();
}

const char* endOf(std::string_view text)
{
    // The GUI takes text as a begin and an end pointer, so a view without a terminating zero can
    // be drawn as it is.
    return text.data() + text.size();
}

} // namespace

ImVec2 pagePoint(float x, float y)
{
    const float scale = launcherScale();
    const ImVec2 origin = ImGui::GetWindowPos();
    // At scale 1.5 with the window at (0, 0), page position (100, 40) becomes pixel (150, 60). The
    // window's origin is in pixels already and is not scaled.
    return ImVec2(origin.x + x * scale, origin.y + y * scale);
}

void fillPageRect(float x0, float y0, float x1, float y1, ImU32 colour, float cornerRadius)
{
    ImGui::GetWindowDrawList()->AddRectFilled(pagePoint(x0, y0), pagePoint(x1, y1), colour, cornerRadius * launcherScale());
}

void outlinePageRect(float x0, float y0, float x1, float y1, ImU32 colour, float cornerRadius, float thickness)
{
    const float scale = launcherScale();
    ImGui::GetWindowDrawList()->AddRect(pagePoint(x0, y0), pagePoint(x1, y1), colour, cornerRadius * scale, 0,
                                        thickness * scale);
}

void fillPageCircle(float x, float y, float radius, ImU32 colour)
{
    ImGui::GetWindowDrawList()->AddCircleFilled(pagePoint(x, y), radius * launcherScale(), colour);
}

LauncherPicture loadEmbeddedPicture(SDL_Renderer* renderer, std::string_view name)
{
    LauncherPicture picture;
    const std::span<const unsigned char> bytes = findEmbeddedFile(name);
    // Null data marks a name that is not stored.
    if (!bytes.data() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return picture;
    int width = 0;
    int height = 0;
    int channels = 0;
    // Four channels are asked for whatever the file holds, because the texture format and the row
    // length below both assume 4 bytes a pixel. A picture 1100 pixels wide has rows of 4400 bytes.
    const DecodedPixels pixels = decodePicture(bytes, 4, width, height, channels);
    if (!pixels)
        return picture;
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
    // A texture that could not be filled is destroyed here, so that the picture never refers to
    // one with undefined content.
    if (texture && !SDL_UpdateTexture(texture, nullptr, pixels.get(), width * 4)) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (!texture)
        return picture;
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
    // The fields are filled only after every step has succeeded; the earlier returns hand back the
    // empty picture.
    picture.texture = texture;
    picture.width = static_cast<float>(width);
    picture.height = static_cast<float>(height);
    return picture;
}

void destroyPicture(LauncherPicture& picture)
{
    if (picture.texture)
        SDL_DestroyTexture(picture.texture);
    // Resetting the picture makes a second call harmless and turns drawPicture on it into a no-op.
    picture = {};
}

ImFont* loadTitleFont(float pixelSize, ImFont* fallback)
{
#ifdef _WIN32
    // Read once and kept for the run: the atlas does not own the bytes of either title size.
    static std::vector<std::uint8_t> face;
    // Kept apart from face.empty() so that a failed read is not repeated for the second title
    // size.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!readFileBytes("C:\\Windows\\Fonts\\georgiab.ttf", face))
            face.clear();
    }
    // The font loader takes its size as an int, so larger data could not be passed on correctly.
    if (face.empty() || face.size() > static_cast<std::size_t>(INT_MAX))
        return fallback;
    // Glyph ranges are pairs of first and last character, both included, ended by a zero.
    static const ImWchar latin1[] = {0x0020, 0x00FF, 0};
    static const ImWchar beyondLatin1[] = {0x0100, IM_UNICODE_CODEPOINT_MAX, 0};
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    // Characters from U+0100 up are barred from this face, so it supplies Latin-1 and nothing
    // more.
    config.GlyphExcludeRanges = beyondLatin1;
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(face.data(), static_cast<int>(face.size()), pixelSize,
                                                              &config, latin1);
    return font ? font : fallback;
#else
    // Only Windows has the title face in its font folder; elsewhere the stored face serves.
    (void)pixelSize;
    return fallback;
#endif
}

void drawScaledText(ImFont* font, float x, float y, ImU32 colour, std::string_view text)
{
    font = orDefault(font);
    // LegacySize is in pixels and already includes the UI scale; only the position is converted.
    ImGui::GetWindowDrawList()->AddText(font, font->LegacySize, pagePoint(x, y), colour, text.data(), endOf(text));
}

float measureScaledText(ImFont* font, std::string_view text)
{
    font = orDefault(font);
    // FLT_MAX and 0 mean no width limit and no wrapping. The result is in pixels: 210 at scale 1.5
    // gives 140 page units.
    return font->CalcTextSizeA(font->LegacySize, FLT_MAX, 0.0f, text.data(), endOf(text)).x / launcherScale();
}

float drawWrappedText(ImFont* font, float x, float y, float wrapWidth, ImU32 colour, std::string_view text)
{
    font = orDefault(font);
    // Wrapping happens in pixels, so a width of 400 units becomes 600 at scale 1.5.
    const float wrap = wrapWidth * launcherScale();
    ImGui::GetWindowDrawList()->AddText(font, font->LegacySize, pagePoint(x, y), colour, text.data(), endOf(text), wrap);
    // Measured with the same font size and wrap width as the drawn text, so a caller can place the
    // next item directly below it.
    return font->CalcTextSizeA(font->LegacySize, FLT_MAX, wrap, text.data(), endOf(text)).y / launcherScale();
}

void drawPicture(const LauncherPicture& picture, float x0, float y0, float x1, float y1, float cornerRadius)
{
    if (!picture.texture)
        return;
    // The GUI carries textures as plain integers; its SDL renderer back end turns this one back
    // into the SDL_Texture pointer.
    const ImTextureRef texture(static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(picture.texture)));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (cornerRadius > 0.0f)
        draw->AddImageRounded(texture, pagePoint(x0, y0), pagePoint(x1, y1), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                              cornerRadius * launcherScale());
    else
        draw->AddImage(texture, pagePoint(x0, y0), pagePoint(x1, y1), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
}

void drawModalPanel(float x0, float y0, float x1, float y1)
{
    // Black at alpha 150 of 255 leaves about 41 percent of the page's brightness. It has to be
    // drawn before the panel, or it would dim that too.
    fillPageRect(0, 0, page::kWidth, page::kHeight, IM_COL32(0, 0, 0, 150));
    fillPageRect(x0, y0, x1, y1, kColourPanelFill, 12);
    outlinePageRect(x0, y0, x1, y1, kColourPanelBorder, 12, 1);
}

bool drawButton(const char* id, float x0, float y0, float x1, float y1, ImFont* font, const char* label, bool primary,
                bool enabled)
{
    const float scale = launcherScale();
    ImGui::SetCursorScreenPos(pagePoint(x0, y0));
    // The invisible button has the same name "b" for all buttons, so the pushed id is what tells
    // them apart. It must be unique among the buttons of a frame.
    ImGui::PushID(id);
    // The dialogs lie over the page: a later button over this one takes the mouse from it.
    ImGui::SetNextItemAllowOverlap();
    const bool pressed = ImGui::InvisibleButton("b", ImVec2((x1 - x0) * scale, (y1 - y0) * scale));
    // A disabled button still occupies its place under the mouse but reports neither a click nor
    // hovering.
    const bool clicked = pressed && enabled;
    // Refers to the last item submitted, so it has to follow the invisible button directly.
    const bool hovered = ImGui::IsItemHovered() && enabled;
    ImGui::PopID();

    if (primary) {
        const ImU32 fill = !enabled ? IM_COL32(90, 70, 50, 255)
                           : hovered ? IM_COL32(220, 140, 55, 255)
                                     : IM_COL32(200, 120, 40, 255);
        fillPageRect(x0, y0, x1, y1, fill, 10);
        outlinePageRect(x0, y0, x1, y1, enabled ? kColourAccent : IM_COL32(110, 90, 70, 255), 10, 2);
    } else {
        fillPageRect(x0, y0, x1, y1, hovered ? IM_COL32(48, 53, 66, 245) : IM_COL32(34, 38, 48, 235), 8);
        outlinePageRect(x0, y0, x1, y1, kColourPanelBorder, 8, 1);
    }

    const ImU32 labelColour = !enabled ? kColourGrey : primary ? IM_COL32(255, 255, 255, 255) : kColourLight;
    font = orDefault(font);
    const float centreY = (y0 + y1) / 2;
    // Centres the label: between 100 and 300, a label 60 wide starts at 200 - 30 = 170.
    float x = (x0 + x1) / 2 - measureScaledText(font, label) / 2;
    // The font size is in pixels and is brought back to page units first: 21 / 1.5 / 2 = 7 units
    // above the centre.
    const float y = centreY - font->LegacySize / scale / 2;
    if (primary) {
        // Moves the label right to make room for the arrow, so that the two look centred together.
        // A label starting at 170 moves to 180, and its arrow spans 154 to 168, which leaves a gap
        // of 12.
        x += 10;
        ImGui::GetWindowDrawList()->AddTriangleFilled(pagePoint(x - 26, centreY - 8), pagePoint(x - 26, centreY + 8), pagePoint(x - 12, centreY),
                                labelColour);
    }
    drawScaledText(font, x, y, labelColour, label);
    return clicked;
}

} // namespace duskward
