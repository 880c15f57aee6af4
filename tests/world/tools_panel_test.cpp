// The F1 tools panel over a `Viewer` with the kit's front end and one view of level 1, drawn with
// the program's stored fonts into the renderer's state (no renderer runs) in a 960 x 720 window,
// with a pointer and a left button of the test's own: opening and closing, the keys, clicks and
// hovering, what accepting each row does, the sounds standing still in the game view, and what
// the panel does with a settings file it cannot write or without its fonts.
#include "level_folder_fixture.h"

#include "app/embedded_files_table.h"
#include "app/play_log.h"
#include "audio/mixer_state.h"
#include "common/embedded_files.h"
#include "data/view_image.h"
#include "kit/front_end_writer.h"
#include "kit/mixer_fixture.h"
#include "render/renderer.h"
#include "screens/menu_resources.h"
#include "screens/tools_panel_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace duskward {
namespace {

using Codes = std::vector<std::int32_t>;

// The row scan below runs down x = 480, the middle of this width, for y from 0 to 719, so the rows
// must cross that column.
constexpr int kWidth = 960;
constexpr int kHeight = 720;
// DirectInput codes of the default bindings: W and Up go forward, S and Down back, E and Space use.
constexpr std::int32_t kKeyW = 17;
constexpr std::int32_t kKeyE = 18;
constexpr std::int32_t kKeyS = 31;
constexpr std::int32_t kKeySpace = 57;
constexpr std::int32_t kKeyUp = 200;
constexpr std::int32_t kKeyDown = 208;
// Escape and Return move and accept nothing as key codes. They act through the Back and Confirm
// commands that arrive in the same frame, which is why the tests pass both.
constexpr std::int32_t kKeyEscape = 1;
constexpr std::int32_t kKeyReturn = 28;

// The pointer, the left button and the window that the panel sees.
float g_x = -1;
float g_y = -1;
bool g_held = false;
// The panel reads pointer, button and window through plain functions with no context argument, so
// what they report lives in globals. The fixture's constructor resets them before each test, with
// (-1, -1) lying outside the window.
void testPointer(float& x, float& y)
{
    x = g_x;
    y = g_y;
}
// The right button reads as up whatever g_held says, so a held press here is a left press.
bool testButton(bool right)
{
    return !right && g_held;
}
void testWindow(int& width, int& height)
{
    width = kWidth;
    height = kHeight;
}

const Codes kToggle{InputCommand::ToolsPanel};
const Codes kBack{InputCommand::Back};
const Codes kConfirm{InputCommand::Confirm};

// Each test gets a viewer standing in the game view with a loaded front end, default settings and
// a fresh play log. Tests drive it a frame at a time and read the result from the viewer, the
// renderer's state, the log and the settings file.
class ToolsPanelInGame : public leveltest::LevelFolder {
protected:
    ToolsPanelInGame()
    {
        stopPlayLog();
        startPlayLog();
        setProgramEmbeddedFiles(duskwardEmbeddedFiles());
        kit::writeFrontEnd(game);
        writeView(1, 0);
        selectLevel(1);
        // The front end's files have to be written before this load. The result matters because F1
        // does nothing while frontEndLoaded is false, so a failed load shows up as a failure in
        // open().
        viewer.frontEndLoaded = loadFrontEnd(viewer.dataFolder, viewer.menu);
        // Playing together with levelLoaded makes this the game view, on which both the pausing of
        // sounds and the re-entry of the view after an HD change depend.
        viewer.menu.screenType = ScreenType::Playing;
        viewer.levelLoaded = true;
        // The viewer holds its key bindings apart from its settings, so the defaults are put in
        // both places. The key codes above mean something to the panel only through these
        // bindings.
        viewer.keyBindings = Settings{}.keyBindings;
        viewer.settings = Settings{};
        viewer.toolsPanel.platform = {testPointer, testButton, testWindow};
        g_x = -1;
        g_y = -1;
        g_held = false;
        // Passes over what was logged during set-up, so a test's first call returns only lines
        // from its own frames.
        newMessages();
    }
    ~ToolsPanelInGame() override
    {
        shutdownToolsPanel();
        setProgramEmbeddedFiles({});
        stopPlayLog();
    }

    // True means that the panel took the frame and the game should not act on its input. With no
    // arguments it is a frame without keys or commands, though the pointer and button are still
    // read.
    bool frame(const Codes& keys = {}, const Codes& commands = {}) { return viewer.updateToolsPanel(keys, commands); }

    // Opens the panel and draws its first frame.
    void open()
    {
        // The toggle and the first empty frame are two separate frames. A failed ASSERT leaves
        // only this helper, so the calling test is marked failed but carries on.
        ASSERT_TRUE(frame({}, kToggle));
        ASSERT_TRUE(viewer.toolsPanel.open);
        ASSERT_TRUE(frame());
    }

    // The middle of each row in the window, found by asking the panel's drawing which row lies
    // under points down the window's middle column.
    std::array<std::array<float, 2>, kToolsPanelRowCount> rowCentres()
    {
        // Both arrays are indexed by row. A -1 in first means not met yet; last needs no such mark
        // because it is read for a row that first has already reported on.
        std::array<float, kToolsPanelRowCount> first{};
        std::array<float, kToolsPanelRowCount> last{};
        first.fill(-1);
        for (int y = 0; y < kHeight; ++y) {
            int hovered = -1, clicked = -1;
            // This calls the drawing directly and not through updateToolsPanel, so the scan leaves
            // the panel's selection and its memory of the pointer alone. It needs a view that an
            // earlier frame has built, hence open() comes first in the callers.
            drawToolsPanel(viewer.toolsPanel.view, kWidth, kHeight, kWidth / 2.0f, float(y), false, hovered, clicked);
            if (hovered < 0)
                continue;
            const auto row = static_cast<std::size_t>(hovered);
            // first keeps the topmost hit while last is overwritten down to the lowest one. A row
            // hit from y = 200 to y = 239 would give a centre of 219.5.
            if (first[row] < 0)
                first[row] = float(y);
            last[row] = float(y);
        }
        std::array<std::array<float, 2>, kToolsPanelRowCount> centres{};
        for (std::size_t row = 0; row < centres.size(); ++row) {
            EXPECT_GE(first[row], 0.0f) << "row " << row << " was not found";
            centres[row] = {kWidth / 2.0f, (first[row] + last[row]) / 2.0f};
        }
        return centres;
    }
    void pointAt(const std::array<float, 2>& point)
    {
        g_x = point[0];
        g_y = point[1];
    }

    // The messages of the game lines logged since the last call.
    std::vector<std::string> newMessages()
    {
        const std::vector<std::string> all = leveltest::gameLogMessages(program.path());
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(read_, all.size())), all.end());
        read_ = all.size();
        return fresh;
    }
    std::string settingsFile() const
    {
        const std::vector<std::uint8_t> bytes = kit::readWholeFile(program.path() / "UserData" / "settings.ini");
        return std::string(bytes.begin(), bytes.end());
    }
    static bool hasLine(const std::string& text, const std::string& line)
    {
        // The newlines on both sides make this a whole-line match, so lipsync=1 is not found
        // inside lipsync=10. The one put before the text lets the first line match too; the last
        // line must end in a newline of its own.
        return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
    }

private:
    std::size_t read_ = 0;
};

// There are four rows, so steps count modulo 4: 33 Ups from row 0 are one Up, giving 3, and 41
// Downs from row 2 are one Down, also giving 3. W, W, S from row 1 goes 0, 3, 0, wrapping both
// ways within a frame.
TEST_F(ToolsPanelInGame, TheKeysMoveTheSelectionAndWrapBothWays)
{
    struct Case {
        const char* what;
        std::int32_t from;
        Codes keys;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"Up on row 0", 0, {kKeyUp}, 3},
        {"Down on row 3", 3, {kKeyDown}, 0},
        {"W and S", 1, {kKeyW, kKeyW, kKeyS}, 0},
        {"33 Ups", 0, Codes(33, kKeyUp), 3},
        {"41 Downs", 2, Codes(41, kKeyDown), 3},
        {"keys bound to nothing", 2, {kKeyEscape, kKeyReturn, 44}, 2},
    };
    open();
    for (const Case& c : cases) {
        viewer.toolsPanel.selectedRow = c.from;
        EXPECT_TRUE(frame(c.keys));
        EXPECT_EQ(viewer.toolsPanel.selectedRow, c.expected) << c.what;
        // The view must be built after the keys are applied; otherwise the drawn selection would
        // lag one frame behind.
        EXPECT_EQ(viewer.toolsPanel.view.selectedRow, c.expected) << c.what << ": the view drawn";
    }
    EXPECT_TRUE(viewer.toolsPanel.open);
    // The selection has passed over both setting rows many times, so these show that moving does
    // not accept.
    EXPECT_TRUE(viewer.settings.hdBackgrounds);
    EXPECT_TRUE(viewer.settings.lipSync);
}

// Lip sync is a toggle, so the number of accepts shows in its value. In the last case Return and
// Confirm come from one key press and must flip it once; two accepts would cancel out and leave it
// unchanged.
TEST_F(ToolsPanelInGame, UseKeysAndConfirmAcceptTheSelectedRow)
{
    struct Case {
        const char* what;
        Codes keys;
        Codes commands;
    };
    const Case cases[] = {
        {"E", {kKeyE}, {}},
        {"Space", {kKeySpace}, {}},
        {"Confirm", {}, kConfirm},
        {"Return and its Confirm", {kKeyReturn}, kConfirm},
    };
    open();
    bool lipSync = viewer.settings.lipSync;
    for (const Case& c : cases) {
        viewer.toolsPanel.selectedRow = kToolsPanelLipSyncRow;
        EXPECT_TRUE(frame(c.keys, c.commands));
        // The expected value carries over from case to case, as the setting is not reset: off, on,
        // off, on.
        lipSync = !lipSync;
        EXPECT_EQ(viewer.settings.lipSync, lipSync) << c.what;
        EXPECT_TRUE(viewer.toolsPanel.open) << c.what;
    }
}

// The last case relies on keys being applied in order within a frame: Up wraps from row 0 to Close
// at row 3, and E then accepts the new row.
TEST_F(ToolsPanelInGame, F1EscapeAndCloseCloseThePanelInAFrameOfItsOwn)
{
    struct Case {
        const char* what;
        std::int32_t row;
        Codes keys;
        Codes commands;
    };
    const Case cases[] = {
        {"F1", 1, {}, kToggle},
        {"Escape", 2, {kKeyEscape}, kBack},
        {"Confirm on Close", kToolsPanelCloseRow, {kKeyReturn}, kConfirm},
        {"Use on Close", kToolsPanelCloseRow, {kKeySpace}, {}},
        {"Up onto Close and Use", 0, {kKeyUp, kKeyE}, {}},
    };
    for (const Case& c : cases) {
        open();
        viewer.toolsPanel.selectedRow = c.row;
        ASSERT_FALSE(rendererState().guiCommands.empty()) << c.what << ": the panel was drawn";
        EXPECT_TRUE(frame(c.keys, c.commands)) << c.what << ": the closing frame is the panel's";
        EXPECT_FALSE(viewer.toolsPanel.open) << c.what;
        // The closing frame must also empty the GUI lists, or the last drawn panel would stay on
        // the screen.
        EXPECT_TRUE(rendererState().guiVertices.empty()) << c.what;
        EXPECT_TRUE(rendererState().guiCommands.empty()) << c.what;
        // The same input given again must now be left to the game. F1 is the exception, since
        // repeating it would open the panel again, so that case sends an empty frame.
        EXPECT_FALSE(frame(c.keys, c.commands == kToggle ? Codes{} : c.commands)) << c.what << ": closed";
    }
    EXPECT_TRUE(viewer.settings.hdBackgrounds);
    EXPECT_TRUE(viewer.settings.lipSync);
}

TEST_F(ToolsPanelInGame, WithoutAFrontEndF1ChangesNothing)
{
    viewer.frontEndLoaded = false;
    EXPECT_FALSE(frame({}, kToggle));
    EXPECT_FALSE(viewer.toolsPanel.open);
    // Confirm and a key come along with F1 here, to show that the refused toggle does not let them
    // reach a row either.
    EXPECT_FALSE(frame({kKeyUp}, {InputCommand::ToolsPanel, InputCommand::Confirm}));
    EXPECT_FALSE(viewer.toolsPanel.open);
    EXPECT_TRUE(rendererState().guiCommands.empty());
    EXPECT_TRUE(viewer.settings.hdBackgrounds);
    EXPECT_TRUE(newMessages().empty());
}

TEST_F(ToolsPanelInGame, AClickIsAPressBegunWhileOpenAndReleasedOverARow)
{
    open();
    // The pointer is still at (-1, -1) while the rows are measured, so the move onto row 1 below
    // is a real movement and selects it.
    const auto rows = rowCentres();

    // Moving onto row 1 selects it; pressing and releasing there accepts it.
    pointAt(rows[1]);
    EXPECT_TRUE(frame());
    EXPECT_EQ(viewer.toolsPanel.selectedRow, 1);
    EXPECT_TRUE(viewer.settings.lipSync) << "moving onto a row does not accept it";
    g_held = true;
    EXPECT_TRUE(frame());
    EXPECT_TRUE(viewer.settings.lipSync) << "a press does not accept";
    g_held = false;
    EXPECT_TRUE(frame());
    EXPECT_FALSE(viewer.settings.lipSync) << "the release accepts";
    // The exact match also shows that opening the panel, hovering and pressing logged nothing.
    EXPECT_EQ(newMessages(), std::vector<std::string>{"lip sync off"});

    // A release over no row accepts nothing.
    g_held = true;
    EXPECT_TRUE(frame());
    pointAt({5, 5});
    g_held = false;
    EXPECT_TRUE(frame());
    EXPECT_FALSE(viewer.settings.lipSync);

    // A click on Close closes the panel.
    pointAt(rows[kToolsPanelCloseRow]);
    EXPECT_TRUE(frame());
    g_held = true;
    EXPECT_TRUE(frame());
    g_held = false;
    EXPECT_TRUE(frame());
    EXPECT_FALSE(viewer.toolsPanel.open);
}

TEST_F(ToolsPanelInGame, NeitherAPressHeldWhileOpeningNorAPointerRestingOnARowAtOpeningClicks)
{
    // The row positions can be measured only from a built view, so the panel is opened once for
    // that and closed again before the openings under test.
    open();
    const auto rows = rowCentres();
    ASSERT_TRUE(frame({}, kToggle));
    ASSERT_FALSE(viewer.toolsPanel.open);

    // F1 with the button down over row 1: its release is not a click.
    pointAt(rows[1]);
    g_held = true;
    // The opening frame sees the button already down. The panel has to count that press as begun
    // before it opened, or the release two frames later would flip lip sync.
    ASSERT_TRUE(frame({}, kToggle));
    EXPECT_TRUE(frame());
    g_held = false;
    EXPECT_TRUE(frame());
    EXPECT_TRUE(viewer.settings.lipSync);
    EXPECT_EQ(viewer.toolsPanel.selectedRow, 0) << "a resting pointer selects nothing";
    ASSERT_TRUE(frame({}, kToggle));

    // F1 with the pointer resting on row 2 (the export) and the button up: nothing is accepted
    // or selected in the frames after.
    pointAt(rows[2]);
    ASSERT_TRUE(frame({}, kToggle));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(frame());
    EXPECT_EQ(viewer.toolsPanel.selectedRow, 0);
    // Both flags are checked because a short export could already have finished by now and no
    // longer be running.
    EXPECT_FALSE(viewer.backgroundExport.running || viewer.backgroundExport.finished) << "no export started";
    EXPECT_TRUE(newMessages().empty());
}

// The pointer selects a row when it moves, not by lying over it. Otherwise row 2 would be selected
// again in the frame after each key, and the keys would seem dead.
TEST_F(ToolsPanelInGame, ARestingPointerDoesNotUndoTheKeys)
{
    open();
    const auto rows = rowCentres();
    pointAt(rows[2]);
    EXPECT_TRUE(frame());
    EXPECT_EQ(viewer.toolsPanel.selectedRow, 2);
    EXPECT_TRUE(frame({kKeyDown}));
    EXPECT_EQ(viewer.toolsPanel.selectedRow, 3);
    EXPECT_TRUE(frame());
    // Three Ups from row 3 end on row 0, while the pointer still rests over row 2.
    EXPECT_TRUE(frame({kKeyUp, kKeyUp, kKeyUp}));
    EXPECT_EQ(viewer.toolsPanel.selectedRow, 0);
    EXPECT_TRUE(frame());
    EXPECT_EQ(viewer.toolsPanel.selectedRow, 0);
    // Moving again within the same row selects it again.
    g_y += 1;
    EXPECT_TRUE(frame());
    EXPECT_EQ(viewer.toolsPanel.selectedRow, 2);
}

TEST_F(ToolsPanelInGame, TheTwoSettingsAreFlippedWrittenAndLogged)
{
    open();
    newMessages();
    struct Step {
        std::int32_t row;
        std::string message;
        std::string line;
    };
    // Each setting goes off and then on again, so both messages and both written values are seen,
    // and the interleaving shows that one row does not disturb the other.
    const Step steps[] = {
        {kToolsPanelHdRow, "HD backgrounds off", "hdbackgrounds=0"},
        {kToolsPanelLipSyncRow, "lip sync off", "lipsync=0"},
        {kToolsPanelHdRow, "HD backgrounds on", "hdbackgrounds=1"},
        {kToolsPanelLipSyncRow, "lip sync on", "lipsync=1"},
    };
    for (const Step& step : steps) {
        viewer.toolsPanel.selectedRow = step.row;
        EXPECT_TRUE(frame({}, kConfirm));
        EXPECT_EQ(newMessages(), std::vector<std::string>{step.message});
        EXPECT_TRUE(hasLine(settingsFile(), step.line)) << settingsFile();
    }
    // The view shows the settings as they are now.
    viewer.settings.hdBackgrounds = false;
    EXPECT_TRUE(frame());
    EXPECT_EQ(viewer.toolsPanel.view.rows[0], "HD backgrounds: Off");
    EXPECT_EQ(viewer.toolsPanel.view.rows[1], "Lip sync: On");
}

TEST_F(ToolsPanelInGame, ASettingsFileThatCannotBeWrittenKeepsTheChangeForTheRun)
{
    // A folder stands where the file should go. The folder inside it keeps it from being empty, so
    // it cannot simply be removed or replaced by a rename.
    std::filesystem::create_directories(program.path() / "UserData" / "settings.ini" / "inside");
    open();
    newMessages();
    // The selection is still on row 0, the HD row, so Confirm needs no move first.
    EXPECT_TRUE(frame({}, kConfirm));
    EXPECT_FALSE(viewer.settings.hdBackgrounds);
    EXPECT_EQ(newMessages(), std::vector<std::string>{"HD backgrounds off"});
    EXPECT_TRUE(std::filesystem::is_directory(program.path() / "UserData" / "settings.ini"));
    EXPECT_TRUE(frame());
    EXPECT_EQ(viewer.toolsPanel.view.rows[0], "HD backgrounds: Off");
}

TEST_F(ToolsPanelInGame, HdBackgroundsEnterTheViewAgainOnlyWhereTheGameViewShows)
{
    // A 2 x 2 picture of one colour stands in for what is on the screen. Entering the view
    // replaces it with one of the view's size, so the width alone tells whether that happened.
    const std::vector<std::uint32_t> sentinel(4, 0xFF123456u);
    struct Case {
        const char* what;
        void (*set)(Viewer&);
        bool entered;
    };
    const Case cases[] = {
        {"the game view", [](Viewer&) {}, true},
        {"a script's picture", [](Viewer& v) { v.pictureRequest.name = "\\DOC\\PLAN"; }, false},
        {"the map", [](Viewer& v) { v.mapScreen.open = true; }, false},
        {"a puzzle", [](Viewer& v) { v.scripts.puzzle.active = true; }, false},
        {"an open puzzle screen", [](Viewer& v) { v.puzzleOpen = true; }, false},
        {"no level", [](Viewer& v) { v.levelLoaded = false; }, false},
        {"the in-game menu", [](Viewer& v) { v.menu.screenType = ScreenType::InGameMenu; }, false},
    };
    for (const Case& c : cases) {
        // All the states that a case may set are put back first, so no case inherits the one
        // before. The HD setting itself is not reset and goes alternately off and on through the
        // cases.
        viewer.pictureRequest = {};
        viewer.mapScreen.open = false;
        viewer.scripts.puzzle = {};
        viewer.puzzleOpen = false;
        viewer.levelLoaded = true;
        viewer.menu.screenType = ScreenType::Playing;
        open();
        // The case's state is set after opening, so the panel opens over the plain game view every
        // time and the state counts only when the row is accepted.
        c.set(viewer);
        setPicturePair(2, 2, sentinel, sentinel);
        viewer.toolsPanel.selectedRow = kToolsPanelHdRow;
        EXPECT_TRUE(frame({}, kConfirm));
        if (c.entered) {
            EXPECT_EQ(rendererState().picture.width, kViewWidth) << c.what;
            EXPECT_EQ(rendererState().picture.basePixels.size(), std::size_t{kViewWidth} * kViewHeight) << c.what;
        } else {
            EXPECT_EQ(rendererState().picture.width, 2) << c.what << ": the picture was kept";
            EXPECT_EQ(rendererState().picture.basePixels, sentinel) << c.what;
        }
        // Closes the panel for the next case, whose open() sends the same toggle and would
        // otherwise close it.
        ASSERT_TRUE(frame({}, kToggle));
    }
}

class ToolsPanelSounds : public ToolsPanelInGame {
protected:
    // A looping clip playing on a voice; its voice's paused flag.
    SoundHandle startLoop()
    {
        // The clip is short, but it loops, so its voice is still there to be paused however many
        // frames a case takes.
        const std::vector<float> samples(4410, 0.25f);
        return playSound(addFloatClip(samples), 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects);
    }
    static bool anyPaused()
    {
        const auto& voices = mixerState().voices;
        return std::any_of(voices.begin(), voices.end(), [](const MixerVoice& v) { return v.paused; });
    }

    // As a member of the derived fixture it is built after the game's set-up and destroyed before
    // the game is torn down.
    PausedAudio audio;
};

TEST_F(ToolsPanelSounds, SoundsStandStillWhileOpenInTheGameViewAndNotOnTheMenus)
{
    // Without a playing voice anyPaused() would be false throughout, and the two menu cases would
    // pass without proving anything.
    ASSERT_NE(startLoop(), kNoSound);
    struct Case {
        ScreenType screen;
        bool paused;
    };
    const Case cases[] = {{ScreenType::Playing, true}, {ScreenType::MainMenu, false}, {ScreenType::Options, false}};
    for (const Case& c : cases) {
        viewer.menu.screenType = c.screen;
        ASSERT_TRUE(frame({}, kToggle));
        EXPECT_EQ(anyPaused(), c.paused) << int(c.screen);
        EXPECT_TRUE(frame({kKeyDown}));
        EXPECT_EQ(anyPaused(), c.paused) << int(c.screen);
        // Cleared just before closing, so the value read below was set by the closing frame. In
        // the game view the key that closed the panel may still be down, and the latch keeps it
        // from also acting as Use in the game.
        viewer.inputEdges.useLatch = false;
        EXPECT_TRUE(frame({}, kBack));
        EXPECT_FALSE(anyPaused()) << int(c.screen) << ": resumed at close";
        EXPECT_EQ(viewer.inputEdges.useLatch, c.paused) << int(c.screen) << ": the game's Use waits for a release";
    }
}

// The panel still takes its frames when it cannot draw, so the keys do not reach the game behind
// it: two Downs move row 0 to row 2, and Back closes it.
TEST_F(ToolsPanelInGame, WithoutStoredFontsThePanelTakesItsKeysAndClosesDrawingNothing)
{
    setProgramEmbeddedFiles({});
    shutdownToolsPanel();
    ASSERT_TRUE(frame({}, kToggle));
    EXPECT_TRUE(frame({kKeyDown, kKeyDown}));
    EXPECT_EQ(viewer.toolsPanel.selectedRow, 2);
    EXPECT_TRUE(rendererState().guiCommands.empty());
    EXPECT_TRUE(frame({}, kBack));
    EXPECT_FALSE(viewer.toolsPanel.open);
}

// The export on its own thread, held inside its camera by the test.
class ConcurrentToolsPanelExport : public ToolsPanelInGame {
protected:
    ConcurrentToolsPanelExport()
    {
        // The counter is static and outlives a fixture, so each test starts it again from zero.
        launches = 0;
        viewer.backgroundExport.launch = [](std::function<void()> work) {
            ++launches;
            return std::thread(std::move(work));
        };
    }
    ~ConcurrentToolsPanelExport() override
    {
        // The held camera must be let go before the export is stopped, or the stop could wait for
        // a thread that never leaves its loop. Both happen here because the thread uses this
        // fixture's flags, which are gone after the destructor.
        release = true;
        stopBackgroundExport(viewer.backgroundExport);
    }

    void holdEachCamera()
    {
        // This runs on the export's thread, so both flags are atomic. It reports that a camera has
        // been reached and then sleeps in steps of 1 ms until the test sets release.
        viewer.backgroundExport.cameraStarted = [this](std::int32_t, std::int32_t) {
            inside = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    bool waitFor(const std::atomic<bool>& flag)
    {
        // Gives up after 10000 sleeps of at least 1 ms, so about ten seconds or more. The flag is
        // returned as it then stands, and a timeout becomes a failed assertion instead of a hang.
        for (int i = 0; i < 10000 && !flag; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag;
    }
    static std::size_t filesIn(const std::filesystem::path& folder)
    {
        std::size_t count = 0;
        // A folder that was not created counts as no files, since iterating over it would throw.
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                count += entry.path().extension() == ".png" ? 1 : 0;
        return count;
    }

    static inline std::atomic<int> launches{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
};

TEST_F(ConcurrentToolsPanelExport, TheExportRowStartsOneExportAndTheViewShowsItsProgress)
{
    holdEachCamera();
    open();
    EXPECT_FALSE(viewer.toolsPanel.view.showProgress);
    viewer.toolsPanel.selectedRow = kToolsPanelExportRow;
    EXPECT_TRUE(frame({}, kConfirm));
    // From here the single camera is held in its callback, so 0 of 1 done and 0 files are fixed
    // values and not a race with the thread.
    ASSERT_TRUE(waitFor(inside));
    // Two ways of accepting in one frame, while the export runs, must not launch another thread.
    // This frame also builds the view that the next checks read.
    EXPECT_TRUE(frame({kKeySpace}, kConfirm)) << "a second accept while it runs";
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(viewer.toolsPanel.view.showProgress);
    EXPECT_FALSE(viewer.toolsPanel.view.finished);
    EXPECT_EQ(viewer.toolsPanel.view.progressText, "Exporting: 0 / 1  \xE2\x80\xA2  0 PNG");

    release = true;
    ASSERT_TRUE(waitFor(viewer.backgroundExport.finished));
    // The finished flag is set by the export, but the view learns of it only when a frame builds
    // it again.
    EXPECT_TRUE(frame());
    const auto exports = program.path() / "UserData" / "Exports";
    const std::size_t pictures = filesIn(exports / "Backgrounds");
    const std::size_t masks = filesIn(exports / "Masks");
    EXPECT_EQ(pictures, 2u) << "the view's D and S pictures";
    EXPECT_EQ(masks, 1u) << "the D picture's mask";
    EXPECT_TRUE(viewer.toolsPanel.view.finished);
    EXPECT_FLOAT_EQ(viewer.toolsPanel.view.progress, 1.0f);
    // The 3 files are the 2 pictures and 1 mask counted above.
    EXPECT_EQ(viewer.toolsPanel.view.progressText, "Done: 1 / 1  \xE2\x80\xA2  3 PNG");
    EXPECT_EQ(launches, 1);
}

// With no cameras the total is 0, so progress must be given as 0 and not computed as 0 / 0, which
// would be NaN. Done is therefore told by the finished flag and not by progress reaching 1.
TEST_F(ConcurrentToolsPanelExport, AGameWithoutViewsIsDoneAtOnce)
{
    const kit::TempFolder empty;
    viewer.dataFolder = empty.path().string();
    open();
    viewer.toolsPanel.selectedRow = kToolsPanelExportRow;
    EXPECT_TRUE(frame({}, kConfirm));
    ASSERT_TRUE(waitFor(viewer.backgroundExport.finished));
    EXPECT_TRUE(frame());
    EXPECT_EQ(viewer.toolsPanel.view.progressText, "Done: 0 / 0  \xE2\x80\xA2  0 PNG");
    EXPECT_EQ(viewer.toolsPanel.view.progress, 0.0f);
}

} // namespace
} // namespace duskward
