/*
 * Checks how the start-up reads its command line, words its folder messages, finds the game folder
 * and indexes the levels in it. The option cases run through one table. The search runs on
 * temporary folders, with a queue of prepared answers in place of the folder dialog and lists that
 * record what the user would have seen. Its tests together fix the order of the search: the folder
 * in the settings, the game folder in UserData, the program folder, then the dialog. The outcome
 * is read from the viewer, from the recorded calls and from the settings file on disk.
 */
#include "app/start_up.h"

#include "app/platform.h"
#include "app/settings.h"
#include "common/paths.h"
#include "kit/temp_folder.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace duskward {
namespace {

struct OptionCase {
    const char* name;
    std::vector<const char*> arguments; // after the program name
    std::string folder;
    // The expected number of the choice: 1 for d3d11, 2 for d3d12, 3 for vulkan, and 0 when no
    // name was given or the last one is unknown.
    int renderer;
    bool originalKeys;
};

TEST(StartOptions, ArgumentsAreScannedLeftToRightAndCompareExactly)
{
    // An option takes the next argument as its value whatever it looks like. In "--renderer --data
    // X" the unknown renderer name is "--data", which gives 0, and X is left as a bare argument
    // that is ignored, so the folder stays empty.
    const OptionCase cases[] = {
        {"nothing", {}, "", 0, false},
        {"one folder", {"--data", "/games/A"}, "/games/A", 0, false},
        {"the later folder wins", {"--data", "A", "--data", "B"}, "B", 0, false},
        {"vulkan then d3d12", {"--renderer", "vulkan", "--renderer", "d3d12"}, "", 2, false},
        {"d3d11", {"--renderer", "d3d11"}, "", 1, false},
        {"vulkan", {"--renderer", "vulkan"}, "", 3, false},
        {"other renderer names", {"--renderer", "Vulkan"}, "", 0, false},
        {"a later unknown name replaces", {"--renderer", "vulkan", "--renderer", "opengl"}, "", 0, false},
        {"renderer without a value", {"--renderer"}, "", 0, false},
        {"renderer without a value after a choice", {"--renderer", "d3d12", "--renderer"}, "", 2, false},
        {"data without a value", {"--data"}, "", 0, false},
        {"data without a value keeps the earlier", {"--data", "A", "--data"}, "A", 0, false},
        {"original keys", {"--original-keys"}, "", 0, true},
        {"original keys twice", {"--original-keys", "--original-keys"}, "", 0, true},
        {"case differs", {"--DATA", "A", "--Renderer", "vulkan", "--Original-Keys"}, "", 0, false},
        {"dashes differ", {"-data", "A", "---renderer", "vulkan", "-original-keys", "original-keys"}, "", 0, false},
        {"bare paths", {"/games/A", "C:\\Games\\B"}, "", 0, false},
        {"a value is consumed with its option", {"--renderer", "--data", "X"}, "", 0, false},
        {"a folder named like an option", {"--data", "--original-keys"}, "--original-keys", 0, false},
        {"an empty folder", {"--data", "A", "--data", ""}, "", 0, false},
        {"all three", {"x", "--original-keys", "--data", "G", "--renderer", "d3d12"}, "G", 2, true},
    };
    for (const OptionCase& c : cases) {
        std::vector<const char*> argv = {"Duskward"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string folder;
        // Unlike the array main() gets, this one has no null pointer at its end, so the reader
        // must stop by the count. The cases that end in an option without a value depend on that.
        const StartOptions options = readStartOptions(static_cast<int>(argv.size()), argv.data(), folder);
        EXPECT_EQ(folder, c.folder) << c.name;
        EXPECT_EQ(options.rendererChoice, c.renderer) << c.name;
        EXPECT_EQ(options.originalKeys, c.originalKeys) << c.name;
    }
}

TEST(StartOptions, WithoutADataOptionTheFolderIsLeftAlone)
{
    const char* argv[] = {"Duskward", "--renderer", "vulkan"};
    // The table above starts with an empty folder and cannot tell an untouched string from one
    // that was cleared; a string with content can.
    std::string folder = "kept";
    readStartOptions(3, argv, folder);
    EXPECT_EQ(folder, "kept");
}

TEST(StartUpMessages, TheTextsOfTheFolderMessages)
{
    EXPECT_EQ(notGameFolderMessage("/home/me/Games"), "Gloamfen: The Duskward is not in:\n/home/me/Games");
    EXPECT_EQ(gameNotFoundMessage("/x"),
              "The game was not found in:\n/x\n\nStart it with --data \"<folder of Gloamfen: The Duskward>\".");
    // An empty folder keeps its line in the message, which is why three line breaks follow each
    // other.
    EXPECT_EQ(gameNotFoundMessage(""),
              "The game was not found in:\n\n\nStart it with --data \"<folder of Gloamfen: The Duskward>\".");
    EXPECT_STREQ(kProductTitle, "Duskward: Rekindled");
    EXPECT_STREQ(kProgramVersion, "0.2.1");
}

// The program folder, its UserData and the dialog are the test's own.
class GameFolderSearch : public ::testing::Test {
protected:
    void SetUp() override { setProgramFolderOverride(program.path().string()); }
    // The override outlives the fixture object, so it is replaced before the temporary folder it
    // names is removed with the members.
    void TearDown() override { setProgramFolderOverride(""); }

    // The functions capture this fixture, so they may be called only while the test runs. Copies
    // of them share the same answers and records.
    FolderQuestions questions()
    {
        FolderQuestions q;
        q.chooseFolder = [this](const std::string& title) {
            dialogTitles.push_back(title);
            // A queue that has run out acts like a user who cancels. It also ends the search,
            // which would otherwise go on asking after wrong answers.
            if (answers.empty())
                return std::string();
            std::string answer = answers.front();
            answers.pop_front();
            return answer;
        };
        q.showError = [this](const std::string& title, const std::string& message) {
            // Title and text are joined into one string so that a single comparison checks both.
            errors.push_back(title + "|" + message);
        };
        return q;
    }

    // What makes a folder acceptable to the search is the levels folder inside it, so that is
    // created and its parent returned.
    std::string gameFolder(const char* relative) { return game.makeFolder(std::string(relative) + "/levels").parent_path().string(); }
    // The program folder is new for each test, so a settings file in it can only have been written
    // by the search.
    bool settingsWritten() const { return std::filesystem::exists(program.path() / "UserData" / "settings.ini"); }

    kit::TempFolder program;
    kit::TempFolder game;
    std::deque<std::string> answers;
    std::vector<std::string> dialogTitles;
    std::vector<std::string> errors;
};

TEST_F(GameFolderSearch, AValidSettingsFolderIsUsedWithoutRewritingTheSettings)
{
    const std::string folder = gameFolder("Copy");
    program.makeFolder("UserData/Game/levels"); // valid too, but later in the order
    Viewer viewer;
    // The folder is set only in memory. A settings file on disk would therefore mean that the
    // search saved it.
    viewer.settings.gameFolder = folder;
    findGameFolder(viewer, questions());
    EXPECT_EQ(viewer.dataFolder, folder);
    EXPECT_FALSE(settingsWritten());
    EXPECT_TRUE(dialogTitles.empty());
}

TEST_F(GameFolderSearch, AnInvalidSettingsFolderGivesWayToTheGameFolderInUserDataWhichIsWritten)
{
    program.makeFolder("UserData/Game/levels");
    Viewer viewer;
    viewer.settings.gameFolder = (game.path() / "Gone").string();
    findGameFolder(viewer, questions());
    EXPECT_EQ(viewer.dataFolder, getDefaultGameFolder());
    EXPECT_EQ(viewer.settings.gameFolder, getDefaultGameFolder());
    ASSERT_TRUE(settingsWritten());
    // Reading the file again shows that the new folder reached the disk and not only the viewer's
    // settings.
    EXPECT_EQ(readSettings().gameFolder, getDefaultGameFolder());
    EXPECT_TRUE(dialogTitles.empty());
}

TEST_F(GameFolderSearch, TheProgramFolderComesAfterTheGameFolder)
{
    program.makeFolder("levels");
    Viewer viewer;
    findGameFolder(viewer, questions());
    EXPECT_EQ(viewer.dataFolder, getProgramFolder());
    EXPECT_EQ(readSettings().gameFolder, getProgramFolder());
}

TEST_F(GameFolderSearch, CancellingTheDialogLeavesNoFolder)
{
    Viewer viewer;
    findGameFolder(viewer, questions());
    EXPECT_EQ(viewer.dataFolder, "");
    // One title means one dialog: a cancel ends the search at once, without an error message.
    EXPECT_EQ(dialogTitles, (std::vector<std::string>{"Choose the folder of Gloamfen: The Duskward"}));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(settingsWritten());
}

TEST_F(GameFolderSearch, ThreeWrongAnswersShowTheMessageThreeTimesAndTheDialogFourTimes)
{
    const std::string right = gameFolder("Right");
    // The three wrong answers differ in kind: a folder without levels, a path that does not exist,
    // and a file.
    const std::string wrong1 = game.makeFolder("Wrong1").string();
    const std::string wrong2 = (game.path() / "NotThere").string();
    const std::string wrong3 = game.write("AFile", "x").string();
    answers = {wrong1, wrong2, wrong3, right};
    Viewer viewer;
    findGameFolder(viewer, questions());
    EXPECT_EQ(viewer.dataFolder, right);
    // Each wrong answer brings the message and then the dialog again, so three wrong answers and
    // the right one make four dialogs.
    EXPECT_EQ(dialogTitles.size(), 4u);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Duskward: Rekindled|Gloamfen: The Duskward is not in:\n" + wrong1,
                          "Duskward: Rekindled|Gloamfen: The Duskward is not in:\n" + wrong2,
                          "Duskward: Rekindled|Gloamfen: The Duskward is not in:\n" + wrong3,
                      }));
    EXPECT_EQ(readSettings().gameFolder, right);
}

TEST_F(GameFolderSearch, WrongAnswersThenACancelLeaveNoFolder)
{
    answers = {game.makeFolder("Wrong").string()};
    Viewer viewer;
    viewer.settings.gameFolder = "/no/such/folder";
    findGameFolder(viewer, questions());
    EXPECT_EQ(viewer.dataFolder, "");
    // The first dialog gets the wrong folder and the second finds the queue empty, which counts as
    // a cancel.
    EXPECT_EQ(dialogTitles.size(), 2u);
    EXPECT_EQ(errors.size(), 1u);
    // The search gives up without clearing the folder named in the settings, so a folder that is
    // missing for now is not forgotten.
    EXPECT_EQ(viewer.settings.gameFolder, "/no/such/folder");
    EXPECT_FALSE(settingsWritten());
}

TEST_F(GameFolderSearch, AChosenFolderEqualToTheSettingsFolderIsNotWrittenAgain)
{
    // The settings name the folder while it is missing; it appears before the user chooses it.
    const std::string folder = (game.path() / "Late").string();
    Viewer viewer;
    viewer.settings.gameFolder = folder;
    answers = {folder};
    FolderQuestions q = questions();
    // The original function is copied before it is replaced; the new one calls the copy, where
    // calling q.chooseFolder would be a call to itself.
    auto choose = q.chooseFolder;
    q.chooseFolder = [&](const std::string& title) {
        // The folder must not exist before the dialog opens, or the search would accept it from
        // the settings and never ask.
        std::filesystem::create_directories(std::filesystem::path(folder) / "levels");
        return choose(title);
    };
    findGameFolder(viewer, q);
    EXPECT_EQ(viewer.dataFolder, folder);
    EXPECT_FALSE(settingsWritten());
}

TEST_F(GameFolderSearch, LevelsAreIndexedOnlyInAGameFolderWithLevelFolders)
{
    Viewer viewer;
    EXPECT_FALSE(indexLevels(viewer));
    viewer.dataFolder = game.makeFolder("NoLevels").string();
    EXPECT_FALSE(indexLevels(viewer));
    // A levels folder without a folder named by digits is no better than none.
    viewer.dataFolder = gameFolder("Empty");
    game.makeFolder("Empty/levels/first");
    // The name consists of digits, but a file is not a level folder and must not be counted.
    game.write("Empty/levels/2", "a file");
    EXPECT_FALSE(indexLevels(viewer));
    EXPECT_TRUE(viewer.levelNumbers.empty());

    viewer.dataFolder = gameFolder("Real");
    game.makeFolder("Real/levels/12");
    game.makeFolder("Real/levels/3");
    game.makeFolder("Real/levels/notes");
    EXPECT_TRUE(indexLevels(viewer));
    // The numbers are sorted by value, 3 before 12, where an order by name would put "12" first.
    // The folder "notes" is passed over.
    EXPECT_EQ(viewer.levelNumbers, (std::vector<std::int32_t>{3, 12}));
}

} // namespace
} // namespace duskward
