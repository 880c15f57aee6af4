// The in-game menu's panel without the Viewer: the rows of each page with and without the
// executable's control texts, the 1-based texts, the slide and pulse, the draw list's panel,
// rows, volume bars and key texts, the loading picture and the emptied layers.
#include "screens/in_game_menu.h"

#include "render/renderer_state.h"
#include "screens/screen_atlas.h"
#include "screens/ui_text.h"
#include "text_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Expected places below are worked out from these two sizes: a text of n letters is 10 n wide, so
// a centred one starts at 320 - 5 n, and neighbouring rows stand 18 or 20 apart depending on the
// page.
constexpr std::int32_t kGlyphWidth = 10;
constexpr std::int32_t kFontHeight = 20;

// The in-game screen's text k: (k % 5 + 3) copies of one letter, so each glyph shows.
std::string screenTextOf(std::size_t k)
{
    // Text 17 is five times 'r', text 39 seven times 'n'. Letters come round again after 26 texts,
    // but the length has then moved on by one, so text 4 is "eeeeeee" and text 30 "eee": the 40
    // texts all differ and a wrong index cannot pass by chance.
    return std::string(k % 5 + 3, static_cast<char>('a' + k % 26));
}

// Without the font the menu still has its 40 texts, so a test can tell a missing font from missing
// texts.
MenuState menuWithTexts(bool withFont = true)
{
    MenuState menu = withFont ? screenstest::menuWithFont(screenstest::letterFont("BMP_C7_ING", kGlyphWidth, kFontHeight))
                              : MenuState{};
    // Indices 0 to 39 are filled. The loading caption is the last of them, so adding or dropping
    // texts here also changes the loading test and the 1-based limits.
    for (std::size_t k = 0; k < 40; ++k)
        menu.inGameScreen.texts.push_back(screenTextOf(k));
    return menu;
}

// The executable's control texts: the caption, the 12 actions and restore defaults.
std::vector<std::string> controlTexts(std::size_t count)
{
    std::vector<std::string> texts;
    // Lengths run 2, 3, 4 and letters 'm' to 'v'. Entry 0 is "mm" and entry 10 "mmm", so entries
    // ten apart still differ, and counts above 14 give surplus texts to be ignored.
    for (std::size_t i = 0; i < count; ++i)
        texts.push_back(std::string(i % 3 + 2, static_cast<char>('m' + i % 10)));
    return texts;
}

// The menu's own labels are expected in capitals, while the texts of the screen file and the
// executable are compared as they stand.
std::string upper(UiText id)
{
    return upperCaseLatin1(uiText(0, id));
}

// Gives a menu at rest on the page. The reset has to come first, because it puts the page back to
// Root and the width to 0. The target page must equal the page, or the draw list takes the panel
// to be shutting and leaves the rows out. The title count stays 0, so no title letters are drawn
// unless a test asks for them.
MenuState openOn(InGameMenuPage page, bool withFont = true)
{
    MenuState menu = menuWithTexts(withFont);
    resetInGameMenu(menu);
    menu.inGameMenu.page = page;
    menu.inGameMenu.targetPage = page;
    menu.inGameMenu.panelWidth = kInGamePanelOpen;
    return menu;
}

TEST(InGameMenuRows, EachPageShowsItsTexts)
{
    const MenuState base = menuWithTexts();
    // Indices here count from 0, unlike the numbers inGameMenuText takes.
    const auto text = [&](std::size_t k) { return base.inGameScreen.texts[k]; };
    const std::vector<std::string> all = controlTexts(14);
    struct Case {
        const char* what;
        InGameMenuPage page;
        std::size_t controlTexts;
        std::vector<std::string> rows;
    };
    // Entry 0 of the control texts names the row on the options page that leads to the controls,
    // with "CONTROLLER SETUP" in its place when the list is empty. The controls page itself starts
    // at entry 1, so a list holding the caption alone leaves just text 27, which also ends the
    // options and video pages.
    const Case cases[] = {
        {"root", InGameMenuPage::Root, 14, {text(17), text(18), text(20)}},
        {"quit", InGameMenuPage::QuitConfirm, 14, {text(30), text(29)}},
        {"options", InGameMenuPage::Options, 14, {text(22), text(23), text(24), all[0], upper(1), text(27)}},
        {"options without control texts", InGameMenuPage::Options, 0,
         {text(22), text(23), text(24), "CONTROLLER SETUP", upper(1), text(27)}},
        {"controls", InGameMenuPage::Controls, 14,
         {all[1], all[2], all[3], all[4], all[5], all[6], all[7], all[8], all[9], all[10], all[11], all[12], all[13],
          text(27)}},
        {"controls without control texts", InGameMenuPage::Controls, 0, {text(27)}},
        {"controls with the caption only", InGameMenuPage::Controls, 1, {text(27)}},
        {"controls with three actions", InGameMenuPage::Controls, 4, {all[1], all[2], all[3], text(27)}},
        {"video", InGameMenuPage::Video, 14, {upper(2), upper(5), upper(7), upper(13), upper(10), upper(12), text(27)}},
        {"a page value outside the table", static_cast<InGameMenuPage>(3), 14, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuState menu = base;
        menu.inGameMenu.page = c.page;
        // Takes the first texts only, so a case may ask for at most the 14 that exist.
        const std::vector<std::string> messages(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.controlTexts));
        EXPECT_EQ(inGameMenuRows(menu, messages), c.rows);
        // The count comes from a function of its own, so it is held against the same list; a row
        // added to one and not the other fails here.
        EXPECT_EQ(countInGameMenuRows(menu, messages), static_cast<std::int32_t>(c.rows.size()));
    }
}

TEST(InGameMenuRows, TheControlsShowAtMostTwelveActionsAndRestoreDefaultsOnlyWhenTheGameHasIt)
{
    struct Case {
        std::size_t texts;
        std::int32_t actions;
        bool restore;
    };
    // One text is the caption, so 5 texts give 4 actions and 13 give all 12. The restore row needs
    // the 14th, and texts beyond that change nothing: 20 gives the same as 14.
    const Case cases[] = {{0, 0, false}, {1, 0, false}, {5, 4, false}, {13, 12, false}, {14, 12, true}, {20, 12, true}};
    for (const Case& c : cases) {
        const InGameControlsRows rows = inGameControlsRows(controlTexts(c.texts));
        EXPECT_EQ(rows.actions, c.actions) << c.texts;
        EXPECT_EQ(rows.restoreDefaults, c.restore) << c.texts;
    }
}

TEST(InGameMenuText, NumbersAreOneBasedAndMissingTextsAreEmpty)
{
    const MenuState menu = menuWithTexts();
    EXPECT_EQ(inGameMenuText(menu, 1), menu.inGameScreen.texts[0]);
    EXPECT_EQ(inGameMenuText(menu, 40), menu.inGameScreen.texts[39]);
    // Number n reads index n - 1, so 0 and -1 fall before the list and 41 is the first past its
    // end.
    for (const std::int32_t n : {0, -1, 41, 1000})
        EXPECT_EQ(inGameMenuText(menu, n), "") << n;
    EXPECT_EQ(inGameMenuText(MenuState{}, 5), "");
}

TEST(InGameMenuReset, TheMenuOpensShutOnTheRootWithItsCaption)
{
    MenuState menu = menuWithTexts();
    // The fields are set away from their opening values first, so the checks below show that the
    // reset writes them and does not merely find them so.
    menu.inGameMenu.page = InGameMenuPage::Video;
    menu.inGameMenu.row = 4;
    menu.inGameMenu.panelWidth = 576;
    menu.inGameMenu.waitingForKey = true;
    menu.inGameMenu.pulse = 200;
    resetInGameMenu(menu);
    const InGameMenuState& s = menu.inGameMenu;
    EXPECT_EQ(s.page, InGameMenuPage::Root);
    EXPECT_EQ(s.targetPage, InGameMenuPage::Root);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.panelWidth, 0.0f);
    EXPECT_EQ(s.titleShown, 0u);
    // 64 is the lower turning point of the pulse, so with a step of +8 it starts by rising.
    EXPECT_EQ(s.pulse, 64);
    EXPECT_EQ(s.pulseStep, 8);
    // Index 4 is the text that inGameMenuText knows as number 5.
    EXPECT_EQ(s.caption, menu.inGameScreen.texts[4]);
    EXPECT_EQ(s.slideTime, 0.0f);
    EXPECT_FALSE(s.waitingForKey);
}

TEST(InGameMenuSlide, ThePanelOpensBy128AStepAndShutsBeforeThePageChanges)
{
    MenuState menu = menuWithTexts();
    resetInGameMenu(menu);
    // A reference into the menu, so each check reads the state the last step left behind.
    InGameMenuState& s = menu.inGameMenu;
    // The fifth step would reach 512 + 128 = 640 and is held at 576; the sixth shows that an open
    // panel stays put.
    const std::vector<float> opening = {128, 256, 384, 512, 576, 576};
    for (const float width : opening) {
        advanceInGameMenuSlide(menu, kInGameSlideStepMs);
        EXPECT_EQ(s.panelWidth, width);
    }
    // Less than a step waits; two steps and a bit leave the bit.
    s.panelWidth = 0;
    advanceInGameMenuSlide(menu, 20.0f);
    EXPECT_EQ(s.panelWidth, 0.0f);
    // The 20 ms kept from the call before count here: 70 ms in all hold two whole steps, so the
    // width goes from 0 to 256 in one call.
    advanceInGameMenuSlide(menu, 50.0f);
    EXPECT_EQ(s.panelWidth, 256.0f);
    EXPECT_NEAR(s.slideTime, 70.0f - 2 * kInGameSlideStepMs, 1e-3);

    s.panelWidth = 576;
    s.row = 2;
    s.targetPage = InGameMenuPage::Options;
    // The last step would go from 64 to -64 and is held at 0.
    const std::vector<float> shutting = {448, 320, 192, 64, 0};
    for (const float width : shutting) {
        // Looked at before each step, so the old page is still there at width 64. Only the step
        // that reaches 0 swaps the page, and it also puts the row, 2 until now, back to 0.
        EXPECT_EQ(s.page, InGameMenuPage::Root);
        advanceInGameMenuSlide(menu, kInGameSlideStepMs);
        EXPECT_EQ(s.panelWidth, width);
    }
    EXPECT_EQ(s.page, InGameMenuPage::Options);
    EXPECT_EQ(s.row, 0);
    // The swap and the first opening step are separate: the panel is drawn shut once before it
    // grows to 128 with the new page.
    advanceInGameMenuSlide(menu, kInGameSlideStepMs);
    EXPECT_EQ(s.panelWidth, 128.0f);
}

TEST(InGameMenuSlide, TheTitleTypesToItsLengthAndThePulseTurnsAtBothEnds)
{
    MenuState menu = menuWithTexts();
    resetInGameMenu(menu);
    InGameMenuState& s = menu.inGameMenu;
    const std::size_t title = menu.inGameScreen.texts[kInGameTitle].size();
    for (std::size_t step = 1; step <= 30; ++step) {
        advanceInGameMenuSlide(menu, kInGameSlideStepMs);
        // One letter is typed a step, and the count stops at the title's length however long the
        // menu stays open.
        EXPECT_EQ(s.titleShown, std::min(step, title));
    }
    // 30 steps from 64 by 8: up to 248, 256 held at 255 and turned, then down 8 a step.
    EXPECT_EQ(s.pulseStep, -8);
    // Step 23 reaches 248 and step 24 the held 255, which leaves six steps down: 255 - 48 = 207.
    EXPECT_EQ(s.pulse, 255 - 8 * 6);
    // The pulse is still falling, so the next step would give 62; it is held at 64 and the step
    // turns to +8.
    s.pulse = 70;
    advanceInGameMenuSlide(menu, kInGameSlideStepMs);
    EXPECT_EQ(s.pulse, 64);
    EXPECT_EQ(s.pulseStep, 8);
    // Time that is not a number, or below zero, moves nothing.
    advanceInGameMenuSlide(menu, -100.0f);
    advanceInGameMenuSlide(menu, std::numeric_limits<float>::quiet_NaN());
    // The step is +8 by now, so a single step run by either call would have left 72.
    EXPECT_EQ(s.pulse, 64);
}

// Plain quads are the panel, its frame and the volume bars, while glyphs are textured. The order
// of the list is kept, because the tests pick these quads by index.
std::vector<OverlayQuad> plainQuads(const std::vector<OverlayQuad>& quads)
{
    std::vector<OverlayQuad> plain;
    std::copy_if(quads.begin(), quads.end(), std::back_inserter(plain), [](const OverlayQuad& q) { return !q.textured; });
    return plain;
}

// Counts glyphs by their top left corner in a box 200 wide and one font height tall. The lower
// edge is left out, so a row 20 further down is not counted with this one.
std::size_t quadsAt(const std::vector<OverlayQuad>& quads, float x, float y, std::uint32_t colour)
{
    return static_cast<std::size_t>(std::count_if(quads.begin(), quads.end(), [&](const OverlayQuad& q) {
        return q.textured && q.x >= x && q.x < x + 200 && q.y >= y && q.y < y + kFontHeight && q.colour == colour;
    }));
}

TEST(InGameMenuDrawList, ThePanelIsAFaintShadedPanelWithAFrameCentredOnThePicture)
{
    struct Case {
        float width;
        float x;
    };
    // The panel's left edge is (640 - width) / 2: 32 for 576, 256 for 128 and 170 for 300.
    for (const Case c : {Case{576, 32}, Case{128, 256}, Case{300, 170}}) {
        MenuState menu = openOn(InGameMenuPage::Root);
        menu.inGameMenu.panelWidth = c.width;
        InGameMenuFrame frame;
        buildInGameMenuDrawList(frame, menu, {}, {127, 127, 127}, {});
        const std::vector<OverlayQuad> plain = plainQuads(frame.quads);
        // Stops the test on a wrong count, since the loop below reads six entries. The root page
        // adds no bars, whatever the volumes passed.
        ASSERT_EQ(plain.size(), 6u) << c.width;
        const float w = c.width;
        // Two halves of 196 fill the height from 64 to 456. The upper one runs from 16 on the left
        // to 20 on the right and the lower one the other way. The four frame lines lie inside the
        // panel: the bottom one at 64 + 392 - 1 = 455, the right one at x + width - 1.
        const struct {
            float x, y, w, h;
            std::uint32_t colour, right;
        } want[] = {
            {c.x, 64, w, 196, colourWord(16, 255, 255, 255), colourWord(20, 255, 255, 255)},
            {c.x, 260, w, 196, colourWord(20, 255, 255, 255), colourWord(16, 255, 255, 255)},
            {c.x, 64, w, 1, colourWord(64, 255, 255, 255), 0},
            {c.x, 455, w, 1, colourWord(64, 255, 255, 255), 0},
            {c.x, 64, 1, 392, colourWord(64, 255, 255, 255), 0},
            {c.x + w - 1, 64, 1, 392, colourWord(64, 255, 255, 255), 0},
        };
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(plain[i].x, want[i].x) << c.width << " quad " << i;
            EXPECT_EQ(plain[i].y, want[i].y) << c.width << " quad " << i;
            EXPECT_EQ(plain[i].width, want[i].w) << c.width << " quad " << i;
            EXPECT_EQ(plain[i].height, want[i].h) << c.width << " quad " << i;
            EXPECT_EQ(plain[i].colour, want[i].colour) << c.width << " quad " << i;
            EXPECT_EQ(plain[i].rightColour, want[i].right) << c.width << " quad " << i;
        }
    }
}

TEST(InGameMenuDrawList, RowsShowOnlyOnceThePanelIsOpenOnThePageItShows)
{
    const std::uint32_t title = colourWord(255, 172, 180, 148);
    // Title and footer are told from the rows by colour alone; the root's rows use the greys 160,
    // 152 and 110 instead.
    const std::uint32_t footer = colourWord(255, 128, 128, 128);
    struct Case {
        const char* what;
        float width;
        bool changing;
        bool rows;
    };
    // Rows appear from a width of 512, the fourth opening step, which is one step before the panel
    // is fully open; 511 is just short of it. Full width is not enough while the target page
    // differs.
    const Case cases[] = {
        {"open", 576, false, true},
        {"ready", 512, false, true},
        {"still opening", 511, false, false},
        {"shutting for another page", 576, true, false},
    };
    for (const Case& c : cases) {
        MenuState menu = openOn(InGameMenuPage::Root);
        menu.inGameMenu.panelWidth = c.width;
        menu.inGameMenu.titleShown = 3;
        if (c.changing)
            menu.inGameMenu.targetPage = InGameMenuPage::Options;
        InGameMenuFrame frame;
        buildInGameMenuDrawList(frame, menu, {}, {0, 0, 0}, {});
        // The title's first three letters are typed whatever the panel does.
        EXPECT_EQ(std::count_if(frame.quads.begin(), frame.quads.end(),
                                [&](const OverlayQuad& q) { return q.textured && q.colour == title; }),
                  3)
            << c.what;
        // The footer comes and goes with the rows, so it stands in for them here.
        const bool footerShown = std::any_of(frame.quads.begin(), frame.quads.end(),
                                             [&](const OverlayQuad& q) { return q.textured && q.colour == footer; });
        EXPECT_EQ(footerShown, c.rows) << c.what;
    }
}

TEST(InGameMenuDrawList, TheRootsRowsAreCentredAndTheSelectedOneBlinksWithThePulse)
{
    MenuState menu = openOn(InGameMenuPage::Root);
    menu.inGameMenu.row = 1;
    menu.inGameMenu.pulse = 200;
    InGameMenuFrame frame;
    buildInGameMenuDrawList(frame, menu, {}, {0, 0, 0}, {});
    // Rows step by the font's height less 2: top = floor((480 - 3 x 18) / 2) = 213.
    const std::size_t rowTexts[] = {17, 18, 20};
    const std::uint32_t colours[] = {colourWord(255, 160, 160, 160), colourWord(255, 110, 110, 110),
                                     colourWord(255, 152, 152, 152)};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& text = menu.inGameScreen.texts[rowTexts[i]];
        // Texts 17, 18 and 20 have 5, 6 and 3 letters, so they start at 295, 290 and 305.
        const float left = std::round((640.0f - kGlyphWidth * static_cast<float>(text.size())) / 2);
        const float y = 213.0f + 18.0f * static_cast<float>(i);
        // The rows step by 18 but the box is 20 high, so it also takes in the top of the next row.
        // Only the different grey of each row keeps the counts apart; two rows of one colour would
        // be counted together.
        const std::size_t shown = static_cast<std::size_t>(std::count_if(
            frame.quads.begin(), frame.quads.end(), [&](const OverlayQuad& q) {
                return q.textured && q.colour == colours[i] && q.x >= left && q.x < left + 100 && q.y >= y &&
                       q.y < y + kFontHeight;
            }));
        EXPECT_EQ(shown, text.size()) << "row " << i;
    }
}

TEST(InGameMenuDrawList, VolumeBarsLightByTheVolumeTimesNineOver128)
{
    MenuState menu = openOn(InGameMenuPage::Options);
    InGameMenuFrame frame;
    // 127 x 9 / 128 is 8.9, cut to 8, and bars 0 to 8 are lit. 14 gives 0.98, cut to 0, so it
    // lights bar 0 alone, just as a volume of 0 does.
    buildInGameMenuDrawList(frame, menu, controlTexts(14), {127, 14, 0}, {});
    std::vector<OverlayQuad> bars;
    for (const OverlayQuad& q : plainQuads(frame.quads))
        if (q.width == 6)
            bars.push_back(q);
    // Three volumes of nine bars each, in row order, so the bar j of volume v is at 9 v + j.
    ASSERT_EQ(bars.size(), 27u);
    const std::uint32_t on = colourWord(255, 180, 180, 180);
    const std::uint32_t off = colourWord(255, 4, 4, 4);
    for (std::size_t j = 0; j < 9; ++j) {
        EXPECT_EQ(bars[j].colour, on) << "127: bar " << j;
        EXPECT_EQ(bars[9 + j].colour, j == 0 ? on : off) << "14: bar " << j;
        EXPECT_EQ(bars[18 + j].colour, j == 0 ? on : off) << "0: bar " << j;
        EXPECT_EQ(bars[j].height, 2.0f * static_cast<float>(j));
        EXPECT_EQ(bars[j].x, bars[0].x + 8.0f * static_cast<float>(j));
        // The bars grow upwards from a shared foot. Bar 0 has no height, so its y is that foot;
        // bar 8 starts 16 above it.
        EXPECT_EQ(bars[j].y + bars[j].height, bars[0].y);
    }
    // Bar 0 has no height: a volume of 14 lights nothing that shows.
    EXPECT_EQ(bars[9].height, 0.0f);
    // The rows stand one font height apart, the bars beside them.
    EXPECT_EQ(bars[9].y - bars[0].y, static_cast<float>(kFontHeight));
}

TEST(InGameMenuDrawList, TheControlsShowEachActionsKeysAndQuestionMarksWhileWaiting)
{
    const std::uint32_t keys = colourWord(255, 128, 255, 128);
    // Three letters for each action, all with glyphs in the test font, so a row with its keys
    // shown gives exactly three quads.
    const std::vector<std::string> bindings(12, "abc");
    // 14 rows of 20: top = round((480 - 280) / 2) = 100; row i's texts at y 130 + 20 i.
    for (const bool waiting : {false, true}) {
        MenuState menu = openOn(InGameMenuPage::Controls);
        menu.inGameMenu.row = 2;
        menu.inGameMenu.waitingForKey = waiting;
        InGameMenuFrame frame;
        buildInGameMenuDrawList(frame, menu, controlTexts(14), {0, 0, 0}, bindings);
        for (std::int32_t i = 0; i < 12; ++i) {
            const float y = 130.0f + 20.0f * static_cast<float>(i);
            // "???" has no glyphs in the test font: the waiting row shows no key letters.
            const std::size_t want = waiting && i == 2 ? 0 : 3;
            // Row 2 is the selected one, so while waiting its count falls to 0 and the other
            // eleven keep their three letters.
            EXPECT_EQ(quadsAt(frame.quads, 368, y, keys), want) << waiting << " row " << i;
        }
    }
    // Without the executable's texts only the back row, centred.
    MenuState menu = openOn(InGameMenuPage::Controls);
    InGameMenuFrame frame;
    // The bindings are passed all the same: with no action rows to stand beside, none of them may
    // be drawn.
    buildInGameMenuDrawList(frame, menu, {}, {0, 0, 0}, bindings);
    EXPECT_EQ(std::count_if(frame.quads.begin(), frame.quads.end(), [&](const OverlayQuad& q) { return q.colour == keys; }),
              0);
}

TEST(InGameMenuDrawList, TheVideoPageShowsTheMenusCopiesOfTheSettings)
{
    MenuState menu = openOn(InGameMenuPage::Video);
    // These settings pick the expected values below: not fullscreen gives text 4, antialiasing 0
    // text 8, soft shadows text 14, a frame rate limit of 0 text 11 and vsync text 9. The
    // resolution is the menu's own text in capitals.
    menu.fullscreen = false;
    menu.resolutionText = "abc";
    menu.antialiasing = 0;
    menu.softShadows = true;
    menu.frameRateLimit = 0;
    menu.vsync = true;
    InGameMenuFrame frame;
    const std::uint32_t values = colourWord(255, 128, 255, 128);
    // The values are upper-cased: the font gets capitals, drawn like the small letters.
    ScreenFont font = screenstest::letterFont("BMP_C7_ING", kGlyphWidth, kFontHeight);
    for (int c = 'A'; c <= 'Z'; ++c)
        font.glyphs[static_cast<std::size_t>(c)] = font.glyphs[static_cast<std::size_t>(c - 'A' + 'a')];
    menu.inGameScreen.fonts = {font};
    buildInGameMenuDrawList(frame, menu, {}, {0, 0, 0}, {});
    // Seven rows, the six settings and the way back, give a top of (480 - 140) / 2 = 170, so the
    // values stand at 170 to 270.
    const float top = std::floor((480.0f - 7.0f * kFontHeight) / 2);
    const std::string want[] = {upper(4), "ABC", upper(8), upper(14), upper(11), upper(9)};
    for (std::size_t i = 0; i < 6; ++i) {
        const float y = top + kFontHeight * static_cast<float>(i);
        // Only capitals are counted: a blank, digit or sign has no glyph in this font and so gives
        // no quad.
        const auto letters = static_cast<std::size_t>(
            std::count_if(want[i].begin(), want[i].end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }));
        EXPECT_EQ(quadsAt(frame.quads, 380, y, values), letters) << "row " << i;
    }
    // Numbers: 4X antialiasing and 60 FPS carry their suffix letters.
    menu.antialiasing = 4;
    menu.frameRateLimit = 60;
    // The same frame is filled again, so the builder must start its list afresh; letters left from
    // the first build would raise the counts below.
    buildInGameMenuDrawList(frame, menu, {}, {0, 0, 0}, {});
    // "4X" gives one quad for its X, and "60 FPS" three.
    EXPECT_EQ(quadsAt(frame.quads, 380, top + 2 * kFontHeight, values), 1u);
    EXPECT_EQ(quadsAt(frame.quads, 380, top + 4 * kFontHeight, values), 3u);
}

TEST(InGameMenuDrawList, WithoutTheMenuFontTheListIsEmpty)
{
    MenuState menu = openOn(InGameMenuPage::Root, false);
    InGameMenuFrame frame;
    // Quads of an earlier frame are put in first, so the builder has to empty the list even when
    // it has nothing to draw.
    frame.quads.resize(3);
    buildInGameMenuDrawList(frame, menu, {}, {0, 0, 0}, {});
    EXPECT_TRUE(frame.quads.empty());
}

TEST(LoadingQuads, BlackOverThePictureAndTheCaptionInGreyAt25And420)
{
    MenuState menu = menuWithTexts();
    const std::vector<OverlayQuad> quads = buildLoadingQuads(menu);
    ASSERT_FALSE(quads.empty());
    // The black quad comes first in the list so that the caption is drawn over it.
    EXPECT_EQ(quads[0].textured, 0);
    EXPECT_EQ(quads[0].x, 0.0f);
    EXPECT_EQ(quads[0].y, 0.0f);
    EXPECT_EQ(quads[0].width, 640.0f);
    EXPECT_EQ(quads[0].height, 480.0f);
    EXPECT_EQ(quads[0].colour, colourWord(255, 0, 0, 0));
    const std::string& caption = menu.inGameScreen.texts[kLoadingCaption];
    // One quad for each letter after the black: the caption has 7 letters, so 8 quads, with the
    // glyphs at x 25 to 85.
    ASSERT_EQ(quads.size(), 1 + caption.size());
    for (std::size_t i = 1; i < quads.size(); ++i) {
        EXPECT_EQ(quads[i].x, 25.0f + kGlyphWidth * static_cast<float>(i - 1));
        EXPECT_EQ(quads[i].y, 420.0f);
        EXPECT_EQ(quads[i].colour, colourWord(255, 128, 128, 128));
    }
    // Without the font, or without text 39, only the black.
    EXPECT_EQ(buildLoadingQuads(MenuState{}).size(), 1u);
    // Leaves indices 0 to 38, so the font is there and only the caption is missing. The caption
    // reference above points at the removed text and must not be used from here on.
    menu.inGameScreen.texts.resize(39);
    EXPECT_EQ(buildLoadingQuads(menu).size(), 1u);
}

TEST(ClearOverlayLayers, EverythingButTheOverlayQuadsAndThePictureIsEmptied)
{
    // The setters write to one renderer state that outlives the test. The overlay gets two quads
    // and the effects three, so the size checked later also shows that the right list was kept.
    const std::vector<OverlayQuad> overlay(2);
    setOverlayQuads(overlay);
    const std::vector<OverlayQuad> effects(3);
    setEffectQuads(effects);
    setCinemaBars(40);
    setFades(0.5f, 0.25f);
    setShake(3, 4);
    setLightLevel(0.2f);
    setSpotLight(true, {1, 2, 3}, {0, 1, 0}, 300, 50);
    const std::vector<float> shadow(6, 1.0f);
    setShadowPolygons(shadow, 0.5f);
    setShadowVolumes(std::vector<float>(9, 1.0f));
    const std::vector<std::uint32_t> picture(4, 0xFF00FF00u);
    // Two by two pixels, matching the four in the list; the same picture serves for both of the
    // pair.
    setPicturePair(2, 2, picture, picture);

    clearOverlayLayers();
    const RendererState& s = rendererState();
    EXPECT_EQ(s.overlayQuads.size(), 2u);
    EXPECT_EQ(s.picture.basePixels, picture);
    EXPECT_TRUE(s.effectQuads.empty());
    EXPECT_TRUE(s.sprites.empty());
    EXPECT_TRUE(s.shadowPolygons.empty());
    EXPECT_TRUE(s.shadowVolumes.empty());
    EXPECT_TRUE(s.backgroundIndices.empty());
    EXPECT_TRUE(s.modelParts.empty());
    EXPECT_EQ(s.cinemaBars, 0.0f);
    EXPECT_EQ(s.blackFade, 0.0f);
    EXPECT_EQ(s.whiteFade, 0.0f);
    EXPECT_EQ(s.shakeX, 0.0f);
    EXPECT_EQ(s.shakeY, 0.0f);
    // Clearing is not plain zeroing: the light level goes back to 1, and the spot light's fourth
    // values below to 0, 625 and 10000.
    EXPECT_EQ(s.lightLevel, 1.0f);
    EXPECT_EQ(s.spotPlace[3], 0.0f);
    EXPECT_EQ(s.spotAim[3], 625.0f);
    EXPECT_EQ(s.spotColour[3], 10000.0f);
    // The clear keeps the overlay quads on purpose, so they are removed by hand, or they would
    // remain for the next test in this process.
    setOverlayQuads({});
}

} // namespace
} // namespace duskward
