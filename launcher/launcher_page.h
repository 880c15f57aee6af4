#pragma once
// How the launcher's page looks: its fonts, its two pictures and the few drawn widgets (text at
// page positions, a button, a picture, a modal panel) that LauncherState::drawMainWindow and
// LauncherState::drawUpdateDialog put together each frame, on the draw list of the one GUI window
// that covers the launcher's window.
//
// Every position is in units of the 1100 x 700 logical page and is multiplied by the UI scale
// (launcherScale, launcher_main.h) when drawn; widths come back in logical units.
#include <imgui.h>

#include <string_view>

struct SDL_Renderer;
struct SDL_Texture;

namespace duskward {

// Made once at start-up; the GUI's font atlas owns them. Body is the GUI's default font. (The
// small font is called "fine": Windows' headers define `small` as a macro.)
struct LauncherFonts {
    ImFont* fine = nullptr;     // Inter regular 13
    ImFont* body = nullptr;     // Inter regular 14
    ImFont* strong = nullptr;   // Inter semibold 15
    ImFont* large = nullptr;    // Inter semibold 18
    ImFont* title = nullptr;    // 34: the title face of the system, else Inter semibold
    ImFont* subtitle = nullptr; // 26: likewise
};

// A picture stored in the launcher; no texture and sizes 0 when it is missing.
struct LauncherPicture {
    SDL_Texture* texture = nullptr;
    float width = 0.0f;  // pixels
    float height = 0.0f; // pixels
};

// Colours of the page, 8-bit RGBA.
inline constexpr ImU32 kColourBackground = IM_COL32(14, 16, 22, 255);
inline constexpr ImU32 kColourAccent = IM_COL32(232, 160, 60, 255);
inline constexpr ImU32 kColourGrey = IM_COL32(150, 155, 165, 255);
inline constexpr ImU32 kColourDim = IM_COL32(110, 115, 125, 255);
inline constexpr ImU32 kColourLight = IM_COL32(235, 230, 220, 255);
inline constexpr ImU32 kColourRed = IM_COL32(220, 80, 70, 255);
inline constexpr ImU32 kColourGreen = IM_COL32(90, 200, 110, 255);
inline constexpr ImU32 kColourBarFill = IM_COL32(24, 27, 36, 240);
inline constexpr ImU32 kColourBarBorder = IM_COL32(60, 64, 78, 255);
inline constexpr ImU32 kColourPanelFill = IM_COL32(26, 30, 40, 250);
inline constexpr ImU32 kColourPanelBorder = IM_COL32(80, 85, 100, 255);
inline constexpr ImU32 kColourTrack = IM_COL32(50, 54, 66, 255);

// The stored JPEG `name` as a texture with linear filtering; empty when it is not stored or does
// not decode, sizes 0 when the texture cannot be made.
LauncherPicture loadEmbeddedPicture(SDL_Renderer* renderer, std::string_view name);
void destroyPicture(LauncherPicture& picture);

// The system's title face at `pixelSize` (Latin-1 only) when the system has it, else `fallback`,
// which the caller has already added to the atlas.
ImFont* loadTitleFont(float pixelSize, ImFont* fallback);

// The screen position of a page position.
ImVec2 pagePoint(float x, float y);
// Filled and outlined rectangles and a filled circle at page positions; radius and thickness are
// in page units too.
void fillPageRect(float x0, float y0, float x1, float y1, ImU32 colour, float cornerRadius = 0.0f);
void outlinePageRect(float x0, float y0, float x1, float y1, ImU32 colour, float cornerRadius, float thickness);
void fillPageCircle(float x, float y, float radius, ImU32 colour);

// Text at its font's own size with its top left corner at (x, y).
void drawScaledText(ImFont* font, float x, float y, ImU32 colour, std::string_view text);
// The width of a line at its font's own size, in logical units.
float measureScaledText(ImFont* font, std::string_view text);
// Text wrapped at `wrapWidth`; returns its height in logical units.
float drawWrappedText(ImFont* font, float x, float y, float wrapWidth, ImU32 colour, std::string_view text);
// The whole picture stretched over the rectangle, untinted; nothing without a texture.
void drawPicture(const LauncherPicture& picture, float x0, float y0, float x1, float y1, float cornerRadius);
// Dims the whole page and draws a panel over it.
void drawModalPanel(float x0, float y0, float x1, float y1);
// A button with its own look over an invisible GUI button; true when it was clicked while enabled.
// A primary button is the orange PLAY button with its arrow.
bool drawButton(const char* id, float x0, float y0, float x1, float y1, ImFont* font, const char* label, bool primary,
                bool enabled);

} // namespace duskward
