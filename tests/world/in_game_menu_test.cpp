// The in-game menu's keys over a `Viewer` with a kit front end: for each row a page, a selected
// row and one input, and what follows (the page it goes to and its caption, the row, the sounds of
// "menu\ingame2.", the volumes, the wait for a key, the screen); the keys ignored while the panel
// slides, and a game whose executable lacks the control texts.
#include "level_folder_fixture.h"

#include "app/settings.h"
#include "common/paths.h"
#include "kit/front_end_writer.h"
#include "screens/menu_resources.h"
#include "screens/ui_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

// The time that viewer.clock reports. It stands still unless a test sets it, and the fixture puts
// it back to 5000 for each test, so no result here depends on the real time.
std::uint64_t g_clock = 0;
std::uint64_t testClock()
{
    return g_clock;
}

using Sound = std::pair<std::string, std::int32_t>;
using Sounds = std::vector<Sound>;
// The sound hook's bank name is compared with this as a whole string, so the dot at the end is
// part of the name.
const std::string kBank = "menu\\ingame2.";

constexpr std::int32_t kKeyC = 46; // bound to nothing by default
constexpr std::int32_t kKeyJ = 36; // bound to nothing by default

// The fields stand in the order of the arguments of handleInGameMenuKey, and the rows below fill
// them by position, so a new or moved field shifts the meaning of each braced input. A key of -1
// means that no key was pressed: {} is a frame without input, and {kKeyJ} is a bare key with no
// menu direction.
struct Input {
    std::int32_t key = -1;
    bool accept = false;
    bool back = false;
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
};
// These carry a flag but no key code. A row that needs both, such as Escape's key with Back,
// writes out its own {1, false, true}.
constexpr Input kAccept{-1, true};
constexpr Input kBack{-1, false, true};
constexpr Input kUp{-1, false, false, true};
constexpr Input kDown{-1, false, false, false, true};
constexpr Input kLeft{-1, false, false, false, false, true};
constexpr Input kRight{-1, false, false, false, false, false, true};

// One case for runRows. The last three fields have defaults, so a plain case ends after its
// sounds. A case with a check must also write the screen and an empty {} for setUp, because the
// fields are filled by position.
struct Row {
    const char* what;
    InGameMenuPage page;
    std::int32_t row;
    Input input;
    // Compared with targetPage and not with page: a press only asks for the new page, and runRows
    // never advances the slide that would bring it in.
    InGameMenuPage wantTarget;
    // A change of page leaves the row number as it was at this moment. Accept on row 13 of the
    // controls wants the options with row 13, although the options have only six rows.
    std::int32_t wantRow;
    // The complete list in the order played. An empty list therefore demands silence, and one
    // sound too many fails the case.
    Sounds sounds;
    ScreenType wantScreen = ScreenType::InGameMenu;
    // Runs after openAt has reset everything and before the press, so what it changes is what the
    // press sees.
    std::function<void(Viewer&)> setUp = {};
    std::function<void(const Viewer&)> check = {};
};

// Holds a pristine copy of the loaded menu and replays it before each case, so that cases in one
// table cannot influence each other through the page, row, settings, sounds or settings file.
class InGameMenu : public leveltest::LevelFolder {
protected:
    InGameMenu()
    {
        // The kit's files must be in the folder before loadFrontEnd reads them on the next line.
        kit::writeFrontEnd(game);
        viewer.frontEndLoaded = loadFrontEnd(viewer.dataFolder, viewer.menu);
        // Kept untouched from here on: openAt copies it back into the viewer, and caption() takes
        // the expected texts from it and not from the menu under test.
        loaded = viewer.menu;
        viewer.clock = testClock;
        g_clock = 5000;
        viewer.bankSoundHook = [this](const std::string& bank, std::int32_t index) { sounds.push_back({bank, index}); };
        // Text 0 is the caption of the controls page and texts 1 to 13 are its rows 0 to 12, the
        // last being restore defaults. The back row follows as row 13, so the page has as many
        // rows as there are texts.
        for (int i = 0; i < 14; ++i)
            controlTexts.push_back("control " + std::to_string(i));
    }

    // The menu open on the page with the row selected, the settings the defaults.
    void openAt(InGameMenuPage page, std::int32_t row)
    {
        viewer.menu = loaded;
        viewer.menu.screenType = ScreenType::InGameMenu;
        // Must come before the fields below are set, since the reset puts the panel back to the
        // narrow start of its slide, where keys are ignored.
        resetInGameMenu(viewer.menu);
        viewer.menu.inGameMenu.page = page;
        // Equal to page, so no change of page is pending. While the two differ, keys are ignored.
        viewer.menu.inGameMenu.targetPage = page;
        viewer.menu.inGameMenu.row = row;
        // Fully open, so the first press counts without any slide steps.
        viewer.menu.inGameMenu.panelWidth = kInGamePanelOpen;
        // Copied at each opening, so a test can change controlTexts between two calls of runRows.
        viewer.gameMessages = controlTexts;
        viewer.settings = Settings{};
        // The viewer keeps a second set of bindings beside the one in the settings. Both start
        // equal here, and a rebind has to change both.
        viewer.keyBindings = viewer.settings.keyBindings;
        sounds.clear();
        // With the file gone, its presence after a press proves that this press wrote it. Removing
        // a file that does not exist is no error.
        std::filesystem::remove(settingsFile());
    }

    bool press(const Input& in)
    {
        return viewer.handleInGameMenuKey(in.key, in.accept, in.back, in.up, in.down, in.left, in.right);
    }

    static std::filesystem::path settingsFile() { return std::filesystem::path(getUserDataFolder()) / "settings.ini"; }

    std::string caption(std::int32_t n) const { return std::string(inGameMenuText(loaded, n)); }

    void runRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            // Names the case in each failure message, which would otherwise show only the shared
            // lines below.
            SCOPED_TRACE(row.what);
            openAt(row.page, row.row);
            // Calling an empty std::function throws, so cases without a setUp or check are skipped
            // here and below.
            if (row.setUp)
                row.setUp(viewer);
            // True is expected even for input that changes nothing, such as a key without a
            // meaning or Left on a back row.
            EXPECT_TRUE(press(row.input));
            EXPECT_EQ(viewer.menu.inGameMenu.targetPage, row.wantTarget);
            EXPECT_EQ(viewer.menu.inGameMenu.row, row.wantRow);
            EXPECT_EQ(sounds, row.sounds);
            EXPECT_EQ(viewer.menu.screenType, row.wantScreen);
            if (row.check)
                row.check(viewer);
        }
    }

    MenuState loaded;
    Sounds sounds;
    std::vector<std::string> controlTexts;
};

TEST_F(InGameMenu, KeysDuringTheFirstFourSlideStepsDoNothing)
{
    openAt(InGameMenuPage::Root, 0);
    // openAt leaves the panel fully open, so a second reset is needed to start from the beginning
    // of the slide.
    resetInGameMenu(viewer.menu);
    for (int step = 1; step <= 4; ++step) {
        // Before the step the panel is narrower than 512: nothing is taken.
        for (const Input& in : {kDown, kAccept, kBack}) {
            EXPECT_TRUE(press(in));
            EXPECT_EQ(viewer.menu.inGameMenu.row, 0) << step;
            EXPECT_EQ(viewer.menu.inGameMenu.targetPage, InGameMenuPage::Root) << step;
            EXPECT_EQ(viewer.menu.screenType, ScreenType::InGameMenu) << step;
        }
        // Advances by exactly one step after the keys were tried. In the fourth pass only three
        // steps have been made, so the panel is still too narrow there and is ready once the loop
        // ends.
        advanceInGameMenuSlide(viewer.menu, kInGameSlideStepMs);
    }
    EXPECT_TRUE(sounds.empty());
    // After the fourth step the panel is 512 wide and keys count.
    EXPECT_EQ(viewer.menu.inGameMenu.panelWidth, kInGamePanelReady);
    EXPECT_TRUE(press(kDown));
    EXPECT_TRUE(press(kAccept));
    EXPECT_EQ(viewer.menu.inGameMenu.targetPage, InGameMenuPage::QuitConfirm);
    // The quit page is on its way: keys wait until it shows.
    EXPECT_TRUE(press(kBack));
    EXPECT_EQ(viewer.menu.inGameMenu.targetPage, InGameMenuPage::QuitConfirm);
    // Down and Accept made these two sounds. The ignored Back added none.
    EXPECT_EQ(sounds, (Sounds{{kBank, 3}, {kBank, 0}}));
}

TEST_F(InGameMenu, TheRootPage)
{
    // The three rows are resume, quit and options, and the selection wraps: up from 0 gives 2, and
    // down from 2 gives 0.
    runRows({
        {"up on row 0 selects row 2", InGameMenuPage::Root, 0, kUp, InGameMenuPage::Root, 2, {{kBank, 3}}},
        {"down wraps", InGameMenuPage::Root, 2, kDown, InGameMenuPage::Root, 0, {{kBank, 3}}},
        {"up and down together go down", InGameMenuPage::Root, 0, {-1, false, false, true, true},
         InGameMenuPage::Root, 1, {{kBank, 3}}},
        {"a key that means nothing", InGameMenuPage::Root, 1, {kKeyC}, InGameMenuPage::Root, 1, {}},
        {"accept on resume", InGameMenuPage::Root, 0, kAccept, InGameMenuPage::Root, 0, {{kBank, 0}},
         ScreenType::Playing},
        {"back resumes", InGameMenuPage::Root, 1, kBack, InGameMenuPage::Root, 1, {{kBank, 4}}, ScreenType::Playing},
        {"accept on quit", InGameMenuPage::Root, 1, kAccept, InGameMenuPage::QuitConfirm, 1, {{kBank, 0}},
         ScreenType::InGameMenu, {},
         [this](const Viewer& v) { EXPECT_EQ(v.menu.inGameMenu.caption, caption(19)); }},
        {"accept on options", InGameMenuPage::Root, 2, kAccept, InGameMenuPage::Options, 2, {{kBank, 0}},
         ScreenType::InGameMenu, {},
         [this](const Viewer& v) { EXPECT_EQ(v.menu.inGameMenu.caption, caption(21)); }},
    });
}

TEST_F(InGameMenu, TheQuitPage)
{
    runRows({
        {"no goes back to the root", InGameMenuPage::QuitConfirm, 0, kAccept, InGameMenuPage::Root, 0, {{kBank, 0}},
         ScreenType::InGameMenu, {},
         [this](const Viewer& v) { EXPECT_EQ(v.menu.inGameMenu.caption, caption(5)); }},
        {"back goes back to the root", InGameMenuPage::QuitConfirm, 1, kBack, InGameMenuPage::Root, 1, {{kBank, 4}}},
        {"yes leaves the game for the main menu", InGameMenuPage::QuitConfirm, 1, kAccept,
         InGameMenuPage::QuitConfirm, 1, {{kBank, 0}}, ScreenType::MainMenu,
         [](Viewer& v) { v.menu.gameRunning = true; },
         [](const Viewer& v) {
             // The setUp made this true, so false shows that the press ended the game.
             EXPECT_FALSE(v.menu.gameRunning);
             EXPECT_EQ(v.menu.selectedItemId(), MenuItem::NewGame);
         }},
    });
}

TEST_F(InGameMenu, TheVolumesMoveBy16WithinTheirRange)
{
    // Builds a setUp. The inner lambda captures by value because it runs later, when these
    // parameters no longer exist.
    const auto volumes = [](std::int32_t effects, std::int32_t music, std::int32_t dialogue) {
        return [=](Viewer& v) {
            v.settings.effectsVolume = effects;
            v.settings.musicVolume = music;
            v.settings.dialogueVolume = dialogue;
        };
    };
    // Builds the matching check. The last argument says whether the press should have saved the
    // settings; a press that changes no volume must leave no file.
    const auto want = [this](std::int32_t effects, std::int32_t music, std::int32_t dialogue, bool written) {
        return [=](const Viewer& v) {
            EXPECT_EQ(v.settings.effectsVolume, effects);
            EXPECT_EQ(v.settings.musicVolume, music);
            EXPECT_EQ(v.settings.dialogueVolume, dialogue);
            EXPECT_EQ(std::filesystem::exists(settingsFile()), written);
            if (written)
                EXPECT_EQ(readSettings().effectsVolume, effects);
        };
    };
    // Rows 0, 1 and 2 are effects, music and dialogue. A step that passes a limit is cut to it and
    // still counts as a change: 120 + 16 = 136 becomes 127, and 10 - 16 = -6 becomes 0, each with
    // sound 3 and a save. Only a press already at the limit gives sound 2 and no save.
    runRows({
        {"120 and right gives 127", InGameMenuPage::Options, 0, kRight, InGameMenuPage::Options, 0, {{kBank, 3}},
         ScreenType::InGameMenu, volumes(120, 50, 50), want(127, 50, 50, true)},
        {"127 and right changes nothing", InGameMenuPage::Options, 0, kRight, InGameMenuPage::Options, 0,
         {{kBank, 2}}, ScreenType::InGameMenu, volumes(127, 50, 50), want(127, 50, 50, false)},
        {"10 and left gives 0", InGameMenuPage::Options, 1, kLeft, InGameMenuPage::Options, 1, {{kBank, 3}},
         ScreenType::InGameMenu, volumes(50, 10, 50), want(50, 0, 50, true)},
        {"0 and left changes nothing", InGameMenuPage::Options, 2, kLeft, InGameMenuPage::Options, 2, {{kBank, 2}},
         ScreenType::InGameMenu, volumes(50, 50, 0), want(50, 50, 0, false)},
        {"the dialogue row", InGameMenuPage::Options, 2, kRight, InGameMenuPage::Options, 2, {{kBank, 3}},
         ScreenType::InGameMenu, volumes(50, 50, 50), want(50, 50, 66, true)},
        {"left on the controls row does nothing", InGameMenuPage::Options, 3, kLeft, InGameMenuPage::Options, 3, {},
         ScreenType::InGameMenu, volumes(50, 50, 50), want(50, 50, 50, false)},
    });
}

TEST_F(InGameMenu, TheOptionsPagesRows)
{
    // Accept on this page's back row plays sound 0 like its other rows, while the back rows of the
    // controls and video pages play sound 4, as the Back input does.
    runRows({
        {"the controls", InGameMenuPage::Options, 3, kAccept, InGameMenuPage::Controls, 3, {{kBank, 0}},
         ScreenType::InGameMenu, {},
         [this](const Viewer& v) { EXPECT_EQ(v.menu.inGameMenu.caption, controlTexts[0]); }},
        {"the video options", InGameMenuPage::Options, 4, kAccept, InGameMenuPage::Video, 4, {{kBank, 0}},
         ScreenType::InGameMenu, {},
         [](const Viewer& v) { EXPECT_EQ(v.menu.inGameMenu.caption, upperCaseLatin1(uiText(0, 1))); }},
        {"back", InGameMenuPage::Options, 5, kAccept, InGameMenuPage::Root, 5, {{kBank, 0}}},
        {"accept on a volume", InGameMenuPage::Options, 1, kAccept, InGameMenuPage::Options, 1, {{kBank, 0}}},
        {"back leaves for the root", InGameMenuPage::Options, 1, kBack, InGameMenuPage::Root, 1, {{kBank, 4}},
         ScreenType::InGameMenu, {},
         [this](const Viewer& v) { EXPECT_EQ(v.menu.inGameMenu.caption, caption(5)); }},
        {"up on row 0 of six", InGameMenuPage::Options, 0, kUp, InGameMenuPage::Options, 5, {{kBank, 3}}},
    });
}

TEST_F(InGameMenu, TheControlsRebindAndRestore)
{
    // While the menu waits, a key is bound with sound 1 and Back refuses with sound 2. Back wins
    // when both arrive in one press, so Escape's own key is never bound that way.
    runRows({
        {"accept on an action waits for a key", InGameMenuPage::Controls, 4, kAccept, InGameMenuPage::Controls, 4,
         {{kBank, 0}}, ScreenType::InGameMenu, {},
         [](const Viewer& v) { EXPECT_TRUE(v.menu.inGameMenu.waitingForKey); }},
        {"a key while waiting is bound", InGameMenuPage::Controls, 4, {kKeyJ}, InGameMenuPage::Controls, 4,
         {{kBank, 1}}, ScreenType::InGameMenu, [](Viewer& v) { v.menu.inGameMenu.waitingForKey = true; },
         [](const Viewer& v) {
             EXPECT_FALSE(v.menu.inGameMenu.waitingForKey);
             EXPECT_EQ(v.settings.keyBindings[KeyAction::Use].primary, kKeyJ);
             // The viewer's own set has to follow at once, not just the settings.
             EXPECT_EQ(v.keyBindings[KeyAction::Use].primary, kKeyJ);
         }},
        {"back while waiting only stops the waiting", InGameMenuPage::Controls, 4, kBack, InGameMenuPage::Controls, 4,
         {{kBank, 2}}, ScreenType::InGameMenu, [](Viewer& v) { v.menu.inGameMenu.waitingForKey = true; },
         [](const Viewer& v) {
             EXPECT_FALSE(v.menu.inGameMenu.waitingForKey);
             EXPECT_EQ(v.settings.keyBindings, Settings{}.keyBindings);
         }},
        {"Escape's key and Back together refuse", InGameMenuPage::Controls, 4, {1, false, true},
         InGameMenuPage::Controls, 4, {{kBank, 2}}, ScreenType::InGameMenu,
         [](Viewer& v) { v.menu.inGameMenu.waitingForKey = true; },
         [](const Viewer& v) { EXPECT_EQ(v.settings.keyBindings, Settings{}.keyBindings); }},
        {"no key keeps waiting", InGameMenuPage::Controls, 4, {}, InGameMenuPage::Controls, 4, {},
         ScreenType::InGameMenu, [](Viewer& v) { v.menu.inGameMenu.waitingForKey = true; },
         [](const Viewer& v) { EXPECT_TRUE(v.menu.inGameMenu.waitingForKey); }},
        {"restore defaults", InGameMenuPage::Controls, 12, kAccept, InGameMenuPage::Controls, 12, {{kBank, 1}},
         ScreenType::InGameMenu, [](Viewer& v) { v.settings.keyBindings[KeyAction::Use].primary = 36; },
         [](const Viewer& v) { EXPECT_EQ(v.settings.keyBindings, Settings{}.keyBindings); }},
        {"the back row", InGameMenuPage::Controls, 13, kAccept, InGameMenuPage::Options, 13, {{kBank, 4}},
         ScreenType::InGameMenu, {},
         [this](const Viewer& v) { EXPECT_EQ(v.menu.inGameMenu.caption, caption(21)); }},
        {"back", InGameMenuPage::Controls, 2, kBack, InGameMenuPage::Options, 2, {{kBank, 4}}},
        {"up on row 0 of fourteen", InGameMenuPage::Controls, 0, kUp, InGameMenuPage::Controls, 13, {{kBank, 3}}},
    });
}

TEST_F(InGameMenu, WithoutTheControlTextsTheControlsHaveOnlyTheirBackRow)
{
    // Takes effect through openAt, which hands the empty list to the viewer for each case below.
    controlTexts.clear();
    runRows({
        {"the options' row reads CONTROLLER SETUP", InGameMenuPage::Options, 3, kAccept, InGameMenuPage::Controls, 3,
         {{kBank, 0}}, ScreenType::InGameMenu, {},
         [](const Viewer& v) {
             // This label stands in for the caption text that is absent; the controls page itself
             // then shows an empty caption.
             EXPECT_EQ(inGameMenuRows(v.menu, v.gameMessages)[3], "CONTROLLER SETUP");
             EXPECT_EQ(v.menu.inGameMenu.caption, "");
         }},
        {"down stays on the one row", InGameMenuPage::Controls, 0, kDown, InGameMenuPage::Controls, 0, {{kBank, 3}}},
        {"accept on it goes back instead of waiting", InGameMenuPage::Controls, 0, kAccept, InGameMenuPage::Options, 0,
         {{kBank, 4}}, ScreenType::InGameMenu, {},
         [](const Viewer& v) { EXPECT_FALSE(v.menu.inGameMenu.waitingForKey); }},
    });
    // With the caption and three actions: row 3 is back, not restore defaults.
    controlTexts = {"caption", "one", "two", "three"};
    // Four texts make four rows: the actions 0 to 2 and back at row 3. The back row is thus found
    // from the number of texts and is not fixed at 13.
    runRows({
        {"the row after the actions", InGameMenuPage::Controls, 3, kAccept, InGameMenuPage::Options, 3, {{kBank, 4}}},
        {"an action", InGameMenuPage::Controls, 2, kAccept, InGameMenuPage::Controls, 2, {{kBank, 0}}},
    });
}

TEST_F(InGameMenu, TheVideoPageChangesTheOptions)
{
    // Right and Left move the antialiasing from 2 to 4 or to 0. Accept flips the shadows and plays
    // sound 3, the sound of a change, not the 0 heard when Accept opens a page.
    runRows({
        {"right on the antialiasing", InGameMenuPage::Video, 2, kRight, InGameMenuPage::Video, 2, {{kBank, 3}},
         ScreenType::InGameMenu, [](Viewer& v) { v.settings.antialiasing = 2; },
         [](const Viewer& v) { EXPECT_EQ(v.settings.antialiasing, 4); }},
        {"left on the antialiasing", InGameMenuPage::Video, 2, kLeft, InGameMenuPage::Video, 2, {{kBank, 3}},
         ScreenType::InGameMenu, [](Viewer& v) { v.settings.antialiasing = 2; },
         [](const Viewer& v) { EXPECT_EQ(v.settings.antialiasing, 0); }},
        {"accept on the shadows", InGameMenuPage::Video, 3, kAccept, InGameMenuPage::Video, 3, {{kBank, 3}},
         ScreenType::InGameMenu, [](Viewer& v) { v.settings.softShadows = true; },
         [](const Viewer& v) { EXPECT_FALSE(v.settings.softShadows); }},
        {"the back row", InGameMenuPage::Video, 6, kAccept, InGameMenuPage::Options, 6, {{kBank, 4}}},
        {"left on the back row does nothing", InGameMenuPage::Video, 6, kLeft, InGameMenuPage::Video, 6, {}},
        {"back", InGameMenuPage::Video, 1, kBack, InGameMenuPage::Options, 1, {{kBank, 4}}},
    });
}

} // namespace
} // namespace duskward
