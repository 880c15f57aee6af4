// The front end's input rules over a `Viewer` with a kit front end: for each row a screen, a
// selection and one input, and what follows (the screen, the selection, the bank sounds asked for,
// the settings changed and written, the movies queued); the screen changes' atlas and input
// times, the credits and the return to the main menu.
#include "level_folder_fixture.h"

#include "audio/mixer_state.h"
#include "common/paths.h"
#include "kit/front_end_writer.h"
#include "render/renderer_state.h"
#include "screens/menu_resources.h"
#include "world/settings_apply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

// The time the viewer sees. The constructor sets 5000, and tests that check a recorded time choose
// another value first, so an old time cannot pass for the new one.
std::uint64_t g_clock = 0;
std::uint64_t testClock()
{
    return g_clock;
}

// DirectInput codes of the default bindings and a few others.
constexpr std::int32_t kUp = 200;      // Forward
constexpr std::int32_t kDown = 208;    // Back
constexpr std::int32_t kLeft = 203;    // Left
constexpr std::int32_t kRight = 205;   // Right
constexpr std::int32_t kW = 17;        // Forward's other key
constexpr std::int32_t kE = 18;        // Use
// Serves twice: as a key the menu has to ignore, and as a new key to bind, where it cannot be
// mistaken for a default.
constexpr std::int32_t kC = 46;        // bound to nothing
constexpr std::int32_t kEscape = 1;
// Above the 256 key codes of a DirectInput keyboard, so the button can share one number range with
// the keys.
constexpr std::int32_t kRightMouse = 257;
// No key in this frame. The bindings use the same -1 for an empty second key.
constexpr std::int32_t kNone = -1;

using Sound = std::pair<std::string, std::int32_t>;
using Sounds = std::vector<Sound>;
const std::string kMenu = "menu\\menu2.";
const std::string kSelect = "menu\\select2.";

// One frame's input, passed on unchanged to handleMenuKey. The three parts are independent, so a
// row can combine them, such as a key together with back.
struct Input {
    std::int32_t key = kNone;
    bool accept = false;
    bool back = false;
};
constexpr Input key(std::int32_t code)
{
    return {code, false, false};
}
// Accept and back arrive as flags without a key code. The Use key, 18, arrives as a code instead
// and accepts through the bindings.
constexpr Input kAccept{kNone, true, false};
constexpr Input kBack{kNone, false, true};

// One case of a table, filled by position: a new field belongs at the end with a default, or the
// existing rows shift.
struct Row {
    const char* what;
    ScreenType screen;
    // Screens without a list of items pass 0.
    std::int32_t select; // the item selected before the input
    Input input;
    ScreenType wantScreen;
    std::int32_t wantSelected; // the selected id after it (-1 none)
    Sounds sounds;
    // Checked both ways: false asserts that no settings file appeared, true that it exists and
    // reads back equal to the viewer's settings.
    bool settingsWritten = false;
    // Runs after startAt and before the settings are copied for comparison, so its own changes do
    // not count as effects of the input.
    std::function<void(Viewer&)> setUp = {};
    // A row with a check gives up runRows' comparison of the settings before and after, so the
    // check has to cover them itself where they matter.
    std::function<void(const Viewer&)> check = {};
    // False is the answer that ends the program.
    bool result = true;
};

// Keeps the menu as first loaded and starts each row from a copy of it, so a row may leave any
// screen, selection or setting behind.
class FrontEnd : public leveltest::LevelFolder {
protected:
    FrontEnd()
    {
        // Written first, as loadFrontEnd reads these files on the next line.
        kit::writeFrontEnd(game);
        viewer.frontEndLoaded = loadFrontEnd(viewer.dataFolder, viewer.menu);
        loaded = viewer.menu;
        viewer.clock = testClock;
        g_clock = 5000;
        // Collects the requests in order, which lets a row assert silence as well as a sequence.
        viewer.bankSoundHook = [this](const std::string& bank, std::int32_t index) { sounds.push_back({bank, index}); };
    }

    // The viewer as a fresh run on the screen with the item selected.
    void startAt(ScreenType screen, std::int32_t select)
    {
        // Replaces the whole menu, so the screen and the items have to be set after it;
        // rebuildItems takes only an id and relies on the screen set just before.
        viewer.menu = loaded;
        viewer.menu.screenType = screen;
        viewer.menu.rebuildItems(select);
        viewer.settings = Settings{};
        // The menu acts on this live copy of the bindings, which would otherwise keep the keys an
        // earlier row has bound.
        viewer.keyBindings = viewer.settings.keyBindings;
        viewer.movieQueue.clear();
        viewer.movieFollowUp = MovieFollowUp::None;
        sounds.clear();
        // Without this a file from an earlier row would break the rows that expect none. A missing
        // file is no error.
        std::filesystem::remove(settingsFile());
    }

    static std::filesystem::path settingsFile() { return std::filesystem::path(getUserDataFolder()) / "settings.ini"; }

    // Start, setUp, one input, then the comparisons. A failing EXPECT does not stop the table, and
    // the trace tells which row it belongs to.
    void runRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            startAt(row.screen, row.select);
            if (row.setUp)
                row.setUp(viewer);
            // Taken after setUp and before the input, so a difference can only come from the
            // input.
            const Settings before = viewer.settings;
            EXPECT_EQ(viewer.handleMenuKey(row.input.key, row.input.accept, row.input.back), row.result);
            EXPECT_EQ(viewer.menu.screenType, row.wantScreen);
            EXPECT_EQ(viewer.menu.selectedItemId(), row.wantSelected);
            EXPECT_EQ(sounds, row.sounds);
            EXPECT_EQ(std::filesystem::exists(settingsFile()), row.settingsWritten);
            if (row.settingsWritten)
                EXPECT_EQ(readSettings(), viewer.settings);
            // Without a check of its own a row still asserts that the input left the settings
            // alone. This holds for rows that write the file as well, such as leaving the options.
            if (row.check)
                row.check(viewer);
            else
                EXPECT_EQ(viewer.settings, before);
        }
    }

    MenuState loaded;
    Sounds sounds;
};

// The other tests build on this load. When they fail together with this one, the cause is the
// kit's files or their loading and not the input rules.
TEST_F(FrontEnd, TheKitFrontEndLoads)
{
    EXPECT_TRUE(viewer.frontEndLoaded);
    EXPECT_TRUE(loaded.hasAtlas());
}

// The list is a ring: up on New Game reaches Quit and down on Quit reaches New Game. The sounds
// tell the inputs apart: 1 for back, 2 for a move, 3 for an accept. A running game changes both
// back and New Game into resuming it.
TEST_F(FrontEnd, TheMainMenu)
{
    // Resuming through New Game must not queue the movie that a new game starts with.
    const auto noMovies = [](const Viewer& v) { EXPECT_TRUE(v.movieQueue.empty()); };
    runRows({
        {"down", ScreenType::MainMenu, MenuItem::NewGame, key(kDown), ScreenType::MainMenu, MenuItem::LoadSavedGame,
         {{kMenu, 2}}},
        {"up wraps past the dimmed copy", ScreenType::MainMenu, MenuItem::NewGame, key(kUp), ScreenType::MainMenu,
         MenuItem::Quit, {{kMenu, 2}}},
        {"down on Quit wraps to New Game", ScreenType::MainMenu, MenuItem::Quit, key(kDown), ScreenType::MainMenu,
         MenuItem::NewGame, {{kMenu, 2}}},
        {"Forward's other key is up too", ScreenType::MainMenu, MenuItem::Options, key(kW), ScreenType::MainMenu,
         MenuItem::LoadSavedGame, {{kMenu, 2}}},
        {"a key bound to nothing", ScreenType::MainMenu, MenuItem::Options, key(kC), ScreenType::MainMenu,
         MenuItem::Options, {}},
        {"back without a game asks to quit", ScreenType::MainMenu, MenuItem::Credits, kBack, ScreenType::QuitConfirm,
         MenuItem::ContinuePlaying, {{kMenu, 1}}},
        {"back in a game resumes it", ScreenType::MainMenu, MenuItem::Credits, kBack, ScreenType::Playing,
         MenuItem::Credits,
         {{kMenu, 1}}, false, [](Viewer& v) { v.menu.gameRunning = true; }},
        {"New Game queues its movie before the character choice", ScreenType::MainMenu, MenuItem::NewGame, kAccept,
         ScreenType::CharacterChoice, MenuItem::NewGame, {{kMenu, 3}}, false,
         [](Viewer& v) { v.menu.typedCharacters = 12.0f; },
         [](const Viewer& v) {
             // The screen is already the character choice when the movie is queued; the follow-up
             // names that same screen for the time after the movie.
             EXPECT_EQ(v.movieQueue, (std::vector<MovieEntry>{{2, true}}));
             EXPECT_EQ(v.movieFollowUp, MovieFollowUp::CharacterChoice);
             // The setUp left 12 characters typed; entering the screen starts the text again at
             // -1.
             EXPECT_EQ(v.menu.typedCharacters, -1.0f);
         }},
        {"New Game in a game resumes it", ScreenType::MainMenu, MenuItem::NewGame, kAccept, ScreenType::Playing,
         MenuItem::NewGame,
         {{kMenu, 3}}, false, [](Viewer& v) { v.menu.gameRunning = true; }, noMovies},
        {"the Use key accepts", ScreenType::MainMenu, MenuItem::Options, key(kE), ScreenType::Options,
         MenuItem::EffectsVolume, {{kMenu, 3}}},
        {"Load Saved Game without saves", ScreenType::MainMenu, MenuItem::LoadSavedGame, kAccept,
         ScreenType::LoadGame, -1, {{kMenu, 3}}},
        // The credits and the game keep the list they came from.
        {"Credits", ScreenType::MainMenu, MenuItem::Credits, kAccept, ScreenType::Credits, MenuItem::Credits,
         {{kMenu, 3}}},
        {"Quit asks", ScreenType::MainMenu, MenuItem::Quit, kAccept, ScreenType::QuitConfirm,
         MenuItem::ContinuePlaying, {{kMenu, 3}}},
    });
}

// The middle of the list is chosen so the directions differ: up would give New Game, down gives
// Options.
TEST_F(FrontEnd, AKeyBoundBothUpAndDownMovesDown)
{
    startAt(ScreenType::MainMenu, MenuItem::LoadSavedGame);
    // The key is Forward's second one by default, so it now means both directions. The change goes
    // into the live bindings, which handleMenuKey uses, and not into the settings.
    viewer.keyBindings[KeyAction::Back].secondary = kW;
    EXPECT_TRUE(viewer.handleMenuKey(kW, false, false));
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::Options);
}

// With two items on the ring, up and down both lead from Continue Playing to Confirm Quit.
// Accepting is silent here, unlike on the main menu, and both ways back leave Quit selected.
// Confirming shows in the result alone, as screen and selection stay.
TEST_F(FrontEnd, TheQuitConfirmation)
{
    runRows({
        {"confirming ends the program", ScreenType::QuitConfirm, MenuItem::ConfirmQuit, kAccept,
         ScreenType::QuitConfirm, MenuItem::ConfirmQuit, {}, false, {}, {}, false},
        {"continuing", ScreenType::QuitConfirm, MenuItem::ContinuePlaying, kAccept, ScreenType::MainMenu,
         MenuItem::Quit, {}},
        {"back", ScreenType::QuitConfirm, MenuItem::ConfirmQuit, kBack, ScreenType::MainMenu, MenuItem::Quit,
         {{kMenu, 1}}},
        {"up", ScreenType::QuitConfirm, MenuItem::ContinuePlaying, key(kUp), ScreenType::QuitConfirm,
         MenuItem::ConfirmQuit, {{kMenu, 2}}},
        {"down wraps", ScreenType::QuitConfirm, MenuItem::ContinuePlaying, key(kDown), ScreenType::QuitConfirm,
         MenuItem::ConfirmQuit, {{kMenu, 2}}},
    });
}

TEST_F(FrontEnd, TheOptions)
{
    // Leaving by back writes the file even when nothing was changed, and the stereo mode writes at
    // once. Opening the controls, a slider or the video options writes nothing. Down on Video, the
    // last item, wraps to Effects Volume.
    runRows({
        {"back writes the settings", ScreenType::Options, MenuItem::Stereo, kBack, ScreenType::MainMenu,
         MenuItem::Options, {{kMenu, 1}}, true},
        {"down skips nothing real", ScreenType::Options, MenuItem::Video, key(kDown), ScreenType::Options,
         MenuItem::EffectsVolume, {{kMenu, 2}}},
        {"the stereo mode turns to the next", ScreenType::Options, MenuItem::Stereo, kAccept, ScreenType::Options,
         MenuItem::Stereo, {{kMenu, 3}}, true, {},
         [](const Viewer& v) {
             // The default mode is 1 and the cycle runs 0, 1, 2, 0. The new mode has to reach
             // three places: the settings, the menu that shows it and the mixer that plays it.
             EXPECT_EQ(v.settings.stereoMode, 2);
             EXPECT_EQ(v.menu.stereoMode, 2);
             EXPECT_EQ(mixerState().stereoMode, StereoMode::Swapped);
         }},
        {"after the last stereo mode the first", ScreenType::Options, MenuItem::Stereo, kAccept, ScreenType::Options,
         MenuItem::Stereo, {{kMenu, 3}}, true, [](Viewer& v) { v.settings.stereoMode = 2; },
         [](const Viewer& v) { EXPECT_EQ(v.settings.stereoMode, 0); }},
        {"the controls", ScreenType::Options, MenuItem::ControllerConfiguration, kAccept, ScreenType::ControllerSetup,
         -1, {{kMenu, 3}}, false,
         [](Viewer& v) {
             // What an earlier visit might leave behind. Opening the screen has to clear both, or
             // it would take the first key as a binding for row 7.
             v.menu.controlsRow = 7;
             v.menu.waitingForKey = true;
         },
         [](const Viewer& v) {
             EXPECT_EQ(v.menu.controlsRow, 0);
             EXPECT_FALSE(v.menu.waitingForKey);
             // One text for each action; the row that restores the defaults has none.
             ASSERT_EQ(v.menu.bindingTexts.size(), 12u);
             // This row has a check, so runRows does not compare the settings and it is done here.
             EXPECT_EQ(v.settings, Settings{});
         }},
        {"a volume opens the slider with its value", ScreenType::Options, MenuItem::MusicVolume, kAccept,
         ScreenType::VolumeSlider, -1, {{kMenu, 3}}, false, [](Viewer& v) { v.settings.musicVolume = 33; },
         [](const Viewer& v) {
             EXPECT_EQ(v.menu.sliderItem, MenuItem::MusicVolume);
             // The slider takes its value from the settings when it opens; 33 was put there by the
             // setUp.
             EXPECT_EQ(v.menu.sliderValue, 33);
         }},
        {"the video options", ScreenType::Options, MenuItem::Video, kAccept, ScreenType::VideoOptions,
         MenuItem::Display, {{kMenu, 3}}},
    });
}

// A step goes to a multiple of ten or to the end of the range, 0 to 127. It is not a plain
// subtraction of ten: 17 goes to 0 but 18 goes to 10, and those two rows pin the border. At either
// end the step changes nothing and is silent.
TEST_F(FrontEnd, TheVolumeSlider)
{
    // Puts the value in the slider, the settings and the mixer. The mixer's state is global and
    // outlives a row, so without applying it here the rows that change nothing would meet the
    // level of the row before.
    const auto at = [](std::int32_t value) {
        return [value](Viewer& v) {
            v.menu.sliderItem = MenuItem::DialogueVolume;
            v.menu.sliderValue = value;
            v.settings.dialogueVolume = value;
            applyVolumeSettings(v.settings);
        };
    };
    const auto gives = [](std::int32_t value) {
        return [value](const Viewer& v) {
            EXPECT_EQ(v.menu.sliderValue, value);
            EXPECT_EQ(v.settings.dialogueVolume, value);
            // The mixer holds the level as a fraction of 127, so 40 gives about 0.315. The small
            // tolerance covers float rounding.
            EXPECT_NEAR(mixerState().groupLevels[static_cast<std::size_t>(VolumeGroup::Dialogue)], value / 127.0f,
                        1e-6f);
        };
    };
    const ScreenType slider = ScreenType::VolumeSlider;
    // The arrow keys take effect at once but do not write the file; accept and back write it and
    // return to the item the slider belongs to. Accept is silent, back gives its usual sound.
    runRows({
        {"17 and left gives 0", slider, 0, key(kLeft), slider, -1, {{kMenu, 4}}, false, at(17), gives(0)},
        {"18 and left gives 10", slider, 0, key(kLeft), slider, -1, {{kMenu, 4}}, false, at(18), gives(10)},
        {"125 and right gives 127", slider, 0, key(kRight), slider, -1, {{kMenu, 4}}, false, at(125), gives(127)},
        {"127 and right changes nothing", slider, 0, key(kRight), slider, -1, {}, false, at(127), gives(127)},
        {"0 and left changes nothing", slider, 0, key(kLeft), slider, -1, {}, false, at(0), gives(0)},
        {"accept writes and goes back", slider, 0, kAccept, ScreenType::Options, MenuItem::DialogueVolume, {}, true,
         at(40), gives(40)},
        {"back writes and goes back", slider, 0, kBack, ScreenType::Options, MenuItem::DialogueVolume, {{kMenu, 1}},
         true, at(40), gives(40)},
    });
}

// The screen has two modes. Normally the keys walk rows 0 to 12 as a ring, without a sound. While
// waitingForKey is set the next key is bound to the row instead, and accept alone does not end the
// wait.
TEST_F(FrontEnd, TheControllerSetup)
{
    const auto row = [](std::int32_t r, bool waiting) {
        return [r, waiting](Viewer& v) {
            v.menu.controlsRow = r;
            v.menu.waitingForKey = waiting;
        };
    };
    // Also asserts that the settings are still the defaults, because a row with a check gets no
    // comparison from runRows. It therefore does not suit a row that binds a key.
    const auto isAt = [](std::int32_t r, bool waiting) {
        return [r, waiting](const Viewer& v) {
            EXPECT_EQ(v.menu.controlsRow, r);
            EXPECT_EQ(v.menu.waitingForKey, waiting);
            EXPECT_EQ(v.settings, Settings{});
        };
    };
    // For the rows that bind on row 0, Forward. The key has to arrive in the settings, the live
    // bindings and the shown text together.
    const auto forwardIs = [](KeyBinding binding) {
        return [binding](const Viewer& v) {
            EXPECT_FALSE(v.menu.waitingForKey);
            EXPECT_EQ(v.settings.keyBindings[KeyAction::Forward], binding);
            EXPECT_EQ(v.keyBindings, v.settings.keyBindings);
            // An ASSERT, since the next line reads the first element: with a list of the wrong
            // size it leaves the lambda instead of reading past the end.
            ASSERT_EQ(v.menu.bindingTexts.size(), 12u);
            EXPECT_EQ(v.menu.bindingTexts[0], getKeyName(binding.primary) + "," + getKeyName(binding.secondary));
        };
    };
    const ScreenType setup = ScreenType::ControllerSetup;
    // Forward starts with 200 as its first key and 17 as its second. Binding 46 gives 46 and 200:
    // the new key goes first, the old first key moves to second place and 17 drops out. Escape, or
    // a key that comes with back, is refused with sound 4 and ends the wait without writing the
    // file.
    runRows({
        {"up on row 0 goes to row 12", setup, 0, key(kUp), setup, -1, {}, false, row(0, false), isAt(12, false)},
        {"down on row 12 goes to row 0", setup, 0, key(kDown), setup, -1, {}, false, row(12, false), isAt(0, false)},
        {"back", setup, 0, kBack, ScreenType::Options, MenuItem::ControllerConfiguration, {{kMenu, 1}}, false,
         row(3, false), isAt(3, false)},
        {"accept on an action waits for a key", setup, 0, kAccept, setup, -1, {}, false, row(3, false),
         isAt(3, true)},
        {"a key binds while waiting", setup, 0, key(kC), setup, -1, {{kMenu, 3}}, true, row(0, true),
         forwardIs({kC, 200})},
        {"the right mouse button binds as 257", setup, 0, key(kRightMouse), setup, -1, {{kMenu, 3}}, true,
         row(0, true), forwardIs({kRightMouse, 200})},
        {"Escape is refused and ends the wait", setup, 0, key(kEscape), setup, -1, {{kMenu, 4}}, false,
         row(0, true), isAt(0, false)},
        {"a key with back is refused", setup, 0, {kC, false, true}, setup, -1, {{kMenu, 4}}, false, row(0, true),
         isAt(0, false)},
        {"back alone cancels the wait", setup, 0, kBack, setup, -1, {{kMenu, 4}}, false, row(5, true),
         isAt(5, false)},
        {"nothing keeps waiting", setup, 0, Input{}, setup, -1, {}, false, row(5, true), isAt(5, true)},
        {"accept while waiting keeps waiting", setup, 0, kAccept, setup, -1, {}, false, row(5, true), isAt(5, true)},
        {"restoring the defaults", setup, 0, kAccept, setup, -1, {}, true,
         [](Viewer& v) {
             // Row 12 restores the defaults. Use is moved off its default in both copies, so a
             // restore that reached just one of them would fail.
             v.menu.controlsRow = 12;
             v.settings.keyBindings[KeyAction::Use] = {kC, -1};
             v.keyBindings[KeyAction::Use] = {kC, -1};
         },
         [](const Viewer& v) {
             EXPECT_EQ(v.settings.keyBindings, Settings{}.keyBindings);
             EXPECT_EQ(v.keyBindings, Settings{}.keyBindings);
             // The texts are rebuilt along with the bindings, one for each of the twelve actions.
             EXPECT_EQ(v.menu.bindingTexts.size(), 12u);
         }},
    });
}

TEST_F(FrontEnd, TheCreditsTheLoadScreenAndTheCharacterChoice)
{
    // Fills the load list and selects its last label. Labels and names are separate lists and may
    // differ in length, which is how a row selects a slot that has no save name.
    const auto saves = [](std::vector<std::string> labels, std::vector<std::string> names) {
        return [labels, names](Viewer& v) {
            v.menu.saveLabels = labels;
            v.menu.saveNames = names;
            // startAt built the items while the list was empty, so they have to be built again.
            // Two labels select SaveSlot + 1.
            v.menu.rebuildItems(MenuItem::SaveSlot + static_cast<std::int32_t>(labels.size()) - 1);
        };
    };
    // Sets five characters as typed, so the check can tell a kept text (5) from a restarted one
    // (-1).
    const auto hero = [](std::int32_t h, float countdown) {
        return [h, countdown](Viewer& v) {
            v.menu.hero = h;
            v.menu.startCountdown = countdown;
            v.menu.typedCharacters = 5.0f;
        };
    };
    const auto heroIs = [](std::int32_t h, float typed, float countdown) {
        return [h, typed, countdown](const Viewer& v) {
            EXPECT_EQ(v.menu.hero, h);
            EXPECT_EQ(v.menu.typedCharacters, typed);
            EXPECT_EQ(v.menu.startCountdown, countdown);
        };
    };
    const ScreenType choice = ScreenType::CharacterChoice;
    // A countdown below zero means that no start is under way; from zero up the fade is running
    // and input is ignored, so the last row uses exactly 0. Accept starts it at 128 and keeps the
    // typed text. With two labels and one name the selected slot has no save behind it, and accept
    // does nothing, without a sound.
    runRows({
        {"accept leaves the credits", ScreenType::Credits, 0, kAccept, ScreenType::MainMenu, MenuItem::Credits, {}},
        {"back leaves the credits", ScreenType::Credits, 0, kBack, ScreenType::MainMenu, MenuItem::Credits, {}},
        {"an empty load list goes back without a sound", ScreenType::LoadGame, 0, kAccept, ScreenType::MainMenu,
         MenuItem::LoadSavedGame, {}},
        {"back from the load list", ScreenType::LoadGame, 0, kBack, ScreenType::MainMenu, MenuItem::LoadSavedGame,
         {{kMenu, 1}}},
        {"a selection beyond the save names loads nothing", ScreenType::LoadGame, 0, kAccept, ScreenType::LoadGame,
         MenuItem::SaveSlot + 1, {}, false, saves({"quick", "slot 2"}, {"quick"})},
        {"a save that does not load keeps the list", ScreenType::LoadGame, 0, kAccept, ScreenType::LoadGame,
         MenuItem::SaveSlot, {{kMenu, 3}}, false, saves({"slot 3"}, {"save03"}),
         [](const Viewer& v) { EXPECT_FALSE(v.menu.gameRunning); }},
        {"left picks the second hero", choice, 0, key(kLeft), choice, -1, {{kSelect, 1}}, false, hero(0, -1.0f),
         heroIs(1, -1.0f, -1.0f)},
        {"right picks the first hero", choice, 0, key(kRight), choice, -1, {{kSelect, 1}}, false, hero(1, -1.0f),
         heroIs(0, -1.0f, -1.0f)},
        {"the hero shown already", choice, 0, key(kRight), choice, -1, {}, false, hero(0, -1.0f),
         heroIs(0, 5.0f, -1.0f)},
        {"back goes to the main menu", choice, 0, kBack, ScreenType::MainMenu, MenuItem::NewGame, {{kSelect, 0}}},
        {"accept starts the fade", choice, 0, kAccept, choice, -1, {{kSelect, 2}, {kSelect, 3}}, false,
         hero(1, -1.0f), heroIs(1, 5.0f, 128.0f)},
        {"every input is ignored during the fade", choice, 0, key(kLeft), choice, -1, {}, false, hero(0, 40.0f),
         heroIs(0, 5.0f, 40.0f)},
        {"back is ignored during the fade", choice, 0, kBack, choice, -1, {}, false, hero(0, 0.0f),
         heroIs(0, 5.0f, 0.0f)},
    });
}

// An option changes by accept or by the left and right keys, gives the accept sound 3 and is
// written to the file at once. Each row starts from the defaults again, so the frame rate rows
// both step from the same value, one down to 30 and the other up to 120.
TEST_F(FrontEnd, TheVideoOptions)
{
    const ScreenType video = ScreenType::VideoOptions;
    runRows({
        {"back", video, MenuItem::Shadows, kBack, ScreenType::Options, MenuItem::Video, {{kMenu, 1}}},
        {"accept toggles the shadows", video, MenuItem::Shadows, kAccept, video, MenuItem::Shadows, {{kMenu, 3}}, true,
         {}, [](const Viewer& v) {
             // The shadows are on by default. The renderer draws by its own copy, so the change
             // has to reach it as well as the settings and the menu.
             EXPECT_FALSE(v.settings.softShadows);
             EXPECT_FALSE(v.menu.softShadows);
             EXPECT_FALSE(rendererState().softShadows);
         }},
        {"left steps the frame rate back", video, MenuItem::FrameRate, key(kLeft), video, MenuItem::FrameRate,
         {{kMenu, 3}}, true, {}, [](const Viewer& v) { EXPECT_EQ(v.settings.frameRateLimit, 30); }},
        {"right steps it on", video, MenuItem::FrameRate, key(kRight), video, MenuItem::FrameRate, {{kMenu, 3}}, true,
         {}, [](const Viewer& v) { EXPECT_EQ(v.menu.frameRateLimit, 120); }},
        {"vertical sync", video, MenuItem::VerticalSync, kAccept, video, MenuItem::VerticalSync, {{kMenu, 3}}, true,
         {}, [](const Viewer& v) { EXPECT_FALSE(v.settings.vsync); }},
        {"antialiasing", video, MenuItem::Antialiasing, key(kLeft), video, MenuItem::Antialiasing, {{kMenu, 3}}, true,
         {}, [](const Viewer& v) { EXPECT_EQ(v.settings.antialiasing, 2); }},
    });
}

TEST_F(FrontEnd, TheScreensOfLaterWorkTakeTheirInputWithoutEffect)
{
    // The 0 selects no item, and a further screen that should swallow its input can be added to
    // this list.
    for (const ScreenType type : {ScreenType::InGameMenu}) {
        startAt(type, 0);
        // A key, accept and back in one call: none of them may change the screen or make a sound,
        // and the program goes on.
        EXPECT_TRUE(viewer.handleMenuKey(kDown, true, true));
        EXPECT_EQ(viewer.menu.screenType, type);
        EXPECT_TRUE(sounds.empty());
    }
}

// handleMenuKey passes the key on to the inventory: its row moves to 1 and the sound comes from
// the inventory's own bank, while the menu's screen stays.
TEST_F(FrontEnd, TheInventorysKeysGoToTheInventory)
{
    startAt(ScreenType::Inventory, 0);
    viewer.inventoryScreen.hero = 0;
    EXPECT_TRUE(viewer.handleMenuKey(kDown, false, false));
    EXPECT_EQ(viewer.inventoryScreen.menuRow, 1);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Inventory);
    EXPECT_EQ(sounds, (Sounds{{"int\\invent2.", 3}}));
}

TEST_F(FrontEnd, AScreenChangeResetsTheInputTimesAndHandsOverTheMenuAtlas)
{
    startAt(ScreenType::MainMenu, MenuItem::Options);
    viewer.inputEdges = InputEdges{};
    viewer.menu.startCountdown = 30.0f;
    // Differs from the constructor's 5000, so the times checked below must have been taken during
    // this screen change.
    g_clock = 7777;
    // The checks below describe the screen after the change, so the test stops here if the call
    // reports the end of the program.
    ASSERT_TRUE(viewer.handleMenuKey(kNone, true, false));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Options);
    EXPECT_EQ(viewer.inputEdges.lastInputTime, 7777u);
    EXPECT_EQ(viewer.inputEdges.menuStartTime, 7777u);
    EXPECT_TRUE(viewer.inputEdges.useLatch);
    // A countdown left over at 30 would make the next visit to the character choice ignore its
    // input; a screen change puts it back to idle.
    EXPECT_EQ(viewer.menu.startCountdown, -1.0f);
    const RendererState& renderer = rendererState();
    EXPECT_EQ(renderer.overlayAtlas.width, kMenuAtlasWidth);
    EXPECT_EQ(renderer.overlayAtlas.height, kMenuAtlasHeight);
    // Compares the pixels as well as the size, so an atlas of equal size but other content does
    // not pass.
    EXPECT_TRUE(renderer.overlayAtlas.pixels == viewer.menu.atlasPixels);
    EXPECT_TRUE(renderer.overlayAtlasSmooth);
}

TEST_F(FrontEnd, PlayingTakesTheMenuAtlasWithAFrontEndElseTheFontPointSampled)
{
    startAt(ScreenType::MainMenu, MenuItem::NewGame);
    // Three quads to begin with, so the empty list below shows that entering the game cleared
    // them.
    setOverlayQuads(std::vector<OverlayQuad>(3));
    viewer.setScreenType(ScreenType::Playing);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    EXPECT_TRUE(rendererState().overlayQuads.empty());
    EXPECT_TRUE(rendererState().overlayAtlasSmooth);
    EXPECT_EQ(rendererState().overlayAtlas.width, kMenuAtlasWidth);

    // The flag decides by itself: the menu still holds its atlas here, yet the font's has to be
    // taken.
    viewer.frontEndLoaded = false;
    viewer.fontAtlas.width = 8;
    viewer.fontAtlas.height = 8;
    // 64 pixels fill the 8 by 8 atlas, in a plain colour that tells it from the menu's.
    viewer.fontAtlas.pixels.assign(64, 0xFF00FF00u);
    viewer.setScreenType(ScreenType::Playing);
    EXPECT_FALSE(rendererState().overlayAtlasSmooth);
    EXPECT_EQ(rendererState().overlayAtlas.width, 8);
    EXPECT_TRUE(rendererState().overlayAtlas.pixels == viewer.fontAtlas.pixels);
}

TEST_F(FrontEnd, TheCreditsStartWithoutTheirSoundWhenTheGameLacksIt)
{
    startAt(ScreenType::MainMenu, MenuItem::Credits);
    // As an earlier run might leave it, scrolled past the start. Starting the credits must set it
    // back to 480.
    viewer.menu.creditsScroll = -20.0f;
    viewer.startCredits();
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Credits);
    EXPECT_EQ(viewer.menu.creditsScroll, 480.0f);
    // The missing sound is remembered as -1 and nothing plays, but the credits screen still opens.
    EXPECT_EQ(viewer.creditsState.sound, -1);
    EXPECT_EQ(viewer.creditsState.handle, kNoSound);
    // Looked up once: a file that appears later is not tried.
    game.write("Dialog/Ashcombe.wav", "not read");
    viewer.startCredits();
    EXPECT_EQ(viewer.creditsState.sound, -1);
}

TEST_F(FrontEnd, ReturningToTheMainMenuLeavesTheGameWithNewGameSelected)
{
    startAt(ScreenType::Playing, 0);
    viewer.menu.gameRunning = true;
    // Together with the running game and the active fade this is the state a level can leave
    // behind; kept on, it would carry over into the menu.
    viewer.scriptControl = true;
    viewer.fade.active = true;
    g_clock = 9100;
    viewer.returnToMainMenu();
    EXPECT_FALSE(viewer.menu.gameRunning);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    // Selected whatever was selected before, here through an id of 0.
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::NewGame);
    EXPECT_FALSE(viewer.scriptControl);
    EXPECT_FALSE(viewer.fade.active);
    // The menu's start time is taken anew from the clock, which was moved to 9100 just before the
    // call.
    EXPECT_EQ(viewer.inputEdges.menuStartTime, 9100u);
}

// The second call drops both movies of the first and its follow-up instead of adding to them, so
// what follows belongs to the latest request alone.
TEST_F(FrontEnd, QueuedMoviesReplaceTheQueue)
{
    // Stands for a movie that is open when new ones are queued; queueing has to clear the mark, or
    // the old movie would pass for the first of the new queue.
    viewer.movieOpen = true;
    viewer.queueMovies({{1, false}, {7, true}}, MovieFollowUp::MainMenu);
    viewer.queueMovies({{3, true}}, MovieFollowUp::NewGame);
    EXPECT_EQ(viewer.movieQueue, (std::vector<MovieEntry>{{3, true}}));
    EXPECT_EQ(viewer.movieFollowUp, MovieFollowUp::NewGame);
    EXPECT_FALSE(viewer.movieOpen);
}

} // namespace
} // namespace duskward
