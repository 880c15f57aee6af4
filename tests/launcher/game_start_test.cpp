/*
 * Checks how the launcher hands over to the game and how it asks for the game folder. The launch
 * tests run launchGame() against a program folder of their own, where a small program records its
 * arguments in a file, while a message box hook collects errors in boxes. The folder tests call
 * showFolderPicker() with the dialog answered for them, by a helper on Windows and by a
 * replacement dialog program elsewhere. Success shows in quitRequested or the chosen path; failure
 * leaves the launcher open or the path empty.
 */
#include "launcher/game_start.h"

#include "common/files.h"
#include "launcher/launcher_state.h"
#include "launcher/launcher_texts.h"
#include "launcher_fixture.h"
#include "launcher_window_fixture.h"

#include "kit/folder_dialog_answer.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace duskward {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The arguments stay a list and are not joined into a command line, so spaces, quotes and
// backslashes need no escaping at this stage.
TEST(GameArguments, AreTheProgramDataAndTheFolderEachAsItStands)
{
    struct Case {
        const char* name;
        std::string programFolder;
        std::string gameFolder;
    };
    // The program folders end in a slash because the expected program path is the plain joining of
    // folder and program name.
    const Case cases[] = {
        {"plain", "/opt/duskward/", "/games/gloamfen"},
        {"spaces stay in one argument", "/opt/dusk ward/", "/home/me/My Games/Gloamfen The Duskward"},
        {"non-ASCII letters", "/opt/duskward/", "/home/jos\xC3\xA9/Jeux/\xC3\xA9t\xC3\xA9"},
        {"quotes and backslashes are not special", "/opt/duskward/", "/g/\"quoted\" \\ and 'single'"},
        {"an empty folder is still an argument", "/opt/duskward/", ""},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> arguments = gameArguments(c.programFolder, c.gameFolder);
        // The size is asserted first because the lines below index the vector. An empty folder
        // still has to give three entries, or --data would be left without its value.
        ASSERT_EQ(arguments.size(), 3u) << c.name;
        EXPECT_EQ(arguments[0], c.programFolder + gameProgramName()) << c.name;
        EXPECT_EQ(arguments[1], "--data") << c.name;
        EXPECT_EQ(arguments[2], c.gameFolder) << c.name;
    }
#ifdef _WIN32
    EXPECT_STREQ(gameProgramName(), "Duskward.exe");
#else
    EXPECT_STREQ(gameProgramName(), "Duskward");
#endif
}

// The game program is a stand-in in a program folder of the test's own.
class LaunchGame : public UserDataTest {
protected:
    // The base class is set up first and torn down last, so the hook lives only inside its
    // lifetime.
    void SetUp() override
    {
        UserDataTest::SetUp();
        LauncherHooks hooks;
        // The hook captures this fixture, so it must not outlive the test; TearDown replaces it
        // with empty hooks.
        hooks.messageBox = [this](SDL_MessageBoxFlags flags, const std::string& title, const std::string& message,
                                  SDL_Window* parent) {
            boxes.push_back({flags, title, message});
            EXPECT_EQ(parent, nullptr) << "the error box has no parent window";
        };
        setLauncherHooks(hooks);
    }
    void TearDown() override
    {
        setLauncherHooks({});
        UserDataTest::TearDown();
    }

    struct Box {
        SDL_MessageBoxFlags flags;
        std::string title;
        std::string message;
    };
    // The error boxes in the order they were requested; an empty list means the launch reported no
    // error.
    std::vector<Box> boxes;
};

TEST_F(LaunchGame, StartsTheGameWithDataAndTheFolderAndAsksToClose)
{
    writeRecordingProgram(programFolder.path(), "Duskward");
    // These folders hold what a shell or a command-line parser would change: spaces, $HOME,
    // backquotes, both quote kinds, an asterisk and a trailing backslash. Each must reach the game
    // unchanged.
    const std::string folders[] = {
        "/games/gloamfen",
        "/home/me/My Games/Gloamfen: The Duskward",
        "/home/jos\xC3\xA9/Jeux/\xC3\xA9t\xC3\xA9 \xE2\x80\x93 1",
        "/g/$HOME `x` \"q\" 'q' \\ *",
        "C:\\Games\\Gloamfen\\",
    };
    for (const std::string& folder : folders) {
        std::error_code ec;
        // The record of the previous round has to go first, or the wait below could find it and
        // compare the wrong folder. The error code overload keeps the first round, with nothing to
        // remove, from throwing.
        fs::remove(programFolder.path() / "arguments", ec);
        LauncherState state;
        state.gameFolder = folder;
        state.launchGame();
        EXPECT_TRUE(state.quitRequested) << folder;
        // The game runs on its own after launchGame() returns, so its record may appear later; the
        // wait allows up to 10 seconds.
        const auto recorded = waitForRecordedArguments(programFolder.path(), 10s);
        ASSERT_TRUE(recorded.has_value()) << folder;
        EXPECT_EQ(*recorded, (std::vector<std::string>{program + gameProgramName(), "--data", folder}));
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LaunchGame, DoesNotWaitForTheGame)
{
    writeRecordingProgram(programFolder.path(), "Duskward");
    // The file "hold" makes the recording program wait for "go" before it records anything. It
    // must exist before the launch.
    programFolder.write("hold", "");
    LauncherState state;
    state.gameFolder = "/games/gloamfen";
    state.launchGame(); // returns while the game waits for "go"
    EXPECT_TRUE(state.quitRequested);
    // No record yet proves that launchGame() returned while the game was still held. Had it waited
    // for the game, the test would hang, since "go" is only written below.
    EXPECT_FALSE(fs::exists(programFolder.path() / "arguments"));
    programFolder.write("go", "");
    const auto recorded = waitForRecordedArguments(programFolder.path(), 10s);
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->at(2), "/games/gloamfen");
}

TEST_F(LaunchGame, AMissingOrUnstartableProgramShowsTheErrorAndStaysOpen)
{
    struct Case {
        const char* name;
        std::function<void(const kit::TempFolder&)> prepare;
    };
    // A folder usually has its execute bits set on Unix, so the last case fails even where a check
    // of permissions alone would accept it.
    const Case cases[] = {
        {"no program", [](const kit::TempFolder&) {}},
#ifdef _WIN32
        {"not a program", [](const kit::TempFolder& f) { f.write(gameProgramName(), "MZ but nothing more"); }},
#else
        {"not executable", [](const kit::TempFolder& f) { f.write(gameProgramName(), "#!/bin/sh\nexit 0\n"); }},
#endif
        {"a folder of that name", [](const kit::TempFolder& f) { f.makeFolder(gameProgramName()); }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder, so a file prepared for one cannot affect the next. The
        // override has to be set before launchGame() looks for the program.
        kit::TempFolder folder;
        c.prepare(folder);
        setProgramFolderOverride(pathToUtf8(folder.path()));
        boxes.clear();
        LauncherState state;
        state.language = kLauncherSpanish;
        state.gameFolder = "/games/gloamfen";
        state.launchGame();
        // After a failed start the launcher stays usable: it does not quit, keeps the chosen
        // folder and opens no dialog of its own besides the one error box.
        EXPECT_FALSE(state.quitRequested) << c.name;
        EXPECT_EQ(state.gameFolder, "/games/gloamfen") << c.name;
        EXPECT_EQ(state.dialog, LauncherDialog::None) << c.name;
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].flags, SDL_MESSAGEBOX_ERROR) << c.name;
        EXPECT_EQ(boxes[0].title, "Gloamfen: The Duskward \xE2\x80\x93 Rekindled") << c.name;
        // The Spanish text shows that the message follows state.language. It names Duskward.exe on
        // each platform, even where gameProgramName() has no extension.
        EXPECT_EQ(boxes[0].message, "No se pudo abrir Duskward.exe") << c.name;
    }
}

#ifdef _WIN32

// The shell's folder dialog, answered as a user would (kit/folder_dialog_answer.h).
class ShellFolderDialog : public ::testing::Test {
protected:
    // Runs the picker while the dialog titled `title` is confirmed or cancelled.
    bool pick(SDL_Window* owner, const std::string& start, const std::string& title, bool confirm, std::string& chosen)
    {
        // The answering helper must exist before the picker is called, because that call returns
        // only after the dialog has closed. Its findings are copied out before it is destroyed.
        kit::FolderDialogAnswer answer(title, confirm);
        const bool result = showFolderPicker(owner, start, title, chosen);
        found = answer.found();
        ownerSeen = answer.owner();
        return result;
    }

    bool found = false;
    void* ownerSeen = nullptr;
};

TEST_F(ShellFolderDialog, OpensInTheStartFolderWithTheTitleAndGivesTheConfirmedFolder)
{
    kit::TempFolder root;
    const fs::path start = root.makeFolder("Jeu d'essai \xC3\xB1");
    // The old value shows that the picker really writes the result; the cancel test uses it to
    // check that the string is cleared.
    std::string chosen = "stale";
    const std::string title = "Dossier du jeu \xE2\x80\x93 \xC3\xA9t\xC3\xA9";
    ASSERT_TRUE(pick(nullptr, pathToUtf8(start), title, true, chosen));
    EXPECT_TRUE(found);
    // The shell may spell the path differently from the test, so the two are compared as the same
    // folder on disk and not as text.
    EXPECT_TRUE(fs::equivalent(utf8Path(chosen), start)) << chosen;
}

TEST_F(ShellFolderDialog, CancellingGivesFalseAndNothing)
{
    kit::TempFolder root;
    std::string chosen = "stale";
    EXPECT_FALSE(pick(nullptr, pathToUtf8(root.path()), "Game data", false, chosen));
    EXPECT_TRUE(found);
    EXPECT_EQ(chosen, "");
}

TEST_F(ShellFolderDialog, IsOwnedByTheGivenWindow)
{
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Launcher", 320, 200, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // The dialog's owner is a native window handle, so SDL's window has to be translated to its
    // HWND for the comparison. Cancelling is enough here, as only the owner matters.
    void* const handle =
        SDL_GetPointerProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr);
    kit::TempFolder root;
    std::string chosen;
    EXPECT_FALSE(pick(window, pathToUtf8(root.path()), "Owned dialog", false, chosen));
    EXPECT_EQ(ownerSeen, handle);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

#else

// The folder dialog on Linux is SDL's, here answered by a stand-in for the dialog program. Without
// an owner window the dialog needs no video subsystem.
class FolderPicker : public ::testing::Test {
protected:
    FakeFolderDialog dialog;
    IgnoreDialogThreadLeaks sdlDialogThreads;
};

TEST_F(FolderPicker, ReturnsTheConfirmedFolder)
{
    const std::string answers[] = {"/home/me/Games/Gloamfen", "/home/me/My Games/\xC3\xA9t\xC3\xA9"};
    for (const std::string& answer : answers) {
        dialog.answer(answer);
        std::string chosen = "stale";
        EXPECT_TRUE(showFolderPicker(nullptr, "/start/here", "Game data", chosen)) << answer;
        EXPECT_EQ(chosen, answer);
    }
    // These are the arguments of the last dialog only, so the loop's second answer is the one
    // examined.
    const std::vector<std::string> arguments = dialog.lastArguments();
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "--directory"), arguments.end());
    const auto title = std::find(arguments.begin(), arguments.end(), "--title");
    ASSERT_NE(title, arguments.end());
    // A switch at the very end of the list would have no value, so this is checked before the next
    // element is read.
    ASSERT_NE(title + 1, arguments.end());
    EXPECT_EQ(*(title + 1), "Game data");
    const auto start = std::find(arguments.begin(), arguments.end(), "--filename");
    ASSERT_NE(start, arguments.end());
    ASSERT_NE(start + 1, arguments.end());
    EXPECT_EQ(*(start + 1), "/start/here");
}

TEST_F(FolderPicker, CancellingGivesFalseAndNothing)
{
    dialog.cancel();
    std::string chosen = "stale";
    EXPECT_FALSE(showFolderPicker(nullptr, "/start/here", "Game data", chosen));
    EXPECT_EQ(chosen, "");
}

// Empty values must leave out the switches altogether; an empty --filename or --title would still
// be an argument to the dialog program.
TEST_F(FolderPicker, AnEmptyStartFolderAndTitleAreLeftToTheDialog)
{
    dialog.answer("/x");
    std::string chosen;
    EXPECT_TRUE(showFolderPicker(nullptr, "", "", chosen));
    const std::vector<std::string> arguments = dialog.lastArguments();
    EXPECT_EQ(std::find(arguments.begin(), arguments.end(), "--filename"), arguments.end());
    EXPECT_EQ(std::find(arguments.begin(), arguments.end(), "--title"), arguments.end());
}

TEST(FolderPickerUnavailable, GivesFalseWhenNoDialogCanBeShown)
{
    // A driver that does not exist: SDL reports the failure through the callback.
    setenv("SDL_FILE_DIALOG_DRIVER", "none", 1);
    // SDL keeps its own copy of the environment, which a later setenv() does not change, so the
    // variable is set in both places.
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "SDL_FILE_DIALOG_DRIVER", "none", true);
    std::string chosen = "stale";
    EXPECT_FALSE(showFolderPicker(nullptr, "/start", "Game data", chosen));
    EXPECT_EQ(chosen, "");
    // Both are unset again so that later tests in the same process can open a dialog.
    unsetenv("SDL_FILE_DIALOG_DRIVER");
    SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), "SDL_FILE_DIALOG_DRIVER");
}

#endif

} // namespace
} // namespace duskward
