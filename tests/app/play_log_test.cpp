/*
 * Runs the play log against a temporary program folder and reads back the files it leaves in
 * UserData. The fixture points the program folder there before a test and stops logging on both
 * sides of it, because the log's state is shared by the whole process. A start moves the old
 * play.log to play.prev.log and writes a stamped first line; later lines are appended to whatever
 * file then has that name. The last two tests need no folder: they compare the text that
 * formatGameLogPrefix puts before game lines.
 */
#include "app/play_log.h"
#include "app/settings.h"

#include "common/files.h"
#include "common/paths.h"

#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Uses the layout of the stamp in the start line, so that the two can be compared as strings.
// strftime returns the length without the terminator, which becomes the length of the string.
std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buffer[64];
    return std::string(buffer, std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local));
}

// Each test gets its own program folder and begins with logging off, as at program start.
class PlayLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the folder changes, so that a log left on by an earlier test cannot write
        // into this one's folder.
        stopPlayLog();
        // Ends in a slash because logPath appends "UserData/" directly.
        program = pathToUtf8(folder.path()) + "/";
        setProgramFolderOverride(program);
    }
    void TearDown() override
    {
        // The folder member is destroyed after TearDown, so logging ends while its files still
        // exist.
        stopPlayLog();
        setProgramFolderOverride("");
    }

    std::string logPath(const char* name) const { return program + "UserData/" + name; }
    bool exists(const char* name) const { return std::filesystem::exists(utf8Path(logPath(name))); }
    std::string read(const char* name) const
    {
        // An unreadable file gives "<missing>" and not an empty string, so a failed comparison
        // tells a lost log from an empty one.
        std::vector<std::uint8_t> bytes;
        if (!readFileBytes(logPath(name), bytes))
            return "<missing>";
        return std::string(bytes.begin(), bytes.end());
    }

    kit::TempFolder folder;
    std::string program;
};

// Checks that `text` is exactly one start line, stamped between `before` and `after`.
void expectStartLine(const std::string& text, const std::string& before, const std::string& after)
{
    const std::string head = "==== play log started ";
    const std::string shape = "0000-00-00 00:00:00"; // '0' stands for a digit
    // 22 characters of head, 19 of stamp and the line feed make 42. This check is fatal because
    // the substrings and indexes below rely on that length; it leaves this function, not the
    // calling test.
    ASSERT_EQ(text.size(), head.size() + shape.size() + 1) << text;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.back(), '\n');
    const std::string stamp = text.substr(head.size(), shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // Digits are checked by range and the rest literally: position 4 must be '-', position 10
        // a blank and position 13 ':'.
        if (shape[i] == '0')
            EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
        else
            EXPECT_EQ(stamp[i], shape[i]) << stamp;
    }
    // The fixed-width stamps sort as the times they stand for.
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

TEST_F(PlayLogTest, StartWritesTheStartLineWithTheLocalTime)
{
    EXPECT_FALSE(isPlayLogOn());
    // The times taken around the start bracket its stamp. They may be equal to it, since they
    // count whole seconds.
    const std::string before = localTimeNow();
    startPlayLog();
    const std::string after = localTimeNow();
    EXPECT_TRUE(isPlayLogOn());
    expectStartLine(read("play.log"), before, after);
}

TEST_F(PlayLogTest, AFirstRunLeavesNoPreviousLog)
{
    startPlayLog();
    EXPECT_TRUE(exists("play.log"));
    EXPECT_FALSE(exists("play.prev.log"));
}

TEST_F(PlayLogTest, StartingTwiceKeepsExactlyTheFirstRunAsThePreviousLog)
{
    startPlayLog();
    writeLogLine("version 0.2.1");
    writeLogLine("first run, last line");
    // Read before the second start, because that start moves the file away.
    const std::string firstRun = read("play.log");

    const std::string before = localTimeNow();
    startPlayLog();
    const std::string after = localTimeNow();
    EXPECT_EQ(read("play.prev.log"), firstRun);
    expectStartLine(read("play.log"), before, after);

    // A third start replaces the previous log again.
    writeLogLine("second run");
    const std::string secondRun = read("play.log");
    startPlayLog();
    EXPECT_EQ(read("play.prev.log"), secondRun);
}

TEST_F(PlayLogTest, LinesAreAppendedInOrderWithALineFeedOnly)
{
    startPlayLog();
    // The start line holds the time and differs from run to run, so it is read back and put before
    // the expected lines.
    const std::string start = read("play.log");
    writeLogLine("one");
    writeLogLine("");
    writeLogLine("two words");
    writeLogLine("            music channel 3 plays section 2");
    EXPECT_EQ(read("play.log"), start + "one\n\ntwo words\n            music channel 3 plays section 2\n");
    // A file opened in text mode on Windows would get a carriage return before the line feed.
    EXPECT_EQ(read("play.log").find('\r'), std::string::npos);
}

TEST_F(PlayLogTest, NothingIsWrittenBeforeTheStart)
{
    writeLogLine("too early");
    EXPECT_FALSE(exists("play.log"));
}

TEST_F(PlayLogTest, WithoutUserDataLoggingStaysOff)
{
    // A plain file with the folder's name keeps the folder from being created.
    folder.write("UserData", std::string_view("a file in the way"));
    startPlayLog();
    EXPECT_FALSE(isPlayLogOn());
    // Even once the folder can be made, the run has no log.
    std::filesystem::remove(folder.path() / "UserData");
    // Whether there is a log is settled in startPlayLog; a later line does not try again.
    writeLogLine("lost");
    EXPECT_FALSE(exists("play.log"));
}

TEST_F(PlayLogTest, DeletingTheLogMakesTheNextLineStartANewFileWithoutTheStartLine)
{
    startPlayLog();
    writeLogLine("before");
    std::filesystem::remove(utf8Path(logPath("play.log")));
    writeLogLine("after");
    // Logging stays on though its file is gone. The line creates the file again, without a start
    // line, since that belongs to startPlayLog.
    EXPECT_EQ(read("play.log"), "after\n");
}

TEST_F(PlayLogTest, ALineThatCannotBeWrittenIsLostAlone)
{
    startPlayLog();
    std::filesystem::remove(utf8Path(logPath("play.log")));
    // A folder at the log's path makes opening the file fail, which loses "lost". Once it is gone,
    // the next line opens the path afresh and succeeds.
    std::filesystem::create_directory(utf8Path(logPath("play.log")));
    writeLogLine("lost");
    std::filesystem::remove(utf8Path(logPath("play.log")));
    writeLogLine("kept");
    EXPECT_EQ(read("play.log"), "kept\n");
}

// A log viewer may hold play.log open without letting it be renamed (on Windows, a file opened
// without leave to delete it): its lines are then copied to play.prev.log and it is emptied, so
// that the new run still starts a log of its own.
TEST_F(PlayLogTest, APlayLogHeldOpenElsewhereIsStillKeptAsThePreviousLog)
{
    startPlayLog();
    writeLogLine("first run");
    const std::string firstRun = read("play.log");
    std::FILE* viewer = openFile(logPath("play.log"), "rb");
    ASSERT_NE(viewer, nullptr);
    startPlayLog();
    // Written while the viewer still has its file open, so the new log must work before the old
    // one is let go.
    writeLogLine("second run");
    std::fclose(viewer);
    EXPECT_EQ(read("play.prev.log"), firstRun);
    const std::string log = read("play.log");
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(log.rfind("==== play log started ", 0), 0u) << log;
    EXPECT_EQ(log.substr(log.find('\n') + 1), "second run\n");
}

// The program folder, and with it UserData, in a folder whose name holds an apostrophe, a blank
// and a letter outside ASCII; the game folder too.
TEST_F(PlayLogTest, SettingsAndTheLogLiveInAFolderNamedOutsideAscii)
{
    const std::string name = "Jeu d'essai \xC3\xB1";
    folder.makeFolder(name);
    program = pathToUtf8(folder.path()) + "/" + name + "/";
    setProgramFolderOverride(program);

    Settings settings;
    settings.effectsVolume = 42;
    // A hex escape takes in all hex digits that follow it; the 't' is none, so \xA9 ends where it
    // should.
    settings.gameFolder = program + "Jeu \xC3\xA9t\xC3\xA9";
    ASSERT_TRUE(writeSettings(settings));
    EXPECT_EQ(readSettings(), settings);

    startPlayLog();
    writeLogLine("ligne \xC3\xB1");
    startPlayLog();
    // The line feed in front shows that the text is a line of its own after the start line.
    EXPECT_NE(read("play.prev.log").find("\nligne \xC3\xB1\n"), std::string::npos);
    // Builds the path from a u8 literal and not through the project's own conversion. A wrong
    // conversion used for both writing and reading would pass the checks above but not this one.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / std::filesystem::path(u8"Jeu d'essai \u00F1") / "UserData" / "settings.ini"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / std::filesystem::path(u8"Jeu d'essai \u00F1") / "UserData" / "play.log"));
}

TEST(GameLogPrefix, FormatsTimeLevelCameraAndHero)
{
    struct Case {
        double seconds;
        int level;
        int camera;
        double x, y, z;
        const char* expected;
    };
    // The seconds are padded to 8 characters: 12345.67 becomes " 12345.7", 123456.75 fills the
    // width as "123456.8", and 1234567.0 grows past it instead of being cut. Positions are rounded
    // to whole numbers, -2.6 to -3 and 1000.49 to 1000, and -0.2 keeps its sign as "-0".
    const Case cases[] = {
        {0.0, -1, -1, 0, 0, 0, "     0.0 s  level -1 camera -1  hero 0,0,0  "},
        {2.5, -1, -1, 0, 0, 0, "     2.5 s  level -1 camera -1  hero 0,0,0  "},
        {2.5, 12, 3, 1.4, -2.6, 1000.49, "     2.5 s  level 12 camera 3  hero 1,-3,1000  "},
        {0.04, 1, 0, -0.2, 0.2, -1500.0, "     0.0 s  level 1 camera 0  hero -0,0,-1500  "},
        {12345.67, 401, 17, 10, 20, 30, " 12345.7 s  level 401 camera 17  hero 10,20,30  "},
        {123456.75, 0, 0, 0, 0, 0, "123456.8 s  level 0 camera 0  hero 0,0,0  "},
        {1234567.0, 0, 0, 0, 0, 0, "1234567.0 s  level 0 camera 0  hero 0,0,0  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatGameLogPrefix(c.seconds, c.level, c.camera, c.x, c.y, c.z), c.expected) << c.expected;
}

TEST(GameLogPrefix, FarOffPositionsAreWrittenWhole)
{
    const double far = 1e80;
    const std::string prefix = formatGameLogPrefix(1.0, 1, 1, far, far, far);
    char one[128];
    // 1e80 has 81 digits, and a double does not hold it exactly, so the expected digits come from
    // the C library and are not typed out.
    std::snprintf(one, sizeof(one), "%.0f", far);
    EXPECT_EQ(prefix, std::string("     1.0 s  level 1 camera 1  hero ") + one + "," + one + "," + one + "  ");
    // Three numbers of 81 digits and the text around them make 282 characters, so a fixed buffer
    // of 256 would have cut the prefix.
    EXPECT_GT(prefix.size(), 256u);
}

} // namespace
} // namespace duskward
