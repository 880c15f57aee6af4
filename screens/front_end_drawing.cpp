// The front end's labels, animations and draw list.
//
// The drawing order is the game's: what lies under the swaying menu mesh first (the black
// background and the glow), then the logo and the texts over it. The labels are written into
// the frame's own string and the executable's menu texts are read once per game folder, so a
// frame allocates nothing once its storage has held the largest screen.
#include "screens/front_end_drawing.h"

#include "data/game_texts.h"
#include "screens/menu_text.h"
#include "screens/screen_atlas.h"
#include "screens/ui_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace duskward {
namespace {

// Every coordinate below is in a 640 x 480 picture space, and the hit test uses the same space as
// the drawing.
constexpr float kPictureWidth = 640.0f;
constexpr float kPictureHeight = 480.0f;
constexpr float kMiddleX = 320.0f;

// Without their fonts the layout still takes these heights.
constexpr float kOldbookFallbackHeight = 30.0f;
constexpr float kCourierFallbackHeight = 16.0f;

// The list drum: the selected item's y on the list screens and on the load list.
constexpr float kListCentre = 336.0f;
// The load list packs its rows 3 pixels closer than the font's height: a 30 pixel font gives rows
// 27 apart around y 200, where the other lists put them 30 apart around y 336.
constexpr float kLoadListCentre = 200.0f;
constexpr float kLoadListLeft = 80.0f;
constexpr float kLoadListLineShrink = 3.0f;

// The glow and the highlights grow and pulse in steps; a pause longer than this many steps is
// taken as this many (by then every item has settled and the glow is full).
constexpr int kMostStepsAtOnce = 256;
// From 0 the glow is full after 64 / 8 = 8 steps of the menu clock.
constexpr std::int32_t kGlowStep = 8;
constexpr std::int32_t kGlowFull = 64;
constexpr std::int32_t kPulseLow = 64;
constexpr std::int32_t kPulseHigh = 255;

// Texts of the title screen and the select screen.
constexpr std::size_t kCreditsText = 32;
constexpr std::size_t kChoiceTitleText = 2;

// Menu texts of the executable that the front end shows.
constexpr int kQuitText = 0;
constexpr int kConfirmQuitText = 7;
constexpr int kContinuePlayingText = 8;
constexpr int kControlsTitleText = 11;
// `drawControllerSetup` reads text 12 + 2r for row r, so the action names sit at every second
// index: row 0 is text 12, row 3 is text 18.
constexpr int kFirstActionText = 12; // 12 + 2k for KeyAction k
constexpr int kRestoreDefaultsText = 36;
// `frameMenuText` reads indices 0 to 42 in one go and gives an empty text beyond them, so a new
// index above 42 needs this count raised too.
constexpr int kMenuTextCount = 43;

// The interface texts of the labels.
constexpr UiText kResumeGame = 0;
constexpr UiText kVideo = 1;
constexpr UiText kDisplay = 2;
constexpr UiText kFullscreen = 3;
constexpr UiText kWindow = 4;
constexpr UiText kResolution = 5;
constexpr UiText kAntialiasing = 7;
constexpr UiText kOff = 8;
constexpr UiText kOn = 9;
constexpr UiText kFrameRate = 10;
constexpr UiText kUnlimited = 11;
constexpr UiText kVerticalSync = 12;
constexpr UiText kShadows = 13;
constexpr UiText kSoft = 14;
constexpr UiText kOriginal = 15;

// The glow behind the logo and the logo itself.
constexpr float kGlowX = 130.0f;
constexpr float kGlowY = 10.0f;
constexpr float kGlowWidth = 380.0f;
constexpr float kGlowHeight = 250.0f;
constexpr float kLogoX = 141.0f;
constexpr float kLogoY = 30.0f;
constexpr float kLogoWidth = 358.0f;
constexpr float kLogoHeight = 226.0f;

// The volume slider's 16 bars.
constexpr int kSliderBars = 16;
constexpr float kSliderLabelY = 336.0f;
constexpr float kSliderLeft = 240.0f;
constexpr float kSliderBarPitch = 10.0f;
constexpr float kSliderBarWidth = 8.0f;
constexpr float kSliderBottom = 384.0f;

// The controller setup's table.
constexpr float kControlsTitleX = 160.0f;
constexpr float kControlsTitleY = 30.0f;
constexpr float kControlsTop = 100.0f;
constexpr float kActionX = 100.0f;
constexpr float kKeyX = 360.0f;
constexpr float kControlsRight = 600.0f;
constexpr const char* kWaitingForKey = "???";

// The character choice.
constexpr float kChoiceFadeSeconds = 0.8f;
constexpr float kHalfWidth = 320.0f;
constexpr float kSecondHeroSlideTarget = 320.0f;
constexpr float kSecondHeroSlideStart = 960.0f;
constexpr float kFirstHeroSlideStart = -320.0f;
// 0.03 halvings per millisecond: the panel's distance to its place halves about every 33.3 ms.
constexpr float kSlideHalvingPerMs = 0.03f;
// One character every 25 ms, blanks and line feeds included.
constexpr float kLettersPerMs = 0.04f;
constexpr float kPanelWidth = 321.0f;
constexpr float kPanelDarkest = 200.0f;
// From 200 at its place the panel loses 32 alpha levels per pixel, so it is invisible 6.25 pixels
// or more away.
constexpr float kPanelFadePerPixel = 32.0f;
constexpr float kDescriptionTop = 100.0f;
constexpr float kDescriptionIndent = 10.0f;
constexpr float kChoiceTitleY = 400.0f;
// The flash right after a hero was accepted: while the countdown's ceiling is in this range.
constexpr int kFlashFirst = 113;
constexpr int kFlashLast = 127;

constexpr float kCreditsMsPerPixel = 21.0f;

constexpr std::uint32_t kWhite = colourWord(255, 255, 255, 255);
// The alpha byte is 0 here and in `kWhiteRgb`: both go only to `menuColour`, which takes the fade
// factor as a separate argument. They are not meant to be put on a quad as they are.
constexpr std::uint32_t kGrey = colourWord(0, 180, 180, 180);
constexpr std::uint32_t kWhiteRgb = colourWord(0, 255, 255, 255);
constexpr float kDimmedLabel = 90.0f / 255.0f;
constexpr float kLabel = 180.0f / 255.0f;

// Exact, case-sensitive match; the first of several equal names wins. The pointer leads into
// `screen.fonts`, so it holds only while that vector is left unchanged.
const ScreenFont* findFont(const ScreenFile& screen, std::string_view name)
{
    for (const ScreenFont& font : screen.fonts)
        if (font.name == name)
            return &font;
    return nullptr;
}

// Screen text k, or the fallback when the screen lacks it or it is empty.
std::string_view screenText(const ScreenFile& screen, std::size_t k, std::string_view fallback)
{
    // The size is tested before the text is touched, so a screen file with too few texts falls
    // back as well. The view points into the screen file's own string and must not outlive it.
    if (screen.texts.size() > k && !screen.texts[k].empty())
        return screen.texts[k];
    return fallback;
}

std::string_view creditsText(const MenuState& menu)
{
    return menu.menuScreen.texts.size() > kCreditsText ? std::string_view(menu.menuScreen.texts[kCreditsText])
                                                       : std::string_view();
}

// Calls line(text) for each line of the text split at every carriage return and line feed, as
// `splitTextLines` gives them, until it returns false.
template <class Line>
void forEachSplitLine(std::string_view text, Line&& line)
{
    // A carriage return and a line feed each end a line, so "a\r\nb" gives "a", an empty line and
    // "b". A break at the very end adds no further line: "a\n" gives just "a". `drawCredits` and
    // `advanceCredits` both count on this split, which keeps the scroll's end in step with what is
    // drawn.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (!line(text.substr(begin, i - begin)))
                return;
            begin = i + 1;
        }
    }
    if (begin < text.size())
        line(text.substr(begin));
}

// Calls line(text) for each line of the description (split at every line feed only, every line
// kept) until it returns false.
template <class Line>
void forEachDescriptionLine(std::string_view text, Line&& line)
{
    // Unlike the credits split, a line feed at the end yields one more empty line, and an empty
    // text yields one empty line. The typing count relies on this: each line costs its length plus
    // one.
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        if (!line(text.substr(begin, end - begin)) || end == text.size())
            return;
        begin = end + 1;
    }
}

void appendNumber(std::string& out, std::int64_t value)
{
    // 24 bytes hold the longest 64-bit value, 20 characters with its sign, so the conversion
    // cannot run out of room and its error code needs no test.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, result.ptr);
}

// The label of `id` into `out`; `menuText(k)` gives the executable's menu text k.
template <class MenuText>
void writeItemText(std::string& out, const MenuState& menu, std::int32_t id, MenuText&& menuText)
{
    // Clearing keeps the string's capacity, which lets the frame's label be rewritten for each
    // item without a new allocation.
    out.clear();
    const auto ui = [&menu](UiText k) { return uiTextView(menu.language, k); };
    const auto setting = [&out, &ui](UiText label, std::string_view value) {
        out += ui(label);
        out += ": ";
        out += value;
    };
    const ScreenFile& screen = menu.menuScreen;
    switch (id) {
    case MenuItem::NewGame:
        out += menu.gameRunning ? ui(kResumeGame) : screenText(screen, 1, "New Game");
        return;
    case MenuItem::LoadSavedGame:
        out += screenText(screen, 2, "Load Saved Game");
        return;
    case MenuItem::Options:
        out += screenText(screen, 3, "Options");
        return;
    case MenuItem::Credits:
        out += screenText(screen, 4, "Credits");
        return;
    case MenuItem::Quit:
        out += menuText(kQuitText);
        return;
    case MenuItem::ConfirmQuit:
        out += menuText(kConfirmQuitText);
        return;
    case MenuItem::ContinuePlaying:
        out += menuText(kContinuePlayingText);
        return;
    case MenuItem::EffectsVolume:
        out += screenText(screen, 6, "Effects Volume");
        return;
    case MenuItem::MusicVolume:
        out += screenText(screen, 7, "Music Volume");
        return;
    case MenuItem::DialogueVolume:
        out += screenText(screen, 8, "Dialogue Volume");
        return;
    // Modes 0 and 1 have their own texts; any other value shows as the third.
    case MenuItem::Stereo:
        // The mode is the item: no label before it.
        if (menu.stereoMode == 0)
            out += screenText(screen, 29, "Mono");
        else if (menu.stereoMode == 1)
            out += screenText(screen, 30, "Stereo L/R");
        else
            out += screenText(screen, 31, "Stereo R/L");
        return;
    case MenuItem::ControllerConfiguration:
        out += screenText(screen, 10, "Controller Configuration");
        return;
    case MenuItem::Video:
        out += ui(kVideo);
        return;
    case MenuItem::FrameRate:
        // With a limit set, the value is passed empty so that just the label and ": " are written,
        // and the number is then appended in place without a temporary string: a limit of 60 ends
        // in ": 60 FPS". The antialiasing label is built the same way.
        setting(kFrameRate, menu.frameRateLimit < 1 ? ui(kUnlimited) : std::string_view());
        if (menu.frameRateLimit >= 1) {
            appendNumber(out, menu.frameRateLimit);
            out += " FPS";
        }
        return;
    case MenuItem::VerticalSync:
        setting(kVerticalSync, ui(menu.vsync ? kOn : kOff));
        return;
    case MenuItem::Display:
        setting(kDisplay, ui(menu.fullscreen ? kFullscreen : kWindow));
        return;
    case MenuItem::Resolution:
        setting(kResolution, menu.resolutionText);
        return;
    case MenuItem::Antialiasing:
        setting(kAntialiasing, menu.antialiasing < 1 ? ui(kOff) : std::string_view());
        if (menu.antialiasing >= 1) {
            appendNumber(out, menu.antialiasing);
            out += 'x';
        }
        return;
    case MenuItem::Shadows:
        setting(kShadows, ui(menu.softShadows ? kSoft : kOriginal));
        return;
    default:
        break;
    }
    // Ids not handled above are taken as save slots. The subtraction is done in 64 bits so that no
    // id can overflow it; an id below `SaveSlot` or past the last label leaves the text empty.
    const std::int64_t slot = std::int64_t{id} - MenuItem::SaveSlot;
    if (slot >= 0 && static_cast<std::uint64_t>(slot) < menu.saveLabels.size())
        out += menu.saveLabels[static_cast<std::size_t>(slot)];
}

// The executable's menu text k through the frame's copy, read once per game folder.
std::string_view frameMenuText(FrontEndFrame& frame, const MenuState& menu, int k)
{
    // The texts are read again when the data folder changes. That clears the vector, so views
    // handed out earlier are valid only until such a reread; callers use them at once.
    if (!frame.menuTextsRead || frame.menuTextsFolder != menu.dataFolder) {
        frame.menuTexts.clear();
        for (int i = 0; i < kMenuTextCount; ++i)
            frame.menuTexts.push_back(GameTexts::menuText(menu.dataFolder, i));
        frame.menuTextsFolder = menu.dataFolder;
        frame.menuTextsRead = true;
    }
    if (k < 0 || static_cast<std::size_t>(k) >= frame.menuTexts.size())
        return {};
    return frame.menuTexts[static_cast<std::size_t>(k)];
}

// The label of `id` with the executable's texts read as they are needed.
void writeItemTextDirect(std::string& out, const MenuState& menu, std::int32_t id)
{
    // The string lives outside the lambda because the returned view points into it and must last
    // until `writeItemText` has appended it. Each label asks for at most one executable text, so
    // one string is enough.
    std::string text;
    writeItemText(out, menu, id, [&](int k) -> std::string_view {
        text = GameTexts::menuText(menu.dataFolder, k);
        return text;
    });
}

// Takes the 33.3 ms steps that `pending` plus `elapsed` milliseconds hold; returns their number.
// Elapsed time that is not a number counts as none.
int takeSteps(float& pending, float elapsed)
{
    // Without this test a single NaN would stay in `pending` and stop the animation for good,
    // since it would compare false with the step length from then on.
    if (std::isfinite(elapsed))
        pending += elapsed;
    int steps = 0;
    while (pending >= kMenuStepMs && steps < kMostStepsAtOnce) {
        pending -= kMenuStepMs;
        ++steps;
    }
    // Reached only when the step limit was hit: the whole steps still owed are dropped and the
    // part of a step is kept, so the next call does not have to catch up.
    if (pending >= kMenuStepMs)
        pending = std::fmod(pending, kMenuStepMs);
    return steps;
}

// The y of item j's slot: its distance from the selection in steps, from the centre, truncated.
double itemSlot(const MenuState& menu, const MenuDrum& drum, std::size_t j)
{
    // With step 30, centre 336 and item 2 selected, item 0 belongs at 276, item 2 at 336 and item
    // 3 at 366. The sum is done in double so that items before the selection give a negative
    // distance instead of wrapping.
    return std::trunc((static_cast<double>(j) - static_cast<double>(menu.selection)) * drum.step + drum.centre);
}

// An alpha byte of 255 x factor, the factor clamped to 0..1.
std::uint32_t alphaOf(float factor)
{
    return static_cast<std::uint32_t>(std::floor(255.0f * clampUnit(factor)));
}

std::uint32_t whiteWithAlpha(float factor)
{
    return colourWord(alphaOf(factor), 255, 255, 255);
}

// `buildFrontEndDrawList` asks this twice: the glow has to be queued before the quads are marked
// as lying under the mesh, the logo after it.
bool showsTitle(ScreenType type)
{
    switch (type) {
    case ScreenType::MainMenu:
    case ScreenType::QuitConfirm:
    case ScreenType::Options:
    case ScreenType::VolumeSlider:
    case ScreenType::VideoOptions:
        return true;
    default:
        return false;
    }
}

void addText(std::vector<OverlayQuad>& quads, const MenuState& menu, const ScreenFont& font, std::string_view text,
             float x, float y, std::uint32_t colour)
{
    addMenuTextQuads(quads, menu, font, text, x, y, colour);
}

void addTextCentred(std::vector<OverlayQuad>& quads, const MenuState& menu, const ScreenFont& font,
                    std::string_view text, float y, std::uint32_t colour)
{
    // Centring depends on the measured width: a text 100 wide starts at x 270.
    addText(quads, menu, font, text, kMiddleX - textWidth(font, text) / 2.0f, y, colour);
}

void drawCredits(std::vector<OverlayQuad>& quads, const MenuState& menu)
{
    const ScreenFont* courier = courierFont(menu);
    if (!courier || menu.menuScreen.texts.size() <= kCreditsText)
        return;
    const float h = courierHeight(menu);
    float y = menu.creditsScroll;
    forEachSplitLine(creditsText(menu), [&](std::string_view line) {
        // Each later line lies lower still, so the first one past the bottom ends the walk.
        // Written as a negated comparison, it also stops on a NaN scroll position.
        if (!(y <= kPictureHeight))
            return false;
        // The lines fade toward the top and the bottom of the screen.
        const float e = 1.0f - std::abs(y - kPictureHeight / 2.0f) / (kPictureHeight / 2.0f);
        // A line at y 240 is opaque, one at y 120 has e = 0.5 and alpha 127, and one at or above
        // the top edge is skipped. Skipped and empty lines still move y on below, which keeps the
        // spacing of the text.
        if (e > 0.0f && !line.empty())
            addTextCentred(quads, menu, *courier, line, std::floor(y), whiteWithAlpha(e));
        y += h;
        return true;
    });
}

void drawSlider(std::vector<OverlayQuad>& quads, FrontEndFrame& frame, const MenuState& menu, const ScreenFont& oldbook,
                float a)
{
    writeItemText(frame.label, menu, menu.sliderItem, [&](int k) { return frameMenuText(frame, menu, k); });
    addTextCentred(quads, menu, oldbook, frame.label, kSliderLabelY, menuColour(menu, true, kGrey, a));
    // A value of 64 gives 8, one of 127 gives 15; the 64-bit product cannot overflow. Bar i is
    // bright while i does not exceed this number. Bar 0 has no height, so 64 shows eight bright
    // bars and 0 shows none.
    const std::int64_t lit = std::int64_t{menu.sliderValue} * kSliderBars / 128;
    const std::uint32_t alpha = alphaOf(a);
    for (int i = 0; i < kSliderBars; ++i) {
        const std::uint32_t channel = lit < i ? 8 : 180;
        const auto fi = static_cast<float>(i);
        // Bar i is i pixels high and starts i pixels above the common bottom line, so the bars
        // form a rising staircase: bar 15 stands at x 390 from y 369 to 384.
        addMenuAtlasQuad(quads, menu, "WHITE", kSliderLeft + kSliderBarPitch * fi, kSliderBottom - fi, kSliderBarWidth,
                         fi, colourWord(alpha, channel, channel, channel));
    }
}

void drawControllerSetup(std::vector<OverlayQuad>& quads, FrontEndFrame& frame, const MenuState& menu,
                         const ScreenFont& oldbook, float a)
{
    const ScreenFont* courier = courierFont(menu);
    if (!courier)
        return;
    const float h = courierHeight(menu);
    addText(quads, menu, oldbook, frameMenuText(frame, menu, kControlsTitleText), kControlsTitleX, kControlsTitleY,
            menuColour(menu, false, kWhiteRgb, a));
    for (std::int32_t r = 0; r < kRestoreDefaultsRow; ++r) {
        // `hitTestMenu` works out the same rows from `kControlsTop` and the courier height; change
        // the row layout in both places or clicks land on the wrong row.
        const float y = kControlsTop + static_cast<float>(r) * h;
        addText(quads, menu, *courier, frameMenuText(frame, menu, kFirstActionText + 2 * r), kActionX, y,
                menuColour(menu, false, kGrey, a));
        const bool current = r == menu.controlsRow;
        std::string_view keys;
        // Waiting for a key takes precedence over the binding's text, and only on the current row.
        // A row without a binding text keeps its action name and shows an empty key.
        if (current && menu.waitingForKey)
            keys = kWaitingForKey;
        else if (static_cast<std::size_t>(r) < menu.bindingTexts.size())
            keys = menu.bindingTexts[static_cast<std::size_t>(r)];
        addText(quads, menu, *courier, keys, kKeyX, y, menuColour(menu, current, kGrey, a));
    }
    addText(quads, menu, oldbook, frameMenuText(frame, menu, kRestoreDefaultsText), kControlsTitleX,
            kControlsTop + static_cast<float>(kControlsRows) * h,
            menuColour(menu, menu.controlsRow == kRestoreDefaultsRow, kGrey, a));
}

void drawList(std::vector<OverlayQuad>& quads, FrontEndFrame& frame, const MenuState& menu, const ScreenFont& oldbook,
              float a)
{
    const bool loadList = menu.screenType == ScreenType::LoadGame;
    const MenuDrum drum = menuDrum(menu);
    // Labels fade to nothing four steps from the centre on the load list and two steps on the
    // other lists.
    const float range = drum.step * (loadList ? 4.0f : 2.0f);
    const AtlasEntry* glow = findEntry(menu.atlasEntries, "SPRITE_GLOW");
    // `advanceMenuAnimation` sizes the positions, so items added since its last call have none yet
    // and are left out until it runs again.
    const std::size_t count = std::min(menu.items.size(), menu.itemPositions.size());
    for (std::size_t i = 0; i < count; ++i) {
        const float p = menu.itemPositions[i];
        const float d = std::abs(p - drum.centre);
        if (d > range)
            continue;
        // The fade is squared, so neighbours drop off quickly: with step 30 on a normal list, an
        // item one step away has d / range = 0.5 and q = 0.25, a quarter of the selected item's
        // alpha. Zero comes first in the maximum so that a range of 0, where the division gives
        // NaN, yields 0.
        const float fade = std::max(0.0f, 1.0f - d / range);
        const float q = fade * fade;
        const float u = menu.items[i].dimmed ? kDimmedLabel : kLabel;
        writeItemText(frame.label, menu, menu.items[i].id, [&](int k) { return frameMenuText(frame, menu, k); });
        const std::string& label = frame.label;
        const float x = loadList ? kLoadListLeft : kMiddleX - textWidth(oldbook, label) / 2.0f;
        const bool selected = menu.selection >= 0 && static_cast<std::size_t>(menu.selection) == i;
        // The glow uses the label's own brightness u but not its distance fade. Even at its full
        // 64 it reaches only 64 / 256, a quarter, of the label's alpha. It is queued before the
        // text so that the letters lie over it.
        if (selected && glow && menu.glow > 0 && !label.empty()) {
            // A glow behind each letter.
            const std::uint32_t colour = whiteWithAlpha(static_cast<float>(menu.glow) * u / 256.0f * a);
            const auto gw = static_cast<float>(glow->width);
            const auto gh = static_cast<float>(glow->height);
            float pen = x;
            for (const char c : label) {
                // The cast matters where `char` is signed: a byte above 127 would otherwise reach
                // the function as a negative number. A blank gets no glow but still moves the pen.
                const float advance = glyphAdvance(oldbook, static_cast<std::uint8_t>(c));
                if (c != ' ')
                    addEntryQuad(quads, *glow, menu.atlasWidth, menu.atlasHeight, pen + advance / 2.0f - gw / 2.0f,
                                 p + 2.0f + drum.line / 2.0f - gh / 2.0f, gw, gh, colour);
                pen += advance;
            }
        }
        addText(quads, menu, oldbook, label, x, p, whiteWithAlpha(u * q * a));
    }
}

void drawCharacterChoice(std::vector<OverlayQuad>& quads, const MenuState& menu, float a)
{
    const bool starting = menu.startCountdown >= 0.0f;
    const std::uint32_t picture = whiteWithAlpha(a);
    // Once the choice is made, the chosen hero's second picture takes the other hero's half: hero
    // 0 appears on the left too, hero 1 on the right too. The chosen hero's own half keeps its
    // usual picture.
    addMenuAtlasQuad(quads, menu, starting && menu.hero == 0 ? "BMP_HARROWELL2" : "BMP_MIREVA", 0, 0, kHalfWidth,
                     kPictureHeight, picture);
    addMenuAtlasQuad(quads, menu, starting && menu.hero == 1 ? "BMP_MIREVA2" : "BMP_HARROWELL", kHalfWidth, 0,
                     kHalfWidth, kPictureHeight, picture);
    if (starting) {
        const float g = std::ceil(menu.startCountdown);
        if (g >= static_cast<float>(kFlashFirst) && g <= static_cast<float>(kFlashLast)) {
            // A ceiling of 127 gives (127 - 112) x 16 = 240 and one of 113 gives 16, so the level
            // stays within a byte. The quad is additive, so the level brightens the pictures
            // beneath instead of covering them.
            const auto level = static_cast<std::uint32_t>((static_cast<int>(g) - (kFlashFirst - 1)) * 16);
            OverlayQuad flash;
            flash.width = kPictureWidth;
            flash.height = kPictureHeight;
            flash.colour = colourWord(255, level, level, level);
            flash.additive = 1;
            quads.push_back(flash);
        }
        // While the start is counted down, the panel, the description and the title are left out.
        return;
    }
    const ScreenFont* courier = courierFont(menu);
    if (!courier)
        return;
    // A black panel over the other hero's half, darkest once it has slid into place.
    const float target = menu.hero == 1 ? kSecondHeroSlideTarget : 0.0f;
    // At its target the panel has alpha 200, five pixels away 40, and from 6.25 pixels on none. It
    // therefore stays invisible for most of the slide and darkens just as it arrives, while the
    // text moving with it is visible throughout.
    const float k =
        std::clamp(kPanelDarkest - std::abs(menu.slidePosition - target) * kPanelFadePerPixel, 0.0f, kPanelDarkest) /
        255.0f * a;
    addMenuAtlasQuad(quads, menu, "WHITE", menu.slidePosition, 0, kPanelWidth, kPictureHeight,
                     colourWord(alphaOf(k), 0, 0, 0));

    const float h = courierHeight(menu);
    const std::uint32_t colour = colourWord(alphaOf(a), 180, 180, 180);
    // Typed letters as a whole number; the description is far shorter than the bound.
    const float typed = menu.typedCharacters >= 0.0f ? std::min(menu.typedCharacters, 1.0e9f) : 0.0f;
    // The bound above makes this conversion defined for huge counts, and a negative or NaN count
    // has become 0.
    std::int64_t left = static_cast<std::int64_t>(typed);
    float y = kDescriptionTop;
    forEachDescriptionLine(heroDescriptionText(menu.selectScreen, menu.hero), [&](std::string_view line) {
        const auto length = static_cast<std::int64_t>(line.size());
        addText(quads, menu, *courier, line.substr(0, static_cast<std::size_t>(std::clamp<std::int64_t>(left, 0, length))),
                menu.slidePosition + kDescriptionIndent, y, colour);
        // The line feed costs one typed character, as in `advanceCharacterSlide`. With 12 typed
        // and lines of 8 and 10 characters, the first is drawn whole, 12 - 9 = 3 remain, and the
        // second shows its first three.
        left -= length + 1;
        if (left <= 0)
            return false;
        y += h;
        return true;
    });
    addTextCentred(quads, menu, *courier, screenText(menu.selectScreen, kChoiceTitleText, "Choose a character"),
                   kChoiceTitleY, colour);
}

} // namespace

const ScreenFont* oldbookFont(const MenuState& menu)
{
    return findFont(menu.menuScreen, "BMP_OLDBOOK");
}

const ScreenFont* courierFont(const MenuState& menu)
{
    return findFont(menu.menuScreen, "BMP_COURIER7");
}

// Layout and animation go on with the fixed height when the font is missing, though
// `buildFrontEndDrawList` then draws no list.
float oldbookHeight(const MenuState& menu)
{
    const ScreenFont* font = oldbookFont(menu);
    return font ? static_cast<float>(font->maxHeight) : kOldbookFallbackHeight;
}

float courierHeight(const MenuState& menu)
{
    const ScreenFont* font = courierFont(menu);
    return font ? static_cast<float>(font->maxHeight) : kCourierFallbackHeight;
}

// Needs no `FrontEndFrame`, at the price of asking `GameTexts` anew on each call for the labels
// that come from the executable.
std::string menuItemText(const MenuState& menu, std::int32_t id)
{
    std::string out;
    writeItemTextDirect(out, menu, id);
    return out;
}

// The text is found by how it begins, not by its index, so its place in the file does not matter;
// the heading it is found by remains part of the result. Any hero other than 1 is treated as hero
// 0. The view points into `selectScreen` or at a literal.
std::string_view heroDescriptionText(const ScreenFile& selectScreen, std::int32_t hero)
{
    const std::string_view key = hero == 1 ? "MIREVA VANTELLE" : "TOBIAS HARROWELL";
    for (const std::string& text : selectScreen.texts)
        if (std::string_view(text).starts_with(key))
            return text;
    return hero == 1 ? "Mireva Vantelle" : "Tobias Harrowell";
}

std::vector<std::string> heroDescription(const ScreenFile& selectScreen, std::int32_t hero)
{
    std::vector<std::string> lines;
    forEachDescriptionLine(heroDescriptionText(selectScreen, hero), [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

// Drawing, animation and hit test all take their measures from here, which keeps the rows seen,
// moved and clicked the same.
MenuDrum menuDrum(const MenuState& menu)
{
    const bool loadList = menu.screenType == ScreenType::LoadGame;
    MenuDrum drum;
    drum.line = oldbookHeight(menu);
    drum.step = loadList ? drum.line - kLoadListLineShrink : drum.line;
    drum.centre = loadList ? kLoadListCentre : kListCentre;
    return drum;
}

void advanceMenuAnimation(MenuState& menu, float elapsedMs)
{
    const MenuDrum drum = menuDrum(menu);
    // New items start at 0; the clamp in the step loop then brings them to within one step of
    // their slot, so they do not travel across the whole screen.
    menu.itemPositions.resize(menu.items.size(), 0.0f);
    std::vector<float>& positions = menu.itemPositions;
    // A negative last selection means that nothing has been shown yet: the items are put straight
    // into their slots, without rolling, and leftover time is dropped. Setting it negative again
    // makes the list snap once more.
    if (menu.lastSelection < 0) {
        for (std::size_t j = 0; j < positions.size(); ++j)
            positions[j] = static_cast<float>(itemSlot(menu, drum, j));
        menu.animationTime = 0.0f;
    } else if (menu.lastSelection != menu.selection) {
        menu.glow = 0;
    }
    // Must follow the comparison above, or a change of selection would go unnoticed and the glow
    // would not restart.
    menu.lastSelection = menu.selection;

    const int steps = takeSteps(menu.animationTime, elapsedMs);
    // An item moves at most one step from its slot, then halves its distance each step.
    const double reach = std::trunc(static_cast<double>(drum.step));
    for (int s = 0; s < steps; ++s) {
        for (std::size_t j = 0; j < positions.size(); ++j) {
            const double slot = itemSlot(menu, drum, j);
            // A font under 3 pixels makes the load list's step negative: keep the bounds ordered.
            const double low = std::min(slot - reach, slot + reach);
            const double high = std::max(slot - reach, slot + reach);
            const double e = std::clamp(std::trunc(static_cast<double>(positions[j])), low, high);
            // With slot 336, an item coming from 366 goes to 351, 343, 339, 337 and then 336. The
            // snap under 2 pixels is needed from above all below: rounding down, an item at 335
            // would get floor(335.5) = 335 forever.
            positions[j] = static_cast<float>(std::abs(e - slot) < 2.0 ? slot : std::floor((slot + e) / 2.0));
        }
        menu.glow = std::min(menu.glow + kGlowStep, kGlowFull);
    }

    const int pulseSteps = takeSteps(menu.pulseTime, elapsedMs);
    for (int s = 0; s < pulseSteps; ++s) {
        const std::int64_t pulse = std::int64_t{menu.pulse} + menu.pulseStep;
        // The pulse is held at the bound it would pass and turns round there, so both ends are
        // reached exactly: with a step of 10, 250 becomes 255 and the next value is 245. It has
        // its own clock and does not restart with the selection.
        if (pulse > kPulseHigh || pulse < kPulseLow) {
            menu.pulse = pulse > kPulseHigh ? kPulseHigh : kPulseLow;
            menu.pulseStep = -menu.pulseStep;
        } else {
            menu.pulse = static_cast<std::int32_t>(pulse);
        }
    }
}

std::int32_t advanceCharacterSlide(MenuState& menu, float elapsedMs)
{
    const bool second = menu.hero == 1;
    const float target = second ? kSecondHeroSlideTarget : 0.0f;
    // A negative or NaN count asks for a fresh start: the panel is put outside the picture, at 960
    // for hero 1 and -320 for any other, both 640 from their targets, and the typing begins at 0.
    if (!(menu.typedCharacters >= 0.0f)) {
        menu.slidePosition = second ? kSecondHeroSlideStart : kFirstHeroSlideStart;
        menu.typedCharacters = 0.0f;
    }
    const float dt = std::isfinite(elapsedMs) ? elapsedMs : 0.0f;
    // The decay depends on the time alone, so two calls of 10 ms move the panel as far as one of
    // 20 ms. From 640 away it is 320 away after 33.3 ms and under a pixel after ten such spans.
    menu.slidePosition = target + (menu.slidePosition - target) * std::pow(0.5f, dt * kSlideHalvingPerMs);

    // The description is typed line by line, each line followed by a line feed.
    const std::string_view text = heroDescriptionText(menu.selectScreen, menu.hero);
    // One more than the text because the last line's imagined line feed is counted too, matching
    // the count in `drawCharacterChoice`.
    const double length = static_cast<double>(text.size()) + 1.0;
    const float old = menu.typedCharacters;
    menu.typedCharacters = static_cast<float>(std::min(static_cast<double>(old) + dt * kLettersPerMs, length));
    // Only whole characters crossed in this call count, while the fraction stays in
    // `typedCharacters`: going from 10.6 to 12.2 covers indices 10 and 11. The index just past the
    // text stands for the final line feed. Blanks and line feeds are typed but not part of the
    // returned number.
    const auto from = static_cast<std::size_t>(std::min(std::trunc(static_cast<double>(old)), length));
    const auto to = static_cast<std::size_t>(std::max(std::trunc(static_cast<double>(menu.typedCharacters)), 0.0));
    std::int32_t letters = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c != ' ' && c != '\n')
            ++letters;
    }
    return letters;
}

bool advanceCredits(MenuState& menu, float elapsedMs)
{
    menu.creditsScroll -= elapsedMs / kCreditsMsPerPixel;
    std::int64_t lines = 0;
    forEachSplitLine(creditsText(menu), [&](std::string_view) {
        ++lines;
        return true;
    });
    // The last line's top lies this far below the first one's. With 21 lines of 16 pixels it is
    // 320, so the result turns false once the scroll reaches -320, when the last line's top is at
    // the screen's top edge. No lines or one line give 0.
    const double rest = static_cast<double>(std::max<std::int64_t>(lines - 1, 0)) * courierHeight(menu);
    return rest + menu.creditsScroll > 0.0;
}

void buildFrontEndDrawList(FrontEndFrame& frame, const MenuState& menu, float seconds)
{
    std::vector<OverlayQuad>& quads = frame.quads;
    // Keeps the vector's storage, so reusing one frame avoids reallocating. The order of the quads
    // from here on is the drawing order.
    quads.clear();
    const ScreenType type = menu.screenType;
    // The character choice fades in.
    const float a = type == ScreenType::CharacterChoice ? std::clamp(seconds / kChoiceFadeSeconds, 0.0f, 1.0f) : 1.0f;

    OverlayQuad background;
    background.width = kPictureWidth;
    background.height = kPictureHeight;
    background.colour = colourWord(255, 0, 0, 0);
    quads.push_back(background);

    // Returns before the marking loop below, so the credits' background is not put under the mesh;
    // the same holds for the character choice.
    if (type == ScreenType::Credits) {
        drawCredits(quads, menu);
        return;
    }
    const ScreenFont* oldbook = oldbookFont(menu);
    if (type == ScreenType::LoadGame && oldbook)
        addTextCentred(quads, menu, *oldbook, menu.loadCaption, 20.0f, scaleColourAlpha(kWhite, a));
    if (showsTitle(type)) {
        // The glow's strength swings between 0.18 and 0.42, once in about 3.14 seconds.
        const float pulse = (std::sin(2.0f * seconds) * 0.12f + 0.3f) * a;
        addMenuAtlasQuad(quads, menu, "SPRITE_GLOW", kGlowX, kGlowY, kGlowWidth, kGlowHeight,
                         scaleColourAlpha(kWhite, pulse));
    } else if (type == ScreenType::CharacterChoice) {
        drawCharacterChoice(quads, menu, a);
        return;
    } else if (type != ScreenType::ControllerSetup && type != ScreenType::LoadGame) {
        // Any remaining screen type gets the black background alone, unmarked.
        return;
    }
    // The background and the glow lie under the swaying menu mesh.
    for (OverlayQuad& quad : quads)
        quad.underSprites = 1;
    if (showsTitle(type))
        addMenuAtlasQuad(quads, menu, "LOGO_FRONT", kLogoX, kLogoY, kLogoWidth, kLogoHeight, whiteWithAlpha(a));
    // A missing font still leaves the background, the glow and the logo on the title screens.
    if (!oldbook)
        return;
    if (type == ScreenType::VolumeSlider)
        drawSlider(quads, frame, menu, *oldbook, a);
    else if (type == ScreenType::ControllerSetup)
        drawControllerSetup(quads, frame, menu, *oldbook, a);
    else if (isListScreen(type))
        drawList(quads, frame, menu, *oldbook, a);
}

std::vector<OverlayQuad> buildFrontEndDrawList(const MenuState& menu, float seconds)
{
    FrontEndFrame frame;
    buildFrontEndDrawList(frame, menu, seconds);
    // `quads` is a member of a local, which a plain return would copy; hence the explicit move.
    // The frame and its menu texts are dropped here, so repeated drawing is better served by the
    // overload that keeps a frame.
    return std::move(frame.quads);
}

// What the number means depends on the screen: the hero on the character choice, the row on the
// controller setup, an item id on the lists. -1 means that nothing was hit.
std::int32_t hitTestMenu(const MenuState& menu, float x, float y)
{
    if (menu.screenType == ScreenType::CharacterChoice)
        return x < kHalfWidth ? 1 : 0;
    const ScreenFont* oldbook = oldbookFont(menu);
    const ScreenFont* courier = courierFont(menu);
    if (!oldbook || !courier)
        return -1;
    if (menu.screenType == ScreenType::ControllerSetup) {
        const auto h = static_cast<double>(courier->maxHeight);
        const double top = kControlsTop;
        // With a font height of 0 the y range is empty, so the division below is not reached. At
        // height 16, y 135 gives floor(35 / 16) = row 2.
        if (x >= kActionX && x < kControlsRight && y >= top && y < top + kRestoreDefaultsRow * h) {
            const auto row = static_cast<std::int32_t>(std::floor((y - top) / h));
            return std::clamp(row, 0, kRestoreDefaultsRow - 1);
        }
        // The same place as the restore line in `drawControllerSetup`; its height is the oldbook
        // font's, not the courier's.
        const double restore = top + kControlsRows * h;
        if (x >= kControlsTitleX && x < kControlsRight && y >= restore && y < restore + oldbook->maxHeight)
            return kRestoreDefaultsRow;
        return -1;
    }
    if (!isListScreen(menu.screenType))
        return -1;
    const bool loadList = menu.screenType == ScreenType::LoadGame;
    const MenuDrum drum = menuDrum(menu);
    const float line = drum.step;
    std::string label;
    const std::size_t count = std::min(menu.items.size(), menu.itemPositions.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (menu.items[i].dimmed)
            continue;
        const float p = menu.itemPositions[i];
        // Once the list has settled, only the selected item and its direct neighbours can be hit,
        // although fainter labels further out are still drawn.
        if (std::abs(p - drum.centre) > 1.5f * line)
            continue;
        writeItemTextDirect(label, menu, menu.items[i].id);
        const float w = textWidth(*oldbook, label);
        const float left = loadList ? kLoadListLeft : kMiddleX - w / 2.0f;
        // The label takes 10 extra pixels on either side. The lower edge is excluded and the
        // height is the row step, so settled rows that touch do not both claim a point: with rows
        // at 306 and 336, y 336 belongs to the second.
        if (left - 10.0f <= x && x <= left + w + 10.0f && p <= y && y < p + line)
            return menu.items[i].id;
    }
    return -1;
}

} // namespace duskward
