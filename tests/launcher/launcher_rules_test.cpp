/*
 * Pins the launcher's decisions apart from its drawing: which game folder to use, what Escape and
 * PLAY do, when the page counts as busy, and which texts and positions are shown. Nearly every
 * test is a table of cases run through one or two functions, with the case's name or input printed
 * on failure. Two helpers build file check snapshots by hand, so no check has to run and its
 * timing cannot affect a result. Functions that change something get a fresh LauncherState, or
 * plain variables by reference, and the test reads both the return value and what was left behind.
 * Only the ChooseGameFolder tests set up folders on disk.
 */
#include "launcher/launcher_rules.h"

#include "launcher/launcher_texts.h"
#include "launcher_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

TEST(ScanDataArgument, TakesTheFolderAfterTheLastDataPair)
{
    struct Case {
        const char* name;
        std::vector<const char*> argv; // argv[0] is the program
        // The expected result. An empty text stands both for "no folder given" and for an empty
        // folder given last, so a caller cannot tell the two apart.
        std::string folder;
    };
    // A later pair replaces an earlier one, even with an empty value. With {launcher, --data,
    // --data, /c} the key at index 1 takes "--data" as its folder, then the key at index 2 takes
    // "/c", which stays.
    const Case cases[] = {
        {"no arguments", {"launcher"}, ""},
        {"one pair", {"launcher", "--data", "/games/a"}, "/games/a"},
        {"the last of two pairs wins", {"launcher", "--data", "/a", "--data", "/b"}, "/b"},
        {"--data as the last argument is ignored", {"launcher", "--data", "/a", "--data"}, "/a"},
        {"a lone --data gives nothing", {"launcher", "--data"}, ""},
        {"other arguments are ignored", {"launcher", "-x", "--data", "/a", "--verbose"}, "/a"},
        {"the name must match exactly", {"launcher", "--DATA", "/a", "--data=/b", "-data", "/c"}, ""},
        {"the program's own name never counts", {"--data", "/a"}, ""},
        // The scan steps by one: a folder named --data is itself a key.
        {"a folder named --data is a key too", {"launcher", "--data", "--data", "/c"}, "/c"},
        {"spaces and accents stay", {"launcher", "--data", "/Jeux/\xC3\xA9t\xC3\xA9 1"}, "/Jeux/\xC3\xA9t\xC3\xA9 1"},
        {"an empty folder is taken as given", {"launcher", "--data", "/a", "--data", ""}, ""},
    };
    // Unlike the argv of main, this array has no null pointer after its last element. The scan
    // must therefore stop by the count alone; a trailing --data that looked for its value would
    // read past the end.
    for (const Case& c : cases)
        EXPECT_EQ(scanDataArgument(static_cast<int>(c.argv.size()), c.argv.data()), c.folder) << c.name;
}

// Built on UserDataTest so that the default game folder lies in the test's temporary UserData, and
// creating "levels" there leaves a real installation alone.
class ChooseGameFolder : public UserDataTest {};

// The current folder is tried first, then the candidates in their order. Each valid folder here is
// a different one, so the returned path shows which of them was picked.
TEST_F(ChooseGameFolder, KeepsAGameFolderElseTakesTheFirstCandidateThatIsOne)
{
    kit::TempGameFolder stored;  // as if read from launcher.ini
    kit::TempGameFolder inUserData;
    kit::TempGameFolder fromData;
    kit::TempGameFolder fromStore;
    kit::TempFolder noLevels; // exists, but holds no "levels"
    // A file whose name merely begins with "levels" must not make the folder pass.
    noLevels.write("levels.txt", "not a folder");
    // This path is never created, which covers a folder that is gone as opposed to one that exists
    // with the wrong contents.
    const std::string missing = pathToUtf8(noLevels.path() / "gone");
    const std::string a = pathToUtf8(stored.path());
    const std::string u = pathToUtf8(inUserData.path());
    const std::string d = pathToUtf8(fromData.path());
    const std::string s = pathToUtf8(fromStore.path());
    const std::string bad = pathToUtf8(noLevels.path());

    struct Case {
        const char* name;
        std::string current;
        // The order is the priority: the first valid entry wins, and empty entries are passed
        // over.
        std::vector<std::string> candidates; // UserData's Game, --data, store
        std::string chosen;
    };
    // For example, with the current folder and the first candidate both invalid, the result is d
    // although s is valid too. When nothing is valid the result is empty, not the invalid current
    // folder handed back.
    const Case cases[] = {
        {"a folder from launcher.ini wins over --data", a, {"", d, ""}, a},
        {"it wins over every candidate", a, {u, d, s}, a},
        {"an invalid folder gives way to the Game folder", bad, {u, d, s}, u},
        {"then to --data", bad, {bad, d, s}, d},
        {"then to the store's folder", missing, {"", missing, s}, s},
        {"nothing valid leaves it empty", bad, {"", missing, bad}, ""},
        {"an empty folder is no game folder", "", {"", "", ""}, ""},
        {"no candidates at all", missing, {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseGameFolder(c.current, c.candidates), c.chosen) << c.name;
}

// The same candidate list is judged twice, with only the disk changed in between, so the answer
// has to come from the folder's present state and not from an earlier look.
TEST_F(ChooseGameFolder, TheGameFolderInUserDataIsACandidateOnceItHoldsLevels)
{
    kit::TempGameFolder data;
    const std::string game = getDefaultGameFolder();
    // Has to stop the test: with an empty path, the create_directories call below would make
    // "levels" in the current working directory.
    ASSERT_FALSE(game.empty());
    const std::vector<std::string> candidates = {game, pathToUtf8(data.path())};
    EXPECT_EQ(chooseGameFolder("", candidates), pathToUtf8(data.path()));
    // Creates the Game folder itself as well if it does not exist yet.
    std::filesystem::create_directories(utf8Path(game) / "levels");
    EXPECT_EQ(chooseGameFolder("", candidates), game);
}

// The page measures 1100 by 700 at scale 1, and the scale has 1 as its lower limit.
TEST(LauncherWindowSize, ScalesThePageAndNeverShrinksIt)
{
    struct Case {
        float displayScale;
        int width;
        int height;
    };
    // A scale of 1.25 gives 1100 * 1.25 = 1375 by 700 * 1.25 = 875. Zero, negative and NaN scales
    // count as 1. NaN needs its own row because it compares false with everything, so a limit
    // written as "if below 1, use 1" would let it through.
    const Case cases[] = {
        {1.0f, 1100, 700},  {0.5f, 1100, 700},   {0.0f, 1100, 700}, {1.5f, 1650, 1050},
        {2.0f, 2200, 1400}, {1.25f, 1375, 875}, {-3.0f, 1100, 700},
        {std::numeric_limits<float>::quiet_NaN(), 1100, 700},
    };
    for (const Case& c : cases) {
        const float scale = launcherUiScale(c.displayScale);
        // Fails for NaN too, since that comparison is false.
        EXPECT_GE(scale, 1.0f) << c.displayScale;
        const WindowSize size = launcherWindowSize(scale);
        EXPECT_EQ(size.width, c.width) << c.displayScale;
        EXPECT_EQ(size.height, c.height) << c.displayScale;
    }
}

// Fields not set here keep the snapshot's defaults, and tests rely on them: the status line
// expects such a check to read as a copy of unknown language, and PLAY expects it to have a table.
FileCheckSnapshot finishedCheck(std::vector<std::string> missing = {}, std::vector<std::string> differ = {})
{
    FileCheckSnapshot check;
    check.done = true;
    check.missing = std::move(missing);
    check.differ = std::move(differ);
    return check;
}

// Pass false for a check that is still running but has not had to hash a file. The counts stay
// short of the total, to match a check that is not done.
FileCheckSnapshot runningCheck(bool hashing = true)
{
    FileCheckSnapshot check;
    check.done = false;
    check.hashing = hashing;
    check.checked = 10;
    check.total = 100;
    return check;
}

// With no dialog open, Escape asks to quit. With one open it closes that dialog, except that the
// Updates dialog answers by the updater's state.
TEST(ApplyEscape, ClosesDialogsAndEndsTheProgramOnlyWhenNothingRuns)
{
    using D = LauncherDialog;
    using U = UpdateState;
    struct Case {
        const char* name;
        D dialog;
        U update;
        bool checkDone;
        D after;
        bool quits;
    };
    // A running check blocks quitting from the bare page, but an update being installed does not.
    // In the Updates dialog, Checking and Installing ignore the key, while Installed requests the
    // end and leaves the dialog open, whether or not the check is done. The other updater states
    // listed simply close it.
    const Case cases[] = {
        {"no dialog, check done: quits", D::None, U::Idle, true, D::None, true},
        {"no dialog, check running: nothing", D::None, U::Idle, false, D::None, false},
        {"no dialog while an update downloads: quits", D::None, U::Installing, true, D::None, true},
        {"About closes", D::About, U::Idle, true, D::None, false},
        {"About closes during a check", D::About, U::Checking, false, D::None, false},
        {"FilesProblem closes", D::FilesProblem, U::UpToDate, true, D::None, false},
        {"Updates while checking stays", D::Updates, U::Checking, true, D::Updates, false},
        {"Updates while installing stays", D::Updates, U::Installing, true, D::Updates, false},
        {"Updates once installed ends the program", D::Updates, U::Installed, true, D::Updates, true},
        {"installed ends it even during a check", D::Updates, U::Installed, false, D::Updates, true},
        {"Updates idle closes", D::Updates, U::Idle, false, D::None, false},
        {"Updates up to date closes", D::Updates, U::UpToDate, true, D::None, false},
        {"Updates available closes", D::Updates, U::Available, true, D::None, false},
        {"Updates check failed closes", D::Updates, U::CheckFailed, true, D::None, false},
        {"Updates install failed closes", D::Updates, U::InstallFailed, true, D::None, false},
    };
    for (const Case& c : cases) {
        LauncherState state;
        state.dialog = c.dialog;
        applyEscape(state, c.update, c.checkDone);
        EXPECT_EQ(state.dialog, c.after) << c.name;
        EXPECT_EQ(state.quitRequested, c.quits) << c.name;
    }
}

// One call does one thing: it closes the dialog or requests the end, never both. Key repeats take
// the same path, so holding the key goes on to quit once the dialog is gone.
TEST(ApplyEscape, HeldEscapeClosesTheDialogThenQuitsOnARepeat)
{
    LauncherState state;
    state.dialog = LauncherDialog::About;
    applyEscape(state, UpdateState::UpToDate, true); // the key-down
    EXPECT_EQ(state.dialog, LauncherDialog::None);
    EXPECT_FALSE(state.quitRequested);
    applyEscape(state, UpdateState::UpToDate, true); // a repeat
    EXPECT_TRUE(state.quitRequested);
}

// A page is busy when a dialog is open or the progress panel is due. The panel needs a check that
// is not done, is hashing, and started more than 300 ms ago.
TEST(PageBusy, FollowsDialogsAndLongHashingChecks)
{
    struct Case {
        const char* name;
        LauncherDialog dialog;
        FileCheckSnapshot check;
        std::uint64_t start;
        std::uint64_t now;
        bool panel;
        bool busy;
    };
    // The limit is strict: 1301 - 1000 = 301 shows the panel, 1300 - 1000 = 300 does not. With now
    // at 1000 and a start of 5000, the unsigned difference would wrap to a huge number and pass
    // the limit, so that order has to be caught. A start of 0 is an ordinary time, not a mark for
    // "not started".
    const Case cases[] = {
        {"idle page", LauncherDialog::None, finishedCheck(), 1000, 5000, false, false},
        {"a dialog", LauncherDialog::About, finishedCheck(), 1000, 5000, false, true},
        {"hashing for 301 ms", LauncherDialog::None, runningCheck(), 1000, 1301, true, true},
        {"hashing for exactly 300 ms", LauncherDialog::None, runningCheck(), 1000, 1300, false, false},
        {"a check that reads only its cache", LauncherDialog::None, runningCheck(false), 1000, 9000, false, false},
        {"a finished check after hashing", LauncherDialog::None, [] { auto c = finishedCheck(); c.hashing = true; return c; }(),
         1000, 9000, false, false},
        {"ticks before the start", LauncherDialog::None, runningCheck(), 5000, 1000, false, false},
        {"a check started at tick 0", LauncherDialog::None, runningCheck(), 0, 301, true, true},
        {"a dialog over the panel", LauncherDialog::Updates, runningCheck(), 0, 5000, true, true},
    };
    for (const Case& c : cases) {
        LauncherState state;
        state.dialog = c.dialog;
        // isPageBusy reads the start from the state while progressPanelDue gets it as an argument;
        // both must see the same value for the two results to agree.
        state.checkStartTicks = c.start;
        EXPECT_EQ(progressPanelDue(c.check, c.start, c.now), c.panel) << c.name;
        EXPECT_EQ(isPageBusy(state, c.check, c.now), c.busy) << c.name;
    }
}

// decidePlay only judges the check; pressPlay applies that judgement to the state and returns true
// when the game is to be started now.
TEST(PressPlay, StartsWaitsOrWarnsByTheCheck)
{
    struct Case {
        const char* name;
        FileCheckSnapshot check;
        PlayDecision decision;
        bool launches;
        bool pending;
        LauncherDialog dialog;
    };
    // Without a table there is nothing to compare against, so such a check must not keep the game
    // from starting.
    FileCheckSnapshot noTable = finishedCheck();
    noTable.noTable = true;
    const Case cases[] = {
        {"a clean check starts the game", finishedCheck(), PlayDecision::Launch, true, false, LauncherDialog::None},
        {"a check without a table starts it", noTable, PlayDecision::Launch, true, false, LauncherDialog::None},
        {"a running check makes PLAY pending", runningCheck(), PlayDecision::Wait, false, true, LauncherDialog::None},
        {"missing files warn", finishedCheck({"levels/a"}), PlayDecision::ShowProblems, false, false,
         LauncherDialog::FilesProblem},
        {"differing files warn", finishedCheck({}, {"Text.csv"}), PlayDecision::ShowProblems, false, false,
         LauncherDialog::FilesProblem},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decidePlay(c.check), c.decision) << c.name;
        // A new state per case, so a pending PLAY or an open dialog can only come from this one
        // press.
        LauncherState state;
        EXPECT_EQ(pressPlay(state, c.check), c.launches) << c.name;
        EXPECT_EQ(state.playPending, c.pending) << c.name;
        EXPECT_EQ(state.dialog, c.dialog) << c.name;
    }
}

// The second half of a press made during a running check: this is called again and again until the
// check is done, and then settles the press one way or the other.
TEST(TakePendingPlay, WaitsForTheCheckThenStartsOrWarnsOnce)
{
    struct Case {
        const char* name;
        bool pending;
        FileCheckSnapshot check;
        bool launches;
        bool stillPending;
        LauncherDialog dialog;
    };
    // Problems alone open no dialog; a press must be waiting. While the check runs the press is
    // kept, and once it is done the press is cleared whether the game starts or the warning opens.
    const Case cases[] = {
        {"nothing pending", false, finishedCheck(), false, false, LauncherDialog::None},
        {"nothing pending, problems", false, finishedCheck({"a"}), false, false, LauncherDialog::None},
        {"still running", true, runningCheck(), false, true, LauncherDialog::None},
        {"done without problems", true, finishedCheck(), true, false, LauncherDialog::None},
        {"done with problems", true, finishedCheck({"a"}, {"b"}), false, false, LauncherDialog::FilesProblem},
    };
    for (const Case& c : cases) {
        LauncherState state;
        state.playPending = c.pending;
        EXPECT_EQ(takePendingPlay(state, c.check), c.launches) << c.name;
        EXPECT_EQ(state.playPending, c.stillPending) << c.name;
        EXPECT_EQ(state.dialog, c.dialog) << c.name;
        // The next iteration finds nothing more to do.
        if (!c.stillPending) {
            // A settled press must not start the game a second time. Cases still waiting are left
            // out, as their press is meant to survive.
            EXPECT_FALSE(takePendingPlay(state, c.check)) << c.name;
        }
    }
}

// The flag stands for an offer not yet made. It survives Checking and is cleared by the first
// outcome, even when that outcome opens nothing.
TEST(UpdatePrompt, OpensTheDialogOnceForTheFirstCheckWhenNoOtherDialogIsOpen)
{
    using D = LauncherDialog;
    using U = UpdateState;
    struct Case {
        const char* name;
        bool promptOpen;
        U update;
        D dialog;
        bool promptAfter;
        D dialogAfter;
    };
    // When another dialog is open the offer is dropped, not put off: the flag is cleared and the
    // open dialog stays as it was.
    const Case cases[] = {
        {"still checking", true, U::Checking, D::None, true, D::None},
        {"a newer release", true, U::Available, D::None, false, D::Updates},
        {"up to date", true, U::UpToDate, D::None, false, D::None},
        {"failed", true, U::CheckFailed, D::None, false, D::None},
        {"About is open: dropped", true, U::Available, D::About, false, D::About},
        {"FilesProblem is open: dropped", true, U::Available, D::FilesProblem, false, D::FilesProblem},
        {"already offered", false, U::Available, D::None, false, D::None},
    };
    for (const Case& c : cases) {
        bool prompt = c.promptOpen;
        D dialog = c.dialog;
        stepUpdatePrompt(prompt, c.update, dialog);
        EXPECT_EQ(prompt, c.promptAfter) << c.name;
        EXPECT_EQ(dialog, c.dialogAfter) << c.name;
    }
}

// Runs the whole sequence on one flag: Checking keeps it set, Available under About clears it, and
// the last step finds it cleared although no dialog is in the way any more.
TEST(UpdatePrompt, AnUpdateFoundWhileAboutIsOpenNeverOpensTheDialogLater)
{
    bool prompt = true;
    LauncherDialog dialog = LauncherDialog::About;
    stepUpdatePrompt(prompt, UpdateState::Checking, dialog);
    stepUpdatePrompt(prompt, UpdateState::Available, dialog);
    dialog = LauncherDialog::None; // About closed
    stepUpdatePrompt(prompt, UpdateState::Available, dialog);
    EXPECT_EQ(dialog, LauncherDialog::None);
}

// A missing folder comes before everything else, then a running check, then the lack of a table,
// and only then the result.
TEST(StatusLine, ShowsTheFolderStateTheCheckAndItsResult)
{
    struct Case {
        const char* name;
        int language;
        bool hasFolder;
        FileCheckSnapshot check;
        std::string text;
        StatusColour colour;
    };
    // infoFileRead picks between the store's name and "Copy" at the start of the line, and edition
    // picks the language named after it.
    FileCheckSnapshot store = finishedCheck();
    store.infoFileRead = true;
    store.edition = GameEdition::English;
    FileCheckSnapshot spanish = finishedCheck({"a", "b", "c"}, {"d", "e"});
    spanish.edition = GameEdition::Spanish;
    FileCheckSnapshot french = finishedCheck({}, {"x"});
    french.infoFileRead = true;
    french.edition = GameEdition::French;
    FileCheckSnapshot noTable = finishedCheck();
    noTable.noTable = true;
    // The numbers in the texts are the sizes of the two lists, and a part whose list is empty is
    // left out. The bytes C2 B7 are the middle dot. The French literal is split after \xA7 because
    // a hex escape takes in every hex digit that follows, and the "a" of "ais" would be one.
    const Case cases[] = {
        {"no folder", kLauncherEnglish, false, finishedCheck(), "Game not found: choose its folder with Browse...",
         StatusColour::Red},
        {"no folder beats a running check", kLauncherEnglish, false, runningCheck(),
         "Game not found: choose its folder with Browse...", StatusColour::Red},
        {"running", kLauncherEnglish, true, runningCheck(), "Checking the game files...", StatusColour::Accent},
        {"store copy, all good", kLauncherEnglish, true, store, "GOG \xC2\xB7 English \xC2\xB7 all files OK",
         StatusColour::Green},
        {"3 missing and 2 differing", kLauncherEnglish, true, spanish,
         "Copy \xC2\xB7 Spanish \xC2\xB7 3 files missing, 2 files differ from GOG's", StatusColour::Red},
        {"only differing, in French", kLauncherFrench, true, french,
         "GOG \xC2\xB7 Fran\xC3\xA7" "ais \xC2\xB7 1 fichiers diff\xC3\xA9rents de ceux de GOG", StatusColour::Red},
        {"only missing, in Spanish", kLauncherSpanish, true, finishedCheck({"a", "b"}),
         "Copia \xC2\xB7 idioma desconocido \xC2\xB7 faltan 2 archivos", StatusColour::Red},
        {"no table: no result at all", kLauncherEnglish, true, noTable, "", StatusColour::Grey},
    };
    for (const Case& c : cases) {
        const StatusLine line = statusLine(c.language, c.hasFolder, c.check);
        EXPECT_EQ(line.text, c.text) << c.name;
        EXPECT_EQ(line.colour, c.colour) << c.name;
    }
}

// Only one list is shown: the differing files appear when no file is missing.
TEST(ProblemList, ShowsThreePathsAndMarksTheRest)
{
    struct Case {
        const char* name;
        FileCheckSnapshot check;
        std::string text;
    };
    // Each path ends with a line break, and the closing "..." has none. In the row with one
    // missing and four differing files the result is just "m", without a mark for the differing
    // ones.
    const Case cases[] = {
        {"none", finishedCheck(), ""},
        {"one missing", finishedCheck({"levels/l1.dat"}), "levels/l1.dat\n"},
        {"exactly three: no mark", finishedCheck({"a", "b", "c"}), "a\nb\nc\n"},
        {"four: three and the mark", finishedCheck({"a", "b", "c", "d"}), "a\nb\nc\n..."},
        {"missing before differing", finishedCheck({"m"}, {"d1", "d2", "d3", "d4"}), "m\n"},
        {"differing when none is missing", finishedCheck({}, {"d1", "d2", "d3", "d4"}), "d1\nd2\nd3\n..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(problemList(c.check), c.text) << c.name;
}

// The measuring function is passed in, so the shortening can be tested with simple widths and
// without a font.
TEST(FitPathToRoom, ShortensFromTheFrontBehindAnEllipsis)
{
    // One unit per character.
    const auto measure = [](std::string_view text) {
        float width = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and add no width, so "\xC3\xA9"
        // measures 1.
        for (char c : text)
            width += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0.0f : 1.0f;
        return width;
    };
    struct Case {
        const char* name;
        std::string path;
        // In the units of the measuring function. Zero or negative room is allowed and still
        // yields a text.
        float room;
        std::string shown;
    };
    // The 15 characters of "/games/gloamfen" in a room of 14 leave 11 after the three dots, which
    // gives "es/gloamfen". At least the last four characters are kept, or the whole path if it is
    // shorter, so in a very small room the result is wider than the room and can even be longer
    // than the path.
    const Case cases[] = {
        {"fits", "/games/gloamfen", 15, "/games/gloamfen"},
        {"one too wide", "/games/gloamfen", 14, "...es/gloamfen"},
        {"much too wide", "/home/someone/games/gloamfen", 10, "...loamfen"},
        {"never below four characters", "/home/someone/games/gloamfen", 2, "...mfen"},
        {"no room at all", "/home/someone/games/gloamfen", -50, "...mfen"},
        {"a path of four characters stays", "/abc", 1, ".../abc"},
        {"a path of three characters stays", "/ab", 1, ".../ab"},
        {"characters are whole UTF-8 sequences", "x/\xC3\xA9t\xC3\xA9/jeu", 8, "...\xC3\xA9/jeu"},
        {"four accented characters stay", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 1,
         "...\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitPathToRoom(c.path, c.room, measure), c.shown) << c.name;
}

// The states without buttons, Checking and Installing, are the same ones in which Escape leaves
// the Updates dialog open.
TEST(UpdateDialog, MessageAndButtonsFollowTheUpdaterState)
{
    using U = UpdateState;
    struct Case {
        U update;
        std::string message;
        UpdateButtons buttons;
    };
    // The call passes only the new version, 0.3.0. The 0.2.1 in these texts is supplied by the
    // program, so the expectations have to change along with it.
    const Case cases[] = {
        {U::Idle, "Looking for a new version...", UpdateButtons::Close},
        {U::Checking, "Looking for a new version...", UpdateButtons::None},
        {U::UpToDate, "You have the latest version (0.2.1).", UpdateButtons::Close},
        {U::Available,
         "A new version is available: 0.3.0 (you have 0.2.1). Install it now? Your settings, saves and copy of the "
         "game are kept.",
         UpdateButtons::InstallOrLater},
        {U::CheckFailed, "Could not look for updates (no connection?).", UpdateButtons::Close},
        {U::Installing, "Downloading and installing 0.3.0...", UpdateButtons::None},
        {U::Installed, "Updated to 0.3.0. The launcher will close: open it again.", UpdateButtons::Done},
        {U::InstallFailed, "The update could not be installed; nothing was changed.", UpdateButtons::Close},
    };
    for (const Case& c : cases) {
        // These cases have no name, so the state's number identifies a failing one.
        EXPECT_EQ(updateDialogMessage(kLauncherEnglish, c.update, "0.3.0"), c.message) << static_cast<int>(c.update);
        EXPECT_EQ(updateDialogButtons(c.update), c.buttons) << static_cast<int>(c.update);
    }
}

// Only the length limit can shorten this message, since the version alone is 2000 bytes.
TEST(UpdateDialog, ALongVersionIsCutAt511BytesOnACharacterBoundary)
{
    const std::string version(2000, '9');
    const std::string message = updateDialogMessage(kLauncherFrench, UpdateState::Installed, version);
    EXPECT_LE(message.size(), 511u);
    // The lower bound makes sure the text was cut near the limit and not dropped or cut far too
    // early.
    EXPECT_GE(message.size(), 500u);
    // rfind with position 0 can match only at the very start, so this tests what the message
    // begins with.
    EXPECT_EQ(message.rfind("Mis \xC3\xA0 jour vers la 999", 0), 0u);
}

// The limit counts bytes of text, not characters, and leaves out any terminating zero: a limit of
// 5 keeps five letters.
TEST(FormatLimited, NeverEndsInsideACharacter)
{
    EXPECT_EQ(formatLimited(127, "%d of %d files", 3, 40), "3 of 40 files");
    EXPECT_EQ(formatLimited(5, "%s", "abcdefgh"), "abcde");
    // "é" is two bytes: a limit that falls between them drops the whole character.
    EXPECT_EQ(formatLimited(4, "%s", "abc\xC3\xA9xyz"), "abc");
    // One byte more than above: the accented letter fills bytes 4 and 5, so it now fits whole.
    EXPECT_EQ(formatLimited(5, "%s", "abc\xC3\xA9xyz"), "abc\xC3\xA9");
    // A limit of zero is valid input and gives an empty text.
    EXPECT_EQ(formatLimited(0, "%s", "abc"), "");
    EXPECT_EQ(formatLimited(10, "%s", ""), "");
}

// Positions are worked out from the fixed right edge at 1040 towards the left, so a wider text
// moves the buttons to its left and none to its right.
TEST(BarButtons, AreLaidOutFromTheRight)
{
    // Text widths, indexed by the button constants, so their order has to match. Each button is
    // its text plus 32: 25 becomes 57 for Exit, 40 becomes 72, 45 becomes 77 and 60 becomes 92,
    // with gaps of 10 between them.
    const std::array<float, BarButtonCount> widths = {60, 45, 40, 25}; // Browse, Update, About, Exit
    const auto spans = layoutBarButtons(widths);
    EXPECT_FLOAT_EQ(spans[BarExit].right, 1040);
    EXPECT_FLOAT_EQ(spans[BarExit].left, 1040 - 57);
    EXPECT_FLOAT_EQ(spans[BarAbout].right, 1040 - 57 - 10);
    EXPECT_FLOAT_EQ(spans[BarAbout].left, 1040 - 57 - 10 - 72);
    EXPECT_FLOAT_EQ(spans[BarUpdate].right, spans[BarAbout].left - 10);
    EXPECT_FLOAT_EQ(spans[BarUpdate].left, spans[BarUpdate].right - 77);
    EXPECT_FLOAT_EQ(spans[BarBrowse].right, spans[BarUpdate].left - 10);
    // Written out from the right edge instead of from a neighbour, so an error shared by the
    // chained expectations above shows up here: 1040 less the four widths and three gaps is 712.
    EXPECT_FLOAT_EQ(spans[BarBrowse].left, 1040 - 57 - 72 - 77 - 92 - 30);
}

// The banner is 1100 wide; the cover is 300 wide with its top at 160. Heights follow from the
// picture's own proportions.
TEST(PageLayout, PicturesKeepTheirProportions)
{
    struct Case {
        const char* name;
        float width;
        float height;
        float banner;
        float cover;
    };
    // A picture that failed to load has size 0 by 0, which must not lead to a division by zero:
    // the banner then takes no height, while the cover keeps a fixed bottom of 583, close to the
    // 582.8 of a 342 by 482 picture.
    const Case cases[] = {
        {"the stored pictures' sizes", 1960, 657, 1100.0f * 657 / 1960, 160 + 300.0f * 657 / 1960},
        {"missing picture", 0, 0, 0, 583},
        {"the cover's size", 342, 482, 1100.0f * 482 / 342, 160 + 300.0f * 482 / 342},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(bannerHeight(c.width, c.height), c.banner, 1e-3) << c.name;
        EXPECT_NEAR(coverBottom(c.width, c.height), c.cover, 1e-3) << c.name;
    }
    // Plain numbers as a second check, because the table above repeats the formula: 1100 * 657 /
    // 1960 is about 368.72, and 160 + 300 * 482 / 342 is about 582.81.
    EXPECT_NEAR(bannerHeight(1960, 657), 368.7, 0.05);
    EXPECT_NEAR(coverBottom(342, 482), 582.8, 0.05);
}

} // namespace
} // namespace duskward
