#pragma once
// The in-game menu's panel and the loading caption, without the `Viewer`: the rows of each page,
// the slide of the panel and its draw list (the keys are the world's, `Viewer::handleInGameMenuKey`).
//
// Back in the game view opens the menu: the world stops and a faint white panel slides open over
// the frozen picture, with the game's own texts of "menu/ingame2" in `menuFont`. The pages are the
// root (resume, quit, options), the quit confirmation, the options (three volumes with bars, the
// controls, the video options, back), the controls (the actions and their keys, restore defaults,
// back) and the video options (the six settings of the video screen, back). Changing pages shuts
// the panel to nothing and opens it again on the new page.
//
// The texts are the in-game screen's, numbered from 0; `inGameMenuText` takes the game's own
// 1-based numbers, which the captions use. The controls page's texts are the executable's control
// texts (`Viewer::gameMessages`): its caption, then the action names and restore defaults.
//
// The draw list is built every frame of the menu into storage the caller keeps, so a frame
// allocates nothing once the storage has held the largest page.
#include "render/renderer.h"
#include "screens/menu_state.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

// Texts of "menu/ingame2" that the screens use, 0-based.
inline constexpr std::int32_t kInGameRootCaption = 4;
inline constexpr std::int32_t kInGameTitle = 7;
inline constexpr std::int32_t kLoadingCaption = 39;

// The panel's widths: fully open, and open enough to take keys and show its rows.
inline constexpr float kInGamePanelOpen = 576.0f;
inline constexpr float kInGamePanelReady = 512.0f;
// One step of the slide and the pulse.
inline constexpr float kInGameSlideStepMs = 33.333332f;

// What the controls page shows of the executable's control texts: the action rows (at most the
// 12 actions) and whether restore defaults is one of its rows. Its last row is always back.
struct InGameControlsRows {
    std::int32_t actions = 0;
    bool restoreDefaults = false;
};
InGameControlsRows inGameControlsRows(std::span<const std::string> gameMessages);

// The menu as the Back command opens it: the root page, shut, its caption text 4 of the screen.
void resetInGameMenu(MenuState& menu);

// Text n - 1 of the in-game screen for n >= 1; empty for any other n or a text the screen lacks.
std::string_view inGameMenuText(const MenuState& menu, std::int32_t n);

// The rows of the page shown; none for a page value outside the table.
std::vector<std::string> inGameMenuRows(const MenuState& menu, std::span<const std::string> gameMessages);
// The same into `rows`, reusing its strings.
void fillInGameMenuRows(const MenuState& menu, std::span<const std::string> gameMessages,
                        std::vector<std::string>& rows);
// Their number.
std::int32_t countInGameMenuRows(const MenuState& menu, std::span<const std::string> gameMessages);

// The slide, the typed title and the pulse, one step per 33.333332 ms of `elapsedMs`.
void advanceInGameMenuSlide(MenuState& menu, float elapsedMs);

// The volumes the options page shows: effects, music, dialogue (0..127).
using InGameVolumes = std::array<std::int32_t, 3>;

// The storage of one frame's draw list, kept by the caller from frame to frame.
struct InGameMenuFrame {
    std::vector<OverlayQuad> quads;
    std::vector<std::string> rows;
    std::string text; // a value or a cut of the title
};

// The panel, its frame, the title, the page's rows and the footer into `frame.quads` (cleared
// first); empty without `menuFont`.
void buildInGameMenuDrawList(InGameMenuFrame& frame, const MenuState& menu, std::span<const std::string> gameMessages,
                             const InGameVolumes& volumes, std::span<const std::string> bindingTexts);

// The loading picture: black over the whole picture and, with `menuFont`, text 39 of the in-game
// screen in grey at (25, 420).
std::vector<OverlayQuad> buildLoadingQuads(const MenuState& menu);

// Empties the renderer's 2D and 3D layers before a screen of its own (the models, effects,
// sprites, shadows, background, bands, fades, shake), sets full light and the spot light off;
// the overlay quads and the picture stay.
void clearOverlayLayers();

} // namespace duskward
