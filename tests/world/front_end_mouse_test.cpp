// The mouse on the front end's screens over a `Viewer` with the kit's front end: for each row a
// screen, a selection, the pointer and buttons as the frame before left them and as this frame
// samples them, and what follows (the screen, the selection, the bank sounds, the result, the
// activity time).
#include "level_folder_fixture.h"

#include "common/paths.h"
#include "kit/front_end_writer.h"
#include "screens/menu_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

// The viewer reads its time from here through testClock. The fixture sets 5000 while startAt puts
// the last input at 1000, so a row can tell recorded activity (5000) from none (1000).
std::uint64_t g_clock = 0;
// Reads the global at the moment of the call, so a test that changes g_clock changes the viewer's
// time without installing a new clock.
std::uint64_t testClock()
{
    return g_clock;
}

using Sound = std::pair<std::string, std::int32_t>;
using Sounds = std::vector<Sound>;
// The bank names as the sound hook receives them. In the rows below kMenu goes with 2 for a
// changed selection and 3 for an accept; kSelect goes with 1 for a changed hero and 2 then 3 for
// an accept.
const std::string kMenu = "menu\\menu2.";
const std::string kSelect = "menu\\select2.";

// The desktop pointer where the frame before left it.
constexpr float kRestX = 1000.0f;
// Movement is judged on these desktop coordinates and hits on the picture coordinates, so a
// pointer can rest here while lying over any point of the picture.
constexpr float kRestY = 1000.0f;

// The pointer over a point of the picture, not moved since the frame before.
MenuPointer restingAt(float x, float y)
{
    MenuPointer pointer;
    pointer.inPicture = true;
    // The rows give points on a 640 by 480 picture, while the pointer carries fractions of it:
    // 320, 310 becomes 0.5 and about 0.646.
    pointer.pictureX = x / 640.0f;
    pointer.pictureY = y / 480.0f;
    pointer.globalX = kRestX;
    pointer.globalY = kRestY;
    return pointer;
}

// Moved there by more than 8 pixels.
MenuPointer movedTo(float x, float y)
{
    MenuPointer pointer = restingAt(x, y);
    // Shifts the desktop position alone, so the pointer has travelled 100 pixels and still hits
    // the same point of the picture.
    pointer.globalX += 100.0f;
    return pointer;
}

// The left button pressed there, the pointer resting.
MenuPointer clickAt(float x, float y)
{
    MenuPointer pointer = restingAt(x, y);
    // Because the pointer has not moved, a selection that changes in a click row comes from the
    // click and not from hovering.
    pointer.left = true;
    return pointer;
}

MenuPointer rightClick()
{
    MenuPointer pointer = restingAt(320.0f, 240.0f);
    pointer.right = true;
    return pointer;
}

// One case of a table. The rows fill the fields by position, so a new field belongs at the end
// with a default, or the existing rows shift; an empty {} holds the place of a field a row does
// not need.
struct Row {
    const char* what;
    ScreenType screen;
    std::int32_t select; // the item selected before
    MenuPointer pointer;
    ScreenType wantScreen;
    std::int32_t wantSelected; // the selected id after (-1 none)
    // The exact sounds in order; an empty list asserts silence.
    Sounds sounds;
    // Runs after startAt, so it can override what startAt resets, such as the held buttons.
    std::function<void(Viewer&)> setUp = {};
    std::function<void(const Viewer&)> check = {};
    // What handleMenuMouse must return; false is the answer that ends the program.
    bool result = true;
};

// Loads the front end once per test and puts a saved copy of it back before each row, so rows do
// not depend on one another.
class FrontEndMouse : public leveltest::LevelFolder {
protected:
    FrontEndMouse()
    {
        // The kit's files have to be written before loadFrontEnd can read them, and the copy in
        // loaded has to be taken before a test changes the menu.
        kit::writeFrontEnd(game);
        viewer.frontEndLoaded = loadFrontEnd(viewer.dataFolder, viewer.menu);
        loaded = viewer.menu;
        viewer.clock = testClock;
        g_clock = 5000;
        // Records the requested sounds instead of judging them, so runRows can compare both their
        // order and their number.
        viewer.bankSoundHook = [this](const std::string& bank, std::int32_t index) { sounds.push_back({bank, index}); };
    }

    // A fresh run on the screen with the item selected, its drum settled; the pointer resting at
    // kRestX, kRestY with both buttons up.
    void startAt(ScreenType screen, std::int32_t select)
    {
        // The order matters: the assignment replaces the whole menu, and rebuildItems is given
        // only an item id, so the screen has to be set between the two.
        viewer.menu = loaded;
        viewer.menu.screenType = screen;
        viewer.menu.rebuildItems(select);
        // The pointer heights in the rows count on this settled state: the selected label is hit
        // at y 340, the one above it at 310 and the one below at 370.
        advanceMenuAnimation(viewer.menu, 0.0f);
        viewer.settings = Settings{};
        // The bindings exist twice, in the settings and as the viewer's live copy, and both have
        // to start from the defaults.
        viewer.keyBindings = viewer.settings.keyBindings;
        viewer.inputEdges = InputEdges{};
        // The same point restingAt uses, so its pointer shows no movement and movedTo's shows 100
        // pixels.
        viewer.inputEdges.mouseX = kRestX;
        viewer.inputEdges.mouseY = kRestY;
        viewer.inputEdges.lastInputTime = 1000;
        sounds.clear();
        // A file written by an earlier row would satisfy a later check for its existence. Removing
        // a file that is not there is no error.
        std::filesystem::remove(settingsFile());
    }

    static std::filesystem::path settingsFile() { return std::filesystem::path(getUserDataFolder()) / "settings.ini"; }

    // Feeds one frame of mouse input per row and compares the outcome. The checks are EXPECTs, so
    // a failing row does not stop the ones after it, and the trace names the row that failed.
    void runRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            startAt(row.screen, row.select);
            // An empty std::function tests false, and calling it would throw, so rows may leave
            // the hooks out.
            if (row.setUp)
                row.setUp(viewer);
            EXPECT_EQ(viewer.handleMenuMouse(row.pointer), row.result);
            EXPECT_EQ(viewer.menu.screenType, row.wantScreen);
            // Screens without a selectable item give -1 here.
            EXPECT_EQ(viewer.menu.selectedItemId(), row.wantSelected);
            EXPECT_EQ(sounds, row.sounds);
            if (row.check)
                row.check(viewer);
        }
    }

    // The menu as loaded, kept unchanged as the source for startAt.
    MenuState loaded;
    Sounds sounds;
};

// The lines of the list lie 30 apart around the selected one at y 340. With Load Saved Game
// selected, 310 is New Game; with New Game selected, 310 is the dimmed copy of Quit that wraps
// round, and it cannot be hit. At 400, two lines down, there is no hit either.
TEST_F(FrontEndMouse, HoveringALabelSelectsItOnlyAfterAMoveAndAClickAcceptsIt)
{
    const ScreenType main = ScreenType::MainMenu;
    // Still the time from startAt: a resting pointer does not count as activity.
    const auto idle = [](const Viewer& v) { EXPECT_EQ(v.inputEdges.lastInputTime, 1000u); };
    // A click needs a fresh press: with mouseButtonHeld set beforehand the same click does
    // nothing. On another label it gives the selection sound 2 and then the accept sound 3, on the
    // selected label just 3. Confirm Quit gives 2 alone, and the result turns false while the
    // screen stays.
    runRows({
        {"hovering New Game a line up selects it", main, MenuItem::LoadSavedGame, movedTo(320, 310), main, MenuItem::NewGame,
         {{kMenu, 2}}, {},
         [](const Viewer& v) {
             // The move counts as activity, and the pointer is remembered.
             EXPECT_EQ(v.inputEdges.lastInputTime, 5000u);
             // The remembered position becomes 1100, the point from which the next frame measures.
             EXPECT_EQ(v.inputEdges.mouseX, kRestX + 100.0f);
         }},
        {"hovering the selected label makes no sound", main, MenuItem::NewGame, movedTo(320, 340), main,
         MenuItem::NewGame, {}},
        {"hovering the dimmed copy of Quit does nothing", main, MenuItem::NewGame, movedTo(320, 310), main,
         MenuItem::NewGame, {}},
        {"hovering Options two lines down does nothing", main, MenuItem::NewGame, movedTo(320, 400), main,
         MenuItem::NewGame, {}},
        {"a resting pointer over a label does nothing", main, MenuItem::LoadSavedGame, restingAt(320, 310), main,
         MenuItem::LoadSavedGame, {}, {}, idle},
        {"a move of 8 pixels is no move", main, MenuItem::LoadSavedGame,
         [] {
             MenuPointer p = restingAt(320, 310);
             // Exactly 8 is still no move; the distance has to be greater.
             p.globalX += 8.0f;
             return p;
         }(),
         main, MenuItem::LoadSavedGame, {}, {},
         [](const Viewer& v) {
             EXPECT_EQ(v.inputEdges.lastInputTime, 1000u);
             // The old position stays remembered too, so a slow drift adds up over frames instead
             // of being lost 8 pixels at a time.
             EXPECT_EQ(v.inputEdges.mouseX, kRestX);
         }},
        {"a move of 6 across and 6 down is more than 8 pixels", main, MenuItem::LoadSavedGame,
         [] {
             MenuPointer p = restingAt(320, 310);
             // Neither axis alone passes 8, but the straight distance is the root of 72, about
             // 8.49, so the two axes have to be judged together.
             p.globalX += 6.0f;
             p.globalY += 6.0f;
             return p;
         }(),
         main, MenuItem::NewGame, {{kMenu, 2}}, {},
         [](const Viewer& v) { EXPECT_EQ(v.inputEdges.lastInputTime, 5000u); }},
        {"a move outside the picture does not select", main, MenuItem::LoadSavedGame,
         [] {
             MenuPointer p = movedTo(320, 310);
             // The picture coordinates still name New Game, so it is this flag alone that prevents
             // the selection. The time still becomes 5000, as a move out there counts as activity.
             p.inPicture = false;
             return p;
         }(),
         main, MenuItem::LoadSavedGame, {}, {},
         [](const Viewer& v) { EXPECT_EQ(v.inputEdges.lastInputTime, 5000u); }},
        {"a click on a label selects and accepts it", main, MenuItem::NewGame, clickAt(320, 370), ScreenType::LoadGame,
         -1, {{kMenu, 2}, {kMenu, 3}}},
        {"a click on the selected label accepts it", main, MenuItem::Options, clickAt(320, 340), ScreenType::Options,
         MenuItem::EffectsVolume, {{kMenu, 3}}},
        {"a button held since before is no click", main, MenuItem::NewGame, clickAt(320, 370), main,
         MenuItem::NewGame, {}, [](Viewer& v) { v.inputEdges.mouseButtonHeld = true; }},
        {"a click away from the labels does nothing", main, MenuItem::NewGame, clickAt(50, 50), main,
         MenuItem::NewGame, {}},
        {"a click outside the picture does nothing", main, MenuItem::NewGame,
         [] {
             MenuPointer p = clickAt(320, 340);
             // The coordinates lie on the selected label, which a click would otherwise accept.
             p.inPicture = false;
             return p;
         }(),
         main, MenuItem::NewGame, {}},
        {"the button's release is remembered", main, MenuItem::NewGame, restingAt(320, 340), main, MenuItem::NewGame,
         {}, [](Viewer& v) { v.inputEdges.mouseButtonHeld = true; },
         [](const Viewer& v) { EXPECT_FALSE(v.inputEdges.mouseButtonHeld); }},
        {"a click on Confirm Quit ends the program", ScreenType::QuitConfirm, MenuItem::ContinuePlaying,
         clickAt(320, 310), ScreenType::QuitConfirm, MenuItem::ConfirmQuit, {{kMenu, 2}}, {}, {}, false},
        {"the right button does nothing on a list", main, MenuItem::NewGame, rightClick(), main, MenuItem::NewGame, {}},
    });
}

// The actions are rows 0 to 11, hit from y 100 on in steps of 16, so 100 + 16 * 4 + 2 = 166 is row
// 4. Restore defaults is row 12 and is hit at y 310. Taking a row makes no sound.
TEST_F(FrontEndMouse, TheControllerSetupTakesRowsAndTheRightButtonAsAKey)
{
    const ScreenType setup = ScreenType::ControllerSetup;
    // Builds a setUp for a screen that waits for the key of the given row. The row is captured by
    // value because the returned lambda outlives this call.
    const auto waitingOn = [](std::int32_t row) {
        return [row](Viewer& v) {
            v.menu.controlsRow = row;
            v.menu.waitingForKey = true;
        };
    };
    const auto isAt = [](std::int32_t row, bool waiting) {
        return [row, waiting](const Viewer& v) {
            EXPECT_EQ(v.menu.controlsRow, row);
            EXPECT_EQ(v.menu.waitingForKey, waiting);
        };
    };
    runRows({
        {"hovering a row takes it", setup, 0, movedTo(120, 100 + 16 * 4 + 2), setup, -1, {}, {}, isAt(4, false)},
        {"hovering restore defaults takes its row", setup, 0, movedTo(200, 310), setup, -1, {}, {}, isAt(12, false)},
        {"a click on an action waits for its key", setup, 0, clickAt(120, 100 + 16 * 3), setup, -1, {}, {},
         isAt(3, true)},
        {"a click on restore defaults restores them", setup, 0, clickAt(200, 310), setup, -1, {},
         [](Viewer& v) {
             // Both copies leave the default here, so the check can show that the click restores
             // the settings and the live bindings alike.
             v.settings.keyBindings[KeyAction::Use] = {46, -1};
             v.keyBindings[KeyAction::Use] = {46, -1};
         },
         [](const Viewer& v) {
             EXPECT_EQ(v.menu.controlsRow, 12);
             EXPECT_EQ(v.settings.keyBindings, Settings{}.keyBindings);
             EXPECT_EQ(v.keyBindings, Settings{}.keyBindings);
         }},
        {"the right button while waiting binds as 257", setup, 0, rightClick(), setup, -1, {{kMenu, 3}}, waitingOn(0),
         [](const Viewer& v) {
             EXPECT_FALSE(v.menu.waitingForKey);
             // The new key becomes the primary one and the old primary, 200, moves to second
             // place; the former second key is dropped.
             EXPECT_EQ(v.settings.keyBindings[KeyAction::Forward], (KeyBinding{kKeyRightMouse, 200}));
             // The press is remembered as held, so the next frame does not take it as a new one.
             EXPECT_TRUE(v.inputEdges.rightButtonHeld);
         }},
        {"the right button held since before binds nothing", setup, 0, rightClick(), setup, -1, {},
         [](Viewer& v) {
             v.menu.waitingForKey = true;
             // Marks the button as down in the frame before. The wait goes on, and the row stays
             // at the loaded menu's 0.
             v.inputEdges.rightButtonHeld = true;
         },
         isAt(0, true)},
        {"while waiting a hover and a click do nothing", setup, 0,
         [] {
             // Moved and pressed over row 5 at once, yet row 2 keeps waiting: neither part may
             // change the row during the wait.
             MenuPointer p = clickAt(120, 100 + 16 * 5);
             p.globalX += 100.0f;
             return p;
         }(),
         setup, -1, {}, waitingOn(2), isAt(2, true)},
        {"the right button without waiting does nothing", setup, 0, rightClick(), setup, -1, {}, {}, isAt(0, false)},
        {"a click away from the rows does nothing", setup, 0, clickAt(620, 120), setup, -1, {}, {}, isAt(0, false)},
    });
}

TEST_F(FrontEndMouse, AClickAnywhereAcceptsTheSliderAndTheCredits)
{
    // The slider and the credits take a click without looking at its position. Accepting the
    // slider returns to the options with sliderItem selected; the second row sets none and comes
    // back on the loaded menu's Effects Volume.
    runRows({
        {"a click on the slider accepts it", ScreenType::VolumeSlider, 0, clickAt(10, 10), ScreenType::Options,
         MenuItem::MusicVolume, {}, [](Viewer& v) { v.menu.sliderItem = MenuItem::MusicVolume; },
         [](const Viewer&) { EXPECT_TRUE(std::filesystem::exists(settingsFile())); }},
        {"even outside the picture", ScreenType::VolumeSlider, 0,
         [] {
             MenuPointer p = clickAt(10, 10);
             p.inPicture = false;
             return p;
         }(),
         ScreenType::Options, MenuItem::EffectsVolume, {}},
        {"hovering the slider does nothing", ScreenType::VolumeSlider, 0, movedTo(320, 340), ScreenType::VolumeSlider,
         -1, {}},
        {"a click on the credits leaves them", ScreenType::Credits, 0, clickAt(320, 240), ScreenType::MainMenu,
         MenuItem::Credits, {}},
        {"the in-game menu takes no clicks", ScreenType::InGameMenu, 0, clickAt(320, 240), ScreenType::InGameMenu, -1,
         {}},
    });
}

// The halves of the picture stand for the heroes: x 100 is hero 1 and x 500 is hero 0. Changing
// the hero sets typedCharacters to -1, while hovering the hero already chosen leaves it alone.
TEST_F(FrontEndMouse, TheCharacterChoiceTakesTheHeroUnderThePointer)
{
    const ScreenType choice = ScreenType::CharacterChoice;
    const auto heroIs = [](std::int32_t hero, float typed) {
        return [hero, typed](const Viewer& v) {
            EXPECT_EQ(v.menu.hero, hero);
            EXPECT_EQ(v.menu.typedCharacters, typed);
        };
    };
    // A value in the middle of the typing, so a restart (-1) and no change (5) can be told apart.
    const auto typing = [](Viewer& v) { v.menu.typedCharacters = 5.0f; };
    runRows({
        {"hovering the left half chooses the second hero", choice, 0, movedTo(100, 200), choice, -1,
         {{kSelect, 1}}, typing, heroIs(1, -1.0f)},
        {"hovering the right half chooses the first", choice, 0, movedTo(500, 200), choice, -1, {{kSelect, 1}},
         [](Viewer& v) {
             // The loaded menu has hero 0, so hovering the right half is a change only after this.
             v.menu.hero = 1;
             v.menu.typedCharacters = 5.0f;
         },
         heroIs(0, -1.0f)},
        {"hovering the chosen hero keeps the typing", choice, 0, movedTo(500, 200), choice, -1, {}, typing,
         heroIs(0, 5.0f)},
        {"a click chooses and accepts", choice, 0, clickAt(100, 200), choice, -1,
         {{kSelect, 1}, {kSelect, 2}, {kSelect, 3}}, typing,
         [](const Viewer& v) {
             EXPECT_EQ(v.menu.hero, 1);
             // Accepting starts the countdown and leaves the screen as it is.
             EXPECT_EQ(v.menu.startCountdown, kStartCountdown);
         }},
        {"during the start fade nothing changes", choice, 0, clickAt(100, 200), choice, -1, {},
         [](Viewer& v) {
             // A running countdown blocks the mouse: the click on hero 1 neither changes the hero
             // nor sets the countdown back to kStartCountdown.
             v.menu.startCountdown = 50.0f;
             v.menu.typedCharacters = 5.0f;
         },
         [](const Viewer& v) {
             EXPECT_EQ(v.menu.hero, 0);
             EXPECT_EQ(v.menu.startCountdown, 50.0f);
         }},
    });
}

// The point is the one where New Game is otherwise hit with Load Saved Game selected, so the
// missing fonts alone make the click miss. The call still returns true and the program goes on.
TEST_F(FrontEndMouse, WithoutTheTitleFontsTheMouseHitsNothing)
{
    startAt(ScreenType::MainMenu, MenuItem::LoadSavedGame);
    // Has to follow startAt, which puts the loaded fonts back.
    viewer.menu.menuScreen.fonts.clear();
    EXPECT_TRUE(viewer.handleMenuMouse(clickAt(320, 310)));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::LoadSavedGame);
    EXPECT_TRUE(sounds.empty());
}

} // namespace
} // namespace duskward
