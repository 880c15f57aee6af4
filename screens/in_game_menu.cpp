// The in-game menu's rows, slide and draw list, and the loading picture.
//
// The row texts of a page are filled into strings that the caller keeps, assigned in place, so
// that drawing the menu each frame reuses their storage; the interface texts are read as views of
// the built-in table for the same reason.
#include "screens/in_game_menu.h"

#include "screens/menu_resources.h"
#include "screens/menu_text.h"
#include "screens/screen_atlas.h"
#include "screens/ui_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace duskward {
namespace {

constexpr float kPictureWidth = 640.0f;
constexpr float kPictureHeight = 480.0f;

// Texts of "menu/ingame2", 0-based.
constexpr std::int32_t kRootFooter = 9;
// Every text index here counts from 0, while `inGameMenuText` counts from 1, so this footer is
// number 11 there.
constexpr std::int32_t kPageFooter = 10;
constexpr std::int32_t kResumeRow = 17;
constexpr std::int32_t kQuitRow = 18;
constexpr std::int32_t kOptionsRow = 20;
// These rows open the options page in this order, so row i is the label of `volumes[i]` when
// `addOptionsRows` draws the bars.
constexpr std::int32_t kVolumeRows[] = {22, 23, 24};
constexpr std::int32_t kBackRow = 27;
constexpr std::int32_t kQuitYesRow = 29;
constexpr std::int32_t kQuitNoRow = 30;

// Stands in for the first of the game messages on the options page when there are no messages at
// all.
constexpr const char* kControllerSetupFallback = "CONTROLLER SETUP";
// The interface texts of the video page's labels, in `changeOption` order, and of the video row.
constexpr UiText kVideoLabels[] = {2, 5, 7, 13, 10, 12};
constexpr UiText kVideoRow = 1;
constexpr UiText kFullscreenText = 3;
constexpr UiText kWindowText = 4;
constexpr UiText kOffText = 8;
constexpr UiText kOnText = 9;
constexpr UiText kUnlimitedText = 11;
constexpr UiText kSoftText = 14;
constexpr UiText kHardText = 15;
constexpr std::int32_t kControlActions = 12;

// Pixels the panel gains or loses per slide step. An opening panel goes 0, 128, 256 and so on,
// until `kInGamePanelOpen` caps it.
constexpr std::int32_t kSlideStep = 128;
constexpr std::int32_t kPulseLow = 64;
constexpr std::int32_t kPulseHigh = 255;

constexpr std::uint32_t kPanelLeft = colourWord(16, 255, 255, 255);
constexpr std::uint32_t kPanelMiddle = colourWord(20, 255, 255, 255);
constexpr std::uint32_t kPanelFrame = colourWord(64, 255, 255, 255);
constexpr std::uint32_t kTitleColour = colourWord(255, 172, 180, 148);
constexpr std::uint32_t kCaptionColour = colourWord(255, 128, 192, 255);
constexpr std::uint32_t kValueColour = colourWord(255, 128, 255, 128);
constexpr std::uint32_t kFooterColour = colourWord(255, 128, 128, 128);
constexpr std::uint32_t kBarOff = colourWord(255, 4, 4, 4);
constexpr std::uint32_t kBarOn = colourWord(255, 180, 180, 180);
constexpr std::uint32_t kLoadingBackground = colourWord(255, 0, 0, 0);
constexpr std::uint32_t kLoadingColour = colourWord(255, 128, 128, 128);
constexpr float kLoadingX = 25.0f;
constexpr float kLoadingY = 420.0f;

// An index outside the texts gives an empty view, so a missing text leaves a blank row and the
// rows after it keep their numbers. The view points into `menu.inGameScreen` and holds only as
// long as those strings stay unchanged.
std::string_view screenText(const MenuState& menu, std::int32_t index)
{
    const auto& texts = menu.inGameScreen.texts;
    if (index < 0 || static_cast<std::size_t>(index) >= texts.size())
        return {};
    return texts[static_cast<std::size_t>(index)];
}

// The capitals are made in `out`, after the copy, because the view refers to the shared text
// table, which must stay as it is.
void assignUpperUiText(std::string& out, std::int32_t language, UiText id)
{
    out.assign(uiTextView(language, id));
    upperCaseLatin1InPlace(out);
}

// The number followed by the suffix, without a temporary string.
void assignNumber(std::string& out, std::int32_t value, std::string_view suffix)
{
    // The longest 32-bit value, -2147483648, takes 11 characters, so 16 are enough for any input.
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.assign(digits, error == std::errc() ? end : digits);
    out.append(suffix);
}

// The colour of row i: the selected row blinks with the pulse, the others are grey, fainter on
// each lower row.
std::uint32_t rowColour(const InGameMenuState& state, std::int32_t i)
{
    // The selected row gets brighter as the pulse falls: at 255 v is 0 and the row is black, at
    // 128 v is 127 and the grey is 254, at 64 v is 191 and the doubled value is capped at 255.
    // Other rows ignore the pulse: row 0 has grey 160, row 1 has 156, row 12 has 112. The clamp
    // keeps v from going below 0 on very low rows.
    const std::int64_t v = std::clamp<std::int64_t>(
        i == state.row ? std::int64_t{kPulseHigh} - state.pulse : 80 - 2 * std::int64_t{i}, 0, 255);
    const auto c = static_cast<std::uint32_t>(std::min<std::int64_t>(2 * v, 255));
    return colourWord(255, c, c, c);
}

OverlayQuad plainQuad(float x, float y, float w, float h, std::uint32_t colour, std::uint32_t rightColour = 0)
{
    OverlayQuad quad;
    quad.x = x;
    quad.y = y;
    quad.width = w;
    quad.height = h;
    quad.colour = colour;
    quad.rightColour = rightColour;
    return quad;
}

// The video page's value of row i into `out`, upper-cased.
void assignVideoValue(std::string& out, const MenuState& menu, std::int32_t i)
{
    // The cases follow the order of `kVideoLabels`, so a new label needs a case at the same place.
    // The numeric settings show a word when below 1 and a number otherwise: an antialiasing of 4
    // becomes "4X", a limit of 60 becomes "60 FPS". Their suffixes are already capitals, so they
    // skip the upper-casing.
    const std::int32_t language = menu.language;
    switch (i) {
    case 0:
        assignUpperUiText(out, language, menu.fullscreen ? kFullscreenText : kWindowText);
        break;
    case 1:
        out.assign(menu.resolutionText);
        upperCaseLatin1InPlace(out);
        break;
    case 2:
        if (menu.antialiasing < 1)
            assignUpperUiText(out, language, kOffText);
        else
            assignNumber(out, menu.antialiasing, "X");
        break;
    case 3:
        assignUpperUiText(out, language, menu.softShadows ? kSoftText : kHardText);
        break;
    case 4:
        if (menu.frameRateLimit < 1)
            assignUpperUiText(out, language, kUnlimitedText);
        else
            assignNumber(out, menu.frameRateLimit, " FPS");
        break;
    default:
        assignUpperUiText(out, language, menu.vsync ? kOnText : kOffText);
        break;
    }
}

// The panel keeps its height, y 64 to 456, and grows from the middle of the picture as w grows: w
// = 128 puts it at x 256 to 384. Two halves of 196 pixels carry the same pair of colours the other
// way round. The bottom and right frame lines start one pixel before the edge, at 455 and x + w -
// 1, so the frame stays inside the panel.
void addPanel(std::vector<OverlayQuad>& quads, float w)
{
    const float x = std::round((kPictureWidth - w) / 2);
    quads.push_back(plainQuad(x, 64, w, 196, kPanelLeft, kPanelMiddle));
    quads.push_back(plainQuad(x, 260, w, 196, kPanelMiddle, kPanelLeft));
    quads.push_back(plainQuad(x, 64, w, 1, kPanelFrame));
    quads.push_back(plainQuad(x, 455, w, 1, kPanelFrame));
    quads.push_back(plainQuad(x, 64, 1, 392, kPanelFrame));
    quads.push_back(plainQuad(x + w - 1, 64, 1, 392, kPanelFrame));
}

// `frame.rows` must have been filled from the same `gameMessages`, since the number of actions is
// worked out again here to tell the key rows from the centred rows after them.
void addControlsRows(InGameMenuFrame& frame, const MenuState& menu, const ScreenFont& font, float h,
                     std::span<const std::string> gameMessages, std::span<const std::string> bindingTexts)
{
    const InGameMenuState& state = menu.inGameMenu;
    const auto n = static_cast<std::int32_t>(frame.rows.size());
    const std::int32_t actions = inGameControlsRows(gameMessages).actions;
    // The block of rows is centred on the height of the picture: 14 rows of 20 pixels give a top
    // of 100, and the first action's text then stands at y 130.
    const float top = std::round((kPictureHeight - static_cast<float>(n) * h) / 2);
    for (std::int32_t i = 0; i < n; ++i) {
        const float y = top + static_cast<float>(i) * h;
        const std::string& text = frame.rows[static_cast<std::size_t>(i)];
        const std::uint32_t colour = rowColour(state, i);
        if (i < actions) {
            addMenuTextQuads(frame.quads, menu, font, text, 48, y + 30, colour);
            std::string_view keys;
            // The row waiting for a key shows question marks in place of its binding. An action
            // without a binding text gets an empty key column.
            if (state.waitingForKey && i == state.row)
                keys = "???";
            else if (static_cast<std::size_t>(i) < bindingTexts.size())
                keys = bindingTexts[static_cast<std::size_t>(i)];
            addMenuTextQuads(frame.quads, menu, font, keys, 368, y + 30, kValueColour);
        } else {
            addMenuTextCentred(frame.quads, menu, font, text, y + 35, colour);
        }
    }
}

void addVideoRows(InGameMenuFrame& frame, const MenuState& menu, const ScreenFont& font, float h)
{
    const InGameMenuState& state = menu.inGameMenu;
    const auto n = static_cast<std::int32_t>(frame.rows.size());
    const float top = std::floor((kPictureHeight - static_cast<float>(n) * h) / 2);
    for (std::int32_t i = 0; i < n; ++i) {
        const float y = top + static_cast<float>(i) * h;
        const std::string& text = frame.rows[static_cast<std::size_t>(i)];
        // The last row is the way back and has no value, so it is centred, set 10 pixels lower and
        // kept away from `assignVideoValue`, whose default case would otherwise treat it as the
        // vsync row.
        if (i == n - 1) {
            addMenuTextCentred(frame.quads, menu, font, text, y + 10, rowColour(state, i));
            continue;
        }
        addMenuTextQuads(frame.quads, menu, font, text, 120, y, rowColour(state, i));
        // `frame.text` holds one value at a time, so each value has to be drawn before the next
        // row overwrites it.
        assignVideoValue(frame.text, menu, i);
        addMenuTextQuads(frame.quads, menu, font, frame.text, 380, y, kValueColour);
    }
}

void addOptionsRows(InGameMenuFrame& frame, const MenuState& menu, const ScreenFont& font, float h,
                    const InGameVolumes& volumes)
{
    const InGameMenuState& state = menu.inGameMenu;
    const auto n = static_cast<std::int32_t>(frame.rows.size());
    float widest = 0;
    for (const std::string& row : frame.rows)
        widest = std::max(widest, textWidth(font, row));
    // Labels, a gap of 40 and 120 pixels kept for the bars are centred as one block. With a widest
    // label of 200 the labels start at 140 and the bars at 380. Labels wider than 460 would push
    // the start below 10, where it is held.
    const float left = std::max(std::floor((kPictureWidth - widest - 120 - 40) / 2), 10.0f);
    const float barsX = left + widest + 40;
    const float top = std::floor((kPictureHeight - static_cast<float>(n) * h) / 2);
    for (std::int32_t i = 0; i < n; ++i) {
        const float y = top + static_cast<float>(i) * h;
        addMenuTextQuads(frame.quads, menu, font, frame.rows[static_cast<std::size_t>(i)], left, y,
                         rowColour(state, i));
        // Rows beyond the volumes carry a label only.
        if (i >= static_cast<std::int32_t>(volumes.size()))
            continue;
        // Scales a volume of 0 to 127 to a last lit bar of 0 to 8: 64 gives 576 >> 7 = 4, and 127
        // gives 1143 >> 7 = 8. Values outside the range are clamped first.
        const std::int64_t lit = (std::int64_t{std::clamp(volumes[static_cast<std::size_t>(i)], 0, 127)} * 9) >> 7;
        for (std::int32_t j = 0; j < 9; ++j) {
            const auto fj = static_cast<float>(j);
            // Bar j is 2j pixels high and ends at y + 18, so the bars rise like a staircase from a
            // common base. Bar 0 has no height, which is why volume 0 shows no lit bar even though
            // `lit < j` counts bar 0 as lit.
            frame.quads.push_back(plainQuad(barsX + 8 * fj, y + 2 * (9 - fj), 6, 2 * fj, lit < j ? kBarOff : kBarOn));
        }
    }
}

void addListRows(InGameMenuFrame& frame, const MenuState& menu, const ScreenFont& font, float h)
{
    const auto n = static_cast<std::int32_t>(frame.rows.size());
    // Rows lie two pixels closer than the font's height, and the same step is used for centring
    // the list.
    const float step = h - 2;
    const float top = std::floor((kPictureHeight - static_cast<float>(n) * step) / 2);
    for (std::int32_t i = 0; i < n; ++i)
        addMenuTextCentred(frame.quads, menu, font, frame.rows[static_cast<std::size_t>(i)],
                           top + static_cast<float>(i) * step, rowColour(menu.inGameMenu, i));
}

} // namespace

// The first message is the setup row's label on the options page, so only the ones after it count.
// Up to 12 of them name actions, and one more adds the row that restores the defaults: no messages
// give 0 actions, 13 give 12 actions without that row, 14 give 12 actions with it. Filling,
// counting and drawing the controls page all use this result, which keeps their row numbers in
// step.
InGameControlsRows inGameControlsRows(std::span<const std::string> gameMessages)
{
    InGameControlsRows rows;
    const auto after = static_cast<std::int64_t>(gameMessages.size()) - 1;
    rows.actions = static_cast<std::int32_t>(std::clamp<std::int64_t>(after, 0, kControlActions));
    rows.restoreDefaults = after > kControlActions;
    return rows;
}

// The caption is set after the whole state is replaced, since the replacement would wipe it. The
// loaded screen texts are outside that state and survive.
void resetInGameMenu(MenuState& menu)
{
    menu.inGameMenu = InGameMenuState{};
    menu.inGameMenu.caption.assign(screenText(menu, kInGameRootCaption));
}

// Numbers below 1 are refused before the subtraction, and numbers past the last text give an empty
// view through `screenText`.
std::string_view inGameMenuText(const MenuState& menu, std::int32_t n)
{
    if (n < 1)
        return {};
    return screenText(menu, n - 1);
}

// The order in which a page's rows are written here is what `state.row` refers to, and
// `countInGameMenuRows` must give the same number of rows. A change to a page has to be made in
// both.
void fillInGameMenuRows(const MenuState& menu, std::span<const std::string> gameMessages,
                        std::vector<std::string>& rows)
{
    const std::int32_t language = menu.language;
    std::size_t n = 0;
    // Hands out the next row, reusing a string from an earlier call where there is one. Adding a
    // row can move the others, so the reference is good only until the next call.
    const auto next = [&rows, &n]() -> std::string& {
        if (rows.size() <= n)
            rows.emplace_back();
        return rows[n++];
    };
    switch (menu.inGameMenu.page) {
    case InGameMenuPage::Root:
        for (const std::int32_t text : {kResumeRow, kQuitRow, kOptionsRow})
            next().assign(screenText(menu, text));
        break;
    case InGameMenuPage::QuitConfirm:
        // The "no" row comes first because a page change sets the selection to row 0.
        next().assign(screenText(menu, kQuitNoRow));
        next().assign(screenText(menu, kQuitYesRow));
        break;
    case InGameMenuPage::Options:
        for (const std::int32_t text : kVolumeRows)
            next().assign(screenText(menu, text));
        next().assign(gameMessages.empty() ? std::string_view(kControllerSetupFallback)
                                           : std::string_view(gameMessages.front()));
        assignUpperUiText(next(), language, kVideoRow);
        next().assign(screenText(menu, kBackRow));
        break;
    case InGameMenuPage::Controls: {
        const InGameControlsRows shown = inGameControlsRows(gameMessages);
        const std::int32_t messages = shown.actions + (shown.restoreDefaults ? 1 : 0);
        // Starts at 1 to pass over the setup row's label. The upper end stays within the messages,
        // because `inGameControlsRows` counts only those that exist.
        for (std::int32_t i = 1; i <= messages; ++i)
            next().assign(gameMessages[static_cast<std::size_t>(i)]);
        next().assign(screenText(menu, kBackRow));
        break;
    }
    case InGameMenuPage::Video:
        for (const UiText label : kVideoLabels)
            assignUpperUiText(next(), language, label);
        next().assign(screenText(menu, kBackRow));
        break;
    }
    // Drops rows left from a longer page. The drawing functions take the number of rows from this
    // size, so leftovers would be drawn and would shift the centring.
    rows.resize(n);
}

std::vector<std::string> inGameMenuRows(const MenuState& menu, std::span<const std::string> gameMessages)
{
    std::vector<std::string> rows;
    fillInGameMenuRows(menu, gameMessages, rows);
    return rows;
}

// Gives the size of the list `fillInGameMenuRows` would make without building any text. The
// options page's 6 are three volumes, the controller setup, the video row and the way back.
std::int32_t countInGameMenuRows(const MenuState& menu, std::span<const std::string> gameMessages)
{
    switch (menu.inGameMenu.page) {
    case InGameMenuPage::Root:
        return 3;
    case InGameMenuPage::QuitConfirm:
        return 2;
    case InGameMenuPage::Options:
        return 6;
    case InGameMenuPage::Controls: {
        const InGameControlsRows shown = inGameControlsRows(gameMessages);
        return shown.actions + (shown.restoreDefaults ? 1 : 0) + 1;
    }
    case InGameMenuPage::Video:
        return static_cast<std::int32_t>(std::size(kVideoLabels)) + 1;
    }
    return 0;
}

void advanceInGameMenuSlide(MenuState& menu, float elapsedMs)
{
    InGameMenuState& state = menu.inGameMenu;
    // Written as a negated comparison so that a NaN is turned away along with zero and negative
    // times; once added to `slideTime` it would stay there.
    if (!(elapsedMs > 0.0f))
        return;
    const std::size_t titleLength = screenText(menu, kInGameTitle).size();
    state.slideTime += elapsedMs;
    // Time is spent in whole steps and the rest is kept for the next call, so the speed does not
    // depend on the frame rate: two and a half steps' worth of time runs two steps and leaves half
    // a step.
    while (state.slideTime >= kInGameSlideStepMs) {
        // A page change is asked for by setting `targetPage` to another page. The panel then
        // closes, the page is swapped and the selection reset at width 0, and from the following
        // step the two pages agree again and the panel opens.
        if (state.targetPage == state.page) {
            state.panelWidth = std::min(state.panelWidth + kSlideStep, kInGamePanelOpen);
        } else {
            state.panelWidth = std::max(state.panelWidth - kSlideStep, 0.0f);
            if (state.panelWidth <= 0.0f) {
                state.page = state.targetPage;
                state.row = 0;
            }
        }
        if (state.titleShown < titleLength)
            ++state.titleShown;
        state.pulse += state.pulseStep;
        // Leaving the range puts the pulse on the bound it crossed and turns it round: a pulse of
        // 250 with a step of 16 reaches 266, is set to 255 and goes on to 239.
        if (state.pulse > kPulseHigh || state.pulse < kPulseLow) {
            state.pulse = std::clamp(state.pulse, kPulseLow, kPulseHigh);
            state.pulseStep = -state.pulseStep;
        }
        state.slideTime -= kInGameSlideStepMs;
    }
}

void buildInGameMenuDrawList(InGameMenuFrame& frame, const MenuState& menu, std::span<const std::string> gameMessages,
                             const InGameVolumes& volumes, std::span<const std::string> bindingTexts)
{
    frame.quads.clear();
    const ScreenFont* font = menuFont(menu);
    // Without the menu font the list stays empty, the panel included.
    if (!font)
        return;
    const InGameMenuState& state = menu.inGameMenu;
    // The panel is added before any text so that the text lies on top of it.
    if (state.panelWidth > 0)
        addPanel(frame.quads, state.panelWidth);

    const std::string_view title = screenText(menu, kInGameTitle);
    addMenuTextCentred(frame.quads, menu, *font, title.substr(0, std::min<std::uint64_t>(state.titleShown, title.size())),
                       30, kTitleColour);

    // While the panel is narrow or a page change is under way, only the panel and the title are
    // shown. The rows thus vanish as soon as another page is asked for, and `frame.rows` may still
    // hold an earlier page's texts until the next line refills it.
    if (state.panelWidth < kInGamePanelReady || state.page != state.targetPage)
        return;
    fillInGameMenuRows(menu, gameMessages, frame.rows);
    const auto h = static_cast<float>(font->maxHeight);
    switch (state.page) {
    case InGameMenuPage::Controls:
        addMenuTextCentred(frame.quads, menu, *font, state.caption, 70, kCaptionColour);
        addControlsRows(frame, menu, *font, h, gameMessages, bindingTexts);
        break;
    case InGameMenuPage::Video:
        addMenuTextCentred(frame.quads, menu, *font, state.caption, 80, kCaptionColour);
        addVideoRows(frame, menu, *font, h);
        break;
    case InGameMenuPage::Options:
        addMenuTextCentred(frame.quads, menu, *font, state.caption, 80, kCaptionColour);
        addOptionsRows(frame, menu, *font, h, volumes);
        break;
    case InGameMenuPage::Root:
    case InGameMenuPage::QuitConfirm:
        addMenuTextCentred(frame.quads, menu, *font, state.caption, 80, kCaptionColour);
        addListRows(frame, menu, *font, h);
        break;
    }
    addMenuTextCentred(frame.quads, menu, *font,
                       screenText(menu, state.page == InGameMenuPage::Root ? kRootFooter : kPageFooter), 360,
                       kFooterColour);
}

// The black background is there even without the menu font; only the caption is then left out.
std::vector<OverlayQuad> buildLoadingQuads(const MenuState& menu)
{
    std::vector<OverlayQuad> quads;
    quads.push_back(plainQuad(0, 0, kPictureWidth, kPictureHeight, kLoadingBackground));
    if (const ScreenFont* font = menuFont(menu))
        addMenuTextQuads(quads, menu, *font, screenText(menu, kLoadingCaption), kLoadingX, kLoadingY, kLoadingColour);
    return quads;
}

// Hands empty lists to the geometry, effect, sprite and shadow setters and puts bars, fades and
// shake at zero, the light level at 1 and the spot light off. It sets no overlay quads, so a
// menu's or loading picture's own list has to be handed over separately.
void clearOverlayLayers()
{
    setModelGeometry({}, {});
    setEffectQuads({});
    setSprites({});
    setShadowPolygons({}, 0.0f);
    setShadowVolumes({});
    setBackgroundGeometry({}, {}, 0, 0, 0, {}, false);
    setCinemaBars(0.0f);
    setFades(0.0f, 0.0f);
    setShake(0.0f, 0.0f);
    setLightLevel(1.0f);
    setSpotLight(false, Float3{}, Float3{}, 625.0f, 10000.0f);
}

} // namespace duskward
