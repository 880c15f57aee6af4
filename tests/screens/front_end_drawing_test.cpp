// The front end's labels, animations, draw list and hit test on the kit's front end (block fonts,
// so every label's width and every glyph's place can be worked out): the label table with its
// fallbacks and languages, the hero descriptions, the drum settling with its glow and the pulse,
// the character choice's slide and typing, the credits' scroll, the drawing order of every screen
// and what missing fonts and entries leave out, and what lies under the pointer.
#include "screens/front_end_drawing.h"

#include "data/game_texts.h"
#include "front_end_fixture.h"
#include "screens/menu_text.h"
#include "screens/screen_atlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace duskward {
namespace {

using screenstest::kitFrontEnd;
using screenstest::settledOn;

// Puts a MenuState into a chosen screen, lets the animations run for given milliseconds and
// compares labels, places, quad lists and hit results with values worked out by hand. The usual
// path is settledOn or kitFrontEnd, then advanceMenuAnimation, then buildFrontEndDrawList or
// hitTestMenu; the order counts, because lists are drawn and hit at the itemPositions that the
// advance fills after a rebuild. Expected quads are made with the addMenuTextQuads and
// addMenuAtlasQuad functions of the menus, so the tests check which quads come, where, in what
// colour and order, and not the shape of glyphs. The screen is 640 x 480.
constexpr std::uint32_t kBlack = colourWord(255, 0, 0, 0);

// Labels and pictures fade by their alpha alone, so this is the expected colour of many quads.
// Alpha is the first argument of colourWord and runs from 0 to 255.
std::uint32_t white(std::uint32_t alpha)
{
    return colourWord(alpha, 255, 255, 255);
}

// Compares floats exactly, so expected quads have to be built with the same arithmetic as the
// drawn ones. A field added to OverlayQuad must be added here as well, or a difference in it goes
// unnoticed.
bool sameQuad(const OverlayQuad& a, const OverlayQuad& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.uLeft == b.uLeft &&
           a.vTop == b.vTop && a.uRight == b.uRight && a.vBottom == b.vBottom && a.colour == b.colour &&
           a.textured == b.textured && a.underSprites == b.underSprites && a.rightColour == b.rightColour &&
           a.additive == b.additive && a.onePixelWide == b.onePixelWide;
}

// Where the run of quads starts in the list; -1 when the list does not hold it.
std::ptrdiff_t findRun(const std::vector<OverlayQuad>& quads, const std::vector<OverlayQuad>& run)
{
    // An empty run gives -1 and not 0, so that an expected text which made no quads fails its test
    // instead of being found at the start of the list.
    if (run.empty() || run.size() > quads.size())
        return -1;
    // The run has to stand in the list unbroken and in the same order; the first place that
    // matches is returned.
    for (std::size_t i = 0; i + run.size() <= quads.size(); ++i)
        if (std::equal(run.begin(), run.end(), quads.begin() + static_cast<std::ptrdiff_t>(i), sameQuad))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// The glyph quads of a text as the menus draw it.
std::vector<OverlayQuad> textRun(const MenuState& menu, const ScreenFont& font, std::string_view text, float x,
                                 float y, std::uint32_t colour)
{
    std::vector<OverlayQuad> run;
    // The quads are added at the end of the list, which lets the tests of whole screens build one
    // expected list from several calls.
    addMenuTextQuads(run, menu, font, text, x, y, colour);
    return run;
}

// A picture quad of the menu atlas.
std::vector<OverlayQuad> pictureRun(const MenuState& menu, std::string_view name, float x, float y, float w, float h,
                                    std::uint32_t colour)
{
    std::vector<OverlayQuad> run;
    addMenuAtlasQuad(run, menu, name, x, y, w, h, colour);
    return run;
}

// The character choice's title centred: "select text 2" in the small font, its blanks 4.8 wide.
float titleX(const ScreenFont& font)
{
    return 320.0f - textWidth(font, "select text 2") / 2.0f;
}

// The font has to be there, since the pointer is dereferenced without a check; the same goes for
// courier below. Use both with states from the kit that still have their fonts.
const ScreenFont& oldbook(const MenuState& menu)
{
    return *oldbookFont(menu);
}

const ScreenFont& courier(const MenuState& menu)
{
    return *courierFont(menu);
}

TEST(FrontEndKit, TheKitFrontEndHasBothFontsAndItsPictures)
{
    const MenuState& menu = kitFrontEnd();
    // Other tests dereference these fonts and entries straight away, so when this test fails, look
    // here before looking at theirs.
    ASSERT_NE(oldbookFont(menu), nullptr);
    ASSERT_NE(courierFont(menu), nullptr);
    EXPECT_EQ(oldbookHeight(menu), 30.0f);
    EXPECT_EQ(courierHeight(menu), 16.0f);
    for (const char* name : {"LOGO_FRONT", "SPRITE_GLOW", "WHITE", "BMP_MIREVA", "BMP_MIREVA2", "BMP_HARROWELL",
                             "BMP_HARROWELL2"})
        EXPECT_TRUE(menu.findAtlasEntry(name).has_value()) << name;
    // Without the fonts the layout keeps its heights.
    EXPECT_EQ(oldbookHeight(MenuState{}), 30.0f);
    EXPECT_EQ(courierHeight(MenuState{}), 16.0f);
}

TEST(FrontEndKit, ThePlainTitleHasAnOpaqueWhiteLogoAndATransparentGlow)
{
    const kit::TempGameFolder game;
    kit::FrontEndOptions options;
    options.extraMenuBitmaps = kit::plainTitleBitmaps();
    kit::writeFrontEnd(game, "", options);
    MenuState menu;
    // The state is loaded from files here, so the pixels read below have been through the screen
    // file and the packing of the atlas.
    ASSERT_TRUE(loadFrontEnd(game.path().string(), menu));
    // Reads the pixel one in from the entry's top left corner, which keeps the sample off the
    // picture's edge. The entry must exist, as the optional is dereferenced at once.
    const auto at = [&menu](const char* name) {
        const AtlasEntry entry = *menu.findAtlasEntry(name);
        return menu.atlasPixels[static_cast<std::size_t>(entry.y + 1) * static_cast<std::size_t>(menu.atlasWidth) +
                                static_cast<std::size_t>(entry.x + 1)];
    };
    EXPECT_EQ(at("LOGO_FRONT"), 0xFFFFFFFFu);
    EXPECT_EQ(at("SPRITE_GLOW"), 0u);
    // The entry has the size of the used part, so the unused edge comes off the bitmap's width.
    EXPECT_EQ(menu.findAtlasEntry("LOGO_FRONT")->width, kit::kMenuBitmaps[0].width - kit::kFrontEndUnusedEdge);
}

// Labels.

TEST(FrontEndLabels, EachItemReadsItsScreenTextMenuTextOrInterfaceText)
{
    struct Case {
        const char* what;
        std::int32_t id;
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // convert to it.
        void (*setUp)(MenuState&);
        std::string want;
    };
    const auto none = [](MenuState&) {};
    // Values outside the known ones have their own results: stereo mode 7 reads like mode 2, a
    // limit of -5 like no limit, and a save slot without a label, the largest id and -1 give an
    // empty text. The largest id must not be taken for a slot far down the list and read past its
    // end.
    const std::vector<Case> cases = {
        {"new game", MenuItem::NewGame, none, "menu text 1"},
        {"resume while a game runs", MenuItem::NewGame, [](MenuState& m) { m.gameRunning = true; }, "Resume Game"},
        {"load", MenuItem::LoadSavedGame, none, "menu text 2"},
        {"options", MenuItem::Options, none, "menu text 3"},
        {"credits", MenuItem::Credits, none, "menu text 4"},
        {"quit", MenuItem::Quit, none, "Quit"},
        {"confirm quit", MenuItem::ConfirmQuit, none, "Confirm Quit"},
        {"continue playing", MenuItem::ContinuePlaying, none, "Continue Playing"},
        {"effects", MenuItem::EffectsVolume, none, "menu text 6"},
        {"music", MenuItem::MusicVolume, none, "menu text 7"},
        {"dialogue", MenuItem::DialogueVolume, none, "menu text 8"},
        {"mono", MenuItem::Stereo, [](MenuState& m) { m.stereoMode = 0; }, "menu text 29"},
        {"stereo", MenuItem::Stereo, [](MenuState& m) { m.stereoMode = 1; }, "menu text 30"},
        {"swapped", MenuItem::Stereo, [](MenuState& m) { m.stereoMode = 2; }, "menu text 31"},
        {"another mode reads swapped", MenuItem::Stereo, [](MenuState& m) { m.stereoMode = 7; }, "menu text 31"},
        {"controller", MenuItem::ControllerConfiguration, none, "menu text 10"},
        {"video", MenuItem::Video, none, "Video"},
        {"frame rate unlimited", MenuItem::FrameRate, [](MenuState& m) { m.frameRateLimit = 0; },
         "Frame Rate: Unlimited"},
        {"frame rate below 1", MenuItem::FrameRate, [](MenuState& m) { m.frameRateLimit = -5; },
         "Frame Rate: Unlimited"},
        {"frame rate", MenuItem::FrameRate, [](MenuState& m) { m.frameRateLimit = 144; }, "Frame Rate: 144 FPS"},
        {"frame rate in Spanish", MenuItem::FrameRate,
         [](MenuState& m) {
             // Language 1 gives Spanish and 2 French. The accented letters are expected as the
             // single bytes 0xED and 0xE9, as in Latin-1, not as two-byte UTF-8.
             m.frameRateLimit = 0;
             m.language = 1;
         },
         "Fotogramas: Sin l\xEDmite"},
        {"frame rate in French", MenuItem::FrameRate,
         [](MenuState& m) {
             m.frameRateLimit = 0;
             m.language = 2;
         },
         "Images: Illimit\xE9"},
        {"vsync on", MenuItem::VerticalSync, none, "Vertical Sync: On"},
        {"vsync off", MenuItem::VerticalSync, [](MenuState& m) { m.vsync = false; }, "Vertical Sync: Off"},
        {"window", MenuItem::Display, none, "Display: Window"},
        {"fullscreen", MenuItem::Display, [](MenuState& m) { m.fullscreen = true; }, "Display: Fullscreen"},
        {"resolution", MenuItem::Resolution, [](MenuState& m) { m.resolutionText = "1280 x 960"; },
         "Resolution: 1280 x 960"},
        {"antialiasing", MenuItem::Antialiasing, none, "Antialiasing: 4x"},
        {"antialiasing off", MenuItem::Antialiasing, [](MenuState& m) { m.antialiasing = 0; }, "Antialiasing: Off"},
        {"soft shadows", MenuItem::Shadows, none, "Shadows: Soft"},
        {"original shadows", MenuItem::Shadows, [](MenuState& m) { m.softShadows = false; }, "Shadows: Original"},
        {"first save", MenuItem::SaveSlot, [](MenuState& m) { m.saveLabels = {"Quick", "Two"}; }, "Quick"},
        {"second save", MenuItem::SaveSlot + 1, [](MenuState& m) { m.saveLabels = {"Quick", "Two"}; }, "Two"},
        {"a save beyond the list", MenuItem::SaveSlot + 2, [](MenuState& m) { m.saveLabels = {"Quick", "Two"}; }, ""},
        {"the largest id", std::numeric_limits<std::int32_t>::max(), none, ""},
        {"a negative id", -1, none, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from the kit's state again, so that no set-up reaches the next case.
        MenuState menu = kitFrontEnd();
        c.setUp(menu);
        EXPECT_EQ(menuItemText(menu, c.id), c.want) << c.what;
    }
}

TEST(FrontEndLabels, WithoutTheirScreenTextsOrWithEmptyOnesTheLabelsAreEnglish)
{
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {MenuItem::NewGame, "New Game"},
        {MenuItem::LoadSavedGame, "Load Saved Game"},
        {MenuItem::Options, "Options"},
        {MenuItem::Credits, "Credits"},
        {MenuItem::EffectsVolume, "Effects Volume"},
        {MenuItem::MusicVolume, "Music Volume"},
        {MenuItem::DialogueVolume, "Dialogue Volume"},
        {MenuItem::ControllerConfiguration, "Controller Configuration"},
    };
    MenuState bare;
    // There are two ways to have no label: no texts at all, or texts that are there but empty.
    // Both must end in the English words, so it is not enough to test that the index exists.
    MenuState emptied = kitFrontEnd();
    for (std::string& text : emptied.menuScreen.texts)
        text.clear();
    for (const auto& [id, want] : cases) {
        EXPECT_EQ(menuItemText(bare, id), want) << id;
        EXPECT_EQ(menuItemText(emptied, id), want) << id;
    }
    // A file with texts up to 29 only: the first stereo mode is its own, the others English.
    MenuState short30 = kitFrontEnd();
    short30.menuScreen.texts.resize(30);
    const std::pair<std::int32_t, std::string> modes[] = {{0, "menu text 29"}, {1, "Stereo L/R"}, {2, "Stereo R/L"}};
    for (const auto& [mode, want] : modes) {
        short30.stereoMode = mode;
        EXPECT_EQ(menuItemText(short30, MenuItem::Stereo), want);
        bare.stereoMode = mode;
        // With no texts at all the first mode falls back too, to "Mono"; the other two read as
        // they do with the shortened file.
        EXPECT_EQ(menuItemText(bare, MenuItem::Stereo), mode == 0 ? "Mono" : want);
    }
}

// Hero descriptions.

TEST(FrontEndHeroes, TheDescriptionIsTheFirstTextThatBeginsWithTheHerosName)
{
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        std::int32_t hero;
        std::vector<std::string> want;
    };
    // The name is looked for in capitals, at the very start of a text and with case counting.
    // Where no text fits, the description is one line, the name in ordinary letters. Lines are
    // split at line feeds alone, so a carriage return stays in its line and a feed at the end
    // gives one more, empty line. "TOBIAS HARROW" is shorter than the name and must not be read
    // past its end.
    const std::vector<Case> cases = {
        {"every line kept, a carriage return in its line", {"intro", "MIREVA VANTELLE\nA hunter.\r\n\nEnd"}, 1,
         {"MIREVA VANTELLE", "A hunter.\r", "", "End"}},
        {"a last line feed gives an empty line", {"TOBIAS HARROWELL\n"}, 0, {"TOBIAS HARROWELL", ""}},
        {"the name alone", {"TOBIAS HARROWELL"}, 0, {"TOBIAS HARROWELL"}},
        {"the first of two", {"TOBIAS HARROWELL one", "TOBIAS HARROWELL two"}, 0, {"TOBIAS HARROWELL one"}},
        {"the other hero's text only", {"MIREVA VANTELLE\nx"}, 0, {"Tobias Harrowell"}},
        {"shorter than the name", {"TOBIAS HARROW"}, 0, {"Tobias Harrowell"}},
        {"in other letters", {"mireva vantelle\nx"}, 1, {"Mireva Vantelle"}},
        {"the name not at the start", {" MIREVA VANTELLE"}, 1, {"Mireva Vantelle"}},
        {"no texts", {}, 1, {"Mireva Vantelle"}},
        {"any other hero is the first", {"TOBIAS HARROWELL\nfirst"}, 5, {"TOBIAS HARROWELL", "first"}},
    };
    for (const Case& c : cases) {
        ScreenFile select;
        select.texts = c.texts;
        EXPECT_EQ(heroDescription(select, c.hero), c.want) << c.what;
    }
}

// The menu animation.

TEST(FrontEndAnimation, AfterARebuildEveryItemStandsAtItsSlot)
{
    const MenuState menu = settledOn(ScreenType::MainMenu, MenuItem::NewGame);
    // Quit*, NewGame, Load, Options, Credits, Quit, NewGame*, Load*: NewGame (index 1) at 336.
    EXPECT_EQ(menu.itemPositions, (std::vector<float>{306, 336, 366, 396, 426, 456, 486, 516}));
    // This is the selection the animation last saw; when a later advance finds another one, the
    // glow starts again.
    EXPECT_EQ(menu.lastSelection, 1);
    EXPECT_EQ(menu.animationTime, 0.0f);

    // The load list: a step of 3 less, centred on 200.
    MenuState load = kitFrontEnd();
    load.saveLabels = {"a", "b", "c"};
    load.screenType = ScreenType::LoadGame;
    load.rebuildItems(MenuItem::SaveSlot + 1);
    // Time left over from before the rebuild must not count. The advance by 0 puts the items
    // straight at their slots and clears it.
    load.animationTime = 20.0f;
    advanceMenuAnimation(load, 0.0f);
    EXPECT_EQ(load.itemPositions, (std::vector<float>{173, 200, 227}));
    EXPECT_EQ(load.animationTime, 0.0f);
}

TEST(FrontEndAnimation, ItemsMoveAtMostOneStepFromTheirSlotThenHalveTheDistanceAndSnap)
{
    MenuState menu = settledOn(ScreenType::MainMenu, MenuItem::NewGame);
    menu.moveSelection(1); // to LoadSavedGame, index 2, whose slot is now 336
    menu.itemPositions[0] = 1000.0f; // far below: clamped to one step from its slot first
    // The distance left is halved in whole pixels. Item 2 starts 30 below its slot at 336 and has
    // 15, 7, 3, 1 and 0 left, which gives 351, 343, 339, 337 and 336. Item 0 is first brought from
    // 1000 to 306, which is 30 below its slot at 276, and then goes through the same distances.
    // The sixth step shows that settled items stay.
    const float steps[][2] = {{351, 291}, {343, 283}, {339, 279}, {337, 277}, {336, 276}, {336, 276}};
    for (const auto& want : steps) {
        advanceMenuAnimation(menu, kMenuStepMs);
        EXPECT_EQ(menu.itemPositions[2], want[0]);
        EXPECT_EQ(menu.itemPositions[0], want[1]);
    }
    // The item selected before has gone up by one step, from 336 to 306.
    EXPECT_EQ(menu.itemPositions[1], 306.0f);
}

TEST(FrontEndAnimation, TheGlowStartsAgainAfterANewSelectionAndIsFullAfterEightSteps)
{
    MenuState menu = settledOn(ScreenType::MainMenu, MenuItem::NewGame);
    // 300 ms are more than the eight steps of 8 that fill the glow, which stops at 64.
    advanceMenuAnimation(menu, 300.0f);
    EXPECT_EQ(menu.glow, 64);
    menu.moveSelection(1);
    // No time passes, yet the change of selection is noticed and the glow is put back at once.
    advanceMenuAnimation(menu, 0.0f);
    EXPECT_EQ(menu.glow, 0);
    // 266 ms hold 7 steps; the 8th (about 267 ms) fills it.
    advanceMenuAnimation(menu, 266.0f);
    EXPECT_EQ(menu.glow, 56);
    advanceMenuAnimation(menu, 1.0f);
    EXPECT_EQ(menu.glow, 64);
    // The same selection again keeps it.
    advanceMenuAnimation(menu, 100.0f);
    EXPECT_EQ(menu.glow, 64);
}

TEST(FrontEndAnimation, TimeBelowAStepWaitsForTheNext)
{
    MenuState menu = settledOn(ScreenType::MainMenu, MenuItem::NewGame);
    // 50 ms are one step of 33.3 and 16.7 over, which both clocks keep. With 16 more that is 32.7,
    // still short of a step, and with 1 more 33.7, which makes the second one. Were the rest
    // dropped, short frames would never add up to a step.
    advanceMenuAnimation(menu, 50.0f);
    EXPECT_EQ(menu.glow, 8);
    EXPECT_NEAR(menu.animationTime, 16.666668f, 1e-4f);
    EXPECT_NEAR(menu.pulseTime, 16.666668f, 1e-4f);
    advanceMenuAnimation(menu, 16.0f);
    EXPECT_EQ(menu.glow, 8);
    advanceMenuAnimation(menu, 1.0f);
    EXPECT_EQ(menu.glow, 16);
}

TEST(FrontEndAnimation, ThePulseBouncesBetween64And255)
{
    struct Case {
        std::int32_t pulse;
        std::int32_t step;
        std::int32_t wantPulse;
        std::int32_t wantStep;
    };
    // The step turns when the pulse would go past a limit: 70 - 8 = 62 is held at 64 and 250 + 8 =
    // 258 at 255, both with the sign changed. 72 - 8 = 64 lands on the limit exactly, keeps its
    // sign and turns one step later.
    const Case cases[] = {
        {255, -8, 247, -8}, {70, -8, 64, 8}, {64, 8, 72, 8}, {250, 8, 255, -8}, {72, -8, 64, -8},
    };
    for (const Case& c : cases) {
        MenuState menu;
        menu.pulse = c.pulse;
        menu.pulseStep = c.step;
        advanceMenuAnimation(menu, kMenuStepMs);
        EXPECT_EQ(menu.pulse, c.wantPulse) << c.pulse << " " << c.step;
        EXPECT_EQ(menu.pulseStep, c.wantStep) << c.pulse << " " << c.step;
    }
}

TEST(FrontEndAnimation, AnEndlessPauseOrNoNumberDoesNotHangAndSettlesTheDrum)
{
    // Taking steps of 33 ms off 1.0e30 one at a time would never end, because a float that large
    // does not change when so little is taken away.
    for (const float dt : {1.0e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        MenuState menu = settledOn(ScreenType::MainMenu, MenuItem::NewGame);
        menu.moveSelection(1);
        advanceMenuAnimation(menu, dt);
        EXPECT_GE(menu.pulse, 64);
        EXPECT_LE(menu.pulse, 255);
        // A comparison with a value that is not a number is false, so this also shows that such a
        // time was not kept in the state.
        EXPECT_LT(menu.animationTime, kMenuStepMs);
        // The drum's end is laid down for the finite pause; for infinity and for no number it is
        // enough that the call returns with the pulse and the clock in range.
        if (std::isfinite(dt)) {
            EXPECT_EQ(menu.itemPositions[2], 336.0f);
            EXPECT_EQ(menu.glow, 64);
        }
    }
}

TEST(FrontEndAnimation, AFontUnderThreePixelsTurnsTheLoadListsStepAroundWithoutBreakingTheMove)
{
    MenuState menu = kitFrontEnd();
    for (ScreenFont& font : menu.menuScreen.fonts)
        if (font.name == "BMP_OLDBOOK")
            font.maxHeight = 2;
    menu.saveLabels = {"a", "b", "c", "d"};
    menu.screenType = ScreenType::LoadGame;
    menu.rebuildItems(MenuItem::SaveSlot);
    advanceMenuAnimation(menu, 0.0f);
    // The height of 2 makes the step 2 - 3 = -1, so the items run upwards from the selected one at
    // 200.
    EXPECT_EQ(menu.itemPositions, (std::vector<float>{200, 199, 198, 197}));
    menu.moveSelection(1);
    menu.moveSelection(1);
    // This is far outside one step from the item's slot, which is 199 with item 2 selected. The
    // clamp therefore has to work with a negative step, where the slot minus the step is the
    // larger of the two limits.
    menu.itemPositions[3] = 100.0f;
    for (int i = 0; i < 10; ++i)
        advanceMenuAnimation(menu, kMenuStepMs);
    EXPECT_EQ(menu.itemPositions, (std::vector<float>{202, 201, 200, 199}));
    // The list's range is negative: nothing of it is drawn but the caption, and nothing is hit.
    menu.loadCaption = "";
    // The one quad left is the black background.
    EXPECT_EQ(buildFrontEndDrawList(menu, 0.0f).size(), 1u);
    EXPECT_EQ(hitTestMenu(menu, 80.0f, 200.0f), -1);
}

// The character choice's slide and typing.

TEST(FrontEndCharacterSlide, TheSlideStartsBeyondTheOtherHalfAndHalvesItsDistanceEvery33Ms)
{
    // The panel comes to rest over the half of the hero not chosen, at 0 for hero 0 and at 320 for
    // hero 1. Hero 0 goes from -320 to -160 and -80. Hero 1 starts at 960, which is 640 away from
    // 320; the distance becomes 320 and then 160, so the places are 640 and 480.
    for (const std::int32_t hero : {0, 1}) {
        MenuState menu;
        menu.hero = hero;
        EXPECT_EQ(advanceCharacterSlide(menu, 0.0f), 0);
        EXPECT_EQ(menu.slidePosition, hero == 1 ? 960.0f : -320.0f);
        EXPECT_EQ(menu.typedCharacters, 0.0f);
        advanceCharacterSlide(menu, 100.0f / 3.0f);
        EXPECT_NEAR(menu.slidePosition, hero == 1 ? 640.0f : -160.0f, 0.01f);
        advanceCharacterSlide(menu, 100.0f / 3.0f);
        EXPECT_NEAR(menu.slidePosition, hero == 1 ? 480.0f : -80.0f, 0.01f);
    }
}

TEST(FrontEndCharacterSlide, LettersAreTypedFortyASecondAndOnlyThoseThatAreNotBlanksOrLineFeedsCount)
{
    // "Tobias Harrowell" and the line feed after it: 17 bytes.
    MenuState menu;
    // A value below 0 means that the typing has not begun; the next advance puts the panel at its
    // start and types from the first character.
    menu.typedCharacters = -1.0f;
    // 100 ms type four characters. "Tobi" gives 4 letters and "as H" 3, as the blank does not
    // count. The full second has time for 40 characters but finds "arrowell" and the line feed, so
    // 8 letters. After that nothing is left to type.
    const std::pair<float, std::int32_t> frames[] = {{100.0f, 4}, {100.0f, 3}, {1000.0f, 8}, {1000.0f, 0}};
    for (const auto& [dt, letters] : frames)
        EXPECT_EQ(advanceCharacterSlide(menu, dt), letters) << dt;
    EXPECT_EQ(menu.typedCharacters, 17.0f);

    // A description of its own, a blank line and blanks in it.
    menu.selectScreen.texts = {"MIREVA VANTELLE\n\n a b"};
    menu.hero = 1;
    menu.typedCharacters = -1.0f;
    // The name's 15 characters and its feed, the feed of the empty line, the four of " a b" and a
    // closing feed make 22. Less three feeds and three blanks, 16 letters remain.
    EXPECT_EQ(advanceCharacterSlide(menu, 10000.0f), 16);
    EXPECT_EQ(menu.typedCharacters, 22.0f);
    // A new hero starts again.
    menu.typedCharacters = -1.0f;
    advanceCharacterSlide(menu, 0.0f);
    EXPECT_EQ(menu.slidePosition, 960.0f);
}

// The credits.

TEST(FrontEndCredits, TheCreditsEndWhenTheTopOfTheirLastLineReachesTheTopOfTheScreen)
{
    struct Case {
        const char* what;
        void (*setUp)(MenuState&);
        float scroll;
        float dt;
        bool want;
        float wantScroll;
    };
    const auto threeLines = [](MenuState& m) { m.menuScreen.texts[32] = "a\nb\nc"; };
    const std::vector<Case> cases = {
        {"one pixel per 21 ms", threeLines, 480.0f, 21.0f, true, 479.0f},
        {"the last line one pixel below the top", threeLines, -30.0f, 21.0f, true, -31.0f},
        {"the last line at the top", threeLines, -31.0f, 21.0f, false, -32.0f},
        {"a carriage return and line feed end two lines", [](MenuState& m) { m.menuScreen.texts[32] = "a\r\n"; },
         -15.0f, 21.0f, false, -16.0f},
        {"without the font lines are 16 high",
         [](MenuState& m) {
             m.menuScreen.texts[32] = "a\nb\nc";
             m.menuScreen.fonts.clear();
         },
         -30.0f, 21.0f, true, -31.0f},
        {"32 texts: the scroll reaches 0", [](MenuState& m) { m.menuScreen.texts.resize(32); }, 1.0f, 21.0f, false,
         0.0f},
        {"32 texts: above 0", [](MenuState& m) { m.menuScreen.texts.resize(32); }, 2.0f, 21.0f, true, 1.0f},
        {"an empty text", [](MenuState& m) { m.menuScreen.texts[32].clear(); }, 1.0f, 21.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        MenuState menu = kitFrontEnd();
        c.setUp(menu);
        menu.creditsScroll = c.scroll;
        EXPECT_EQ(advanceCredits(menu, c.dt), c.want) << c.what;
        // The scroll has moved on even in the call that reports the end.
        EXPECT_EQ(menu.creditsScroll, c.wantScroll) << c.what;
    }
}

TEST(FrontEndCredits, TheLinesFadeWithTheirDistanceFromTheMiddleAndEmptyOnesAreSkipped)
{
    MenuState menu = kitFrontEnd();
    menu.screenType = ScreenType::Credits;
    // A carriage return ends a line just as a line feed does, so there are four lines. The empty
    // second one draws nothing but keeps its 16 pixels, which puts the third at 120.7 + 32 =
    // 152.7.
    menu.menuScreen.texts[32] = "one\n\nthree\rfour";
    menu.creditsScroll = 120.7f;
    const std::vector<OverlayQuad> quads = buildFrontEndDrawList(menu, 0.0f);
    const ScreenFont& font = courier(menu);
    std::vector<OverlayQuad> want;
    OverlayQuad background;
    background.width = 640;
    background.height = 480;
    background.colour = kBlack;
    want.push_back(background);
    // e = 1 - |y - 240| / 240 at y 120.7, 152.7 and 168.7, each line drawn at the whole pixel.
    for (const auto& [text, y, alpha] :
         {std::tuple{"one", 120.7f, 128u}, std::tuple{"three", 152.7f, 162u}, std::tuple{"four", 168.7f, 179u}}) {
        // The fade uses the exact place and the glyphs the whole pixel below it: "one" at 120.7
        // has 1 - 119.3 / 240 = 0.503, so alpha 128, and is drawn at 120.
        const auto run = textRun(menu, font, text, 320.0f - textWidth(font, text) / 2.0f, std::floor(y), white(alpha));
        want.insert(want.end(), run.begin(), run.end());
    }
    ASSERT_EQ(quads.size(), want.size());
    EXPECT_TRUE(std::equal(quads.begin(), quads.end(), want.begin(), sameQuad));

    // Lines below the screen are not drawn, nor lines at its very top or bottom.
    menu.creditsScroll = 470.0f;
    // The first line at 470 is still on the screen with its three letters; the other two lines
    // with words are at 502 and 518.
    EXPECT_EQ(buildFrontEndDrawList(menu, 0.0f).size(), 1u + 3u);
    menu.creditsScroll = 480.0f;
    EXPECT_EQ(buildFrontEndDrawList(menu, 0.0f).size(), 1u);
}

// Drawing.

TEST(FrontEndDrawing, WithoutFontsOrPicturesEveryScreenIsBlack)
{
    // Goes through the screen types by number. The state has no fonts, no atlas and no texts, and
    // every screen has to do without them and still cover what was drawn before.
    for (std::int32_t type = 0; type <= 12; ++type) {
        MenuState menu;
        menu.screenType = static_cast<ScreenType>(type);
        menu.rebuildItems(0);
        advanceMenuAnimation(menu, 0.0f);
        const std::vector<OverlayQuad> quads = buildFrontEndDrawList(menu, 1.0f);
        ASSERT_EQ(quads.size(), 1u) << type;
        EXPECT_EQ(quads[0].colour, kBlack);
        EXPECT_EQ(quads[0].textured, 0);
        EXPECT_EQ(quads[0].width, 640.0f);
        EXPECT_EQ(quads[0].height, 480.0f);
    }
}

TEST(FrontEndDrawing, TheScreensWithoutAPictureOfTheirOwnShowOnlyTheBlackBackground)
{
    for (const ScreenType type : {ScreenType::Inventory, ScreenType::Book, ScreenType::InGameMenu, ScreenType::Playing}) {
        MenuState menu = kitFrontEnd();
        menu.screenType = type;
        const auto quads = buildFrontEndDrawList(menu, 1.0f);
        ASSERT_EQ(quads.size(), 1u) << static_cast<int>(type);
        // Here the background does not go under the mesh, unlike that of the main menu.
        EXPECT_EQ(quads[0].underSprites, 0) << static_cast<int>(type);
    }
}

TEST(FrontEndDrawing, TheSettledMainMenuShowsTheDrumCentredOnNewGame)
{
    const MenuState menu = settledOn(ScreenType::MainMenu, MenuItem::NewGame);
    const std::vector<OverlayQuad> quads = buildFrontEndDrawList(menu, 0.0f);
    ASSERT_GE(quads.size(), 3u);
    // The background and the glow under the mesh, the logo over it.
    EXPECT_EQ(quads[0].colour, kBlack);
    EXPECT_EQ(quads[0].underSprites, 1);
    auto glow = pictureRun(menu, "SPRITE_GLOW", 130, 10, 380, 250, white(76)); // 255 x 0.3 at t 0
    glow[0].underSprites = 1;
    // The index is compared, not just the presence, because the glow has to lie between the
    // background and the logo.
    EXPECT_EQ(findRun(quads, glow), 1);
    EXPECT_EQ(findRun(quads, pictureRun(menu, "LOGO_FRONT", 141, 30, 358, 226, white(255))), 2);

    // Quit's dimmed copy a line above, Load below, Options two lines below at alpha 0; the rest
    // lie beyond two lines and are not drawn.
    const ScreenFont& font = oldbook(menu);
    // Starts with the three quads found above and grows by those of each label, so that the sizes
    // compared at the end leave no room for anything else.
    std::size_t glyphs = 3;
    std::ptrdiff_t previous = 2;
    // The alpha is 180 times the square of 1 - distance / 60, the distance taken from 336: 180 for
    // the selected label, 45 one line away and 0 two lines away. The copy of Quit has half of 45,
    // cut to 22. Labels are centred on 320: "Quit" is 4 x 8 = 32 wide and starts at 304.
    for (const auto& [text, x, y, alpha] :
         {std::tuple{"Quit", 304.0f, 306.0f, 22u}, std::tuple{"menu text 1", 275.0f, 336.0f, 180u},
          std::tuple{"menu text 2", 275.0f, 366.0f, 45u}, std::tuple{"menu text 3", 275.0f, 396.0f, 0u}}) {
        const auto run = textRun(menu, font, text, x, y, white(alpha));
        const std::ptrdiff_t at = findRun(quads, run);
        // The labels are drawn from top to bottom, so each has to be found behind the one before.
        EXPECT_GT(at, previous) << text;
        previous = at;
        glyphs += run.size();
    }
    EXPECT_EQ(quads.size(), glyphs);
    // 426 is the slot of Credits, three lines below the selected label and the first one left out.
    EXPECT_TRUE(std::none_of(quads.begin(), quads.end(), [](const OverlayQuad& q) { return q.y >= 426.0f; }));
}

TEST(FrontEndDrawing, TheGlowBehindTheSelectedLabelLightsEachLetterButTheBlanks)
{
    MenuState menu = settledOn(ScreenType::MainMenu, MenuItem::NewGame);
    advanceMenuAnimation(menu, 300.0f);
    ASSERT_EQ(menu.glow, 64);
    const std::vector<OverlayQuad> quads = buildFrontEndDrawList(menu, 0.0f);
    const AtlasEntry glow = *menu.findAtlasEntry("SPRITE_GLOW");
    ASSERT_EQ(glow.width, 30);
    ASSERT_EQ(glow.height, 30);
    // "menu text 1" from x 275: letters 8 wide, blanks 9; each glow centred on its letter, at
    // 336 + 2 + 15 - 15; 64 x (180 / 255) / 256 of full white.
    std::vector<OverlayQuad> want;
    // "menu" starts at 275 and takes 4 x 8 pixels; after the blank of 9, "text" starts at 307 + 9
    // = 316, and "1" at 348 + 9 = 357. Half a letter is added and half of the glow's 30 pixels
    // taken off to centre it.
    for (const float pen : {275.0f, 283.0f, 291.0f, 299.0f, 316.0f, 324.0f, 332.0f, 340.0f, 357.0f})
        addEntryQuad(want, glow, menu.atlasWidth, menu.atlasHeight, pen + 4.0f - 15.0f, 338.0f, 30.0f, 30.0f, white(45));
    // The glows of the whole label come first and its letters after them, so that no letter is
    // covered by its neighbour's light.
    const auto label = textRun(menu, oldbook(menu), "menu text 1", 275.0f, 336.0f, white(180));
    want.insert(want.end(), label.begin(), label.end());
    EXPECT_GE(findRun(quads, want), 0);

    // Without the glow's entry the label stands alone.
    menu.atlasEntries.erase(std::remove_if(menu.atlasEntries.begin(), menu.atlasEntries.end(),
                                           [](const AtlasEntry& e) { return e.name == "SPRITE_GLOW"; }),
                            menu.atlasEntries.end());
    const auto bare = buildFrontEndDrawList(menu, 0.0f);
    // Ten quads fewer: nine behind the letters and the large glow behind the logo, which uses the
    // same entry.
    EXPECT_EQ(bare.size(), quads.size() - 10);
}

TEST(FrontEndDrawing, TheTitleGlowPulsesWithTime)
{
    const MenuState menu = settledOn(ScreenType::Options, MenuItem::EffectsVolume);
    for (const float t : {0.0f, 0.5f, 1.0f, 2.5f}) {
        const auto quads = buildFrontEndDrawList(menu, t);
        // The alpha swings between 0.18 and 0.42 of 255. It is 76 at the start; at 0.5 s it is 255
        // x (0.841 x 0.12 + 0.3), cut to 102; at 2.5 s, close to its lowest, it is 47.
        const std::uint32_t alpha = static_cast<std::uint32_t>(std::floor(255.0f * (std::sin(2.0f * t) * 0.12f + 0.3f)));
        ASSERT_GE(quads.size(), 2u);
        EXPECT_EQ(quads[1].colour, white(alpha)) << t;
        EXPECT_EQ(quads[1].underSprites, 1);
    }
}

TEST(FrontEndDrawing, TheSliderLightsTheBarsUpToItsValue)
{
    struct Case {
        std::int32_t value;
        int lit; // bars 0..lit - 1 lit
    };
    // One bar more than value / 8 in whole numbers is lit: 119 / 8 = 14 lights 15, 120 / 8 = 15
    // lights all 16, and 0 still lights bar 0. That bar has no height and cannot be seen, but its
    // quad is in the list.
    const Case cases[] = {{127, 16}, {7, 1}, {0, 1}, {16, 3}, {120, 16}, {119, 15}};
    for (const Case& c : cases) {
        MenuState menu = kitFrontEnd();
        menu.screenType = ScreenType::VolumeSlider;
        menu.sliderItem = MenuItem::MusicVolume;
        menu.sliderValue = c.value;
        const auto quads = buildFrontEndDrawList(menu, 0.0f);
        ASSERT_GE(quads.size(), 16u);
        std::vector<OverlayQuad> bars;
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t channel = i < c.lit ? 180 : 8;
            // Bar i is i pixels high and its foot stays at 384, so the bars rise to the right.
            addMenuAtlasQuad(bars, menu, "WHITE", 240.0f + 10.0f * static_cast<float>(i), 384.0f - static_cast<float>(i),
                             8.0f, static_cast<float>(i), colourWord(255, channel, channel, channel));
        }
        // The bars are drawn last, so their run has to begin 16 quads before the end of the list.
        EXPECT_EQ(findRun(quads, bars), static_cast<std::ptrdiff_t>(quads.size() - 16)) << c.value;
        // The label of the volume, highlighted by the pulse (255 / 256 of 180).
        const auto label =
            textRun(menu, oldbook(menu), "menu text 7", 275.0f, 336.0f, colourWord(255, 179, 179, 179));
        EXPECT_GE(findRun(quads, label), 0) << c.value;
    }
}

TEST(FrontEndDrawing, TheControllerSetupListsTheActionsTheirKeysAndRestoreDefaults)
{
    // Waiting for a key changes just the key text of the chosen row; the rest of the list is the
    // same both times.
    for (const bool waiting : {false, true}) {
        MenuState menu = kitFrontEnd();
        menu.screenType = ScreenType::ControllerSetup;
        menu.controlsRow = 3;
        menu.waitingForKey = waiting;
        // One text short: the last action shows no keys.
        for (int r = 0; r < 11; ++r)
            menu.bindingTexts.push_back("K" + std::to_string(r));
        const auto quads = buildFrontEndDrawList(menu, 0.0f);
        const ScreenFont& big = oldbook(menu);
        const ScreenFont& small = courier(menu);
        const auto menuText = [&](int k) { return GameTexts::menuText(menu.dataFolder, k); };
        constexpr std::uint32_t dim = colourWord(255, 90, 90, 90);
        // The pulse is still at 255, as no time has passed in this state: 180 x 255 / 256 is cut
        // to 179.
        constexpr std::uint32_t lit = colourWord(255, 179, 179, 179);

        std::vector<OverlayQuad> want;
        addMenuTextQuads(want, menu, big, menuText(11), 160, 30, colourWord(255, 127, 127, 127));
        for (int r = 0; r < 12; ++r) {
            const float y = 100.0f + 16.0f * static_cast<float>(r);
            // The action names are every second menu text from 12 to 34; the restore label follows
            // the same count with 36.
            addMenuTextQuads(want, menu, small, menuText(12 + 2 * r), 100, y, dim);
            // Row 11 has no binding text and has to show nothing, not read past the end of the
            // list.
            const std::string keys = r == 3 && waiting ? "???" : r < 11 ? "K" + std::to_string(r) : "";
            // The highlight falls on the keys alone; the action's name stays dim in the chosen row
            // too.
            addMenuTextQuads(want, menu, small, keys, 360, y, r == 3 ? lit : dim);
        }
        // The twelve rows end at 100 + 12 x 16 = 292, and 16 pixels stay free before this label.
        addMenuTextQuads(want, menu, big, menuText(36), 160, 308, dim);
        // The background alone lies under the mesh; no glow and no logo.
        ASSERT_EQ(quads.size(), want.size() + 1) << waiting;
        EXPECT_EQ(quads[0].underSprites, 1);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), quads.begin() + 1, sameQuad)) << waiting;
    }

    // Restore defaults highlighted on its row; without the small font only the black background.
    MenuState menu = kitFrontEnd();
    menu.screenType = ScreenType::ControllerSetup;
    // The actions are rows 0 to 11, so 12 is the restore row.
    menu.controlsRow = 12;
    const auto quads = buildFrontEndDrawList(menu, 0.0f);
    EXPECT_GE(findRun(quads, textRun(menu, oldbook(menu), GameTexts::menuText(menu.dataFolder, 36), 160, 308,
                                     colourWord(255, 179, 179, 179))),
              0);
    menu.menuScreen.fonts.erase(std::remove_if(menu.menuScreen.fonts.begin(), menu.menuScreen.fonts.end(),
                                               [](const ScreenFont& f) { return f.name == "BMP_COURIER7"; }),
                                menu.menuScreen.fonts.end());
    // The title and the restore label use the large font, which is still there, but the screen
    // leaves out everything when either part of the table cannot be drawn in the small one.
    EXPECT_EQ(buildFrontEndDrawList(menu, 0.0f).size(), 1u);
}

TEST(FrontEndDrawing, TheLoadListShowsItsCaptionAndLabelsFromTheLeft)
{
    MenuState menu = kitFrontEnd();
    menu.screenType = ScreenType::LoadGame;
    menu.saveLabels = {"Quick", "First", "Second"};
    menu.loadCaption = "Load";
    // The middle save is selected, so both neighbours are one step away and must have the same
    // alpha.
    menu.rebuildItems(MenuItem::SaveSlot + 1);
    advanceMenuAnimation(menu, 0.0f);
    const auto quads = buildFrontEndDrawList(menu, 0.0f);
    const ScreenFont& font = oldbook(menu);
    // Step 27, range 108: one step away (1 - 27 / 108) squared of 180.
    // The caption lies under the mesh with the background.
    std::vector<OverlayQuad> want = textRun(menu, font, "Load", 320.0f - 16.0f, 20, white(255));
    for (OverlayQuad& quad : want)
        quad.underSprites = 1;
    // 1 - 27 / 108 is 0.75, its square 0.5625, and 0.5625 x 180 = 101.25 is cut to 101. This list
    // fades out over four steps, the main menu over two.
    addMenuTextQuads(want, menu, font, "Quick", 80, 173, white(101));
    addMenuTextQuads(want, menu, font, "First", 80, 200, white(180));
    addMenuTextQuads(want, menu, font, "Second", 80, 227, white(101));
    ASSERT_EQ(quads.size(), want.size() + 1);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), quads.begin() + 1, sameQuad));
}

TEST(FrontEndDrawing, TheCharacterChoiceFadesInAndShowsTheChosenHeroOnBothHalvesOnceAccepted)
{
    struct Case {
        const char* what;
        std::int32_t hero;
        float countdown;
        float seconds;
        const char* left;
        const char* right;
        std::uint32_t alpha;
    };
    // A countdown above 0 means that the choice has been made. The chosen hero's own picture stays
    // in its half, the left for hero 1 and the right for hero 0, and the picture whose name ends
    // in 2 fills the other half. The fade follows the seconds passed in: nothing at 0, half of 255
    // cut to 127 at 0.4, and full at 1.
    const Case cases[] = {
        {"the second hero accepted", 1, 100.0f, 1.0f, "BMP_MIREVA", "BMP_MIREVA2", 255},
        {"the first hero accepted", 0, 100.0f, 1.0f, "BMP_HARROWELL2", "BMP_HARROWELL", 255},
        {"half faded in", 1, 100.0f, 0.4f, "BMP_MIREVA", "BMP_MIREVA2", 127},
        {"just entered", 0, 100.0f, 0.0f, "BMP_HARROWELL2", "BMP_HARROWELL", 0},
    };
    for (const Case& c : cases) {
        MenuState menu = kitFrontEnd();
        menu.screenType = ScreenType::CharacterChoice;
        menu.hero = c.hero;
        menu.startCountdown = c.countdown;
        const auto quads = buildFrontEndDrawList(menu, c.seconds);
        std::vector<OverlayQuad> want = pictureRun(menu, c.left, 0, 0, 320, 480, white(c.alpha));
        const auto right = pictureRun(menu, c.right, 320, 0, 320, 480, white(c.alpha));
        want.insert(want.end(), right.begin(), right.end());
        // The background and the two halves are all there is: panel, description and title are
        // gone once the hero is accepted.
        ASSERT_EQ(quads.size(), 3u) << c.what;
        EXPECT_EQ(quads[0].underSprites, 0);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), quads.begin() + 1, sameQuad)) << c.what;
    }
}

TEST(FrontEndDrawing, TheFlashShowsOnlyWhileTheCountdownsCeilingIsFrom113To127)
{
    // The level is 16 for each count of the rounded-up countdown above 112: 120.2 counts as 121
    // and gives 9 x 16 = 144, and 127 gives 15 x 16 = 240. 127.5 counts as 128 and is too early,
    // 112.5 counts as 113 and still shows, and 112 is over.
    const std::pair<float, int> cases[] = {{128.0f, -1}, {127.5f, -1}, {127.0f, 240}, {120.2f, 144},
                                           {113.0f, 16}, {112.5f, 16},  {112.0f, -1},  {0.0f, -1}};
    for (const auto& [countdown, level] : cases) {
        MenuState menu = kitFrontEnd();
        menu.screenType = ScreenType::CharacterChoice;
        menu.startCountdown = countdown;
        const auto quads = buildFrontEndDrawList(menu, 1.0f);
        if (level < 0) {
            EXPECT_EQ(quads.size(), 3u) << countdown;
            continue;
        }
        ASSERT_EQ(quads.size(), 4u) << countdown;
        const OverlayQuad& flash = quads[3];
        const auto v = static_cast<std::uint32_t>(level);
        EXPECT_EQ(flash.colour, colourWord(255, v, v, v)) << countdown;
        // The flash is added to the picture below it, so it fades by its grey level while its
        // alpha stays at 255.
        EXPECT_EQ(flash.additive, 1);
        EXPECT_EQ(flash.textured, 0);
        EXPECT_EQ(flash.x, 0.0f);
        EXPECT_EQ(flash.y, 0.0f);
        EXPECT_EQ(flash.width, 640.0f);
        EXPECT_EQ(flash.height, 480.0f);
    }
}

TEST(FrontEndDrawing, TheChoosingPanelDarkensTheOtherHalfAndTypesTheDescription)
{
    struct Case {
        const char* what;
        std::int32_t hero;
        float slide;
        std::uint32_t panelAlpha;
    };
    // The panel darkens as it nears its place, which is 0 for hero 0 and 320 for hero 1: alpha 0
    // at 100 pixels away, 40 at 5 and 200 when it has arrived.
    const Case cases[] = {
        {"the first hero, in place", 0, 0.0f, 200},
        {"the first hero, 5 pixels away", 0, 5.0f, 40},
        {"the first hero, far away", 0, -100.0f, 0},
        {"the second hero, in place", 1, 320.0f, 200},
    };
    for (const Case& c : cases) {
        MenuState menu = kitFrontEnd();
        menu.screenType = ScreenType::CharacterChoice;
        menu.hero = c.hero;
        menu.slidePosition = c.slide;
        // The count is cut to 7, so the blank after the first name is the last character shown.
        menu.typedCharacters = 7.9f;
        const auto quads = buildFrontEndDrawList(menu, 1.0f);
        const ScreenFont& font = courier(menu);
        constexpr std::uint32_t grey = colourWord(255, 180, 180, 180);
        // As long as the choice is open, both halves show these two pictures, whichever hero is
        // chosen at the moment.
        std::vector<OverlayQuad> want = pictureRun(menu, "BMP_MIREVA", 0, 0, 320, 480, white(255));
        // The list follows the drawing order. The panel is 321 wide, one pixel more than the half
        // it covers. The description travels with it, 10 pixels in from its left edge, while the
        // title below stays centred on the screen.
        for (const auto& run : {pictureRun(menu, "BMP_HARROWELL", 320, 0, 320, 480, white(255)),
                                pictureRun(menu, "WHITE", c.slide, 0, 321, 480, colourWord(c.panelAlpha, 0, 0, 0)),
                                textRun(menu, font, c.hero == 1 ? "Mireva " : "Tobias ", c.slide + 10.0f, 100, grey),
                                textRun(menu, font, "select text 2", titleX(font), 400, grey)})
            want.insert(want.end(), run.begin(), run.end());
        ASSERT_EQ(quads.size(), want.size() + 1) << c.what;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), quads.begin() + 1, sameQuad)) << c.what;
    }
}

TEST(FrontEndDrawing, TheDescriptionIsTypedLineByLineEachLineFeedCountingAsALetter)
{
    MenuState menu = kitFrontEnd();
    menu.screenType = ScreenType::CharacterChoice;
    menu.selectScreen.texts[0] = "TOBIAS HARROWELL\nline two\n\nlast";
    const ScreenFont& font = courier(menu);
    constexpr std::uint32_t grey = colourWord(255, 180, 180, 180);
    struct Case {
        float typed;
        std::vector<std::pair<std::string, float>> lines;
    };
    // The name has 16 letters and its feed is the 17th, so the second line has not begun at 17.
    // 20.5 is cut to 20 and leaves 20 - 17 = 3 letters, "lin". "line two" ends at 25, its feed is
    // the 26th and that of the empty line the 27th. 100 is past the end and shows the whole text.
    const std::vector<Case> cases = {
        {0.0f, {}},
        {-1.0f, {}},
        {16.0f, {{"TOBIAS HARROWELL", 100}}},
        {17.0f, {{"TOBIAS HARROWELL", 100}}},
        {20.5f, {{"TOBIAS HARROWELL", 100}, {"lin", 116}}},
        {27.0f, {{"TOBIAS HARROWELL", 100}, {"line two", 116}, {"", 132}}},
        {100.0f, {{"TOBIAS HARROWELL", 100}, {"line two", 116}, {"", 132}, {"last", 148}}},
    };
    for (const Case& c : cases) {
        menu.typedCharacters = c.typed;
        const auto quads = buildFrontEndDrawList(menu, 1.0f);
        std::vector<OverlayQuad> want;
        for (const auto& [text, y] : c.lines)
            addMenuTextQuads(want, menu, font, text, 10, y, grey);
        // The title does not wait for the typing; it is there from the start.
        addMenuTextQuads(want, menu, font, "select text 2", titleX(font), 400, grey);
        // The background, the two halves and the panel come first.
        ASSERT_EQ(quads.size(), want.size() + 4) << c.typed;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), quads.begin() + 4, sameQuad)) << c.typed;
    }
}

TEST(FrontEndDrawing, TheChoiceTitleFallsBackToEnglish)
{
    MenuState menu = kitFrontEnd();
    menu.screenType = ScreenType::CharacterChoice;
    // Texts 0 and 1 remain, and the title would be text 2.
    menu.selectScreen.texts.resize(2);
    menu.typedCharacters = 0.0f;
    const auto quads = buildFrontEndDrawList(menu, 1.0f);
    const ScreenFont& font = courier(menu);
    const std::string title = "Choose a character";
    EXPECT_GE(findRun(quads, textRun(menu, font, title, 320.0f - textWidth(font, title) / 2.0f, 400,
                                     colourWord(255, 180, 180, 180))),
              0);
}

TEST(FrontEndDrawing, TheFrameKeepsItsStorageAndGivesTheSameList)
{
    MenuState menu = settledOn(ScreenType::Options, MenuItem::EffectsVolume);
    advanceMenuAnimation(menu, 300.0f);
    FrontEndFrame frame;
    buildFrontEndDrawList(frame, menu, 0.25f);
    // This form returns a new list, the other fills a kept frame; both must give the same quads
    // for the same state and time.
    const auto once = buildFrontEndDrawList(menu, 0.25f);
    ASSERT_EQ(frame.quads.size(), once.size());
    EXPECT_TRUE(std::equal(once.begin(), once.end(), frame.quads.begin(), sameQuad));
    // The address is compared after the second build: a list of the same length has to reuse its
    // memory.
    const OverlayQuad* storage = frame.quads.data();
    buildFrontEndDrawList(frame, menu, 0.25f);
    EXPECT_EQ(frame.quads.data(), storage);
    EXPECT_EQ(frame.quads.size(), once.size());
}

// What lies under the pointer.

TEST(FrontEndHitTest, TheControllerSetupsRowsAndTheRestoreRow)
{
    // A lower limit belongs to its row and an upper one does not: y 116 is already row 1, and x
    // 600 is outside. Between the last row's end at 292 and the restore row at 308 nothing is hit.
    MenuState menu = kitFrontEnd();
    menu.screenType = ScreenType::ControllerSetup;
    // Rows of 16 from y 100, x 100..599; restore defaults 30 high from 308, x 160..599.
    const std::tuple<float, float, std::int32_t> cases[] = {
        {100, 100, 0},    {599.5f, 115.9f, 0}, {300, 116, 1},  {300, 291.9f, 11}, {99.9f, 100, -1},
        {600, 100, -1},   {300, 99.9f, -1},    {300, 292, -1}, {300, 307.9f, -1}, {160, 308, 12},
        {599, 337.9f, 12}, {159.9f, 308, -1},  {300, 338, -1}, {600, 320, -1},
    };
    for (const auto& [x, y, want] : cases)
        EXPECT_EQ(hitTestMenu(menu, x, y), want) << x << "," << y;
}

TEST(FrontEndHitTest, ListLabelsAreHitByTheirDrawnPlaceAndWidthWithinOneAndAHalfLines)
{
    // A label is hit within its width and 10 pixels on both sides, when its top is at most 45
    // pixels from the middle place at 336. Load at 366 is 30 away and is hit; Options at 396 is 60
    // away and is not. The copy of Quit at 306 is near enough but, being a dimmed copy, cannot be
    // picked.
    const MenuState menu = settledOn(ScreenType::MainMenu, MenuItem::NewGame);
    // "menu text 1" and "menu text 2" are 90 wide from x 275: hit from 265 to 375.
    const std::tuple<const char*, float, float, std::int32_t> cases[] = {
        {"new game", 320, 340, MenuItem::NewGame},
        {"its left margin", 265, 336, MenuItem::NewGame},
        {"its right margin", 375, 365.9f, MenuItem::NewGame},
        {"left of it", 264.9f, 336, -1},
        {"right of it", 375.1f, 336, -1},
        {"load, a line down", 320, 366, MenuItem::LoadSavedGame},
        {"the dimmed quit above", 320, 310, -1},
        {"options, two lines down", 320, 400, -1},
        {"credits", 320, 430, -1},
        {"above everything", 320, 100, -1},
    };
    for (const auto& [what, x, y, want] : cases)
        EXPECT_EQ(hitTestMenu(menu, x, y), want) << what;

    // The load list: labels from x 80, lines of 27 around 200.
    MenuState load = kitFrontEnd();
    load.screenType = ScreenType::LoadGame;
    load.saveLabels = {"Quick", "First", "Second", "Third"};
    load.rebuildItems(MenuItem::SaveSlot);
    advanceMenuAnimation(load, 0.0f);
    // The margin is 10 pixels here too, 80 - 10 = 70. One and a half lines of 27 are 40.5, so the
    // save at 227 can be hit and the one at 254 cannot.
    EXPECT_EQ(hitTestMenu(load, 70, 200), MenuItem::SaveSlot);
    EXPECT_EQ(hitTestMenu(load, 69.9f, 200), -1);
    EXPECT_EQ(hitTestMenu(load, 100, 227), MenuItem::SaveSlot + 1);
    EXPECT_EQ(hitTestMenu(load, 100, 254), -1); // two steps down: beyond 1.5 lines
}

TEST(FrontEndHitTest, TheHeroIsTheOneWhosePictureIsThereAndNothingElseIsHitWithoutBothFonts)
{
    MenuState menu;
    menu.screenType = ScreenType::CharacterChoice;
    // The left half gives hero 1 and the right half hero 0, with the border at 320. This state has
    // no fonts, as the answer depends on the place alone.
    EXPECT_EQ(hitTestMenu(menu, 0, 0), 1);
    EXPECT_EQ(hitTestMenu(menu, 319.9f, 479), 1);
    EXPECT_EQ(hitTestMenu(menu, 320, 0), 0);

    for (const char* missing : {"BMP_OLDBOOK", "BMP_COURIER7"}) {
        MenuState list = settledOn(ScreenType::MainMenu, MenuItem::NewGame);
        std::erase_if(list.menuScreen.fonts, [missing](const ScreenFont& f) { return f.name == missing; });
        // With both fonts this point is on New Game, and the one below is in the first row of the
        // controller setup. Losing either font is enough to make both screens give -1.
        EXPECT_EQ(hitTestMenu(list, 320, 340), -1) << missing;
        list.screenType = ScreenType::ControllerSetup;
        EXPECT_EQ(hitTestMenu(list, 120, 110), -1) << missing;
    }
    // On these screens the pointer picks nothing, not even at a point that is on a label in the
    // main menu.
    for (const ScreenType type : {ScreenType::VolumeSlider, ScreenType::Credits, ScreenType::InGameMenu,
                                  ScreenType::Inventory, ScreenType::Book}) {
        MenuState other = kitFrontEnd();
        other.screenType = type;
        EXPECT_EQ(hitTestMenu(other, 320, 340), -1) << static_cast<int>(type);
    }
}

} // namespace
} // namespace duskward
